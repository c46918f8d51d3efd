#!/usr/bin/env bash
# Times a whole general-search item through powerhunt-cli in a scratch folder, RUNS times (default 5),
# and prints each wall time and the median. The item finds 144^5 = 27^5 + 84^5 + 110^5 + 133^5.
# Usage: bench/general/end_to_end.sh BUILD_DIR [RUNS] [LINE]
set -euo pipefail
build="${1:?build folder}"
runs="${2:-5}"
line="${3:-SUM=5,2,150,1,4,0,2,0}"
cli="$build/ui/console/powerhunt-cli"
folder="$(mktemp -d /tmp/powerhunt-e2e-XXXXXX)"
trap 'rm -rf "$folder"' EXIT
# The first start detects the processor; do it outside the timed runs.
"$cli" -W "$folder" >/dev/null 2>&1 || true
times=()
for ((i = 0; i < runs; ++i)); do
  rm -f "$folder/SOLUTION.TXT" "$folder"/S*-*.*
  "$cli" -W "$folder" add "$line" >/dev/null
  t0=$(date +%s.%N)
  "$cli" -W "$folder" >"$folder/out.txt" 2>&1
  t1=$(date +%s.%N)
  grep -q '^New result: (5,1,4) 144=133+110+84+27' "$folder/out.txt" || [ "$line" != "SUM=5,2,150,1,4,0,2,0" ] ||
    { echo "the known identity was not reported" >&2; exit 1; }
  times+=("$(echo "$t1 - $t0" | bc -l)")
  printf 'run %d: %.3f s\n' "$((i + 1))" "${times[-1]}"
done
printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "median of %d runs: %.3f s\n", NR, a[int((NR+1)/2)]}'
