#!/usr/bin/env bash
# An index build shows its progress where the server's own access methods show theirs:
# while CREATE INDEX runs, a second session sees its row in pg_stat_progress_create_index
# in the phase "building index", with tuples_total the table's rows and tuples_done
# growing towards it.
#   bash postgres/tests/build_progress.sh [BUILD_DIR]     (default build/postgres)
set -euo pipefail
source "$(dirname "$0")/server_test_prelude.sh" "$@"

zolta_pg_install "$module_dir"
zolta_pg_start
port="$ZOLTA_PG_PORT"
work="$ZOLTA_PG_WORK"
failures=0

# 20,000 rows: four copies of the NCI set, read by the client, so that the build lasts
# long enough to be watched.
run_psql -v ON_ERROR_STOP=1 >/dev/null <<SQL
CREATE EXTENSION zolta;
CREATE TABLE lines (smiles text, id text);
\copy lines FROM '$root/tests/data/nci-5k.smi'
CREATE TABLE mols AS SELECT smiles FROM lines, generate_series(1, 4);
ANALYZE mols;
SQL
rows="$(run_psql -c "SELECT count(*) FROM mols")"

(
  run_psql -c "CREATE INDEX mols_idx ON mols USING zolta (smiles) WITH (nthreads = 1)" >"$work/build.log" 2>&1 \
    || echo "the build failed" >>"$work/build.log"
  touch "$work/build.done"
) &
: >"$work/samples"
while [ ! -e "$work/build.done" ]; do
  run_psql -c "SELECT phase, tuples_total, tuples_done FROM pg_stat_progress_create_index
               WHERE relid = 'mols'::regclass" >>"$work/samples" || true
  sleep 0.05
done
wait
if grep -q "failed\|ERROR" "$work/build.log"; then
  fail "the build: $(head -c 300 "$work/build.log")"
fi

# phase|total|done per sample. The server enters the phase just before it calls the
# build, so a sample may catch the instant before the build's first report: 0|0.
building="$(grep -c '^building index|' "$work/samples" || true)"
wrong_total="$(awk -F'|' -v rows="$rows" '$1 == "building index" && $2 != rows && !($2 == 0 && $3 == 0)' "$work/samples" | head -3)"
partway="$(awk -F'|' '$1 == "building index" && $3 > 0 && $3 < $2 { print $3 }' "$work/samples" | sort -un | wc -l)"
if [ "$building" -eq 0 ]; then
  fail "no sample saw the build: $(head -c 300 "$work/samples")"
elif [ -n "$wrong_total" ]; then
  fail "tuples_total is not the table's $rows rows: $wrong_total"
elif [ "$partway" -lt 2 ]; then
  fail "tuples_done did not grow during the build: $(grep '^building index|' "$work/samples" | head -5 | tr '\n' ' ')"
else
  echo "ok: $building samples of the build, tuples_done seen at $partway counts below $rows"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "build progress: all checks passed"
