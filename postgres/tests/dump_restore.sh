#!/usr/bin/env bash
# Backup and restore: a database with molecule and reaction indexes built under a changed
# option and a changed tautomer rule goes through pg_dump and back, as a plain script read
# by psql and as a custom archive read by pg_restore, and the restored databases through
# it again. Every restored database holds the dumped configuration, one row per option and
# rule, which stays in force when the rows that CREATE EXTENSION would have put in are
# rewritten, and every search type through its indexes returns the rows it returned
# before the dump. A dump holds the tables and the index definitions, never the indexes'
# shadow tables: pg_dump warns of nothing, and the restore's index builds make the shadow
# tables once, so every restored database has the relations of the source, no more.
#   bash postgres/tests/dump_restore.sh [BUILD_DIR]     (default build/postgres)
set -euo pipefail
source "$(dirname "$0")/server_test_prelude.sh" "$@"
source "$root/postgres/tests/search_equality_lib.sh"

zolta_pg_install "$module_dir"
zolta_pg_start
port="$ZOLTA_PG_PORT"
work="$ZOLTA_PG_WORK"

# The option and the rule change before the build, so that the indexes keep them.
zolta_eq_psql "$port" -c "CREATE EXTENSION zolta" \
  -c "UPDATE zolta.zolta_config SET cvalue = '1' WHERE cname = 'ignore_bad_valence'" \
  -c "UPDATE zolta.zolta_tau_config SET tau_end = 'N,O,S' WHERE rule_idx = 3"
zolta_eq_load_fixture "$port" 1000
[ "$(zolta_eq_index_method "$port")" = zolta ] || zolta_eq_fail "the zolta access method is missing"
zolta_eq_create_indexes "$port" mols rxns
zolta_eq_psql "$port" -c "ANALYZE"

configuration() {
  ZOLTA_EQ_DB="$1" zolta_eq_psql "$port" -At \
    -c "SELECT 'config', cname, cvalue FROM zolta.zolta_config ORDER BY 2, 3" \
    -c "SELECT 'tau', rule_idx, tau_beg, tau_end FROM zolta.zolta_tau_config ORDER BY 2, 3, 4"
}

# Every relation outside the system schemas, the extension's own among them.
relations() {
  ZOLTA_EQ_DB="$1" zolta_eq_psql "$port" -At -c "SELECT n.nspname, c.relname, c.relkind, c.relpersistence
    FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
    WHERE n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg_toast%'
      AND n.nspname NOT LIKE 'pg_temp%' ORDER BY 1, 2"
}

ZOLTA_EQ_EXPECT_INDEX=1 zolta_eq_digest "$port" index >"$work/searches-source.txt"
configuration postgres >"$work/config-source.txt"
relations postgres >"$work/relations-source.txt"
grep -q "_shadow_hash" "$work/relations-source.txt" || zolta_eq_fail "the source has no shadow tables to check"

# One database restored from a plain dump of FROM and one from a custom dump of it.
round_trip() {
  local from="$1" round="$2" db
  "$ZOLTA_PG_BIN/pg_dump" -h "$work" -p "$port" -U postgres -f "$work/$from.sql" "$from" \
    2>"$work/pg_dump.log" || { cat "$work/pg_dump.log"; zolta_eq_fail "pg_dump of $from"; }
  "$ZOLTA_PG_BIN/pg_dump" -h "$work" -p "$port" -U postgres -Fc -f "$work/$from.dump" "$from" \
    2>>"$work/pg_dump.log" || { cat "$work/pg_dump.log"; zolta_eq_fail "pg_dump -Fc of $from"; }
  [ ! -s "$work/pg_dump.log" ] || { cat "$work/pg_dump.log" >&2; zolta_eq_fail "pg_dump of $from warned"; }
  # Neither defined nor filled: the restore's CREATE INDEX builds them.
  if grep -E "^(CREATE (UNLOGGED )?TABLE|COPY) [^ ]*_shadow" "$work/$from.sql" >&2; then
    zolta_eq_fail "the dump of $from holds shadow tables"
  fi
  zolta_eq_psql "$port" -c "CREATE DATABASE plain_$round" -c "CREATE DATABASE custom_$round"
  ZOLTA_EQ_DB="plain_$round" zolta_eq_psql "$port" -f "$work/$from.sql" >/dev/null \
    || zolta_eq_fail "psql -f of the dump of $from"
  PGOPTIONS="-c client_min_messages=warning" "$ZOLTA_PG_BIN/pg_restore" -h "$work" -p "$port" -U postgres \
    --exit-on-error -d "custom_$round" "$work/$from.dump" || zolta_eq_fail "pg_restore of the dump of $from"
  for db in "plain_$round" "custom_$round"; do
    configuration "$db" >"$work/config-$db.txt"
    diff "$work/config-source.txt" "$work/config-$db.txt" >&2 || zolta_eq_fail "configuration of $db"
    relations "$db" >"$work/relations-$db.txt"
    diff "$work/relations-source.txt" "$work/relations-$db.txt" >&2 || zolta_eq_fail "relations of $db"
    # A row of a default that stood beside the restored one would now come last.
    ZOLTA_EQ_DB="$db" zolta_eq_psql "$port" \
      -c "UPDATE zolta.zolta_config SET cvalue = cvalue WHERE cname = 'ignore_bad_valence' AND cvalue = '0'" \
      -c "UPDATE zolta.zolta_tau_config SET tau_end = tau_end WHERE rule_idx = 3 AND tau_end = 'N,O'"
    ZOLTA_EQ_DB="$db" ZOLTA_EQ_EXPECT_INDEX=1 zolta_eq_digest "$port" index >"$work/searches-$db.txt"
    zolta_eq_compare "searches through the indexes of $db" "$work/searches-source.txt" "$work/searches-$db.txt"
  done
}

round_trip postgres 1
round_trip plain_1 2
echo "ok: two round trips"

# Two builds at once of indexes of one name in two schemas (a restore with pg_restore -j):
# the second waits until the first commits the names it took, then takes others.
zolta_eq_psql "$port" -c "CREATE SCHEMA one" -c "CREATE SCHEMA two" \
  -c "CREATE TABLE one.m AS SELECT * FROM mols" -c "CREATE TABLE two.m AS SELECT * FROM mols"
zolta_eq_psql "$port" -c "BEGIN" -c "CREATE INDEX m_idx ON one.m USING zolta (smiles)" \
  -c "SELECT pg_sleep(3)" -c "COMMIT" >/dev/null &
first=$!
sleep 1
zolta_eq_psql "$port" -c "CREATE INDEX m_idx ON two.m USING zolta (smiles)" || zolta_eq_fail "the second build"
wait "$first" || zolta_eq_fail "the first build"
names="$(zolta_eq_psql "$port" -At -c "SELECT i.relnamespace::regnamespace || ' ' || c.relname
  FROM zolta.zolta_shadow_tables s JOIN pg_class c ON c.oid = s.shadow_table JOIN pg_class i ON i.oid = s.index_relation
  WHERE i.relname = 'm_idx' ORDER BY 1")"
[ "$names" = "$(printf 'one m_idx_shadow\none m_idx_shadow_hash\ntwo m_idx_shadow1\ntwo m_idx_shadow_hash1')" ] ||
  zolta_eq_fail "shadow tables of the two builds: $names"
echo "ok: two builds at once of indexes of one name"

# The extension goes with its indexes and their shadow tables; the user's tables stay.
ZOLTA_EQ_DB=plain_2 zolta_eq_psql "$port" -c "DROP EXTENSION zolta CASCADE" || zolta_eq_fail "DROP EXTENSION"
relations plain_2 >"$work/relations-dropped.txt"
grep '^public|' "$work/relations-source.txt" | grep -v '_zolta_idx|' >"$work/relations-kept.txt"
diff "$work/relations-kept.txt" "$work/relations-dropped.txt" >&2 || zolta_eq_fail "relations after DROP EXTENSION"
echo "ok: DROP EXTENSION zolta CASCADE"
