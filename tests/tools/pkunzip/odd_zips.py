"""Byte-built ZIP archives with the layouts and fields that other tools write and that
Python's zipfile cannot make: bytes in front whose offsets were not adjusted, data
after the end record, names from other hosts, the time fields of other tools, ZIP64
fields that are short or lie, local headers that disagree with the central directory."""
import struct
import zlib

DOS_TIME, DOS_DATE = (9 << 11) | (26 << 5) | 26, ((2024 - 1980) << 9) | (3 << 5) | 14
S_IFREG, S_IFDIR = 0o100000, 0o040000
HOST_FAT, HOST_UNIX, HOST_NTFS = 0, 3, 10


def field(tag, body):
    """One extra field: tag, length, body."""
    return struct.pack("<HH", tag, len(body)) + body


def ntfs_time(unix_seconds, nanoseconds=0):
    """The NTFS field 0x000a with only the modification time set (as 7-Zip writes it)."""
    ticks = (unix_seconds + 11644473600) * 10000000 + nanoseconds // 100
    return field(0x000A, struct.pack("<IHHQQQ", 0, 1, 24, ticks, 0, 0))


def unix_time(mtime, atime=0):
    """The Unix field 0x000d: access time, modification time, uid, gid."""
    return field(0x000D, struct.pack("<IIHH", atime, mtime, 1000, 1000))


def ux_time(mtime, atime=0, ids=False):
    """Info-ZIP's old Unix field 0x5855 ("UX"): access and modification time, uid and gid
    in the local header only."""
    return field(0x5855, struct.pack("<II", atime, mtime) + (struct.pack("<HH", 501, 20) if ids else b""))


def ext_time(mtime):
    """The extended timestamp 0x5455 with the modification time."""
    return field(0x5455, struct.pack("<Bi", 1, mtime))


def member(name, data=b"", method=8, host=HOST_UNIX, flags=0, extra=b"", local_extra=None,
           mode=0o644, dos_attr=0, kind="file", **lies):
    """One member. name is str (UTF-8 bytes) or bytes; extra goes into both headers unless
    local_extra is given. lies override what the headers say: local_name, local_method,
    local_crc, local_size, local_sig (4 bytes), offset64 (the central offset moves into a
    ZIP64 field with this value), short64 (a ZIP64 field of 4 bytes only)."""
    raw = name.encode() if isinstance(name, str) else name
    payload = data
    if method == 8:
        c = zlib.compressobj(6, zlib.DEFLATED, -15)
        payload = c.compress(data) + c.flush()
    type_bits = S_IFDIR if kind == "dir" else S_IFREG
    attr = dos_attr | ((type_bits | mode) << 16 if host == HOST_UNIX else 0)
    m = {"name": raw, "data": data, "payload": payload, "method": method, "host": host,
         "flags": flags, "extra": extra, "local_extra": extra if local_extra is None else local_extra,
         "attr": attr, "crc": zlib.crc32(data)}
    m.update(lies)
    return m


def build(members, prefix=b"", trailing=b"", comment=b""):
    """The archive's bytes: prefix (offsets NOT counting it, as some self-extractor makers
    leave them), the members, the central directory, the end record, comment, trailing."""
    out = bytearray()
    offsets = []
    for m in members:
        offsets.append(len(out))
        out += struct.pack("<4sHHHHHIIIHH", m.get("local_sig", b"PK\x03\x04"), 20, m["flags"],
                           m.get("local_method", m["method"]), DOS_TIME, DOS_DATE,
                           m.get("local_crc", m["crc"]), len(m["payload"]),
                           m.get("local_size", len(m["data"])),
                           len(m.get("local_name", m["name"])), len(m["local_extra"]))
        out += m.get("local_name", m["name"]) + m["local_extra"] + m["payload"]
    cd = bytearray()
    for m, off in zip(members, offsets):
        extra = m["extra"]
        offset = off
        if "offset64" in m:
            extra = field(0x0001, struct.pack("<Q", m["offset64"])) + extra
            offset = 0xFFFFFFFF
        elif m.get("short64"):
            extra = field(0x0001, struct.pack("<I", off)) + extra
            offset = 0xFFFFFFFF
        cd += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, m["host"] << 8 | 30, 20, m["flags"],
                          m["method"], DOS_TIME, DOS_DATE, m["crc"], len(m["payload"]),
                          len(m["data"]), len(m["name"]), len(extra), 0, 0, 0, m["attr"], offset)
        cd += m["name"] + extra
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members), len(members), len(cd),
                      len(out), len(comment))
    return prefix + bytes(out) + bytes(cd) + end + comment + trailing


def write(path, members, **layout):
    with open(path, "wb") as f:
        f.write(build(members, **layout))


def two_end_records(path):
    """An archive of "FILE" (1 byte) whose end record's comment runs past the end of the
    file, with a whole archive of "file" (4 bytes) inside it, end record and all (as
    if bytes in front): the last end record is the one other readers take."""
    inner = build([member("file", b"abcd", method=0)])
    alone = build([member("FILE", b"X", method=0)])
    local, cd = alone[:alone.find(b"PK\x01\x02")], alone[alone.find(b"PK\x01\x02"):alone.find(b"PK\x05\x06")]
    body = local + inner
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(cd), len(body), 100)
    with open(path, "wb") as f:
        f.write(body + cd + end + b"cut short")
