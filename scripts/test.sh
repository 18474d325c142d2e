#!/usr/bin/env bash
# Builds the tree and runs every test; with "asan" or "tsan" runs them under that sanitizer.
# The default run ends with a short run of every fuzz target from its seeds with a fixed
# random seed (scripts/fuzz.sh 30); a finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
bash scripts/build.sh "$preset"
ctest --preset "$preset" -j "$(nproc)"
if [ "$preset" = default ]; then
  ZOLTA_FUZZ_SEED=1 bash scripts/fuzz.sh 30
fi
