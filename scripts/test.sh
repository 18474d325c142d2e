#!/usr/bin/env bash
# Builds the tree and runs every test; with "asan" or "tsan" runs them under that sanitizer.
# The default run ends with the fuzz targets: every seed and every kept finding replayed (a
# failure fails the run), then a short run of each target from its seeds with a fixed random
# seed, whose findings are printed with their crash files but do not decide the run, since
# what 30 seconds of mutation find differs from machine to machine.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
bash scripts/build.sh "$preset"
ctest --preset "$preset" -j "$(nproc)"
if [ "$preset" = default ]; then
  bash scripts/fuzz.sh replay
  ZOLTA_FUZZ_SEED=1 ZOLTA_FUZZ_REPORT_ONLY=1 bash scripts/fuzz.sh 30
fi
