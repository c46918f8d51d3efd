#!/usr/bin/env bash
# Installs every Debian 12 package that the build, the tests and the benchmarks need. Does nothing when
# they are all present. Run as root (or with sudo available).
set -euo pipefail

packages=(build-essential g++ cmake ninja-build pkg-config git
          libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libsodium-dev
          qt6-base-dev clang libclang-rt-14-dev valgrind python3
          # powerhunt-boinc, and the BOINC server, database, web server and clients of boinc/test-e2e.sh
          libboinc-app-dev boinc-client dh-autoreconf make m4 libcurl4-gnutls-dev default-libmysqlclient-dev
          libssl-dev zlib1g-dev libzip-dev nlohmann-json3-dev mariadb-server apache2 libapache2-mod-php php-cli
          php-mysql php-xml php-gd php-mbstring python3-mysqldb)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
# The tests run private instances of MariaDB, Apache and the BOINC client on 127.0.0.1: the system
# services these packages would start (Apache on every address) stay off while installing.
blocker=/usr/sbin/policy-rc.d
added_blocker=0
if [ ! -e "$blocker" ]; then
  printf '#!/bin/sh\nexit 101\n' | "${as_root[@]}" tee "$blocker" >/dev/null && "${as_root[@]}" chmod 755 "$blocker"
  added_blocker=1
fi
status=0
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "${missing[@]}" || status=$?
[ $added_blocker = 0 ] || "${as_root[@]}" rm -f "$blocker"
exit $status
