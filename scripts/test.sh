#!/usr/bin/env bash
# Builds and runs every test: the normal build, its Debian package, then the same
# tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
jobs=$(nproc)

"$top/scripts/build.sh" "$top/build"
(cd "$top/build" && ctest --output-on-failure -j"$jobs")
"$top/scripts/package_test.sh" "$top/build"

if [ "${KELVA_SKIP_SANITIZE:-0}" != 1 ]; then
  "$top/scripts/build.sh" "$top/build-asan" -DKELVA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  (cd "$top/build-asan" && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$jobs" -LE no-sanitize)
fi
