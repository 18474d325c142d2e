#!/usr/bin/env bash
# Speed of the SQL functions on a throwaway cluster (one backend, so one core): loading
# ../shared/data/znp.50k.smi.gz with importsmiles, and cansmiles over the loaded table.
# Each figure is the median of REPEATS runs (default 5), in rows per second.
#   bash postgres/bench/pg_bench.sh [BUILD_DIR]     (a Release build: build/ or build-bench/)
set -euo pipefail
# The module is installed into directories shared by every checkout on the machine.
if [ -z "${ZOLTA_PG_LOCKED:-}" ] && command -v flock >/dev/null; then
  exec env ZOLTA_PG_LOCKED=1 flock -o /tmp/zolta-pg-install.lock "$0" "$@"
fi
root="$(cd "$(dirname "$0")/../.." && pwd)"
module_dir="$(cd "${1:-$root/build/postgres}" && pwd)"
repeats="${REPEATS:-5}"
source "$root/postgres/tools/pg_cluster.sh"

data="$root/../shared/data/znp.50k.smi.gz"
[ -f "$data" ] || data="$root/tests/data/znp.50k.smi.gz"
zolta_pg_install "$module_dir"
zolta_pg_start
cp "$data" "$ZOLTA_PG_WORK/znp.smi.gz"
[ "$(id -u)" -ne 0 ] || chown postgres: "$ZOLTA_PG_WORK/znp.smi.gz"
psql=("$ZOLTA_PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$ZOLTA_PG_WORK" -p "$ZOLTA_PG_PORT" -U postgres -d postgres)
"${psql[@]}" -c "CREATE EXTENSION zolta" -c "CREATE TABLE znp (smiles text, name text)"

has_import="$("${psql[@]}" -Atc "SELECT to_regprocedure('zolta.importsmiles(text,text,text,text)') IS NOT NULL")"
seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N); echo "$end - $start" | bc; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

load() {
  if [ "$has_import" = t ]; then
    "${psql[@]}" -c "TRUNCATE znp" -c "SELECT zolta.importsmiles('znp', 'smiles', 'name', '$ZOLTA_PG_WORK/znp.smi.gz')"
  else
    "${psql[@]}" -c "TRUNCATE znp" -c "\\copy znp (smiles) FROM PROGRAM 'zcat $data'"
  fi
}

rows=50000
if [ "$has_import" = t ]; then
  times=$(for _ in $(seq "$repeats"); do seconds load; done)
  echo "importsmiles: $(echo "$times" | median | awk -v n=$rows '{ printf "%.0f rows/s (median %.3f s)", n / $1, $1 }')"
else
  echo "importsmiles: not built yet; the table is loaded with COPY"
  load
fi
rows=$("${psql[@]}" -Atc "SELECT count(*) FROM znp")
times=$(for _ in $(seq "$repeats"); do seconds "${psql[@]}" -c "SELECT count(zolta.cansmiles(smiles)) FROM znp"; done)
echo "cansmiles: $(echo "$times" | median | awk -v n="$rows" '{ printf "%.0f rows/s (median %.3f s)", n / $1, $1 }')"
