#!/usr/bin/env python3
"""pkzip.exe adding to and updating archives other programs wrote: names stored in a DOS
code page or with '\\', damaged archives refused as pkunzip refuses them, archive names
that are no regular file or a link another user planted, what stands in front of an
archive, and what is left on disk when it refuses.

Runs the built program from $KELVA_BIN_DIR in a fresh temporary directory per test.
"""
import io
import os
import resource
import shutil
import stat
import struct
import subprocess
import unittest
import zipfile

from test_pkzip import BIN, PKUNZIP, TEXT, Base, run, with_password_fd  # noqa: E402

DATE = (2020, 1, 1, 0, 0, 0)
HOST_FAT, HOST_UNIX, HOST_NTFS = 0, 3, 10


def raw_zip(entries):
    """An archive whose names are the given bytes as stored, without the UTF-8 flag (as
    DOS and Windows tools write them): entries of (raw name, data, host). zipfile writes
    a placeholder of the same length, replaced by the raw bytes after."""
    marks = []
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for n, (raw, data, host) in enumerate(entries):
            mark = ("\x01%d." % n).ljust(len(raw), "_")
            info = zipfile.ZipInfo(mark, DATE)
            info.create_system = host
            z.writestr(info, data)
            marks.append((mark.encode(), raw))
    data = buf.getvalue()
    for mark, raw in marks:
        assert data.count(mark) == 2, "placeholder in the local and the central header"
        data = data.replace(mark, raw)
    return data


class UpdateNames(Base):
    """Members named in code page 437 or with '\\' are kept as stored, and found by the
    name pkunzip gives them."""

    # (stored name, host, the file that replaces it)
    CASES = [
        (b"R\x82sum\x82.txt", HOST_FAT, "Résumé.txt"),
        (b"docs\\read me.txt", HOST_NTFS, "docs/read me.txt"),
        (b"\x8e\\\x81ber.txt", HOST_FAT, None),  # code page 437: '\' is a character
        (b"back\\slash.txt", HOST_UNIX, "back\\slash.txt"),
    ]

    def archive(self, raw, host):
        data = raw_zip([(raw, b"old member", host), (b"keep.txt", b"kept", HOST_UNIX)])
        with open(os.path.join(self.dir, "OLD.zip"), "wb") as f:
            f.write(data)

    def stored(self):
        with zipfile.ZipFile(os.path.join(self.dir, "OLD.zip")) as z:
            self.assertIsNone(z.testzip())
            return {i.orig_filename.encode("cp437") if not i.flag_bits & 0x800
                    else i.filename.encode(): z.read(i) for i in z.infolist()}

    def test_adding_keeps_the_old_names_as_stored(self):
        for raw, host, _ in self.CASES:
            for action in ["-a", "-u"]:
                with self.subTest(name=raw, action=action):
                    self.archive(raw, host)
                    self.write("new.txt", b"new")
                    self.pkzip(action, "OLD", "new.txt")
                    self.assertEqual(self.stored(), {raw: b"old member", b"keep.txt": b"kept",
                                                     b"new.txt": b"new"})
                    self.assertEqual(self.leftovers(), [])

    def test_a_file_replaces_the_member_of_its_shown_name(self):
        for raw, host, file in self.CASES:
            if file is None:
                continue
            with self.subTest(name=raw):
                self.archive(raw, host)
                self.write(file, b"newer member", mtime=2e9)
                self.pkzip("-u", "-p", "OLD", file)
                self.assertEqual(self.stored(), {file.encode(): b"newer member",
                                                 b"keep.txt": b"kept"})
                self.assertEqual(self.leftovers(), [])


def plain_zip(names=("a.txt", "b.txt"), data=b"hello world\n" * 10, extra=b""):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name in names:
            info = zipfile.ZipInfo(name, DATE)
            info.create_system = HOST_UNIX
            info.extra = extra
            z.writestr(info, data)
    return bytearray(buf.getvalue())


def central_entries(data):
    """The offsets of the central entries, in order (from the end record's offset)."""
    end = data.rfind(b"PK\x05\x06")
    at = struct.unpack_from("<I", data, end + 16)[0]
    found = []
    while data[at:at + 4] == b"PK\x01\x02":
        found.append(at)
        n, e, c = struct.unpack_from("<HHH", data, at + 28)
        at += 46 + n + e + c
    return found


def patched(data, *fields):
    """data with (where, format, value) fields written: where is a central entry's number
    ("c0", "c1") or the local header of one ("l1"), plus an offset."""
    data = bytearray(data)
    for (kind, number, offset), fmt, value in fields:
        entry = central_entries(data)[number]
        at = entry if kind == "c" else struct.unpack_from("<I", data, entry + 42)[0]
        struct.pack_into(fmt, data, at + offset, value)
    return bytes(data)


def damaged_archives():
    """{what: bytes} of archives pkunzip refuses as damaged."""
    sound = plain_zip()
    [_, second] = central_entries(sound)
    size = struct.unpack_from("<I", sound, second + 20)[0]
    # An AES field of strength 4 (there are 1, 2 and 3), on a member stored as method 99.
    aes = plain_zip(names=("s.txt",), extra=struct.pack("<HHH2sBH", 0x9901, 7, 2, b"AE", 4, 0))
    not_utf8 = plain_zip(names=("a\xe9.txt",))
    return {
        "no local header at its offset": patched(sound, (("l", 0, 0), "<I", 0x04035858)),
        "a member inside another one": patched(sound, (("c", 1, 42), "<I", 40)),
        "a compressed size past the end": patched(sound, (("c", 1, 20), "<I", 10 ** 6)),
        "data into the central directory": patched(sound, (("c", 1, 20), "<I", size + 20),
                                                   (("l", 1, 18), "<I", size + 20)),
        "an AES field of a bad strength": patched(aes, (("c", 0, 10), "<H", 99),
                                                  (("l", 0, 8), "<H", 99)),
        "a name flagged UTF-8 that is not": patched(not_utf8.replace("a\xe9".encode(), b"a\xe9\xe9"),
                                                    (("c", 0, 8), "<H", 0x800)),
    }


class UpdateRefused(Base):
    """An archive pkunzip refuses as damaged is not added to: exit 4, a message naming it,
    the file left as it was (bytes and time), no temporary file."""

    def test_damaged_archives_are_left_alone(self):
        self.write("new.txt", b"new")
        for what, data in damaged_archives().items():
            with self.subTest(what):
                path = self.write("BAD.zip", data, mtime=1e9)
                before = os.stat(path).st_mtime_ns
                r = subprocess.run([PKUNZIP, "-t", "BAD"], cwd=self.dir, capture_output=True)
                self.assertNotEqual(r.returncode, 0, r.stdout)
                for action in ["-a", "-u"]:
                    r = self.pkzip(action, "BAD", "new.txt", expect=4)
                    self.assertIn("BAD.zip: ", r.stderr.decode())
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), data)
                    self.assertEqual(os.stat(path).st_mtime_ns, before)
                    self.assertEqual(self.leftovers(), [])


def as_nobody():
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        raise unittest.SkipTest("needs root and setpriv to act as a second user")
    return ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


class UpdateArchiveName(Base):
    """The archive named is added to only when it is a regular file; a link another user
    planted is not written through."""

    def test_a_link_another_user_planted_is_not_written_through(self):
        nobody = as_nobody()
        os.chmod(self.dir, 0o755)
        shared = os.path.join(self.dir, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        victim = self.write("victim/empty.conf", b"")
        self.write("notes.txt", b"notes")
        subprocess.run(nobody + ["ln", "-s", victim, os.path.join(shared, "arc.zip")], check=True)
        r = self.pkzip("-a", "shared/arc", "notes.txt", expect=5)
        self.assertIn("shared/arc.zip: a symbolic link of another user", r.stderr.decode())
        with open(victim, "rb") as f:
            self.assertEqual(f.read(), b"")
        self.assertEqual(os.readlink(os.path.join(shared, "arc.zip")), victim)
        self.assertEqual(os.listdir(shared), ["arc.zip"])

    def test_an_archive_its_user_may_not_write_is_left_alone(self):
        # Read-only to its owner: refused as writing it in place would be, though the
        # folder would allow the rename. Another user's that root updates keeps its owner.
        nobody = as_nobody()
        home = os.path.join(self.dir, "home")
        os.mkdir(home)
        os.chown(home, 65534, 65534)
        os.chmod(self.dir, 0o755)
        for name, text in [("notes.txt", b"notes"), ("more.txt", b"more")]:
            with open(os.path.join(home, name), "wb") as f:
                f.write(text)
            os.chown(os.path.join(home, name), 65534, 65534)
        as_user = nobody + [BIN]
        subprocess.run(as_user + ["-a", "ARC", "notes.txt"], cwd=home, check=True,
                       capture_output=True)
        path = os.path.join(home, "ARC.zip")
        os.chmod(path, 0o444)
        with open(path, "rb") as f:
            before = f.read()
        r = subprocess.run(as_user + ["-a", "ARC", "more.txt"], cwd=home, capture_output=True)
        self.assertEqual(r.returncode, 5, r.stderr)
        self.assertEqual(r.stderr.decode(), "pkzip: ARC.zip: Permission denied\n")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), before)
        os.chmod(path, 0o640)
        r = run("-a", "ARC", "more.txt", cwd=home)
        self.assertEqual(r.returncode, 0, r.stderr)
        st = os.stat(path)
        self.assertEqual((st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)), (65534, 65534, 0o640))
        self.assertEqual(sorted(self.members(path)), ["more.txt", "notes.txt"])

    def test_links_of_ones_own(self):
        # A link to an archive: written through, the link stays; a dangling one: replaced.
        self.write("notes.txt", b"notes")
        self.write("old.txt", b"old")
        self.pkzip("-a", "REAL", "old.txt")
        os.symlink("REAL.zip", os.path.join(self.dir, "LINKED.zip"))
        os.symlink("nowhere.zip", os.path.join(self.dir, "DANGLING.zip"))
        self.pkzip("-a", "LINKED", "notes.txt")
        self.assertEqual(os.readlink(os.path.join(self.dir, "LINKED.zip")), "REAL.zip")
        self.assertEqual(self.members("REAL.zip"), {"old.txt": b"old", "notes.txt": b"notes"})
        self.pkzip("-a", "DANGLING", "notes.txt")
        self.assertFalse(os.path.islink(os.path.join(self.dir, "DANGLING.zip")))
        self.assertEqual(self.members("DANGLING.zip"), {"notes.txt": b"notes"})
        self.assertEqual(self.leftovers(), [])

    def test_no_regular_file_is_refused_without_waiting(self):
        self.write("notes.txt", b"notes")
        path = os.path.join(self.dir, "ARC.zip")
        for make, text in [(os.mkfifo, "not a regular file (a FIFO)"),
                           (lambda p: os.symlink("/dev/zero", p),
                            "not a regular file (a symbolic link to a device)")]:
            with self.subTest(text):
                make(path)
                r = run("-a", "ARC", "notes.txt", cwd=self.dir, timeout=60)
                self.assertEqual(r.returncode, 5, r.stderr)
                self.assertEqual(r.stderr.decode(), "pkzip: ARC.zip: %s\n" % text)
                self.assertFalse(os.path.isfile(path))
                os.unlink(path)
                self.assertEqual(self.leftovers(), [])

    def test_readers_say_what_stands_in_place_of_an_archive(self):
        # Listing, testing and making a self-extractor: the same words as adding, exit 3.
        zip2exe = os.path.join(os.path.dirname(BIN), "zip2exe.exe")
        path = os.path.join(self.dir, "ARC.zip")
        for make, text in [(os.mkfifo, "not a regular file (a FIFO)"),
                           (lambda p: os.symlink("/dev/zero", p),
                            "not a regular file (a symbolic link to a device)")]:
            make(path)
            for args, shown in [([BIN, "-v", "ARC"], "pkzip: ARC.zip"),
                                ([PKUNZIP, "-t", "ARC"], "pkunzip: ARC.zip"),
                                ([zip2exe, "ARC"], "zip2exe: ARC")]:
                with self.subTest(text, program=os.path.basename(args[0])):
                    r = subprocess.run(args, cwd=self.dir, capture_output=True, timeout=60)
                    self.assertEqual(r.returncode, 3, r.stderr)
                    self.assertEqual(r.stderr.decode(), "%s: %s\n" % (shown, text))
            os.unlink(path)
        r = subprocess.run([PKUNZIP, "-t", "ARC"], cwd=self.dir, capture_output=True)
        self.assertEqual(r.stderr.decode(), "pkunzip: ARC.zip: archive not found\n")

    def test_a_new_archive_that_cannot_be_written_claims_no_old_one(self):
        self.write("big.bin", os.urandom(300000))

        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (100000, 100000))
        r = run("-a", "NEW", "big.bin", cwd=self.dir, preexec_fn=limit)
        self.assertEqual(r.returncode, 5, r.stderr)
        self.assertIn("NEW.zip: cannot write the archive", r.stderr.decode())
        self.assertNotIn("old archive", r.stderr.decode())
        self.assertEqual(os.listdir(self.dir), ["big.bin"])


def raw_offsets_hold(data):
    """Whether the end record's and every central entry's offsets point at their records,
    counting from the start of the file."""
    end = data.rfind(b"PK\x05\x06")
    cd = struct.unpack_from("<I", data, end + 16)[0]
    if data[cd:cd + 4] != b"PK\x01\x02" and central_entries(data):
        return False
    return all(data[o:o + 4] == b"PK\x03\x04"
               for o in (struct.unpack_from("<I", data, e + 42)[0] for e in central_entries(data)))


class UpdateFront(Base):
    """What stands in front of an archive stays in front, and the offsets count it."""

    STUB = b"#!/bin/sh\necho a program in front of its archive\nexit 0\n" + bytes(range(256))

    def fronted(self, offsets_count_it):
        old = plain_zip(names=("a.txt", "b.txt"))
        if not offsets_count_it:
            return self.STUB + old
        buf = io.BytesIO(self.STUB)
        buf.seek(len(self.STUB))
        with zipfile.ZipFile(buf, "a") as z:
            for name in ("a.txt", "b.txt"):
                z.writestr(zipfile.ZipInfo(name, DATE), b"hello world\n" * 10)
        return buf.getvalue()

    def test_the_front_is_kept_and_every_reader_reads_the_result(self):
        self.write("b.txt", b"replaced", mtime=2e9)
        self.write("c.txt", TEXT)
        for counted in [True, False]:
            with self.subTest(offsets_count_the_front=counted):
                self.write("SFX.zip", self.fronted(counted))
                self.pkzip("-u", "SFX", "b.txt", "c.txt")
                with open(os.path.join(self.dir, "SFX.zip"), "rb") as f:
                    data = f.read()
                self.assertEqual(data[:len(self.STUB)], self.STUB)
                self.assertTrue(raw_offsets_hold(data))
                self.assertEqual(self.members("SFX.zip"),
                                 {"a.txt": b"hello world\n" * 10, "b.txt": b"replaced", "c.txt": TEXT})
                r = subprocess.run([PKUNZIP, "-t", "SFX"], cwd=self.dir, capture_output=True)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                if shutil.which("7zz"):
                    r = subprocess.run(["7zz", "t", "SFX.zip"], cwd=self.dir, capture_output=True)
                    # (7-Zip warns of any program in front: "open with offset")
                    self.assertEqual(r.returncode, 0, r.stdout)
                    self.assertIn(b"Everything is Ok", r.stdout)
                self.assertEqual(self.leftovers(), [])

    def test_the_comment_is_kept_unless_it_could_pass_for_an_end_record(self):
        self.write("c.txt", b"c")
        fake_end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, 46, 0, 0)
        for comment, kept in [(b"an archive comment", True), (b"look: " + fake_end, False)]:
            with self.subTest(comment=comment):
                buf = io.BytesIO()
                with zipfile.ZipFile(buf, "w") as z:
                    z.writestr(zipfile.ZipInfo("a.txt", DATE), b"a")
                    z.comment = comment
                self.write("C.zip", buf.getvalue())
                r = self.pkzip("-a", "C", "c.txt")
                warning = "pkzip: C.zip: warning: the archive comment is not kept"
                self.assertEqual(warning in r.stderr.decode(), not kept, r.stderr)
                with zipfile.ZipFile(os.path.join(self.dir, "C.zip")) as z:
                    self.assertEqual(z.comment, comment if kept else b"")
                self.assertEqual(self.members("C.zip"), {"a.txt": b"a", "c.txt": b"c"})


class UpdateEncrypted(Base):
    """An update without --encrypt that replaces an encrypted member says so."""

    def test_replacing_an_encrypted_member_with_a_plain_one_is_named(self):
        self.write("secret.txt", b"secret")
        self.write("other.txt", b"other")
        r = with_password_fd([BIN, "--encrypt", "--password-fd=N", "-a", "ENC", "secret.txt"],
                             b"pass word", self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.write("secret.txt", b"secret, newer", mtime=2e9)
        r = self.pkzip("-u", "ENC", "secret.txt", "other.txt")
        self.assertEqual(r.stderr.decode(), "pkzip: secret.txt: warning: replaces an encrypted "
                         "member, and is not encrypted itself (--encrypt encrypts it)\n")
        with zipfile.ZipFile(os.path.join(self.dir, "ENC.zip")) as z:
            self.assertEqual([(i.filename, i.flag_bits & 1) for i in z.infolist()],
                             [("secret.txt", 0), ("other.txt", 0)])
        # Replaced by an encrypted one: nothing to say.
        self.write("secret.txt", b"secret, newest", mtime=2.1e9)
        r = with_password_fd([BIN, "--encrypt", "--password-fd=N", "-u", "ENC", "secret.txt"],
                             b"pass word", self.dir)
        self.assertEqual((r.returncode, r.stderr), (0, b""))


if __name__ == "__main__":
    unittest.main()
