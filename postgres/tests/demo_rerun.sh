#!/usr/bin/env bash
# The demo run again, and by an account that used sudo: the checkout lies in a mode-0700
# directory of another account (nobody here, as a home directory would be), which the
# server's user cannot enter, and scripts/demo.sh runs as root with SUDO_USER set. Its last
# line must be a command that account can use (through sudo -u postgres, as the socket is
# the server user's alone). What the user then makes in zolta_demo (a table, its index, a
# view, a configuration row) must outlive a second run of the demo; demo.sh stop from that
# account without sudo must find the cluster and say that it takes sudo; from root it stops.
#   bash postgres/tests/demo_rerun.sh [BUILD_DIR]     (default build/postgres)
set -euo pipefail
source "$(dirname "$0")/server_test_prelude.sh" "$@"
source "$root/postgres/tests/demo_checkout_lib.sh"

if [ "$(id -u)" -ne 0 ]; then
  echo "demo rerun: skipped, it runs the demo as root on behalf of another account"
  exit 0
fi
account=nobody
private="$(mktemp -d /tmp/zolta-demo-rerun.XXXXXX)"
demo_private_checkout "$private"
chown -R "$account": "$private"
chmod 700 "$private"
cd "$checkout"
port="$(zolta_pg_free_port)"
log="$private/demo.log"
failures=0
run_demo() {
  local status=0
  SUDO_USER="$account" ZOLTA_DEMO_PORT="$port" ZOLTA_DEMO_MODULE_DIR="$module_dir" bash scripts/demo.sh "$@" \
    >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$log"
    echo "FAIL: the demo ended with status $status"
    exit 1
  fi
}

run_demo
last="$(tail -n 1 "$log")"
cluster="$(sed -n 's/^sudo -u postgres psql -h \([^ ]*\) -p [0-9]* -U postgres zolta_demo$/\1/p' <<<"$last")"
if [ -z "$cluster" ]; then
  cat "$log"
  echo "FAIL: the last line is not a psql command through sudo -u postgres: $last"
  exit 1
fi
# What sudo -u postgres runs.
as_user_psql() {
  (cd / && runuser -u postgres -- ${last#sudo -u postgres } -X -q -A -t -v ON_ERROR_STOP=1 "$@")
}

as_user_psql >/dev/null <<'SQL'
CREATE TABLE mols AS SELECT smiles, id::integer AS id FROM nci WHERE id::integer <= 500;
CREATE INDEX mols_idx ON mols USING zolta (smiles);
CREATE VIEW mols_canonical AS SELECT id, zolta.cansmiles(smiles) AS canonical FROM mols;
UPDATE zolta.zolta_config SET cvalue = '5000' WHERE cname = 'timeout';
SQL

run_demo
grep -q "zolta_demo is kept as it was" "$log" || { echo "FAIL: the rerun does not say that it kept zolta_demo"; failures=$((failures + 1)); }
kept="$(as_user_psql -c "SELECT (SELECT count(*) FROM nci), to_regclass('mols_idx') IS NOT NULL,
                                to_regclass('mols_canonical') IS NOT NULL,
                                (SELECT cvalue FROM zolta.zolta_config WHERE cname = 'timeout'),
                                (SELECT count(*) FROM mols WHERE smiles OPERATOR(zolta.@) ('c1ccccc1', '')::zolta.sub) > 0")"
if [ "$kept" != "4999|t|t|5000|t" ]; then
  echo "FAIL: after a rerun nci rows, index, view, configuration row, a search: $kept (expected 4999|t|t|5000|t)"
  failures=$((failures + 1))
fi

# From the account itself, without sudo: the cluster is found and belongs to postgres.
status=0
output="$(runuser -u "$account" -- bash scripts/demo.sh stop 2>&1)" || status=$?
if [ "$status" -eq 0 ] || ! grep -qF "sudo bash scripts/demo.sh stop" <<<"$output" || ! grep -qF "$cluster" <<<"$output"; then
  echo "FAIL: demo.sh stop without sudo (status $status): $output"
  failures=$((failures + 1))
fi
if ! (cd / && zolta_pg_as_postgres "$ZOLTA_PG_BIN/pg_ctl" -D "$cluster/data" status >/dev/null 2>&1); then
  echo "FAIL: the server stopped without sudo"
  failures=$((failures + 1))
fi
bash scripts/demo.sh stop >>"$log" 2>&1 || { echo "FAIL: demo.sh stop as root"; failures=$((failures + 1)); }
if (cd / && zolta_pg_as_postgres "$ZOLTA_PG_BIN/pg_ctl" -D "$cluster/data" status >/dev/null 2>&1); then
  echo "FAIL: the server still runs after demo.sh stop"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] || { cat "$log"; exit 1; }
echo "demo rerun: ok (cluster in $cluster)"
