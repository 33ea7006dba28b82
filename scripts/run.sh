#!/usr/bin/env bash
# Builds Kelva and starts it from its own directory, beside the three archivers.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh" "$top/build" -DKELVA_TESTS=OFF
cd "$top/build/bin"
exec ./kelva.exe
