#!/usr/bin/env bash
# Throughput of powerhunt-cli --workers: each item is split over N workers (N = 1, 2, 4, 8 and one
# per allowed processor by default) and run to its end in a scratch folder; prints the wall time,
# the values per second, the speed-up against one worker, and whether the findings are exactly
# those of the one-worker run. The workers run at priority 9 (ordinary nice 0) so that other loads
# on the machine shift the figures less than the idle class would; the load average is printed
# with each row.
# Usage: bench/workers/workers.sh BUILD_DIR ["N N …"] [LINE …]
set -euo pipefail
build="${1:?build folder}"
all=$(nproc)
counts="${2:-1 2 4 8 $all}"
shift $(( $# >= 2 ? 2 : $# ))
lines=("$@")
# Mode Same (1) for SUM: in mode Best each part starts with the item's n, and may report solutions the
# whole item passes over once it has lowered n. ADD at values where the search, not the syncing of
# the results file after every value, takes the time.
[ ${#lines[@]} -gt 0 ] || lines=(SUM=5,2,3000,1,4,1,2,0 ADD=4,2800,3000,3,64)
cli="$build/ui/console/powerhunt-cli"
scratch="$(mktemp -d /tmp/powerhunt-workers-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
export XDG_RUNTIME_DIR="$scratch" XDG_CONFIG_HOME="$scratch/config"

# The findings of a run: every line of the workers' results files but the stamps and the lines that
# report a finished value, sorted.
findings() { cat "$1"/worker-*/SOLUTION.TXT 2>/dev/null | tr -d '\r' | grep -v -e '^\[' -e ' done in ' | sort; }

printf '%-28s %4s %9s %12s %8s %9s %s\n' item workers seconds values/s speed-up findings load
for line in "${lines[@]}"; do
  fields=${line#*=}
  IFS=, read -r _ b c _ <<<"$fields"
  start=$b end=$c  # the second and third fields, in every kind
  values=$(( end - start ))
  one=""
  for n in $counts; do
    folder="$scratch/run-$n"
    rm -rf "$folder" && mkdir -p "$folder"
    # A processor description, so that no run spends its first two seconds measuring the clock.
    printf 'CpuType=8\r\nCpuSpeed=1000\r\nCpus=%d\r\nPriority=9\r\n' "$all" >"$folder/POWERHUNT.INI"
    "$cli" -W "$folder" --workers "$n" split "$line" "$n" >/dev/null
    load=$(cut -d' ' -f1 /proc/loadavg)
    t0=$(date +%s.%N)
    "$cli" -W "$folder" --workers "$n" >"$folder/out.txt" 2>&1
    t1=$(date +%s.%N)
    seconds=$(echo "$t1 - $t0" | bc -l)
    findings "$folder" >"$folder/findings.txt"
    if [ -z "$one" ]; then one=$seconds; cp "$folder/findings.txt" "$scratch/findings-one.txt"; fi
    same=identical
    cmp -s "$folder/findings.txt" "$scratch/findings-one.txt" || same=DIFFERENT
    printf '%-28s %4d %9.2f %12.1f %8.2f %9s %s\n' "$line" "$n" "$seconds" "$(echo "$values / $seconds" | bc -l)" \
      "$(echo "$one / $seconds" | bc -l)" "$same($(wc -l <"$folder/findings.txt"))" "$load"
  done
done
