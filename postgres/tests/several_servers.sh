#!/usr/bin/env bash
# A collection spread over several servers through postgres_fdw: a coordinator cluster
# hash-partitions a molecule and a reaction table over foreign tables on two shard
# clusters (foreign servers with extensions 'zolta' and async_capable), each shard with
# its own zolta indexes. Rows are routed to the shards through the coordinator, before and
# after the shards' index builds. Every search type, tautomer searches included, returns
# through the coordinator the rows of one local table holding the same data (by index and
# by sequential scan); and in EXPLAIN VERBOSE each search's operator and typed operand are
# in the Remote SQL of both shards' foreign scans, run asynchronously, with nothing left for
# the coordinator to filter, and that Remote SQL is one a shard's index can answer.
#   bash postgres/tests/several_servers.sh [BUILD_DIR]     (default build/postgres)
set -euo pipefail
source "$(dirname "$0")/server_test_prelude.sh" "$@"
source "$root/postgres/tests/search_equality_lib.sh"

# The shared list of searches leaves tautomer searches out; they ship like any other.
export ZOLTA_EQ_EXTRA_QUERIES="taut_sub_phenol|sub|Oc1ccccc1|TAU
taut_exact_lactone|exact|CC1=CCC(=O)O1|TAU"

zolta_pg_install "$module_dir"
zolta_pg_start
coordinator="$ZOLTA_PG_PORT"

# A shard: a cluster of its own, with the extension created.
start_shard() {
  local name="$1" port="$2"
  zolta_pg_start_another "$name" "$port" || zolta_eq_fail "start of $name"
  zolta_eq_psql "$port" -c "CREATE EXTENSION zolta" \
    -c "CREATE TABLE mols_part (id int PRIMARY KEY, smiles text)" \
    -c "CREATE TABLE rxns_part (id int PRIMARY KEY, rxn text)"
}
shards=()
for i in 0 1; do
  shards[i]="$(zolta_pg_free_port)"
  start_shard "shard$i" "${shards[i]}"
done

# The local tables: the reference that the partitioned tables must answer like.
zolta_eq_load_fixture "$coordinator" 3000
[ "$(zolta_eq_index_method "$coordinator")" = zolta ] || zolta_eq_fail "no zolta access method"
zolta_eq_psql "$coordinator" -c "CREATE EXTENSION postgres_fdw" \
  -c "CREATE TABLE fmols (id int, smiles text) PARTITION BY HASH (id)" \
  -c "CREATE TABLE rfmols (id int, rxn text) PARTITION BY HASH (id)"
for i in 0 1; do
  zolta_eq_psql "$coordinator" \
    -c "CREATE SERVER shard$i FOREIGN DATA WRAPPER postgres_fdw OPTIONS (host '$ZOLTA_PG_WORK',
          port '${shards[i]}', dbname 'postgres', extensions 'zolta', async_capable 'true')" \
    -c "CREATE USER MAPPING FOR postgres SERVER shard$i OPTIONS (user 'postgres')" \
    -c "CREATE FOREIGN TABLE fmols_$i PARTITION OF fmols FOR VALUES WITH (MODULUS 2, REMAINDER $i)
          SERVER shard$i OPTIONS (table_name 'mols_part')" \
    -c "CREATE FOREIGN TABLE rfmols_$i PARTITION OF rfmols FOR VALUES WITH (MODULUS 2, REMAINDER $i)
          SERVER shard$i OPTIONS (table_name 'rxns_part')"
done

# Two thirds routed to the shards before their index builds, the rest inserted through
# the shards' indexes.
zolta_eq_psql "$coordinator" -c "INSERT INTO fmols SELECT * FROM mols WHERE id % 3 <> 0" \
  -c "INSERT INTO rfmols SELECT * FROM rxns WHERE id % 3 <> 0"
for i in 0 1; do
  zolta_eq_create_indexes "${shards[i]}" mols_part rxns_part
done
zolta_eq_psql "$coordinator" -c "INSERT INTO fmols SELECT * FROM mols WHERE id % 3 = 0" \
  -c "INSERT INTO rfmols SELECT * FROM rxns WHERE id % 3 = 0"
for i in 0 1; do
  zolta_eq_psql "${shards[i]}" -c "ANALYZE"
done
zolta_eq_create_indexes "$coordinator" mols rxns
zolta_eq_psql "$coordinator" -c "ANALYZE"

# Each shard holds its part of the rows, and no row is on both.
for table in mols rxns; do
  counts="$(for i in 0 1; do zolta_eq_psql "${shards[i]}" -Atc "SELECT count(*) FROM ${table}_part"; done)"
  local_count="$(zolta_eq_psql "$coordinator" -Atc "SELECT count(*) FROM $table")"
  awk -v total="$local_count" '$1 == 0 { empty = 1 } { sum += $1 } END { exit (empty || sum != total) ? 1 : 0 }' \
    <<<"$counts" || zolta_eq_fail "$table over the shards: $(echo $counts) rows of $local_count"
  echo "$table over the shards: $(echo $counts) rows"
done

# The plan of every search over the partitioned tables: both shards' scans asynchronous,
# the search in each one's Remote SQL, no filter left on the coordinator. The Remote SQL
# that shard 0 is sent is then planned on shard 0 without sequential scans, where an index
# must answer it: the operator and its deparsed operand are what the index serves.
first="$(zolta_eq_psql "$coordinator" -Atc "SELECT rxn FROM rxns ORDER BY id LIMIT 1")"
shipped=0
while IFS='|' read -r name kind query options; do
  [ "$query" = @first_reaction ] && query="$first"
  case "$kind" in
    r*) table=rfmols shard_table=rxns_part ;;
    *) table=fmols shard_table=mols_part ;;
  esac
  condition="$(zolta_eq_condition "$kind" "$query" "$options" "$(zolta_eq_column "$table")")"
  plan="$(zolta_eq_psql "$coordinator" -Atc "EXPLAIN (VERBOSE, COSTS OFF) SELECT id FROM $table WHERE $condition")"
  remote="$(sed -n 's/^ *Remote SQL: //p' <<<"$plan")"
  operator="$(grep -o 'OPERATOR(zolta\.[@<>])' <<<"$condition")"
  if [ "$(grep -c "Async Foreign Scan on public\.${table}_[01]" <<<"$plan")" != 2 ]; then
    zolta_eq_fail "$name: not both shards scanned asynchronously: $plan"
  elif [ "$(grep -F "$operator" <<<"$remote" | grep -c "::zolta\.")" != 2 ]; then
    zolta_eq_fail "$name: the search is not in both shards' Remote SQL: $plan"
  elif grep -q "Filter:" <<<"$plan"; then
    zolta_eq_fail "$name: the coordinator filters rows itself: $plan"
  fi
  shard_plan="$(zolta_eq_psql "${shards[0]}" -Atc "SET enable_seqscan = off" -c "EXPLAIN (COSTS OFF) $(head -1 <<<"$remote")")"
  grep -q "Index Scan using ${shard_table}_zolta_idx\|Bitmap Index Scan on ${shard_table}_zolta_idx" <<<"$shard_plan" \
    || zolta_eq_fail "$name: no zolta index answers the Remote SQL on the shard: $(head -1 <<<"$remote") $shard_plan"
  shipped=$((shipped + 1))
done < <(zolta_eq_queries)
echo "ok: every search shipped to both shards ($shipped searches)"

zolta_eq_digest "$coordinator" index "fmols rfmols" >"$ZOLTA_PG_WORK/shards.txt"
ZOLTA_EQ_EXPECT_INDEX=1 zolta_eq_digest "$coordinator" index >"$ZOLTA_PG_WORK/local-index.txt"
zolta_eq_digest "$coordinator" seq >"$ZOLTA_PG_WORK/local-seq.txt"
zolta_eq_compare "the local index against a sequential scan" "$ZOLTA_PG_WORK/local-index.txt" \
  "$ZOLTA_PG_WORK/local-seq.txt"
zolta_eq_compare "the shards through the coordinator against the local tables" "$ZOLTA_PG_WORK/shards.txt" \
  "$ZOLTA_PG_WORK/local-seq.txt"
