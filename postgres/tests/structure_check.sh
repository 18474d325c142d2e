#!/usr/bin/env bash
# The index structure check finds what a damaged index disagrees about. Every index of
# the cluster is sound after its build and after inserts, a delete and a vacuum. Then
# each case below damages one index of its own: a count or a bitset word of a section's
# metadata or slot bitset overwritten in the relation file while the server is stopped,
# or a shadow row deleted or pointed elsewhere. The check of each damaged index names
# what disagrees; the undamaged indexes stay sound. A damage a crash may leave is mended
# by the writers: its case names a statement after which the index is sound again.
#   bash postgres/tests/structure_check.sh [BUILD_DIR]     (default build/postgres)
set -euo pipefail
source "$(dirname "$0")/server_test_prelude.sh" "$@"
source "$root/postgres/tests/search_equality_lib.sh"
source "$root/postgres/tests/structure_check_lib.sh"

zolta_pg_install "$module_dir"
zolta_pg_start
port="$ZOLTA_PG_PORT"
zolta_eq_load_fixture "$port" 300
[ "$(zolta_eq_index_method "$port")" = zolta ] || zolta_eq_fail "the zolta access method is missing"
zolta_check_install "$port"

# name|table|damage|what the check says. Damage: meta:<byte offset>:<added> adds to a
# 32-bit field of section 0's metadata, slot:<slot> clears the slot's bit in section 0's
# slot bitset, directory: gives the second fingerprint bit with a slice in the first
# stripe's slice directory the slice of the first, sql:<statement> changes the index's
# shadow table (%s). Then: the statement after which the index is sound, if any.
cases="$(cat <<'EOF'
count|mols_count|meta:0:-3|is present at or above the slot count
free|mols_free|meta:4:2|section 0 counts 2 free slots, 0 are free
free_reused|mols_reused|meta:4:1|section 0 counts 1 free slots, 0 are free|INSERT INTO mols_reused SELECT id + 4000, smiles FROM mols_reused WHERE id <= 20
slot|mols_slot|slot:5|section 0: structure 5 is present in a free slot
slot_bits|mols_slot|slot:5|is set for 1 free slots, the first 5
shared_slice|mols_directory|directory:|section 0 stripe 0: fingerprint bits
deleted_shadow|mols_shadow|sql:DELETE FROM %s WHERE ctid = (SELECT min(ctid) FROM %s)|structure 0 (heap row (0,1)) has no shadow row
hash_alone|mols_shadow|sql:|which has no shadow row
heap_row|mols_heap_row|sql:UPDATE %s SET tid_map = '(0,999)' WHERE ctid = (SELECT min(ctid) FROM %s)|its shadow row names the heap row (0,999)
reaction_shadow|rxns_shadow|sql:DELETE FROM %s WHERE ctid = (SELECT min(ctid) FROM %s)|has no shadow row
EOF
)"
tables="$(cut -d'|' -f2 <<<"$cases" | sort -u)"
for table in $tables; do
  case "$table" in
    r*) zolta_eq_psql "$port" -c "CREATE TABLE $table AS SELECT * FROM rxns" ;;
    *) zolta_eq_psql "$port" -c "CREATE TABLE $table AS SELECT * FROM mols" ;;
  esac
done
# shellcheck disable=SC2086
zolta_eq_create_indexes "$port" mols rxns $tables
# Every slot a vacuum freed is taken again: a crash that counted the last reuse too late
# left one free slot counted that is taken.
zolta_eq_psql "$port" -c "DELETE FROM mols_reused WHERE id % 50 = 0" -c "VACUUM mols_reused" \
  -c "INSERT INTO mols_reused SELECT id + 3000, smiles FROM mols WHERE id % 50 = 0"
zolta_eq_psql "$port" -c "INSERT INTO mols SELECT id + 1000, smiles FROM mols WHERE id <= 40" \
  -c "INSERT INTO rxns SELECT id + 1000, rxn FROM rxns WHERE id <= 20" \
  -c "DELETE FROM mols WHERE id % 5 = 0" -c "DELETE FROM rxns WHERE id % 5 = 0" -c "VACUUM mols" -c "VACUUM rxns" \
  -c "INSERT INTO mols SELECT id + 2000, smiles FROM mols WHERE id <= 30"
zolta_check_indexes "$port" "built, changed and vacuumed indexes"

shadow_of() {
  zolta_eq_psql "$port" -Atc "SELECT s.shadow_table FROM zolta.zolta_shadow_tables s
    JOIN pg_attribute a ON a.attrelid = s.shadow_table::oid AND a.attname = 'tid_map'
    WHERE s.index_relation = '${1}_zolta_idx'::regclass"
}

# The changes of the shadow tables, while the server runs.
while IFS='|' read -r name table damage expected then; do
  case "$damage" in
    sql:?*)
      shadow="$(shadow_of "$table")"
      # shellcheck disable=SC2059
      zolta_eq_psql "$port" -c "$(printf "${damage#sql:}" "$shadow" "$shadow")"
      ;;
  esac
done <<<"$cases"

# The changes of the relation files, with the server stopped.
files=""
while IFS='|' read -r name table damage expected then; do
  case "$damage" in
    meta:* | slot:* | directory:*)
      files+="$table|$ZOLTA_PG_WORK/data/$(zolta_eq_psql "$port" -Atc "SELECT pg_relation_filepath('${table}_zolta_idx')")|$damage"$'\n'
      ;;
  esac
done <<<"$cases"
zolta_pg_as_postgres "$ZOLTA_PG_BIN/pg_ctl" -D "$ZOLTA_PG_WORK/data" -m fast stop >/dev/null
while IFS='|' read -r table file damage; do
  [ -n "$table" ] || continue
  zolta_pg_as_postgres python3 - "$file" "$damage" <<'EOF'
import struct
import sys

path, damage = sys.argv[1], sys.argv[2].split(":")
BLOCK = 8192
with open(path, "r+b") as f:
    def payload(block):
        # One index tuple per page: pd_upper points at it, its payload follows its 8-byte header.
        f.seek(block * BLOCK + 14)
        return block * BLOCK + struct.unpack("<H", f.read(2))[0] + 8
    def read32(at):
        f.seek(at)
        return struct.unpack("<i", f.read(4))[0]
    def write32(at, value):
        f.seek(at)
        f.write(struct.pack("<i", value))
    meta = payload(read32(payload(2)))  # section 0's metadata: word 0 of the first offset block
    if damage[0] == "meta":
        at = meta + int(damage[1])
        write32(at, read32(at) + int(damage[2]))
    elif damage[0] == "directory":
        # The first stripe's first slice-directory block: a 16-bit slice per bit, 0xFFFF none.
        at = payload(read32(meta + 48 + 16))
        f.seek(at)
        slices = struct.unpack("<4000H", f.read(8000))
        first, second = [i for i, v in enumerate(slices) if v != 0xFFFF][:2]
        f.seek(at + 2 * second)
        f.write(struct.pack("<H", slices[first]))
    else:
        slot = int(damage[1])
        # A bitset image: bit count and words in use (8 bytes each), then the words.
        at = payload(read32(meta + 32)) + 16 + slot // 8
        f.seek(at)
        byte = f.read(1)[0]
        f.seek(at)
        f.write(bytes([byte & ~(1 << (slot % 8))]))
EOF
done <<<"$files"
zolta_pg_as_postgres "$ZOLTA_PG_BIN/pg_ctl" -D "$ZOLTA_PG_WORK/data" -w -l "$ZOLTA_PG_WORK/server.log" \
  -o "-p $port -k $ZOLTA_PG_WORK -c listen_addresses='' -c unix_socket_permissions=0700 -c fsync=off" \
  start >/dev/null || { tail -20 "$ZOLTA_PG_WORK/server.log"; zolta_eq_fail "restart after the damage"; }

failures=0
while IFS='|' read -r name table damage expected then; do
  findings="$(zolta_check_findings "$port" "${table}_zolta_idx" 2>&1)" || true
  if grep -qF -- "$expected" <<<"$findings"; then
    echo "ok: $name: $(grep -F -- "$expected" <<<"$findings" | head -1)"
  else
    echo "FAILED: $name: the check of ${table}_zolta_idx does not say \"$expected\": ${findings:-no finding}" >&2
    failures=$((failures + 1))
  fi
  [ -n "$then" ] || continue
  if ! out="$(zolta_eq_psql "$port" -c "$then" 2>&1)"; then
    echo "FAILED: $name: $then: $out" >&2
    failures=$((failures + 1))
  elif findings="$(zolta_check_findings "$port" "${table}_zolta_idx" 2>&1)" && [ -z "$findings" ]; then
    echo "ok: $name: sound after $then"
  else
    echo "FAILED: $name: after $then the check of ${table}_zolta_idx says: $findings" >&2
    failures=$((failures + 1))
  fi
done <<<"$cases"
for table in mols rxns; do
  findings="$(zolta_check_findings "$port" "${table}_zolta_idx")"
  [ -z "$findings" ] || { echo "FAILED: the undamaged index of $table: $findings" >&2; failures=$((failures + 1)); }
done
[ "$failures" -eq 0 ] || zolta_eq_fail "$failures cases"
echo "ok: the structure check names what each damaged index disagrees about"
