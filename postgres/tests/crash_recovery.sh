#!/usr/bin/env bash
# The index survives a crash in the middle of an insert loop: once with kill -9 of the
# backend that inserts (the postmaster then resets every backend and recovers from WAL),
# once with an immediate stop of the postmaster and a new start. Then an immediate stop
# right after the commit of a many-row INSERT, whose screening bits the backend set in one
# batch before the commit, and one between the PREPARE and the COMMIT PREPARED of such an
# insert. After each recovery every search type through the indexes returns the rows of a
# sequential scan, and the structure check finds every index sound. The cluster runs
# with wal_consistency_checking = generic, so crash recovery also compares every index page
# it replays with the image the record carries.
#   bash postgres/tests/crash_recovery.sh [BUILD_DIR]     (default build/postgres)
set -euo pipefail
source "$(dirname "$0")/server_test_prelude.sh" "$@"
source "$root/postgres/tests/search_equality_lib.sh"
source "$root/postgres/tests/structure_check_lib.sh"

options="-c wal_consistency_checking=generic -c restart_after_crash=on -c max_prepared_transactions=2"
zolta_pg_install "$module_dir"
ZOLTA_PG_OPTIONS="$options" zolta_pg_start
port="$ZOLTA_PG_PORT"
zolta_eq_load_fixture "$port" 1500
method="$(zolta_eq_index_method "$port")"
[ "$method" = zolta ] || echo "note: no zolta access method yet, the loop inserts into $method indexes"

# The loop inserts late_mols; held_mols are kept for the many-row inserts after it, so that
# those always have rows to add however far the loop got before a crash.
zolta_eq_psql "$port" -c "CREATE TABLE late_mols AS SELECT * FROM mols WHERE id > 1350 AND id <= 1440" \
  -c "CREATE TABLE held_mols AS SELECT * FROM mols WHERE id > 1440" -c "DELETE FROM mols WHERE id > 1350" \
  -c "CREATE TABLE late_rxns AS SELECT * FROM rxns WHERE id > 240" -c "DELETE FROM rxns WHERE id > 240"
zolta_eq_create_indexes "$port" mols rxns
[ "$method" != zolta ] || zolta_check_install "$port"
# One committed row at a time, molecules and reactions in turn, skipping what is in. With
# the page images that the checking adds each insert writes megabytes of WAL, so the rows
# are few.
zolta_eq_psql "$port" -c "CREATE PROCEDURE insert_loop() LANGUAGE plpgsql AS \$\$
DECLARE r record;
BEGIN
  FOR r IN SELECT kind, id, s FROM (
      SELECT 'm' AS kind, id, smiles AS s, row_number() OVER (ORDER BY id) AS n FROM late_mols
        WHERE id NOT IN (SELECT id FROM mols)
      UNION ALL
      SELECT 'r', id, rxn, row_number() OVER (ORDER BY id) FROM late_rxns
        WHERE id NOT IN (SELECT id FROM rxns)) AS q
    ORDER BY n, kind LOOP
    IF r.kind = 'm' THEN
      INSERT INTO mols VALUES (r.id, r.s);
    ELSE
      INSERT INTO rxns VALUES (r.id, r.s);
    END IF;
    COMMIT;
    -- Paced, so that the crash always lands in the middle of the loop.
    PERFORM pg_sleep(0.005);
  END LOOP;
END \$\$"

wait_until_up() {
  for _ in $(seq 300); do
    zolta_eq_psql "$port" -Atc "SELECT 1" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  tail -20 "$ZOLTA_PG_WORK/server.log"
  zolta_eq_fail "the server did not come back"
}

# Starts the loop and returns once it has committed a few rows past what was there.
start_loop() {
  local before now
  before="$(zolta_eq_psql "$port" -Atc "SELECT count(*) FROM mols")"
  zolta_eq_psql "$port" -c "SET client_min_messages = warning" -c "CALL insert_loop()" \
    >"$ZOLTA_PG_WORK/loop.log" 2>&1 &
  loop_pid=$!
  for _ in $(seq 600); do
    now="$(zolta_eq_psql "$port" -Atc "SELECT count(*) FROM mols")"
    [ "$now" -ge $((before + 25)) ] && return 0
    kill -0 "$loop_pid" 2>/dev/null || { cat "$ZOLTA_PG_WORK/loop.log"; zolta_eq_fail "the insert loop ended early"; }
    sleep 0.05
  done
  zolta_eq_fail "the insert loop made no progress"
}

# Each crash must have been followed by a replay of WAL, not by a clean start.
replays=0
check_replayed() {
  local now
  now="$(grep -c "redo starts at" "$ZOLTA_PG_WORK/server.log" || true)"
  [ "$now" -gt "$replays" ] || zolta_eq_fail "$1: the server started without replaying WAL"
  replays="$now"
}

check_equal() {
  local what="$1" expect_index=0
  [ "$method" = zolta ] && expect_index=1
  if grep -q "inconsistent page" "$ZOLTA_PG_WORK/server.log"; then
    zolta_eq_fail "$what: recovery found a page that differs from its logged image"
  fi
  ZOLTA_EQ_EXPECT_INDEX=$expect_index zolta_eq_digest "$port" index >"$ZOLTA_PG_WORK/index.txt"
  zolta_eq_digest "$port" seq >"$ZOLTA_PG_WORK/seq.txt"
  zolta_eq_compare "$what" "$ZOLTA_PG_WORK/index.txt" "$ZOLTA_PG_WORK/seq.txt"
  [ "$method" != zolta ] || zolta_check_indexes "$port" "$what"
}

# 1. kill -9 of the inserting backend.
start_loop
backend="$(zolta_eq_psql "$port" -Atc "SELECT pid FROM pg_stat_activity WHERE query LIKE 'CALL insert_loop%'")"
[ -n "$backend" ] || zolta_eq_fail "no backend runs the insert loop"
kill -9 "$backend"
wait "$loop_pid" || true
wait_until_up
check_replayed "kill -9"
echo "rows after the backend was killed: $(zolta_eq_psql "$port" -Atc "SELECT count(*) FROM mols")"
check_equal "index after kill -9 of the inserting backend"

stop_and_restart() {
  zolta_pg_as_postgres "$ZOLTA_PG_BIN/pg_ctl" -D "$ZOLTA_PG_WORK/data" -m immediate stop >/dev/null
  zolta_pg_as_postgres "$ZOLTA_PG_BIN/pg_ctl" -D "$ZOLTA_PG_WORK/data" -w -l "$ZOLTA_PG_WORK/server.log" \
    -o "-p $port -k $ZOLTA_PG_WORK -c listen_addresses='' -c unix_socket_permissions=0700 -c fsync=off $options" \
    start >/dev/null || { tail -20 "$ZOLTA_PG_WORK/server.log"; zolta_eq_fail "restart after the immediate stop"; }
  wait_until_up
}

# 2. immediate stop of the postmaster, then a new start that recovers.
start_loop
stop_and_restart
wait "$loop_pid" || true
check_replayed "immediate stop"
echo "rows after the immediate stop: $(zolta_eq_psql "$port" -Atc "SELECT count(*) FROM mols")"
check_equal "index after an immediate stop of the postmaster"

# 3. immediate stop as soon as a many-row INSERT and a many-row UPDATE have committed:
# every row is found through the index after the recovery.
missing_rows="SELECT id, smiles FROM held_mols WHERE id NOT IN (SELECT id FROM mols)"
zolta_eq_psql "$port" -c "BEGIN" -c "INSERT INTO mols $missing_rows AND id % 2 = 0" \
  -c "INSERT INTO rxns SELECT id, rxn FROM late_rxns WHERE id NOT IN (SELECT id FROM rxns) AND id % 3 = 0" \
  -c "UPDATE mols SET smiles = smiles WHERE id % 10 = 1" -c "COMMIT"
committed="$(zolta_eq_psql "$port" -Atc "SELECT count(*) FROM mols")"
stop_and_restart
check_replayed "immediate stop after a commit"
[ "$(zolta_eq_psql "$port" -Atc "SELECT count(*) FROM mols")" = "$committed" ] ||
  zolta_eq_fail "rows of the committed insert are missing after the recovery"
check_equal "index after an immediate stop right after the commit of a many-row insert"

# 4. a prepared transaction of a many-row INSERT, an immediate stop, and its commit after
# the recovery.
zolta_eq_psql "$port" -c "BEGIN" -c "INSERT INTO mols $missing_rows AND id % 2 = 1" \
  -c "PREPARE TRANSACTION 'zolta_batched_insert'"
stop_and_restart
check_replayed "immediate stop after a prepare"
zolta_eq_psql "$port" -c "COMMIT PREPARED 'zolta_batched_insert'"
prepared="$(zolta_eq_psql "$port" -Atc "SELECT count(*) FROM held_mols WHERE id % 2 = 1")"
[ "$prepared" -gt 0 ] && [ "$(zolta_eq_psql "$port" -Atc "SELECT count(*) FROM mols")" = $((committed + prepared)) ] ||
  zolta_eq_fail "the prepared insert did not add its rows"
check_equal "index after the commit of an insert prepared before an immediate stop"

# The recovered index takes further changes: the rest of the rows, a delete and a vacuum.
zolta_eq_psql "$port" -c "SET client_min_messages = warning" -c "CALL insert_loop()" \
  -c "DELETE FROM mols WHERE id % 4 = 0" -c "DELETE FROM rxns WHERE id % 4 = 0" -c "VACUUM mols" -c "VACUUM rxns"
check_equal "recovered index after more inserts, a delete and a vacuum"
