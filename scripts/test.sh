#!/usr/bin/env bash
# Builds the tree and runs every test; with "asan" or "tsan" runs them under that sanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
bash scripts/build.sh "$preset"
ctest --preset "$preset" -j "$(nproc)"
