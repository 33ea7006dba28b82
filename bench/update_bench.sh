#!/usr/bin/env bash
# Adding one file to a big archive: pkzip.exe -a against Info-ZIP's zip on copies of the
# same archive, in paired runs (pkzip, then zip, again and again), so that a shared,
# loaded machine weighs on both alike. See docs/performance.md.
#
#   bench/update_bench.sh [BUILD_DIR] [COUNT[:SIZE[:EXTRA]]...]
#       (default: build; 9000:8192 200000)
#
# Each archive holds COUNT stored members of SIZE bytes (default a few), each central
# entry with EXTRA bytes of extra field (default none), written by
# bench/make_big_archives.py. Prints, per archive, the best wall time of RUNS rounds
# (default 5) and the largest peak resident memory of each program. The big ones are
# run by hand, and show the peak memory against its goal: "bench/update_bench.sh build
# 1000000" (a 1,000,000-member archive, about 110 MB of central directory), and
# "RUNS=1 bench/update_bench.sh build 6000:0:65535" (a central directory of 390 MB).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
shift || true
sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(9000:8192 200000)
runs=${RUNS:-5}
pkzip=$build/bin/pkzip.exe
for tool in "$pkzip" zip /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
work=$(mktemp -d "${TMPDIR:-/var/tmp}/update-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf 'one more file\n' >"$work/added.txt"

# run NAME COMMAND...: one timed run in $work; appends "wall rss_kb" to $work/NAME.
run() {
  local name=$1; shift
  (cd "$work" && /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt") || {
    cat "$work/err.txt" >&2; exit 1; }
  cat "$work/time.txt" >>"$work/$name"
}

# best NAME: "best-wall peak-MB" over the runs recorded in $work/NAME.
best() {
  sort -n "$work/$1" | awk 'NR == 1 { w = $1 } { if ($2 > m) m = $2 } END { printf "%.2f s %d MB", w, m / 1024 }'
}

echo "| members | archive | pkzip -a (best, peak) | zip (best, peak) | ratio |"
echo "|---|---|---|---|---|"
for set in "${sets[@]}"; do
  IFS=: read -r count size extra <<<"$set"
  python3 "$top/bench/make_big_archives.py" many "$work/base.zip" "$count" "${size:-0}" "${extra:-0}"
  rm -f "$work/pkzip.t" "$work/zip.t"
  for _ in $(seq "$runs"); do
    cp "$work/base.zip" "$work/P.zip"
    cp "$work/base.zip" "$work/Z.zip"
    sync
    run pkzip.t "$pkzip" -a -e0 P added.txt
    run zip.t zip -q -0 Z.zip added.txt
  done
  p=$(best pkzip.t)
  z=$(best zip.t)
  ratio=$(awk -v a="${p%% *}" -v b="${z%% *}" 'BEGIN { printf "%.2fx", a / b }')
  echo "| $count | $(( $(stat -c %s "$work/base.zip") >> 20 )) MB | $p | $z | $ratio |"
done
echo "(load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
