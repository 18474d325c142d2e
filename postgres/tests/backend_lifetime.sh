#!/usr/bin/env bash
# One backend, on a server whose backends may map at most 3 GB, runs thousands of
# statements that end by an error or a cancel while the module is at work: an index scan
# of every search type ended by a division by zero elsewhere in the plan or by the
# statement time-out, the same inside PL/pgSQL exception blocks and through a cursor
# fetched in a rolled-back savepoint, an index build, an insert into an index, an import
# and an export ended part-way, and functions ended by the rest of their query. After a
# warm-up of every case, the backend's resident memory must stay within 10% of where it
# was and its open files about as many, its indexed searches must still answer as a sequential
# scan does, and the server must not have warned about anything left behind.
#   bash postgres/tests/backend_lifetime.sh [BUILD_DIR]     (default build/postgres)
set -euo pipefail
source "$(dirname "$0")/server_test_prelude.sh" "$@"

zolta_pg_start_bounded
# The server reads the file itself, and a clone may lie where its user cannot look.
cp "$root/tests/data/nci-5k.smi" "$ZOLTA_PG_WORK/nci-5k.smi"
chmod 644 "$ZOLTA_PG_WORK/nci-5k.smi"

run_psql -v ON_ERROR_STOP=1 >/dev/null <<SQL
CREATE EXTENSION zolta;
CREATE TABLE mols (line text, id integer);
SELECT zolta.importsmiles('mols', 'line', 'id', '$ZOLTA_PG_WORK/nci-5k.smi');
UPDATE mols SET line = split_part(line, E'\t', 1);
CREATE INDEX mols_idx ON mols USING zolta (line);
CREATE TABLE rxns AS SELECT line || '>>' || line AS line, id FROM mols WHERE id <= 2000;
CREATE INDEX rxns_idx ON rxns USING zolta (line zolta.reaction_text_ops);
CREATE TABLE copies (line text, id integer);
CREATE INDEX copies_idx ON copies USING zolta (line);
CREATE TABLE built AS SELECT * FROM mols WHERE id <= 300;
CREATE TABLE checked (line text, id integer CHECK (id <> 77));
CREATE VIEW exported AS SELECT zolta.molfile(line) AS mol, 1 / (id - 150) AS ratio FROM mols WHERE id <= 200;
SQL

# name | statement ending by an error or a cancel; %K% becomes a number that changes each
# time (the row whose division fails), so that the statements end at other rows.
scan_where="1 / (id % 997 - %K%) > -100000"
first_row="1 / (id - id + 0 * %K%) > 0"
small_where="id <= 300 AND 1 / (id - %K% % 300 - 1) > -100000"
cases=(
  "sub scan|SELECT count(*) FROM mols WHERE line OPERATOR(zolta.@) ('c1ccccc1', '')::zolta.sub AND $scan_where"
  "exact scan|SELECT count(*) FROM mols WHERE line OPERATOR(zolta.@) ('CC1=CC(=O)C=CC1=O', 'TAU')::zolta.exact AND $first_row"
  "smarts scan|SELECT count(*) FROM mols WHERE line OPERATOR(zolta.@) ('[#6]~[#7]', '')::zolta.smarts AND $scan_where"
  "formula scan|SELECT count(*) FROM mols WHERE line OPERATOR(zolta.@) ('>=', 'C6 H6')::zolta.formula AND $scan_where"
  "rexact scan|SELECT count(*) FROM rxns WHERE line OPERATOR(zolta.@) ('CC1=CC(=O)C=CC1=O>>CC1=CC(=O)C=CC1=O', '')::zolta.rexact AND $first_row"
  "mass scan|SELECT count(*) FROM mols WHERE line OPERATOR(zolta.>) '150'::zolta.mass AND $scan_where"
  "sim scan|SELECT count(*) FROM mols WHERE line OPERATOR(zolta.@) (0.05, 1, 'c1ccccc1O', '')::zolta.sim AND $scan_where"
  "rsub scan|SELECT count(*) FROM rxns WHERE line OPERATOR(zolta.@) ('C>>C', '')::zolta.rsub AND $scan_where"
  "rsmarts scan|SELECT count(*) FROM rxns WHERE line OPERATOR(zolta.@) ('[#6]>>[#6]', '')::zolta.rsmarts AND $scan_where"
  "sub scan cancelled|SET statement_timeout = '15ms'; SELECT count(*) FROM mols WHERE line OPERATOR(zolta.@) ('C', '')::zolta.sub AND pg_sleep(0.0005 + 0 * %K%) IS NOT NULL; RESET statement_timeout"
  "scans in exception blocks|DO \$\$ BEGIN FOR k IN 1..5 LOOP BEGIN PERFORM count(*) FROM mols WHERE line OPERATOR(zolta.@) ('c1ccccc1', '')::zolta.sub AND 1 / (id % 997 - (%K% + k) % 997) > -100000; EXCEPTION WHEN division_by_zero THEN NULL; END; END LOOP; END \$\$"
  "cursor fetched in a rolled-back savepoint|BEGIN; DECLARE c CURSOR FOR SELECT id FROM mols WHERE line OPERATOR(zolta.@) ('c1ccccc1', '')::zolta.sub AND $scan_where; SAVEPOINT s; FETCH ALL FROM c; ROLLBACK TO s; COMMIT"
  "index build|CREATE INDEX broken_idx ON built USING zolta ((line || left((1 / (id - %K% % 300 - 1))::text, 0)))"
  "insert into an index|INSERT INTO copies SELECT line, id FROM mols WHERE $small_where"
  "import|SELECT zolta.importsmiles('checked', 'line', 'id', '$ZOLTA_PG_WORK/nci-5k.smi')"
  "export|SELECT zolta.exportsdf('exported', 'mol', 'ratio', '$ZOLTA_PG_WORK/exported.sdf')"
  "functions|SELECT zolta.cansmiles(line), zolta.checkmolecule(line), zolta.fingerprint(line, 'sub'), zolta.gross(line) FROM mols WHERE $small_where"
  "match functions|SET enable_indexscan = off; SET enable_bitmapscan = off; SELECT count(*) FROM mols WHERE line OPERATOR(zolta.@) ('c1ccccc1', '')::zolta.sub AND $scan_where; RESET enable_indexscan; RESET enable_bitmapscan"
)

# rounds of every case: the warm-up fills what the backend keeps on purpose (kept engines
# and sessions, plans, caches); the soak then has to leave the memory where it was.
warmup_rounds=20
soak_rounds=80

script="$ZOLTA_PG_WORK/soak.sql"
rss="SELECT 'rss=' || substring(pg_read_file('/proc/self/status') from 'VmRSS:\\s*([0-9]+)');
SELECT 'files=' || count(*) FROM pg_ls_dir('/proc/self/fd');"
search="SELECT 'answer=' || count(*) FROM mols WHERE line OPERATOR(zolta.@) ('c1ccccc1', '')::zolta.sub;"
{
  echo "SET enable_seqscan = off;"
  echo "SET client_min_messages = error;"
  k=0
  for round in $(seq 1 $((warmup_rounds + soak_rounds))); do
    for entry in "${cases[@]}"; do
      k=$((k + 1))
      statement="${entry#*|}"
      echo "${statement//%K%/$((k % 997))};"
    done
    [ "$round" -ne "$warmup_rounds" ] || { echo "$rss"; echo "$search"; }
  done
  echo "$rss"
  echo "$search"
  echo "SET enable_indexscan = off; SET enable_bitmapscan = off;"
  echo "SELECT 'sequential=' || count(*) FROM mols WHERE line OPERATOR(zolta.@) ('c1ccccc1', '')::zolta.sub;"
} >"$script"
chmod 644 "$script"

start="$(now_ms)"
output="$(run_psql -f "$script" 2>&1 || true)"
elapsed=$(($(now_ms) - start))
statements=$(((warmup_rounds + soak_rounds) * ${#cases[@]}))
mapfile -t rss_kb < <(sed -n 's/^rss=//p' <<<"$output")
mapfile -t answers < <(sed -n 's/^answer=//p' <<<"$output")
mapfile -t files < <(sed -n 's/^files=//p' <<<"$output")
sequential="$(sed -n 's/^sequential=//p' <<<"$output")"
echo "$statements statements in $elapsed ms; resident ${rss_kb[*]:-?} kB; open files ${files[*]:-?}; answers ${answers[*]:-?}, sequential ${sequential:-?}"

if [ "${#rss_kb[@]}" -ne 2 ] || [ "${#answers[@]}" -ne 2 ] || [ -z "$sequential" ]; then
  fail "the backend did not answer to the end: $(tail -n 3 <<<"$output" | head -c 600)"
else
  [ "${rss_kb[1]}" -le $((rss_kb[0] * 11 / 10)) ] ||
    fail "the backend grew from ${rss_kb[0]} kB to ${rss_kb[1]} kB"
  # The server's own file cache may open a relation fork or two that a table grew into;
  # a file left open per failed statement would be one for each of the rounds.
  [ "${files[1]}" -le $((files[0] + soak_rounds / 10)) ] ||
    fail "the backend's open files went from ${files[0]} to ${files[1]}"
  [ "${answers[1]}" = "$sequential" ] && [ "${answers[0]}" = "$sequential" ] ||
    fail "the indexed search answered ${answers[*]}, a sequential scan $sequential"
fi
# Every case must have ended by its error or its cancel, never by one of the module's.
for expected in "division by zero" "canceling statement due to statement timeout" "violates check constraint"; do
  grep -q "$expected" <<<"$output" || fail "no statement ended with: $expected"
done
if grep -qi "unknown error\|unknown exception" <<<"$output"; then
  fail "a statement ended with an unknown error: $(grep -i -m 3 'unknown error\|unknown exception' <<<"$output")"
fi
if grep -qi "leak\|cleaning up\|not owned by resource owner" "$ZOLTA_PG_WORK/server.log"; then
  fail "the server warned: $(grep -i -m 3 'leak\|cleaning up\|not owned by resource owner' "$ZOLTA_PG_WORK/server.log")"
fi

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "all passed"
