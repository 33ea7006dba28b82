#!/usr/bin/env bash
# Extraction of every compression method and cipher: pkunzip.exe against 7-Zip (7zz)
# and Info-ZIP unzip on the same data, in one run. The data is three members made from
# this machine's files (a tar of /usr/include, shared libraries joined, a tar of
# /usr/share/doc), about 60 MB; 7-Zip writes one archive per method and cipher, and
# the zstd tool the Zstandard one (7-Zip does not write that method). Each extraction
# runs three times into an empty directory; the best wall time counts, and its files
# are compared with the originals. A tool that cannot extract an archive is shown so.
#
#   bench/methods_bench.sh [BIN_DIR]      (default: build/bin)
#
# Prints a markdown table for docs/performance.md.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$top/build/bin}" && pwd)
pkunzip=$bin/pkunzip.exe
for tool in "$pkunzip" 7zz unzip zstd python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
password=bench-password

work=$(mktemp -d "${TMPDIR:-/var/tmp}/methods-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# ---- the data ------------------------------------------------------------------
src=$work/src
mkdir -p "$src"
set +o pipefail # head ends the pipes early on purpose
tar -cf "$src/include.tar" -C /usr include 2>/dev/null || true
find /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -name '*.so*' -size +200k -printf '%p\n' |
  sort | xargs cat 2>/dev/null | head -c 20000000 > "$src/libs.bin"
tar -cf - -C /usr/share doc 2>/dev/null | head -c 15000000 > "$src/doc.tar"
set -o pipefail
bytes=$(du -sb "$src" | cut -f1)

# ---- the archives --------------------------------------------------------------
# name|how: 7z:<method>[:<cipher>] or zstd
archives=(
  "Stored|7z:Copy" "Deflate|7z:Deflate" "Deflate64|7z:Deflate64" "BZip2|7z:BZip2"
  "LZMA|7z:LZMA" "XZ|7z:XZ" "PPMd|7z:PPMd" "Zstandard|zstd"
  "Deflate + ZipCrypto|7z:Deflate:ZipCrypto" "Deflate + AES-256|7z:Deflate:AES256"
  "LZMA + AES-256|7z:LZMA:AES256"
)
make_zstd() { # one member per file, compressed by the zstd tool, in a container of ours
  python3 - "$1" "$src" <<'PY'
import os, struct, subprocess, sys, zlib
out, src = sys.argv[1], sys.argv[2]
local, central = b"", b""
for name in sorted(os.listdir(src)):
    data = open(os.path.join(src, name), "rb").read()
    raw = subprocess.run(["zstd", "-q", "-c", "-19", "-T0"], input=data, capture_output=True, check=True).stdout
    crc, n = zlib.crc32(data), name.encode()
    head = struct.pack("<IHHHIIIIHH", 0x04034b50, 63, 0, 93, 0x58210000, crc, len(raw), len(data), len(n), 0)
    central += struct.pack("<IHHHHIIIIHHHHHII", 0x02014b50, 0x033f, 63, 0, 93, 0x58210000, crc,
                           len(raw), len(data), len(n), 0, 0, 0, 0, 0o100644 << 16, len(local)) + n
    local += head + n + raw
count = len(os.listdir(src))
end = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, count, count, len(central), len(local), 0)
open(out, "wb").write(local + central + end)
PY
}
i=0
for entry in "${archives[@]}"; do
  how=${entry#*|}
  out=$work/a$i.zip
  if [ "$how" = zstd ]; then
    make_zstd "$out"
  else
    IFS=: read -r _ method cipher <<<"$how"
    args=(-tzip -mm="$method" -mmt=on)
    [ -n "${cipher:-}" ] && args+=(-p"$password" -mem="$cipher")
    (cd "$src" && 7zz a "${args[@]}" "$out" . >/dev/null)
  fi
  i=$((i + 1))
done

# ---- runs ------------------------------------------------------------------------
# run COMMAND...: three runs into a fresh directory; prints "best_seconds max_rss_kb", or
# "- -" when the tool fails or gives other files.
run() {
  local best="" rss=0
  for _ in 1 2 3; do
    rm -rf "$work/out"; mkdir "$work/out"
    if ! (cd "$work/out" && /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" \
          >/dev/null 2>&1 </dev/null 3<<<"$password"); then
      echo "- -"; return
    fi
    diff -r "$src" "$work/out" >/dev/null 2>&1 || { echo "- -"; return; }
    read -r secs kb < "$work/time.txt"
    if [ -z "$best" ] || awk "BEGIN{exit !($secs < $best)}"; then best=$secs; fi
    [ "$kb" -gt "$rss" ] && rss=$kb
  done
  echo "$best $rss"
}
cell() { # seconds and MB, or "cannot"
  if [ "$1" = - ]; then echo "cannot"; else echo "$1 s, $(($2 / 1024)) MB"; fi
}

echo "Data: 3 members, $((bytes / 1000000)) MB; $(nproc) cores; $(7zz | sed -n 2p | cut -c1-20); unzip $(unzip -v | head -1 | cut -d' ' -f2)."
echo
echo "| method | archive | pkunzip.exe -d | 7zz x | unzip | pkunzip vs 7-Zip | pkunzip vs unzip |"
echo "|---|---|---|---|---|---|---|"
i=0
for entry in "${archives[@]}"; do
  label=${entry%%|*}
  zip=$work/a$i.zip
  size=$(( $(stat -c %s "$zip") / 1000000 ))
  read -r p_s p_kb < <(run "$pkunzip" -d -o --password-fd=3 "$zip")
  read -r s_s s_kb < <(run 7zz x -y -p"$password" "$zip")
  read -r u_s u_kb < <(run unzip -q -o -P "$password" "$zip")
  ratio() { if [ "$1" = - ] || [ "$2" = - ]; then echo "-"; else awk "BEGIN{printf \"%.1fx\", $2 / $1}"; fi; }
  echo "| $label | $size MB | $(cell "$p_s" "$p_kb") | $(cell "$s_s" "$s_kb") | $(cell "$u_s" "$u_kb") | $(ratio "$p_s" "$s_s") | $(ratio "$p_s" "$u_s") |"
  i=$((i + 1))
done
