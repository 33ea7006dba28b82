"""pkunzip.exe against members that ask their decoder for more memory than any member
may have (memory_bombs.py makes them): each is refused by name with what it needs
before it is decoded, nothing is written for it, the exit code is 6, and the run stays
far under the 300 MB ceiling. Sound members with the largest window allowed are read,
taking turns so that several threads never hold their windows at once."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import memory_bombs  # noqa: E402
from zipfixtures import PKUNZIP, tree, write_bytes  # noqa: E402

CEILING_KB = 300 * 1024
TIME = shutil.which("time") or "/usr/bin/time"
# Built with a sanitizer, the programs' peaks are mostly its shadow memory: not checked.
SANITIZED = bool(os.environ.get("KELVA_SANITIZED"))


def run_measured(args, cwd):
    """(exit code, stdout, stderr, peak RSS in kB) of args run in cwd; GNU time
    measures the program's own peak."""
    with tempfile.NamedTemporaryFile() as rss_file:
        r = subprocess.run([TIME, "-q", "-f", "%M", "-o", rss_file.name] + args, cwd=cwd,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
        text = rss_file.read().decode().split()
        return r.returncode, r.stdout, r.stderr, int(text[-1])


# (archive, members it holds, what each is refused with)
REFUSED = [
    ("zstd_window_bomb", ["bomb%d.bin" % i for i in range(4)], b"needs a 1 GiB window"),
    ("zstd_late_window", ["late.bin"], b"needs a 1 GiB window"),
    ("lzma_dictionary_bomb", ["dict.bin"], b"needs a 1 GiB dictionary"),
    ("xz_dictionary_bomb", ["dict.xz.bin"], b"needs a 1 GiB dictionary"),
    ("ppmd_model_bomb", ["model.bin"], b"needs a 256 MiB model"),
]


@unittest.skipUnless(os.path.exists(TIME), "GNU time is not installed")
class Memory(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="pkunzip-memory-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def archive(self, name):
        path = os.path.join(self.dir, name + ".zip")
        if not os.path.exists(path):
            write_bytes(path, memory_bombs.ARCHIVES[name]())
        return path

    def test_members_needing_too_much_are_refused_before_decoding(self):
        for name, members, need in REFUSED:
            with self.subTest(name):
                archive = self.archive(name)
                for switch in ("-t", "-d"):
                    work = tempfile.mkdtemp(dir=self.dir)
                    code, _, err, rss = run_measured([PKUNZIP, switch, archive], work)
                    self.assertEqual(code, 6, err)
                    for member in members:
                        self.assertIn(member.encode() + b": too large to decode: " + need +
                                      b", more than the 128 MiB allowed", err)
                    self.assertEqual(tree(work), {})
                    if not SANITIZED:
                        self.assertLess(rss, 64 * 1024, "refused before its memory is taken")

    def test_members_with_full_windows_take_turns(self):
        archive = self.archive("zstd_full_windows")
        code, out, err, rss = run_measured([PKUNZIP, "-t", archive], self.dir)
        self.assertEqual(code, 0, err)
        self.assertIn(b"No errors", out)
        if not SANITIZED:
            self.assertLess(rss, CEILING_KB)
            # One 128 MiB window at a time, whatever the number of threads.
            self.assertLess(rss, (128 + 64) * 1024)


if __name__ == "__main__":
    unittest.main()
