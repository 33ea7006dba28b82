#!/usr/bin/env python3
"""Faults while the archivers write: a full disk (a 1 MiB tmpfs, when mounting is
allowed), a file-size limit while extracting, pkzip.exe killed with SIGKILL half-way,
files that vanish or cannot be read during -rp, and extraction into a read-only
directory (run as an unprivileged user, since root ignores permission bits).

An update that fails leaves the old archive byte for byte as it was; a stray temporary
file may stay after SIGKILL, never under the archive's name; every failure is reported
on standard error, naming the file or member, with a non-zero exit code."""
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
from pause_hook import resume, start_paused, stop_with  # noqa: E402

BIN = os.environ.get("KELVA_BIN_DIR", "")
PKZIP = os.path.join(BIN, "pkzip.exe")
PKUNZIP = os.path.join(BIN, "pkunzip.exe")
NOBODY = 65534
TEXT = b"".join(b"line %d of a text that compresses, more or less\n" % i for i in range(20000))


def as_nobody():
    """The prefix that runs a command as an unprivileged user, or None."""
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        return None
    return ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]


class Base(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kelva-faults-")
        os.chmod(self.dir, 0o755)

    def tearDown(self):
        subprocess.run(["chmod", "-R", "u+rwx", self.dir])
        shutil.rmtree(self.dir)

    def write(self, name, data, where=None):
        path = os.path.join(where or self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def run_tool(self, args, cwd, **kw):
        return subprocess.run(args, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=300, **kw)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()


class WhileZipping(Base):
    def make_archive(self, where):
        self.write("a.txt", b"the old content\n", where)
        r = self.run_tool([PKZIP, "-a", "SAFE", "a.txt"], where)
        self.assertEqual(r.returncode, 0, r.stderr)
        return self.read(os.path.join(where, "SAFE.zip"))

    def test_full_disk_leaves_the_old_archive(self):
        disk = os.path.join(self.dir, "disk")
        os.mkdir(disk)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", disk],
                          capture_output=True).returncode != 0:
            self.skipTest("cannot mount a small tmpfs here (needs root)")
        try:
            before = self.make_archive(disk)
            big = self.write("big.bin", os.urandom(3 << 20))  # stored: cannot fit
            r = self.run_tool([PKZIP, "-a", "SAFE", big], disk)
            self.assertNotEqual(r.returncode, 0)
            self.assertLess(r.returncode, 128, r.stderr)
            self.assertIn(b"SAFE.zip", r.stderr)
            self.assertEqual(self.read(os.path.join(disk, "SAFE.zip")), before)
            self.assertEqual(sorted(os.listdir(disk)), ["SAFE.zip", "a.txt"],
                             "a temporary file stayed on the full disk")
        finally:
            subprocess.run(["umount", disk])

    def test_sigkill_half_way_leaves_the_old_archive(self):
        before = self.make_archive(self.dir)
        self.write("slow.txt", TEXT * 80)
        p = start_paused([PKZIP, "-a", "-ex", "SAFE", "slow.txt"], "pkzip-writing", cwd=self.dir,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        names = {"SAFE.zip", "a.txt", "slow.txt"}
        self.assertTrue(set(os.listdir(self.dir)) - names, "no temporary archive while writing")
        stop_with(p, signal.SIGKILL)
        p.wait()
        self.assertEqual(self.read(os.path.join(self.dir, "SAFE.zip")), before)
        with zipfile.ZipFile(os.path.join(self.dir, "SAFE.zip")) as z:
            self.assertEqual(z.read("a.txt"), b"the old content\n")
        stray = set(os.listdir(self.dir)) - names
        self.assertLessEqual(len(stray), 1, stray)
        for name in stray:
            self.assertNotEqual(name.lower(), "safe.zip")

    def test_unreadable_files_during_rp_are_reported(self):
        prefix = as_nobody()
        if prefix is None:
            self.skipTest("needs root to run pkzip as an unprivileged user")
        tree = os.path.join(self.dir, "tree")
        self.write("tree/good.txt", b"good", self.dir)
        self.write("tree/secret.txt", b"secret", self.dir)
        self.write("tree/closed/inner.txt", b"inner", self.dir)
        os.chmod(os.path.join(tree, "secret.txt"), 0)
        subprocess.run(["chown", "-R", "%d:%d" % (NOBODY, NOBODY), tree], check=True)
        os.chmod(os.path.join(tree, "closed"), 0)
        r = self.run_tool(prefix + [PKZIP, "-rp", "-en", "PART", "-x*.$$$"], tree)
        err = r.stderr.decode()
        self.assertNotEqual(r.returncode, 0, err)
        self.assertLess(r.returncode, 128, err)
        self.assertIn("secret.txt", err)
        self.assertIn("closed", err)
        with zipfile.ZipFile(os.path.join(tree, "PART.zip")) as z:
            self.assertEqual(z.read("good.txt"), b"good")
            self.assertNotIn("secret.txt", z.namelist())

    def test_files_vanishing_during_rp_are_reported(self):
        tree = os.path.join(self.dir, "tree")
        os.mkdir(tree)
        for i in range(4):
            self.write("a%d.txt" % i, TEXT * 3, tree)
        for i in range(3000):
            self.write("z%04d.txt" % i, b"%d" % i, tree)
        # pkzip has the list of files and has read none: half the small ones go away.
        p = start_paused([PKZIP, "-rp", "-en", "PART"], "pkzip-collected", cwd=tree,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        for i in range(0, 3000, 2):
            os.remove(os.path.join(tree, "z%04d.txt" % i))
        resume(p)
        _, err = p.communicate(timeout=300)
        self.assertEqual(p.returncode, 1, err)
        self.assertLess(p.returncode, 128, err)
        self.assertRegex(err.decode(), r"z\d{4}\.txt", "the vanished files are not named")
        with zipfile.ZipFile(os.path.join(tree, "PART.zip")) as z:
            self.assertIsNone(z.testzip())
            names = set(z.namelist())
            for i in range(4):
                self.assertIn("a%d.txt" % i, names)
            for i in range(1, 3000, 2):
                self.assertIn("z%04d.txt" % i, names, "a file still there was not archived")


class WhileExtracting(Base):
    def make_archive(self):
        src = os.path.join(self.dir, "src")
        self.write("one.txt", TEXT, src)
        self.write("two.txt", b"two\n", src)
        r = self.run_tool([PKZIP, "-a", "-es", os.path.join(self.dir, "ARC"), "one.txt", "two.txt"],
                          src)
        self.assertEqual(r.returncode, 0, r.stderr)
        return os.path.join(self.dir, "ARC.zip")

    def test_file_size_limit_leaves_no_partial_file(self):
        archive = self.make_archive()
        out = os.path.join(self.dir, "out")
        os.mkdir(out)

        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (100000, 100000))
        r = self.run_tool([PKUNZIP, "-e", archive], out, preexec_fn=limit)
        self.assertNotEqual(r.returncode, 0)
        self.assertLess(r.returncode, 128, r.stderr)
        self.assertIn(b"one.txt", r.stderr)
        self.assertEqual(sorted(os.listdir(out)), ["two.txt"], "a partial file stayed")

    def test_read_only_directory_says_so(self):
        prefix = as_nobody()
        if prefix is None:
            self.skipTest("needs root to run pkunzip as an unprivileged user")
        archive = self.make_archive()
        os.chmod(archive, 0o644)
        out = os.path.join(self.dir, "out")
        os.mkdir(out, 0o555)
        r = self.run_tool(prefix + [PKUNZIP, "-e", archive], out)
        err = r.stderr.decode()
        self.assertNotEqual(r.returncode, 0, err)
        self.assertLess(r.returncode, 128, err)
        self.assertIn("one.txt", err)
        self.assertIn("Permission denied", err)
        self.assertEqual(os.listdir(out), [])


if __name__ == "__main__":
    unittest.main()
