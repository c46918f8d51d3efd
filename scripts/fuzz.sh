#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 30) from its seed corpus
# in tests/fuzz/corpus/<target>/. New inputs found go to build/fuzz/corpus/<target>/. Fails on the
# first target that finds a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
seconds="${1:-30}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target fuzz_all
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
for target in build/fuzz/tests/fuzz/fuzz_*; do
  name="$(basename "$target")"
  [ -x "$target" ] || continue
  work="$root/build/fuzz/corpus/$name"
  mkdir -p "$work"
  echo "== $name for ${seconds}s"
  status=0
  "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$root/build/fuzz/$name-" \
    "$work" "$root/tests/fuzz/corpus/$name" \
    > "build/fuzz/$name.log" 2>&1 || status=$?
  grep -E '^(stat::number_of_executed_units|SUMMARY|invariant)' "build/fuzz/$name.log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 40 "build/fuzz/$name.log"
    echo "$name found a fault (log: build/fuzz/$name.log)"
    exit 1
  fi
done
