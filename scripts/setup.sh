#!/usr/bin/env bash
# Installs every Debian 12 package that the build, the tests and the benchmarks need. Does nothing when
# they are all present. Run as root (or with sudo available).
set -euo pipefail

packages=(build-essential g++ cmake ninja-build pkg-config git
          libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libsodium-dev
          qt6-base-dev clang libclang-rt-14-dev valgrind python3)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "${missing[@]}"
