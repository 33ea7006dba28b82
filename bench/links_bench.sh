#!/usr/bin/env bash
# Extraction of an archive whose files come with a few symbolic links: 8,000 small
# files in 80 directories and 3 links (made with Python's zipfile, deflated), extracted
# with pkunzip.exe -d -o into a fresh directory after a sync, best wall time of five
# runs with its CPU time (user + system) and peak RSS; then the same archive without
# its links, for comparison. Printed as a markdown table for docs/performance.md.
#
#   bench/links_bench.sh [BIN_DIR]      (default: build/bin)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$top/build/bin}" && pwd)
pkunzip=$bin/pkunzip.exe
for tool in "$pkunzip" python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/var/tmp}/links-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import random, stat, sys, zipfile
work = sys.argv[1]
rnd = random.Random(7)
words = [b"alpha", b"beta", b"gamma", b"delta", b"kelva", b"archive", b"member", b"\n"]
def make(path, links):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(8000):
            data = b" ".join(rnd.choice(words) for _ in range(rnd.randrange(20, 400)))
            z.writestr("tree/d%02d/file%04d.txt" % (i % 80, i), data)
        for i in range(links):
            info = zipfile.ZipInfo("tree/link%d" % i)
            info.create_system = 3
            info.external_attr = (stat.S_IFLNK | 0o777) << 16
            z.writestr(info, "d%02d/file%04d.txt" % (i, i))
make(work + "/links.zip", 3)
make(work + "/plain.zip", 0)
PY

echo "| archive | wall (best of 5) | CPU (user + system) | peak RSS |"
echo "|---|---:|---:|---:|"
for name in links plain; do
  best=""
  for run in 1 2 3 4 5; do
    rm -rf "$work/out" && mkdir "$work/out" && sync
    (cd "$work/out" && /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$pkunzip" -d -o "$work/$name.zip" >/dev/null)
    read -r wall user sys rss <"$work/time"
    if [ -z "$best" ] || awk "BEGIN{exit !($wall < ${best%% *})}"; then
      best="$wall $(awk "BEGIN{printf \"%.2f\", $user + $sys}") $((rss / 1024))"
    fi
  done
  read -r wall cpu rss <<<"$best"
  echo "| $name.zip ($( [ $name = links ] && echo "8,000 files + 3 links" || echo "8,000 files")) | $wall s | $cpu s | $rss MB |"
done
