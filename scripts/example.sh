#!/usr/bin/env bash
# Builds the console program and runs the main job on the example work folder: a copy of
# examples/work in build/example-work, so that the repository's copy stays as shipped.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target powerhunt-cli
rm -rf build/example-work
cp -r examples/work build/example-work
./build/release/ui/console/powerhunt-cli -W build/example-work
echo "--- results file (build/example-work/SOLUTION.TXT) ---"
cat build/example-work/SOLUTION.TXT 2>/dev/null || echo "(no results)"
