#!/usr/bin/env bash
# Searches on a server whose buffer pool is a few dozen pages: the pages a scan read before
# have left the pool, or lie in other buffers, by the time the next query of the session
# reads them again, and every search type through the indexes still returns the rows of a
# sequential scan, query after query in one session.
#   bash postgres/tests/small_buffers.sh [BUILD_DIR]     (default build/postgres)
set -euo pipefail
source "$(dirname "$0")/server_test_prelude.sh" "$@"
source "$root/postgres/tests/search_equality_lib.sh"

zolta_pg_install "$module_dir"
ZOLTA_PG_OPTIONS="-c shared_buffers=400kB -c max_connections=20" zolta_pg_start
port="$ZOLTA_PG_PORT"
zolta_eq_load_fixture "$port" 1500
zolta_eq_create_indexes "$port" mols rxns
zolta_eq_psql "$port" -c "ANALYZE"
[ "$(zolta_eq_psql "$port" -Atc "SELECT current_setting('shared_buffers')")" = 400kB ] \
  || zolta_eq_fail "the server did not take the small buffer pool"

# One session asks every query, then the substructure and SMARTS ones again: the pages
# they read the first time have been replaced by then.
export ZOLTA_EQ_EXTRA_QUERIES="sub_benzene_again|sub|c1ccccc1|
sub_pyridine_again|sub|c1ccncc1|
smarts_phenol_again|smarts|[OX2H]c|
rsub_benzene_again|rsub|c1ccccc1>>|"
ZOLTA_EQ_EXPECT_INDEX=1 zolta_eq_digest "$port" index >"$ZOLTA_PG_WORK/index.txt"
zolta_eq_digest "$port" seq >"$ZOLTA_PG_WORK/seq.txt"
zolta_eq_compare "index scans in a small buffer pool against a sequential scan" "$ZOLTA_PG_WORK/index.txt" \
  "$ZOLTA_PG_WORK/seq.txt"
