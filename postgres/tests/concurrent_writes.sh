#!/usr/bin/env bash
# Searches while two sessions insert single rows into an indexed table, each row its own
# transaction (their structures wait in the index's pending area, which fills and has its
# bits set again and again): in every repeatable-read snapshot, each search through the
# index counts the rows that a sequential scan counts in the same snapshot.
#   bash postgres/tests/concurrent_writes.sh [BUILD_DIR]     (default build/postgres)
set -euo pipefail
source "$(dirname "$0")/server_test_prelude.sh" "$@"
source "$root/postgres/tests/search_equality_lib.sh"

zolta_pg_install "$module_dir"
zolta_pg_start
port="$ZOLTA_PG_PORT"
zolta_eq_load_fixture "$port" 3000
[ "$(zolta_eq_index_method "$port")" = zolta ] || { echo "skipped: no zolta access method"; exit 0; }

zolta_eq_psql "$port" -c "CREATE TABLE late AS SELECT * FROM mols WHERE id > 1500" -c "DELETE FROM mols WHERE id > 1500"
zolta_eq_create_indexes "$port" mols
zolta_eq_psql "$port" <<'SQL'
CREATE FUNCTION counted(condition text, through_index boolean) RETURNS bigint LANGUAGE plpgsql AS $$
DECLARE
    n bigint;
BEGIN
    PERFORM set_config('enable_seqscan', CASE WHEN through_index THEN 'off' ELSE 'on' END, true);
    PERFORM set_config('enable_indexscan', CASE WHEN through_index THEN 'on' ELSE 'off' END, true);
    PERFORM set_config('enable_bitmapscan', 'off', true);
    EXECUTE 'SELECT count(*) FROM mols WHERE ' || condition INTO n;
    RETURN n;
END
$$;
SQL

# Paced, so that the searches run while the rows come in.
for w in 0 1; do
  zolta_eq_psql "$port" -Atc "SELECT format('INSERT INTO mols VALUES (%s, %L); SELECT pg_sleep(0.04);', id, smiles)
      FROM late WHERE id % 2 = $w ORDER BY id" >"$ZOLTA_PG_WORK/writer$w.sql"
  zolta_eq_psql "$port" -o /dev/null -f "$ZOLTA_PG_WORK/writer$w.sql" >"$ZOLTA_PG_WORK/writer$w.log" 2>&1 &
done

rounds=0
while :; do
  rows="$(zolta_eq_psql "$port" -Atc "SELECT count(*) FROM mols")"
  out="$(zolta_eq_psql "$port" -At <<'SQL'
BEGIN ISOLATION LEVEL REPEATABLE READ;
SELECT c, counted(c, true), counted(c, false) FROM unnest(ARRAY[
    $c$smiles OPERATOR(zolta.@) ROW('c1ccccc1', '')::zolta.sub$c$,
    $c$smiles OPERATOR(zolta.@) ROW('C(=O)N', '')::zolta.sub$c$,
    $c$smiles OPERATOR(zolta.@) ROW('[OX2H]c', '')::zolta.smarts$c$,
    $c$smiles OPERATOR(zolta.@) ROW('CC(=O)O', '')::zolta.exact$c$,
    $c$smiles OPERATOR(zolta.@) ROW(0.4, 1, 'c1ccccc1O', '')::zolta.sim$c$,
    $c$smiles OPERATOR(zolta.@) ROW(0.6, 1, 'CC(=O)Nc1ccccc1', '')::zolta.sim$c$]) c;
COMMIT;
SQL
)"
  rounds=$((rounds + 1))
  echo "$out" | awk -F'|' '$2 != $3 { print "differs: " $0; bad = 1 } END { exit bad }' ||
    zolta_eq_fail "round $rounds, $rows rows: the index and the sequential scan count different rows"
  [ "$rows" -lt 3000 ] || break
  [ "$rounds" -lt 200 ] || zolta_eq_fail "the writers did not finish"
done
wait
if grep -h ERROR "$ZOLTA_PG_WORK"/writer*.log; then
  zolta_eq_fail "a writer failed"
fi
[ "$(zolta_eq_psql "$port" -Atc "SELECT count(*) FROM mols")" = 3000 ] || zolta_eq_fail "rows are missing"
echo "ok: $rounds rounds of searches while 1500 single-row inserts came in, each equal to a sequential scan"
