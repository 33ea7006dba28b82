"""The docs check over a tree of a few files: what it must find, and what it must pass."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_docs.py")

TREE = {
    "CMakeLists.txt": "add_subdirectory(src)\n",
    "src/screen/screen.h": "// wn_gone is only named in this comment\nvoid wn_putsa(int row);\n",
    "src/screen/windows.cpp": "void wn_putsa(int row) {}\nconstexpr int MAX_ROWS = 25;\n",
    "bench/scan_bench.cpp": "int main() {}\n",
}


class DocsCheck(unittest.TestCase):
    def check(self, page):
        with tempfile.TemporaryDirectory() as top:
            for path, text in TREE.items():
                os.makedirs(os.path.dirname(os.path.join(top, path)), exist_ok=True)
                with open(os.path.join(top, path), "w") as f:
                    f.write(text)
            os.makedirs(os.path.join(top, "docs"))
            with open(os.path.join(top, "README.md"), "w") as f:
                f.write("# Tree\n")
            with open(os.path.join(top, "docs", "page.md"), "w") as f:
                f.write(page)
            r = subprocess.run([sys.executable, CHECK, top], capture_output=True, text=True)
            return r.returncode, r.stdout

    def test_names_that_hold_pass(self):
        code, out = self.check(
            "`src/screen/screen.h`, `screen/windows.cpp`, `windows.cpp`, `wn_putsa()`,\n"
            "`MAX_ROWS`, `bench/scan_bench`, `src/screen/*.cpp`, `src/screen/`\n"
            "and what is no name of the tree: `../evil.txt`, `/usr/local/bin/kelva`,\n"
            "`build/bin/pkzip.exe`, `pkzip -a NAME`, `KVTEMP.$$$`, `--password-fd=N`\n"
            "```\n`src/in/a/fence.h`\n```\n")
        self.assertEqual((code, out.strip()), (0, "every name the docs give is in the tree"))

    def test_each_kind_of_missing_name_is_found(self):
        code, out = self.check(
            "`src/screen/gone.h`, `gone.cpp`, `tests/gone/`, `wn_gone()`, `wn_gone`,\n"
            "`wn_putsa` is fine\n")
        self.assertEqual(code, 1)
        for name in ("src/screen/gone.h", "gone.cpp", "tests/gone/", "wn_gone()"):
            self.assertIn(f"docs/page.md:1: ", out)
            self.assertIn(f"`{name}`", out)
        self.assertIn("name `wn_gone` is not in the tree", out)  # only a comment has it
        self.assertNotIn("wn_putsa", out)
        self.assertIn("5 names missing", out)


if __name__ == "__main__":
    unittest.main()
