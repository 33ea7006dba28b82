#!/usr/bin/env bash
# Runs every fuzz target for the given number of seconds (default 600), two at a time,
# niced, then merges what each found into its committed corpus (tests/fuzz/<t>/corpus).
#   scripts/fuzz.sh [seconds] [target...]
# Targets: zipread listing listfile args dos_names deflate64 extract_links update. Builds them with clang and libFuzzer
# in build-fuzz (-DKELVA_FUZZ=ON). A crash or broken invariant is saved in
# tests/fuzz/<t>/findings/ (replayed by the ordinary tests once fixed) and the script
# exits non-zero. Logs and execution counts: build-fuzz/logs/<t>.log.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(zipread listing listfile args dos_names deflate64 extract_links update)
build=$top/build-fuzz
jobs=${KELVA_FUZZ_JOBS:-2}
# Inputs are written and read back on every run: keep that in memory (tmpfs).
export TMPDIR=${KELVA_FUZZ_TMP:-/dev/shm}
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16}

san="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DKELVA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null || exit 1
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}" >/dev/null || exit 1

mkdir -p "$build/logs"
run_one() {
  local t=$1 dir=$top/tests/fuzz/$1 work=$build/work/$1
  rm -rf "$work" && mkdir -p "$work/new" "$dir/findings"
  # Slow inputs (over 10 s) count as hangs; 300 MB is the memory ceiling, as for the
  # programs (ASan keeps few freed blocks, so the figure is the program's own).
  nice -n 10 "$build/tests/fuzz/fuzz_$t" "$work/new" "$dir/corpus" \
    -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=300 \
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$dir/findings/" \
    >"$build/logs/$t.log" 2>&1
  local rc=$?
  # Fold what was new into the committed corpus, keeping it minimal.
  mkdir -p "$work/merged"
  "$build/tests/fuzz/fuzz_$t" -merge=1 -close_fd_mask=3 "$work/merged" "$dir/corpus" "$work/new" \
    >>"$build/logs/$t.merge.log" 2>&1 && rm -rf "$dir/corpus" && mv "$work/merged" "$dir/corpus"
  local execs
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$t.log" | grep -o '[0-9]*$')
  echo "$t: exit $rc, ${execs:-?} executions, corpus $(ls "$dir/corpus" | wc -l) files" |
    tee -a "$build/logs/summary.txt"
  return $rc
}

status=0
pids=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
