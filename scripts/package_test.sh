#!/usr/bin/env bash
# Builds the Debian package (cpack -G DEB) of a build tree and checks it as a clean
# machine would get it:
#   - lintian finds no error in it (its warnings and notes are printed);
#   - its Depends name the package of every shared library the programs load;
#   - its files, unpacked into a temporary root (dpkg -x), run: tests/install/test_installed.py
#     starts kelva from PATH under tmux at 80 x 25 (main menu, a Zip, Quit) and round-trips
#     files through pkzip, pkunzip and zip2exe from PATH.
#   scripts/package_test.sh [build-dir]      (default: build, built already)
# Any failure ends the script with a message and a non-zero exit code.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
fail() { echo "package_test: FAIL: $*" >&2; exit 1; }

rm -f "$build"/kelva_*.deb
(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack -G DEB did not build the package"
debs=("$build"/kelva_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one kelva_*.deb in $build"
deb=${debs[0]}
echo "package_test: $(basename "$deb")"

# Debian's own checks: an error fails the stage; warnings and notes are shown.
command -v lintian >/dev/null || fail "lintian is not installed (scripts/deps.sh installs it)"
lintian_status=0
lintian_log=$(lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1) || lintian_status=$?
[ -z "$lintian_log" ] || echo "$lintian_log" | sed 's/^/package_test: lintian: /'
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors in $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "the package has no Depends"
echo "package_test: Depends: $depends"

# An 8-character name is its own 8.3 name, never an alias that shifts when others add
# similar names beside it (kelva.exe finds its archivers by its start directory's DOS form).
root=$(mktemp -d "${TMPDIR:-/tmp}/XXXXXXXX")
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"

# Every library a program loads must come from a package the Depends line names.
dep_names=" $(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*//; s/ //g' | tr '\n' ' ') "
owner_of() { # the package that holds a library file, by either spelling of a merged /usr
  local path=$1 alt
  case $path in /usr/*) alt=${path#/usr} ;; *) alt=/usr$path ;; esac
  { dpkg -S "$path" 2>/dev/null || dpkg -S "$alt" 2>/dev/null || true; } | head -n1 | cut -d: -f1
}
for program in "$root"/usr/lib/kelva/*.exe "$root"/usr/bin/kelva; do
  needed=$(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }')
  [ -n "$needed" ] || fail "$(basename "$program") names no shared library"
  for soname in $needed; do
    path=$(ldd "$program" | awk -v s="$soname" '$1 == s && $2 == "=>" { print $3 }')
    [ -n "$path" ] || fail "$(basename "$program") needs $soname, which is not found"
    owner=$(owner_of "$path")
    [ -n "$owner" ] || fail "$(basename "$program") needs $path, which no package holds"
    case $dep_names in
      *" $owner "*) ;;
      *) fail "$(basename "$program") needs $soname from $owner, which Depends leaves out" ;;
    esac
  done
done

KELVA_INSTALL_PREFIX=$root/usr python3 "$top/tests/install/test_installed.py" ||
  fail "the unpacked package does not work"
echo "package_test: ok"
