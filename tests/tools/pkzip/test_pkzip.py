#!/usr/bin/env python3
"""pkzip.exe from the outside: the command lines Kelva sends, each switch, interop with
Python's zipfile and bsdtar, encryption (read back by pkunzip, 7zz and bsdtar), and what
is left on disk when writing fails.

Runs the built program from $KELVA_BIN_DIR in a fresh temporary directory per test.
"""
import datetime
import os
import pty
import select
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
import zoneinfo
import resource
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "python"))
sys.path.insert(0, os.path.join(HERE, "..", "pkunzip"))
from pause_hook import resume, start_paused, stop_with  # noqa: E402
import odd_zips  # noqa: E402

BIN = os.path.join(os.environ.get("KELVA_BIN_DIR", "build/bin"), "pkzip.exe")
PKUNZIP = os.path.join(os.environ.get("KELVA_BIN_DIR", "build/bin"), "pkunzip.exe")
TEXT = b"".join(b"line %d of some text that compresses well\n" % i for i in range(20000))


def run(*args, cwd, **kw):
    return subprocess.run([BIN, *args], cwd=cwd, capture_output=True, **kw)


def list_file(*names):
    """A list file as Kelva writes it: names (str, or bytes in code page 437) padded to 14
    bytes, CR LF."""
    return b"".join((n if isinstance(n, bytes) else n.encode()).ljust(14) + b"\r\n"
                    for n in names)


def exact_mtime(info):
    """The exact modification time in a member's extra fields, as every reader takes it:
    the 0x5455 field without a sign, else the NTFS field 0x000a; None without either."""
    extra, found = info.extra, {}
    while len(extra) >= 4:
        tag, size = struct.unpack("<HH", extra[:4])
        if tag == 0x5455 and size >= 5 and extra[4] & 1:
            found[tag] = struct.unpack("<I", extra[5:9])[0]
        elif tag == 0x000A and size >= 32 and extra[8:12] == struct.pack("<HH", 1, 24):
            found[tag] = struct.unpack("<Q", extra[12:20])[0] // 10000000 - 11644473600
        extra = extra[4 + size:]
    return found.get(0x000A, found.get(0x5455))


class Base(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, data, mtime=None):
        path = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        if mtime is not None:
            os.utime(path, (mtime, mtime))
        return path

    def pkzip(self, *args, expect=0):
        r = run(*args, cwd=self.dir)
        self.assertEqual(r.returncode, expect, r.stderr.decode())
        return r

    def members(self, archive):
        with zipfile.ZipFile(os.path.join(self.dir, archive)) as z:
            self.assertIsNone(z.testzip())
            return {i.filename: z.read(i) for i in z.infolist() if not i.is_dir()}

    def leftovers(self):
        """Temporary files left beside the archives."""
        return [n for n in os.listdir(self.dir) if n.startswith(".")]


class KelvaCommands(Base):
    def test_add_from_list_file_of_dos_names(self):
        # The list holds DOS names; aliases lead back to long host names, which are stored.
        self.write("notes.txt", b"notes\n")
        self.write("my long notes.text", TEXT)
        self.write("Ünïcode name.txt", b"utf8\n")
        with open(os.path.join(self.dir, "kvtemp.$$$"), "wb") as f:
            # Ü is code page 437's 0x9A; ï, with no upper case there, is I.
            f.write(list_file("NOTES.TXT", "MYLONG~1.TEX", b"\x9aNICOD~1.TXT"))
        # As DOS splits the tail "-a -en MYFILES  @kvtemp.$$$".
        self.pkzip("-a", "-en", "MYFILES", "@kvtemp.$$$")
        self.assertEqual(self.members("MYFILES.zip"),
                         {"notes.txt": b"notes\n", "my long notes.text": TEXT, "Ünïcode name.txt": b"utf8\n"})
        with zipfile.ZipFile(os.path.join(self.dir, "MYFILES.zip")) as z:
            info = z.getinfo("Ünïcode name.txt")
            self.assertTrue(info.flag_bits & 0x800, "UTF-8 flag")

    def test_update_replaces_only_newer_and_adds_missing(self):
        old = int(time.time()) - 3600
        self.write("keep.txt", b"old keep", mtime=old)
        self.write("newer.txt", b"old newer", mtime=old)
        self.pkzip("-a", "-en", "UPD", "keep.txt", "newer.txt")
        self.write("keep.txt", b"changed but older", mtime=old - 60)
        self.write("newer.txt", b"new newer", mtime=old + 60)
        self.write("added.txt", b"added")
        with open(os.path.join(self.dir, "kvtemp.$$$"), "wb") as f:
            f.write(list_file("KEEP.TXT", "NEWER.TXT", "ADDED.TXT"))
        self.pkzip("-u", "-ex", "UPD", "@kvtemp.$$$")
        self.assertEqual(self.members("UPD.zip"),
                         {"keep.txt": b"old keep", "newer.txt": b"new newer", "added.txt": b"added"})

    def test_recurse_with_paths_excludes_temp_files_and_itself(self):
        self.write("top.txt", TEXT)
        self.write("kvtemp.$$$", list_file("TOP.TXT"))
        self.write("sub/inner.c", b"int x;\n")
        self.write("sub/deeper/more.h", b"#pragma once\n")
        self.write("sub/deeper/junk.$$$", b"temp")
        os.makedirs(os.path.join(self.dir, "empty"))
        os.chmod(self.write("sub/run.sh", b"#!/bin/sh\n"), 0o755)
        self.pkzip("-a", "-es", "TREE", "top.txt")  # the archive exists in the tree
        self.pkzip("-rp", "-es", "TREE", "-x*.$$$")
        with zipfile.ZipFile(os.path.join(self.dir, "TREE.zip")) as z:
            names = z.namelist()
            self.assertEqual(sorted(names), ["empty/", "sub/", "sub/deeper/", "sub/deeper/more.h",
                                             "sub/inner.c", "sub/run.sh", "top.txt"])
            self.assertEqual(z.getinfo("sub/run.sh").external_attr >> 16, stat.S_IFREG | 0o755)
            self.assertTrue(stat.S_ISDIR(z.getinfo("sub/").external_attr >> 16))
            self.assertEqual(z.read("sub/deeper/more.h"), b"#pragma once\n")

    def test_only_its_own_temporary_file_is_left_out_of_a_walk(self):
        # Names like pkzip's temporary file (".NAME.zip." and six characters), in the
        # archive's folder and elsewhere, are archived as any file is. The temporary file
        # this run writes is not: with -rp the first member, the folder "a/", is written
        # (and the temporary file made) before the walk reads "out/", where it meets it.
        planted = {"b/.ARC.zip.abcdef": b"in another folder", "out/.ARC.zip.qwerty": b"beside the archive",
                   ".ARC.zip.zzzzzz": b"at the top, beside the archive"}
        for top, archive in [("one", "out/ARC"), ("two", "ARC")]:
            with self.subTest(archive=archive):
                files = {"a/x.txt": b"x", **planted}
                if archive == "out/ARC":
                    del files[".ARC.zip.zzzzzz"]  # "a/" comes first
                for name, data in files.items():
                    self.write(os.path.join(top, name), data)
                r = run("-rp", "-en", archive, ".", cwd=os.path.join(self.dir, top))
                self.assertEqual(r.returncode, 0, r.stderr)
                with zipfile.ZipFile(os.path.join(self.dir, top, archive + ".zip")) as z:
                    self.assertEqual({n: z.read(n) for n in z.namelist() if not n.endswith("/")}, files)

    def test_members_keep_the_walk_order_while_files_are_compressed_during_the_walk(self):
        # Files of mixed sizes (the workers finish them out of order) in several
        # directories, links and an empty directory: the archive lists them in the walk's
        # order, the same whether the files are compressed as the walk finds them or, with
        # the walk held at its end by the pause point, only after it.
        sizes = [len(TEXT) * 2, 10, 70000, 0, 300000, 5, 1]
        expected = ["tree/"]
        for d in range(3):
            expected.append("tree/d%d/" % d)
            for i, size in enumerate(sizes):
                self.write("tree/d%d/f%d.txt" % (d, i), (TEXT * 2)[:size])
                expected.append("tree/d%d/f%d.txt" % (d, i))
            os.symlink("f0.txt", os.path.join(self.dir, "tree", "d%d" % d, "ln"))
            expected.append("tree/d%d/ln" % d)
        os.makedirs(os.path.join(self.dir, "tree", "empty"))
        expected.append("tree/empty/")
        self.pkzip("-rp", "-es", "DURING", "tree")
        p = start_paused([BIN, "-rp", "-es", "AFTER", "tree"], "pkzip-collected", cwd=self.dir,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        resume(p)
        _, err = p.communicate(timeout=120)
        self.assertEqual(p.returncode, 0, err)
        for archive in ["DURING.zip", "AFTER.zip"]:
            with self.subTest(archive=archive), zipfile.ZipFile(os.path.join(self.dir, archive)) as z:
                self.assertEqual(z.namelist(), expected)
                self.assertIsNone(z.testzip())
                self.assertEqual(z.read("tree/d1/f4.txt"), (TEXT * 2)[:300000])
                self.assertEqual(z.read("tree/d2/ln"), b"f0.txt")

    def test_view_lists_members_and_totals(self):
        self.write("a.txt", TEXT)
        self.write("b.bin", os.urandom(3000))
        self.pkzip("-a", "-en", "VIEWME", "a.txt", "b.bin")
        out = self.pkzip("-v", "viewme").stdout.decode()  # the name in any case
        with zipfile.ZipFile(os.path.join(self.dir, "VIEWME.zip")) as z:
            a, b = z.getinfo("a.txt"), z.getinfo("b.bin")
        lines = out.splitlines()
        row_a = next(l for l in lines if l.endswith(" a.txt"))
        self.assertIn(str(len(TEXT)), row_a)
        self.assertIn("%08x" % a.CRC, row_a)
        self.assertIn("Deflate", row_a)
        self.assertIn("%d-%02d-%02d" % a.date_time[:3], row_a)
        row_b = next(l for l in lines if l.endswith(" b.bin"))
        self.assertIn("Stored", row_b)
        self.assertIn("%08x" % b.CRC, row_b)
        self.assertTrue(lines[-1].rstrip().endswith("2 files"), lines[-1])
        self.assertIn(str(len(TEXT) + 3000), lines[-1])


class View(Base):
    """pkzip -v reads an archive as pkunzip's listing reads it: one verdict on a damaged
    archive, one mark on encrypted members."""

    HOSTILE = os.path.join(HERE, "..", "..", "hostile", "fixtures")

    def listings(self, archive):
        """pkzip -v and pkunzip -vb of archive: for each, (exit code, standard output,
        standard error without the program's name)."""
        results = []
        for command, program in [([BIN, "-v"], "pkzip: "), ([PKUNZIP, "-vb"], "pkunzip: ")]:
            r = subprocess.run(command + [archive], cwd=self.dir, capture_output=True)
            err = r.stderr.decode()
            self.assertTrue(err == "" or err.startswith(program), err)
            results.append((r.returncode, r.stdout.decode(), err[len(program):]))
        return results

    def test_pkzip_and_pkunzip_give_one_verdict_on_a_damaged_archive(self):
        om = odd_zips.member
        bad_aes = odd_zips.field(0x9901, struct.pack("<H2sBH", 2, b"AE", 7, 8))
        cases = [  # what, the archive's bytes or a fixture of tests/hostile, exit code
            ("not a ZIP file", b"plain text, no archive\n", 4),
            ("the file ends inside the central directory", "truncated_cd.zip", 4),
            ("more entries declared than there are", "cd_count_lie.zip", 4),
            ("entries sharing one stretch of data", "overlap_bomb.zip", 4),
            ("a compressed size past the end of the file", "stored_lie.zip", 4),
            ("a name flagged UTF-8 that is not", "control_chars_utf8.zip", 4),
            ("an AES field of an unknown strength",
             odd_zips.build([om("x.txt", b"x" * 40, method=99, flags=1, extra=bad_aes)]), 4),
            ("bytes in front that the offsets do not count",
             odd_zips.build([om("a.txt", b"a" * 50)], prefix=b"#!/bin/sh\nexit 0\n"), 1),
            # The listings read the central directory only; pkunzip -t names this one.
            ("a local header missing at its offset",
             odd_zips.build([om("a.txt", b"a" * 50, local_sig=b"XXXX")]), 0),
        ]
        for what, content, code in cases:
            with self.subTest(what):
                if isinstance(content, str):
                    archive = os.path.join(self.HOSTILE, content)
                else:
                    archive = self.write("case.zip", content)
                (zip_code, zip_out, zip_err), (unzip_code, unzip_out, unzip_err) = self.listings(archive)
                self.assertEqual((zip_code, zip_err), (unzip_code, unzip_err))
                self.assertEqual(zip_code, code, zip_err)
                if code == 4:  # refused: a reason, and no listing at all
                    self.assertIn(os.path.basename(archive) + ": ", zip_err)
                    self.assertEqual((zip_out, unzip_out), ("", ""))
                else:
                    self.assertIn(" a.txt", zip_out)
                    self.assertTrue(zip_out.splitlines()[-1].endswith(" 1 file"), zip_out)

    def test_encrypted_members_are_marked_as_pkunzip_marks_them(self):
        # Traditional encryption (Info-ZIP) beside plain members, and pkzip's own AES.
        self.write("secret.txt", TEXT)
        self.write("tiny", b"tiny")
        self.write("plain.txt", TEXT)
        subprocess.run(["zip", "-q", "-P", "pw", "MIXED.zip", "secret.txt", "tiny"], cwd=self.dir, check=True)
        subprocess.run(["zip", "-q", "MIXED.zip", "plain.txt"], cwd=self.dir, check=True)
        with_password_fd([BIN, "--encrypt", "--password-fd=N", "-a", "AES", "secret.txt", "tiny"],
                         PASSWORD, self.dir)
        expected = {  # archive: {member: (pkzip's method column, pkunzip's)}
            "MIXED.zip": {"secret.txt": ("Deflat*", "Defl*"), "tiny": ("Stored*", "Store*"),
                          "plain.txt": ("Deflate", "Defl")},
            "AES.zip": {"secret.txt": ("Deflat*", "Defl*"), "tiny": ("Stored*", "Store*")},
        }
        for archive, members in expected.items():
            with self.subTest(archive):
                (zip_code, zip_out, _), (unzip_code, unzip_out, _) = self.listings(archive)
                self.assertEqual((zip_code, unzip_code), (0, 0))
                for name, (zip_method, unzip_method) in members.items():
                    zip_row = next(l for l in zip_out.splitlines() if l.endswith(" " + name))
                    self.assertEqual(zip_row.split()[1], zip_method, zip_row)
                    unzip_row = next(l for l in unzip_out.splitlines() if l.endswith(" " + name.upper()))
                    self.assertEqual(unzip_row.split()[1], unzip_method, unzip_row)

    def test_a_listing_that_cannot_be_written_is_an_error(self):
        self.write("a.txt", b"a")
        self.pkzip("-a", "FULL", "a.txt")
        with open("/dev/full", "w") as full:
            r = subprocess.run([BIN, "-v", "FULL"], cwd=self.dir, stdout=full, capture_output=False,
                               stderr=subprocess.PIPE)
        self.assertEqual(r.returncode, 5, r.stderr)
        self.assertIn(b"cannot write the listing", r.stderr)


class ResultLine(Base):
    def test_the_archive_is_named_as_given_when_created_and_when_added_to(self):
        # Creating and adding to the same archive name it the same way: as found in the
        # current directory, never by its absolute path (nor the path a link leads to).
        self.write("a.txt", b"a")
        self.write("b.txt", b"b")
        self.write("c.txt", b"c")
        os.mkdir(os.path.join(self.dir, "real"))
        for args, name in [(("-a", "--", "-temp", "a.txt"), "-temp.zip"),
                           (("-a", "--", "-temp", "b.txt"), "-temp.zip"),
                           (("-u", "--", "-TEMP.ZIP", "c.txt"), "-temp.zip")]:
            with self.subTest(args=args):
                code, shown = run_on_terminal([BIN, *args], cwd=self.dir)
                shown = shown.decode(errors="replace")
                self.assertEqual(code, 0, shown)
                self.assertIn(name + ": 1 file written", shown)
                self.assertNotIn(self.dir, shown)
        os.symlink(os.path.join("real", "x.zip"), os.path.join(self.dir, "LINKED.zip"))
        shutil.copy(os.path.join(self.dir, "-temp.zip"), os.path.join(self.dir, "real", "x.zip"))
        code, shown = run_on_terminal([BIN, "-u", "linked", "a.txt"], cwd=self.dir)
        shown = shown.decode(errors="replace")
        self.assertEqual(code, 0, shown)
        self.assertIn("LINKED.zip: nothing to add", shown)
        self.assertNotIn(self.dir, shown)


class Switches(Base):
    def test_levels(self):
        # (switch, flag bits 1-2 of a deflated member)
        self.write("data.txt", TEXT)
        sizes = {}
        for switch, bits in [("-ex", 2), ("-en", 0), ("-ef", 4), ("-es", 6), ("-e0", None)]:
            with self.subTest(switch=switch):
                name = "L" + switch[2]
                self.pkzip("-a", switch, name, "data.txt")
                self.assertEqual(self.members(name + ".zip"), {"data.txt": TEXT})
                with zipfile.ZipFile(os.path.join(self.dir, name + ".zip")) as z:
                    info = z.getinfo("data.txt")
                if bits is None:
                    self.assertEqual(info.compress_type, zipfile.ZIP_STORED)
                else:
                    self.assertEqual(info.compress_type, zipfile.ZIP_DEFLATED)
                    self.assertEqual(info.flag_bits & 6, bits)
                sizes[switch] = info.compress_size
        self.assertLess(sizes["-ex"], sizes["-es"])
        self.assertLess(sizes["-es"], sizes["-e0"])

    def test_compressed_data_is_stored(self):
        # Already compressed (gzip) or random data: stored, not deflated again (-ex tries anyway).
        import gzip
        packed = gzip.compress(TEXT)
        self.write("log.gz", packed)
        self.write("noise", os.urandom(20000))
        self.write("text", TEXT)
        self.pkzip("-a", "-en", "MIXED", "log.gz", "noise", "text")
        with zipfile.ZipFile(os.path.join(self.dir, "MIXED.zip")) as z:
            methods = {i.filename: i.compress_type for i in z.infolist()}
            self.assertEqual(z.read("log.gz"), packed)
        self.assertEqual(methods, {"log.gz": zipfile.ZIP_STORED, "noise": zipfile.ZIP_STORED,
                                   "text": zipfile.ZIP_DEFLATED})

    def test_one_rule_for_compressed_formats_held_in_memory_or_streamed(self):
        # Data that begins with the gzip signature goes by the signature below -ex, however
        # well the rest would deflate: small files and those streamed (over 32 MiB) alike.
        head = b"\x1f\x8b\x08" + TEXT
        self.write("small.gz", head)
        with open(os.path.join(self.dir, "big.gz"), "wb") as f:
            f.write(head)
            f.truncate((33 << 20) + 7)  # zeros after the signature
        for switch, method in [("-en", zipfile.ZIP_STORED), ("-ef", zipfile.ZIP_STORED),
                               ("-ex", zipfile.ZIP_DEFLATED)]:
            with self.subTest(switch=switch):
                name = "SIG" + switch[1:].upper()
                self.pkzip("-a", switch, name, "small.gz", "big.gz")
                with zipfile.ZipFile(os.path.join(self.dir, name + ".zip")) as z:
                    self.assertEqual({i.filename: i.compress_type for i in z.infolist()},
                                     {"small.gz": method, "big.gz": method})
                    self.assertEqual(z.getinfo("big.gz").file_size, (33 << 20) + 7)

    def test_add_replaces_and_finds_archive_without_case(self):
        self.write("a.txt", b"first")
        self.write("b.txt", b"bee")
        self.pkzip("-a", "-en", "MYFILES", "a.txt", "b.txt")
        os.rename(os.path.join(self.dir, "MYFILES.zip"), os.path.join(self.dir, "myfiles.ZIP"))
        self.write("a.txt", b"second")
        self.pkzip("-a", "MyFiles", "a.txt")
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.txt", "b.txt", "myfiles.ZIP"])
        self.assertEqual(self.members("myfiles.ZIP"), {"a.txt": b"second", "b.txt": b"bee"})

    def test_dos_wildcards_and_several_excludes(self):
        for n in ["one.txt", "two.TXT", "three.doc", "skip.txt", "long name here.txt"]:
            self.write(n, n.encode())
        self.pkzip("-a", "WILD", "*.TXT", "-xSKIP.*", "-x*.doc")
        self.assertEqual(sorted(self.members("WILD.zip")), ["long name here.txt", "one.txt", "two.TXT"])

    def test_paths_kept_only_with_p(self):
        self.write("d/e/f.txt", b"f")
        self.pkzip("-a", "FLAT", "d/e/f.txt")
        self.pkzip("-a", "-p", "DEEP", "d/e/f.txt")
        self.assertEqual(list(self.members("FLAT.zip")), ["f.txt"])
        self.assertEqual(list(self.members("DEEP.zip")), ["d/e/f.txt"])

    def test_names_that_look_like_switches(self):
        # After "--" the archive and the files may begin with '-'.
        self.write("-file.txt", b"dash")
        self.write("a.txt", b"a")
        self.pkzip("-a", "--", "-t", "-file.txt", "a.txt")
        self.assertEqual(self.members("-t.zip"), {"-file.txt": b"dash", "a.txt": b"a"})
        out = self.pkzip("-v", "--", "-t").stdout.decode()
        self.assertTrue(any(l.endswith(" -file.txt") for l in out.splitlines()), out)
        self.pkzip("-a", "--", "-temp", "a.txt")
        self.assertEqual(self.members("-temp.zip"), {"a.txt": b"a"})
        self.assertIn("-t", self.pkzip("-v", "-t", expect=2).stderr.decode())

    def test_command_line_errors(self):
        # (arguments, exit code, text on stderr)
        for args, code, text in [(["-q", "X", "a"], 2, "-q"), (["-a"], 2, "no archive"),
                                 (["-v", "NOSUCH"], 3, "NOSUCH"), (["-a", "X", "missing.txt"], 3, "missing.txt"),
                                 (["-a", "-u", "X", "a"], 2, "-a")]:
            with self.subTest(args=args):
                r = self.pkzip(*args, expect=code)
                self.assertIn(text, r.stderr.decode())
        help_text = self.pkzip("--help").stdout.decode()
        self.assertIn("-rp", help_text)
        # The help is read in an 80-column terminal: no line may wrap.
        self.assertEqual([line for line in help_text.splitlines() if len(line) > 80], [])
        self.assertRegex(self.pkzip("--version").stdout.decode(), r"^pkzip\.exe \d")


class Interop(Base):
    def test_bsdtar_and_zipfile_read_modes_times_and_names(self):
        mtime = 1700000000
        self.write("dir/täst.txt", TEXT, mtime=mtime)
        os.chmod(self.write("dir/tool", b"\x7fELF" + os.urandom(5000), mtime=mtime), 0o750)
        self.pkzip("-rp", "-en", "INTER")
        with zipfile.ZipFile(os.path.join(self.dir, "INTER.zip")) as z:
            for info in z.infolist():
                if not info.is_dir():
                    self.assertEqual(exact_mtime(info), mtime, info.filename)
            self.assertEqual(z.getinfo("dir/tool").external_attr >> 16, stat.S_IFREG | 0o750)
        out = os.path.join(self.dir, "out")
        os.mkdir(out)
        subprocess.run(["bsdtar", "-xf", "../INTER.zip"], cwd=out, check=True)
        for name in ["dir/täst.txt", "dir/tool"]:
            with open(os.path.join(out, name), "rb") as a, open(os.path.join(self.dir, name), "rb") as b:
                self.assertEqual(a.read(), b.read())
            self.assertEqual(int(os.stat(os.path.join(out, name)).st_mtime), mtime)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(out, "dir/tool")).st_mode), 0o750)

    def test_huge_members_are_streamed_correctly(self):
        # Above the in-memory limit: deflated in pieces (ISA-L at -es, libdeflate above;
        # -ex differs from -en by its level only), or stored (random data). Pieces of text
        # and of random bytes, so some pieces end in a stored block. Named, the files are
        # known to be huge before they are read; met in a walk, only once a worker opens
        # them, which hands them to the writer to stream.
        text = TEXT * 4
        mixed = b"".join(text[:3 << 20] + os.urandom(1 << 20) for _ in range(9))  # 36 MiB
        self.write("big/mixed.bin", mixed)
        self.write("big/noise.bin", os.urandom(34 << 20))
        named = ["big/mixed.bin", "big/noise.bin"]
        for level, files in [("-es", named), ("-ef", named), ("-en", named), ("-en", ["-r", "big"])]:
            with self.subTest(level=level, files=files):
                archive = "HUGE" + level[2] + str(len(files[0]))
                self.pkzip("-a", level, archive, *files)
                with zipfile.ZipFile(os.path.join(self.dir, archive + ".zip")) as z:
                    self.assertEqual(z.getinfo("mixed.bin").compress_type, zipfile.ZIP_DEFLATED)
                    self.assertLess(z.getinfo("mixed.bin").compress_size, len(mixed) // 3)
                    self.assertEqual(z.getinfo("noise.bin").compress_type, zipfile.ZIP_STORED)
                    self.assertEqual(z.read("mixed.bin"), mixed)
                    self.assertEqual(len(z.read("noise.bin")), 34 << 20)
                # Each reader inflates and checks the CRCs (bsdtar by extracting to nowhere).
                for tool in [["unzip", "-tq"], ["7zz", "t"], ["bsdtar", "-xOf"]]:
                    if shutil.which(tool[0]):
                        r = subprocess.run(tool + [archive + ".zip"], cwd=self.dir, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.PIPE)
                        self.assertEqual(r.returncode, 0, (tool, r.stderr[-500:]))

    def test_more_than_65535_members_use_zip64(self):
        d = os.path.join(self.dir, "many")
        os.mkdir(d)
        for i in range(66000):
            with open(os.path.join(d, "f%05d" % i), "wb") as f:
                f.write(b"%d" % i)
        self.pkzip("-r", "-es", "MANY", "many")
        with zipfile.ZipFile(os.path.join(self.dir, "MANY.zip")) as z:
            self.assertEqual(len(z.infolist()), 66000)
            self.assertEqual(z.read("f65999"), b"65999")
        with open(os.path.join(self.dir, "MANY.zip"), "rb") as f:
            self.assertIn(b"PK\x06\x06", f.read()[-200:])  # the ZIP64 end record


def readers():
    """The other readers found here, each as (name, command prefix); the archive's path
    goes last. Each checks every member's data against its CRC."""
    found = []
    for name, command in [("unzip", ["unzip", "-tq"]), ("7zz", ["7zz", "t", "-bd"]),
                          ("bsdtar", ["bsdtar", "-xOf"]), ("zipdetails", ["zipdetails"])]:
        if shutil.which(command[0]):
            found.append((name, command))
    return found


class Times(Base):
    """Modification times on both sides of 2038: the 0x5455 field without a sign from
    1970 to 2106, the NTFS field for times outside, read back the same way by pkzip -u,
    pkzip -v, pkunzip and the other tools, whatever the time zone of either side."""

    def pkzip_in(self, zone, *args, cwd=None):
        r = run(*args, cwd=cwd or self.dir, env=dict(os.environ, TZ=zone))
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        return r.stdout.decode()

    def test_update_keeps_the_newer_member_from_1970_to_2106(self):
        times = {"1970-01-01 00:00:00": 0, "2038-01-19 03:14:07": 2**31 - 1,
                 "2038-01-19 03:14:08": 2**31, "2040-01-01 00:00:01": 2208988801,
                 "2106-02-07 06:28:15": 2**32 - 1}
        writers = {"zip": lambda: subprocess.run(["zip", "-q", "A.zip", "f.txt"], cwd=self.dir,
                                                 check=True),
                   "pkzip": lambda: self.pkzip_in("Asia/Tokyo", "-a", "A", "f.txt")}
        for writer, make in writers.items():
            for label, t in times.items():
                with self.subTest(writer=writer, time=label):
                    for name in os.listdir(self.dir):
                        os.remove(os.path.join(self.dir, name))
                    self.write("f.txt", b"member", mtime=t)
                    make()
                    # A second older: kept; a second newer: replaced.
                    self.write("f.txt", b"older file", mtime=t - 1)
                    self.pkzip_in("Asia/Tokyo", "-u", "A", "f.txt")
                    self.assertEqual(self.members("A.zip"), {"f.txt": b"member"})
                    self.write("f.txt", b"newer file", mtime=t + 1)
                    self.pkzip_in("Asia/Tokyo", "-u", "A", "f.txt")
                    self.assertEqual(self.members("A.zip"), {"f.txt": b"newer file"})

    # Odd seconds, which the DOS time cannot hold.
    FILES = {"f1960.txt": -301922823,  # 1960-06-08 12:32:57 UTC: NTFS field
             "f2040.txt": 2222222223,  # 2040-06-02 03:57:03 UTC: 0x5455 past 2038
             "f2110.txt": 4420000001}  # 2110-01-24 11:46:41 UTC: NTFS field

    def test_times_outside_2038_round_trip_in_any_zone(self):
        for write_zone, read_zone in [("Asia/Tokyo", "America/Los_Angeles"),
                                      ("America/Los_Angeles", "Asia/Tokyo")]:
            with self.subTest(written_in=write_zone, read_in=read_zone):
                work = tempfile.mkdtemp(dir=self.dir)
                for name, t in self.FILES.items():
                    self.write(os.path.join(work, name), name.encode(), mtime=t)
                self.pkzip_in(write_zone, "-a", "T", *self.FILES, cwd=work)
                archive = os.path.join(work, "T.zip")
                with zipfile.ZipFile(archive) as z:
                    self.assertIsNone(z.testzip())
                    for info in z.infolist():
                        t = self.FILES[info.filename]
                        self.assertEqual(exact_mtime(info), t, info.filename)
                        # The DOS time: local time of the writer, within 1980 .. 2107.
                        local = datetime.datetime.fromtimestamp(t, zoneinfo.ZoneInfo(write_zone))
                        dos = max(min(local.timetuple()[:6], (2107, 12, 31, 23, 59, 58)),
                                  (1980, 1, 1, 0, 0, 0))
                        self.assertEqual(info.date_time, dos[:5] + (dos[5] & ~1,), info.filename)
                readers = {"pkunzip": [PKUNZIP, "-d", archive],
                           "7zz": ["7zz", "x", "-bso0", archive]}
                for reader, command in readers.items():
                    out = tempfile.mkdtemp(dir=self.dir)
                    subprocess.run(command, cwd=out, env=dict(os.environ, TZ=read_zone),
                                   stdin=subprocess.DEVNULL, capture_output=True, check=True)
                    for name, t in self.FILES.items():
                        self.assertEqual(os.stat(os.path.join(out, name)).st_mtime, t,
                                         (reader, name))

    def test_listings_show_the_year(self):
        for name, t in self.FILES.items():
            self.write(name, name.encode(), mtime=t)
        subprocess.run(["zip", "-q", "IZ.zip", "f2040.txt"], cwd=self.dir, check=True)
        self.pkzip_in("UTC", "-a", "PK", "f1960.txt", "f2040.txt", "f2110.txt")
        cases = {"IZ.zip": ["f2040.txt"], "PK.zip": list(self.FILES)}
        zone = dict(os.environ, TZ="Asia/Tokyo")
        for archive, names in cases.items():
            with self.subTest(archive):
                view = self.pkzip_in("Asia/Tokyo", "-v", archive)
                r = subprocess.run([PKUNZIP, "-vb", archive], cwd=self.dir, env=zone,
                                   capture_output=True, stdin=subprocess.DEVNULL, check=True)
                for name in names:
                    local = datetime.datetime.fromtimestamp(self.FILES[name],
                                                            zoneinfo.ZoneInfo("Asia/Tokyo"))
                    self.assertIn(local.strftime(" %Y-%m-%d %H:%M ") , view)
                    self.assertIn(local.strftime(" %m-%d-%y %H:%M  ").encode() +
                                  name.upper().encode(), r.stdout)


class ReaderCheck(Base):
    def check_readers(self, archive, expected, skip=()):
        """Runs each reader over archive (but those in skip); then zipfile's test and
        contents."""
        path = os.path.join(self.dir, archive)
        for name, command in readers():
            if name in skip:
                continue
            with self.subTest(reader=name, archive=archive):
                r = subprocess.run(command + [path], cwd=self.dir, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
                self.assertEqual(r.returncode, 0, r.stderr[-2000:] + r.stdout[-2000:])
                if name == "zipdetails":
                    self.assertNotIn(b"WARNING", r.stdout + r.stderr)
                    self.assertNotIn(b"Error", r.stdout + r.stderr)
        with self.subTest(reader="zipfile", archive=archive):
            got = self.members(archive)
            for member, data in expected.items():
                self.assertEqual(got.get(member), data, member)


class Readers(ReaderCheck):
    """Every reader there is accepts what pkzip writes: new archives of each kind of
    member, and archives that pkzip added to and updated."""

    def test_every_reader_accepts_new_added_and_updated_archives(self):
        old = int(time.time()) - 3600
        text, noise = TEXT * 3, os.urandom(70000)
        files = {"tree/text.txt": text, "tree/noise.bin": noise, "tree/empty": b"",
                 "tree/Ünïcode ñame.txt": b"utf-8\n", "tree/sub/deep.c": b"int x;\n"}
        for name, data in files.items():
            self.write(name, data, mtime=old)
        os.makedirs(os.path.join(self.dir, "tree", "hollow"))
        os.symlink("text.txt", os.path.join(self.dir, "tree", "link"))
        with open(os.path.join(self.dir.encode(), b"tree", b"latin\xe9"), "wb") as f:
            f.write(b"not utf-8 name")
        self.pkzip("-rp", "-en", "NEW", "tree")
        with zipfile.ZipFile(os.path.join(self.dir, "NEW.zip")) as z:
            kinds = {i.filename: (i.compress_type, i.flag_bits & 0x800) for i in z.infolist()}
            self.assertEqual(stat.S_IFMT(z.getinfo("tree/link").external_attr >> 16), stat.S_IFLNK)
        self.assertEqual(kinds["tree/text.txt"], (zipfile.ZIP_DEFLATED, 0))
        self.assertEqual(kinds["tree/noise.bin"], (zipfile.ZIP_STORED, 0))
        self.assertEqual(kinds["tree/Ünïcode ñame.txt"][1], 0x800)
        self.assertIn("tree/hollow/", kinds)
        expected = dict(files)
        expected["tree/link"] = b"text.txt"
        self.check_readers("NEW.zip", expected)
        with zipfile.ZipFile(os.path.join(self.dir, "NEW.zip")) as z:
            before = z.namelist()

        # Added to: one member replaced (it keeps its place in the directory), one new
        # one; then updated: only the newer file replaces its member.
        self.write("tree/text.txt", b"replaced\n")
        self.write("tree/added.txt", b"added\n")
        self.pkzip("-rp", "-es", "NEW", "tree/text.txt", "tree/added.txt")
        expected.update({"tree/text.txt": b"replaced\n", "tree/added.txt": b"added\n"})
        with zipfile.ZipFile(os.path.join(self.dir, "NEW.zip")) as z:
            names = z.namelist()
        self.assertEqual(names, before + ["tree/added.txt"])
        self.check_readers("NEW.zip", expected)
        self.write("tree/sub/deep.c", b"int y;\n")
        self.write("tree/noise.bin", b"older", mtime=old - 60)
        self.pkzip("-u", "-p", "-ex", "NEW", "tree/sub/deep.c", "tree/noise.bin")
        expected["tree/sub/deep.c"] = b"int y;\n"
        self.check_readers("NEW.zip", expected)

    def test_more_than_65535_members_added_to(self):
        d = os.path.join(self.dir, "many")
        os.mkdir(d)
        for i in range(65600):
            with open(os.path.join(d, "f%05d" % i), "wb") as f:
                f.write(b"%d" % i)
        self.pkzip("-r", "-e0", "MANY", "many")
        self.write("one.txt", b"one")
        self.pkzip("-a", "MANY", "one.txt")
        # zipdetails takes minutes over so many entries.
        self.check_readers("MANY.zip", {"f00000": b"0", "f65599": b"65599", "one.txt": b"one"},
                           skip=("zipdetails",))


class ReadersLong(ReaderCheck):
    """Offsets past 4 GiB: a member of more than 4 GiB added before a small one that was
    there (whose entry gains a ZIP64 offset), then another file added in front of both."""

    def test_offsets_past_4_gib(self):
        self.write("small.txt", b"small\n")
        self.pkzip("-a", "-e0", "BIG", "small.txt")
        big = os.path.join(self.dir, "big.bin")
        with open(big, "wb") as f:
            f.truncate((4 << 30) + 12345)  # sparse: read as zeros, stored as they are
        self.pkzip("-a", "-e0", "BIG", "big.bin")
        os.remove(big)
        with zipfile.ZipFile(os.path.join(self.dir, "BIG.zip")) as z:
            self.assertGreater(z.getinfo("small.txt").header_offset, 1 << 32)
        self.write("first.txt", b"first\n")
        self.pkzip("-a", "-e0", "BIG", "first.txt")
        with zipfile.ZipFile(os.path.join(self.dir, "BIG.zip")) as z:
            self.assertEqual(z.read("small.txt"), b"small\n")
            self.assertEqual(z.getinfo("big.bin").file_size, (4 << 30) + 12345)
        self.check_readers("BIG.zip", {"small.txt": b"small\n", "first.txt": b"first\n"})


PASSWORD = b"Tr0ub4dor & 3"
AES_FIELD = 0x9901


def with_password_fd(command, password, cwd, **kw):
    """Runs command with "--password-fd=N" standing for a pipe that holds password."""
    read_end, write_end = os.pipe()
    os.write(write_end, password + b"\n")
    os.close(write_end)
    command = [("--password-fd=%d" % read_end) if a == "--password-fd=N" else a for a in command]
    try:
        return subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                              pass_fds=(read_end,), timeout=300, **kw)
    finally:
        os.close(read_end)


def aes_field(info):
    """(vendor version, vendor, strength, method) of a member's AES field, or None."""
    extra = info.extra
    while len(extra) >= 4:
        tag, size = struct.unpack("<HH", extra[:4])
        if tag == AES_FIELD and size == 7:
            return struct.unpack("<H2sBH", extra[4:11])
        extra = extra[4 + size:]
    return None


def tree_of(root):
    """{relative path: bytes, or ("link", target), or "dir"} of everything below root."""
    found = {}
    for top, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(top, name)
            rel = os.path.relpath(path, root)
            if os.path.islink(path):
                found[rel] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                found[rel] = "dir"
            else:
                with open(path, "rb") as f:
                    found[rel] = f.read()
    return found


class Encryption(Base):
    """--encrypt: WinZip AES-256 members that pkunzip, 7zz and bsdtar open with the
    password and refuse without it; the password from a descriptor or asked twice on a
    terminal, and no archive at all when there is no usable password."""

    def encrypt(self, *args, password=PASSWORD, expect=0):
        r = with_password_fd([BIN, "--encrypt", "--password-fd=N", *args], password, self.dir)
        self.assertEqual(r.returncode, expect, r.stderr.decode())
        return r

    def extract(self, archive, command, password=PASSWORD):
        """Extracts archive with command (the archive's path appended) into a fresh
        directory; returns (result, what the directory holds)."""
        out = tempfile.mkdtemp(dir=self.dir)
        r = with_password_fd(command + [os.path.join(self.dir, archive)], password, out)
        return r, tree_of(out)

    def make_tree(self):
        files = {"tree/text.txt": TEXT * 3, "tree/noise.bin": os.urandom(70000), "tree/empty": b"",
                 "tree/tiny": b"tiny", "tree/Ünïcode ñame.txt": b"utf-8\n", "tree/sub/deep.c": b"int x;\n"}
        for name, data in files.items():
            self.write(name, data)
        os.makedirs(os.path.join(self.dir, "tree", "hollow"))
        return tree_of(os.path.join(self.dir, "tree"))

    def test_every_reader_opens_what_it_encrypts_and_refuses_a_wrong_password(self):
        expected = self.make_tree()
        self.encrypt("-rp", "PLAIN", "tree")  # no link yet: bsdtar cannot read an encrypted one
        os.symlink("text.txt", os.path.join(self.dir, "tree", "link"))
        expected["link"] = ("link", "text.txt")
        self.encrypt("-rp", "SECRET", "tree")
        with zipfile.ZipFile(os.path.join(self.dir, "SECRET.zip")) as z:
            infos = {i.filename: i for i in z.infolist()}
        with open(os.path.join(self.dir, "SECRET.zip"), "rb") as f:
            raw = f.read()
        salts = set()
        for name, info in infos.items():
            with self.subTest(member=name):
                if info.is_dir():  # no data: nothing to encrypt
                    self.assertEqual((info.compress_type, info.flag_bits & 1, aes_field(info)), (0, 0, None))
                    continue
                # AE-2 (no CRC), AES-256, the real method inside; salt, verifier and
                # authentication code around the data.
                method = 8 if name == "tree/text.txt" else 0
                self.assertEqual((info.compress_type, info.flag_bits & 1, info.CRC), (99, 1, 0))
                self.assertEqual(aes_field(info), (2, b"AE", 3, method))
                if method == 0:
                    self.assertEqual(info.compress_size, info.file_size + 28)
                name_len, extra_len = struct.unpack("<HH", raw[info.header_offset + 26:info.header_offset + 30])
                salts.add(raw[info.header_offset + 30 + name_len + extra_len:][:16])
        # Each member its own salt, so no two share a keystream.
        self.assertEqual(len(salts), len([i for i in infos.values() if not i.is_dir()]))
        self.assertNotIn(TEXT[:200], raw)

        seven = shutil.which("7zz")
        runs = [("pkunzip", "SECRET.zip", [PKUNZIP, "-d", "--password-fd=N"])]
        if seven:
            runs.append(("7zz", "SECRET.zip", [seven, "x", "-snl", "-p" + PASSWORD.decode()]))
        if shutil.which("bsdtar"):
            runs.append(("bsdtar", "PLAIN.zip", ["bsdtar", "--passphrase", PASSWORD.decode(), "-xf"]))
        for reader, archive, command in runs:
            with self.subTest(reader=reader):
                r, got = self.extract(archive, command)
                self.assertEqual(r.returncode, 0, r.stderr[-1000:])
                want = {k: v for k, v in expected.items() if reader != "bsdtar" or k != "link"}
                self.assertEqual({k[5:] if k.startswith("tree/") else k: v for k, v in got.items() if k != "tree"},
                                 want)
        if seven:
            r = subprocess.run([seven, "t", "-p" + PASSWORD.decode(), "SECRET.zip"], cwd=self.dir,
                               capture_output=True)
            self.assertEqual(r.returncode, 0, r.stdout[-1000:])

        # A wrong password: pkunzip names each member, exits 6 and writes no file; 7zz fails.
        r, got = self.extract("SECRET.zip", [PKUNZIP, "-d", "--password-fd=N"], password=b"wrong")
        self.assertEqual(r.returncode, 6, r.stderr)
        self.assertIn(b"tree/text.txt: wrong password", r.stderr)
        self.assertEqual([v for v in got.values() if v != "dir"], [])
        if seven:
            r, _ = self.extract("SECRET.zip", [seven, "x", "-pwrong"])
            self.assertNotEqual(r.returncode, 0)

    def test_huge_members_are_encrypted_as_they_are_streamed(self):
        big = TEXT * 40  # over the 32 MiB held in memory
        self.write("big.txt", big)
        for level in ["-en", "-e0"]:
            with self.subTest(level=level):
                archive = "BIG" + level[2] + ".zip"
                self.encrypt("-a", level, archive, "big.txt")
                with zipfile.ZipFile(os.path.join(self.dir, archive)) as z:
                    self.assertEqual(aes_field(z.getinfo("big.txt"))[3], 8 if level == "-en" else 0)
                r, got = self.extract(archive, [PKUNZIP, "-d", "--password-fd=N"])
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertTrue(got["big.txt"] == big)
                if shutil.which("7zz"):
                    r = subprocess.run(["7zz", "t", "-p" + PASSWORD.decode(), archive], cwd=self.dir,
                                       capture_output=True)
                    self.assertEqual(r.returncode, 0, r.stdout[-1000:])

    def test_added_and_updated_members_are_encrypted_kept_ones_stay_as_they_were(self):
        old = int(time.time()) - 3600
        for name in ["plain.txt", "newer.txt", "older.txt"]:
            self.write(name, name.encode() * 100, mtime=old)
        self.pkzip("-a", "MIX", "plain.txt", "newer.txt", "older.txt")
        self.write("newer.txt", b"newer and secret\n")
        self.write("older.txt", b"older: not taken", mtime=old - 60)
        self.write("added.txt", b"added and secret\n")
        self.encrypt("-u", "MIX", "newer.txt", "older.txt", "added.txt")
        # Then plain members added beside the encrypted ones.
        self.write("later.txt", b"later, plain\n")
        self.pkzip("-a", "MIX", "later.txt")
        with zipfile.ZipFile(os.path.join(self.dir, "MIX.zip")) as z:
            encrypted = {i.filename: bool(i.flag_bits & 1) for i in z.infolist()}
            self.assertEqual(z.read("plain.txt"), b"plain.txt" * 100)
        self.assertEqual(encrypted, {"plain.txt": False, "newer.txt": True, "older.txt": False,
                                     "added.txt": True, "later.txt": False})
        r, got = self.extract("MIX.zip", [PKUNZIP, "-d", "--password-fd=N"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(got, {"plain.txt": b"plain.txt" * 100, "newer.txt": b"newer and secret\n",
                               "older.txt": b"older.txt" * 100, "added.txt": b"added and secret\n",
                               "later.txt": b"later, plain\n"})

    def test_no_usable_password_leaves_no_archive(self):
        self.write("a.txt", TEXT)
        self.pkzip("-a", "OLD", "a.txt")
        with open(os.path.join(self.dir, "OLD.zip"), "rb") as f:
            before = f.read()
        self.write("b.txt", b"b")
        # (case, command, the password on the descriptor, what pkzip says); the terminal is
        # out of reach (a new session). Past 99 bytes 7zz could not open the archive.
        fd_add = [BIN, "--encrypt", "--password-fd=N", "-a", "{}", "b.txt"]
        cases = [
            ("empty", fd_add, b"", b"password is empty"),
            ("100 bytes", fd_add, b"a" * 100, b"longer than 99 bytes"),
            ("50 characters of 2 bytes", fd_add, "é".encode() * 50, b"longer than 99 bytes"),
            ("no terminal", [BIN, "--encrypt", "-a", "{}", "b.txt"], b"", b"no terminal"),
            ("closed descriptor", [BIN, "--encrypt", "--password-fd=99", "-a", "{}", "b.txt"], b"",
             b"descriptor 99"),
            ("descriptor without --encrypt", [BIN, "--password-fd=N", "-a", "{}", "b.txt"], b"",
             b"--encrypt"),
            ("view", [BIN, "--encrypt", "--password-fd=N", "-v", "{}"], b"", b"--encrypt"),
        ]
        for case, command, password, said in cases:
            for archive in ["OLD", "NEW"]:
                with self.subTest(case=case, archive=archive):
                    command = [a.format(archive) for a in command]
                    r = with_password_fd(command, password, self.dir, start_new_session=True)
                    self.assertEqual(r.returncode, 2, r.stderr)
                    self.assertIn(said, r.stderr)
                    self.assertFalse(os.path.exists(os.path.join(self.dir, "NEW.zip")))
                    with open(os.path.join(self.dir, "OLD.zip"), "rb") as f:
                        self.assertEqual(f.read(), before)
                    self.assertEqual(self.leftovers(), [])

    def test_the_longest_password_opens_in_7zz(self):
        self.write("a.txt", TEXT)
        password = b"\xc3\xa9" * 49 + b"!"  # 99 bytes
        self.encrypt("-a", "LONGEST", "a.txt", password=password)
        r, got = self.extract("LONGEST.zip", [PKUNZIP, "-d", "--password-fd=N"], password=password)
        self.assertEqual((r.returncode, got), (0, {"a.txt": TEXT}), r.stderr)
        r = subprocess.run(["7zz", "t", "-p" + password.decode(), "LONGEST.zip"], cwd=self.dir,
                           capture_output=True)
        self.assertEqual(r.returncode, 0, r.stdout)

    def test_descriptors_a_script_may_name(self):
        self.write("a.txt", TEXT)
        # Standard error, a file read and written: what pkzip says after reading the
        # password still goes there (the descriptor stays open), never into the archive.
        pw = self.write("pw", PASSWORD + b"\n")
        with open(pw, "r+b") as f:
            r = subprocess.run([BIN, "--encrypt", "--password-fd=2", "-a", "FD2", "a.txt", "gone.txt"],
                               cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=f)
        self.assertEqual(r.returncode, 1)
        with open(pw, "rb") as f:
            self.assertEqual(f.read(), PASSWORD + b"\npkzip: gone.txt: no such file\n")
        # A pipe left non-blocking and empty: pkzip waits for the password (stopped where
        # it is about to wait, so the write comes after its first read for certain).
        read_end, write_end = os.pipe()
        os.set_blocking(read_end, False)
        try:
            p = start_paused([BIN, "--encrypt", "--password-fd=%d" % read_end, "-a", "NB", "a.txt"],
                             "password-wait", cwd=self.dir, pass_fds=(read_end,),
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        finally:
            os.close(read_end)
        os.write(write_end, PASSWORD + b"\n")
        os.close(write_end)
        resume(p)
        _, err = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 0, err)
        for archive in ["FD2.zip", "NB.zip"]:
            r, got = self.extract(archive, [PKUNZIP, "-d", "--password-fd=N"])
            self.assertEqual((r.returncode, got), (0, {"a.txt": TEXT}), r.stderr)

    def test_a_descriptor_that_is_a_terminal_is_read_without_echo(self):
        self.write("a.txt", TEXT)
        code, shown = self.on_terminal(["--encrypt", "--password-fd=0", "-a", "TTY", "a.txt"], [PASSWORD])
        self.assertEqual(code, 0, shown)
        self.assertIn(b"Password: ", shown)
        self.assertNotIn(b"Tr0ub4dor", shown)
        r, got = self.extract("TTY.zip", [PKUNZIP, "-d", "--password-fd=N"])
        self.assertEqual((r.returncode, got), (0, {"a.txt": TEXT}), r.stderr)

    def on_terminal(self, args, answers):
        """Runs pkzip on a new pseudo-terminal of its own, typing each answer after a
        prompt; returns (exit code, everything the terminal showed)."""
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.chdir(self.dir)
                os.execv(BIN, [BIN, *args])
            finally:
                os._exit(127)
        shown = b""
        try:
            for answer in answers:
                while not shown.endswith(b": "):
                    ready, _, _ = select.select([fd], [], [], 30)
                    self.assertTrue(ready, shown)
                    shown += os.read(fd, 4096)
                os.write(fd, answer + b"\n")
                shown += b"|"  # the next prompt ends a new piece
            while True:
                ready, _, _ = select.select([fd], [], [], 60)
                if not ready:
                    break
                try:
                    data = os.read(fd, 4096)
                except OSError:  # the other end is gone
                    break
                if not data:
                    break
                shown += data
        finally:
            os.close(fd)
            _, status = os.waitpid(pid, 0)
        return os.waitstatus_to_exitcode(status), shown

    def test_password_asked_twice_on_the_terminal(self):
        self.write("a.txt", TEXT)
        for case, second, code in [("same", PASSWORD, 0), ("differ", b"Tr0ub4dor & 4", 2)]:
            with self.subTest(case=case):
                archive = "ASKED-" + case
                code_got, shown = self.on_terminal(["--encrypt", "-a", archive, "a.txt"], [PASSWORD, second])
                self.assertEqual(code_got, code, shown)
                self.assertIn(b"Password to encrypt " + archive.encode() + b".zip: ", shown)
                self.assertIn(b"The same password again: ", shown)
                self.assertNotIn(b"Tr0ub4dor", shown)  # typed without echo
                path = os.path.join(self.dir, archive + ".zip")
                if code:
                    self.assertIn(b"the two passwords differ", shown)
                    self.assertFalse(os.path.exists(path))
                    self.assertEqual(self.leftovers(), [])
                else:
                    r, got = self.extract(archive + ".zip", [PKUNZIP, "-d", "--password-fd=N"])
                    self.assertEqual((r.returncode, got), (0, {"a.txt": TEXT}), r.stderr)


class ChangingFiles(Base):
    """Files that change while pkzip reads them, stopped at a named pause point
    (KELVA_PAUSE_AT) so the change lands at an exact moment."""

    def run_stopped(self, point, args, change):
        """Runs pkzip until it stops at point, calls change(), lets it finish."""
        p = start_paused([BIN, *args], point, cwd=self.dir, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE)
        try:
            change()
            resume(p)
            err = p.communicate(timeout=120)[1].decode()
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
        return p.returncode, err

    def rewrite(self, name, data):
        """Changes the file in place (same inode), as an editor writing over it does."""
        with open(os.path.join(self.dir, name), "r+b") as f:
            f.write(data)
            f.truncate()

    def test_file_changed_while_read_is_named_and_archived_as_read(self):
        # (name, size of the original, stopping point): held in memory, and streamed in
        # pieces, where each later piece is read after the change.
        big = TEXT * 40  # over the 32 MiB held in memory
        for name, data, point, level in [("small.txt", TEXT, "pkzip-file-read", "-en"),
                                         ("big.txt", big, "pkzip-piece-read", "-en"),
                                         ("big.txt", big, "pkzip-piece-read", "-e0")]:
            with self.subTest(name=name, level=level):
                self.write(name, data)
                archive = "CHG" + level[2]
                new = data.upper() + b"grown\n"
                code, err = self.run_stopped(point, ["-a", level, archive, name], lambda: self.rewrite(name, new))
                self.assertEqual(code, 1, err)
                self.assertIn(name, err)
                self.assertIn("changed", err)
                got = self.members(archive + ".zip")[name]  # CRC and sizes checked by zipfile
                if point == "pkzip-file-read":
                    self.assertEqual(got, data)
                else:
                    # The first piece as it was, the rest as it became, to the new end.
                    self.assertEqual(got[:4096], data[:4096])
                    self.assertEqual(got[-(1 << 20):], new[-(1 << 20):])
                    self.assertEqual(len(got), len(new))
                r = subprocess.run(["unzip", "-tq", archive + ".zip"], cwd=self.dir, capture_output=True)
                self.assertEqual(r.returncode, 0, r.stdout)

    def test_a_file_replaced_after_the_walk_is_not_read_through(self):
        # The walk found a regular file; before a worker opens it, it is swapped for a
        # link to a file outside the tree, a FIFO (which would block), a device or a
        # directory. It is named with what it became and left out (exit 1); nothing
        # outside the tree is read and nothing waits. A file named as itself on the
        # command line is not read through a link either.
        secret = b"the victim's private key\n"
        self.write("secret.txt", secret)

        def to_link(path):
            os.symlink(os.path.join(self.dir, "secret.txt"), path)

        def to_device(path):
            try:
                os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, 3))  # /dev/null's numbers
            except PermissionError:
                self.skipTest("no device nodes here")

        walked, named = ["-rp", "-en", "ARC", "tree"], ["-a", "-en", "ARC", "tree/f.txt"]
        for args, swap, what in [(walked, to_link, "a symbolic link"), (walked, os.mkfifo, "a FIFO"),
                                 (walked, os.mkdir, "a directory"), (walked, to_device, "a device"),
                                 (named, to_link, "a symbolic link")]:
            with self.subTest(args=args[0], became=what):
                shutil.rmtree(os.path.join(self.dir, "tree"), ignore_errors=True)
                if os.path.exists(os.path.join(self.dir, "ARC.zip")):
                    os.remove(os.path.join(self.dir, "ARC.zip"))
                path = self.write("tree/f.txt", TEXT)

                def change():
                    os.remove(path)
                    swap(path)
                code, err = self.run_stopped("pkzip-file-open", args, change)
                self.assertEqual(code, 1, err)
                self.assertIn("tree/f.txt: became %s after it was found, left out" % what, err)
                if args is named:  # nothing else to add: no archive is made
                    self.assertFalse(os.path.exists(os.path.join(self.dir, "ARC.zip")))
                    continue
                with open(os.path.join(self.dir, "ARC.zip"), "rb") as f:
                    self.assertNotIn(secret.strip(), f.read())
                with zipfile.ZipFile(os.path.join(self.dir, "ARC.zip")) as z:
                    self.assertNotIn("tree/f.txt", z.namelist())
                    self.assertNotIn("f.txt", z.namelist())

    def test_unchanged_files_give_no_warning(self):
        self.write("still.txt", TEXT)
        code, err = self.run_stopped("pkzip-file-read", ["-a", "STILL", "still.txt"], lambda: None)
        self.assertEqual((code, err), (0, ""))

    def test_sizes_that_lie_are_read_to_the_end(self):
        # Files in /proc say they hold 0 bytes.
        self.pkzip("-a", "-en", "PROC", "/proc/cpuinfo", "/proc/self/status")
        got = self.members("PROC.zip")
        self.assertTrue(got["cpuinfo"].startswith(b"processor"), got["cpuinfo"][:40])
        self.assertTrue(got["status"].startswith(b"Name:"), got["status"][:40])
# Names a terminal would obey: a title, a clipboard write, a screen clear, a C1 CSI,
# a right-to-left override, an isolate, a tab, and a byte that is no UTF-8.
TERMINAL_NAMES = [b"\x1b]2;owned\x07.txt", b"\x1b]52;c;aGk=\x07", b"\x1b[2J", b"c1\xc2\x9b2J.txt",
                  b"invoice\xe2\x80\xaeexe.pdf", b"iso\xe2\x81\xa6late", b"tab\there", b"caf\xe9"]
RAW_BYTES = [b"\x1b", b"\x07", b"\x09", b"\xc2\x9b", b"\xe2\x80\xae", b"\xe2\x81\xa6", b"\xe9"]


def run_on_terminal(args, cwd):
    """Runs args with a pseudo-terminal as stdin, stdout and stderr: (exit code, output)."""
    import pty
    master, slave = pty.openpty()
    p = subprocess.Popen(args, cwd=cwd, stdin=slave, stdout=slave, stderr=slave)
    os.close(slave)
    out = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    os.close(master)
    return p.wait(timeout=60), out


class Names(Base):
    """Every name the archivers print passes one filter; the names themselves are kept."""

    def assert_no_raw(self, output):
        for raw in RAW_BYTES:
            self.assertNotIn(raw, output.replace(b"\r\n", b"").replace(b"\x1b[K", b""), output)

    def test_names_are_escaped_on_the_terminal_and_kept_in_the_archive(self):
        tree = os.path.join(self.dir.encode(), b"tree")
        os.mkdir(tree)
        for name in TERMINAL_NAMES:
            with open(os.path.join(tree, name), "wb") as f:
                f.write(name)
        code, out = run_on_terminal([BIN, "-rp", "-en", "NAMES", "tree"], cwd=self.dir)
        self.assertEqual(code, 0, out)
        self.assert_no_raw(out)
        self.assertIn(b"\\x1b]2;owned\\x07.txt", out)
        code, out = run_on_terminal([BIN, "-v", "NAMES"], cwd=self.dir)
        self.assertEqual(code, 0, out)
        self.assert_no_raw(out)
        for shown in [b"\\x1b[2J", b"c1\\u009b2J.txt", b"invoice\\u202eexe.pdf", b"iso\\u2066late",
                      b"tab\\x09here", b"caf\\xe9"]:
            self.assertIn(b"tree/" + shown, out)

        # Restored under their real bytes by pkunzip and by the self-extractor, with
        # every line they print escaped.
        bindir = os.path.dirname(BIN)
        pkunzip, zip2exe = os.path.join(bindir, "pkunzip.exe"), os.path.join(bindir, "zip2exe.exe")
        self.assertEqual(run_on_terminal([zip2exe, "NAMES"], cwd=self.dir)[0], 0)
        for command in [[pkunzip, "-d", "../NAMES"], [os.path.join(self.dir, "NAMES.exe")]]:
            with self.subTest(command=command[0]):
                out_dir = tempfile.mkdtemp(dir=self.dir)
                code, out = run_on_terminal(command, cwd=out_dir)
                self.assertEqual(code, 0, out)
                self.assert_no_raw(out)
                self.assertIn(b"\\u202e", out)
                restored = os.path.join(out_dir.encode(), b"tree")
                self.assertEqual(sorted(os.listdir(restored)), sorted(TERMINAL_NAMES))
                for name in TERMINAL_NAMES:
                    with open(os.path.join(restored, name), "rb") as f:
                        self.assertEqual(f.read(), name)
        code, out = run_on_terminal([pkunzip, "-vb", "NAMES"], cwd=self.dir)
        self.assertEqual(code, 0, out)
        self.assert_no_raw(out)

        # Other readers get the same bytes (unzip drops control characters unless -^).
        out_dir = tempfile.mkdtemp(dir=self.dir)
        subprocess.run(["unzip", "-q", "-^", "../NAMES.zip"], cwd=out_dir, check=True)
        self.assertEqual(sorted(os.listdir(os.path.join(out_dir.encode(), b"tree"))), sorted(TERMINAL_NAMES))

    def test_a_member_chosen_by_its_shown_name(self):
        os.mkdir(os.path.join(self.dir, "t"))
        with open(os.path.join(self.dir.encode(), b"t", b"\x1b[2J"), "wb") as f:
            f.write(b"clear")
        self.write("t/other.txt", b"other")
        self.pkzip("-rp", "SEL", "t")
        out_dir = tempfile.mkdtemp(dir=self.dir)
        pkunzip = os.path.join(os.path.dirname(BIN), "pkunzip.exe")
        r = subprocess.run([pkunzip, "-e", "../SEL", "\\x1b[2J"], cwd=out_dir, capture_output=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(os.listdir(out_dir.encode()), [b"\x1b[2J"])
        r = subprocess.run([pkunzip, "-e", "../SEL", "\x1b]0;x\x07"], cwd=out_dir, capture_output=True)
        self.assertEqual(r.returncode, 3)
        self.assertIn(b"\\x1b]0;x\\x07: no such member", r.stderr)


class Safety(Base):
    def setUp(self):
        super().setUp()
        self.write("a.txt", TEXT)
        self.pkzip("-a", "SAFE", "a.txt")
        with open(os.path.join(self.dir, "SAFE.zip"), "rb") as f:
            self.before = f.read()

    def assert_unchanged(self):
        with open(os.path.join(self.dir, "SAFE.zip"), "rb") as f:
            self.assertEqual(f.read(), self.before)
        self.assertEqual(self.leftovers(), [])

    def test_full_disk_leaves_old_archive(self):
        self.write("b.bin", os.urandom(300000))

        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (200000, 200000))
        r = run("-a", "SAFE", "b.bin", cwd=self.dir, preexec_fn=limit)
        self.assertEqual(r.returncode, 5, r.stderr)
        self.assertIn("SAFE.zip", r.stderr.decode())
        self.assert_unchanged()

    def test_out_of_memory_leaves_old_archive(self):
        # Under address-space limits from "cannot start" to "enough", every run ends with
        # a documented code (7 when memory ran out, never a signal), and the old archive
        # is unchanged and no temporary archive is left whenever the run failed.
        with open(BIN, "rb") as f:
            program = f.read()
        if b"__tsan_init" in program or b"__asan_init" in program:
            self.skipTest("a sanitizer's runtime reserves its shadow memory beyond any such limit")
        self.write("big.txt", TEXT * 40)  # streamed: buffers and threads while writing
        codes = set()
        # Past 80 MB the steps grow: what is enough rises with the processors' count
        # (a compressor and a stack per worker thread).
        for megabytes in [*range(16, 80, 4), *(80 << k for k in range(7))]:
            def limit(size=megabytes << 20):
                resource.setrlimit(resource.RLIMIT_AS, (size, size))
            r = run("-a", "-ex", "SAFE", "big.txt", cwd=self.dir, preexec_fn=limit)
            with self.subTest(megabytes=megabytes, stderr=r.stderr):
                self.assertIn(r.returncode, (0, 1, 7, 8))
                self.assertEqual(self.leftovers(), [])
                if r.returncode in (7, 8):
                    self.assertIn(b"out of memory", r.stderr)
                    self.assert_unchanged()
            codes.add(r.returncode)
            if r.returncode == 0:
                break
        self.assertIn(7, codes)
        self.assertIn("big.txt", self.members("SAFE.zip"))

    def test_not_a_zip_is_left_alone(self):
        # (files to add, exit code, text on stderr): with nothing to add, that is said first.
        self.write("OTHER.ZIP", b"not an archive at all")
        for files, code, text in [(["a.txt"], 4, "OTHER.ZIP"), (["missing.txt"], 3, "no files to add"),
                                  (["-r", "*.TXT"], 4, "OTHER.ZIP")]:
            with self.subTest(files=files):
                r = self.pkzip("-a", "other", *files, expect=code)
                self.assertIn(text, r.stderr.decode())
                with open(os.path.join(self.dir, "OTHER.ZIP"), "rb") as f:
                    self.assertEqual(f.read(), b"not an archive at all")
                self.assertEqual(self.leftovers(), [])

    def test_unreadable_list_file_leaves_old_archive(self):
        # Files found before the list file are already being compressed: all dropped.
        self.write("b.txt", TEXT * 2)
        r = run("-a", "SAFE", "b.txt", "@missing.lst", cwd=self.dir)
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertIn("missing.lst", r.stderr.decode())
        self.assert_unchanged()

    def test_terminated_while_writing_leaves_old_archive(self):
        self.write("slow.txt", TEXT * 60)  # streamed at -ex: seconds of work
        # Every signal from outside whose default ends the program (QUIT and XCPU with a
        # core, none written here).
        for sig in [signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT, signal.SIGPIPE,
                    signal.SIGXCPU, signal.SIGALRM, signal.SIGUSR1, signal.SIGUSR2]:
            with self.subTest(sig.name):
                p = start_paused([BIN, "-a", "-ex", "SAFE", "slow.txt"], "pkzip-writing",
                                 cwd=self.dir, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                 preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0)))
                self.assertTrue(self.leftovers(), "the temporary archive should exist while writing")
                stop_with(p, sig)
                p.communicate(timeout=60)
                self.assertEqual(p.returncode, -sig)
                self.assert_unchanged()

    def test_unreadable_entries_during_recursion_are_reported(self):
        self.write("tree/good.txt", b"good")
        os.symlink("nowhere", os.path.join(self.dir, "tree", "dangling.txt"))  # a link: stored
        os.mkfifo(os.path.join(self.dir, "tree", "pipe"))
        r = self.pkzip("-rp", "-en", "PART", "tree", expect=1)
        err = r.stderr.decode()
        self.assertNotIn("dangling.txt", err)
        self.assertIn("pipe", err)
        self.assertEqual(self.members("PART.zip"), {"tree/good.txt": b"good", "tree/dangling.txt": b"nowhere"})

    def test_links_in_a_walk_are_stored_as_links(self):
        # A link out of the tree, a link to its own directory, a file link, a dangling
        # link, and 16 levels of directories each with two links to the next (2^16 paths
        # when followed): each link is one member, nothing outside the tree is read.
        self.write("secret/key.txt", b"private")
        self.write("tree/a.txt", b"a")
        links = {"up": "../secret", "self": ".", "ln.txt": "a.txt", "gone": "nowhere"}
        for depth in range(16):
            self.write("tree/d%d/f.txt" % depth, b"%d" % depth)
            links["d%d/x" % depth] = links["d%d/y" % depth] = "../d%d" % (depth + 1)
        os.makedirs(os.path.join(self.dir, "tree", "d16"))
        for name, target in links.items():
            os.symlink(target, os.path.join(self.dir, "tree", name))
        self.pkzip("-rp", "-en", "LINKS", "tree")
        with zipfile.ZipFile(os.path.join(self.dir, "LINKS.zip")) as z:
            self.assertIsNone(z.testzip())
            infos = {i.filename: i for i in z.infolist()}
            for name, target in links.items():
                info = infos["tree/" + name]
                self.assertEqual(info.create_system, 3)
                self.assertEqual(stat.S_IFMT(info.external_attr >> 16), stat.S_IFLNK, name)
                self.assertEqual(z.read(info), target.encode())
        self.assertEqual(len(infos), 1 + 1 + 17 + 16 + len(links))  # tree/, a.txt, dirs, files, links
        self.assertFalse([n for n in infos if "key" in n or n.startswith("tree/up/")])

        # Other readers and pkunzip make them links again.
        readers = [["unzip", "-q", "../LINKS.zip"], ["bsdtar", "-xf", "../LINKS.zip"],
                   ["7zz", "x", "-bso0", "-snl", "../LINKS.zip"],
                   [os.path.join(os.path.dirname(BIN), "pkunzip.exe"), "-d", "../LINKS"]]
        for command in readers:
            if not os.path.exists(command[0]) and not shutil.which(command[0]):
                continue
            with self.subTest(reader=command[0]):
                out = tempfile.mkdtemp(dir=self.dir)
                subprocess.run(command, cwd=out, capture_output=True, timeout=60)
                self.assertEqual(os.readlink(os.path.join(out, "tree", "ln.txt")), "a.txt")
                if command[0] != "7zz":  # 7-Zip leaves out every link target with ".." in it
                    self.assertEqual(os.readlink(os.path.join(out, "tree", "d3", "x")), "../d4")
                with open(os.path.join(out, "tree", "ln.txt"), "rb") as f:
                    self.assertEqual(f.read(), b"a")

    def test_a_named_link_is_followed(self):
        self.write("real/f.txt", b"f")
        os.symlink("real", os.path.join(self.dir, "named"))
        os.symlink("real/f.txt", os.path.join(self.dir, "file-link.txt"))
        self.pkzip("-rp", "NAMED", "named", "file-link.txt")
        self.assertEqual(self.members("NAMED.zip"), {"named/f.txt": b"f", "file-link.txt": b"f"})


if __name__ == "__main__":
    unittest.main()
