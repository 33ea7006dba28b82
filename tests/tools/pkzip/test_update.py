#!/usr/bin/env python3
"""pkzip.exe adding to and updating archives other programs wrote: names stored in a DOS
code page or with '\\', and what is left on disk when it refuses.

Runs the built program from $KELVA_BIN_DIR in a fresh temporary directory per test.
"""
import io
import os
import unittest
import zipfile

from test_pkzip import Base  # noqa: E402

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


if __name__ == "__main__":
    unittest.main()
