#!/usr/bin/env bash
# Index scans against sequential scans on ../shared/data/znp.50k.smi.gz: for every query of
# zinc.frags.500.q.smi and zinc.leads.500.q.smi, the substructure rows found through a
# zolta index equal the rows of a sequential scan that evaluates the operator row by row.
# Prints, per query set, the queries, the hits of each path and the queries whose rows
# differ, and the time each step took; exits non-zero when any query differs.
#
# The sequential side matches every query against all 50,000 rows (about two seconds a
# query), so it runs in SESSIONS backends (default 2) and a full run takes a while;
# QUERIES=n takes only the first n queries of each set; SEQUENTIAL=0 leaves the sequential
# side out and only times the index path (each set REPEATS times, default 5, medians). The
# shared install lock is held only until every backend has loaded the module, so other
# checkouts' SQL tests can go on.
#   bash postgres/bench/index_equality.sh [BUILD_DIR]     (a Release build: build/ or build-bench/)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
module_dir="$(cd "${1:-$root/build/postgres}" && pwd)"
queries="${QUERIES:-500}"
sessions="${SESSIONS:-2}"
repeats="${REPEATS:-5}"
sequential="${SEQUENTIAL:-1}"
[ "$sequential" -eq 1 ] || sessions=1
source "$root/postgres/tools/pg_cluster.sh"

# The module is installed into directories shared by every checkout on the machine.
exec 9>/tmp/zolta-pg-install.lock
flock 9

find_data() {
  local name="$1"
  if [ -f "$root/../shared/data/$name" ]; then echo "$root/../shared/data/$name"; else echo "$root/tests/data/$name"; fi
}
zolta_pg_install "$module_dir"
zolta_pg_start
work="$ZOLTA_PG_WORK"
cp "$(find_data znp.50k.smi.gz)" "$work/znp.smi.gz"
cp "$(find_data zinc.frags.500.q.smi)" "$work/frags.smi"
cp "$(find_data zinc.leads.500.q.smi)" "$work/leads.smi"
[ "$(id -u)" -ne 0 ] || chown postgres: "$work"/*.smi*
psql=("$ZOLTA_PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$work" -p "$ZOLTA_PG_PORT" -U postgres -d postgres)

# Session 1 builds the table and the index and runs the index path; every session then
# runs its share of the sequential path. Each loads the module first and says so.
cat >"$work/setup.sql" <<SQL
SET client_min_messages = warning;
LOAD 'zolta';
\! touch $work/loaded.1
CREATE TABLE timings (step text, seconds double precision);
CREATE EXTENSION zolta;
CREATE TABLE znp (id serial PRIMARY KEY, smiles text, name text);
SELECT zolta.importsmiles('znp', 'smiles', 'name', '$work/znp.smi.gz');
-- Query lines as they are (no COPY escapes): SMILES, tab, ZINC id. The files write the
-- backslash of a bond direction twice.
CREATE TABLE query_lines (smiles text, name text);
CREATE TABLE queries (n serial PRIMARY KEY, query_set text, smiles text, name text);
COPY query_lines FROM '$work/frags.smi' WITH (FORMAT csv, DELIMITER E'\t', QUOTE E'\x01');
INSERT INTO queries (query_set, smiles, name)
    SELECT 'frags', pg_catalog.replace(smiles, '\\\\', '\\'), name FROM query_lines LIMIT $queries;
TRUNCATE query_lines;
COPY query_lines FROM '$work/leads.smi' WITH (FORMAT csv, DELIMITER E'\t', QUOTE E'\x01');
INSERT INTO queries (query_set, smiles, name)
    SELECT 'leads', pg_catalog.replace(smiles, '\\\\', '\\'), name FROM query_lines LIMIT $queries;
CREATE TABLE index_hits (n integer, id integer);
CREATE TABLE scan_hits (n integer, id integer);
-- Queries that a path refused, with the message.
CREATE TABLE index_refused (n integer, message text);
CREATE TABLE scan_refused (n integer, message text);
CREATE FUNCTION timed(step text, statement text) RETURNS void LANGUAGE plpgsql AS \$\$
DECLARE
    started timestamptz := pg_catalog.clock_timestamp();
BEGIN
    EXECUTE statement;
    INSERT INTO timings VALUES (step, extract(epoch FROM pg_catalog.clock_timestamp() - started));
END
\$\$;
SELECT timed('index build', 'CREATE INDEX znp_idx ON znp USING zolta (smiles)');
-- The index path rescans one index scan per query.
SET enable_seqscan = off;
SET enable_bitmapscan = off;
SELECT timed('index path, all queries', \$\$
DO \$do\$
DECLARE
    q record;
BEGIN
    FOR q IN SELECT n, smiles FROM queries ORDER BY n LOOP
        BEGIN
            INSERT INTO index_hits SELECT q.n, id FROM znp WHERE smiles OPERATOR(zolta.@) ROW(q.smiles, '')::zolta.sub;
        EXCEPTION WHEN OTHERS THEN
            INSERT INTO index_refused VALUES (q.n, SQLERRM);
        END;
    END LOOP;
END
\$do\$
\$\$);
-- Speed of the index path: each query set REPEATS times, every row fetched.
CREATE FUNCTION index_pass(query_set text) RETURNS bigint LANGUAGE plpgsql AS \$f\$
DECLARE
    q record;
    total bigint := 0;
    hits bigint;
BEGIN
    FOR q IN SELECT smiles FROM queries WHERE queries.query_set = index_pass.query_set
                 AND n NOT IN (SELECT n FROM index_refused) ORDER BY n LOOP
        SELECT pg_catalog.count(*) INTO hits FROM znp WHERE smiles OPERATOR(zolta.@) ROW(q.smiles, '')::zolta.sub;
        total := total + hits;
    END LOOP;
    RETURN total;
END
\$f\$;
SELECT timed('index path, ' || s, pg_catalog.format('SELECT index_pass(%L)', s))
FROM pg_catalog.generate_series(1, $repeats), (VALUES ('frags'), ('leads')) v(s);
RESET enable_seqscan;
RESET enable_bitmapscan;
\! touch $work/ready
SQL
for s in $(seq 1 "$sessions"); do
  {
    if [ "$s" -ne 1 ]; then
      echo "SET client_min_messages = warning;"
      echo "LOAD 'zolta';"
      echo "\\! touch $work/loaded.$s"
      # Wait for session 1's tables and index.
      echo "\\! while [ ! -f $work/ready ]; do sleep 1; done"
    fi
    [ "$sequential" -eq 1 ] || continue
    # Unreadable targets warn on the sequential path; the warnings are muted.
    cat <<SQL
SET client_min_messages = error;
SET enable_indexscan = off;
SET enable_bitmapscan = off;
SELECT timed('sequential path, session $s of $sessions', \$\$
DO \$do\$
DECLARE
    q record;
BEGIN
    FOR q IN SELECT n, smiles FROM queries WHERE n % $sessions = $s - 1 ORDER BY n LOOP
        BEGIN
            INSERT INTO scan_hits SELECT q.n, id FROM znp WHERE smiles OPERATOR(zolta.@) ROW(q.smiles, '')::zolta.sub;
        EXCEPTION WHEN OTHERS THEN
            INSERT INTO scan_refused VALUES (q.n, SQLERRM);
        END;
    END LOOP;
END
\$do\$
\$\$);
SQL
  } >"$work/session.$s.sql"
done
cat "$work/setup.sql" "$work/session.1.sql" >"$work/session.1.all.sql"
mv "$work/session.1.all.sql" "$work/session.1.sql"
[ "$(id -u)" -ne 0 ] || chown postgres: "$work"/*.sql

pids=()
for s in $(seq 1 "$sessions"); do
  "${psql[@]}" -f "$work/session.$s.sql" >"$work/session.$s.log" 2>&1 &
  pids+=($!)
done
# Every backend has the module mapped: a reinstall by another checkout no longer matters.
for s in $(seq 1 "$sessions"); do
  while [ ! -f "$work/loaded.$s" ]; do
    kill -0 "${pids[$((s - 1))]}" 2>/dev/null || break
    sleep 0.2
  done
done
flock -u 9
status=0
# The other sessions wait for the first one's index: should it fail, they are stopped.
wait "${pids[0]}" || status=1
for pid in "${pids[@]:1}"; do
  [ "$status" -eq 0 ] || kill "$pid" 2>/dev/null || true
  wait "$pid" || status=1
done
if [ "$status" -ne 0 ]; then
  cat "$work"/session.*.log
  exit 1
fi

# Plain SQL from here on: no backend loads the module again.
"${psql[@]}" -c "
SELECT step, pg_catalog.count(*) AS runs,
       round((pg_catalog.percentile_disc(0.5) WITHIN GROUP (ORDER BY seconds))::numeric, 3) AS median_seconds
FROM timings GROUP BY step ORDER BY step"
if [ "$sequential" -ne 1 ]; then
  "${psql[@]}" -c "SELECT q.query_set, pg_catalog.count(*) AS index_hits FROM index_hits JOIN queries q USING (n)
                   GROUP BY q.query_set ORDER BY q.query_set"
  exit 0
fi
"${psql[@]}" -c "CREATE INDEX ON index_hits (n, id)" -c "CREATE INDEX ON scan_hits (n, id)" -c "
CREATE TABLE per_query AS
SELECT q.query_set, q.n,
       (SELECT pg_catalog.count(*) FROM index_hits i WHERE i.n = q.n) AS index_rows,
       (SELECT pg_catalog.count(*) FROM scan_hits s WHERE s.n = q.n) AS scan_rows,
       EXISTS (SELECT FROM index_refused r WHERE r.n = q.n) AS index_refused,
       EXISTS (SELECT FROM scan_refused r WHERE r.n = q.n) AS scan_refused,
       (SELECT pg_catalog.count(*) FROM ((SELECT id FROM index_hits WHERE n = q.n
                                          EXCEPT SELECT id FROM scan_hits WHERE n = q.n)
                                         UNION ALL
                                         (SELECT id FROM scan_hits WHERE n = q.n
                                          EXCEPT SELECT id FROM index_hits WHERE n = q.n)) d)
       + CASE WHEN EXISTS (SELECT FROM index_refused r WHERE r.n = q.n)
                   = EXISTS (SELECT FROM scan_refused r WHERE r.n = q.n) THEN 0 ELSE 1 END AS differing
FROM queries q"
"${psql[@]}" -c "
SELECT query_set, pg_catalog.count(*) AS queries, pg_catalog.sum(index_rows) AS index_hits,
       pg_catalog.sum(scan_rows) AS scan_hits, pg_catalog.count(*) FILTER (WHERE index_refused) AS index_refused,
       pg_catalog.count(*) FILTER (WHERE scan_refused) AS scan_refused,
       pg_catalog.count(*) FILTER (WHERE differing > 0) AS differing_queries
FROM per_query GROUP BY query_set ORDER BY query_set"
differing=$("${psql[@]}" -Atc "SELECT pg_catalog.count(*) FROM per_query WHERE differing > 0")
if [ "$differing" -ne 0 ]; then
  echo "queries whose rows differ: $differing"
  "${psql[@]}" -c "SELECT p.query_set, p.n, p.index_rows, p.scan_rows, p.index_refused, p.scan_refused, q.smiles
                   FROM per_query p JOIN queries q USING (n)
                   WHERE p.differing > 0 ORDER BY p.n LIMIT 20"
  exit 1
fi
echo "every query's rows equal a sequential scan"
