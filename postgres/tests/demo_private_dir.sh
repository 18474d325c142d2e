#!/usr/bin/env bash
# The demo from a checkout that the server's user cannot enter: the checkout's files are
# copied into a mode-0700 directory (as mktemp -d makes, or like /root) and scripts/demo.sh
# runs there with the module of BUILD_DIR (so nothing is rebuilt) on a free port; the
# imported table, the functions and the export must answer, and the server is stopped
# and its cluster removed at the end.
#   bash postgres/tests/demo_private_dir.sh [BUILD_DIR]     (default build/postgres)
set -euo pipefail
source "$(dirname "$0")/server_test_prelude.sh" "$@"
source "$root/postgres/tests/demo_checkout_lib.sh"

private="$(mktemp -d /tmp/zolta-demo-test.XXXXXX)"
chmod 700 "$private"
demo_private_checkout "$private"
cd "$checkout"
port="$(zolta_pg_free_port)"
log="$private/demo.log"
status=0
# As root itself, not through sudo: the last line is psql alone.
SUDO_USER= ZOLTA_DEMO_PORT="$port" ZOLTA_DEMO_MODULE_DIR="$module_dir" bash scripts/demo.sh >"$log" 2>&1 || status=$?
# The last line is the psql command alone, to be pasted as it is.
last="$(tail -n 1 "$log")"
cluster="$(sed -n 's/^psql -h \([^ ]*\) -p [0-9]* -U postgres zolta_demo$/\1/p' <<<"$last")"
if [ "$status" -ne 0 ]; then
  cat "$log"
  echo "FAIL: the demo ended with status $status"
  exit 1
fi

failures=0
expect() {
  if ! grep -qF -- "$1" "$log"; then
    echo "FAIL: the demo's output lacks: $1"
    failures=$((failures + 1))
  fi
}
expect "importSMILES: 4999 records read, 4999 rows inserted, 0 records skipped"
expect " molecules "
expect "      4999"
expect "with_benzene_ring"
expect "exported_start"
# The export holds Molfiles, as an SD file does.
expect " V2000"
# As root the server runs as the postgres user, who cannot enter the private directory.
if [ -z "$cluster" ]; then
  echo "FAIL: the demo's last line is not the psql command alone: $last"
  failures=$((failures + 1))
elif [ "$(id -u)" -eq 0 ] && [ "${cluster#"$private"/}" != "$cluster" ]; then
  echo "FAIL: the cluster was put inside the private directory: $cluster"
  failures=$((failures + 1))
fi

bash scripts/demo.sh stop >>"$log" 2>&1 || { echo "FAIL: demo.sh stop"; failures=$((failures + 1)); }
if [ -n "$cluster" ] && (cd / && zolta_pg_as_postgres "$ZOLTA_PG_BIN/pg_ctl" -D "$cluster/data" status >/dev/null 2>&1); then
  echo "FAIL: the server still runs after demo.sh stop"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] || { cat "$log"; exit 1; }
echo "demo from a private directory: ok (cluster in $cluster)"
