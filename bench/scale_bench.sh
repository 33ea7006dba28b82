#!/usr/bin/env bash
# Scale benchmark of pkunzip.exe: archives whose cost could grow faster than their size.
#   - one member under 16,000 and under 32,000 directories: -vb, -t, -d;
#   - one million members (1,000 directories of 1,000 small stored files, ZIP64 end
#     records): -vb, -t, -d;
#   - the same million members of 10 bytes each: -t;
#   - 100,000, 300,000 and 1,000,000 members with 100-character names in one directory
#     (the listing's 8.3 table at its largest): -vb.
# Each pkunzip run is set beside Info-ZIP's "unzip -l" (for -vb) or "unzip -t" and
# "unzip -tq" (for -t and -d; -t's lines go to /dev/null) on the same file. Wall time, CPU time (user + system) and peak resident memory
# come from GNU time; the best of RUNS runs counts (default 3; 1 for the million-member
# extraction). The -d runs have 1,024 open files, as a normal user.
#
#   bench/scale_bench.sh [BIN_DIR] [MEMBERS]     (default: build/bin, 1000000)
#
# The archives are written by bench/make_big_archives.py into a scratch directory under
# $TMPDIR (or /var/tmp), removed afterwards. Results print as a markdown table for
# docs/performance.md.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$top/build/bin}" && pwd)
members=${2:-1000000}
runs=${RUNS:-3}
pkunzip=$bin/pkunzip.exe
for tool in "$pkunzip" unzip /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/var/tmp}/scale-bench.XXXXXX")
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
python3 "$top/bench/make_big_archives.py" deep "$work/deep16k.zip" 16000
python3 "$top/bench/make_big_archives.py" deep "$work/deep32k.zip" 32000
python3 "$top/bench/make_big_archives.py" many "$work/many.zip" "$members"
python3 "$top/bench/make_big_archives.py" many "$work/many10.zip" "$members" 10
for count in 100000 300000 1000000; do
  python3 "$top/bench/make_big_archives.py" long "$work/long$count.zip" "$count"
done

# measure COUNT COMMAND...: runs COMMAND COUNT times in a fresh empty directory with 1,024
# open files; prints "wall cpu rss_mb" of the fastest run (rss: the largest seen).
measure() {
  local count=$1; shift
  local best="" cpu="" rss=0
  for _ in $(seq "$count"); do
    rm -rf "$work/out"; mkdir "$work/out"
    (cd "$work/out" && ulimit -n 1024 &&
      /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt") || {
      # unzip -l says "filename too long" and exits 1 on the deep names: still a figure.
      [ "$(basename "$1")" = unzip ] || { echo "failed: $*" >&2; head -5 "$work/err.txt" >&2; exit 1; }
    }
    read -r secs user sys kb < <(tail -1 "$work/time.txt")
    local used
    used=$(awk "BEGIN{printf \"%.2f\", $user + $sys}")
    if [ -z "$best" ] || awk "BEGIN{exit !($secs < $best)}"; then best=$secs; cpu=$used; fi
    [ "$kb" -gt "$rss" ] && rss=$kb
  done
  echo "$best $cpu $((rss / 1024))"
}

row() { # row LABEL COUNT COMMAND...
  local label=$1; shift
  read -r wall cpu mb < <(measure "$@")
  printf '| %s | %s s | %s s | %s MB |\n' "$label" "$wall" "$cpu" "$mb"
}

echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); $members members:" \
     "$(($(stat -c %s "$work/many.zip") / 1000000)) MB"
echo
echo "| run | wall | CPU | peak memory |"
echo "|---|---|---|---|"
for deep in deep16k deep32k; do
  row "$deep: pkunzip -vb" "$runs" "$pkunzip" -vb "$work/$deep.zip"
  row "$deep: unzip -l" "$runs" unzip -l "$work/$deep.zip"
  row "$deep: pkunzip -t" "$runs" "$pkunzip" -t "$work/$deep.zip"
  row "$deep: pkunzip -d" "$runs" "$pkunzip" -d "$work/$deep.zip"
done
row "many: pkunzip -vb" "$runs" "$pkunzip" -vb "$work/many.zip"
row "many: unzip -l" "$runs" unzip -l "$work/many.zip"
row "many: pkunzip -t" "$runs" "$pkunzip" -t "$work/many.zip"
row "many: unzip -tq" "$runs" unzip -tq "$work/many.zip"
row "many, 10 bytes each: pkunzip -t" "$runs" "$pkunzip" -t "$work/many10.zip"
row "many, 10 bytes each: unzip -t" "$runs" unzip -t "$work/many10.zip"
row "many, 10 bytes each: unzip -tq" "$runs" unzip -tq "$work/many10.zip"
for count in 100000 300000 1000000; do
  row "$count long names: pkunzip -vb" "$runs" "$pkunzip" -vb "$work/long$count.zip"
  row "$count long names: unzip -l" "$runs" unzip -l "$work/long$count.zip"
done
row "many: pkunzip -d" 1 "$pkunzip" -d "$work/many.zip"
row "many: unzip -q (extract)" 1 unzip -q "$work/many.zip"

echo
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
