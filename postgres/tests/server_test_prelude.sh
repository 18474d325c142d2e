# Sourced first by the script-driven server tests, with the test's arguments. The module is
# installed into directories shared by every checkout on the machine, so the test runs
# again under the machine-wide install lock unless its caller holds it (ZOLTA_PG_LOCKED).
# Then it sets root (the checkout) and module_dir (the test's BUILD_DIR argument, default
# build/postgres) and sources pg_cluster.sh.
if [ -z "${ZOLTA_PG_LOCKED:-}" ] && command -v flock >/dev/null; then
  exec env ZOLTA_PG_LOCKED=1 flock -o /tmp/zolta-pg-install.lock "$0" "$@"
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
module_dir="$(cd "${1:-$root/build/postgres}" && pwd)"
source "$root/postgres/tools/pg_cluster.sh"

# Installs the module and starts the test's cluster with every backend's address space
# bounded to 3 GB (the bound is inherited by the postmaster and so by every backend); sets
# port, and failures to 0.
zolta_pg_start_bounded() {
  zolta_pg_install "$module_dir"
  ulimit -v $((3 * 1024 * 1024))
  zolta_pg_start
  port="$ZOLTA_PG_PORT"
  failures=0
}

# Helpers of the timed tests: psql on the started cluster (port), a failure counted in
# failures, and the time in milliseconds.
run_psql() {
  PGOPTIONS="-c client_min_messages=${min_messages:-error}" \
    "$ZOLTA_PG_BIN/psql" -X -q -A -t -h "$ZOLTA_PG_WORK" -p "$port" -U postgres -d postgres "$@"
}

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

now_ms() {
  echo $(($(date +%s%N) / 1000000))
}

# Each "name|statement" after the first three arguments under statement_timeout TIMEOUT:
# the call must end within LIMIT_MS of wall time (the session's start included), with its
# result, the cancel or an error of the module's own, and its backend's peak resident
# memory must stay under LIMIT_KB.
bounded_calls() {
  local timeout="$1" limit_ms="$2" limit_kb="$3" entry name statement start output elapsed peak state
  shift 3
  for entry in "$@"; do
    name="${entry%%|*}"
    statement="${entry#*|}"
    start="$(now_ms)"
    output="$(min_messages=warning run_psql 2>&1 <<SQL || true
SET statement_timeout = '$timeout';
$statement;
\echo sqlstate=:LAST_ERROR_SQLSTATE
SET statement_timeout = 0;
SELECT 'peak=' || substring(pg_read_file('/proc/self/status') FROM 'VmHWM:\s*(\d+)');
SQL
)"
    elapsed=$(($(now_ms) - start))
    peak="$(sed -n 's/^peak=//p' <<<"$output")"
    state="$(sed -n 's/^sqlstate=//p' <<<"$output")"
    if [ -z "$peak" ]; then
      fail "$name: the session did not answer: $(head -c 300 <<<"$output")"
    elif grep -qi "unknown\|out of memory\|std::" <<<"$output"; then
      fail "$name: an error that is not the module's own: $(head -c 300 <<<"$output")"
    elif [ "$elapsed" -ge "$limit_ms" ]; then
      fail "$name: took $elapsed ms (sqlstate $state)"
    elif [ "$peak" -ge "$limit_kb" ]; then
      fail "$name: the backend's peak was $peak kB"
    else
      echo "ok: $name ($elapsed ms, sqlstate $state, peak $((peak / 1024)) MB)"
    fi
  done
}

# The output of STATEMENT run in a transaction that is rolled back, under statement_timeout
# TIMEOUT, with the lines sqlstate=<its SQLSTATE> and elapsed=<milliseconds the server saw>.
timed_rolled_back() {
  local timeout="$1" statement="$2"
  run_psql 2>&1 <<SQL || true
SET statement_timeout = '$timeout';
SELECT extract(epoch FROM clock_timestamp()) AS started \gset
BEGIN;
$statement;
ROLLBACK;
\echo sqlstate=:LAST_ERROR_SQLSTATE
SET statement_timeout = 0;
SELECT 'elapsed=' || round((extract(epoch FROM clock_timestamp()) - :started) * 1000);
SQL
}
