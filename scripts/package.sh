#!/usr/bin/env bash
# Builds the Debian package build/package/powerhunt_<version>_<arch>.deb: a Release build of the two
# programs (no tests) with Debian's hardening flags, installed under /usr by CPack, dependencies
# from dpkg-shlibdeps. Prints the package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build/package
# Debian's flags (stack protector, fortified calls, read-only relocations bound at start); the Release
# build keeps its own -O3 for the search kernels, which comes after them on the command line. Given on
# the command line, not through the environment, so that they also reach an existing build folder.
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS) -Wl,-z,now"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DPOWERHUNT_TESTS=OFF -DPOWERHUNT_GUI=ON -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  >/dev/null
cmake --build "$build" -j "${POWERHUNT_JOBS:-$(nproc)}"
rm -f "$build"/powerhunt_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/powerhunt_*.deb
