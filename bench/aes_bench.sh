#!/usr/bin/env bash
# WinZip AES against no encryption: pkunzip.exe on the same data archived by 7-Zip (7zz)
# once plain and once with AES-256, stored and deflated, plus many small members (where
# each member's key derivation, PBKDF2 with 1000 rounds, is what costs). Then the same
# data archived by pkzip.exe, plain and with --encrypt: pkzip's time to write each, and
# pkunzip's to test and extract it, with the encrypted-to-plain ratio. The data is
# about 100 MB of this machine's files (a tar of /usr/include, shared libraries joined,
# a tar of /usr/share/doc); the small members are 2,000 files of 2 KB. Each run (-t,
# then -d into an empty directory, and 7zz t for comparison) is timed three times; the
# best wall time counts.
#
#   bench/aes_bench.sh [BIN_DIR]      (default: build/bin)
#
# Prints a markdown table for docs/performance.md.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$top/build/bin}" && pwd)
pkunzip=$bin/pkunzip.exe
pkzip=$bin/pkzip.exe
for tool in "$pkunzip" "$pkzip" 7zz python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
password=bench-password

work=$(mktemp -d "${TMPDIR:-/var/tmp}/aes-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# ---- the data ------------------------------------------------------------------
big=$work/big
small=$work/small
mkdir -p "$big" "$small"
set +o pipefail # head ends the pipes early on purpose
tar -cf - -C /usr include 2>/dev/null | head -c 35000000 > "$big/include.tar"
find /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -name '*.so*' -size +200k -printf '%p\n' |
  sort | xargs cat 2>/dev/null | head -c 40000000 > "$big/libs.bin"
tar -cf - -C /usr/share doc 2>/dev/null | head -c 25000000 > "$big/doc.tar"
set -o pipefail
python3 - "$small" <<'PY'
import os, random, sys
r = random.Random(1)
words = [b"alpha", b"beta", b"gamma", b"delta", b"epsilon", b"zeta", b"eta", b"theta"]
for i in range(2000):
    with open(os.path.join(sys.argv[1], "f%04d.txt" % i), "wb") as f:
        f.write(b" ".join(r.choice(words) for _ in range(340))[:2048])
PY
bytes=$(du -sb "$big" | cut -f1)

# name|source|method|cipher ("-" for none)
cases=(
  "Stored, 3 members|big|Copy|-" "Stored + AES-256|big|Copy|AES256"
  "Deflate, 3 members|big|Deflate|-" "Deflate + AES-256|big|Deflate|AES256"
  "2,000 small members, Deflate|small|Deflate|-" "2,000 small members + AES-256|small|Deflate|AES256"
)
i=0
for entry in "${cases[@]}"; do
  IFS='|' read -r _ source method cipher <<<"$entry"
  args=(-tzip -mm="$method" -mmt=on)
  [ "$cipher" != - ] && args+=(-p"$password" -mem="$cipher")
  (cd "$work/$source" && 7zz a "${args[@]}" "$work/a$i.zip" . >/dev/null)
  i=$((i + 1))
done

# best SOURCE COMMAND...: the best of three wall times (checked against SOURCE after -d).
best() {
  local source=$1 b=""
  shift
  for _ in 1 2 3; do
    rm -rf "$work/out"; mkdir "$work/out"
    (cd "$work/out" && /usr/bin/time -f "%e" -o "$work/time.txt" "$@" \
       >/dev/null 2>&1 </dev/null 3<<<"$password") || { echo "failed"; return; }
    if [ -n "$(ls "$work/out")" ] && ! diff -r "$work/$source" "$work/out" >/dev/null; then
      echo "wrong files"; return
    fi
    s=$(cat "$work/time.txt")
    if [ -z "$b" ] || awk "BEGIN{exit !($s < $b)}"; then b=$s; fi
  done
  echo "$b"
}

echo "Data: $((bytes / 1000000)) MB in 3 members, and 2,000 members of 2 KB; $(nproc) cores;" \
  "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')."
echo
echo "| archive | size | pkunzip -t | pkunzip -d | 7zz t |"
echo "|---|---|---|---|---|"
i=0
for entry in "${cases[@]}"; do
  IFS='|' read -r label source _ _ <<<"$entry"
  zip=$work/a$i.zip
  t=$(best "$source" "$pkunzip" -t --password-fd=3 "$zip")
  d=$(best "$source" "$pkunzip" -d -o --password-fd=3 "$zip")
  s=$(best "$source" 7zz t -p"$password" "$zip")
  echo "| $label | $(( $(stat -c %s "$zip") / 1000000 )) MB | $t s | $d s | $s s |"
  i=$((i + 1))
done

# ---- archives made by pkzip ---------------------------------------------------------
# name|source; each made plain (pN.zip) and with --encrypt (eN.zip), -en.
pk_cases=("3 members|big" "2,000 small members|small")
# made SOURCE ARCHIVE [--encrypt ...]: the best of three wall times of pkzip -r over SOURCE.
made() {
  local source=$1 zip=$2 b=""
  shift 2
  for _ in 1 2 3; do
    rm -f "$zip.zip"
    (cd "$work/$source" && /usr/bin/time -f "%e" -o "$work/time.txt" "$pkzip" -r -en "$@" "$zip" \
       >/dev/null 2>&1 </dev/null 3<<<"$password") || { echo "failed"; return; }
    s=$(cat "$work/time.txt")
    if [ -z "$b" ] || awk "BEGIN{exit !($s < $b)}"; then b=$s; fi
  done
  echo "$b"
}
ratio() { awk "BEGIN{printf \"%.2f\", $2 / $1}"; }

echo
echo "Archives made by pkzip.exe -r -en, plain and with --encrypt (AES-256):"
echo
echo "| data | pkzip plain | pkzip --encrypt | pkunzip -t plain | encrypted | ratio | pkunzip -d plain | encrypted | ratio |"
echo "|---|---|---|---|---|---|---|---|---|"
i=0
for entry in "${pk_cases[@]}"; do
  IFS='|' read -r label source <<<"$entry"
  zp=$(made "$source" "$work/p$i")
  ze=$(made "$source" "$work/e$i" --encrypt --password-fd=3)
  tp=$(best "$source" "$pkunzip" -t "$work/p$i.zip")
  te=$(best "$source" "$pkunzip" -t --password-fd=3 "$work/e$i.zip")
  dp=$(best "$source" "$pkunzip" -d -o "$work/p$i.zip")
  de=$(best "$source" "$pkunzip" -d -o --password-fd=3 "$work/e$i.zip")
  echo "| $label | $zp s | $ze s | $tp s | $te s | $(ratio "$tp" "$te")x | $dp s | $de s | $(ratio "$dp" "$de")x |"
  i=$((i + 1))
done
