#!/usr/bin/env bash
# Instructions spent in the kernels themselves (self cost) by one benchmark under callgrind (deterministic, unlike timings
# on a shared machine). Each benchmark runs a single iteration under valgrind.
# Usage: bench/general/instructions.sh BENCH_BINARY FILTER [FUNCTION_REGEX]
set -euo pipefail
binary="${1:?benchmark binary}"
filter="${2:?benchmark filter}"
pattern="${3:-Kernel<}"
out="$(mktemp /tmp/powerhunt-callgrind-XXXXXX)"
trap 'rm -f "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out" \
  "$binary" --benchmark_filter="$filter" --benchmark_min_time=0.000001 >/dev/null 2>&1
callgrind_annotate "$out" 2>/dev/null |
  awk -v pattern="$pattern" '$0 ~ pattern {gsub(",", "", $1); total += $1} END {print total " instructions"}'
