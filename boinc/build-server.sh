#!/usr/bin/env bash
# Builds the BOINC server from its source archive into a fixed folder, once: a built tree is reused
# (configure writes its own path into it, so it cannot move).
# Usage: build-server.sh [SOURCE_ARCHIVE] — default $BOINC_SOURCE, else ../shared/vendor/… beside
# the project. The tree goes to $BOINC_SERVER_TREE (default /var/tmp/powerhunt-boinc-server).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source=${1:-${BOINC_SOURCE:-$here/../../shared/vendor/boinc-server_release-1.6.2.tar.gz}}
tree=${BOINC_SERVER_TREE:-/var/tmp/powerhunt-boinc-server}
jobs=${BOINC_BUILD_JOBS:-4}

if [ -x "$tree/tools/create_work" ] && [ -x "$tree/sched/script_validator" ] && [ -e "$tree/.powerhunt-built" ]; then
  echo "BOINC server: reusing the tree built in $tree"
  exit 0
fi
if [ ! -r "$source" ]; then
  echo "BOINC server source not found: $source (set BOINC_SOURCE)" >&2
  exit 3
fi
echo "BOINC server: building $source in $tree"
rm -rf "$tree"
mkdir -p "$tree"
tar -xzf "$source" -C "$tree" --strip-components=1  # the archive's one top folder
cd "$tree"
log=$tree/build.log
# The library rules start a second make on the same library: build them in order first.
{ ./_autosetup && ./configure --disable-client --disable-manager && make -C lib libboinc.la && make -C lib &&
    make -C sched libsched.la && make -j"$jobs"; } >"$log" 2>&1 || { tail -40 "$log" >&2; echo "BOINC server build failed; see $log" >&2; exit 1; }
touch .powerhunt-built
echo "BOINC server: built"
