#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Kelva need.
# Asks apt only when something is missing, so a ready machine starts at once.
set -euo pipefail
packages=(
  build-essential cmake pkg-config dpkg-dev man-db lintian
  libncurses-dev libdeflate-dev libisal-dev zlib1g-dev liblzma-dev libzstd-dev libbz2-dev libarchive-dev nettle-dev
  libgtest-dev googletest
  tmux python3 libarchive-tools clang libclang-rt-dev valgrind time
  7zip zip unzip zstd
  ccache clang-format
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
