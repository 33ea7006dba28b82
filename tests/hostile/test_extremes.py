#!/usr/bin/env python3
"""Legitimate extremes that must simply work, each with its time and peak memory:
more than 65,535 members, a member over 4 GiB (ZIP64), a 255-byte name, a directory of
100,000 files. Long (minutes, several GiB of disk, removed afterwards): ctest label
"long", and runs only with KELVA_LONG_TESTS=1. Prints one line of figures per case."""
import os
import shutil
import struct
import sys
import tempfile
import time
import unittest
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import test_hostile  # noqa: E402  (run() with time limit and peak memory)

BIN = os.environ.get("KELVA_BIN_DIR", "")
PKZIP = os.path.join(BIN, "pkzip.exe")
PKUNZIP = os.path.join(BIN, "pkunzip.exe")
test_hostile.TIMEOUT = 1200
RSS_LIMIT_KB = 300 * 1024


def figures(what, seconds, rss_kb):
    print("  %-44s %7.1f s %6d MB" % (what, seconds, rss_kb // 1024), flush=True)


@unittest.skipUnless(os.environ.get("KELVA_LONG_TESTS") == "1",
                     "long: set KELVA_LONG_TESTS=1 (ctest -L long) to run")
class Extremes(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kelva-extremes-")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def run_ok(self, what, args, cwd):
        start = time.monotonic()
        code, out, err, rss, timed_out = test_hostile.run(args, cwd)
        figures(what, time.monotonic() - start, rss)
        self.assertFalse(timed_out, what)
        self.assertEqual(code, 0, "%s: %r" % (what, err[-2000:]))
        self.assertLess(rss, RSS_LIMIT_KB, what)
        return out

    def test_more_than_65535_members(self):
        path = os.path.join(self.dir, "MANY.zip")
        with zipfile.ZipFile(path, "w") as z:
            for i in range(70000):
                z.writestr("d%d/f%05d.txt" % (i // 5000, i), b"%d\n" % i)
        out = self.run_ok("70,000 members: pkunzip -vb", [PKUNZIP, "-vb", path], self.dir)
        self.assertIn(b"70000 files", out)
        self.run_ok("70,000 members: pkunzip -t", [PKUNZIP, "-t", path], self.dir)
        work = os.path.join(self.dir, "out")
        os.mkdir(work)
        self.run_ok("70,000 members: pkunzip -d", [PKUNZIP, "-d", path], work)
        with open(os.path.join(work, "d13", "f69999.txt"), "rb") as f:
            self.assertEqual(f.read(), b"69999\n")
        self.assertEqual(sum(len(fs) for _, _, fs in os.walk(work)), 70000)

    def test_member_over_4_gib(self):
        size = (4 << 30) + 12345
        src = os.path.join(self.dir, "src")
        os.mkdir(src)
        big = os.path.join(src, "big.bin")
        with open(big, "wb") as f:  # sparse: no disk used for the input
            f.truncate(size)
        self.run_ok("4 GiB member: pkzip -a -es", [PKZIP, "-a", "-es", "BIG", "big.bin"], src)
        os.remove(big)
        archive = os.path.join(src, "BIG.zip")
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(z.getinfo("big.bin").file_size, size)
        self.run_ok("4 GiB member: pkunzip -t", [PKUNZIP, "-t", archive], src)
        out = self.run_ok("4 GiB member: pkunzip -vb", [PKUNZIP, "-vb", archive], src)
        line = [l for l in out.split(b"\r\n") if l.endswith(b"BIG.BIN")][0]
        self.assertEqual(line.index(b"BIG.BIN"), 47)
        work = os.path.join(self.dir, "out")
        os.mkdir(work)
        self.run_ok("4 GiB member: pkunzip -e", [PKUNZIP, "-e", archive], work)
        out_file = os.path.join(work, "big.bin")
        self.assertEqual(os.path.getsize(out_file), size)
        with open(out_file, "rb") as f:
            f.seek(size - 4096)
            self.assertEqual(f.read(), bytes(4096))
        os.remove(out_file)

    def test_name_of_255_bytes(self):
        name = "n" * 251 + ".txt"
        src = os.path.join(self.dir, "src")
        os.mkdir(src)
        with open(os.path.join(src, name), "wb") as f:
            f.write(b"long name\n")
        self.run_ok("255-byte name: pkzip -a", [PKZIP, "-a", "LONG", name], src)
        archive = os.path.join(src, "LONG.zip")
        out = self.run_ok("255-byte name: pkunzip -vb", [PKUNZIP, "-vb", archive], src)
        self.assertIn(b"NNNNNN~1.TXT", out)
        work = os.path.join(self.dir, "out")
        os.mkdir(work)
        self.run_ok("255-byte name: pkunzip -d", [PKUNZIP, "-d", archive], work)
        with open(os.path.join(work, name), "rb") as f:
            self.assertEqual(f.read(), b"long name\n")

    def test_directory_of_100000_files(self):
        tree = os.path.join(self.dir, "tree")
        os.mkdir(tree)
        for i in range(100000):
            with open(os.path.join(tree, "file %06d.text" % i), "wb") as f:
                f.write(b"%d" % i)
        self.run_ok("100,000 files: pkzip -rp -es", [PKZIP, "-rp", "-es", "ALL"], tree)
        archive = os.path.join(tree, "ALL.zip")
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(len(z.infolist()), 100000)
        self.run_ok("100,000 files: pkunzip -t", [PKUNZIP, "-t", archive], tree)
        out = self.run_ok("100,000 files: pkunzip -vb", [PKUNZIP, "-vb", archive], tree)
        # One file named by its DOS alias: a lookup in the table of 100,000 names.
        lines = out.split(b"\r\n")
        first = [i for i, l in enumerate(lines) if l.startswith(b" ------ ")][0]
        alias = lines[first + 1][47:].decode()
        self.run_ok("100,000 files: pkzip -a by DOS alias", [PKZIP, "-a", "-es", "SOME", alias],
                    tree)
        with zipfile.ZipFile(os.path.join(tree, "SOME.zip")) as z:
            self.assertEqual(len(z.infolist()), 1)


if __name__ == "__main__":
    unittest.main()
