#!/usr/bin/env python3
"""Writes the starting seeds of the fuzz targets into tests/fuzz/<target>/corpus.

Seeds are small and made here (python3 stdlib; the -vb listings with the built
pkunzip.exe when KELVA_BIN_DIR names it). The committed corpora are these seeds
merged with what the fuzzer found interesting (scripts/fuzz.sh), minimised."""
import hashlib
import io
import os
import stat
import subprocess
import sys
import tempfile
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DATE = (2024, 3, 14, 9, 26, 52)


def put(target, data):
    folder = os.path.join(HERE, target, "corpus")
    os.makedirs(folder, exist_ok=True)
    name = "seed-" + hashlib.sha1(data).hexdigest()[:16]
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def archive(entries, zip64=False, comment=b""):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, data, kind, method in entries:
            info = zipfile.ZipInfo(name, DATE)
            info.create_system = 3
            mode = {"file": stat.S_IFREG | 0o644, "dir": stat.S_IFDIR | 0o755,
                    "link": stat.S_IFLNK | 0o777}[kind]
            info.external_attr = mode << 16 | (0x10 if kind == "dir" else 0)
            info.compress_type = method
            with z.open(info, "w", force_zip64=zip64) as f:
                f.write(data)
        z.comment = comment
    return buf.getvalue()


D, S = zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED
ARCHIVES = [
    archive([]),
    archive([("notes.txt", b"hello\n" * 20, "file", D)]),
    archive([("a.txt", b"abc", "file", S), ("B.TXT", b"", "file", S)]),
    archive([("docs/", b"", "dir", S), ("docs/readme.txt", b"read me\n", "file", D),
             ("docs/sub/deep.c", b"int x;\n" * 5, "file", D)]),
    archive([("my long notes.text", b"x" * 100, "file", D), ("my long notes.txt", b"y", "file", D)]),
    archive([("link", b"target.txt", "link", S), ("target.txt", b"t", "file", S)]),
    archive([("big.bin", bytes(5000), "file", D)], zip64=True),
    archive([("c.txt", b"comment", "file", D)], comment=b"an archive comment"),
]


def listings():
    pkunzip = os.path.join(os.environ.get("KELVA_BIN_DIR", ""), "pkunzip.exe")
    if not os.path.exists(pkunzip):
        return []
    out = []
    with tempfile.TemporaryDirectory() as tmp:
        for i, data in enumerate(ARCHIVES):
            path = os.path.join(tmp, "a%d.zip" % i)
            with open(path, "wb") as f:
                f.write(data)
            r = subprocess.run([pkunzip, "-vb", path], capture_output=True, cwd=tmp)
            out.append(r.stdout)
    return out


def other_methods():
    """Small archives of every method 7-Zip writes (none when 7zz is missing), and the
    raw Deflate64 streams inside them."""
    if subprocess.run(["sh", "-c", "command -v 7zz"], capture_output=True).returncode:
        return [], []
    archives, streams = [], []
    with tempfile.TemporaryDirectory() as d:
        text = b"".join(b"%d seed line %s\n" % (i, b"ab" * (i % 5)) for i in range(3000))
        with open(os.path.join(d, "a.txt"), "wb") as f:
            f.write(text + text[:20000])
        for method in ["Deflate64", "BZip2", "LZMA", "XZ", "PPMd"]:
            out = os.path.join(d, method + ".zip")
            subprocess.run(["7zz", "a", "-tzip", "-mm=" + method, out, "a.txt"], cwd=d,
                           capture_output=True, check=True)
            with open(out, "rb") as f:
                data = f.read()
            archives.append(data)
            if method == "Deflate64":
                with zipfile.ZipFile(out) as z:
                    info = z.infolist()[0]
                start = info.header_offset + 30 + len(info.filename) + len(info.extra)
                streams.append(b"\0" + data[start:start + info.compress_size])
                streams.append(b"\x07" + data[start:start + 2000])
    return archives, streams


def zstd_and_memory_seeds():
    """A Zstandard member made by the zstd tool (when installed), and the archives whose
    members ask their decoders for too much memory (tests/tools/pkunzip/memory_bombs.py;
    the large sound ones left out)."""
    sys.path.insert(0, os.path.join(HERE, "..", "tools", "pkunzip"))
    import memory_bombs
    out = [memory_bombs.ARCHIVES[name]() for name in
           ["zstd_late_window", "lzma_dictionary_bomb", "xz_dictionary_bomb", "ppmd_model_bomb"]]
    out.append(memory_bombs.zip_of([("w.bin", 93, memory_bombs.zstd_rle_frame(30, 1 << 20),
                                     1 << 20, memory_bombs.crc_of_zeros(1 << 20))]))
    r = subprocess.run(["sh", "-c", "command -v zstd"], capture_output=True)
    if r.returncode == 0:
        text = b"".join(b"%d zstd seed line\n" % i for i in range(2000))
        raw = subprocess.run(["zstd", "-q", "-c"], input=text, capture_output=True,
                             check=True).stdout
        out.append(memory_bombs.zip_of([("z.txt", 93, raw, len(text), zlib.crc32(text))]))
    return out


def update_seeds():
    """Archives to add to: names as DOS and Windows tools store them (code page 437, '\\'
    separators), bytes in front of the archive, and the archives of the reader's seeds."""
    sys.path.insert(0, os.path.join(HERE, "..", "tools", "pkzip"))
    from test_update import HOST_FAT, HOST_NTFS, HOST_UNIX, raw_zip
    named = raw_zip([(b"R\x82sum\x82.txt", b"cv", HOST_FAT), (b"docs\\read me.txt", b"r", HOST_NTFS),
                     (b"new.txt", b"old", HOST_UNIX), (b"\x8e\\\x81ber.txt", b"u", HOST_FAT)])
    stub = b"#!/bin/sh\nexit 0\n"
    return [named, stub + named, stub + ARCHIVES[3]] + ARCHIVES


def main():
    for data in update_seeds():
        put("update", data)
    archives, streams = other_methods()
    for data in ARCHIVES + archives + zstd_and_memory_seeds():
        put("zipread", data)
    for data in streams + [b"\0\x03\x00", b"\x01\x00\x05\x00\xfa\xffhello"]:
        put("deflate64", data)
    head = "Archive: X.ZIP\r\n\r\n"
    sep = " ------  ------ -------- ----- -------- -----  ----\r\n"
    line = lambda name: " " * 47 + name + "\r\n"
    for text in listings() + [
        (head + sep + line("NOTES.TXT") + line("A.TXT") + sep + "totals\r\n").encode(),
        (head + sep + line("DOCS/README.TXT") + sep).encode(),
        (sep + line("SHORT") + "short\r\n" + sep).encode(),
        (sep + line("X") + "\x1a" + sep).encode(),
        (sep + sep + sep).encode(),
        (sep + line("TOO-LONG-NAME-HERE.TXT") + sep).encode(),
    ]:
        put("listing", text)
    for text in [b"NOTES.TXT     \r\nA.TXT         \r\n", b"  x\n\n\t\ny \r\n", b"a\x1ab\n",
                 b"MYLONG~1.TEX  \r\n"]:
        put("listfile", text)
    for text in [b" -a -en MYFILES @kvtemp.$$$", b" -u -ex MYFILES @kvtemp.$$$",
                 b" -rp -es MYFILES -x*.$$$", b" -v MYFILES", b" -e MYFILES",
                 b" -d MYFILES", b" MYFILES -vb", b"  MYFILES", b" -eo \"a b\" *.TXT x?.c",
                 b" -x -- -a --help", b" -e0 NAME DOCS/*.TXT MYLONG~1.TEX my long.text"]:
        put("args", text)
    for text in [b"notes.txt\0NOTES.TXT\0my long notes.text\0.hidden\0a.b.c",
                 b"README\0readme\0ReadMe.md\0\xc3\xa9t\xc3\xa9.txt\0x~1.txt",
                 b"a/b\nc/d/e\n../x\n./y\nz/"]:
        put("dos_names", text)
    # extract_links: a -d flag byte, then members as (kind, path head, words...), kind 0
    # file, 1 directory, 2 link (then its target); words index a b d .. . x sentinel work "".
    for program in [
            [1, 2, 0, 2, 0, 4, 2, 0, 0, 1, 2, 3, 2, 0, 5, 1, 0, 6],  # d -> ., a -> d/.., x -> a/sentinel
            [1, 2, 0, 0, 1, 2, 3, 2, 0, 2, 0, 4],                      # a -> d/.. before d -> .
            [1, 1, 0, 0, 2, 1, 0, 2, 0, 4, 2, 1, 0, 5, 2, 2, 3, 3],    # a/d -> ., a/x -> d/../..
            [0, 0, 0, 0, 2, 0, 5, 0x80, 6, 0, 1, 0, 5],               # -e: a file, x -> /sentinel
            [1, 1, 1, 0, 1, 0, 1, 0, 5, 2, 0, 2, 1, 0, 5]]:           # a/b/, a/x, d -> a/x
        put("extract_links", bytes(program))


if __name__ == "__main__":
    sys.exit(main())
