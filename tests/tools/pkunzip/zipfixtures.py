"""Small ZIP fixtures for the pkunzip and zip2exe tests, made with Python's zipfile
at test time, plus patches that make an archive lie (CRC, method, flags, names)."""
import io
import os
import stat
import struct
import subprocess
import time
import zipfile
import zlib

BIN = os.environ.get("KELVA_BIN_DIR", "")
PKUNZIP = os.path.join(BIN, "pkunzip.exe")
ZIP2EXE = os.path.join(BIN, "zip2exe.exe")

DATE = (2024, 3, 14, 9, 26, 52)


def entry(name, data=b"", mode=0o644, method=zipfile.ZIP_DEFLATED, kind="file", date=DATE):
    return {"name": name, "data": data, "mode": mode, "method": method, "kind": kind,
            "date": date}


def write_zip(path, entries, force_zip64=False, stream=False):
    """Writes entries (see entry()) to path. stream=True writes through an unseekable
    file, so every member gets a data descriptor."""
    target = _Unseekable(open(path, "wb")) if stream else path
    with zipfile.ZipFile(target, "w") as z:
        for e in entries:
            info = zipfile.ZipInfo(e["name"], e["date"])
            info.create_system = 3
            if e["kind"] == "dir":
                info.external_attr = (stat.S_IFDIR | e["mode"]) << 16 | 0x10
                info.compress_type = zipfile.ZIP_STORED
                z.writestr(info, b"")
                continue
            kind = stat.S_IFLNK if e["kind"] == "link" else stat.S_IFREG
            info.external_attr = (kind | e["mode"]) << 16
            info.compress_type = e["method"]
            with z.open(info, "w", force_zip64=force_zip64) as f:
                f.write(e["data"])
    if stream:
        target.raw.close()


class _Unseekable(io.RawIOBase):
    def __init__(self, raw):
        self.raw = raw

    def writable(self):
        return True

    def write(self, b):
        return self.raw.write(b)

    def flush(self):
        self.raw.flush()


def _headers(data):
    """Offsets of every local and central header in an archive's bytes."""
    local, central = [], []
    i = 0
    while True:
        i = data.find(b"PK", i)
        if i < 0:
            return local, central
        if data[i:i + 4] == b"PK\x03\x04":
            local.append(i)
        elif data[i:i + 4] == b"PK\x01\x02":
            central.append(i)
        i += 2


def patch(path, member_index, crc=None, method=None, flags_or=None, name_bytes=None,
          central_only=False):
    """Changes one member's CRC, method, flag bits or name bytes (same length) in both
    its local and central header (only the central one with central_only)."""
    data = bytearray(read_bytes(path))
    local, central = _headers(bytes(data))
    spots = [(central[member_index], 16, 10, 8, 28, 46)]
    if not central_only:
        spots.append((local[member_index], 14, 8, 6, 26, 30))
    for at, crc_at, method_at, flags_at, name_len_at, name_at in spots:
        if crc is not None:
            struct.pack_into("<I", data, at + crc_at, crc)
        if method is not None:
            struct.pack_into("<H", data, at + method_at, method)
        if flags_or is not None:
            flags = struct.unpack_from("<H", data, at + flags_at)[0]
            struct.pack_into("<H", data, at + flags_at, flags | flags_or)
        if name_bytes is not None:
            n = struct.unpack_from("<H", data, at + name_len_at)[0]
            assert n == len(name_bytes)
            data[at + name_at:at + name_at + n] = name_bytes
    write_bytes(path, bytes(data))


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


def dos_time(date):
    return time.mktime(date + (0, 0, -1))


def run(args, cwd, stdin=subprocess.DEVNULL, timeout=120):
    return subprocess.run(args, cwd=cwd, stdin=stdin, capture_output=True, timeout=timeout)


def run_with_password(args, cwd, password):
    """Runs args with password (and a newline) in a pipe whose descriptor replaces the N of
    "--password-fd=N"; standard input is not a terminal."""
    read_end, write_end = os.pipe()
    os.write(write_end, password.encode() + b"\n")
    os.close(write_end)
    args = [("--password-fd=%d" % read_end) if a == "--password-fd=N" else a for a in args]
    try:
        return subprocess.run(args, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                              pass_fds=(read_end,), timeout=120)
    finally:
        os.close(read_end)


def tree(root):
    """{relative path: bytes or 'dir' or ('link', target)} of everything below root."""
    found = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames + filenames:
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, root)
            if os.path.islink(full):
                found[rel] = ("link", os.readlink(full))
            elif os.path.isdir(full):
                found[rel] = "dir"
            else:
                with open(full, "rb") as f:
                    found[rel] = f.read()
    return found


def overlapping_zip(path, count, size):
    """count central entries ("m00", "m01", ...) that all point at one deflated member
    of size zero bytes: the archive expands far beyond its own size."""
    write_zip(path, [entry("m00", bytes(size))])
    data = read_bytes(path)
    cd = data.find(b"PK\x01\x02")
    end = data.find(b"PK\x05\x06")
    central = data[cd:end]
    entries = b"".join(central[:46] + b"m%02d" % i + central[49:] for i in range(count))
    eocd = bytearray(data[end:end + 22])
    struct.pack_into("<HHI", eocd, 8, count, count, len(entries))
    write_bytes(path, data[:cd] + entries + bytes(eocd))


def raw_member_zip(path, name, method, raw, data, flags=0):
    """An archive of one member whose compressed bytes raw were made by another tool
    (for methods Python's zipfile does not write): the headers say method, the CRC and
    size of data."""
    crc = zlib.crc32(data)
    encoded = name.encode()
    when = (((DATE[0] - 1980) << 9 | DATE[1] << 5 | DATE[2]) << 16 |
            DATE[3] << 11 | DATE[4] << 5 | DATE[5] // 2)
    local = struct.pack("<IHHHIIIIHH", 0x04034b50, 63, flags, method, when, crc,
                        len(raw), len(data), len(encoded), 0) + encoded
    central = struct.pack("<IHHHHIIIIHHHHHII", 0x02014b50, 0x033f, 63, flags, method, when,
                          crc, len(raw), len(data), len(encoded), 0, 0, 0, 0,
                          0o100644 << 16, 0) + encoded
    end = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 1, 1, len(central),
                      len(local) + len(raw), 0)
    write_bytes(path, local + raw + central + end)
