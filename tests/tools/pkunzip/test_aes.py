"""WinZip AES members as 7-Zip (7zz) writes them, for every method it writes under AES and
every strength, read by pkunzip and by the self-extractor; then the same members damaged
(last encrypted byte flipped, a byte in the middle flipped, the authentication code cut
short). A damaged member must fail with exit code 6 naming its authentication code, and
leave no file behind, however early its method's decoder stops reading. Skipped when 7zz
is missing."""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from zipfixtures import (PKUNZIP, ZIP2EXE, read_bytes, run_with_password, tree,  # noqa: E402
                         write_bytes)

PASSWORD = "Tr0ub4dor & 3"
TEXT = b"".join(b"record %06d: the quick brown fox\n" % i for i in range(4000))
NOISE = random.Random(7).randbytes(20000)  # incompressible: 7zz stores it
FILES = {"text.txt": TEXT, "noise.bin": NOISE, "tiny.txt": b"tiny"}
METHODS = ["Copy", "Deflate", "BZip2", "LZMA", "PPMd"]
# The self-extractor carries all but PPMd (zip2exe refuses an archive that holds it).
SFX_METHODS = ["Copy", "Deflate", "BZip2", "LZMA"]
AES_FIELD = 0x9901


def seven_zip():
    path = shutil.which("7zz")
    if path is None:
        raise unittest.SkipTest("7zz is not installed")
    return path


def run(args, cwd, password=PASSWORD):
    """args with "--password-fd=N" naming a pipe that holds the password."""
    return run_with_password(args, cwd, password)


def members(data):
    """[(local header offset, central header offset)] of a plain archive."""
    end = data.rfind(b"PK\5\6")
    count, _, central_at = struct.unpack("<HII", data[end + 10:end + 20])
    found, at = [], central_at
    for _ in range(count):
        name_len, extra_len, comment_len = struct.unpack("<HHH", data[at + 28:at + 34])
        local_at = struct.unpack("<I", data[at + 42:at + 46])[0]
        found.append((local_at, at))
        at += 46 + name_len + extra_len + comment_len
    return found


def data_span(data, local_at):
    """(start, compressed size) of a member's data, from its local header."""
    comp_size = struct.unpack("<I", data[local_at + 18:local_at + 22])[0]
    name_len, extra_len = struct.unpack("<HH", data[local_at + 26:local_at + 30])
    return local_at + 30 + name_len + extra_len, comp_size


def aes_field_at(data, header_at, fixed):
    """Offset of the AES field's data in the header at header_at (fixed: 30 local, 46
    central)."""
    name_len, extra_len = struct.unpack("<HH", data[header_at + fixed - 4:header_at + fixed])
    if fixed == 46:
        name_len, extra_len = struct.unpack("<HH", data[header_at + 28:header_at + 32])
    at = header_at + fixed + name_len
    end = at + extra_len
    while at + 4 <= end:
        field, length = struct.unpack("<HH", data[at:at + 4])
        if field == AES_FIELD:
            return at + 4
        at += 4 + length
    raise AssertionError("no AES field")


def flip_last_encrypted_byte(data, local_at, central_at):
    start, size = data_span(data, local_at)
    data[start + size - 10 - 1] ^= 0x01


def flip_middle_byte(data, local_at, central_at):
    start, size = data_span(data, local_at)
    data[start + size // 2] ^= 0x40


def cut_authentication_code(data, local_at, central_at):
    """Four bytes fewer declared (both headers): the code read is not the one written."""
    _, size = data_span(data, local_at)
    struct.pack_into("<I", data, local_at + 18, size - 4)
    struct.pack_into("<I", data, central_at + 20, size - 4)


TAMPERS = [flip_last_encrypted_byte, flip_middle_byte, cut_authentication_code]


class Aes(unittest.TestCase):
    def setUp(self):
        self.tool = seven_zip()
        self.dir = tempfile.mkdtemp(prefix="pkunzip-aes-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.src = os.path.join(self.dir, "src")
        os.mkdir(self.src)
        for name, data in FILES.items():
            write_bytes(os.path.join(self.src, name), data)

    def make(self, name, method, cipher, files=tuple(sorted(FILES))):
        out = os.path.join(self.dir, name)
        r = subprocess.run([self.tool, "a", "-tzip", "-mm=" + method, "-mem=" + cipher,
                            "-p" + PASSWORD, out, *files], cwd=self.src, capture_output=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return out

    def fresh_dir(self):
        return tempfile.mkdtemp(dir=self.dir)

    def self_extractor(self, archive):
        r = subprocess.run([ZIP2EXE, os.path.basename(archive)[:-4]], cwd=self.dir,
                           capture_output=True, stdin=subprocess.DEVNULL, timeout=60)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return archive[:-4] + ".exe"

    def test_every_method_and_strength(self):
        for method in METHODS:
            for cipher in ["AES128", "AES192", "AES256"]:
                with self.subTest(method=method, cipher=cipher):
                    archive = self.make("%s-%s.zip" % (method, cipher), method, cipher)
                    work = self.fresh_dir()
                    r = run([PKUNZIP, "-d", "--password-fd=N", archive], work)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(tree(work), FILES)
                    r = run([PKUNZIP, "-t", "--password-fd=N", archive], work)
                    self.assertEqual(r.returncode, 0, r.stderr)

    def test_stored_second_kind_members_from_the_self_extractor(self):
        """7zz stores incompressible data as AE-2 with CRC 0, whatever method was asked."""
        archive = self.make("STORED.zip", "Deflate", "AES256")
        data = read_bytes(archive)
        local_at, _ = members(data)[0]  # noise.bin, first in sorted order
        at = aes_field_at(data, local_at, 30)
        self.assertEqual(struct.unpack("<H", data[at:at + 2])[0], 2)  # AE-2
        self.assertEqual(struct.unpack("<H", data[at + 5:at + 7])[0], 0)  # stored
        program = self.self_extractor(archive)
        work = self.fresh_dir()
        r = run([program, "--password-fd=N"], work)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(tree(work), FILES)

    def test_crc_counts_for_the_first_kind_only(self):
        """The same member relabelled: AE-1 with its right CRC reads, AE-1 with a wrong
        CRC fails, AE-2 with a wrong CRC reads (the code alone stands for the data)."""
        base = read_bytes(self.make("ONE.zip", "Deflate", "AES128", ["text.txt"]))
        right = zlib.crc32(TEXT)
        for version, crc, code in [(1, right, 0), (1, right ^ 1, 6), (2, right ^ 1, 0)]:
            with self.subTest(version=version, crc=crc == right):
                data = bytearray(base)
                local_at, central_at = members(data)[0]
                for header_at, fixed, crc_at in [(local_at, 30, 14), (central_at, 46, 16)]:
                    struct.pack_into("<H", data, aes_field_at(data, header_at, fixed), version)
                    struct.pack_into("<I", data, header_at + crc_at, crc)
                archive = os.path.join(self.dir, "RELABEL.zip")
                write_bytes(archive, bytes(data))
                work = self.fresh_dir()
                r = run([PKUNZIP, "-d", "--password-fd=N", archive], work)
                self.assertEqual(r.returncode, code, r.stderr)
                self.assertEqual(tree(work), {"text.txt": TEXT} if code == 0 else {})
                if code != 0:
                    self.assertIn(b"text.txt: CRC error: CRC-32 is", r.stderr)

    def test_wrong_password_is_refused_on_every_strength(self):
        for cipher in ["AES128", "AES192", "AES256"]:
            with self.subTest(cipher=cipher):
                archive = self.make("W-%s.zip" % cipher, "PPMd", cipher, ["text.txt"])
                for switch in ["-e", "-t"]:
                    work = self.fresh_dir()
                    r = run([PKUNZIP, switch, "--password-fd=N", archive], work, "not it")
                    self.assertEqual(r.returncode, 6, r.stderr)
                    self.assertIn(b"text.txt: wrong password", r.stderr)
                    self.assertEqual(tree(work), {})

    def test_damaged_members_fail_on_their_authentication_code(self):
        for method in METHODS:
            # Copy keeps the text as it is; the other methods compress it.
            base = read_bytes(self.make("T-%s.zip" % method, method, "AES256", ["text.txt"]))
            for tamper in TAMPERS:
                data = bytearray(base)
                tamper(data, *members(data)[0])
                name = "D%s%d.zip" % (method[:3].upper(), TAMPERS.index(tamper))
                archive = os.path.join(self.dir, name)
                write_bytes(archive, bytes(data))
                runs = [("-e", [PKUNZIP, "-e", "--password-fd=N", archive]),
                        ("-d", [PKUNZIP, "-d", "--password-fd=N", archive]),
                        ("-t", [PKUNZIP, "-t", "--password-fd=N", archive])]
                if method in SFX_METHODS:
                    runs.append(("sfx", [self.self_extractor(archive), "--password-fd=N"]))
                for label, args in runs:
                    with self.subTest(method=method, tamper=tamper.__name__, run=label):
                        work = self.fresh_dir()
                        r = run(args, work)
                        self.assertEqual(r.returncode, 6, r.stderr)
                        self.assertIn(b"text.txt: CRC error: the data's authentication code "
                                      b"differs", r.stderr)
                        self.assertEqual(tree(work), {})

    def test_one_answer_whichever_thread_finishes_first(self):
        """Enough members for several threads, two of them damaged differently: one whose
        authentication code differs (a data error, 6) and one whose local header lies
        about its method (a damaged archive, 4). Every run gives the code of the first
        damaged member in archive order, as a run one by one would."""
        names = ["f%02d.txt" % i for i in range(16)]
        for name in names:
            write_bytes(os.path.join(self.src, name), name.encode() * 200)
        base = read_bytes(self.make("MANY.zip", "Deflate", "AES256", names))
        for coded, lying, code in [(3, 12, 6), (12, 3, 4)]:
            data = bytearray(base)
            places = members(data)
            flip_middle_byte(data, *places[coded])
            struct.pack_into("<H", data, places[lying][0] + 8, 8)  # deflate, not AES (99)
            archive = os.path.join(self.dir, "TWO%d.zip" % code)
            write_bytes(archive, bytes(data))
            for switch in ["-d", "-t"]:
                with self.subTest(first_damaged=names[min(coded, lying)], switch=switch):
                    codes = set()
                    for _ in range(100):
                        r = run([PKUNZIP, switch, "--password-fd=N", archive], self.fresh_dir())
                        self.assertIn(names[coded].encode() + b": CRC error", r.stderr)
                        self.assertIn(names[lying].encode() + b": corrupt data", r.stderr)
                        codes.add(r.returncode)
                    self.assertEqual(codes, {code})


if __name__ == "__main__":
    unittest.main()
