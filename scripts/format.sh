#!/bin/sh
# The C++ layout of src/, tests/ and bench/ (.clang-format, clang-format 14).
#   scripts/format.sh           rewrites every file that is not laid out so
#   scripts/format.sh --check   changes nothing; lists such files and fails (exit 1)
set -eu
cd "$(dirname "$0")/.."
CLANG_FORMAT=${CLANG_FORMAT:-clang-format-14}
files=$(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
case "${1:-}" in
--check)
    bad=0
    for f in $files; do
        if ! "$CLANG_FORMAT" --dry-run --Werror "$f" >/dev/null 2>&1; then
            echo "not formatted: $f"
            bad=1
        fi
    done
    exit $bad
    ;;
"")
    for f in $files; do
        "$CLANG_FORMAT" -i "$f"
    done
    ;;
*)
    echo "usage: scripts/format.sh [--check]" >&2
    exit 2
    ;;
esac
