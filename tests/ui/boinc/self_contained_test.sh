#!/usr/bin/env bash
# The app version folder (powerhunt-boinc and the libraries beside it) needs from the host only the C
# and C++ run-time libraries, which every host with the BOINC client has (the client links them).
# Usage: self_contained_test.sh APP_FOLDER
set -euo pipefail
folder=$(cd "$1" && pwd)
host_libraries='^(linux-vdso\.so\.1|ld-linux-x86-64\.so\.2|libc\.so\.6|libm\.so\.6|libstdc\+\+\.so\.6|libgcc_s\.so\.1|libpthread\.so\.0|libdl\.so\.2|librt\.so\.1)$'
# A clean environment: no LD_LIBRARY_PATH may hide a missing library.
listing=$(env -i "$(command -v ldd)" "$folder/powerhunt-boinc")
echo "$listing"
status=0
while read -r name arrow path _; do
  [ -n "$name" ] || continue
  case "$name" in /*) name=$(basename "$name") ;; esac
  [ "$arrow" = "=>" ] || path=$name
  if [ "$path" = "not" ]; then echo "missing: $name"; status=1; continue; fi
  case "$path" in "$folder"/*) continue ;; esac
  [[ $name =~ $host_libraries ]] || { echo "from the host but not in every BOINC client's host: $name ($path)"; status=1; }
done <<<"$listing"
exit $status
