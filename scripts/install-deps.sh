#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the fuzz targets (clang with
# its libFuzzer runtime) and the PostgreSQL module with its SQL tests need; does nothing
# when all are present.
set -euo pipefail
packages=(build-essential cmake ninja-build ccache pkg-config git
          libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev rapidjson-dev
          libinchi-dev libtinyxml2-dev libpng-dev clang libclang-rt-14-dev
          postgresql-15 postgresql-server-dev-15 postgresql-client-15)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
