"""pkunzip.exe (and pkzip -v's listing) on members of every compression method other
tools write: Deflate64, BZip2, LZMA, XZ, Zstandard and PPMd besides stored and
deflated. What 7-Zip (7zz), Info-ZIP zip and the zstd tool wrote is kept as fixtures
(fixtures/methods, made by its make_methods.py from the sample here); Python (zipfile,
lzma) writes its cases during the test, and 7zz its stored members when it is installed
(a fixture of them would be the whole sample). Each member must come out with the same bytes,
test clean, be listed with its method's name, and a damaged one must be refused by name
without leaving a file."""
import lzma
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from zipfixtures import (BIN, PKUNZIP, raw_member_zip, read_bytes, run, tree,  # noqa: E402
                         write_bytes)

PKZIP = os.path.join(BIN, "pkzip.exe")


def sample_data():
    """Text, noise, and both seen again 48 KiB later (past deflate's 32 KiB window, within
    Deflate64's 64 KiB), then a long run, so Deflate64's longer distances and lengths are
    used; over 256 KiB, so decoders work in several pieces."""
    rnd = random.Random(13)
    text = b"".join(b"line %d of the sample %s\n" % (i, b"abc" * (i % 7)) for i in range(1200))
    noise = rnd.randbytes(8000)
    return text + noise + text[:20000] + noise[:4000] + b"z" * 200000


SAMPLE = {"sample.txt": sample_data(), "small.txt": b"small\n", "empty.txt": b""}
ZEROS = bytes(1 << 20)
TEXT_LENGTH = 4000  # of the sample, behind other frames in the zstd cases
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "methods")


def fixture(name):
    """A fixture archive, copied to where the test wants it."""
    def make(src, out):
        shutil.copyfile(os.path.join(FIXTURES, name), out)
    return make


def make_7z_stored(src, out):
    """7-Zip's stored members: made during the test (a fixture would be the whole sample),
    skipped when 7zz is missing."""
    path = shutil.which("7zz")
    if path is None:
        raise unittest.SkipTest("7zz is not installed")
    if os.path.exists(out):
        os.remove(out)  # 7zz would add to it
    r = subprocess.run([path, "a", "-tzip", "-mm=Copy", out, "."], cwd=src, capture_output=True)
    assert r.returncode == 0, r.stdout + r.stderr


def frame(name):
    """The bytes of a zstd frame kept as a fixture."""
    return read_bytes(os.path.join(FIXTURES, "zstd_%s.zst" % name))


def make_zipfile(compression):
    def make(src, out):
        with zipfile.ZipFile(out, "w", compression) as z:
            for name in sorted(SAMPLE):
                z.write(os.path.join(src, name), name)
    return make


def make_raw(method, compress):
    """One member, compressed by compress (bytes -> bytes), in a container of our own."""
    def make(src, out):
        data = SAMPLE["sample.txt"]
        raw_member_zip(out, "sample.txt", method, compress(data), data)
    return make


# (label, method number, name in the listings, maker)
CASES = [
    ("Python stored", 0, "Stored", make_zipfile(zipfile.ZIP_STORED)),
    ("7-Zip stored", 0, "Stored", make_7z_stored),
    ("7-Zip deflate", 8, "Defl", fixture("7zz_deflate.zip")),
    ("7-Zip Deflate64", 9, "Defl64", fixture("7zz_deflate64.zip")),
    ("7-Zip BZip2", 12, "BZip2", fixture("7zz_bzip2.zip")),
    ("7-Zip LZMA", 14, "LZMA", fixture("7zz_lzma.zip")),
    ("7-Zip XZ", 95, "XZ", fixture("7zz_xz.zip")),
    ("7-Zip PPMd", 98, "PPMd", fixture("7zz_ppmd.zip")),
    ("Python LZMA", 14, "LZMA", make_zipfile(zipfile.ZIP_LZMA)),
    ("Python BZip2", 12, "BZip2", make_zipfile(zipfile.ZIP_BZIP2)),
    ("Info-ZIP BZip2", 12, "BZip2", fixture("infozip_bzip2.zip")),
    ("Python xz stream", 95, "XZ", make_raw(95, lambda d: lzma.compress(d, lzma.FORMAT_XZ))),
    ("zstd frame", 93, "Zstd", make_raw(93, lambda d: frame("sample"))),
]


class Methods(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="pkunzip-methods-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.src = os.path.join(self.dir, "src")
        os.mkdir(self.src)
        for name, data in SAMPLE.items():
            write_bytes(os.path.join(self.src, name), data)

    def archive(self, maker, name):
        out = os.path.join(self.dir, name + ".zip")
        maker(self.src, out)
        return out

    def fresh_dir(self):
        return tempfile.mkdtemp(dir=self.dir)

    def members_with(self, archive, method):
        with zipfile.ZipFile(archive) as z:
            infos = [i for i in z.infolist() if not i.is_dir()]
        self.assertTrue(any(i.compress_type == method for i in infos), "the tool used another method")
        return {i.filename: SAMPLE[i.filename] for i in infos}

    def test_each_method_extracts_tests_and_lists(self):
        for label, method, shown, maker in CASES:
            with self.subTest(label):
                try:
                    archive = self.archive(maker, "m%d" % method)
                except unittest.SkipTest as skip:
                    self.skipTest(str(skip))  # reported: the peer tool is absent
                expected = self.members_with(archive, method)
                work = self.fresh_dir()
                r = run([PKUNZIP, "-d", archive], cwd=work)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(tree(work), expected)
                r = run([PKUNZIP, "-t", archive], cwd=work)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(b"No errors", r.stdout)
                r = run([PKUNZIP, "-vb", archive], cwd=work)
                self.assertEqual(r.returncode, 0, r.stderr)
                line = [ln for ln in r.stdout.split(b"\r\n") if ln.endswith(b"SAMPLE.TXT")][0]
                self.assertEqual(line[9:15].decode().strip(), shown, line)
                r = run([PKZIP, "-v", archive], cwd=work)
                self.assertEqual(r.returncode, 0, r.stderr)
                line = [ln for ln in r.stdout.split(b"\n") if ln.endswith(b"sample.txt")][0]
                self.assertEqual(line.split()[1].decode(), shown if method != 8 else "Deflate")

    def test_damaged_member_is_refused_by_name(self):
        for label, method, _, maker in CASES:
            if method == 0:
                continue
            with self.subTest(label):
                archive = self.archive(maker, "d%d" % method)
                data = bytearray(read_bytes(archive))
                name_at = data.find(b"sample.txt")  # the first local header's name
                at = name_at + 4000
                data[at:at + 64] = bytes(64)
                write_bytes(archive, bytes(data))
                work = self.fresh_dir()
                r = run([PKUNZIP, "-d", archive, "sample.txt"], cwd=work)
                self.assertIn(r.returncode, (4, 6), r.stderr)
                self.assertIn(b"sample.txt", r.stderr)
                self.assertEqual(tree(work), {})  # nothing half-written stays

    def test_zstd_streams_as_the_zstd_tool_writes_them(self):
        """Frames with and without content size and checksum, output ending exactly at
        the end of a decoder piece, frames in a row and skippable frames, as the zstd
        tool wrote them (fixtures): each is read as the tool reads it back."""
        text = SAMPLE["sample.txt"][:TEXT_LENGTH]
        cases = [
            ("zeros_from_a_file", ZEROS),
            ("zeros_from_a_pipe", ZEROS),
            ("zeros_no_checksum", ZEROS),
            ("zeros_then_text", ZEROS + text),
            ("zeros_then_skippable", ZEROS),
            ("skippable_then_text", text),
        ]
        for label, data in cases:
            with self.subTest(label):
                archive = os.path.join(self.dir, "z.zip")
                raw_member_zip(archive, "z.bin", 93, frame(label), data)
                work = self.fresh_dir()
                r = run([PKUNZIP, "-d", archive], cwd=work)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(tree(work), {"z.bin": data})

    def test_truncated_stream_is_refused(self):
        """The member's compressed bytes end early, with sizes that agree: the decoder
        must notice the stream is unfinished."""
        data = SAMPLE["sample.txt"]
        cases = [(95, lzma.compress(data, lzma.FORMAT_XZ)), (93, frame("sample"))]
        for method, raw in cases:
            with self.subTest(method):
                archive = os.path.join(self.dir, "cut.zip")
                raw_member_zip(archive, "sample.txt", method, raw[:len(raw) // 2], data)
                work = self.fresh_dir()
                r = run([PKUNZIP, "-e", archive], cwd=work)
                self.assertEqual(r.returncode, 4, r.stderr)
                self.assertIn(b"sample.txt", r.stderr)
                self.assertEqual(tree(work), {})


if __name__ == "__main__":
    unittest.main()
