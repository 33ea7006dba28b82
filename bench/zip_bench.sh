#!/usr/bin/env bash
# Compression benchmark of pkzip.exe against Info-ZIP zip and 7-Zip, on two corpora of
# real files from this machine, plus one 2 GB file (speed against zip, peak memory).
# See docs/performance.md.
#
#   bench/zip_bench.sh [BUILD_DIR]      (default: build; needs BUILD_DIR/bin/pkzip.exe)
#
# Corpus A: /usr/include, /usr/share/doc and 48 MB of shared libraries, every level
# against zip and 7zz. Corpus B: /usr/include and 150 shared libraries (100 KB to
# 1.5 MB, in name order), -es and -en against zip -1 and -6, and -es's CPU split into
# the walk (bench/walk_cpu.py), reading with CRC, libdeflate and the rest. On both
# corpora the bare program also runs the other engines at -es speed (ISA-L 1 to 3,
# zlib 1), to show what each would reach and at what size. The huge file: corpus A as a
# tar, again and again, to 2 GB; -en and -es against zip -6 and -1.
#
# Work directory: $ZIP_BENCH_DIR (default /tmp/kelva-zip-bench), removed at the end.
# ZIP_BENCH_SKIP_HUGE=1 leaves out the 2 GB file; ZIP_BENCH_PKZIP_ONLY=1 leaves out zip
# and 7zz (for a second look at pkzip alone; the goals need a full run);
# ZIP_BENCH_SKIP_SLOW=1 leaves out the slowest rows (-ex, bare level 11, zip -9, 7zz),
# for a run on a busy machine. ZIP_BENCH_BASELINE=/path/to/an/older/pkzip.exe runs it
# right after each pkzip row (paired runs) and says whether its archives are larger.
# The "copy + fsync" row writes the same bytes into one file (cat) and syncs it: what
# -e0 is measured against.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/bench/corpus_b.sh"
build=$(cd "${1:-$top/build}" && pwd)
pkzip=$build/bin/pkzip.exe
work=${ZIP_BENCH_DIR:-/tmp/kelva-zip-bench}
[ -x "$pkzip" ] || { echo "no $pkzip: build first" >&2; exit 2; }
command -v zip >/dev/null || { echo "needs Info-ZIP zip (apt-get install zip)" >&2; exit 2; }
command -v 7zz >/dev/null || { echo "needs 7zz (apt-get install 7zip)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 2; }

rm -rf "$work"
mkdir -p "$work/corpus" "$work/out"
trap 'rm -rf "$work"' EXIT
corpus=$work/corpus

# The corpus: headers, documentation and shared libraries, as regular files only.
tar -C / -cf - usr/include usr/share/doc 2>/dev/null | tar -C "$corpus" -xf -
mkdir -p "$corpus/lib"
total=0
for f in /usr/lib/x86_64-linux-gnu/*.so*; do
  [ -f "$f" ] && [ ! -L "$f" ] || continue
  size=$(stat -c %s "$f")
  [ $((total + size)) -le $((48 << 20)) ] || continue
  cp "$f" "$corpus/lib/"
  total=$((total + size))
done
find "$corpus" -type l -delete
files=$(find "$corpus" -type f | wc -l)
bytes=$(du -sb "$corpus" | cut -f1)
echo "corpus A: $files files, $((bytes >> 20)) MiB in $corpus"

corpus_b=$work/corpus_b
make_corpus_b "$corpus_b"
files_b=$(find "$corpus_b" -type f | wc -l)
bytes_b=$(du -sb "$corpus_b" | cut -f1)
build_zip_bare "$work/zip_bare"

# Warm the page cache so every tool reads from memory.
tar -C "$corpus" -cf - . > /dev/null
tar -C "$corpus_b" -cf - . > /dev/null

results=$work/results.txt
: > "$results"
# run LABEL ARCHIVE COMMAND...: one measured run in the corpus directory.
run() {
  local label=$1 archive=$2
  shift 2
  rm -f "$archive"
  local rc=0
  (cd "$corpus" && /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" > "$work/stdout") || rc=$?
  [ "$rc" = 0 ] || echo "  ($label exited with $rc)"
  local size=0
  [ -f "$archive" ] && size=$(stat -c %s "$archive")
  # The bare program writes no archive: its size is the deflated bytes it printed.
  [ "$archive" = none ] && size=$(awk '{print $3}' "$work/stdout")
  # A failed command adds a first line ("Command exited with ..."): the figures are last.
  read -r elapsed user sys rss < <(tail -n 1 "$work/time")
  echo "$label $elapsed $user $sys $rss $size" >> "$results"
  printf '%-22s %8.2f s  cpu %7.2f s  rss %6d MB  size %12d\n' "$label" "$elapsed" \
    "$(echo "$user + $sys" | bc)" $((rss / 1024)) "$size"
}

out=$work/out
baseline=${ZIP_BENCH_BASELINE:-}
# pkzip_row PREFIX LEVEL: pkzip at -LEVEL on $corpus, and the baseline right after it.
pkzip_row() {
  run "${1}pkzip -$2" "$out/$2.zip" "$pkzip" -rp -"$2" "$out/$2"
  if [ -n "$baseline" ]; then
    run "${1}baseline -$2" "$out/base_$2.zip" "$baseline" -rp -"$2" "$out/base_$2"
    rm -f "$out/base_$2.zip"
  fi
}
copy_row() {
  run "${1}copy + fsync" "$out/copy.bin" sh -c \
    'find . -type f -print0 | xargs -0 cat > "$1" && sync "$1"' copy "$out/copy.bin"
  rm -f "$out/copy.bin"
}
pkzip_row "" es
pkzip_row "" ef
pkzip_row "" en
slow=1
[ "${ZIP_BENCH_SKIP_SLOW:-0}" = 1 ] && slow=0
[ $slow = 1 ] && pkzip_row "" ex
pkzip_row "" e0
copy_row ""
run "bare libdeflate 1"  none "$work/zip_bare" . 1
run "bare libdeflate 4"  none "$work/zip_bare" . 4
run "bare libdeflate 6"  none "$work/zip_bare" . 6
[ $slow = 1 ] && run "bare libdeflate 11" none "$work/zip_bare" . 11
# Other engines at the speed of -es: what pkzip could reach with them, at what size.
bare_engines() {
  local prefix=$1
  for level in 1 2 3; do
    run "${prefix}bare ISA-L $level" none "$work/zip_bare" . isal $level
  done
  run "${prefix}bare zlib 1" none "$work/zip_bare" . zlib 1
}
bare_engines ""
if [ "${ZIP_BENCH_PKZIP_ONLY:-0}" != 1 ]; then
  run "zip -1"         "$out/z1.zip"  zip -q -r -1 "$out/z1.zip" .
  run "zip -6"         "$out/z6.zip"  zip -q -r -6 "$out/z6.zip" .
  if [ $slow = 1 ]; then
    run "zip -9"         "$out/z9.zip"  zip -q -r -9 "$out/z9.zip" .
    run "7zz -mx=1"      "$out/s1.zip"  7zz a -tzip -mx=1 "$out/s1.zip" .
    run "7zz -mx=9"      "$out/s9.zip"  7zz a -tzip -mx=9 "$out/s9.zip" .
  fi
fi

# Every pkzip archive must be sound.
for a in es ef en ex e0; do
  [ -f "$out/$a.zip" ] || continue
  unzip -tq "$out/$a.zip" > /dev/null || { echo "pkzip -$a archive fails unzip -t" >&2; exit 1; }
done
rm -f "$out"/*.zip

corpus=$corpus_b
pkzip_row "B: " es
pkzip_row "B: " en
pkzip_row "B: " e0
copy_row "B: "
run "B: bare libdeflate 1" none "$work/zip_bare" . 1
bare_engines "B: "
# The time split of -es: reading and CRC alone (level 0 copies), and pkzip's walk alone.
run "B: bare read + CRC" none "$work/zip_bare" . 0
read -r walk_user walk_sys < <(python3 "$top/bench/walk_cpu.py" "$pkzip" -es "$corpus")
echo "B: pkzip walk alone 0 $walk_user $walk_sys 0 0" >> "$results"
if [ "${ZIP_BENCH_PKZIP_ONLY:-0}" != 1 ]; then
  run "B: zip -1"     "$out/z1.zip"  zip -q -r -1 "$out/z1.zip" .
  run "B: zip -6"     "$out/z6.zip"  zip -q -r -6 "$out/z6.zip" .
fi
for a in es en; do
  unzip -tq "$out/$a.zip" > /dev/null || { echo "corpus B: pkzip -$a archive fails unzip -t" >&2; exit 1; }
done
rm -f "$out"/*.zip

if [ "${ZIP_BENCH_SKIP_HUGE:-0}" != 1 ]; then
  # One 2 GB file of real data (corpus A again and again): streamed in pieces.
  mkdir -p "$work/huge"
  # The loop ends when head has enough and the next tar fails on the closed pipe.
  (while tar -C "$work/corpus" -cf - .; do :; done) 2>/dev/null | head -c $((2 << 30)) > "$work/huge/big.tar" || true
  corpus=$work/huge
  cat "$corpus/big.tar" > /dev/null
  run "huge: pkzip -en" "$out/huge_en.zip" "$pkzip" -a -en "$out/huge_en" big.tar
  run "huge: pkzip -es" "$out/huge_es.zip" "$pkzip" -a -es "$out/huge_es" big.tar
  if [ "${ZIP_BENCH_PKZIP_ONLY:-0}" != 1 ]; then
    run "huge: zip -6"  "$out/huge_z6.zip" zip -q -6 "$out/huge_z6.zip" big.tar
    run "huge: zip -1"  "$out/huge_z1.zip" zip -q -1 "$out/huge_z1.zip" big.tar
  fi
  for a in en es; do
    unzip -tq "$out/huge_$a.zip" > /dev/null || { echo "2 GB archive ($a) fails unzip -t" >&2; exit 1; }
  done
  rm -rf "$work/huge" "$out"/*.zip
fi

# The table (markdown) and the goals.
python3 - "$results" "$bytes" "$files" "$bytes_b" "$files_b" <<'PY'
import sys
rows = {}
order = []
for line in open(sys.argv[1]):
    parts = line.split()
    label = " ".join(parts[:-5])
    e, u, s, rss, size = parts[-5:]
    rows[label] = dict(elapsed=float(e), cpu=float(u) + float(s), rss=int(rss) // 1024, size=int(size))
    order.append(label)
bytes_in, files = int(sys.argv[2]), int(sys.argv[3])
bytes_b, files_b = int(sys.argv[4]), int(sys.argv[5])
print(f"\nCorpus A: {files} files, {bytes_in / 2**20:.0f} MiB. Corpus B: {files_b} files, {bytes_b / 2**20:.0f} MiB.\n")
print("Bare rows: no archive; their size is the deflated bytes (a file that does not shrink counts its own size).\n")
print("| run | time (s) | CPU (s) | peak RSS (MB) | archive (bytes) | % of input |")
print("|---|---:|---:|---:|---:|---:|")
for k in order:
    r = rows[k]
    base = bytes_b if k.startswith("B:") else 2 << 30 if k.startswith("huge:") else bytes_in
    pct = f"{100 * r['size'] / base:.2f}" if r["size"] else ""
    size = r["size"] if r["size"] else ""
    print(f"| {k} | {r['elapsed']:.2f} | {r['cpu']:.2f} | {r['rss']} | {size} | {pct} |")
def goal(name, mine, theirs, speed):
    if theirs not in rows or mine not in rows:
        return
    a, b = rows[mine], rows[theirs]
    x = b["elapsed"] / a["elapsed"]
    xc = b["cpu"] / a["cpu"]
    smaller = a["size"] <= b["size"]
    print(f"- {name}: {x:.1f}x faster than {theirs} ({xc:.1f}x less CPU), archive "
          f"{100 * (a['size'] - b['size']) / b['size']:+.2f}%, peak {a['rss']} MB -> "
          f"{'met' if x >= speed and smaller else 'NOT met'} (goal {speed}x and not larger)")
print()
goal("pkzip -es", "pkzip -es", "zip -1", 4)
goal("pkzip -en", "pkzip -en", "zip -6", 4)
goal("pkzip -ex", "pkzip -ex", "7zz -mx=9", 3)
goal("B: pkzip -es", "B: pkzip -es", "B: zip -1", 4)
goal("B: pkzip -en", "B: pkzip -en", "B: zip -6", 4)
goal("huge: pkzip -en", "huge: pkzip -en", "huge: zip -6", 1.8)
goal("huge: pkzip -es", "huge: pkzip -es", "huge: zip -1", 4)
for lvl, bare in [("-es", "1"), ("-ef", "4"), ("-en", "6"), ("-ex", "11")]:
    if "pkzip " + lvl not in rows or "bare libdeflate " + bare not in rows:
        continue
    a, b = rows["pkzip " + lvl], rows["bare libdeflate " + bare]
    print(f"- pkzip {lvl} takes {a['elapsed'] / b['elapsed']:.2f}x the time of bare libdeflate level {bare} on all cores")
a, b = rows["B: pkzip -es"], rows["B: bare libdeflate 1"]
print(f"- corpus B: pkzip -es takes {a['elapsed'] / b['elapsed']:.2f}x the time of bare libdeflate level 1 on all cores")
# The engines at -es speed: bare, on all cores, against zip -1. As an archive each would
# carry pkzip -es's container (its archive less its deflated bytes).
for prefix, name in [("", "corpus A"), ("B: ", "corpus B")]:
    es, ld, z1 = (rows.get(prefix + k) for k in ("pkzip -es", "bare libdeflate 1", "zip -1"))
    if not (es and ld and z1):
        continue
    container = es["size"] - ld["size"]
    for engine in ["libdeflate 1", "ISA-L 1", "ISA-L 2", "ISA-L 3", "zlib 1"]:
        r = rows.get(prefix + "bare " + engine)
        if not r:
            continue
        archive = container + r["size"]
        print(f"- {name}, bare {engine}: {z1['elapsed'] / r['elapsed']:.1f}x faster than zip -1 with no "
              f"archive; as an archive about {archive} bytes, {100 * (archive - z1['size']) / z1['size']:+.2f}% "
              f"against zip -1, {100 * (r['size'] - ld['size']) / ld['size']:+.2f}% against -es today")
if "B: bare read + CRC" in rows and "B: pkzip walk alone" in rows:
    read, walk = rows["B: bare read + CRC"]["cpu"], rows["B: pkzip walk alone"]["cpu"]
    deflate = b["cpu"] - read
    print(f"- corpus B, pkzip -es CPU {a['cpu']:.2f} s: walk {walk:.2f}, reading and CRC {read:.2f}, "
          f"libdeflate 1 {deflate:.2f}, the rest (archive, hand-over) {a['cpu'] - walk - read - deflate:.2f}")
# -e0 against writing the same bytes into one file and syncing it (goal: within 1.25x).
for prefix in ["", "B: "]:
    e0, copy = rows.get(prefix + "pkzip -e0"), rows.get(prefix + "copy + fsync")
    if e0 and copy:
        x = e0["elapsed"] / copy["elapsed"]
        print(f"- {prefix}pkzip -e0 takes {x:.2f}x the time of copy + fsync -> "
              f"{'met' if x <= 1.25 else 'NOT met'} (goal 1.25x)")
# Against the baseline: time and size, level by level.
for label in order:
    if " baseline -" not in " " + label:
        continue
    mine = rows.get(label.replace("baseline", "pkzip"))
    base = rows[label]
    if mine:
        print(f"- {label.replace('baseline', 'pkzip')}: {mine['elapsed']:.2f} s against the baseline's "
              f"{base['elapsed']:.2f} s; archive {mine['size'] - base['size']:+d} bytes")
PY
echo
uptime
