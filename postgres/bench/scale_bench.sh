#!/usr/bin/env bash
# How the zolta index grows with its table, on a throwaway cluster: tables of 50,000,
# 250,000 and 1,000,000 rows made of znp.50k.smi.gz repeated with distinct ids (so every
# hit count is exactly the repetition count times the 50,000-row one), and per size:
#   - CREATE INDEX with nthreads 0 and 2;
#   - the substructure sets (500 fragments, 500 leads, 823 PubChem pieces);
#   - 100 similarity queries at Tanimoto >= 0.7 and >= 0.9 (every 500th molecule of the data);
#   - 1,000 exact queries (every 50th molecule of the data);
#   - the index size: the relation plus its shadow tables with their indexes.
# Each set runs as a whole inside the server, in a fresh session (a new backend) every time;
# figures are medians of REPEATS runs (default 3). The query sets follow a warm-up that reads
# the whole index into the buffer cache. The closing table gives each figure per size and its
# growth per row: (figure / first size's figure) / (rows / first size's rows), so 1.00 is
# linear growth, below 1 slower than the table.
#   bash postgres/bench/scale_bench.sh [BUILD_DIR] [DATA_DIR]
#     BUILD_DIR   a Release build's module directory (default build-bench/postgres, else build/postgres)
#     DATA_DIR    where the shared data files are (default ../shared/data beside the checkout)
#   SIZES="50000 250000 1000000"   table sizes, multiples of 50,000 (a smaller first size
#                 takes only that many molecules, and the others must be multiples of it)
#   REPEATS=3     runs per figure; BUILD_REPEATS (default REPEATS) for the index builds
#   THREADS="0 2" nthreads of the timed builds (the last one's index serves the queries)
#   SETS="frags leads pieces sim70 sim90 exact"   the sets to time
#   PROFILE=1     also prints the module's profiling table of one more run of each set
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/postgres/tools/pg_cluster.sh"
zolta_bench_dirs "${1:-}" "${2:-}"
sizes="${SIZES:-50000 250000 1000000}"
repeats="${REPEATS:-3}"
build_repeats="${BUILD_REPEATS:-$repeats}"
threads_list="${THREADS:-0 2}"
sets="${SETS:-frags leads pieces sim70 sim90 exact}"

zolta_bench_need_data znp.50k.smi.gz zinc.frags.500.q.smi zinc.leads.500.q.smi pubchem.pieces.823.smi.gz
# The table of each size repeats the first base_rows molecules of the data.
first_size="${sizes%% *}"
base_rows=50000
[ "$first_size" -ge "$base_rows" ] || base_rows="$first_size"
for n in $sizes; do
  if [ $((n % base_rows)) -ne 0 ]; then
    echo "size $n: every size must be a multiple of $base_rows"; exit 2
  fi
done

# The module is installed into directories shared by every checkout on the machine. The
# server preloads a private copy of it and the extension's functions name that copy, so
# that the file that runs stays on disk for a profiler however often another checkout
# installs its own; the install lock is held until the extension has read its script.
zolta_pg_install_lock
zolta_pg_install "$module_dir"
module_copy="$(mktemp -d /tmp/zolta-scale-module.XXXXXX)"
chmod 755 "$module_copy"
install -m 755 "$module_dir/zolta.so" "$module_copy/zolta.so"
# A million-row index stays in the buffer cache too, as on a server sized for its collection.
ZOLTA_PG_OPTIONS="-c shared_preload_libraries=$module_copy/zolta.so -c shared_buffers=2GB -c max_wal_size=8GB -c checkpoint_timeout=30min" \
  zolta_pg_start
trap 'zolta_pg_stop; rm -rf "$module_copy"' EXIT
psql=("$ZOLTA_PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$ZOLTA_PG_WORK" -p "$ZOLTA_PG_PORT" -U postgres -d postgres)
"${psql[@]}" -c "CREATE EXTENSION zolta" \
  -c "UPDATE pg_proc SET probin = '$module_copy/zolta.so' WHERE probin = '\$libdir/zolta'"
zolta_pg_install_unlock

# SMILES are taken literally (CSV with a quote character that no SMILES has), except in the
# two ZINC query files, which escape their backslashes as COPY's text format does.
"${psql[@]}" -c "SET client_min_messages = warning" \
  -c "CREATE TABLE znp_load (smiles text, name text)" \
  -c "\\copy znp_load FROM PROGRAM 'zcat $data_dir/znp.50k.smi.gz | head -n $base_rows' WITH (FORMAT csv, DELIMITER ' ', QUOTE E'\\x01')" \
  -c "CREATE TABLE znp_base AS SELECT row_number() OVER ()::int AS id, smiles FROM znp_load" \
  -c "DROP TABLE znp_load" \
  -c "CREATE TABLE q_frags (smiles text, name text)" -c "CREATE TABLE q_leads (smiles text, name text)" \
  -c "CREATE TABLE q_pieces (smiles text)" \
  -c "\\copy q_frags FROM '$data_dir/zinc.frags.500.q.smi'" \
  -c "\\copy q_leads FROM '$data_dir/zinc.leads.500.q.smi'" \
  -c "\\copy q_pieces FROM PROGRAM 'zcat $data_dir/pubchem.pieces.823.smi.gz' WITH (FORMAT csv, QUOTE E'\\x01')" \
  -c "CREATE TABLE q_sim (smiles text)" -c "CREATE TABLE q_exact (smiles text)"
for set in frags leads pieces sim exact; do
  "${psql[@]}" -c "ALTER TABLE q_$set ADD COLUMN id serial"
done
# Similarity and exact queries are molecules of the table itself, spread over it.
base_count="$("${psql[@]}" -Atc "SELECT count(*) FROM znp_base")"
"${psql[@]}" -c "INSERT INTO q_sim (smiles) SELECT smiles FROM znp_base WHERE id % greatest($base_count / 100, 1) = 0 ORDER BY id LIMIT 100" \
  -c "INSERT INTO q_exact (smiles) SELECT smiles FROM znp_base WHERE id % greatest($base_count / 1000, 1) = 0 ORDER BY id LIMIT 1000" \
  -c "VACUUM ANALYZE"

# One set, timed inside the server; a query that the core refuses counts as refused.
"${psql[@]}" -f "$root/postgres/bench/bench_run.sql"

seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N); echo "$end - $start" | bc; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
condition_of() {
  case "$1" in
    frags | leads | pieces) echo "smiles OPERATOR(zolta.@) (%L, '')::zolta.sub" ;;
    sim70) echo "smiles OPERATOR(zolta.@) (0.7, 1, %L, '')::zolta.sim" ;;
    sim90) echo "smiles OPERATOR(zolta.@) (0.9, 1, %L, '')::zolta.sim" ;;
    exact) echo "smiles OPERATOR(zolta.@) (%L, '')::zolta.exact" ;;
  esac
}
queries_of() {
  case "$1" in
    sim70 | sim90) echo q_sim ;;
    *) echo "q_$1" ;;
  esac
}

# Figures: one line per metric and size in $results ("metric size value").
results="$ZOLTA_PG_WORK/results.txt"
: >"$results"
echo "machine load at the start: $(date -u +%H:%M), load average $(cut -d" " -f1-3 /proc/loadavg), $(nproc) cores"
for n in $sizes; do
  copies=$((n / base_count))
  "${psql[@]}" -c "SET client_min_messages = warning" -c "DROP TABLE IF EXISTS znp" \
    -c "CREATE TABLE znp AS SELECT c * $base_count + b.id AS id, b.smiles FROM generate_series(0, $copies - 1) c, znp_base b ORDER BY c, b.id" \
    -c "VACUUM ANALYZE znp"
  rows="$("${psql[@]}" -Atc "SELECT count(*) FROM znp")"
  echo "== $rows rows"
  for threads in $threads_list; do
    build() {
      "${psql[@]}" -c "SET client_min_messages = warning" -c "DROP INDEX IF EXISTS znp_idx" \
        -c "CREATE INDEX znp_idx ON znp USING zolta (smiles) WITH (nthreads = $threads)"
    }
    times=$(for _ in $(seq "$build_repeats"); do seconds build; done)
    secs=$(echo "$times" | median)
    echo "CREATE INDEX nthreads $threads: median $secs s (runs: $(echo $times))"
    echo "build_nthreads_$threads $rows $secs" >>"$results"
  done
  "${psql[@]}" -c "SET client_min_messages = warning" -c "SELECT zolta._precache_database('znp_idx'::regclass, 'MB')" >/dev/null
  bytes="$("${psql[@]}" -Atc "SELECT pg_relation_size('znp_idx'::regclass)
      + coalesce((SELECT sum(pg_total_relation_size(shadow_table)) FROM zolta.zolta_shadow_tables
                  WHERE index_relation = 'znp_idx'::regclass), 0)")"
  echo "index with shadow tables: $bytes bytes ($("${psql[@]}" -Atc "SELECT pg_size_pretty($bytes::bigint)"))"
  echo "index_mb $rows $(echo "scale=3; $bytes / 1048576" | bc)" >>"$results"

  for set in $sets; do
    condition="$(condition_of "$set")"
    queries="$(queries_of "$set")"
    [ -n "$condition" ] || { echo "unknown set $set"; exit 2; }
    runs=$(for _ in $(seq "$repeats"); do
      "${psql[@]}" -At -F ' ' -c "SET client_min_messages = error" \
        -c "SELECT seconds, hits, ran, refused, coalesce(first_refused, '-') FROM bench_run('$queries', \$c\$$condition\$c\$)"
    done)
    fields=$(echo "$runs" | sort -g | awk '{ v[NR] = $0 } END { print v[int((NR + 1) / 2)] }')
    read -r secs hits ran refused first_refused <<<"$fields"
    echo "$set: $ran queries in $(printf '%.3f' "$secs") s (median of $repeats; runs: $(echo "$runs" | awk '{ printf "%.3f ", $1 }')), $hits hits, $refused refused"
    [ "$refused" = 0 ] || echo "$set: first refused query: $first_refused"
    echo "$set $rows $secs" >>"$results"
    echo "${set}_hits $rows $hits" >>"$results"
    if [ "${PROFILE:-0}" = 1 ]; then
      echo "$set: profile of one more run (the cartridge's own labels):"
      "${psql[@]}" -At -c "SET client_min_messages = error" -c "SELECT zolta._reset_profiling_info()" \
        -c "SELECT NULL FROM bench_run('$queries', \$c\$$condition\$c\$)" -c "SELECT zolta._get_profiling_info()" | grep '|'
    fi
  done
done
echo "machine load at the end: $(date -u +%H:%M), load average $(cut -d" " -f1-3 /proc/loadavg)"

# The table: metric, the figure at each size, then per-row growth against the first size.
echo
awk -v sizes="$(echo $sizes)" '
  { value[$1, $2] = $3; if (!($1 in seen)) { seen[$1] = 1; order[++metrics] = $1 }; rowsOf[$2] = 1 }
  END {
    n = 0
    for (r in rowsOf) list[++n] = r + 0
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (list[j] < list[i]) { t = list[i]; list[i] = list[j]; list[j] = t }
    printf "%-18s", "figure"
    for (i = 1; i <= n; i++) printf " %12s", list[i] " rows"
    for (i = 2; i <= n; i++) printf " %14s", "per row x" list[i] / list[1]
    printf "\n"
    for (m = 1; m <= metrics; m++) {
      name = order[m]
      unit = name ~ /_hits$/ ? "" : (name == "index_mb" ? " MB" : " s")
      printf "%-18s", name unit
      for (i = 1; i <= n; i++) {
        v = value[name, list[i]]
        if (v == "") printf " %12s", "-"; else if (name ~ /_hits$/) printf " %12d", v; else printf " %12.3f", v
      }
      for (i = 2; i <= n; i++) {
        a = value[name, list[1]]; b = value[name, list[i]]
        if (a == "" || b == "" || a + 0 == 0) printf " %14s", "-"
        else printf " %14.2f", (b / a) / (list[i] / list[1])
      }
      printf "\n"
    }
  }' "$results"
