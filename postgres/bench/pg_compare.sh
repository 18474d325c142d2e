#!/usr/bin/env bash
# cansmiles over ../shared/data/znp.50k.smi.gz with two builds of the module at the same
# moment, on one throwaway cluster: the module of NEW_DIR serves the extension, the one of
# OLD_DIR a schema "baseline" of its own (its functions name the file by its path, and the
# schema has copies of the configuration tables). Runs alternate old, new, each one query in
# a new backend, REPEATS times (default 5); figures are medians in rows per second. A second
# pair calls cansmiles as often on a one-atom molecule: the cost of the call itself.
#   bash postgres/bench/pg_compare.sh OLD_DIR [NEW_DIR]
set -euo pipefail
if [ -z "${ZOLTA_PG_LOCKED:-}" ] && command -v flock >/dev/null; then
  exec env ZOLTA_PG_LOCKED=1 flock /tmp/zolta-pg-install.lock "$0" "$@"
fi
root="$(cd "$(dirname "$0")/../.." && pwd)"
old_dir="$(cd "$1" && pwd)"
new_dir="$(cd "${2:-$root/build/postgres}" && pwd)"
repeats="${REPEATS:-5}"
source "$root/postgres/tools/pg_cluster.sh"

data="$root/../shared/data/znp.50k.smi.gz"
[ -f "$data" ] || data="$root/tests/data/znp.50k.smi.gz"
zolta_pg_install "$new_dir"
zolta_pg_start
# The server must be able to read the baseline module wherever it lies.
install -m 755 "$old_dir/zolta.so" "$ZOLTA_PG_WORK/baseline.so"
psql=("$ZOLTA_PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$ZOLTA_PG_WORK" -p "$ZOLTA_PG_PORT" -U postgres -d postgres)
"${psql[@]}" -c "CREATE EXTENSION zolta" -c "CREATE TABLE znp (smiles text, name text)" \
  -c "\\copy znp (smiles) FROM PROGRAM 'zcat $data'" \
  -c "CREATE SCHEMA baseline" \
  -c "CREATE TABLE baseline.zolta_config AS SELECT * FROM zolta.zolta_config" \
  -c "CREATE TABLE baseline.zolta_tau_config AS SELECT * FROM zolta.zolta_tau_config" \
  -c "CREATE FUNCTION baseline.cansmiles(text) RETURNS text AS '$ZOLTA_PG_WORK/baseline.so', 'cansmiles' LANGUAGE C STRICT IMMUTABLE"
rows=$("${psql[@]}" -Atc "SELECT count(*) FROM znp")

seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N); echo "$end - $start" | bc; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
rate() { median | awk -v n="$rows" '{ printf "%.0f rows/s (median %.3f s)", n / $1, $1 }'; }
# label, then the two queries (old, new) that each call cansmiles once per row.
compare() {
  local old_times="" new_times="" _
  for _ in $(seq "$repeats"); do
    old_times+="$(seconds "${psql[@]}" -c "$2")"$'\n'
    new_times+="$(seconds "${psql[@]}" -c "$3")"$'\n'
  done
  echo "$1, old build: $(printf '%s' "$old_times" | rate)"
  echo "$1, new build: $(printf '%s' "$new_times" | rate)"
}
compare "cansmiles over the table" "SELECT count(baseline.cansmiles(smiles)) FROM znp" \
  "SELECT count(zolta.cansmiles(smiles)) FROM znp"
# The cost of a call itself: the same number of calls on a one-atom molecule.
compare "cansmiles('C') as often" "SELECT count(baseline.cansmiles(pg_catalog.left('C', i))) FROM generate_series(1, $rows) AS i" \
  "SELECT count(zolta.cansmiles(pg_catalog.left('C', i))) FROM generate_series(1, $rows) AS i"
