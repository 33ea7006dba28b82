"""pkunzip.exe run as Kelva and a shell user run it: every command form Kelva
sends, each switch, the -vb layout, member selection, overwrite answers on a
pseudo-terminal, refusal of unsafe members, damaged archives, and archives from
other tools (Python's zipfile, bsdtar)."""
import datetime
import os
import pty
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python"))
from pause_hook import start_paused, stop_with  # noqa: E402
from zipfixtures import (DATE, PKUNZIP, ZIP2EXE, dos_time, entry,  # noqa: E402
                         overlapping_zip, patch, read_bytes, run, tree, write_bytes,
                         write_zip)
import odd_zips  # noqa: E402

BIG = 100 * 1024 * 1024  # past the whole-member buffer: inflated in pieces


def kvtemp_lines(names):
    """A list file as Kelva writes it: 14-byte blank-padded names, CR LF."""
    return b"".join(n.encode().ljust(14) + b"\r\n" for n in names)


class Case(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="pkunzip-test-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def pkunzip(self, *args, cwd=None, stdin=subprocess.DEVNULL):
        return run([PKUNZIP, *args], cwd=cwd or self.dir, stdin=stdin)

    def sample(self, name="MYFILES.ZIP"):
        write_zip(self.path(name), [
            entry("notes.txt", b"notes\n" * 100),
            entry("my long notes.text", b"long\n" * 1000, mode=0o600),
            entry("a.txt", b"plain", method=0),
            entry("docs/", kind="dir", mode=0o750),
            entry("docs/readme.txt", b"read me\n"),
            entry("docs/deeper/x.c", b"int x;\n", mode=0o755),
        ])


class CommandForms(Case):
    """Every argument list Kelva sends, after the DOS command tail is split."""

    def test_extract_all_flat(self):
        self.sample()
        r = self.pkunzip("-e", "MYFILES")
        self.assertEqual(r.returncode, 0, r.stderr)
        got = tree(self.dir)
        for name in ["notes.txt", "my long notes.text", "a.txt", "readme.txt", "x.c"]:
            self.assertIn(name, got)
        self.assertNotIn("docs", got)
        self.assertEqual(got["my long notes.text"], b"long\n" * 1000)

    def test_extract_with_directories(self):
        self.sample()
        r = self.pkunzip("-d", "MYFILES")
        self.assertEqual(r.returncode, 0, r.stderr)
        got = tree(self.dir)
        self.assertEqual(got["docs/deeper/x.c"], b"int x;\n")
        self.assertEqual(got["docs/readme.txt"], b"read me\n")
        self.assertEqual(stat.S_IMODE(os.stat(self.path("docs")).st_mode), 0o750)

    def test_selected_members_from_kvtemp(self):
        self.sample()
        with open(self.path("KVTEMP.$$$"), "wb") as f:
            f.write(kvtemp_lines(["MYLONG~1.TEX", "A.TXT"]))
        r = self.pkunzip("-e", "MYFILES", "@kvtemp.$$$")
        self.assertEqual(r.returncode, 0, r.stderr)
        got = tree(self.dir)
        self.assertIn("my long notes.text", got)  # stored under its real name
        self.assertIn("a.txt", got)
        self.assertNotIn("notes.txt", got)
        self.assertNotIn("readme.txt", got)

    def test_listing_redirected(self):
        self.sample()
        with open(self.path("kvtemp.$$$"), "wb") as out:
            r = run([PKUNZIP, "MYFILES", "-vb"], cwd=self.dir)
            out.write(r.stdout)
        self.assertEqual(r.returncode, 0, r.stderr)
        names = [line[47:] for line in member_lines(r.stdout)]
        self.assertEqual(names, [b"NOTES.TXT", b"MYLONG~1.TEX", b"A.TXT", b"DOCS/",
                                 b"DOCS/README.TXT", b"DOCS/DEEPER/X.C"])

    def test_archive_name_without_regard_to_case_and_by_alias(self):
        self.sample("MyFiles.Zip")
        self.assertEqual(self.pkunzip("-t", "myfiles").returncode, 0)
        self.sample("my long archive.zip")
        r = self.pkunzip("-t", "MYLONG~1")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.pkunzip("-t", "my long archive.zip").returncode, 0)

    def test_missing_archive_and_bad_switch(self):
        r = self.pkunzip("-e", "NOSUCH")
        self.assertEqual(r.returncode, 3)
        self.assertIn(b"NOSUCH", r.stderr)
        self.sample()
        r = self.pkunzip("-q", "MYFILES")
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"-q", r.stderr)
        r = self.pkunzip("-e", "MYFILES", "@missing.lst")
        self.assertEqual(r.returncode, 3)
        self.assertIn(b"missing.lst", r.stderr)

    def test_names_that_look_like_switches(self):
        # After "--" an archive or member name may begin with '-'; before it, it is a switch.
        write_zip(self.path("-t.zip"), [entry("-x.txt", b"dash"), entry("plain.txt", b"p")])
        r = self.pkunzip("-vb", "--", "-t")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual([line[47:] for line in member_lines(r.stdout)], [b"-X.TXT", b"PLAIN.TXT"])
        r = self.pkunzip("-e", "--", "-t.zip", "-x.txt")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(tree(self.dir), {"-t.zip": read_bytes(self.path("-t.zip")), "-x.txt": b"dash"})
        r = self.pkunzip("-vb", "-t")
        self.assertEqual(r.returncode, 2)  # -t alone is the switch: no archive named

    def test_help_and_version(self):
        for arg in ["-h", "--help"]:
            r = self.pkunzip(arg)
            self.assertEqual(r.returncode, 0)
            self.assertIn(b"-vb", r.stdout)
            self.assertIn(b"Exit codes", r.stdout)
            self.assertEqual([line for line in r.stdout.splitlines() if len(line) > 80], [])
        r = self.pkunzip("--version")
        self.assertEqual(r.returncode, 0)
        self.assertRegex(r.stdout.decode(), r"^pkunzip\.exe \d+\.\d+")


def member_lines(listing):
    lines = listing.split(b"\r\n")
    seps = [i for i, line in enumerate(lines) if line[:8] == b" ------ "]
    assert len(seps) == 2, listing
    return lines[seps[0] + 1:seps[1]]


class Listing(Case):
    def test_layout_line_by_line(self):
        names = ["short.txt", "a much longer name.html", "Readme", ".hidden",
                 "sub/", "sub/inner file.c", "sub/deep/", "sub/deep/x", "zeros.bin"]
        entries = [entry(n, kind="dir") if n.endswith("/") else entry(n, n.encode() * 3)
                   for n in names[:-1]]
        entries.append(entry("zeros.bin", bytes(BIG)))
        write_zip(self.path("L.zip"), entries)
        r = self.pkunzip("L", "-vb")
        self.assertEqual(r.returncode, 0, r.stderr)
        out = r.stdout
        self.assertTrue(out.endswith(b"\r\n"))
        self.assertNotIn(b"\n", out.replace(b"\r\n", b""))  # every line ends in CR LF
        lines = out.split(b"\r\n")[:-1]
        seps = [i for i, line in enumerate(lines) if line.startswith(b" ------ ")]
        self.assertEqual(len(seps), 2)
        self.assertGreater(seps[0], 0)  # header lines before
        self.assertEqual(len(lines), seps[1] + 2)  # the totals line after
        body = lines[seps[0] + 1:seps[1]]
        self.assertEqual([line[47:] for line in body], [
            b"SHORT.TXT", b"AMUCHL~1.HTM", b"README", b"HIDDEN~1", b"SUB/",
            b"SUB/INNERF~1.C", b"SUB/DEEP/", b"SUB/DEEP/X", b"ZEROS.BIN"])
        for line in body:
            self.assertEqual(line[45:47], b"  ")
            self.assertNotEqual(line[47:48], b" ")
            self.assertFalse(line.startswith(b" ------ "))
        big = body[-1]
        self.assertEqual(big[:8], b"  102400K"[1:])  # too wide for 8 columns: shortened
        self.assertIn(b"9 files", lines[-1])

    def test_empty_archive(self):
        write_zip(self.path("E.zip"), [])
        r = self.pkunzip("E", "-vb")
        self.assertEqual(r.returncode, 0)
        self.assertEqual(member_lines(r.stdout), [])

    def test_unreadable_archive_prints_no_separator(self):
        for content in [b"", b"PK\x05\x06" + os.urandom(200), os.urandom(5000)]:
            with open(self.path("BAD.ZIP"), "wb") as f:
                f.write(content)
            r = self.pkunzip("BAD", "-vb")
            self.assertEqual(r.returncode, 4)
            self.assertNotIn(b" ------ ", r.stdout)
            self.assertIn(b"BAD.ZIP", r.stderr)

    def test_listing_into_a_full_disk(self):
        self.sample()
        with open("/dev/full", "wb") as full:
            r = subprocess.run([PKUNZIP, "MYFILES", "-vb"], cwd=self.dir, stdout=full,
                               stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(r.returncode, 5)
        self.assertIn(b"listing", r.stderr)

    def test_name_without_utf8_flag(self):
        # Made on DOS: code page 437. Made on Unix: the bytes its file system had.
        write_zip(self.path("C.zip"), [entry("caf?.txt", b"x")])
        patch(self.path("C.zip"), 0, name_bytes=b"caf\x82.txt")
        data = bytearray(read_bytes(self.path("C.zip")))
        data[data.find(b"PK\x01\x02") + 5] = 0  # version made by: MS-DOS
        write_bytes(self.path("D.zip"), bytes(data))
        r = self.pkunzip("D", "-vb")
        self.assertEqual(member_lines(r.stdout)[0][47:], "CAFÉ.TXT".encode())  # code page 437's É
        r = self.pkunzip("-e", "D")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(tree(self.dir)["café.txt"], b"x")
        out = tempfile.mkdtemp(dir=self.dir)
        r = self.pkunzip("-e", "../C", cwd=out)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(os.listdir(out.encode()), [b"caf\x82.txt"])


class OtherLayouts(Case):
    """Layouts that other tools write: bytes before or after the archive, and local
    headers that disagree with the central directory (checked as unzip -t does)."""

    GOOD = odd_zips.member("good.txt", b"good\n" * 20)

    def test_bytes_in_front_and_after(self):
        member = odd_zips.member("d/b.txt", b"bee\n")
        cases = [  # label, layout, exit code, words on stderr
            ("padding", dict(trailing=bytes(10240 - 200)), 0, []),
            ("prefix", dict(prefix=b"#!/bin/sh\nexit 0\n" * 10), 1, ["170 extra bytes"]),
            ("both", dict(prefix=b"MZ" * 500, trailing=b"\0" * 77, comment=b"hi"), 1,
             ["1000 extra bytes"]),
        ]
        for label, layout, code, words in cases:
            with self.subTest(label):
                archive = self.path(label + ".zip")
                odd_zips.write(archive, [self.GOOD, member], **layout)
                for switch in ["-t", "-d", "-vb"]:
                    out = tempfile.mkdtemp(dir=self.dir)
                    r = run([PKUNZIP, switch, archive], cwd=out)
                    self.assertEqual(r.returncode, code, r.stderr)
                    for word in words:
                        self.assertIn(word.encode(), r.stderr)
                    if switch == "-d":
                        self.assertEqual(tree(out), {"good.txt": b"good\n" * 20, "d": "dir",
                                                     "d/b.txt": b"bee\n"})

    def test_two_end_records(self):
        # Readers that see other members in one archive would let a checker pass what
        # another tool extracts: the last end record is taken, as every other reader
        # takes it, its comment cut short with a warning.
        archive = self.path("E.zip")
        odd_zips.two_end_records(archive)
        readers = {"pkunzip": [PKUNZIP, "-d", archive], "unzip": ["unzip", "-q", archive],
                   "7zz": ["7zz", "x", "-bso0", "-bse0", archive],
                   "bsdtar": ["bsdtar", "-xf", archive]}
        for reader, command in readers.items():
            if reader != "pkunzip" and shutil.which(reader) is None:
                continue
            with self.subTest(reader):
                out = tempfile.mkdtemp(dir=self.dir)
                r = run(command, cwd=out)
                self.assertEqual(tree(out), {"FILE": b"X"}, r.stderr)
        for switch in ["-t", "-vb"]:
            r = self.pkunzip(switch, archive)
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn(b"comment is cut short", r.stderr)
        self.assertEqual([line[47:] for line in member_lines(r.stdout)], [b"FILE"])

    def test_local_headers_checked(self):
        cases = [  # the lie, exit code, words on stderr
            (dict(local_sig=b"PK\x05\x06"), 4, "no local header"),
            (dict(local_method=0), 4, "method 0, central 8"),
            (dict(local_crc=7), 4, "CRC-32 00000007"),
            (dict(local_size=9), 4, "size 9"),
            (dict(offset64=5), 4, "no local header"),
            (dict(offset64=1 << 40), 4, "ends before"),
            (dict(local_name=b"x.txt"), 1, "another name"),
        ]
        for lie, code, words in cases:
            with self.subTest(lie):
                archive = self.path("L.zip")
                odd_zips.write(archive, [self.GOOD, odd_zips.member("n.txt", b"nnn", **lie)])
                for switch in ["-t", "-e"]:
                    out = tempfile.mkdtemp(dir=self.dir)
                    r = run([PKUNZIP, switch, archive], cwd=out)
                    self.assertEqual(r.returncode, code, r.stderr)
                    self.assertIn(b"n.txt", r.stderr)
                    self.assertIn(words.encode(), r.stderr)
                    if switch == "-e":
                        expected = {"good.txt": b"good\n" * 20}
                        if code == 1:  # only a warning: extracted under the central name
                            expected["n.txt"] = b"nnn"
                        self.assertEqual(tree(out), expected)

    def test_local_names_read_whole_before_they_differ(self):
        # Bytes that differ may say the same name: by the central entry's host, and with
        # the local header's own Unicode path field. Only a name that means another warns.
        def unicode_path(raw, name):
            return odd_zips.field(0x7075, struct.pack("<BI", 1, zlib.crc32(raw)) + name)

        cafe = "caf\u00e9.txt".encode()
        cases = [  # label, member, exit code
            ("'\\' from DOS", odd_zips.member(b"test\\Hello.txt", b"hi", host=odd_zips.HOST_FAT,
                                              local_name=b"test/Hello.txt"), 0),
            ("'\\' from Unix", odd_zips.member(b"test\\Hello.txt", b"hi",
                                               local_name=b"test/Hello.txt"), 1),
            ("Unicode path field", odd_zips.member(cafe, b"hi", host=odd_zips.HOST_FAT,
                                                   local_name=b"CAF~1.TXT",
                                                   local_extra=unicode_path(b"CAF~1.TXT", cafe)), 0),
            ("Unicode path field of another name",
             odd_zips.member(cafe, b"hi", host=odd_zips.HOST_FAT, local_name=b"CAF~1.TXT",
                             local_extra=unicode_path(b"CAF~2.TXT", cafe)), 1),
        ]
        for label, m, code in cases:
            with self.subTest(label):
                archive = self.path("N.zip")
                odd_zips.write(archive, [self.GOOD, m])
                for switch in ["-t", "-d"]:
                    r = run([PKUNZIP, switch, archive], cwd=tempfile.mkdtemp(dir=self.dir))
                    self.assertEqual(r.returncode, code, r.stderr)
                    self.assertEqual(b"another name" in r.stderr, code == 1, r.stderr)


class Times(Case):
    """Modification times from the fields other tools write, whatever the local time
    zone (the DOS time alone is local time)."""

    T = 1622550896  # 2021-06-01 12:34:56 UTC
    ZONE = dict(os.environ, TZ="Asia/Kolkata")  # UTC+5:30: a shift would show

    def extracted_mtime(self, archive, name):
        out = tempfile.mkdtemp(dir=self.dir)
        r = subprocess.run([PKUNZIP, "-d", archive], cwd=out, env=self.ZONE,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        return os.stat(os.path.join(out, name)).st_mtime

    def test_fields_and_their_order(self):
        t = self.T
        cases = {  # label: (central fields, local fields)
            "ntfs": (odd_zips.ntfs_time(t, 500), None),
            "extended": (odd_zips.ext_time(t), None),
            "unix": (odd_zips.unix_time(t, atime=t - 50), None),
            "ux": (odd_zips.ux_time(t, atime=t + 9), odd_zips.ux_time(t, atime=t + 9, ids=True)),
            "ntfs before extended": (odd_zips.ext_time(t - 1000) + odd_zips.ntfs_time(t), None),
            "extended before ux": (odd_zips.ux_time(t - 7) + odd_zips.ext_time(t), None),
            "empty ntfs, then unix": (odd_zips.ntfs_time(-11644473600) + odd_zips.unix_time(t), None),
        }
        for label, (extra, local) in cases.items():
            with self.subTest(label):
                archive = self.path("T.zip")
                odd_zips.write(archive, [odd_zips.member("f.txt", b"x", extra=extra,
                                                         local_extra=local)])
                self.assertEqual(self.extracted_mtime(archive, "f.txt"), t)

    def test_times_past_2038_and_times_no_file_had(self):
        # The 32-bit fields count without a sign (2040 stays 2040); the NTFS field holds
        # what they cannot (1960, 2242), but one outside 1900 .. 9999 is no file's time:
        # the next field, else the DOS time. The listing keeps its columns whatever the time.
        later, t = 2222222222, self.T  # 2040-06-02 03:57:02 UTC
        ntfs_ticks = lambda ticks: odd_zips.field(  # noqa: E731
            0x000A, struct.pack("<IHHQQQ", 0, 1, 24, ticks, 0, 0))
        cases = {  # label: (central fields, the time restored; None: the DOS time)
            "extended 2040": (odd_zips.field(0x5455, struct.pack("<BI", 1, later)), later),
            "unix 2040": (odd_zips.unix_time(later), later),
            "ux 2040": (odd_zips.ux_time(later), later),
            "ntfs 2040": (odd_zips.ntfs_time(later), later),
            "ntfs in 1601, alone": (ntfs_ticks(1), None),
            "ntfs in 1960, then extended": (odd_zips.ntfs_time(-315360000) + odd_zips.ext_time(t),
                                            -315360000),
            "ntfs past 2106, then unix": (odd_zips.ntfs_time(1 << 33) + odd_zips.unix_time(t),
                                          1 << 33),
            "ntfs in 1899, then extended": (odd_zips.ntfs_time(-2208988801) + odd_zips.ext_time(t), t),
            "ntfs at its end": (ntfs_ticks((1 << 64) - 1), None),
        }
        kolkata = datetime.timezone(datetime.timedelta(hours=5, minutes=30))
        for label, (extra, expected) in cases.items():
            with self.subTest(label):
                archive = self.path("T.zip")
                odd_zips.write(archive, [odd_zips.member("f.txt", b"x", extra=extra)])
                restored = self.extracted_mtime(archive, "f.txt")
                if expected is None:
                    self.assertEqual(time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(restored)),
                                     "2024-03-14 03:56:52")  # 09:26:52 in Kolkata
                else:
                    self.assertEqual(restored, expected)
                r = subprocess.run([PKUNZIP, "-vb", archive], env=self.ZONE, capture_output=True,
                                   stdin=subprocess.DEVNULL, timeout=60)
                self.assertEqual(r.returncode, 0, r.stderr)
                [line] = member_lines(r.stdout)
                shown = datetime.datetime.fromtimestamp(restored, kolkata)
                self.assertEqual(line[30:45], shown.strftime(" %m-%d-%y %H:%M").encode())
                self.assertEqual(line[45:], b"  F.TXT")

    def test_archives_from_other_tools(self):
        src = self.path("src")
        os.makedirs(src)
        write_bytes(os.path.join(src, "f.txt"), b"hello\n")
        os.utime(os.path.join(src, "f.txt"), (self.T, self.T))
        tools = {"7zz": ["7zz", "a", "-tzip", "-bso0"], "zip": ["zip", "-q"]}
        made = 0
        for tool, command in tools.items():
            if shutil.which(tool) is None:
                continue
            with self.subTest(tool):
                archive = self.path(tool + ".zip")
                subprocess.run(command + [archive, "f.txt"], cwd=src, env=self.ZONE,
                               check=True, capture_output=True)
                self.assertEqual(self.extracted_mtime(archive, "f.txt"), self.T)
                made += 1
        if made == 0:
            self.skipTest("neither 7zz nor zip installed")

    def test_dos_time_alone_is_local(self):
        archive = self.path("D.zip")
        odd_zips.write(archive, [odd_zips.member("f.txt", b"x")])
        os.environ["TZ"], saved = "Asia/Kolkata", os.environ.get("TZ")
        try:
            time.tzset()
            local = time.mktime((2024, 3, 14, 9, 26, 52, 0, 0, -1))
        finally:
            if saved is None:
                del os.environ["TZ"]
            else:
                os.environ["TZ"] = saved
            time.tzset()
        self.assertEqual(self.extracted_mtime(archive, "f.txt"), local)


class HostNames(Case):
    """Names as their host wrote them: raw bytes from Unix, code page 437 with '\\'
    separators from DOS and Windows, bsdtar's "./" entry."""

    def test_names_by_host(self):
        U, F, N = odd_zips.HOST_UNIX, odd_zips.HOST_FAT, odd_zips.HOST_NTFS
        cases = [  # name as stored, host, flags, path on disk after -d (None: refused)
            (b"caf\xe9.txt", U, 0, b"caf\xe9.txt"),          # Latin-1 from Unix: its bytes
            ("caf\u00e9.txt".encode(), U, 0, "caf\u00e9.txt".encode()),  # UTF-8 unflagged (macOS)
            ("\u00fcn\u00ef.txt".encode(), U, 0x800, "\u00fcn\u00ef.txt".encode()),
            (b"caf\x82.txt", F, 0, "caf\u00e9.txt".encode()),    # code page 437
            (b"dir\\sub\\f.txt", F, 0, b"dir/sub/f.txt"),       # DOS separators
            (b"win\\f.txt", N, 0x800, b"win/f.txt"),
            (b"..\\evil.txt", F, 0, None),                       # still climbs: refused
            (b"a\\..\\..\\evil.txt", N, 0, None),
            (b"..\\evil.txt", U, 0, b"..\\evil.txt"),              # a name, nothing climbs
            # Where the other readers take '\\' for a character, it is one (Linux allows it).
            (b"Hel\\lo.txt", U, 0, b"Hel\\lo.txt"),              # a Unix name
            (b"d/..\\x.txt", F, 0, b"d/..\\x.txt"),              # '/' is the separator
            (b"\x95\x5c.txt", F, 0, "\u00f2\\.txt".encode()),   # 0x5C ends a character
        ]
        for stored, host, flags, on_disk in cases:
            with self.subTest(stored=stored, host=host):
                archive = self.path("H.zip")
                odd_zips.write(archive, [odd_zips.member("good.txt", b"g"),
                                         odd_zips.member(stored, b"data", host=host, flags=flags)])
                box = tempfile.mkdtemp(dir=self.dir)
                out = os.path.join(box, "out")
                os.mkdir(out)
                r = run([PKUNZIP, "-d", archive], cwd=out)
                found = {os.path.relpath(os.path.join(d, f), out.encode())
                         for d, _, files in os.walk(out.encode()) for f in files}
                self.assertEqual(os.listdir(box), ["out"])
                if on_disk is None:
                    self.assertEqual(r.returncode, 6, r.stderr)
                    self.assertEqual(found, {b"good.txt"})
                else:
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(found, {b"good.txt", on_disk})

    def test_backslash_in_a_unix_name(self):
        # Not a valid 8.3 character: '_' in the DOS form, which still chooses the member.
        archive = self.path("B.zip")
        odd_zips.write(archive, [odd_zips.member(b"Hel\\lo.txt", b"hello")])
        r = self.pkunzip(archive, "-vb")
        self.assertEqual([line[47:] for line in member_lines(r.stdout)], [b"HEL_LO~1.TXT"])
        r = self.pkunzip("-e", archive, "HEL_LO~1.TXT")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(read_bytes(self.path("Hel\\lo.txt")), b"hello")

    def test_double_byte_name_keeps_its_trail_byte(self):
        # Code page 932 from Windows, no UTF-8 flag: 0x95 0x5C is one character, and the
        # names' separator is '/'. Two files in one directory, as other readers make them.
        hyo = b"\x95\x5c"
        names = [hyo + b"\x82\xbe/\x88\xea" + hyo + b".txt", hyo + b"\x82\xbe/\x8a\xbf.txt"]
        archive = self.path("J.zip")
        odd_zips.write(archive, [odd_zips.member(n, n, host=odd_zips.HOST_NTFS) for n in names])
        readers = {"pkunzip": [PKUNZIP, "-d", archive], "7zz": ["7zz", "x", "-bso0", archive],
                   "bsdtar": ["bsdtar", "-xf", archive]}
        trees = {}
        for reader, command in readers.items():
            if reader != "pkunzip" and shutil.which(reader) is None:
                continue
            out = tempfile.mkdtemp(dir=self.dir)
            r = run(command, cwd=out)
            self.assertEqual(r.returncode, 0, r.stderr)
            top = os.listdir(out.encode())
            self.assertEqual(len(top), 1, (reader, top))
            trees[reader] = sorted(os.listdir(os.path.join(out.encode(), top[0])))
            self.assertEqual(len(trees[reader]), 2, (reader, trees[reader]))
        # The same two files wherever the tools agree on the bytes (they differ only in
        # turning code page 437 into UTF-8, which only pkunzip does).
        self.assertEqual(trees["pkunzip"], sorted(n.split(b"/")[1].decode("cp437").encode()
                                                  for n in names))
        r = self.pkunzip(archive, "-vb")
        forms = [line[47:] for line in member_lines(r.stdout)]
        self.assertEqual(len({f.split(b"/")[0] for f in forms}), 1, forms)

    def test_unicode_path_field_over_code_page_names(self):
        def unicode_path(raw, name):
            return odd_zips.field(0x7075, struct.pack("<BI", 1, zlib.crc32(raw)) + name.encode())
        names = [(b"caf\x82.txt", "caf\u00e9.txt"), (b"na\x8bve.txt", "na\u00efve.txt")]
        cases = [  # label, the local headers' raw names, exit code
            ("same raw names", [raw for raw, _ in names], 0),
            ("a local name of its own", [b"other.txt", names[1][0]], 1),
        ]
        for label, local_names, code in cases:
            with self.subTest(label):
                archive = self.path("U.zip")
                odd_zips.write(archive, [
                    odd_zips.member(raw, name.encode(), host=odd_zips.HOST_FAT,
                                    extra=unicode_path(raw, name), local_name=local)
                    for (raw, name), local in zip(names, local_names)])
                for switch in ["-t", "-d"]:
                    out = tempfile.mkdtemp(dir=self.dir)
                    r = run([PKUNZIP, switch, archive], cwd=out)
                    self.assertEqual(r.returncode, code, r.stderr)
                    self.assertEqual(r.stderr.count(b"another name"), code)
                    if switch == "-d":
                        self.assertEqual(tree(out), {name: name.encode() for _, name in names})

    def test_non_utf8_name_round_trip_through_pkzip(self):
        src = self.path("src").encode()
        os.makedirs(src)
        name = b"r\xe9sum\xe9 \xa7.txt"  # Latin-1, not UTF-8
        write_bytes(os.path.join(src, name), b"latin")
        pkzip = os.path.join(os.path.dirname(PKUNZIP), "pkzip.exe")
        for _ in range(2):  # the second run replaces the member, not adds a second one
            r = subprocess.run([pkzip, "-a", self.path("R.zip"), name], cwd=src,
                               capture_output=True, timeout=60)
            self.assertEqual(r.returncode, 0, r.stderr)
        import zipfile
        self.assertEqual(len(zipfile.ZipFile(self.path("R.zip")).infolist()), 1)
        out = self.path("out")
        os.mkdir(out)
        r = run([PKUNZIP, "-e", self.path("R.zip")], cwd=out)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(os.listdir(out.encode()), [name])
        self.assertEqual(read_bytes(os.path.join(out.encode(), name)), b"latin")

    def test_bsdtar_dot_entry_is_no_member(self):
        if shutil.which("bsdtar") is None:
            self.skipTest("bsdtar missing")
        src = self.path("src")
        os.makedirs(os.path.join(src, "sub"))
        write_bytes(os.path.join(src, "sub", "one.txt"), b"one")
        archive = self.path("bsd.zip")
        subprocess.run(["bsdtar", "-a", "-cf", archive, "-C", src, "."], check=True)
        r = self.pkunzip(archive, "-vb")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual([line[47:] for line in member_lines(r.stdout)], [b"SUB/", b"SUB/ONE.TXT"])
        self.assertIn(b"2 files", r.stdout)
        r = self.pkunzip("-t", archive)
        self.assertEqual(r.returncode, 0, r.stderr)


class Selection(Case):
    def test_names_and_wildcards(self):
        self.sample()
        cases = [
            (["*.txt"], {"notes.txt", "a.txt", "readme.txt"}),
            (["*.TEX"], {"my long notes.text"}),
            (["my long notes.text"], {"my long notes.text"}),
            (["NOTES.TXT", "x.c"], {"notes.txt", "x.c"}),
            (["docs/*"], {"readme.txt"}),
            (["DOCS/DEEPER/X.C"], {"x.c"}),
        ]
        for patterns, expected in cases:
            with self.subTest(patterns=patterns):
                out = tempfile.mkdtemp(dir=self.dir)
                r = self.pkunzip("-e", self.path("MYFILES.ZIP"), *patterns, cwd=out)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(set(tree(out)), expected)

    def test_name_matching_nothing(self):
        self.sample()
        r = self.pkunzip("-e", "MYFILES", "NOSUCH.TXT")
        self.assertEqual(r.returncode, 3)
        self.assertIn(b"NOSUCH.TXT", r.stderr)
        r = self.pkunzip("-e", "MYFILES", "NOSUCH.TXT", "A.TXT")
        self.assertEqual(r.returncode, 1)
        self.assertIn("a.txt", tree(self.dir))


class Overwrite(Case):
    def existing(self):
        write_zip(self.path("O.zip"), [entry("one.txt", b"new one"), entry("two.txt", b"new two")])
        for n in ["one.txt", "two.txt"]:
            with open(self.path(n), "wb") as f:
                f.write(b"old")

    def test_without_terminal_skips_and_says_so(self):
        self.existing()
        r = self.pkunzip("-e", "O")
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"one.txt", r.stderr)
        self.assertIn(b"skipped", r.stderr)
        self.assertEqual(tree(self.dir)["one.txt"], b"old")

    def test_o_overwrites(self):
        self.existing()
        r = self.pkunzip("-e", "-o", "O")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(tree(self.dir)["two.txt"], b"new two")

    def answer(self, typed):
        master, slave = pty.openpty()
        proc = subprocess.Popen([PKUNZIP, "-e", "O"], cwd=self.dir, stdin=slave,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        os.close(slave)
        os.write(master, typed)
        out, err = proc.communicate(timeout=30)
        os.close(master)
        return proc.returncode, tree(self.dir), err

    def test_terminal_answers(self):
        cases = [
            (b"y\nn\n", b"new one", b"old", {}),
            (b"n\ny\n", b"old", b"new two", {}),
            (b"a\n", b"new one", b"new two", {}),
            (b"r\nrenamed.txt\nn\n", b"old", b"old", {"renamed.txt": b"new one"}),
            (b"\x04", b"old", b"old", {}),  # end of input (Ctrl-D): no
        ]
        for typed, one, two, extra in cases:
            with self.subTest(typed=typed):
                for n in os.listdir(self.dir):
                    os.remove(self.path(n))
                self.existing()
                code, got, err = self.answer(typed)
                self.assertEqual(code, 0, err)
                self.assertEqual(got["one.txt"], one)
                self.assertEqual(got["two.txt"], two)
                for name, data in extra.items():
                    self.assertEqual(got[name], data)
                self.assertIn(b"one.txt exists", err)

    def test_question_shows_both_copies(self):
        # The question names the file by its path from the run's folder and shows both
        # copies, so an older archive answered "all" cannot put old work over new unseen.
        member = entry("docs/plan.txt", b"from the zip\n")  # 13 bytes, 2024-03-14 09:26
        long_dir = "a-folder-with-a-rather-long-name/and-another-one-below-it"
        cases = [  # label, member, file on the disk, its time, lines expected
            ("newer on disk", member, "docs/plan.txt", (2025, 6, 1, 8, 30, 0),
             ["docs/plan.txt exists: 4567 bytes, 2025-06-01 08:30 (newer)",
              "Zip: 13 bytes, 2024-03-14 09:26. Overwrite? (y)es, (n)o, (a)ll, (r)ename: n"]),
            ("older on disk", member, "docs/plan.txt", (2023, 1, 2, 3, 4, 0),
             ["docs/plan.txt exists: 4567 bytes, 2023-01-02 03:04 (older)",
              "Zip: 13 bytes, 2024-03-14 09:26. Overwrite? (y)es, (n)o, (a)ll, (r)ename: n"]),
            ("long path, shortened", entry(long_dir + "/x.txt", b"x" * 250000),
             long_dir + "/x.txt", DATE,
             ["a-folder-with...below-it/x.txt exists: 4567 bytes, 2024-03-14 09:26 (same time)",
              "Zip: 244 KB, 2024-03-14 09:26. Overwrite? (y)es, (n)o, (a)ll, (r)ename: n"]),
            ("control character escaped", entry("bell\x07.txt", b"ding"), "bell\x07.txt", DATE,
             ["bell\\x07.txt exists: 4567 bytes, 2024-03-14 09:26 (same time)",
              "Zip: 4 bytes, 2024-03-14 09:26. Overwrite? (y)es, (n)o, (a)ll, (r)ename: n"]),
        ]
        for label, e, on_disk, when, lines in cases:
            with self.subTest(label):
                shutil.rmtree(self.dir)
                os.makedirs(os.path.dirname(self.path(on_disk)) or self.dir, exist_ok=True)
                write_zip(self.path("O.zip"), [e])
                write_bytes(self.path(on_disk), b"k" * 4567)
                os.utime(self.path(on_disk), (dos_time(when), dos_time(when)))
                master, slave = pty.openpty()
                proc = subprocess.Popen([PKUNZIP, "-d", "O"], cwd=self.dir, stdin=slave,
                                        stdout=slave, stderr=slave)
                os.close(slave)
                seen = b""
                while True:
                    try:
                        chunk = os.read(master, 4096)
                    except OSError:  # the other side closed
                        break
                    if not chunk:
                        break
                    seen += chunk
                    if seen.endswith(b"(r)ename: "):  # answered once the question stands
                        os.write(master, b"n\n")
                proc.wait(timeout=30)
                os.close(master)
                shown = seen.decode("utf-8", "replace").split("\r\n")
                self.assertEqual(shown[:2], lines)
                self.assertLessEqual(len(shown[0]), 79)
                self.assertLessEqual(len(shown[1].removesuffix("n")), 79)
                self.assertEqual(read_bytes(self.path(on_disk)), b"k" * 4567)


class Safety(Case):
    """Nothing is written outside the current directory."""

    def extract_in(self, archive_entries, *switches):
        write_zip(self.path("H.zip"), archive_entries)
        work = self.path("work")
        os.makedirs(work, exist_ok=True)
        r = run([PKUNZIP, *switches, self.path("H.zip")], cwd=work)
        return r, work

    def test_hostile_names_refused(self):
        # ('\\' as a separator: HostNames.)
        for name in ["../evil.txt", "/tmp/evil-abs.txt", "C:evil.txt", "sub/../../evil.txt"]:
            for switch in ["-e", "-d"]:
                with self.subTest(name=name, switch=switch):
                    shutil.rmtree(self.path("work"), True)
                    r, work = self.extract_in([entry(name, b"x"), entry("ok.txt", b"fine")],
                                              switch)
                    self.assertEqual(r.returncode, 6)
                    self.assertIn(b"refused", r.stderr)
                    self.assertIn(name.encode(), r.stderr)
                    self.assertEqual(set(tree(self.dir)) - {"H.zip"}, {"work", "work/ok.txt"})

    def test_test_names_what_extraction_refuses(self):
        # -t tells whether the archive will extract: the members -d refuses (or skips)
        # into an empty directory are named, with -d's exit code, and nothing is written.
        link = lambda name, target: entry(name, target, kind="link", mode=0o777)  # noqa: E731
        ok = entry("ok.txt", b"fine")
        cases = [  # label, members, names -d refuses, exit code
            ("sound", [ok, entry("d/", kind="dir"), link("d/ln", b"../ok.txt")], [], 0),
            ("dotdot", [ok, entry("sub/../../evil.txt", b"x")], ["sub/../../evil.txt"], 6),
            ("absolute", [entry("/tmp/kelva-abs.txt", b"x"), ok], ["/tmp/kelva-abs.txt"], 6),
            ("link out", [link("up", b"../outside"), ok], ["up"], 6),
            ("link through a link", [link("d", b"."), link("up", b"d/..")], ["up"], 6),
            ("link turned out later", [link("up", b"m/.."), link("m", b".")], ["up"], 6),
            ("path through a link", [entry("sub/", kind="dir"), link("ln", b"sub"),
                                     entry("ln/x.txt", b"x")], ["ln/x.txt"], 6),
            ("file, then a directory of its name", [entry("a", b"file"), entry("a/b.txt", b"x")],
             ["a/b.txt"], 6),
            ("directory, then a file of its name", [entry("a/b.txt", b"x"), entry("a", b"file")],
             ["a"], 1),
            # The walk's turns, taken over the disk by -d and over the laid-out archive by -t:
            # a loop resolves to nothing; a missing component and a file are judged by the
            # text after them, and ".." from there goes back to where the walk stood; a
            # link's target takes its place before ".." climbs from it.
            ("loop", [link("a", b"b"), link("b", b"a"), link("c", b"a/x"), ok], [], 0),
            ("missing, then back", [link("l", b"nothere/../ok.txt"), ok], [], 0),
            ("file, then out through a link", [entry("f", b"x"), link("d", b"."),
                                               link("l", b"f/../d/..")], ["l"], 6),
            ("into a link's target and back", [entry("s/t/", kind="dir"), link("x", b"s/t"),
                                               link("y", b"x/a/../.."), ok], [], 0),
            ("up from a link's target", [entry("s/", kind="dir"), link("s/d", b".."),
                                         link("s/l", b"d/../x"), ok], ["s/l"], 6),
        ]
        for label, members, refused, code in cases:
            with self.subTest(label):
                write_zip(self.path("P.zip"), members)
                results = {}
                for switch in ["-t", "-d"]:
                    out = tempfile.mkdtemp(dir=self.dir)
                    results[switch] = run([PKUNZIP, switch, self.path("P.zip")], cwd=out)
                    if switch == "-t":
                        self.assertEqual(os.listdir(out), [])
                t, d = results["-t"], results["-d"]
                self.assertEqual((t.returncode, d.returncode), (code, code), t.stderr + d.stderr)
                for name in refused:
                    self.assertIn(b"pkunzip: " + name.encode() + b": ", t.stderr)
                    self.assertIn(b"pkunzip: " + name.encode() + b": ", d.stderr)
                self.assertEqual(t.stderr.count(b"\n"), len(refused), t.stderr)
                self.assertEqual(b"No errors" in t.stdout, code == 0)

    def test_links_made_by_the_archive(self):
        os.makedirs(self.path("outside"))
        entries = [entry("inner/", kind="dir"),
                   entry("lnk", b"inner", kind="link", mode=0o777),
                   entry("lnk/written.txt", b"through the link"),
                   entry("up", b"../outside", kind="link", mode=0o777),
                   entry("abs", self.path("outside").encode(), kind="link", mode=0o777)]
        # Enough members that extraction would share them among threads: a link must
        # still come before the member that goes through it, on every machine.
        entries += [entry("fill%02d.txt" % i, b"x") for i in range(12)]
        r, work = self.extract_in(entries, "-d")
        self.assertEqual(r.returncode, 6)
        got = tree(work)
        self.assertEqual(got["lnk"], ("link", "inner"))  # a link inside is kept
        self.assertNotIn("inner/written.txt", got)
        self.assertNotIn("up", got)
        self.assertNotIn("abs", got)
        self.assertEqual(os.listdir(self.path("outside")), [])
        self.assertIn(b"lnk/written.txt", r.stderr)

    def test_order_of_members_decides(self):
        # The same name twice, or a file where a later member needs a directory: the
        # result is what archive order gives, however many members there are.
        filler = [entry("fill%02d.txt" % i, b"x") for i in range(12)]
        for switch in ["-e", "-d"]:
            with self.subTest(switch=switch):
                shutil.rmtree(self.path("work"), True)
                r, work = self.extract_in([entry("dup.txt", b"first")] + filler +
                                          [entry("dup.txt", b"second")], switch, "-o")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(read_bytes(os.path.join(work, "dup.txt")), b"second")
        shutil.rmtree(self.path("work"), True)
        r, work = self.extract_in([entry("a", b"file")] + filler + [entry("a/b.txt", b"x")],
                                  "-d", "-o")
        self.assertEqual(read_bytes(os.path.join(work, "a")), b"file")
        self.assertIn(b"a/b.txt", r.stderr)

    def test_links_already_there(self):
        os.makedirs(self.path("outside"))
        with open(self.path("outside", "victim.txt"), "wb") as f:
            f.write(b"keep me")
        work = self.path("work")
        os.makedirs(work)
        os.symlink(self.path("outside"), os.path.join(work, "dir"))
        os.symlink(self.path("outside", "victim.txt"), os.path.join(work, "victim.txt"))
        write_zip(self.path("H.zip"), [entry("dir/new.txt", b"x"), entry("victim.txt", b"x")])
        r = run([PKUNZIP, "-d", "-o", self.path("H.zip")], cwd=work)
        self.assertEqual(r.returncode, 6)
        self.assertIn(b"dir/new.txt", r.stderr)
        self.assertEqual(sorted(os.listdir(self.path("outside"))), ["victim.txt"])
        self.assertEqual(read_bytes(self.path("outside", "victim.txt")), b"keep me")
        # The link itself was replaced by the member, not written through.
        self.assertEqual(tree(work)["victim.txt"], b"x")

    def test_modes_only_on_what_the_run_made(self):
        # Stored modes less the umask, never set-uid, set-gid or sticky; a directory that
        # was there keeps its mode and times, whatever its directory member says. The
        # self-extractor restores the same way.
        entries = [entry(".ssh/", kind="dir", mode=0o777), entry("docs/", kind="dir", mode=0o000),
                   entry("new/", kind="dir", mode=0o1777), entry("new/tool", b"#!/bin/sh\n",
                                                               mode=0o4777),
                   entry("g.txt", b"g", mode=0o666), entry("ro.txt", b"r", mode=0o444),
                   entry("s/", kind="dir", mode=0o2775), entry("s/f", b"f")]
        write_zip(self.path("M.zip"), entries)
        self.assertEqual(run([ZIP2EXE, "M"], cwd=self.dir).returncode, 0)
        old = time.mktime((2020, 1, 1, 0, 0, 0, 0, 0, -1))
        for how in [[PKUNZIP, "-d", self.path("M.zip")], [self.path("M.exe")]]:
            with self.subTest(how=how[0]):
                work = self.path("work")
                shutil.rmtree(work, True)
                os.makedirs(os.path.join(work, ".ssh"))
                os.makedirs(os.path.join(work, "docs"))
                os.chmod(os.path.join(work, ".ssh"), 0o700)
                os.chmod(os.path.join(work, "docs"), 0o750)
                for d in [".ssh", "docs"]:
                    os.utime(os.path.join(work, d), (old, old))
                r = subprocess.run(how, cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                                   preexec_fn=lambda: os.umask(0o027), timeout=120)
                self.assertEqual(r.returncode, 0, r.stderr)
                modes = {name: stat.S_IMODE(os.lstat(os.path.join(work, name)).st_mode)
                         for name in [".ssh", "docs", "new", "new/tool", "g.txt", "ro.txt", "s",
                                      "s/f"]}
                self.assertEqual(modes, {".ssh": 0o700, "docs": 0o750, "new": 0o750,
                                         "new/tool": 0o750, "g.txt": 0o640, "ro.txt": 0o440,
                                         "s": 0o750, "s/f": 0o640})
                for name in [".ssh", "docs"]:
                    self.assertEqual(os.lstat(os.path.join(work, name)).st_mtime, old, name)
                for name in ["new", "new/tool", "s", "s/f"]:
                    self.assertAlmostEqual(os.lstat(os.path.join(work, name)).st_mtime,
                                           dos_time(DATE), delta=2)

    def test_read_only_directory(self):
        as_user = []
        if os.geteuid() == 0:  # root writes into read-only directories: run as nobody
            if not shutil.which("setpriv"):
                self.skipTest("root, and no setpriv to run as an unprivileged user")
            as_user = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
            os.chmod(self.dir, 0o755)
        write_zip(self.path("H.zip"), [entry("f.txt", b"x")])
        os.chmod(self.path("H.zip"), 0o644)
        work = self.path("ro")
        os.makedirs(work)
        os.chmod(work, 0o555)
        r = run(as_user + [PKUNZIP, "-e", self.path("H.zip")], cwd=work)
        self.assertEqual(r.returncode, 5)
        self.assertIn(b"f.txt", r.stderr)


class Damaged(Case):
    def good(self):
        write_zip(self.path("D.zip"), [entry("first.txt", b"first" * 100),
                                       entry("second.txt", os.urandom(5000)),
                                       entry("third.txt", b"third" * 100, method=0)])

    def check(self, code, member, *words, test_code=None):
        for switch in ["-e", "-t"]:
            work = tempfile.mkdtemp(dir=self.dir)
            r = run([PKUNZIP, switch, self.path("D.zip")], cwd=work)
            self.assertEqual(r.returncode, code if switch == "-e" or test_code is None
                             else test_code, r.stderr)
            self.assertIn(member.encode(), r.stderr)
            for word in words:
                self.assertIn(word.encode(), r.stderr)
            if switch == "-e":
                self.assertNotIn(member, tree(work))  # no half-written file left
                self.assertIn("first.txt", tree(work))  # the others are extracted

    def test_crc_mismatch(self):
        self.good()
        patch(self.path("D.zip"), 1, crc=0x12345678)
        self.check(6, "second.txt", "CRC")

    def test_stored_crc_mismatch(self):
        self.good()
        patch(self.path("D.zip"), 2, crc=0x12345678)
        self.check(6, "third.txt", "CRC")

    def test_unsupported_method(self):
        self.good()
        patch(self.path("D.zip"), 1, method=6)
        self.check(6, "second.txt", "method 6")

    def test_encrypted(self):
        self.good()
        patch(self.path("D.zip"), 1, flags_or=1)
        self.check(6, "second.txt", "encrypted")

    def test_corrupt_deflate_data(self):
        self.good()
        data = bytearray(read_bytes(self.path("D.zip")))
        at = data.find(b"second.txt") + len(b"second.txt")
        data[at:at + 20] = b"\xff" * 20
        write_bytes(self.path("D.zip"), bytes(data))
        self.check(4, "second.txt")

    def test_declared_size_lies(self):
        self.good()
        data = bytearray(read_bytes(self.path("D.zip")))
        at = data.find(b"PK\x01\x02", data.find(b"PK\x01\x02") + 1)  # second central entry
        data[at + 24:at + 28] = (10).to_bytes(4, "little")  # declares 10 bytes
        at = data.find(b"PK\x03\x04", data.find(b"PK\x03\x04") + 1)  # and its local header
        data[at + 22:at + 26] = (10).to_bytes(4, "little")
        write_bytes(self.path("D.zip"), bytes(data))
        self.check(4, "second.txt", "declares")

    def test_truncated(self):
        self.good()
        data = read_bytes(self.path("D.zip"))
        for cut in [len(data) // 2, len(data) - 10]:
            with open(self.path("D.zip"), "wb") as f:
                f.write(data[:cut])
            r = self.pkunzip("-e", "D")
            self.assertEqual(r.returncode, 4)
            self.assertIn(b"D.zip", r.stderr)


class Interop(Case):
    SOURCE = {
        "top.txt": b"top\n" * 50,
        "bin/blob": os.urandom(70000),
        "bin/zeros": bytes(300000),
        "deep/er/est.txt": b"deep",
        "empty": b"",
        "ünïcode name.txt": b"utf8",
    }

    def source_tree(self):
        src = self.path("src")
        for name, data in self.SOURCE.items():
            os.makedirs(os.path.dirname(os.path.join(src, name)), exist_ok=True)
            with open(os.path.join(src, name), "wb") as f:
                f.write(data)
        return src

    def check_extracts_source(self, archive):
        out = tempfile.mkdtemp(dir=self.dir)
        r = run([PKUNZIP, "-d", archive], cwd=out)
        self.assertEqual(r.returncode, 0, r.stderr)
        got = {k: v for k, v in tree(out).items() if v != "dir"}
        self.assertEqual(got, self.SOURCE)
        self.assertEqual(run([PKUNZIP, "-t", archive], cwd=out).returncode, 0)

    def test_python_zipfile_variants(self):
        variants = {"stored": dict(method=0), "deflated": {},
                    "descriptors": dict(stream=True), "zip64": dict(force_zip64=True)}
        for label, how in variants.items():
            with self.subTest(label):
                method = how.get("method", 8)
                archive = self.path(label + ".zip")
                write_zip(archive, [entry(n, d, method=method) for n, d in self.SOURCE.items()],
                          force_zip64=how.get("force_zip64", False),
                          stream=how.get("stream", False))
                self.check_extracts_source(archive)

    def test_bsdtar_archive(self):
        if shutil.which("bsdtar") is None:
            self.skipTest("bsdtar missing")
        src = self.source_tree()
        archive = self.path("bsd.zip")
        subprocess.run(["bsdtar", "-a", "-cf", archive, "-C", src, "."], check=True)
        self.check_extracts_source(archive)

    def test_same_files_as_zipfile_and_bsdtar(self):
        src = self.source_tree()
        archive = self.path("py.zip")
        import zipfile
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            for name in self.SOURCE:
                z.write(os.path.join(src, name), name)
        ours = tempfile.mkdtemp(dir=self.dir)
        self.assertEqual(run([PKUNZIP, "-d", archive], cwd=ours).returncode, 0)
        theirs = tempfile.mkdtemp(dir=self.dir)
        zipfile.ZipFile(archive).extractall(theirs)
        self.assertEqual(tree(ours), tree(theirs))
        if shutil.which("bsdtar"):
            bsd = tempfile.mkdtemp(dir=self.dir)
            subprocess.run(["bsdtar", "-xf", archive, "-C", bsd], check=True)
            self.assertEqual(tree(ours), tree(bsd))


class Hostile(Case):
    """Archives made to hurt: each through -e, -d, -vb, -t and the self-extractor. None
    crashes or hangs, each problem names its member, nothing lands outside."""

    def craft(self):
        cases = {}  # label: (exit code extracting, exit code of -t, name in messages)
        good = [entry("good.txt", b"good")]
        write_zip(self.path("dup.zip"), [entry("dup.txt", b"first"), entry("dup.txt", b"second")]
                  + good)
        cases["dup"] = (1, 0, "dup.txt")
        overlapping_zip(self.path("overlap.zip"), 20, 1 << 20)
        cases["overlap"] = (4, 4, "overlap")  # refused whole: members share their data
        import zipfile
        with zipfile.ZipFile(self.path("comment.zip"), "w") as z:
            z.writestr("good.txt", b"good")
            z.comment = (b"PK\x05\x06" + os.urandom(40)) * 1500
        cases["comment"] = (0, 0, None)
        write_zip(self.path("cdcut.zip"), good + [entry("second.txt", b"x" * 100)])
        data = bytearray(read_bytes(self.path("cdcut.zip")))
        end = data.find(b"PK\x05\x06")
        data[end + 12:end + 16] = (int.from_bytes(data[end + 12:end + 16], "little") + 60
                                   ).to_bytes(4, "little")
        write_bytes(self.path("cdcut.zip"), bytes(data))
        cases["cdcut"] = (4, 4, "cdcut.zip")
        write_bytes(self.path("noise.zip"), b"PK\x03\x04" + os.urandom(3000) + b"PK\x01\x02"
                    + os.urandom(100)
                    + struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, 3, 3, 104, 3004, 0))
        cases["noise"] = (4, 4, "noise.zip")
        write_zip(self.path("names.zip"), [entry("a" * 251 + ".txt", b"long"),
                                           entry("b" * 300, b"too long"),
                                           entry("../up.txt", b"x"),
                                           entry("abs", b"/etc", kind="link", mode=0o777)]
                  + good)
        cases["names"] = (None, 6, "../up.txt")  # -t names what -d refuses
        return cases

    def test_each_way_in(self):
        cases = self.craft()
        for label, (code, test_code, named) in cases.items():
            archive = self.path(label + ".zip")
            exe = None
            if run([ZIP2EXE, archive], cwd=self.dir).returncode == 0:
                exe = self.path(label + ".exe")
            ways = [[PKUNZIP, "-e", archive], [PKUNZIP, "-d", archive],
                    [PKUNZIP, archive, "-vb"], [PKUNZIP, "-t", archive]]
            if exe:
                ways.append([exe])
            for way in ways:
                with self.subTest(label=label, way=way[1:]):
                    box = tempfile.mkdtemp(dir=self.dir)
                    work = os.path.join(box, "work")
                    os.mkdir(work)
                    r = run(way, cwd=work, timeout=60)
                    self.assertGreaterEqual(r.returncode, 0)  # not killed by a signal
                    self.assertLess(r.returncode, 8)
                    expected = test_code if "-t" in way else code
                    if label == "overlap" and way == [exe]:
                        # The overlap check weighs the sizes against the whole file,
                        # which for the self-extractor includes the program in front.
                        expected = None
                    if expected is not None and "-vb" not in way:
                        self.assertEqual(r.returncode, expected, r.stderr)
                    if named and r.returncode != 0:
                        self.assertIn(named.encode(), r.stderr)
                    self.assertEqual(os.listdir(box), ["work"])  # nothing beside work/
                    if "-vb" in way and r.returncode != 0:
                        self.assertNotIn(b" ------ ", r.stdout)
        # The names case in detail: the long name lands, the others are named.
        out = tempfile.mkdtemp(dir=self.dir)
        r = run([PKUNZIP, "-d", self.path("names.zip")], cwd=out)
        self.assertIn("a" * 251 + ".txt", os.listdir(out))
        self.assertIn(b"../up.txt", r.stderr)
        self.assertIn(b"abs", r.stderr)
        self.assertIn(b"b" * 300, r.stderr)  # too long for the file system

    def test_many_members(self):
        import zipfile
        count = 70000
        with zipfile.ZipFile(self.path("many.zip"), "w") as z:
            for i in range(count):
                z.writestr("d%d/f%05d.txt" % (i % 7, i), b"%d" % i)
        r = self.pkunzip("many", "-vb")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(len(member_lines(r.stdout)), count)
        r = self.pkunzip("-t", "many")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"%d files tested" % count, r.stdout)


class LargeMember(Case):
    def test_streamed_member_and_crc(self):
        data = bytes(BIG // 2) + b"end" + bytes(BIG // 2)
        write_zip(self.path("B.zip"), [entry("big.bin", data)])
        r = self.pkunzip("-e", "B")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(os.path.getsize(self.path("big.bin")), len(data))
        with open(self.path("big.bin"), "rb") as f:
            self.assertEqual(zlib.crc32(f.read()), zlib.crc32(data))
        self.assertEqual(r.stdout, b"")  # no progress when not on a terminal
        patch(self.path("B.zip"), 0, crc=0)
        r = self.pkunzip("-t", "B")
        self.assertEqual(r.returncode, 6)
        self.assertIn(b"big.bin", r.stderr)


class Interrupted(Case):
    def test_sigterm_leaves_no_half_written_file(self):
        write_zip(self.path("S.zip"), [entry("huge.bin", bytes(1 << 30))])
        for existing, sig in [(False, signal.SIGTERM), (True, signal.SIGTERM),
                              (False, signal.SIGPIPE), (True, signal.SIGUSR1)]:
            with self.subTest(existing=existing, signal=sig.name):
                work = tempfile.mkdtemp(dir=self.dir)
                if existing:
                    write_bytes(os.path.join(work, "huge.bin"), b"old")
                # Stopped while the member is being written, then told to end.
                proc = start_paused([PKUNZIP, "-e", "-o", self.path("S.zip")], "extract-writing",
                                    cwd=work, stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
                stop_with(proc, sig)
                proc.communicate(timeout=30)
                self.assertEqual(proc.returncode, -sig)
                if existing:
                    self.assertEqual(tree(work), {"huge.bin": b"old"})
                else:
                    self.assertEqual(os.listdir(work), [])


if __name__ == "__main__":
    unittest.main()
