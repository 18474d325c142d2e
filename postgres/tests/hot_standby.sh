#!/usr/bin/env bash
# A streaming hot standby answers index searches with the rows of the primary: the primary
# builds the indexes, inserts, deletes and vacuums; once the standby has replayed all of it,
# every search type through the standby's indexes returns the rows of a sequential scan on
# the primary, and the structure check finds every index sound on both.
#
# wal_consistency_checking = generic is set on the primary: it makes the primary attach a
# full image of every page that a generic WAL record (each index update) changes, and the
# standby, replaying the record, compares the page it produced with that image and stops
# with a FATAL error on any difference. The setting itself is read where WAL is written;
# the check runs wherever the record is replayed, here on the standby. heap2 checks the
# same way the records of pruning and freeing line pointers, which the second VACUUM
# writes for the shadow rows that the update between the two deleted.
#   bash postgres/tests/hot_standby.sh [BUILD_DIR]     (default build/postgres)
set -euo pipefail
source "$(dirname "$0")/server_test_prelude.sh" "$@"
source "$root/postgres/tests/search_equality_lib.sh"
source "$root/postgres/tests/structure_check_lib.sh"

zolta_pg_install "$module_dir"
ZOLTA_PG_OPTIONS="-c wal_consistency_checking=generic,heap2 -c wal_level=replica" zolta_pg_start
primary="$ZOLTA_PG_PORT"
zolta_eq_load_fixture "$primary" 1500
method="$(zolta_eq_index_method "$primary")"
[ "$method" = zolta ] || echo "note: no zolta access method yet, the standby replays $method indexes"

# The standby is cloned before the indexes exist, so it replays their build too; its
# replication slot keeps the primary from recycling WAL it has not received.
standby="$(zolta_pg_free_port)"
zolta_pg_as_postgres "$ZOLTA_PG_BIN/pg_basebackup" -h "$ZOLTA_PG_WORK" -p "$primary" -U postgres \
  -D "$ZOLTA_PG_WORK/standby" -R -X stream -c fast -C -S zolta_standby >"$ZOLTA_PG_WORK/basebackup.log" 2>&1 \
  || { cat "$ZOLTA_PG_WORK/basebackup.log"; zolta_eq_fail "pg_basebackup"; }
zolta_pg_as_postgres "$ZOLTA_PG_BIN/pg_ctl" -D "$ZOLTA_PG_WORK/standby" -w -l "$ZOLTA_PG_WORK/standby.log" \
  -o "-p $standby -k $ZOLTA_PG_WORK -c listen_addresses='' -c unix_socket_permissions=0700 -c fsync=off -c hot_standby=on" \
  start >/dev/null || { cat "$ZOLTA_PG_WORK/standby.log"; zolta_eq_fail "standby start"; }
[ "$(zolta_eq_psql "$standby" -Atc "SELECT pg_is_in_recovery()")" = t ] || zolta_eq_fail "the standby is not in recovery"

# Rows 1..1400 before the build; 1401..1500 inserted through the index (row by row, so
# that every insert is its own generic WAL record); then a delete and a vacuum, an update
# of a third of the rows and another vacuum. With the
# page images that the checking adds, each insert writes megabytes of WAL: the inserts
# are few, and the standby's slot keeps the WAL until it has been replayed. Two of the
# late rows are long enough to be spread over blocks of their own (one is deleted later).
zolta_eq_psql "$primary" -c "CREATE TABLE late_mols AS SELECT * FROM mols WHERE id > 1400" \
  -c "INSERT INTO late_mols VALUES (2001, repeat('C', 12000)), (2002, repeat('C(', 5000) || 'C' || repeat(')', 5000))" \
  -c "DELETE FROM mols WHERE id > 1400" \
  -c "CREATE TABLE late_rxns AS SELECT * FROM rxns WHERE id > 250" -c "DELETE FROM rxns WHERE id > 250"
zolta_eq_create_indexes "$primary" mols rxns
# Declared on the primary, the check reaches the standby by replication.
[ "$method" != zolta ] || zolta_check_install "$primary"
# The WAL of one insert is looked at before later checkpoints recycle it.
insert_from="$(zolta_eq_psql "$primary" -Atc "SELECT pg_current_wal_lsn()")"
zolta_eq_psql "$primary" -c "INSERT INTO mols SELECT * FROM late_mols WHERE id = 1401" -c "DELETE FROM late_mols WHERE id = 1401"
insert_to="$(zolta_eq_psql "$primary" -Atc "SELECT pg_current_wal_lsn()")"
# Its index changes are generic records carrying their pages' images, so that replay
# checks each of them.
if [ "$method" = zolta ]; then
  checked="$(zolta_pg_as_postgres "$ZOLTA_PG_BIN/pg_waldump" -p "$ZOLTA_PG_WORK/data/pg_wal" -s "$insert_from" \
    -e "$insert_to" 2>/dev/null | grep "rmgr: Generic" | grep -c "for WAL verification" || true)"
  [ "${checked:-0}" -gt 0 ] || zolta_eq_fail "no generic WAL record of an index insert carries a page image to check"
  echo "generic records of one insert, checked on replay: $checked"
fi
zolta_eq_psql "$primary" -c "SET client_min_messages = warning" -c "DO \$\$
DECLARE r record;
BEGIN
  FOR r IN SELECT * FROM late_mols ORDER BY id LOOP
    INSERT INTO mols VALUES (r.id, r.smiles);
  END LOOP;
  FOR r IN SELECT * FROM late_rxns ORDER BY id LOOP
    INSERT INTO rxns VALUES (r.id, r.rxn);
  END LOOP;
END \$\$" \
  -c "DELETE FROM mols WHERE id % 7 = 0" -c "DELETE FROM rxns WHERE id % 5 = 0" \
  -c "VACUUM mols" -c "VACUUM rxns" \
  -c "UPDATE mols SET smiles = smiles || '.C' WHERE id % 3 = 0" -c "UPDATE rxns SET rxn = rxn || '.C' WHERE id % 3 = 0" \
  -c "VACUUM mols" -c "VACUUM rxns" -c "ANALYZE"

target="$(zolta_eq_psql "$primary" -Atc "SELECT pg_current_wal_lsn()")"
for _ in $(seq 600); do
  replayed="$(zolta_eq_psql "$standby" -Atc "SELECT pg_last_wal_replay_lsn() >= '$target'::pg_lsn" 2>/dev/null || echo down)"
  [ "$replayed" = t ] && break
  [ "$replayed" = down ] && { tail -20 "$ZOLTA_PG_WORK/standby.log"; zolta_eq_fail "the standby stopped"; }
  sleep 0.1
done
[ "$replayed" = t ] || { tail -20 "$ZOLTA_PG_WORK/standby.log"; zolta_eq_fail "the standby did not replay to $target"; }
if grep -q "inconsistent page" "$ZOLTA_PG_WORK/standby.log"; then
  zolta_eq_fail "the standby found a page that differs from the primary's image"
fi

expect_index=0
[ "$method" = zolta ] && expect_index=1
zolta_eq_digest "$primary" seq >"$ZOLTA_PG_WORK/primary-seq.txt"
ZOLTA_EQ_EXPECT_INDEX=$expect_index zolta_eq_digest "$standby" index >"$ZOLTA_PG_WORK/standby-index.txt"
ZOLTA_EQ_EXPECT_INDEX=$expect_index zolta_eq_digest "$primary" index >"$ZOLTA_PG_WORK/primary-index.txt"
zolta_eq_compare "primary index against a sequential scan" "$ZOLTA_PG_WORK/primary-index.txt" \
  "$ZOLTA_PG_WORK/primary-seq.txt"
zolta_eq_compare "standby index against the primary's sequential scan" "$ZOLTA_PG_WORK/standby-index.txt" \
  "$ZOLTA_PG_WORK/primary-seq.txt"
if [ "$method" = zolta ]; then
  zolta_check_indexes "$primary" "primary"
  zolta_check_indexes "$standby" "standby after the replay"
fi
