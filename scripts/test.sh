#!/usr/bin/env bash
# Builds and runs every test; this is what CI runs (.ci/run). The stages, each timed:
#   format   the C++ layout of src/, tests/ and bench/ (scripts/format.sh --check)
#   locks    build-clang/  Clang's -Wthread-safety as an error over the targets whose code
#                          carries lock annotations (base/thread_annotations.h)
#   normal   build/        warnings as errors; every test but the long ones
#   package  build/        the Debian package made from it and tested (scripts/package_test.sh)
#   asan     build-asan/   AddressSanitizer and UBSan: the same tests, terminal flows included
#   tsan     build-tsan/   ThreadSanitizer: the archivers' threaded paths (label "threads")
# Every stage that runs tests configures them in, and a stage in which no test runs fails
# (the locks stage builds without them and runs none).
#   KELVA_SKIP_SANITIZE=1  only the format, locks, normal and package stages
#   KELVA_SKIP_TSAN=1      leave out the ThreadSanitizer stage
#   KELVA_JOBS=N           build and test jobs (default: the number of processors)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
jobs=${KELVA_JOBS:-$(nproc)}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
common=(-DKELVA_TESTS=ON -DKELVA_WERROR=ON "${launcher[@]}")
ctest_args=(--output-on-failure --no-tests=error -j"$jobs")

started=$SECONDS
stage() { # name, command...
  local name=$1 t0=$SECONDS
  shift
  echo "==== stage $name"
  "$@"
  echo "==== stage $name done in $(((SECONDS - t0) / 60)) min $(((SECONDS - t0) % 60)) s"
}

# Clang checks the lock annotations that other compilers ignore: only the targets whose
# code carries them (scripts/annotated_targets.py) are built, not tested.
locks() {
  # The lock analysis is the error; Clang's other warnings (it has more than GCC) only show.
  cmake -S "$top" -B "$top/build-clang" -DKELVA_TESTS=OFF -DKELVA_WERROR=OFF "${launcher[@]}" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS=-Wthread-safety -Werror=thread-safety" >/dev/null
  local targets
  targets=$(python3 "$top/scripts/annotated_targets.py" "$top" "$top/build-clang")
  echo "locks:" $targets
  # shellcheck disable=SC2086 # one target a word
  cmake --build "$top/build-clang" -j"$jobs" --target $targets
}

normal() {
  KELVA_BUILD_JOBS=$jobs "$top/scripts/build.sh" "$top/build" "${common[@]}"
  (cd "$top/build" && ctest "${ctest_args[@]}" -LE long)
}

asan() {
  KELVA_BUILD_JOBS=$jobs "$top/scripts/build.sh" "$top/build-asan" "${common[@]}" \
    -DKELVA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  (cd "$top/build-asan" &&
    ASAN_OPTIONS=detect_leaks=1 ctest "${ctest_args[@]}" -LE 'long|no-sanitize')
}

tsan() { # only the archivers (and the write_zero shim a zip2exe test preloads) are built
  cmake -S "$top" -B "$top/build-tsan" "${common[@]}" -DKELVA_TSAN=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$top/build-tsan" -j"$jobs" --target pkzip pkunzip zip2exe write_zero
  (cd "$top/build-tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest "${ctest_args[@]}" -L threads -LE long)
}

stage format "$top/scripts/format.sh" --check
stage locks locks
stage normal normal
stage package "$top/scripts/package_test.sh" "$top/build"
if [ "${KELVA_SKIP_SANITIZE:-0}" != 1 ]; then
  stage asan asan
  [ "${KELVA_SKIP_TSAN:-0}" = 1 ] || stage tsan tsan
fi
echo "==== all stages passed in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
