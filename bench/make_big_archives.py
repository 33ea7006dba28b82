#!/usr/bin/env python3
"""Writes the archives of bench/scale_bench.sh, header by header (python3 stdlib only):

    make_big_archives.py many OUT.zip [COUNT [SIZE [EXTRA]]]    COUNT members (default
        1,000,000) in 1,000 directories, "dNNNN/fNNNNNNN.txt", each a few stored bytes
        (or SIZE bytes of its number repeated), each central entry with an extra field
        of EXTRA bytes in all (at most 65,535; default none); ZIP64 end records, as every
        writer makes past 65,535 members.
    make_big_archives.py deep OUT.zip DEPTH      one member under DEPTH directories
        ("d/" x DEPTH + "deep.txt"; DEPTH at most 32,000, the longest name a header holds).
    make_big_archives.py long OUT.zip COUNT [LENGTH]    COUNT members in one directory
        whose names are LENGTH characters long (default 100), "NNNNNNN long member
        name ...", each a few stored bytes: the listing's 8.3 table at its largest.
"""
import struct
import sys
import zlib

DOS_TIME, DOS_DATE = (9 << 11) | (26 << 5) | 26, ((2024 - 1980) << 9) | (3 << 5) | 14
S_IFREG, S_IFDIR = 0o100644, 0o040755


def write_archive(path, members, extra_size=0):
    """members: iterable of (name bytes, data bytes, is_dir), written stored; then the
    central directory (each entry with extra_size bytes of an extra field of no known
    kind) and the ZIP64 and classic end records."""
    extra = struct.pack("<HH", 0x6B76, extra_size - 4) + bytes(extra_size - 4) if extra_size else b""
    entries = []
    with open(path, "wb") as out:
        at = 0
        for name, data, is_dir in members:
            crc = zlib.crc32(data)
            out.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, DOS_TIME, DOS_DATE, crc,
                                  len(data), len(data), len(name), 0) + name + data)
            entries.append((name, crc, len(data), is_dir, at))
            at += 30 + len(name) + len(data)
        cd_at = at
        cd_size = 0
        chunk = []
        for name, crc, size, is_dir, offset in entries:
            mode = S_IFDIR if is_dir else S_IFREG
            record = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, 20, 0, 0, DOS_TIME,
                                 DOS_DATE, crc, size, size, len(name), len(extra), 0, 0, 0,
                                 mode << 16 | (0x10 if is_dir else 0), offset) + name + extra
            chunk.append(record)
            cd_size += len(record)
            if len(chunk) >= 4096 or (extra and len(chunk) >= 64):
                out.write(b"".join(chunk))
                chunk = []
        out.write(b"".join(chunk))
        count = len(entries)
        z64_at = cd_at + cd_size
        out.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 0x031E, 45, 0, 0, count, count,
                              cd_size, cd_at))
        out.write(struct.pack("<IIQI", 0x07064B50, 0, z64_at, 1))
        small = lambda v, cap: v if v < cap else cap
        out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, small(count, 0xFFFF),
                              small(count, 0xFFFF), small(cd_size, 0xFFFFFFFF),
                              small(cd_at, 0xFFFFFFFF), 0))


def many(count, size=0):
    for i in range(count):
        data = b"%d\n" % i
        if size:
            data = (data * (size // len(data) + 1))[:size]
        yield b"d%04d/f%07d.txt" % (i % 1000, i), data, False


def long_names(count, length=100):
    words = b" long member name that goes on and on" * (length // 30 + 1)
    for i in range(count):
        yield (b"%07d" % i + words)[:length], b"%d\n" % i, False


def deep(depth):
    yield b"d/" * depth + b"deep.txt", b"deep\n", False


def main():
    kind, path = sys.argv[1], sys.argv[2]
    if kind == "many":
        count = int(sys.argv[3]) if len(sys.argv) > 3 else 1_000_000
        size = int(sys.argv[4]) if len(sys.argv) > 4 else 0
        extra_size = int(sys.argv[5]) if len(sys.argv) > 5 else 0
        if extra_size and not 4 <= extra_size <= 65535:
            sys.exit("EXTRA: 4 to 65,535 bytes")
        write_archive(path, many(count, size), extra_size)
    elif kind == "long":
        count = int(sys.argv[3])
        write_archive(path, long_names(count, int(sys.argv[4]) if len(sys.argv) > 4 else 100))
    elif kind == "deep":
        write_archive(path, deep(int(sys.argv[3])))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
