#!/usr/bin/env bash
# Builds the program and runs every test. The build preset comes from POWERHUNT_PRESET (release by
# default; asan builds with AddressSanitizer and UndefinedBehaviorSanitizer, tsan with ThreadSanitizer).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${POWERHUNT_PRESET:-release}"
jobs="$(nproc)"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:${TSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "build/$preset" --output-on-failure -j "$jobs" --timeout 600
