#!/usr/bin/env bash
# Runs the SQL tests of the server module: installs the module built in BUILD_DIR (default
# build/postgres) into pg_config's directories, starts a throwaway cluster as the postgres
# user on a free port in a temporary directory, runs pg_regress over postgres/sql/*.sql
# against postgres/expected/, then stops and removes the cluster. Fails on any difference.
# The tests find tests/data through the environment variable ZOLTA_TEST_DATA.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
module_dir="$(cd "${1:-$root/build/postgres}" && pwd)"
bindir="$(pg_config --bindir)"
pg_regress="$(dirname "$(pg_config --pgxs)")/../test/regress/pg_regress"

# The server refuses to run as root; everything it touches must belong to postgres.
as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

install -m 755 "$module_dir/zolta.so" "$(pg_config --pkglibdir)/zolta.so"
install -m 644 "$root/postgres/zolta.control" "$root"/postgres/zolta--*.sql "$(pg_config --sharedir)/extension/"

work="$(mktemp -d /tmp/zolta-pg-test.XXXXXX)"
chmod 755 "$work"
[ "$(id -u)" -ne 0 ] || chown postgres: "$work"
cleanup() {
  as_postgres "$bindir/pg_ctl" -D "$work/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
as_postgres "$bindir/initdb" -D "$work/data" -A trust -U postgres --no-sync >"$work/initdb.log" 2>&1 \
  || { cat "$work/initdb.log"; exit 1; }
as_postgres "$bindir/pg_ctl" -D "$work/data" -w -l "$work/server.log" \
  -o "-p $port -k $work -c listen_addresses='' -c fsync=off" start >/dev/null \
  || { cat "$work/server.log"; exit 1; }

# The tests find the shared test files through this variable (psql's \getenv).
export ZOLTA_TEST_DATA="$root/tests/data"
cp -r "$root/postgres/sql" "$root/postgres/expected" "$work/"
[ "$(id -u)" -ne 0 ] || chown -R postgres: "$work/sql" "$work/expected"
# extension creates the extension; the others run after it in name order.
tests=(extension)
for f in "$work"/sql/*.sql; do
  name="$(basename "$f" .sql)"
  [ "$name" = extension ] || tests+=("$name")
done
status=0
as_postgres env ZOLTA_TEST_DATA="$ZOLTA_TEST_DATA" "$pg_regress" --bindir="$bindir" --inputdir="$work" \
  --outputdir="$work" --host="$work" --port="$port" --user=postgres --dbname=zolta_regression \
  "${tests[@]}" || status=$?
if [ "$status" -ne 0 ] && [ -f "$work/regression.diffs" ]; then
  cat "$work/regression.diffs"
fi
# ZOLTA_PG_RESULTS=dir keeps the actual outputs, for reviewing a new or changed test.
if [ -n "${ZOLTA_PG_RESULTS:-}" ]; then
  mkdir -p "$ZOLTA_PG_RESULTS"
  cp "$work"/results/*.out "$ZOLTA_PG_RESULTS/"
fi
exit "$status"
