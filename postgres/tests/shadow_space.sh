#!/usr/bin/env bash
# The shadow tables of an indexed table whose every row is updated again and again, with a
# VACUUM after each round, keep close to their size after the second round (the first
# whose inserts follow a cleanup of the rows of freed slots), and with their indexes after
# the third, although nothing vacuums the shadow tables themselves (autovacuum is off);
# and every search through the indexes still returns the rows of a sequential scan.
#   bash postgres/tests/shadow_space.sh [BUILD_DIR]     (default build/postgres)
set -euo pipefail
source "$(dirname "$0")/server_test_prelude.sh" "$@"
source "$root/postgres/tests/search_equality_lib.sh"

zolta_pg_install "$module_dir"
ZOLTA_PG_OPTIONS="-c autovacuum=off" zolta_pg_start
port="$ZOLTA_PG_PORT"
zolta_eq_load_fixture "$port" 3000
zolta_eq_psql "$port" -c "ALTER TABLE mols ADD COLUMN round int DEFAULT 0" \
  -c "ALTER TABLE rxns ADD COLUMN round int DEFAULT 0"
zolta_eq_create_indexes "$port" mols rxns

# Each shadow table in pages, one "table heap with-indexes" line per table: its heap, and
# its heap with its indexes.
shadow_pages() {
  zolta_eq_psql "$port" -Atc "SELECT shadow_table::text || ' ' || pg_relation_size(shadow_table) / 8192 || ' '
      || (pg_relation_size(shadow_table) + pg_indexes_size(shadow_table)) / 8192
    FROM zolta.zolta_shadow_tables ORDER BY shadow_table::text"
}

rounds=5
for round in $(seq "$rounds"); do
  zolta_eq_psql "$port" -c "UPDATE mols SET round = $round" -c "UPDATE rxns SET round = $round" \
    -c "VACUUM mols" -c "VACUUM rxns"
  shadow_pages >"$ZOLTA_PG_WORK/pages-$round.txt"
  echo "round $round: $(tr '\n' ' ' <"$ZOLTA_PG_WORK/pages-$round.txt")"
done

# After the first round a table holds two rows per structure (the rows of the slots its
# VACUUM freed wait for the next insert to delete them), and each later round deletes and
# inserts a round's rows, half of that. Once the deleted rows' space is taken again, a
# table grows by much less than that a round (the line pointers of the deleted rows stay
# until the table's own vacuum): by at most half a round's rows here.
while read -r table second _; do
  first="$(awk -v t="$table" '$1 == t { print $2 }' "$ZOLTA_PG_WORK/pages-1.txt")"
  last="$(awk -v t="$table" '$1 == t { print $2 }' "$ZOLTA_PG_WORK/pages-$rounds.txt")"
  [ -n "$first" ] && [ -n "$last" ] || zolta_eq_fail "$table is missing from a round's sizes"
  [ $((last - second)) -le $(((rounds - 2) * first / 4)) ] ||
    zolta_eq_fail "$table grew from $second pages after round 2 to $last after round $rounds ($first after round 1)"
done <"$ZOLTA_PG_WORK/pages-2.txt"

# Each VACUUM of the indexed table also reclaims the shadow rows that the round's cleanup
# deleted, heap and index entries, so from the third round on the next round's rows take
# their space: a table with its indexes stays flat, within a tenth of its first round's
# size (the b_id index keeps some pages part-filled between generations of the slots).
while read -r table _ third; do
  first="$(awk -v t="$table" '$1 == t { print $3 }' "$ZOLTA_PG_WORK/pages-1.txt")"
  last="$(awk -v t="$table" '$1 == t { print $3 }' "$ZOLTA_PG_WORK/pages-$rounds.txt")"
  [ -n "$first" ] && [ -n "$last" ] || zolta_eq_fail "$table is missing from a round's sizes"
  [ $((last - third)) -le $((first / 10)) ] ||
    zolta_eq_fail "$table with its indexes grew from $third pages after round 3 to $last after round $rounds ($first after round 1)"
done <"$ZOLTA_PG_WORK/pages-3.txt"

ZOLTA_EQ_EXPECT_INDEX=1 zolta_eq_digest "$port" index >"$ZOLTA_PG_WORK/index.txt"
zolta_eq_digest "$port" seq >"$ZOLTA_PG_WORK/seq.txt"
zolta_eq_compare "searches after the update rounds against a sequential scan" "$ZOLTA_PG_WORK/index.txt" \
  "$ZOLTA_PG_WORK/seq.txt"
echo "ok: shadow tables kept their size over $rounds rounds"
