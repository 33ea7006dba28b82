#!/usr/bin/env bash
# Listing benchmark: pkzip -v beside pkunzip -vb (and Info-ZIP's unzip -l) on one archive
# of MEMBERS one-line stored members in 1,000 directories (ZIP64 end records), written by
# bench/make_big_archives.py into a scratch directory under $TMPDIR (or /var/tmp) and
# removed afterwards. Each listing goes to /dev/null; wall time is the best of RUNS runs
# (default 3), peak resident memory the largest seen, both from GNU time (-v).
#
#   bench/view_bench.sh [BIN_DIR] [MEMBERS]     (default: build/bin, 1000000)
#
# Prints a markdown table for docs/performance.md.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$top/build/bin}" && pwd)
members=${2:-1000000}
runs=${RUNS:-3}
for tool in "$bin/pkzip.exe" "$bin/pkunzip.exe" unzip /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/var/tmp}/view-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$top/bench/make_big_archives.py" many "$work/many.zip" "$members"

# row LABEL COMMAND...: the best wall time of RUNS runs and the largest peak memory.
row() {
  local label=$1; shift
  local best="" rss=0
  for _ in $(seq "$runs"); do
    /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || {
      echo "failed: $*" >&2; head -5 "$work/err.txt" >&2; exit 1; }
    local wall kb
    # "Elapsed (wall clock) time (h:mm:ss or m:ss): 0:00.57" in seconds.
    wall=$(awk -F': ' '/Elapsed/ {n = split($2, p, ":"); s = 0;
                                  for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s}' "$work/time.txt")
    kb=$(awk -F': ' '/Maximum resident/ {print $2}' "$work/time.txt")
    if [ -z "$best" ] || awk "BEGIN{exit !($wall < $best)}"; then best=$wall; fi
    [ "$kb" -gt "$rss" ] && rss=$kb
  done
  printf '| %s | %.2f s | %d MB |\n' "$label" "$best" "$((rss / 1024))"
}

echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); $members members:" \
     "$(($(stat -c %s "$work/many.zip") / 1000000)) MB"
echo
echo "| run | wall (best of $runs) | peak memory |"
echo "|---|---|---|"
row "pkzip -v" "$bin/pkzip.exe" -v "$work/many.zip"
row "pkunzip -vb" "$bin/pkunzip.exe" -vb "$work/many.zip"
row "unzip -l" unzip -l "$work/many.zip"
