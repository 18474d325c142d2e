#!/usr/bin/env bash
# Speed of the zolta index on a throwaway cluster: CREATE INDEX over the 50,000 molecules of
# znp.50k.smi.gz with nthreads 0 and 2, then the substructure query sets through the index
# (500 fragments, 500 leads, 823 PubChem pieces), each set timed as a whole inside the
# server, with its hit count. Figures are medians of REPEATS runs (default 3); the first
# query run follows a warm-up that reads the whole index into the buffer cache.
#   bash postgres/bench/index_bench.sh [BUILD_DIR] [DATA_DIR]
#     BUILD_DIR   a Release build's module directory (default build-bench/postgres, else build/postgres)
#     DATA_DIR    where the shared data files are (default ../shared/data beside the checkout)
#   CHECK=1       also compares the rows of every CHECK_EVERY-th query (default 1: all)
#                 through the index with a sequential scan; the scan matches row by row, so
#                 over 50,000 molecules each checked query takes tens of seconds
#   PROFILE=1     also prints the profiling table of one more run of each set
#   SETS="frags leads pieces"   the query sets to run; ROWS=n, QUERIES=n cut the data for a trial
#   THREADS="0 2" the nthreads values of the timed builds (the last one stays for the queries)
#   CONDITION     the search condition with %L for the query (default the substructure operator)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/postgres/tools/pg_cluster.sh"
zolta_bench_dirs "${1:-}" "${2:-}"
repeats="${REPEATS:-3}"
sets="${SETS:-frags leads pieces}"
condition="${CONDITION:-smiles OPERATOR(zolta.@) (%L, '')::zolta.sub}"

zolta_bench_need_data znp.50k.smi.gz zinc.frags.500.q.smi zinc.leads.500.q.smi pubchem.pieces.823.smi.gz
# The module is installed into directories shared by every checkout on the machine. The
# server preloads it, so that every backend runs the module installed here, and the lock
# is held only until the server has started.
zolta_pg_install_lock
zolta_pg_install "$module_dir"
# The whole index stays in the buffer cache, as on a server sized for its collection.
ZOLTA_PG_OPTIONS="-c shared_preload_libraries=zolta -c shared_buffers=1GB -c max_wal_size=4GB -c checkpoint_timeout=30min" \
  zolta_pg_start
zolta_pg_install_unlock
psql=("$ZOLTA_PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$ZOLTA_PG_WORK" -p "$ZOLTA_PG_PORT" -U postgres -d postgres)
rows="${ROWS:-50000}"
queries="${QUERIES:-1000000}"

# SMILES are taken literally (CSV with a quote character that no SMILES has), except in the
# two ZINC query files, which escape their backslashes as COPY's text format does.
"${psql[@]}" -c "CREATE EXTENSION zolta" -c "SET client_min_messages = warning" \
  -c "CREATE TABLE znp_load (smiles text, name text)" \
  -c "\\copy znp_load FROM PROGRAM 'zcat $data_dir/znp.50k.smi.gz | head -n $rows' WITH (FORMAT csv, DELIMITER ' ', QUOTE E'\\x01')" \
  -c "CREATE TABLE znp AS SELECT row_number() OVER ()::int AS id, smiles FROM znp_load" \
  -c "DROP TABLE znp_load" \
  -c "CREATE TABLE q_frags (smiles text, name text)" -c "CREATE TABLE q_leads (smiles text, name text)" \
  -c "CREATE TABLE q_pieces (smiles text)" \
  -c "\\copy q_frags FROM PROGRAM 'head -n $queries $data_dir/zinc.frags.500.q.smi'" \
  -c "\\copy q_leads FROM PROGRAM 'head -n $queries $data_dir/zinc.leads.500.q.smi'" \
  -c "\\copy q_pieces FROM PROGRAM 'zcat $data_dir/pubchem.pieces.823.smi.gz | head -n $queries' WITH (FORMAT csv, QUOTE E'\\x01')" \
  -c "VACUUM ANALYZE"
for set in frags leads pieces; do
  "${psql[@]}" -c "ALTER TABLE q_$set ADD COLUMN id serial"
done

# One set, timed inside the server; a query that the core refuses counts as refused.
"${psql[@]}" -f "$root/postgres/bench/bench_run.sql"
"${psql[@]}" <<'EOF'
-- The queries whose rows through the index differ from a sequential scan's.
CREATE FUNCTION bench_check(queries regclass, cond text, every int, OUT checked int, OUT differing int,
                            OUT first_differing text) LANGUAGE plpgsql AS $$
DECLARE q record; with_index text; without text; sql text;
BEGIN
  checked := 0; differing := 0;
  FOR q IN EXECUTE format('SELECT id, smiles FROM %s WHERE id %% %s = 0 ORDER BY id', queries, every) LOOP
    sql := 'SELECT md5(coalesce(string_agg(id::text, '','' ORDER BY id), '''')) FROM znp WHERE '
           || format(cond, q.smiles);
    BEGIN
      PERFORM set_config('enable_seqscan', 'off', true);
      PERFORM set_config('enable_indexscan', 'on', true);
      PERFORM set_config('enable_bitmapscan', 'on', true);
      EXECUTE sql INTO with_index;
      PERFORM set_config('enable_seqscan', 'on', true);
      PERFORM set_config('enable_indexscan', 'off', true);
      PERFORM set_config('enable_bitmapscan', 'off', true);
      EXECUTE sql INTO without;
    EXCEPTION WHEN OTHERS THEN
      CONTINUE;
    END;
    checked := checked + 1;
    IF with_index IS DISTINCT FROM without THEN
      differing := differing + 1;
      first_differing := coalesce(first_differing, q.smiles);
    END IF;
  END LOOP;
END $$;
EOF

seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N); echo "$end - $start" | bc; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "molecules: $("${psql[@]}" -Atc "SELECT count(*) FROM znp")"
has_am="$("${psql[@]}" -Atc "SELECT count(*) FROM pg_am WHERE amname = 'zolta'")"
[ "$has_am" = 1 ] || echo "no zolta access method in this build: the queries run without an index"
for threads in ${THREADS:-0 2}; do
  [ "$has_am" = 1 ] || break
  build() {
    "${psql[@]}" -c "SET client_min_messages = warning" -c "DROP INDEX IF EXISTS znp_idx" \
      -c "CREATE INDEX znp_idx ON znp USING zolta (smiles) WITH (nthreads = $threads)"
  }
  times=$(for _ in $(seq "$repeats"); do seconds build; done)
  echo "CREATE INDEX nthreads $threads: median $(echo "$times" | median) s (runs: $(echo $times))"
done
if [ "$has_am" = 1 ]; then
  "${psql[@]}" -c "SET client_min_messages = warning" -c "SELECT zolta._precache_database('znp_idx'::regclass, 'MB')" >/dev/null
  echo "index: $("${psql[@]}" -Atc "SELECT zolta._get_structures_count('znp_idx'::regclass)") structures," \
  "$("${psql[@]}" -Atc "SELECT pg_size_pretty(pg_relation_size('znp_idx'))")"
fi

for set in $sets; do
  results=$(for _ in $(seq "$repeats"); do
    "${psql[@]}" -At -F ' ' -c "SET client_min_messages = error" \
      -c "SELECT seconds, hits, ran, refused, coalesce(first_refused, '-') FROM bench_run('q_$set', \$c\$$condition\$c\$)"
  done)
  fields=$(echo "$results" | sort -g | awk '{ v[NR] = $0 } END { print v[int((NR + 1) / 2)] }')
  read -r secs hits ran refused first_refused <<<"$fields"
  echo "$set: $ran queries in $(printf '%.3f' "$secs") s (median of $repeats; runs: $(echo "$results" | awk '{ printf "%.3f ", $1 }')), $hits hits, $refused refused"
  [ "$refused" = 0 ] || echo "$set: first refused query: $first_refused"
  if [ "${PROFILE:-0}" = 1 ]; then
    echo "$set: profile of one more run (the cartridge's own labels):"
    "${psql[@]}" -At -c "SET client_min_messages = error" -c "SELECT zolta._reset_profiling_info()" \
      -c "SELECT NULL FROM bench_run('q_$set', \$c\$$condition\$c\$)" -c "SELECT zolta._get_profiling_info()" | grep '|'
  fi
  if [ "${CHECK:-0}" = 1 ]; then
    check=$("${psql[@]}" -At -F ' ' -c "SET client_min_messages = error" \
      -c "SELECT checked, differing, coalesce(first_differing, '-') FROM bench_check('q_$set', \$c\$$condition\$c\$, ${CHECK_EVERY:-1})")
    read -r checked differing first <<<"$check"
    echo "$set: $checked queries checked against a sequential scan, $differing differ (first: $first)"
  fi
done
