#!/usr/bin/env bash
# An index on an unlogged table is itself unlogged, with unlogged shadow tables. After an
# immediate stop of the postmaster the server empties every unlogged table and puts the
# index's initialisation fork, written by its empty build, in place of the index: the
# table, its shadow tables and its index come back empty and consistent. Searches through
# the index then find nothing, and once rows are inserted again (one at a time and many
# at once) every search type returns through the index the rows of a sequential scan. A
# logged table's index beside it keeps its rows. The structure check finds every index
# sound before the crash, after it and once refilled. The cluster runs with
# wal_consistency_checking = generic, so recovery also checks the replayed pages.
#   bash postgres/tests/unlogged_crash.sh [BUILD_DIR]     (default build/postgres)
set -euo pipefail
source "$(dirname "$0")/server_test_prelude.sh" "$@"
source "$root/postgres/tests/search_equality_lib.sh"
source "$root/postgres/tests/structure_check_lib.sh"

options="-c wal_consistency_checking=generic"
zolta_pg_install "$module_dir"
ZOLTA_PG_OPTIONS="$options" zolta_pg_start
port="$ZOLTA_PG_PORT"
zolta_eq_load_fixture "$port" 600
[ "$(zolta_eq_index_method "$port")" = zolta ] || zolta_eq_fail "the zolta access method is missing"
zolta_check_install "$port"

# The unlogged copies: the names tell the queries which table holds reactions.
zolta_eq_psql "$port" -c "CREATE UNLOGGED TABLE mols_unlogged (id int PRIMARY KEY, smiles text)" \
  -c "INSERT INTO mols_unlogged SELECT * FROM mols" \
  -c "CREATE UNLOGGED TABLE rxns_unlogged (id int PRIMARY KEY, rxn text)" \
  -c "INSERT INTO rxns_unlogged SELECT * FROM rxns"
zolta_eq_create_indexes "$port" mols rxns mols_unlogged rxns_unlogged

persistence="$(zolta_eq_psql "$port" -Atc "SELECT string_agg(DISTINCT c.relpersistence::text, ',')
  FROM zolta.zolta_shadow_tables s JOIN pg_class c ON c.oid = s.shadow_table::oid
  JOIN pg_class i ON i.oid = s.index_relation::oid WHERE i.relname LIKE '%unlogged%'")"
[ "$persistence" = u ] || zolta_eq_fail "the shadow tables of the unlogged indexes have persistence '$persistence'"

check_equal() {
  local what="$1"
  if grep -q "inconsistent page" "$ZOLTA_PG_WORK/server.log"; then
    zolta_eq_fail "$what: recovery found a page that differs from its logged image"
  fi
  ZOLTA_EQ_EXPECT_INDEX=1 zolta_eq_digest "$port" index "$2" >"$ZOLTA_PG_WORK/index.txt"
  zolta_eq_digest "$port" seq "$2" >"$ZOLTA_PG_WORK/seq.txt"
  zolta_eq_compare "$what" "$ZOLTA_PG_WORK/index.txt" "$ZOLTA_PG_WORK/seq.txt"
  zolta_check_indexes "$port" "$what"
}

check_equal "unlogged indexes before the crash" "mols_unlogged rxns_unlogged"
logged_before="$(ZOLTA_EQ_EXPECT_INDEX=1 zolta_eq_digest "$port" index "mols rxns")"

# Rows inserted after the last checkpoint too, one at a time and many at once.
zolta_eq_psql "$port" -c "CHECKPOINT" \
  -c "INSERT INTO mols_unlogged VALUES (10001, 'c1ccccc1O')" \
  -c "INSERT INTO mols_unlogged SELECT id + 20000, smiles FROM mols WHERE id <= 100"

zolta_pg_as_postgres "$ZOLTA_PG_BIN/pg_ctl" -D "$ZOLTA_PG_WORK/data" -m immediate stop >/dev/null
zolta_pg_as_postgres "$ZOLTA_PG_BIN/pg_ctl" -D "$ZOLTA_PG_WORK/data" -w -l "$ZOLTA_PG_WORK/server.log" \
  -o "-p $port -k $ZOLTA_PG_WORK -c listen_addresses='' -c unix_socket_permissions=0700 -c fsync=off $options" \
  start >/dev/null || { tail -20 "$ZOLTA_PG_WORK/server.log"; zolta_eq_fail "restart after the immediate stop"; }
grep -q "redo starts at" "$ZOLTA_PG_WORK/server.log" || zolta_eq_fail "the server started without replaying WAL"

# Empty and consistent: the tables, their shadow tables, the indexes' own counts, and
# every search through the indexes.
left="$(zolta_eq_psql "$port" -Atc "SELECT (SELECT count(*) FROM mols_unlogged) + (SELECT count(*) FROM rxns_unlogged)
  + (SELECT zolta.getindexstructurescount('mols_unlogged_zolta_idx'::regclass))
  + (SELECT zolta.getindexstructurescount('rxns_unlogged_zolta_idx'::regclass))")"
[ "$left" = 0 ] || zolta_eq_fail "the unlogged tables or their indexes kept $left rows after the crash"
for shadow in $(zolta_eq_psql "$port" -Atc "SELECT s.shadow_table FROM zolta.zolta_shadow_tables s
    JOIN pg_class i ON i.oid = s.index_relation::oid WHERE i.relname LIKE '%unlogged%'"); do
  [ "$(zolta_eq_psql "$port" -Atc "SELECT count(*) FROM $shadow")" = 0 ] ||
    zolta_eq_fail "the shadow table $shadow kept rows after the crash"
done
while IFS='|' read -r table condition; do
  plan="$(zolta_eq_psql "$port" -Atc "SET enable_seqscan = off" -c "EXPLAIN (COSTS OFF) SELECT id FROM $table WHERE $condition")"
  grep -q "Index Scan" <<<"$plan" || zolta_eq_fail "no index scan for $condition: $plan"
  found="$(zolta_eq_psql "$port" -Atc "SET enable_seqscan = off" -c "SELECT count(*) FROM $table WHERE $condition")"
  [ "$found" = 0 ] || zolta_eq_fail "$condition found $found rows through the emptied index"
done <<'EOF'
mols_unlogged|smiles OPERATOR(zolta.@) ('c1ccccc1', '')::zolta.sub
mols_unlogged|smiles OPERATOR(zolta.@) ('c1ccccc1O', '')::zolta.exact
mols_unlogged|smiles OPERATOR(zolta.@) ('>=', 'C2')::zolta.formula
mols_unlogged|smiles OPERATOR(zolta.<) '500'::zolta.mass
mols_unlogged|smiles OPERATOR(zolta.@) (0.1, 1, 'c1ccccc1O', '')::zolta.sim
rxns_unlogged|rxn OPERATOR(zolta.@) ('c1ccccc1>>', '')::zolta.rsub
rxns_unlogged|rxn OPERATOR(zolta.@) ('CC>>CC', '')::zolta.rexact
EOF
echo "ok: unlogged tables and indexes are empty after the crash"
zolta_check_indexes "$port" "indexes after the crash"

# The logged indexes kept their rows.
[ "$(ZOLTA_EQ_EXPECT_INDEX=1 zolta_eq_digest "$port" index "mols rxns")" = "$logged_before" ] ||
  zolta_eq_fail "the logged indexes changed in the crash"
echo "ok: logged indexes answer as before the crash"

# Usable: single-row and many-row inserts, a delete and a vacuum.
zolta_eq_psql "$port" -c "INSERT INTO mols_unlogged VALUES (1, (SELECT smiles FROM mols WHERE id = 1))" \
  -c "INSERT INTO rxns_unlogged VALUES (1, (SELECT rxn FROM rxns WHERE id = 1))" \
  -c "INSERT INTO mols_unlogged SELECT * FROM mols WHERE id > 1" \
  -c "INSERT INTO rxns_unlogged SELECT * FROM rxns WHERE id > 1" \
  -c "DELETE FROM mols_unlogged WHERE id % 7 = 0" -c "VACUUM mols_unlogged"
check_equal "unlogged indexes refilled after the crash" "mols_unlogged rxns_unlogged"
