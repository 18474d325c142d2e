#!/usr/bin/env bash
# Index scans against sequential scans on ../shared/data/znp.50k.smi.gz: for every query of
# zinc.frags.500.q.smi and zinc.leads.500.q.smi, the substructure rows found through a
# zolta index equal the rows of a sequential scan that evaluates the operator row by row.
# Prints, per query set, the queries, the hits of each path, the queries whose rows differ
# and the time each path took; exits non-zero when any query differs. The sequential side
# matches every query against all 50,000 rows, so a full run takes a while: QUERIES=n
# takes only the first n queries of each set.
#   bash postgres/bench/index_equality.sh [BUILD_DIR]     (a Release build: build/ or build-bench/)
set -euo pipefail
# The module is installed into directories shared by every checkout on the machine.
if [ -z "${ZOLTA_PG_LOCKED:-}" ] && command -v flock >/dev/null; then
  exec env ZOLTA_PG_LOCKED=1 flock /tmp/zolta-pg-install.lock "$0" "$@"
fi
root="$(cd "$(dirname "$0")/../.." && pwd)"
module_dir="$(cd "${1:-$root/build/postgres}" && pwd)"
queries="${QUERIES:-500}"
source "$root/postgres/tools/pg_cluster.sh"

find_data() {
  local name="$1"
  if [ -f "$root/../shared/data/$name" ]; then echo "$root/../shared/data/$name"; else echo "$root/tests/data/$name"; fi
}
zolta_pg_install "$module_dir"
zolta_pg_start
cp "$(find_data znp.50k.smi.gz)" "$ZOLTA_PG_WORK/znp.smi.gz"
cp "$(find_data zinc.frags.500.q.smi)" "$ZOLTA_PG_WORK/frags.smi"
cp "$(find_data zinc.leads.500.q.smi)" "$ZOLTA_PG_WORK/leads.smi"
[ "$(id -u)" -ne 0 ] || chown postgres: "$ZOLTA_PG_WORK"/*.smi*
psql=("$ZOLTA_PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$ZOLTA_PG_WORK" -p "$ZOLTA_PG_PORT" -U postgres -d postgres)
seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N); echo "$end - $start" | bc; }

"${psql[@]}" <<SQL
SET client_min_messages = warning;
CREATE EXTENSION zolta;
CREATE TABLE znp (id serial PRIMARY KEY, smiles text, name text);
SELECT zolta.importsmiles('znp', 'smiles', 'name', '$ZOLTA_PG_WORK/znp.smi.gz');
-- Query lines as they are (no COPY escapes): SMILES, tab, ZINC id.
CREATE TABLE query_lines (smiles text, name text);
CREATE TABLE queries (n serial PRIMARY KEY, query_set text, smiles text, name text);
COPY query_lines FROM '$ZOLTA_PG_WORK/frags.smi' WITH (FORMAT csv, DELIMITER E'\t', QUOTE E'\x01');
INSERT INTO queries (query_set, smiles, name) SELECT 'frags', smiles, name FROM query_lines LIMIT $queries;
TRUNCATE query_lines;
COPY query_lines FROM '$ZOLTA_PG_WORK/leads.smi' WITH (FORMAT csv, DELIMITER E'\t', QUOTE E'\x01');
INSERT INTO queries (query_set, smiles, name) SELECT 'leads', smiles, name FROM query_lines LIMIT $queries;
CREATE TABLE index_hits (n integer, id integer);
CREATE TABLE scan_hits (n integer, id integer);
SQL
build=$(seconds "${psql[@]}" -c "SET client_min_messages = warning" -c "CREATE INDEX znp_idx ON znp USING zolta (smiles)")

# One statement per path, the queries in a PL/pgSQL loop: the index path rescans one index
# scan per query. Unreadable targets warn on the sequential path; the warnings are muted.
search() {
  local table="$1" settings="$2"
  "${psql[@]}" -c "SET client_min_messages = error" -c "$settings" -c "
DO \$\$
DECLARE
    q record;
BEGIN
    FOR q IN SELECT n, smiles FROM queries ORDER BY n LOOP
        INSERT INTO $table SELECT q.n, id FROM znp WHERE smiles OPERATOR(zolta.@) ROW(q.smiles, '')::zolta.sub;
    END LOOP;
END
\$\$"
}
index_time=$(seconds search index_hits "SET enable_seqscan = off; SET enable_bitmapscan = off")
scan_time=$(seconds search scan_hits "SET enable_indexscan = off; SET enable_bitmapscan = off")

echo "index build: ${build} s"
echo "index path: ${index_time} s, sequential path: ${scan_time} s"
"${psql[@]}" -c "CREATE INDEX ON index_hits (n, id)" -c "CREATE INDEX ON scan_hits (n, id)"
"${psql[@]}" -c "
SELECT query_set, pg_catalog.count(*) AS queries, pg_catalog.sum(index_rows) AS index_hits,
       pg_catalog.sum(scan_rows) AS scan_hits, pg_catalog.count(*) FILTER (WHERE differing > 0) AS differing_queries
FROM (SELECT q.query_set,
             (SELECT pg_catalog.count(*) FROM index_hits i WHERE i.n = q.n) AS index_rows,
             (SELECT pg_catalog.count(*) FROM scan_hits s WHERE s.n = q.n) AS scan_rows,
             (SELECT pg_catalog.count(*) FROM ((SELECT id FROM index_hits WHERE n = q.n
                                                EXCEPT SELECT id FROM scan_hits WHERE n = q.n)
                                               UNION ALL
                                               (SELECT id FROM scan_hits WHERE n = q.n
                                                EXCEPT SELECT id FROM index_hits WHERE n = q.n)) d) AS differing
      FROM queries q) per_query
GROUP BY query_set ORDER BY query_set"
differing=$("${psql[@]}" -Atc "
SELECT pg_catalog.count(*) FROM queries q WHERE EXISTS (
    (SELECT id FROM index_hits WHERE n = q.n EXCEPT SELECT id FROM scan_hits WHERE n = q.n)
    UNION ALL (SELECT id FROM scan_hits WHERE n = q.n EXCEPT SELECT id FROM index_hits WHERE n = q.n))")
if [ "$differing" -ne 0 ]; then
  echo "queries whose rows differ: $differing"
  "${psql[@]}" -c "
SELECT q.query_set, q.n, q.smiles FROM queries q WHERE EXISTS (
    (SELECT id FROM index_hits WHERE n = q.n EXCEPT SELECT id FROM scan_hits WHERE n = q.n)
    UNION ALL (SELECT id FROM scan_hits WHERE n = q.n EXCEPT SELECT id FROM index_hits WHERE n = q.n))
ORDER BY q.n LIMIT 20"
  exit 1
fi
echo "every query's rows equal a sequential scan"
