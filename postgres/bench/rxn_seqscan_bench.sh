#!/usr/bin/env bash
# One reaction substructure query evaluated row by row (a sequential scan, no index) over
# reactions made from ../shared/data/nci-5k.smi: line i gives the reaction
# "molecule i . molecule i+1 >> molecule i+2" (REACTIONS, default 3000, of them). Runs the
# query RUNS (default 5) times in one backend and prints the average and the fastest
# seconds with the rows found and the machine's load average before and after.
#   bash postgres/bench/rxn_seqscan_bench.sh [BUILD_DIR]     (a Release build: build/ or build-bench/)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
reactions="${REACTIONS:-3000}"
runs="${RUNS:-5}"
query="${QUERY:-c1ccccc1>>}"
source "$root/postgres/tools/pg_cluster.sh"
zolta_bench_dirs "${1:-}"
zolta_bench_need_data nci-5k.smi

zolta_pg_install_lock
zolta_pg_install "$module_dir"
zolta_pg_start
work="$ZOLTA_PG_WORK"
cut -f1 "$data_dir/nci-5k.smi" | grep -v '[.>]' >"$work/molecules.smi"
[ "$(id -u)" -ne 0 ] || chown postgres: "$work"/molecules.smi
psql=("$ZOLTA_PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$work" -p "$ZOLTA_PG_PORT" -U postgres -d postgres)

cat >"$work/bench.sql" <<SQL
SET client_min_messages = error;
CREATE EXTENSION zolta;
\! touch $work/loaded
CREATE TABLE molecules (n serial PRIMARY KEY, smiles text);
COPY molecules (smiles) FROM '$work/molecules.smi' WITH (FORMAT csv, DELIMITER E'\t', QUOTE E'\x01');
CREATE TABLE reactions AS
    SELECT a.n AS id, a.smiles || '.' || b.smiles || '>>' || c.smiles AS rsmiles
    FROM molecules a JOIN molecules b ON b.n = a.n + 1 JOIN molecules c ON c.n = a.n + 2
    WHERE a.n <= $reactions;
ANALYZE reactions;
CREATE TABLE results (run integer, seconds double precision, hits bigint);
CREATE FUNCTION run_query(runs integer) RETURNS void LANGUAGE plpgsql AS \$f\$
DECLARE
    started timestamptz;
    found bigint;
BEGIN
    FOR r IN 1..runs LOOP
        started := pg_catalog.clock_timestamp();
        SELECT pg_catalog.count(*) INTO found FROM reactions
            WHERE rsmiles OPERATOR(zolta.@) ROW('$query', '')::zolta.rsub;
        INSERT INTO results VALUES (r, extract(epoch FROM pg_catalog.clock_timestamp() - started), found);
    END LOOP;
END
\$f\$;
SET max_parallel_workers_per_gather = 0;
SELECT run_query($runs);
SQL
[ "$(id -u)" -ne 0 ] || chown postgres: "$work"/bench.sql

zolta_bench_run_script "$work/bench.sql" "${psql[@]}"
echo "reactions: $("${psql[@]}" -Atc "SELECT pg_catalog.count(*) FROM reactions"), query: $query"
"${psql[@]}" -c "
SELECT pg_catalog.count(*) AS runs, round(avg(seconds)::numeric, 3) AS average_seconds,
       round(min(seconds)::numeric, 3) AS fastest_seconds, max(hits) AS hits FROM results"
