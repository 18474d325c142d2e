#!/usr/bin/env bash
# Substructure queries evaluated row by row (a sequential scan, no index in the plan) over
# ../shared/data/znp.50k.smi.gz: QUERIES (default 10) queries spread evenly over each of
# zinc.frags.500.q.smi and zinc.leads.500.q.smi (the first, then every 500/QUERIES-th), one
# backend. Prints, per query set, the average and the slowest seconds a query took by
# sequential scan, by a parallel sequential scan (max_parallel_workers_per_gather = WORKERS,
# default 4, forced by zero parallel costs) and through the index, the parallel scan's
# speed-up over one worker with the workers its plan launched, the seconds of a join of the
# last JOINED (default 4) queries, each twice, against the rows beside those of their
# sequential scans, and the queries whose rows differ between the paths (the script exits
# non-zero when any does), with the machine's load average before and after.
# The backend's process id is written to $ZOLTA_PG_WORK/backend.pid for a profiler
# (perf record -g -p PID); PAUSE=n waits n seconds before the sequential scans start.
#   bash postgres/bench/seqscan_bench.sh [BUILD_DIR] [DATA_DIR]     (a Release build: build/ or build-bench/)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
queries="${QUERIES:-10}"
pause="${PAUSE:-0}"
workers="${WORKERS:-4}"
joined="${JOINED:-4}"
source "$root/postgres/tools/pg_cluster.sh"
zolta_bench_dirs "${1:-}" "${2:-}"
zolta_bench_need_data znp.50k.smi.gz zinc.frags.500.q.smi zinc.leads.500.q.smi

# The module is installed into directories shared by every checkout on the machine; the
# lock is held until the backend has it mapped.
zolta_pg_install_lock
zolta_pg_install "$module_dir"
zolta_pg_start
work="$ZOLTA_PG_WORK"
cp "$data_dir/znp.50k.smi.gz" "$work/znp.smi.gz"
cp "$data_dir/zinc.frags.500.q.smi" "$work/frags.smi"
cp "$data_dir/zinc.leads.500.q.smi" "$work/leads.smi"
[ "$(id -u)" -ne 0 ] || chown postgres: "$work"/*.smi*
psql=("$ZOLTA_PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$work" -p "$ZOLTA_PG_PORT" -U postgres -d postgres)

cat >"$work/bench.sql" <<SQL
SET client_min_messages = error;
LOAD 'zolta';
\pset tuples_only on
\pset format unaligned
\o $work/backend.pid
SELECT pg_catalog.pg_backend_pid();
\o
\pset tuples_only off
\pset format aligned
CREATE EXTENSION zolta;
\! touch $work/loaded
CREATE TABLE znp (id serial PRIMARY KEY, smiles text, name text);
SELECT zolta.importsmiles('znp', 'smiles', 'name', '$work/znp.smi.gz');
-- Query lines as they are (no COPY escapes): SMILES, tab, ZINC id. The files write the
-- backslash of a bond direction twice.
CREATE TABLE query_lines (smiles text, name text);
CREATE TABLE queries (n serial PRIMARY KEY, query_set text, smiles text);
COPY query_lines FROM '$work/frags.smi' WITH (FORMAT csv, DELIMITER E'\t', QUOTE E'\x01');
INSERT INTO queries (query_set, smiles)
    SELECT 'frags', pg_catalog.replace(smiles, '\\\\', '\\') FROM
        (SELECT smiles, pg_catalog.row_number() OVER () - 1 AS line, pg_catalog.count(*) OVER () AS lines
         FROM query_lines) l
    WHERE line % greatest(lines / $queries, 1) = 0 ORDER BY line LIMIT $queries;
TRUNCATE query_lines;
COPY query_lines FROM '$work/leads.smi' WITH (FORMAT csv, DELIMITER E'\t', QUOTE E'\x01');
INSERT INTO queries (query_set, smiles)
    SELECT 'leads', pg_catalog.replace(smiles, '\\\\', '\\') FROM
        (SELECT smiles, pg_catalog.row_number() OVER () - 1 AS line, pg_catalog.count(*) OVER () AS lines
         FROM query_lines) l
    WHERE line % greatest(lines / $queries, 1) = 0 ORDER BY line LIMIT $queries;
ANALYZE znp;
CREATE INDEX znp_idx ON znp USING zolta (smiles);
CREATE TABLE results (n integer, path text, seconds double precision, ids integer[]);
CREATE FUNCTION run_path(path text) RETURNS void LANGUAGE plpgsql AS \$f\$
DECLARE
    q record;
    started timestamptz;
    found integer[];
BEGIN
    FOR q IN SELECT n, smiles FROM queries ORDER BY n LOOP
        started := pg_catalog.clock_timestamp();
        -- Planned at every query: a kept plan would not follow the path's settings.
        EXECUTE pg_catalog.format('SELECT pg_catalog.array_agg(id ORDER BY id) FROM znp
                                   WHERE smiles OPERATOR(zolta.@) ROW(%L, '''')::zolta.sub', q.smiles)
            INTO found;
        INSERT INTO results VALUES (q.n, path, extract(epoch FROM pg_catalog.clock_timestamp() - started), found);
    END LOOP;
END
\$f\$;
SET enable_seqscan = off;
SET enable_bitmapscan = off;
SELECT run_path('index');
RESET enable_seqscan;
SET enable_indexscan = off;
SET max_parallel_workers_per_gather = 0;
\! sleep $pause
SELECT run_path('sequential scan');
SET max_parallel_workers_per_gather = $workers;
SET parallel_setup_cost = 0;
SET parallel_tuple_cost = 0;
SET min_parallel_table_scan_size = 0;
SELECT run_path('parallel sequential scan');
-- The workers that the plan of the first query planned and launched.
CREATE TABLE parallel_plan (planned integer, launched integer);
DO \$f\$
DECLARE
    plan json;
BEGIN
    EXECUTE pg_catalog.format('EXPLAIN (ANALYZE, FORMAT JSON) SELECT pg_catalog.array_agg(id ORDER BY id) FROM znp
                               WHERE smiles OPERATOR(zolta.@) ROW(%L, '''')::zolta.sub',
                              (SELECT smiles FROM queries ORDER BY n LIMIT 1)) INTO plan;
    INSERT INTO parallel_plan
    SELECT (g->>'Workers Planned')::integer, (g->>'Workers Launched')::integer
    FROM pg_catalog.json_array_elements(plan) e,
         pg_catalog.json_extract_path(e, 'Plan', 'Plans', '0') g;
END
\$f\$;
-- A join whose query changes from row to row: the last JOINED (default 4) queries, each
-- twice, against every row, as a join filter with the rows outside.
SET max_parallel_workers_per_gather = 0;
SET enable_hashjoin = off;
SET enable_mergejoin = off;
CREATE TABLE join_queries AS SELECT q.n, q.smiles FROM queries q, pg_catalog.generate_series(1, 2) r
    WHERE q.n > (SELECT pg_catalog.max(n) FROM queries) - $joined ORDER BY r, q.n;
ANALYZE join_queries;
CREATE TABLE join_result (seconds double precision, pairs integer[]);
DO \$f\$
DECLARE
    started timestamptz := pg_catalog.clock_timestamp();
    found integer[];
BEGIN
    SELECT pg_catalog.array_agg(DISTINCT j.n * 100000 + z.id) INTO found FROM znp z JOIN join_queries j
        ON z.smiles OPERATOR(zolta.@) ROW(j.smiles, '')::zolta.sub;
    INSERT INTO join_result VALUES (extract(epoch FROM pg_catalog.clock_timestamp() - started), found);
END
\$f\$;
SQL
[ "$(id -u)" -ne 0 ] || chown postgres: "$work"/bench.sql

echo "work directory: $work"
zolta_bench_run_script "$work/bench.sql" "${psql[@]}"
echo "rows: $("${psql[@]}" -Atc "SELECT pg_catalog.count(*) FROM znp"), queries: $("${psql[@]}" -Atc "SELECT pg_catalog.count(*) FROM queries")"

"${psql[@]}" -c "
SELECT q.query_set, r.path, pg_catalog.count(*) AS queries,
       round(avg(r.seconds)::numeric, 3) AS average_seconds, round(max(r.seconds)::numeric, 3) AS slowest_seconds,
       sum(coalesce(pg_catalog.cardinality(r.ids), 0)) AS hits
FROM results r JOIN queries q USING (n) GROUP BY q.query_set, r.path ORDER BY q.query_set, r.path"
differing="$("${psql[@]}" -Atc "
SELECT pg_catalog.count(*) FROM results i JOIN results s USING (n)
WHERE i.path = 'index' AND s.path = 'sequential scan' AND i.ids IS DISTINCT FROM s.ids")"
echo "queries whose rows differ between the index and the sequential scan: $differing"
"${psql[@]}" -c "
SELECT q.query_set, round((sum(s.seconds) / sum(p.seconds))::numeric, 2) AS parallel_speedup,
       (SELECT planned FROM parallel_plan) AS workers_planned, (SELECT launched FROM parallel_plan) AS workers_launched
FROM results s JOIN results p USING (n) JOIN queries q USING (n)
WHERE s.path = 'sequential scan' AND p.path = 'parallel sequential scan' GROUP BY q.query_set ORDER BY q.query_set"
differing_parallel="$("${psql[@]}" -Atc "
SELECT pg_catalog.count(*) FROM results s JOIN results p USING (n)
WHERE s.path = 'sequential scan' AND p.path = 'parallel sequential scan' AND s.ids IS DISTINCT FROM p.ids")"
echo "queries whose rows differ between one worker and the parallel sequential scan: $differing_parallel"
"${psql[@]}" -c "
SELECT (SELECT pg_catalog.count(DISTINCT n) FROM join_queries) AS joined_queries,
       (SELECT pg_catalog.count(*) FROM join_queries) AS query_rows, round(j.seconds::numeric, 3) AS join_seconds,
       round(sum(s.seconds)::numeric, 3) AS their_sequential_scans_seconds
FROM join_result j, results s WHERE s.path = 'sequential scan' AND s.n IN (SELECT n FROM join_queries)
GROUP BY j.seconds"
differing_join="$("${psql[@]}" -Atc "
SELECT (SELECT pairs FROM join_result) IS DISTINCT FROM
       (SELECT pg_catalog.array_agg(s.n * 100000 + i ORDER BY s.n * 100000 + i)
        FROM results s, pg_catalog.unnest(s.ids) i
        WHERE s.path = 'sequential scan' AND s.n IN (SELECT n FROM join_queries))")"
echo "the join's rows differ from those of its queries' sequential scans: $differing_join"
[ -z "${SHOW:-}" ] || "${psql[@]}" -c "$SHOW"
[ "$differing" -eq 0 ] && [ "$differing_parallel" -eq 0 ] && [ "$differing_join" = f ]
