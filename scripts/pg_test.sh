#!/usr/bin/env bash
# Runs the SQL tests of the server module: installs the module built in BUILD_DIR (default
# build/postgres) into pg_config's directories, starts a throwaway cluster as the postgres
# user on a free port in a temporary directory, runs pg_regress over postgres/sql/*.sql
# against postgres/expected/, then stops and removes the cluster. Fails on any difference.
# The tests find (a copy of) tests/data through the environment variable ZOLTA_TEST_DATA.
set -euo pipefail
# The module is installed into directories shared by every checkout on the machine: one run
# at a time installs and tests.
if [ -z "${ZOLTA_PG_LOCKED:-}" ] && command -v flock >/dev/null; then
  exec env ZOLTA_PG_LOCKED=1 flock -o /tmp/zolta-pg-install.lock "$0" "$@"
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
module_dir="$(cd "${1:-$root/build/postgres}" && pwd)"
source "$root/postgres/tools/pg_cluster.sh"
pg_regress="$(dirname "$(pg_config --pgxs)")/../test/regress/pg_regress"

zolta_pg_install "$module_dir"
# No autovacuum: an automatic ANALYZE of one test's table holds a snapshot that keeps the
# rows another test has just deleted from its VACUUM, so counts after VACUUM would vary.
ZOLTA_PG_OPTIONS="${ZOLTA_PG_OPTIONS:-} -c autovacuum=off" zolta_pg_start
work="$ZOLTA_PG_WORK"

# The server reads the test files itself, and a clone may lie where the postgres user
# cannot look (under /root, say): everything it reads is copied into the cluster's directory.
cp -r "$root/postgres/sql" "$root/postgres/expected" "$work/"
cp -r "$root/tests/data" "$work/test-data"
[ "$(id -u)" -ne 0 ] || chown -R postgres: "$work/sql" "$work/expected" "$work/test-data"
# extension creates the extension; the others run after it in name order.
tests=(extension)
for f in "$work"/sql/*.sql; do
  name="$(basename "$f" .sql)"
  [ "$name" = extension ] || tests+=("$name")
done
status=0
zolta_pg_as_postgres env ZOLTA_TEST_DATA="$work/test-data" "$pg_regress" --bindir="$ZOLTA_PG_BIN" \
  --inputdir="$work" --outputdir="$work" --host="$work" --port="$ZOLTA_PG_PORT" --user=postgres \
  --dbname=zolta_regression "${tests[@]}" || status=$?
if [ "$status" -ne 0 ] && [ -f "$work/regression.diffs" ]; then
  cat "$work/regression.diffs"
fi
# ZOLTA_PG_RESULTS=dir keeps the actual outputs, for reviewing a new or changed test.
if [ -n "${ZOLTA_PG_RESULTS:-}" ]; then
  mkdir -p "$ZOLTA_PG_RESULTS"
  cp "$work"/results/*.out "$ZOLTA_PG_RESULTS/"
fi
exit "$status"
