#!/usr/bin/env bash
# One server against several, on throwaway clusters of this machine: a table of ROWS rows
# made of znp.50k.smi.gz repeated with distinct ids (as scale_bench.sh builds it), once as a
# plain table with its zolta index on the coordinator, once hash-partitioned over SHARDS
# shard clusters through postgres_fdw (foreign servers with extensions 'zolta' and
# async_capable, a zolta index on each shard's part). Prints the CREATE INDEX time of the
# plain table and of the shards' parts built at the same time, then per query set the time
# of the set over the plain table and through the coordinator, with their hits, which must
# be equal (the script exits non-zero when a set's hits differ):
#   frags, leads   the first QUERIES substructure queries of each ZINC query file
#   sim70          QUERIES similarity queries at Tanimoto >= 0.7 (molecules of the data)
#   exact          QUERIES exact queries (molecules of the data)
# Each set runs as a whole inside the coordinator, in a fresh session every time, after a
# warm-up that reads every index into its server's buffer cache; the sharded runs open
# their connections to the shards before the clock starts, as a pool would keep them.
# Figures are medians of REPEATS runs (default 3). The shards share this machine's cores
# and memory with the coordinator, so the figures say what the fan-out costs and gains
# here, not what separate machines would give.
#   bash postgres/bench/shards_bench.sh [BUILD_DIR] [DATA_DIR]
#     BUILD_DIR   a Release build's module directory (default build-bench/postgres, else build/postgres)
#     DATA_DIR    where the shared data files are (default ../shared/data beside the checkout)
#   ROWS=1000000  the table's size: a multiple of 50,000, or fewer rows of the data
#   SHARDS=4      shard clusters
#   QUERIES=100   queries of each set
#   SETS="frags leads sim70 exact"   the sets to time
#   REPEATS=3     runs per figure
#   THREADS=2     nthreads of every index build
# The module is installed into directories shared by every checkout on the machine; every
# cluster preloads it, and the install lock is held until each has the extension.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/postgres/tools/pg_cluster.sh"
zolta_bench_dirs "${1:-}" "${2:-}"
rows="${ROWS:-1000000}"
shard_count="${SHARDS:-4}"
queries="${QUERIES:-100}"
sets="${SETS:-frags leads sim70 exact}"
repeats="${REPEATS:-3}"
threads="${THREADS:-2}"

zolta_bench_need_data znp.50k.smi.gz zinc.frags.500.q.smi zinc.leads.500.q.smi
base_rows=50000
[ "$rows" -ge "$base_rows" ] || base_rows="$rows"
[ $((rows % base_rows)) -eq 0 ] || { echo "ROWS=$rows: a multiple of $base_rows"; exit 2; }
copies=$((rows / base_rows))
# Each server keeps its whole index in its buffer cache (about 1 GB a million rows, with
# room for the table).
buffers_mb=$(((rows / 1000 + 256) * 2))
shard_buffers_mb=$(((rows / shard_count / 1000 + 256) * 2))
server_options="-c shared_preload_libraries=zolta -c max_wal_size=8GB -c checkpoint_timeout=30min"

zolta_pg_install_lock
zolta_pg_install "$module_dir"
ZOLTA_PG_OPTIONS="$server_options -c shared_buffers=${buffers_mb}MB" zolta_pg_start
coordinator="$ZOLTA_PG_PORT"
shard_ports=()
for i in $(seq 0 $((shard_count - 1))); do
  shard_ports[i]="$(zolta_pg_free_port)"
  ZOLTA_PG_OPTIONS="$server_options -c shared_buffers=${shard_buffers_mb}MB" zolta_pg_start_another "shard$i" "${shard_ports[i]}"
done
psql_at() {
  local port="$1"
  shift
  "$ZOLTA_PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$ZOLTA_PG_WORK" -p "$port" -U postgres -d postgres "$@"
}
psql_at "$coordinator" -c "CREATE EXTENSION zolta" -c "CREATE EXTENSION postgres_fdw"
for port in "${shard_ports[@]}"; do
  psql_at "$port" -c "CREATE EXTENSION zolta" -c "CREATE TABLE znp_part (id int, smiles text)"
done
zolta_pg_install_unlock

# SMILES are taken literally (CSV with a quote character that no SMILES has), except in the
# two ZINC query files, which escape their backslashes as COPY's text format does.
psql_at "$coordinator" -c "SET client_min_messages = warning" \
  -c "CREATE TABLE znp_load (smiles text, name text)" \
  -c "\\copy znp_load FROM PROGRAM 'zcat $data_dir/znp.50k.smi.gz | head -n $base_rows' WITH (FORMAT csv, DELIMITER ' ', QUOTE E'\\x01')" \
  -c "CREATE TABLE znp_base AS SELECT row_number() OVER ()::int AS id, smiles FROM znp_load" \
  -c "DROP TABLE znp_load" \
  -c "CREATE TABLE znp AS SELECT c * $base_rows + b.id AS id, b.smiles FROM generate_series(0, $copies - 1) c, znp_base b ORDER BY c, b.id" \
  -c "CREATE TABLE q_frags (smiles text, name text)" -c "CREATE TABLE q_leads (smiles text, name text)" \
  -c "\\copy q_frags FROM PROGRAM 'head -n $queries $data_dir/zinc.frags.500.q.smi'" \
  -c "\\copy q_leads FROM PROGRAM 'head -n $queries $data_dir/zinc.leads.500.q.smi'" \
  -c "CREATE TABLE q_sim (smiles text)" -c "CREATE TABLE q_exact (smiles text)"
for set in frags leads sim exact; do
  psql_at "$coordinator" -c "ALTER TABLE q_$set ADD COLUMN id serial"
done
psql_at "$coordinator" \
  -c "INSERT INTO q_sim (smiles) SELECT smiles FROM znp_base WHERE id % greatest($base_rows / $queries, 1) = 0 ORDER BY id LIMIT $queries" \
  -c "INSERT INTO q_exact (smiles) SELECT smiles FROM znp_base WHERE id % greatest($base_rows / $queries, 1) = 0 ORDER BY id LIMIT $queries"

# The sharded table is sharded.znp, so that bench_run, which names znp, runs over it with
# sharded first on the search path. Rows reach the shards through the coordinator, a
# thousand to a round trip.
psql_at "$coordinator" -c "CREATE SCHEMA sharded" \
  -c "CREATE TABLE sharded.znp (id int, smiles text) PARTITION BY HASH (id)"
for i in "${!shard_ports[@]}"; do
  psql_at "$coordinator" \
    -c "CREATE SERVER shard$i FOREIGN DATA WRAPPER postgres_fdw OPTIONS (host '$ZOLTA_PG_WORK',
          port '${shard_ports[i]}', dbname 'postgres', extensions 'zolta', async_capable 'true', batch_size '1000')" \
    -c "CREATE USER MAPPING FOR postgres SERVER shard$i OPTIONS (user 'postgres')" \
    -c "CREATE FOREIGN TABLE sharded.znp_$i PARTITION OF sharded.znp FOR VALUES WITH (MODULUS $shard_count, REMAINDER $i)
          SERVER shard$i OPTIONS (schema_name 'public', table_name 'znp_part')"
done
psql_at "$coordinator" -c "INSERT INTO sharded.znp SELECT * FROM public.znp" -c "VACUUM ANALYZE"
for port in "${shard_ports[@]}"; do
  psql_at "$port" -c "VACUUM ANALYZE znp_part"
done
echo "machine load at the start: $(date -u +%H:%M), load average $(cut -d" " -f1-3 /proc/loadavg), $(nproc) cores"
echo "$(psql_at "$coordinator" -Atc "SELECT count(*) FROM znp") rows; over $shard_count shards:" \
  "$(for port in "${shard_ports[@]}"; do psql_at "$port" -Atc "SELECT count(*) FROM znp_part"; done | tr '\n' ' ')"

seconds_of() { local start end; start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N); echo "$end - $start" | bc; }
build_one() {
  psql_at "$coordinator" -c "SET client_min_messages = warning" \
    -c "CREATE INDEX znp_idx ON znp USING zolta (smiles) WITH (nthreads = $threads)"
}
build_shards() {
  local port pids=()
  for port in "${shard_ports[@]}"; do
    psql_at "$port" -c "SET client_min_messages = warning" \
      -c "CREATE INDEX znp_part_idx ON znp_part USING zolta (smiles) WITH (nthreads = $threads)" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
}
echo "CREATE INDEX, nthreads $threads: one server $(printf '%.3f' "$(seconds_of build_one)") s," \
  "the $shard_count shards at once $(printf '%.3f' "$(seconds_of build_shards)") s"
psql_at "$coordinator" -c "SET client_min_messages = warning" -c "SELECT zolta._precache_database('znp_idx'::regclass, 'MB')" >/dev/null
for port in "${shard_ports[@]}"; do
  psql_at "$port" -c "SET client_min_messages = warning" -c "SELECT zolta._precache_database('znp_part_idx'::regclass, 'MB')" >/dev/null
done

# One set, timed inside the server; a query that the core refuses counts as refused.
psql_at "$coordinator" -f "$root/postgres/bench/bench_run.sql"
condition_of() {
  case "$1" in
    frags | leads) echo "smiles OPERATOR(zolta.@) (%L, '')::zolta.sub" ;;
    sim70) echo "smiles OPERATOR(zolta.@) (0.7, 1, %L, '')::zolta.sim" ;;
    exact) echo "smiles OPERATOR(zolta.@) (%L, '')::zolta.exact" ;;
  esac
}
queries_of() {
  case "$1" in
    sim70) echo q_sim ;;
    *) echo "q_$1" ;;
  esac
}
# The median run of a set ("seconds hits ran refused first_refused") over the table that
# the search path SCHEMAS finds first.
run_set() {
  local set="$1" schemas="$2" condition queries
  condition="$(condition_of "$set")"
  queries="$(queries_of "$set")"
  for _ in $(seq "$repeats"); do
    psql_at "$coordinator" -At -F ' ' -c "SET client_min_messages = error" -c "SET search_path = $schemas" \
      -c "DO \$\$ BEGIN PERFORM count(*) FROM znp WHERE id < 0; END \$\$" \
      -c "SELECT seconds, hits, ran, refused, coalesce(first_refused, '-') FROM bench_run('$queries', \$c\$$condition\$c\$)"
  done | sort -g | awk '{ v[NR] = $0 } END { print v[int((NR + 1) / 2)] }'
}
differing=0
for set in $sets; do
  [ -n "$(condition_of "$set")" ] || { echo "unknown set $set"; exit 2; }
  read -r one_secs one_hits one_ran one_refused _ <<<"$(run_set "$set" public)"
  read -r many_secs many_hits _ many_refused _ <<<"$(run_set "$set" "sharded, public")"
  printf '%s: %s queries, one server %.3f s (%s hits, %s refused), %s shards %.3f s (%s hits, %s refused), x%.2f\n' \
    "$set" "$one_ran" "$one_secs" "$one_hits" "$one_refused" "$shard_count" "$many_secs" "$many_hits" "$many_refused" \
    "$(echo "$one_secs / $many_secs" | bc -l)"
  if [ "$one_hits" != "$many_hits" ] || [ "$one_refused" != "$many_refused" ]; then
    echo "$set: the shards' hits differ from the one server's"
    differing=$((differing + 1))
  fi
done
echo "machine load at the end: $(date -u +%H:%M), load average $(cut -d" " -f1-3 /proc/loadavg)"
[ "$differing" = 0 ]
