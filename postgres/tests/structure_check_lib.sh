# Sourced by the server tests after search_equality_lib.sh: the index structure check
# (docs/index_format.md) on every zolta index of a cluster.
#   zolta_check_install PORT    declares zolta_check.structure(regclass) on the cluster (a
#                               standby gets it through replication), from the test library
#                               built beside the module in module_dir
#   zolta_check_findings PORT INDEX   prints the check's findings for one index, one a line
#   zolta_check_indexes PORT WHAT     fails, printing the findings, unless every zolta index
#                                     of the database is sound

zolta_check_install() {
  local port="$1"
  # The server reads the library itself, and the build directory may lie where it cannot.
  install -m 755 "$module_dir/zolta_structure_check.so" "$ZOLTA_PG_WORK/zolta_structure_check.so"
  [ "$(id -u)" -ne 0 ] || chown postgres: "$ZOLTA_PG_WORK/zolta_structure_check.so"
  zolta_eq_psql "$port" -c "CREATE SCHEMA IF NOT EXISTS zolta_check" \
    -c "CREATE OR REPLACE FUNCTION zolta_check.structure(regclass) RETURNS text[] LANGUAGE C STRICT
        AS '$ZOLTA_PG_WORK/zolta_structure_check.so', 'zolta_check_structure'"
}

zolta_check_findings() {
  zolta_eq_psql "$1" -Atc "SELECT f FROM unnest(zolta_check.structure('$2'::regclass)) AS f"
}

zolta_check_indexes() {
  local port="$1" what="$2" index findings checked=0
  for index in $(zolta_eq_psql "$port" -Atc "SELECT c.oid::regclass FROM pg_class c JOIN pg_am a ON a.oid = c.relam
      WHERE a.amname = 'zolta' ORDER BY c.relname"); do
    findings="$(zolta_check_findings "$port" "$index")" || zolta_eq_fail "$what: the structure check of $index failed"
    [ -z "$findings" ] || zolta_eq_fail "$what: the structure of $index disagrees with itself:
$findings"
    checked=$((checked + 1))
  done
  echo "ok: $what: the structure of $checked zolta indexes checked"
}
