#!/usr/bin/env bash
# Installs what is missing, then configures and builds a preset (default: "default"); with
# targets after the preset, builds only those and what they link.
# Usage: scripts/build.sh [PRESET [TARGET...]]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
shift || true
bash scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD"
cmake --preset "$preset" >/dev/null
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
cmake --build --preset "$preset" -j "$(nproc)" "${targets[@]}"
