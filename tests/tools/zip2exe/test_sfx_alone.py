"""The self-extractor stands alone: made by zip2exe.exe from an archive pkzip.exe wrote
(stored, deflated and AES-encrypted members, one deflated member large enough to be
streamed, a directory, a symbolic link), it is one static program of at most 1.5 MB,
and copied alone into an empty directory and run there under chroot (nothing of the
machine but the kernel: no /proc, no /dev, no libraries) it restores every file byte
for byte, the password from a descriptor or asked on the terminal. A sanitizer build's
stub is a dynamic program (no static sanitizer runtime): there these tests skip, and
the normal build proves them."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pkunzip"))
from zipfixtures import (BIN, ZIP2EXE, read_bytes, run_with_password, tree,  # noqa: E402
                         write_bytes)
from test_encryption import Terminal  # noqa: E402

PKZIP = os.path.join(BIN, "pkzip.exe")
PASSWORD = "alone in a chroot"
STUB_MAX = 1_500_000  # bytes, stripped


def with_password(args, cwd):
    return run_with_password(args, cwd, PASSWORD)


class Alone(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="sfx-alone-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.src = os.path.join(self.dir, "src")
        os.makedirs(os.path.join(self.src, "docs", "empty"))
        self.files = {
            "noise.bin": os.urandom(200000),
            "docs/readme.txt": b"".join(b"line %d of the manual\n" % i for i in range(3000)),
            "secret.txt": b"the plan, encrypted\n" * 500,
            # Past the 32 MiB the reader inflates whole: streamed through zlib's inflate.
            "docs/big.log": b"".join(b"%08d an entry of the log\n" % i for i in range(1500000)),
        }
        for name, data in self.files.items():
            write_bytes(os.path.join(self.src, name), data)
        os.symlink("docs/readme.txt", os.path.join(self.src, "manual"))
        archive = os.path.join(self.dir, "STUFF")
        # The walk (-u -rp, no file named) stores the link as a link and keeps the two
        # members already in, which are not older than their files.
        for args in ([PKZIP, "-e0", archive, "noise.bin"],
                     [PKZIP, "-a", "--encrypt", "--password-fd=N", archive, "secret.txt"],
                     [PKZIP, "-u", "-rp", archive]):
            r = with_password(args, self.src)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        with zipfile.ZipFile(archive + ".zip") as z:
            methods = {i.filename: i.compress_type for i in z.infolist()}
        self.assertEqual((methods["noise.bin"], methods["docs/readme.txt"],
                          methods["secret.txt"]), (0, 8, 99))
        self.assertIn("docs/empty/", methods)
        r = subprocess.run([ZIP2EXE, "STUFF"], cwd=self.dir, capture_output=True,
                           stdin=subprocess.DEVNULL, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.exe = os.path.join(self.dir, "STUFF.exe")
        self.stub_size = os.path.getsize(self.exe) - os.path.getsize(archive + ".zip")
        stub = read_bytes(self.exe)[:self.stub_size]
        if b"__asan_init" in stub or b"__tsan_init" in stub:
            self.skipTest("a sanitizer build: its stub is a dynamic program (no static "
                          "sanitizer runtime); the normal build checks it")

    def test_one_static_program_within_its_size(self):
        self.assertLessEqual(self.stub_size, STUB_MAX)
        r = subprocess.run(["ldd", self.exe], capture_output=True)
        self.assertIn(b"not a dynamic executable", r.stdout + r.stderr)
        if shutil.which("file"):
            r = subprocess.run(["file", "-b", self.exe], capture_output=True)
            self.assertIn(b"statically linked", r.stdout)

    def empty_root(self):
        """A directory holding only the program, for chroot."""
        if os.geteuid() != 0:
            self.skipTest("chroot needs root (CI runs as root)")
        root = tempfile.mkdtemp(dir=self.dir)
        shutil.copy2(self.exe, os.path.join(root, "STUFF.exe"))
        return root

    def assert_restored(self, root):
        got = tree(root)
        del got["STUFF.exe"]
        want = dict(self.files, docs="dir", manual=("link", "docs/readme.txt"))
        want["docs/empty"] = "dir"
        self.assertEqual(sorted(got), sorted(want))
        for name, what in want.items():
            self.assertEqual(got[name], what, name)

    def test_restores_everything_alone_in_an_empty_chroot(self):
        root = self.empty_root()
        r = with_password(["chroot", root, "/STUFF.exe", "--password-fd=N"], self.dir)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(r.stderr, b"")
        self.assert_restored(root)

    def test_asks_for_the_password_on_the_terminal_without_dev_tty(self):
        """No /dev/tty in the chroot: the question goes to the terminal on standard
        input, typed without echo, as pkunzip asks."""
        root = self.empty_root()
        t = Terminal(["chroot", root, "/STUFF.exe"], self.dir)
        self.assertTrue(t.wait_for(b"Password for secret.txt: "), t.screen)
        t.type(PASSWORD.encode() + b"\n")
        code, _, err = t.finish()
        self.assertEqual(code, 0, err)
        self.assertNotIn(PASSWORD.encode(), t.screen)
        self.assert_restored(root)

    def test_damaged_streamed_member_is_refused(self):
        """The streamed inflate (zlib's, in the self-extractor) finds damage in the middle
        of a large member: refused by name, nothing of it left, the others restored."""
        data = bytearray(read_bytes(self.exe))
        with zipfile.ZipFile(self.exe) as z:
            info = z.getinfo("docs/big.log")
        name_len, extra_len = struct.unpack_from("<HH", data, info.header_offset + 26)
        at = info.header_offset + 30 + name_len + extra_len + info.compress_size // 2
        data[at:at + 64] = bytes(b ^ 0x5A for b in data[at:at + 64])
        damaged = os.path.join(self.dir, "DAMAGED.exe")
        write_bytes(damaged, bytes(data))
        os.chmod(damaged, 0o755)
        work = tempfile.mkdtemp(dir=self.dir)
        r = with_password([damaged, "--password-fd=N"], work)
        self.assertIn(r.returncode, (4, 6), r.stderr)
        self.assertIn(b"docs/big.log", r.stderr)
        got = tree(work)
        self.assertNotIn("docs/big.log", got)
        self.assertEqual(got["docs/readme.txt"], self.files["docs/readme.txt"])


if __name__ == "__main__":
    unittest.main()
