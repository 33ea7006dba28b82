#!/usr/bin/env python3
"""Archives whose members ask their decoder for a lot of memory (python3 stdlib only).

Each is a few kB and made by hand, byte by byte, so every field can ask for what it
likes: a Zstandard frame whose window is 1 GiB and whose content size is not given,
an LZMA dictionary of 1 GiB, an XZ block whose dictionary is 1 GiB, a PPMd model of
256 MiB, and sound Zstandard members whose 128 MiB windows are each used to the full.
    python3 memory_bombs.py FOLDER    writes every archive of ARCHIVES into FOLDER"""
import lzma
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from zipfixtures import write_bytes  # noqa: E402

BLOCK = 128 << 10  # the largest Zstandard block


def zip_of(members):
    """An archive of (name, method, raw bytes, declared size, declared CRC) members."""
    out, central = bytearray(), bytearray()
    for name, method, raw, size, crc in members:
        encoded = name.encode()
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x033F, 63, 0, method, 0,
                               0x5821, crc, len(raw), size, len(encoded), 0, 0, 0, 0,
                               0o100644 << 16, len(out)) + encoded
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 63, 0, method, 0, 0x5821, crc,
                           len(raw), size, len(encoded), 0) + encoded + raw
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members), len(members), len(central),
                      len(out), 0)
    return bytes(out + central + end)


def zstd_rle_frame(window_log, content):
    """A Zstandard frame of content zero bytes in RLE blocks (4 bytes each), its window
    2**window_log, no content size and no checksum."""
    frame = bytearray(struct.pack("<IBB", 0xFD2FB528, 0x00, (window_log - 10) << 3))
    left = content
    while left > 0:
        size = min(left, BLOCK, 1 << window_log)
        left -= size
        frame += struct.pack("<I", (left == 0) | 1 << 1 | size << 3)[:3] + b"\0"
    return bytes(frame)


def crc_of_zeros(size):
    crc, piece = 0, bytes(1 << 20)
    while size > 0:
        crc = zlib.crc32(piece[:min(size, len(piece))], crc)
        size -= len(piece)
    return crc


def zstd_window_bomb():
    """Four members of 1 GiB each, each one frame whose window is 1 GiB (window log 30)."""
    frame = zstd_rle_frame(30, 1 << 30)
    crc = crc_of_zeros(1 << 30)
    return zip_of([("bomb%d.bin" % i, 93, frame, 1 << 30, crc) for i in range(4)])


def zstd_late_window():
    """A small frame with a small window, then one whose window is 1 GiB."""
    raw = zstd_rle_frame(17, 1000) + zstd_rle_frame(30, 1 << 20)
    return zip_of([("late.bin", 93, raw, 1000 + (1 << 20), crc_of_zeros(1000 + (1 << 20)))])


def lzma_dictionary_bomb():
    """An LZMA member declaring 1 GiB with a 1 GiB dictionary (the stream itself is
    nonsense: it must be refused before it is read)."""
    raw = struct.pack("<BBH", 9, 20, 5) + struct.pack("<BI", 0x5D, 1 << 30) + bytes(64)
    return zip_of([("dict.bin", 14, raw, 1 << 30, 0)])


def xz_dictionary_bomb():
    """A sound .xz stream of a few bytes whose block header says its dictionary is
    1 GiB (the header's CRC made to match)."""
    data = b"small\n"
    raw = bytearray(lzma.compress(data, format=lzma.FORMAT_XZ,
                                  filters=[{"id": lzma.FILTER_LZMA2, "preset": 0}]))
    at = 12  # the block header follows the 12-byte stream header
    size = (raw[at] + 1) * 4
    flags = raw[at + 1]
    assert flags & 0xC0 == 0 and flags & 3 == 0, "one filter, no sizes in the header"
    assert raw[at + 2:at + 4] == b"\x21\x01", "LZMA2 with one property byte"
    raw[at + 4] = 36  # 2 << 29: 1 GiB
    raw[at + size - 4:at + size] = struct.pack("<I", zlib.crc32(raw[at:at + size - 4]))
    return zip_of([("dict.xz.bin", 95, bytes(raw), len(data), zlib.crc32(data))])


def ppmd_model_bomb():
    """A PPMd member whose first bytes ask for order 6 and a 256 MiB model."""
    raw = struct.pack("<H", 5 | 255 << 4) + bytes(64)
    return zip_of([("model.bin", 98, raw, 1000, 0)])


WINDOWS_USED = 136 << 20


def zstd_full_windows():
    """Four sound members of 136 MiB of zeros, each one frame whose 128 MiB window (the
    most allowed) fills up: together more than the ceiling, one at a time far under it."""
    frame = zstd_rle_frame(27, WINDOWS_USED)
    crc = crc_of_zeros(WINDOWS_USED)
    return zip_of([("full%d.bin" % i, 93, frame, WINDOWS_USED, crc) for i in range(4)])


ARCHIVES = {
    "zstd_window_bomb": zstd_window_bomb,
    "zstd_late_window": zstd_late_window,
    "lzma_dictionary_bomb": lzma_dictionary_bomb,
    "xz_dictionary_bomb": xz_dictionary_bomb,
    "ppmd_model_bomb": ppmd_model_bomb,
    "zstd_full_windows": zstd_full_windows,
}


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, make in ARCHIVES.items():
        write_bytes(os.path.join(folder, name + ".zip"), make())


if __name__ == "__main__":
    main()
