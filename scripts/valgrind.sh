#!/usr/bin/env bash
# Runs the unit tests (every gtest program and the fuzz replays) under valgrind's
# memcheck, then pkunzip.exe over every hostile archive: any memory error or leak
# (definite or indirect) fails the run.
#   scripts/valgrind.sh [build-dir]      (default: build-valgrind, a normal build)
# Real-terminal and Python tests are left out: they time the programs they drive.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-valgrind}
command -v valgrind >/dev/null || { echo "valgrind is not installed (apt-get install valgrind)"; exit 1; }
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$build" -j2 >/dev/null || exit 1

vg=(valgrind --quiet --error-exitcode=99 --suppressions="$top/scripts/valgrind.supp" --leak-check=full --show-leak-kinds=definite,indirect
    --errors-for-leak-kinds=definite,indirect --track-origins=yes --child-silent-after-fork=yes)
log=$build/valgrind.log
: >"$log"
failed=0 count=0

check() { # name, command...
  local name=$1; shift
  count=$((count + 1))
  if "${vg[@]}" "$@" >>"$log" 2>&1; then
    echo "ok    $name"
  else
    echo "FAIL  $name (see $log)"
    failed=$((failed + 1))
  fi
}

while IFS= read -r t; do
  pushd "$(dirname "$t")" >/dev/null && check "$(basename "$t")" "$t"; popd >/dev/null
done < <(find "$build/tests" -type f -name '*_test' -perm -u+x | sort)
for d in "$top"/tests/fuzz/*/corpus; do
  t=$(basename "$(dirname "$d")")
  check "fuzz_replay_$t" "$build/tests/fuzz/fuzz_replay_$t" "$d" "$top/tests/fuzz/$t/findings"
done

work=$(mktemp -d)
for f in "$top"/tests/hostile/fixtures/*.zip; do
  for mode in -t -vb -d; do
    rm -rf "$work/out" && mkdir "$work/out"
    count=$((count + 1))
    (cd "$work/out" && "${vg[@]}" "$build/bin/pkunzip.exe" $mode "$f" </dev/null >/dev/null 2>>"$log")
    rc=$?
    if [ $rc -eq 99 ] || [ $rc -ge 128 ]; then
      echo "FAIL  pkunzip $mode $(basename "$f") (rc $rc)"
      failed=$((failed + 1))
    fi
  done
done
chmod -R u+rwx "$work" && rm -rf "$work"
echo "valgrind: $count runs, $failed failed"
[ $failed -eq 0 ]
