#!/usr/bin/env bash
# Many small files: pkzip.exe's walk and reading against Info-ZIP zip and the bare engine
# (bench/zip_bare.cpp: read and deflate every file on all cores, write nothing), on two
# trees. See docs/performance.md.
#
#   bench/small_files_bench.sh [BUILD_DIR]      (default: build; needs BUILD_DIR/bin/pkzip.exe)
#
# Tree S, made here (nothing of it is kept): 100,000 files of 2 KB in 100 folders, each
# 1 KiB of numbered text lines and 1 KiB of random bytes (so every file is deflated, and
# gains). pkzip -rp -en against zip -r -6 and the bare engine at level 6.
# Corpus B (bench/corpus_b.sh, as bench/zip_bench.sh has it): /usr/include and 150
# shared libraries.
# pkzip -rp -es against the bare engine at level 1 and zip -r -1.
# Each row is the best of $RUNS (default 3) wall times, the commands run in turn in each
# round; the load average before each round is printed beside it (on a shared machine,
# read the figures with it). ZIP_BENCH_STRACE=1 also counts pkzip's system
# calls on tree S (strace -c -f) and prints them per file.
#
# Work directory: $ZIP_BENCH_DIR (default /tmp/kelva-small-bench), removed at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/bench/corpus_b.sh"
build=$(cd "${1:-$top/build}" && pwd)
pkzip=$build/bin/pkzip.exe
work=${ZIP_BENCH_DIR:-/tmp/kelva-small-bench}
runs=${RUNS:-3}
[ -x "$pkzip" ] || { echo "no $pkzip: build first" >&2; exit 2; }
command -v zip >/dev/null || { echo "needs Info-ZIP zip (apt-get install zip)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 2; }

rm -rf "$work"
mkdir -p "$work/out"
trap 'rm -rf "$work"' EXIT

tree_s=$work/tree_s
python3 - "$tree_s" <<'EOF'
import os, random, sys
top = sys.argv[1]
rng = random.Random(27)
for d in range(100):
    folder = os.path.join(top, "d%03d" % d)
    os.makedirs(folder)
    for i in range(1000):
        text = b"".join(b"line %d of file %d in folder %d\n" % (n, i, d) for n in range(40))[:1024]
        with open(os.path.join(folder, "f%04d.txt" % i), "wb") as f:
            f.write(text + rng.randbytes(1024))
EOF
echo "tree S: $(find "$tree_s" -type f | wc -l) files, $(du -sm "$tree_s" | cut -f1) MB on disk"

corpus_b=$work/corpus_b
make_corpus_b "$corpus_b"
build_zip_bare "$work/zip_bare"
# Warm the page cache so every tool reads from memory.
tar -C "$tree_s" -cf - . > /dev/null
tar -C "$corpus_b" -cf - . > /dev/null

# once DIR LABEL ARCHIVE COMMAND...: one run in DIR; appends "LABEL wall cpu" to results.
results=$work/results.txt
: > "$results"
once() {
  local dir=$1 label=$2 archive=$3
  shift 3
  rm -f "$archive"
  sync # pkzip syncs its archive: the writeback of the run before must not count
  local start end
  start=$(date +%s%N)
  (cd "$dir" && /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" > /dev/null) ||
    echo "  ($label exited with $?)"
  end=$(date +%s%N)
  # Wall time in milliseconds by the clock (time's own has two decimals), CPU from time.
  read -r _ user sys < <(tail -n 1 "$work/time")
  echo "$label $(echo "scale=3; ($end - $start) / 1000000000" | bc) $(echo "$user + $sys" | bc)" >> "$results"
}

out=$work/out
for round in $(seq "$runs"); do
  echo "round $round, load $(cut -d' ' -f1-3 /proc/loadavg)"
  once "$tree_s" "S: pkzip -en" "$out/s.zip" "$pkzip" -rp -en "$out/s"
  once "$tree_s" "S: zip -6" "$out/z6.zip" zip -q -r -6 "$out/z6.zip" .
  once "$tree_s" "S: bare libdeflate 6" none "$work/zip_bare" . 6
  once "$corpus_b" "B: pkzip -es" "$out/b.zip" "$pkzip" -rp -es "$out/b"
  once "$corpus_b" "B: bare libdeflate 1" none "$work/zip_bare" . 1
  once "$corpus_b" "B: zip -1" "$out/z1.zip" zip -q -r -1 "$out/z1.zip" .
done
for a in s b; do
  unzip -tq "$out/$a.zip" > /dev/null || { echo "pkzip's archive $a.zip fails unzip -t" >&2; exit 1; }
done

# The best wall time of each row, with the CPU of that run.
echo
printf '%-22s %10s %10s\n' "run" "best wall" "its CPU"
awk '{label=$1; for (i = 2; i < NF - 1; i++) label = label " " $i
      if (!(label in best) || $(NF-1) < best[label]) { best[label] = $(NF-1); cpu[label] = $NF }
      if (!(label in seen)) { seen[label] = 1; order[n++] = label } }
     END { for (i = 0; i < n; i++) printf "%-22s %8.3f s %8.2f s\n", order[i], best[order[i]], cpu[order[i]] }' \
  "$results"
best() { awk -v l="$1" '{label=$1; for (i = 2; i < NF - 1; i++) label = label " " $i
                         if (label == l && (b == "" || $(NF-1) < b)) b = $(NF-1) } END { print b }' "$results"; }
echo
echo "S: zip -6 / pkzip -en: $(echo "scale=2; $(best "S: zip -6") / $(best "S: pkzip -en")" | bc)x (goal: at least 3.5x)"
echo "B: pkzip -es / bare libdeflate 1: $(echo "scale=2; $(best "B: pkzip -es") / $(best "B: bare libdeflate 1")" | bc)x (goal: at most 1.10x)"
echo "B: zip -1 / pkzip -es: $(echo "scale=2; $(best "B: zip -1") / $(best "B: pkzip -es")" | bc)x"

if [ "${ZIP_BENCH_STRACE:-0}" = 1 ] && command -v strace >/dev/null; then
  rm -f "$out/s.zip"
  (cd "$tree_s" && strace -c -f -o "$work/strace.txt" "$pkzip" -rp -en "$out/s" > /dev/null)
  echo
  echo "system calls of pkzip -rp -en on tree S, per file (100,000 files):"
  # Columns: % time, seconds, usecs/call, calls, [errors,] name.
  awk '$4 ~ /^[0-9]+$/ && $NF ~ /^[a-z_0-9]+$/ && $NF != "total" && $4 >= 1000 {
         printf "  %-14s %9d  %.2f\n", $NF, $4, $4 / 100000 }' "$work/strace.txt"
fi
