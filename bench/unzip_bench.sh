#!/usr/bin/env bash
# Extraction benchmark: pkunzip.exe against Info-ZIP unzip on one archive of real
# files from this machine (/usr/include, /usr/share/doc and shared libraries, 200 MB
# or more, archived once with "zip -6"), time and peak resident memory side by side;
# then a member over 4 GiB (ZIP64): pkunzip against unzip, extracted and tested, time
# and peak memory; generated and deleted afterwards.
#
#   bench/unzip_bench.sh [BIN_DIR]      (default: build/bin)
#   UNZIP_BENCH_HUGE_ONLY=1 runs only the member over 4 GiB.
#
# Each extraction runs into a fresh empty directory after a sync, three times; the
# best wall time counts. Results are printed as markdown tables for docs/performance.md.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$top/build/bin}" && pwd)
pkunzip=$bin/pkunzip.exe
for tool in "$pkunzip" zip unzip /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/var/tmp}/unzip-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ "${UNZIP_BENCH_HUGE_ONLY:-0}" != 1 ]; then
# ---- the corpus ---------------------------------------------------------------
corpus=$work/corpus
mkdir -p "$corpus/lib"
cp -r /usr/include "$corpus/include"
cp -r /usr/share/doc "$corpus/doc" 2>/dev/null || true
# Shared libraries, in name order, until the corpus holds 260 MB.
total=$(du -sb "$corpus" | cut -f1)
while IFS=$'\t' read -r size lib; do
  [ "$total" -ge 260000000 ] && break
  cp "$lib" "$corpus/lib/" 2>/dev/null && total=$((total + size))
done < <(find /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -name '*.so*' -size +200k -printf '%s\t%p\n' | sort -k2)
files=$(find "$corpus" -type f | wc -l)
bytes=$(du -sb "$corpus" | cut -f1)
(cd "$work" && zip -6 -r -q corpus.zip corpus)
zipped=$(stat -c %s "$work/corpus.zip")

# ---- runs ---------------------------------------------------------------------
# run LABEL COMMAND...: three runs in fresh directories; prints "best_seconds max_rss_kb".
run() {
  local best="" rss=0
  for _ in 1 2 3; do
    rm -rf "$work/out"; mkdir "$work/out"; sync
    (cd "$work/out" && /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt") ||
      { echo "failed: $*" >&2; cat "$work/err.txt" >&2; exit 1; }
    read -r secs kb < "$work/time.txt"
    if [ -z "$best" ] || awk "BEGIN{exit !($secs < $best)}"; then best=$secs; fi
    [ "$kb" -gt "$rss" ] && rss=$kb
  done
  echo "$best $rss"
}

read -r unzip_s unzip_kb < <(run unzip -q "$work/corpus.zip")
mv "$work/out" "$work/by-unzip"
read -r ours_s ours_kb < <(run "$pkunzip" -d "$work/corpus.zip")
diff -r "$work/by-unzip" "$work/out" >/dev/null || { echo "pkunzip's files differ from unzip's" >&2; exit 1; }
rm -rf "$work/by-unzip" "$work/out"
rm -rf "$corpus"

echo "Corpus: $files files, $((bytes / 1000000)) MB; archive by zip -6: $((zipped / 1000000)) MB; $(nproc) cores."
echo
echo "| extraction | wall time (best of 3) | peak RSS | speed-up |"
echo "|---|---|---|---|"
echo "| unzip | ${unzip_s} s | $((unzip_kb / 1024)) MB | 1.0x |"
echo "| pkunzip.exe -d | ${ours_s} s | $((ours_kb / 1024)) MB | $(awk "BEGIN{printf \"%.1f\", $unzip_s / $ours_s}")x |"
fi

# ---- one member over 4 GiB ------------------------------------------------------
big=$work/big
mkdir -p "$big"
head -c 4700M /dev/zero > "$big/huge.bin"
printf 'after the huge member\n' > "$big/small.txt"
(cd "$big" && zip -1 -q ../huge.zip huge.bin small.txt)
rm -f "$big/huge.bin"
# big_run LABEL COMMAND...: one extraction into a fresh directory; prints "seconds kb".
big_run() {
  rm -rf "$work/out"; mkdir "$work/out"; sync
  (cd "$work/out" && /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null) ||
    { echo "failed: $*" >&2; exit 1; }
  cat "$work/time.txt"
}
read -r big_s big_kb < <(big_run "$pkunzip" -e "$work/huge.zip")
size=$(stat -c %s "$work/out/huge.bin")
read -r ubig_s ubig_kb < <(big_run unzip -o -q "$work/huge.zip")
rm -rf "$work/out"
(cd "$work" && /usr/bin/time -f "%e %M" -o "$work/time.txt" "$pkunzip" -t huge.zip >/dev/null)
read -r test_s test_kb < "$work/time.txt"
(cd "$work" && /usr/bin/time -f "%e %M" -o "$work/time.txt" unzip -tq huge.zip >/dev/null)
read -r utest_s utest_kb < "$work/time.txt"
echo
echo "| member over 4 GiB (ZIP64, $size bytes) | wall time | peak RSS | speed-up |"
echo "|---|---|---|---|"
echo "| unzip (extract) | ${ubig_s} s | $((ubig_kb / 1024)) MB | 1.0x |"
echo "| pkunzip.exe -e | ${big_s} s | $((big_kb / 1024)) MB | $(awk "BEGIN{printf \"%.1f\", $ubig_s / $big_s}")x |"
echo "| unzip -t | ${utest_s} s | $((utest_kb / 1024)) MB | 1.0x |"
echo "| pkunzip.exe -t | ${test_s} s | $((test_kb / 1024)) MB | $(awk "BEGIN{printf \"%.1f\", $utest_s / $test_s}")x |"
echo
uptime
