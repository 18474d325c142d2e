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
