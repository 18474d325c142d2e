#!/usr/bin/env bash
# A collection spread over partitions: the molecule and reaction tables are hash-partitioned
# in three, each partition with its own zolta index (made per partition, or through the
# parent, with a partition attached later), and every search type through the indexes
# returns the rows of a sequential scan; rows inserted after the build are found in
# whichever partition they land.
#   bash postgres/tests/partitions.sh [BUILD_DIR]     (default build/postgres)
set -euo pipefail
source "$(dirname "$0")/server_test_prelude.sh" "$@"
source "$root/postgres/tests/search_equality_lib.sh"

zolta_pg_install "$module_dir"
zolta_pg_start
port="$ZOLTA_PG_PORT"
zolta_eq_load_fixture "$port" 1500
method="$(zolta_eq_index_method "$port")"
[ "$method" = zolta ] || echo "note: no zolta access method yet, partitions get $method indexes"

zolta_eq_psql "$port" \
  -c "CREATE TABLE pmols (id int, smiles text) PARTITION BY HASH (id)" \
  -c "CREATE TABLE rpmols (id int, rxn text) PARTITION BY HASH (id)"
for i in 0 1 2; do
  zolta_eq_psql "$port" \
    -c "CREATE TABLE pmols_$i PARTITION OF pmols FOR VALUES WITH (MODULUS 3, REMAINDER $i)" \
    -c "CREATE TABLE rpmols_$i PARTITION OF rpmols FOR VALUES WITH (MODULUS 3, REMAINDER $i)"
done
# Two thirds before the build, the rest inserted into the indexed partitions.
zolta_eq_psql "$port" -c "INSERT INTO pmols SELECT * FROM mols WHERE id % 3 <> 0" \
  -c "INSERT INTO rpmols SELECT * FROM rxns WHERE id % 3 <> 0"
# Molecules: an index made on each partition; reactions: one index made on the parent,
# which the server makes on every partition, including one attached afterwards.
zolta_eq_create_indexes "$port" pmols_0 pmols_1 pmols_2
if [ "$method" = zolta ]; then
  zolta_eq_psql "$port" -c "CREATE INDEX rpmols_idx ON rpmols USING zolta (rxn zolta.reaction_text_ops)"
else
  zolta_eq_psql "$port" -c "CREATE INDEX rpmols_idx ON rpmols (rxn)"
fi
zolta_eq_psql "$port" -c "ALTER TABLE rpmols DETACH PARTITION rpmols_2" \
  -c "ALTER TABLE rpmols_2 RENAME TO rpmols_2_old" -c "CREATE TABLE rpmols_2 (id int, rxn text)" \
  -c "INSERT INTO rpmols_2 SELECT * FROM rpmols_2_old" -c "DROP TABLE rpmols_2_old" \
  -c "ALTER TABLE rpmols ATTACH PARTITION rpmols_2 FOR VALUES WITH (MODULUS 3, REMAINDER 2)"
partition_indexes="$(zolta_eq_psql "$port" -Atc "SELECT count(*) FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid
  JOIN pg_am a ON a.oid = c.relam WHERE a.amname = '$method' AND c.relkind = 'i'
  AND i.indrelid::regclass::text ~ '^r?pmols_[0-9]$'")"
[ "$partition_indexes" = 6 ] || zolta_eq_fail "expected 6 partition indexes, found $partition_indexes"
zolta_eq_psql "$port" -c "INSERT INTO pmols SELECT * FROM mols WHERE id % 3 = 0" \
  -c "INSERT INTO rpmols SELECT * FROM rxns WHERE id % 3 = 0 AND id NOT IN (SELECT id FROM rpmols)" -c "ANALYZE"

expect_index=0
[ "$method" = zolta ] && expect_index=1
ZOLTA_EQ_EXPECT_INDEX=$expect_index zolta_eq_digest "$port" index "pmols rpmols" >"$ZOLTA_PG_WORK/partitioned.txt"
zolta_eq_digest "$port" seq "pmols rpmols" >"$ZOLTA_PG_WORK/partitioned-seq.txt"
zolta_eq_digest "$port" seq >"$ZOLTA_PG_WORK/plain-seq.txt"

zolta_eq_compare "partition indexes against a sequential scan" "$ZOLTA_PG_WORK/partitioned.txt" \
  "$ZOLTA_PG_WORK/partitioned-seq.txt"
zolta_eq_compare "partitioned against the unpartitioned tables" "$ZOLTA_PG_WORK/partitioned.txt" \
  "$ZOLTA_PG_WORK/plain-seq.txt"
