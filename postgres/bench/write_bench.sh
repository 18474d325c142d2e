#!/usr/bin/env bash
# Speed of writes to a table of 50,000 molecules from znp.50k.smi.gz on a throwaway
# cluster, with and without a zolta index on its structure column:
#   update  one UPDATE of 5,000 rows that sets a weight and a formula column from the
#           structure (every row gets a new version, and with the index a new entry: the
#           table is loaded full, so no update can stay on its page);
#   insert  1,000 single-row INSERT statements in one session (a psql script file, each
#           statement its own transaction);
#   multi   one INSERT ... SELECT of 5,000 rows (the index sets the screening bits of
#           many rows at once);
#   delete  after the update, one DELETE of 5,000 other rows, then a VACUUM of the table
#           (each timed), with the sizes before and after;
#   rounds  then ROUNDS times (default 3) an UPDATE of every row left followed by a VACUUM:
#           the index's size and sections after each round (the space VACUUM frees is
#           taken again by the next round's rows).
# Each figure is the median of REPEATS runs (default 3) on a fresh copy of the table (the
# update) or the same table growing by 1,000 rows a run (the inserts), in rows per second.
#   bash postgres/bench/write_bench.sh [BUILD_DIR] [DATA_DIR]
#     BUILD_DIR   a Release build's module directory (default build-bench/postgres, else build/postgres)
#     DATA_DIR    where the shared data files are (default ../shared/data beside the checkout)
#   ROWS=n, UPDATES=n, INSERTS=n, MULTI=n   the table's size, the rows updated, the
#                 statements inserted, the rows of the many-row insert
#   MODES="plain indexed"          which tables to time
#   PID_WAIT=s    before each timed write, prints the backend's process id on stderr and
#                 sleeps s seconds, time to attach a profiler (perf record -g -p PID)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/postgres/tools/pg_cluster.sh"
zolta_bench_dirs "${1:-}" "${2:-}"
repeats="${REPEATS:-3}"
rows="${ROWS:-50000}"
updates="${UPDATES:-5000}"
inserts="${INSERTS:-1000}"
multi="${MULTI:-5000}"
deletes="${DELETES:-5000}"
rounds="${ROUNDS:-3}"
modes="${MODES:-plain indexed}"

zolta_bench_need_data znp.50k.smi.gz
# The module is installed into directories shared by every checkout on the machine. The
# server preloads it, so that every backend runs the module installed here, and the lock
# is held only until the server has started.
zolta_pg_install_lock
zolta_pg_install "$module_dir"
ZOLTA_PG_OPTIONS="-c shared_preload_libraries=zolta -c shared_buffers=1GB -c max_wal_size=4GB -c checkpoint_timeout=30min" \
  zolta_pg_start
zolta_pg_install_unlock
psql=("$ZOLTA_PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$ZOLTA_PG_WORK" -p "$ZOLTA_PG_PORT" -U postgres -d postgres)

# SMILES are taken literally (CSV with a quote character that no SMILES has).
"${psql[@]}" -c "CREATE EXTENSION zolta" -c "SET client_min_messages = warning" \
  -c "CREATE TABLE znp_load (smiles text, name text)" \
  -c "\\copy znp_load FROM PROGRAM 'zcat $data_dir/znp.50k.smi.gz | head -n $rows' WITH (FORMAT csv, DELIMITER ' ', QUOTE E'\\x01')" \
  -c "CREATE TABLE znp_base AS SELECT row_number() OVER ()::int AS id, smiles FROM znp_load" \
  -c "DROP TABLE znp_load" -c "VACUUM ANALYZE znp_base"
has_am="$("${psql[@]}" -Atc "SELECT count(*) FROM pg_am WHERE amname = 'zolta'")"

# The statements of the insert run: rows of the data set again, each its own statement.
insert_sql="$ZOLTA_PG_WORK/inserts.sql"
"${psql[@]}" -Atc "SELECT format('INSERT INTO w (id, smiles) VALUES (%s, %L);', $rows + id, smiles)
                   FROM znp_base WHERE id <= $inserts ORDER BY id" >"$insert_sql"
chmod 644 "$insert_sql"

"${psql[@]}" <<'EOF'
-- The backend's processor time (user and system, in the kernel's 1/100 s ticks) in seconds,
-- from its /proc entry, whose fields after the command name start with the third: the
-- machine may be shared, and a write that waits for a processor spends no time here.
CREATE FUNCTION bench_cpu() RETURNS float8 LANGUAGE sql AS $$
  SELECT (split_part(s, ' ', 12)::bigint + split_part(s, ' ', 13)::bigint) / 100.0
  FROM (SELECT split_part(pg_read_file('/proc/self/stat'), ') ', 2) AS s) AS stat
$$;
CREATE FUNCTION bench_update(n int, OUT seconds float8, OUT cpu float8) LANGUAGE plpgsql AS $$
DECLARE started timestamptz;
BEGIN
  cpu := bench_cpu();
  started := clock_timestamp();
  UPDATE w SET mw = zolta.getmass(smiles), formula = zolta.gross(smiles) WHERE id <= n;
  seconds := extract(epoch FROM clock_timestamp() - started);
  cpu := bench_cpu() - cpu;
END $$;
CREATE FUNCTION bench_multi(n int, OUT seconds float8, OUT cpu float8) LANGUAGE plpgsql AS $$
DECLARE started timestamptz; base int;
BEGIN
  SELECT max(id) INTO base FROM w;
  cpu := bench_cpu();
  started := clock_timestamp();
  INSERT INTO w (id, smiles) SELECT base + id, smiles FROM znp_base WHERE id <= n;
  seconds := extract(epoch FROM clock_timestamp() - started);
  cpu := bench_cpu() - cpu;
END $$;
EOF

# One statement of SQL timed in its own session: "wall cpu".
timed_statement() {
  { echo "SET client_min_messages = warning;"; profiler_pause
    echo "SELECT clock_timestamp() AS started, bench_cpu() AS cpu \\gset"
    echo "$1"
    echo "SELECT extract(epoch FROM clock_timestamp() - :'started'::timestamptz), bench_cpu() - :cpu;"
  } | "${psql[@]}" -At -F ' ' | tail -n 1
}

# The index with its shadow tables (and theirs), and the index relation alone, in MB; its sections.
index_sizes() {
  "${psql[@]}" -Atc "SELECT round((pg_relation_size('w_idx'::regclass)
      + coalesce((SELECT sum(pg_total_relation_size(shadow_table)) FROM zolta.zolta_shadow_tables
                  WHERE index_relation = 'w_idx'::regclass), 0)) / 1048576.0, 1) || ' MB with shadow tables, '
    || round(pg_relation_size('w_idx'::regclass) / 1048576.0, 1) || ' MB index, '
    || zolta._get_block_count('w_idx'::regclass) || ' section(s), ' || (SELECT count(*) FROM w) || ' rows'"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
rate() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.0f", n / s }'; }


# A fresh table full to its pages' end (fillfactor 100, as loaded), with the index when asked.
fresh_table() {
  "${psql[@]}" -c "SET client_min_messages = warning" -c "DROP TABLE IF EXISTS w" \
    -c "CREATE TABLE w (id int, smiles text, mw real, formula text)" \
    -c "INSERT INTO w (id, smiles) SELECT id, smiles FROM znp_base ORDER BY id" -c "VACUUM ANALYZE w"
  if [ "$1" = indexed ]; then
    "${psql[@]}" -c "SET client_min_messages = warning" -c "CREATE INDEX w_idx ON w USING zolta (smiles)"
  fi
}

structures() {
  [ "$1" = indexed ] || { echo -; return; }
  "${psql[@]}" -Atc "SELECT zolta._get_structures_count('w_idx'::regclass)"
}

# The lines a session runs first to wait for a profiler, with its process id on stderr.
profiler_pause() {
  [ -n "${PID_WAIT:-}" ] || return 0
  echo "SELECT pg_backend_pid() AS pid \\gset"
  echo "\\warn profile: backend :pid, writing in $PID_WAIT s"
  echo "SELECT pg_sleep($PID_WAIT) \\g /dev/null"
}

# "name: N rows in S s = R rows/s" for the median wall time of the runs ("wall cpu" lines),
# with the backend's processor time of the same run.
report() {
  local name="$1" n="$2" runs="$3" med cpu
  med=$(echo "$runs" | awk 'NF { print $1 }' | median)
  cpu=$(echo "$runs" | awk -v m="$med" 'NF && $1 == m { print $2; exit }')
  echo "$name: $n rows in $(printf '%.3f' "$med") s = $(rate "$n" "$med") rows/s, backend cpu $(printf '%.2f' "$cpu") s" \
    "= $(rate "$n" "$cpu") rows/cpu-s (median of $repeats; wall runs:$(echo "$runs" | awk 'NF { printf " %.3f", $1 }'))"
}

echo "molecules: $("${psql[@]}" -Atc "SELECT count(*) FROM znp_base"), update $updates rows, insert $inserts statements, multi-row insert $multi rows"
echo "machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for mode in $modes; do
  if [ "$mode" = indexed ] && [ "$has_am" != 1 ]; then
    echo "indexed: no zolta access method in this build"
    continue
  fi
  runs=""
  for _ in $(seq "$repeats"); do
    fresh_table "$mode"
    before=$(structures "$mode")
    run=$( { echo "SET client_min_messages = warning;"; profiler_pause; echo "SELECT seconds, cpu FROM bench_update($updates);"; } |
      "${psql[@]}" -At -F ' ' | tail -n 1)
    runs="$runs"$'\n'"$run"
    after=$(structures "$mode")
  done
  report "$mode update" "$updates" "$runs"
  echo "  index structures $before -> $after"
  # The last updated table goes on: a DELETE of other rows, a VACUUM, then the rounds.
  [ "$mode" = indexed ] && echo "  after the update: $(index_sizes)"
  run=$(timed_statement "DELETE FROM w WHERE id > $updates AND id <= $((updates + deletes));")
  echo "$mode delete: $deletes rows in $(echo "$run" | awk '{ printf "%.3f s, backend cpu %.2f s", $1, $2 }')"
  run=$(timed_statement "VACUUM w;")
  echo "$mode vacuum: $(echo "$run" | awk '{ printf "%.3f s, backend cpu %.2f s", $1, $2 }')"
  if [ "$mode" = indexed ]; then
    echo "  after the delete and the vacuum: $(index_sizes)"
    for round in $(seq "$rounds"); do
      run=$(timed_statement "UPDATE w SET smiles = smiles || '.C';")
      vacuum=$(timed_statement "VACUUM w;")
      echo "  round $round, update of every row $(echo "$run" | awk '{ printf "%.3f s", $1 }'), vacuum $(echo "$vacuum" | awk '{ printf "%.3f s", $1 }'): $(index_sizes)"
    done
    fresh=$("${psql[@]}" -Atc "SET client_min_messages = warning" -c "REINDEX INDEX w_idx" >/dev/null; index_sizes)
    echo "  the same rows, reindexed: $fresh"
  fi

  fresh_table "$mode"
  runs=""
  for _ in $(seq "$repeats"); do
    before=$(structures "$mode")
    # The session's own clock and processor time, around the statements alone.
    { echo "SET client_min_messages = warning;"; profiler_pause
      echo "SELECT clock_timestamp() AS started, bench_cpu() AS cpu \\gset"
      cat "$insert_sql"
      echo "SELECT extract(epoch FROM clock_timestamp() - :'started'::timestamptz), bench_cpu() - :cpu;"
    } >"$insert_sql.run"
    run=$("${psql[@]}" -At -F ' ' -f "$insert_sql.run" | tail -n 1)
    runs="$runs"$'\n'"$run"
    after=$(structures "$mode")
  done
  report "$mode insert" "$inserts" "$runs"
  echo "  index structures $before -> $after"

  runs=""
  for _ in $(seq "$repeats"); do
    before=$(structures "$mode")
    run=$( { echo "SET client_min_messages = warning;"; profiler_pause; echo "SELECT seconds, cpu FROM bench_multi($multi);"; } |
      "${psql[@]}" -At -F ' ' | tail -n 1)
    runs="$runs"$'\n'"$run"
    after=$(structures "$mode")
  done
  report "$mode multi-row insert" "$multi" "$runs"
  echo "  index structures $before -> $after"
done
