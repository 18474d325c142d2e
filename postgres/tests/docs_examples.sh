#!/usr/bin/env bash
# Every example of docs/sql.md runs, in order, in a new database: each ```sql block is run
# as it stands (with ON_ERROR_STOP), the server files it names under /srv/data/ taken from
# tests/data (pubchem.sdf, reactions.rdf, nci-5k.smi) and those it writes under /tmp/ put in
# a directory of the test's own. A failing block is reported with its line in the file.
#   bash postgres/tests/docs_examples.sh [BUILD_DIR]     (default build/postgres)
set -euo pipefail
source "$(dirname "$0")/server_test_prelude.sh" "$@"

zolta_pg_install "$module_dir"
zolta_pg_start
port="$ZOLTA_PG_PORT"
work="$ZOLTA_PG_WORK"
failures=0

mkdir -p "$work/srv-data" "$work/out"
cp "$root/tests/data/pubchem-200.sdf" "$work/srv-data/pubchem.sdf"
cp "$root/tests/data/core/import.rdf" "$work/srv-data/reactions.rdf"
cp "$root/tests/data/nci-5k.smi" "$work/srv-data/nci-5k.smi"
[ "$(id -u)" -ne 0 ] || chown -R postgres: "$work/srv-data" "$work/out"
run_psql -c "CREATE DATABASE docs_examples" >/dev/null

# One file per block, named by the line its ``` opens on.
mkdir -p "$work/blocks"
awk -v dir="$work/blocks" '
  /^```sql$/ { inside = 1; file = sprintf("%s/%06d.sql", dir, NR); next }
  /^```/ { inside = 0; next }
  inside { print > file }
' "$root/docs/sql.md"
blocks=0
for block in "$work/blocks"/*.sql; do
  blocks=$((blocks + 1))
  line=$((10#$(basename "$block" .sql)))
  sed -e "s#'/tmp/#'$work/out/#g" -e "s#'/srv/data/#'$work/srv-data/#g" "$block" >"$block.run"
  if ! output="$(run_psql -d docs_examples -v ON_ERROR_STOP=1 -f "$block.run" 2>&1)"; then
    fail "the example at docs/sql.md line $line: $(head -c 400 <<<"$output")"
  fi
done
[ "$blocks" -gt 0 ] || fail "no sql example found in docs/sql.md"

if [ "$failures" -ne 0 ]; then
  echo "$failures example(s) failed" >&2
  exit 1
fi
echo "docs examples: all $blocks ran"
