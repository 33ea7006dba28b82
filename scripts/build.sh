#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh DIR [cmake options...]
# KELVA_BUILD_JOBS sets the parallel jobs (default: the number of processors).
set -euo pipefail
dir=${1:-build}; shift || true
cmake -S "$(dirname "$0")/.." -B "$dir" "$@" >/dev/null
cmake --build "$dir" -j"${KELVA_BUILD_JOBS:-$(nproc)}"
