#!/usr/bin/env python3
"""Makes the hostile archives of tests/hostile/fixtures (python3 stdlib only).

Each fixture is a tiny ZIP file written byte by byte, so every header can lie:
    python3 tests/hostile/make_hostile.py [folder]
The fixtures are committed; test_hostile.py checks that they are what this script
makes, then runs each through pkunzip.exe, the self-extractor and Kelva's Unzip.
CASES below is the table: fixture name, what it holds."""
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DOS_TIME, DOS_DATE = (9 << 11) | (26 << 5) | 26, ((2024 - 1980) << 9) | (3 << 5) | 14
S_IFREG, S_IFDIR, S_IFLNK = 0o100000, 0o040000, 0o120000


def member(name, data=b"", method=8, kind="file", **lies):
    """One member: name (str or bytes), its plain data, method 0 or 8 (other numbers are
    written with the data stored). lies override what the headers say: size, csize,
    crc, flags, method, local_name, offset (central header's offset), payload (the
    bytes written as data), made_by (the central header's "version made by": Unix)."""
    raw = name.encode() if isinstance(name, str) else name
    payload = data
    if method == 8:
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        payload = c.compress(data) + c.flush()
    mode = {"file": S_IFREG | 0o644, "dir": S_IFDIR | 0o755, "link": S_IFLNK | 0o777}[kind]
    m = {"name": raw, "method": method, "crc": zlib.crc32(data), "size": len(data),
         "payload": payload, "flags": 0x800, "attr": mode << 16 | (0x10 if kind == "dir" else 0),
         "local_name": raw, "offset": None, "made_by": 0x031E}
    m["csize"] = len(payload)
    m.update(lies)
    return m


def build(members, comment=b"", cd_cut=None, eocd_count=None):
    """The archive's bytes. cd_cut keeps only that many bytes of the central directory
    (the end record still describes the whole); eocd_count overrides the member count."""
    out = bytearray()
    offsets = []
    for m in members:
        offsets.append(len(out))
        if m["offset"] is not None:
            continue  # shares the data of another member: no local copy
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, m["flags"], m["method"], DOS_TIME,
                           DOS_DATE, m["crc"] & 0xFFFFFFFF, m["csize"] & 0xFFFFFFFF,
                           m["size"] & 0xFFFFFFFF, len(m["local_name"]), 0)
        out += m["local_name"] + m["payload"]
    cd = bytearray()
    for m, off in zip(members, offsets):
        at = m["offset"] if m["offset"] is not None else off
        cd += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, m["made_by"], 20, m["flags"], m["method"],
                          DOS_TIME, DOS_DATE, m["crc"] & 0xFFFFFFFF, m["csize"] & 0xFFFFFFFF,
                          m["size"] & 0xFFFFFFFF, len(m["name"]), 0, 0, 0, 0, m["attr"], at)
        cd += m["name"]
    cd_at, cd_size = len(out), len(cd)
    if cd_cut is not None:
        cd = cd[:cd_cut]
    out += cd
    count = len(members) if eocd_count is None else eocd_count
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, cd_size, cd_at, len(comment))
    out += comment
    return bytes(out)


def overlap_bomb():
    """One deflated member of 16 MiB of zeros, with 1024 central entries all pointing at
    its data: 16 GiB from an archive of 75 kB (their compressed sizes add up to 16 MB,
    more than any self-extractor's program in front of it, sanitizer builds included)."""
    body = member("bomb-0000.bin", bytes(16 << 20))
    members = [body] + [dict(body, name=b"bomb-%04d.bin" % i, offset=0) for i in range(1, 1024)]
    return build(members)


def fake_eocd_comment():
    """A valid archive whose comment holds a second end record pointing at nonsense."""
    inner = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 9, 9, 0x7FFF, 0x7FFFFF, 0)
    return build([member("real.txt", b"real\n")], comment=b"x" * 100 + inner)


def noise(count, seed):
    data = bytearray()
    for _ in range(count):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        data.append(seed >> 16 & 0xFF)
    return bytes(data)


def random_with_signature():
    return b"PK\x03\x04" + noise(2000, 12345)


def random_end_record():
    """Noise, then an end record whose fields are noise too."""
    return b"PK\x03\x04" + noise(2000, 777) + b"PK\x05\x06" + noise(18, 99)


def deep_path():
    return build([member("d/" * 3000 + "deep.txt", b"deep\n")])


GOOD = member("good.txt", b"good\n")
CASES = {
    # name: (bytes, what it shows)
    "dotdot": (build([GOOD, member("../evil.txt", b"evil\n"),
                      member("sub/../../evil2.txt", b"evil\n")]), "'..' climbing out"),
    "absolute": (build([GOOD, member("/tmp/kelva-hostile-absolute.txt", b"evil\n")]),
                 "absolute path"),
    "drive": (build([GOOD, member("C:/evil.txt", b"evil\n"), member("c:evil2.txt", b"evil\n")]),
              "drive letters"),
    "backslash": (build([GOOD, member("..\\evil.txt", b"evil\n", made_by=0x0014),
                         member("sub\\..\\..\\evil2.txt", b"evil\n", made_by=0x0A14),
                         member("..\\unix.txt", b"a name\n")]),
                  "'\\' as the separator of DOS and Windows names; a Unix name's '\\'"),
    "control_chars": (build([GOOD, member("evil\x1b]2;title\x07\x1b[2J.txt", b"evil\n", flags=0)]),
                      "terminal escapes in a name (code page 437)"),
    "control_chars_utf8": (build([GOOD, member("evil\x1b]2;title\x07\x1b[2J.txt", b"evil\n")]),
                           "terminal escapes in a name flagged UTF-8"),
    "symlink_out": (build([GOOD, member("escape", b"..", method=0, kind="link"),
                           member("escape/evil.txt", b"evil\n")]),
                    "link to the parent, then a member through it"),
    "symlink_abs": (build([GOOD, member("abs", b"/tmp", method=0, kind="link"),
                           member("abs/kelva-hostile-link.txt", b"evil\n")]),
                    "link to /tmp, then a member through it"),
    "symlink_in": (build([GOOD, member("sub/", kind="dir", method=0),
                          member("ln", b"sub", method=0, kind="link"),
                          member("ln/through.txt", b"evil\n")]),
                   "link to a directory inside, then a member through it"),
    "symlink_chain": (build([GOOD, member("sub/", kind="dir", method=0),
                             member("sub/d", b".", method=0, kind="link"),
                             member("sub/x", b"d/../..", method=0, kind="link"),
                             member("d", b".", method=0, kind="link"),
                             member("up", b"d/..", method=0, kind="link"),
                             member("leak", b"up/sentinel/evil.txt", method=0, kind="link")]),
                      "links whose text stays inside but climb out through a link to '.'"),
    "symlink_late": (build([GOOD, member("up", b"m/..", method=0, kind="link"),
                            member("m", b".", method=0, kind="link"),
                            member("ok", b"m/good.txt", method=0, kind="link")]),
                     "a link that a later link turns outward"),
    "duplicate": (build([member("same.txt", b"first\n"), member("same.txt", b"second\n")]),
                  "the same name twice"),
    "size_lie_small": (build([GOOD, member("small.txt", b"a" * 5000, size=10)]),
                       "declares 10 bytes, inflates to 5000"),
    "size_lie_big": (build([GOOD, member("big.txt", b"b" * 100, size=3_000_000_000)]),
                     "declares 3 GB, inflates to 100 bytes"),
    "crc_lie": (build([GOOD, member("crc.txt", b"crc\n" * 10, crc=0x12345678)]), "wrong CRC"),
    "stored_lie": (build([GOOD, member("stored.txt", b"s" * 50, method=0, size=1 << 30,
                                       csize=1 << 30)]),
                   "stored member declaring 1 GiB in a tiny file"),
    "overlap_bomb": (overlap_bomb(), "1024 members sharing one 16 MiB member's data"),
    "truncated_cd": (build([GOOD, member("second.txt", b"2\n"), member("third.txt", b"3\n")],
                           cd_cut=60), "central directory cut short"),
    "cd_count_lie": (build([GOOD], eocd_count=65000), "end record claims 65000 members"),
    "truncated_file": (build([GOOD, member("cut.txt", b"c" * 3000)])[:200],
                       "file cut inside the second member"),
    "huge_comment": (build([GOOD], comment=b"C" * 65535), "65535-byte comment (valid)"),
    "fake_eocd": (fake_eocd_comment(), "comment holding a lying end record"),
    "encrypted": (build([GOOD, member("secret.txt", b"x" * 40, method=0, flags=0x801)]),
                  "encrypted member"),
    "unsupported": (build([GOOD, member("ppmd.txt", b"p" * 40, method=98)]),
                    "PPMd, a method not supported"),
    "random_sig": (random_with_signature(), "random bytes after a ZIP signature"),
    "random_eocd": (random_end_record(), "random bytes and an end record of random fields"),
    "deep_path": (deep_path(), "3000 nested directories"),
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "fixtures")
    os.makedirs(folder, exist_ok=True)
    for name, (data, _) in CASES.items():
        with open(os.path.join(folder, name + ".zip"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
