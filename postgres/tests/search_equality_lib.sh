# Sourced by the script-driven server tests (hot standby, crash recovery, partitions):
# the fixture tables, one query of every search type, and the digest of the rows each
# query returns, taken through the index or through a sequential scan, so that two
# clusters or two plans can be compared line by line.
#   zolta_eq_psql PORT [psql options...]   psql on the cluster at PORT, socket in ZOLTA_PG_WORK,
#                                           database ZOLTA_EQ_DB (default postgres)
#   zolta_eq_load_fixture PORT ROWS         tables mols (id, smiles) and rxns (id, rxn)
#   zolta_eq_index_method PORT              zolta, or btree while the access method is missing
#                                           (the queries then call the match functions)
#   zolta_eq_create_indexes PORT TABLE...   an index on the structure column of each table
#   zolta_eq_digest PORT index|seq [TABLES] one line per query: name, row count, md5 of the ids
#   zolta_eq_compare WHAT FILE1 FILE2       fails, showing the difference, unless equal
# TABLES (default "mols rxns") names the molecule and the reaction table queried.
ZOLTA_EQ_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

zolta_eq_psql() {
  local port="$1"
  shift
  PGOPTIONS="-c client_min_messages=warning" \
    "$ZOLTA_PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$ZOLTA_PG_WORK" -p "$port" -U postgres \
    -d "${ZOLTA_EQ_DB:-postgres}" "$@"
}

zolta_eq_fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The first ROWS molecules of tests/data/nci-5k.smi, and one reaction per pair of
# neighbouring molecules among the first 300 (the tab-separated file is read as CSV with
# a quote character no SMILES has, so backslashes stay as they are).
zolta_eq_load_fixture() {
  local port="$1" rows="$2"
  head -n "$rows" "$ZOLTA_EQ_ROOT/tests/data/nci-5k.smi" >"$ZOLTA_PG_WORK/fixture.smi"
  zolta_eq_psql "$port" -c "CREATE EXTENSION IF NOT EXISTS zolta" \
    -c "CREATE TABLE mols_load (smiles text, name text)" \
    -c "\\copy mols_load FROM '$ZOLTA_PG_WORK/fixture.smi' WITH (FORMAT csv, DELIMITER E'\\t', QUOTE E'\\x01')" \
    -c "CREATE TABLE mols (id int PRIMARY KEY, smiles text)" \
    -c "INSERT INTO mols SELECT row_number() OVER (), smiles FROM mols_load" \
    -c "CREATE TABLE rxns (id int PRIMARY KEY, rxn text)" \
    -c "INSERT INTO rxns SELECT a.id, a.smiles || '>>' || b.smiles FROM mols a JOIN mols b ON b.id = a.id + 1 WHERE a.id < 300" \
    -c "DROP TABLE mols_load"
  zolta_eq_detect "$port"
}

zolta_eq_index_method() {
  local has
  has="$(zolta_eq_psql "$1" -Atc "SELECT count(*) FROM pg_am WHERE amname = 'zolta'")"
  if [ "$has" = 1 ]; then echo zolta; else echo btree; fi
}

# The operators come with the access method.
zolta_eq_detect() {
  [ "$(zolta_eq_index_method "$1")" = zolta ] || ZOLTA_EQ_OPERATORS=0
}

# Tables whose name starts with r hold reactions in column rxn, the others molecules in
# column smiles.
zolta_eq_column() {
  case "$1" in
    r*) echo rxn ;;
    *) echo smiles ;;
  esac
}

zolta_eq_create_indexes() {
  local port="$1" method table opclass
  shift
  method="$(zolta_eq_index_method "$port")"
  for table in "$@"; do
    opclass=""
    [ "$method" = zolta ] && [ "$(zolta_eq_column "$table")" = rxn ] && opclass=" zolta.reaction_text_ops"
    zolta_eq_psql "$port" -c "SET client_min_messages = warning" \
      -c "CREATE INDEX ${table}_${method}_idx ON $table USING $method ($(zolta_eq_column "$table")$opclass)"
  done
}

# One line per query: name|kind|query|options. Kinds: sub, exact, smarts, gross (query =
# sign and formula), massless, massgreat (query = mass), sim (query = low high structure),
# rsub, rexact, rsmarts. A test adds lines of its own in ZOLTA_EQ_EXTRA_QUERIES.
zolta_eq_queries() {
  cat <<'EOF'
sub_benzene|sub|c1ccccc1|
sub_carboxyl|sub|C(=O)O|
sub_pyridine|sub|c1ccncc1|
exact_quinone|exact|CC1=CC(=O)C=CC1=O|
exact_nitrophenol|exact|OC1=C(Cl)C=C(C=C1[N+]([O-])=O)[N+]([O-])=O|
smarts_ring_nitrogen|smarts|[#7;R]|
smarts_phenol|smarts|[OX2H]c|
gross_equal|gross|= C7 H6 O2|
gross_at_least|gross|>= C20|
mass_below|massless|150|
mass_above|massgreat|500|
sim_phenol|sim|0.5 1 c1ccccc1O|
sim_tanimoto|sim|0.3 0.9 CC(=O)Nc1ccccc1|tanimoto
rsub_benzene|rsub|c1ccccc1>>|
rsub_product|rsub|>>C(=O)O|
rexact_first|rexact|@first_reaction|
rsmarts_nitrogen|rsmarts|[#7]>>[#8]|
EOF
  [ -z "${ZOLTA_EQ_EXTRA_QUERIES:-}" ] || printf '%s\n' "$ZOLTA_EQ_EXTRA_QUERIES"
}

# The condition of one query: the operators, which the index answers and a sequential
# scan evaluates row by row; with no access method yet, the row-by-row match functions.
zolta_eq_condition() {
  local kind="$1" query="$2" options="$3" column="$4" low high structure sign formula
  if [ "${ZOLTA_EQ_OPERATORS:-1}" = 0 ]; then
    zolta_eq_function_condition "$@"
    return
  fi
  case "$kind" in
    sub | exact | smarts) echo "$column OPERATOR(zolta.@) ('$query', '$options')::zolta.$kind" ;;
    gross)
      read -r sign formula <<<"$query"
      echo "$column OPERATOR(zolta.@) ('$sign', '$formula')::zolta.formula"
      ;;
    massless) echo "$column OPERATOR(zolta.<) '$query'::zolta.mass" ;;
    massgreat) echo "$column OPERATOR(zolta.>) '$query'::zolta.mass" ;;
    sim)
      read -r low high structure <<<"$query"
      echo "$column OPERATOR(zolta.@) ($low, $high, '$structure', '$options')::zolta.sim"
      ;;
    rsub | rexact | rsmarts) echo "$column OPERATOR(zolta.@) ('$query', '$options')::zolta.$kind" ;;
    *) zolta_eq_fail "unknown query kind $kind" ;;
  esac
}

zolta_eq_function_condition() {
  local kind="$1" query="$2" options="$3" column="$4" low high structure sign formula
  case "$kind" in
    sub) echo "zolta._sub_internal('$query', $column, '$options')" ;;
    exact) echo "zolta._exact_internal('$query', $column, '$options')" ;;
    smarts) echo "zolta._smarts_internal('$query', $column, '$options')" ;;
    gross)
      read -r sign formula <<<"$query"
      echo "zolta._gross_internal('$sign', '$formula', $column)"
      ;;
    massless) echo "zolta._match_mass_less($column, '$query')" ;;
    massgreat) echo "zolta._match_mass_great($column, '$query')" ;;
    sim)
      read -r low high structure <<<"$query"
      echo "zolta._sim_internal($low, $high, '$structure', $column, '$options')"
      ;;
    rsub) echo "zolta._rsub_internal('$query', $column, '$options')" ;;
    rexact) echo "zolta._rexact_internal('$query', $column, '$options')" ;;
    rsmarts) echo "zolta._rsmarts_internal('$query', $column, '$options')" ;;
    *) zolta_eq_fail "unknown query kind $kind" ;;
  esac
}

# The SQL of every query over the tables, preceded by the plan settings of the mode.
zolta_eq_script() {
  local port="$1" mode="$2" mols="$3" rxns="$4" name kind query options table column first
  first="$(zolta_eq_psql "$port" -Atc "SELECT rxn FROM $rxns ORDER BY id LIMIT 1")"
  echo "SET client_min_messages = error;"
  if [ "$mode" = index ]; then
    echo "SET enable_seqscan = off;"
  else
    echo "SET enable_indexscan = off; SET enable_bitmapscan = off;"
  fi
  while IFS='|' read -r name kind query options; do
    [ "$query" = @first_reaction ] && query="$first"
    case "$kind" in
      r*) table="$rxns" ;;
      *) table="$mols" ;;
    esac
    column="$(zolta_eq_column "$table")"
    echo "\\echo plan $name"
    echo "EXPLAIN (COSTS OFF) SELECT id FROM $table WHERE $(zolta_eq_condition "$kind" "$query" "$options" "$column");"
    echo "SELECT '$name', count(*), md5(coalesce(string_agg(id::text, ',' ORDER BY id), '')) FROM $table" \
      "WHERE $(zolta_eq_condition "$kind" "$query" "$options" "$column");"
  done < <(zolta_eq_queries)
}

# In index mode, with ZOLTA_EQ_EXPECT_INDEX=1, every plan must use an index.
zolta_eq_digest() {
  local port="$1" mode="$2" tables="${3:-mols rxns}" out started=$SECONDS
  read -r -a names <<<"$tables"
  out="$(zolta_eq_script "$port" "$mode" "${names[0]}" "${names[1]}" | zolta_eq_psql "$port" -At -F ' ')" \
    || zolta_eq_fail "the $mode queries failed"
  if [ "$mode" = index ] && [ "${ZOLTA_EQ_EXPECT_INDEX:-0}" = 1 ]; then
    awk '/^plan / { if (name != "" && !seen) print name; name = $2; seen = 0; next }
         /Index Scan|Bitmap Index Scan|Index Only Scan/ { seen = 1 }
         END { if (name != "" && !seen) print name }' <<<"$out" >"$ZOLTA_PG_WORK/no-index.txt"
    [ ! -s "$ZOLTA_PG_WORK/no-index.txt" ] \
      || zolta_eq_fail "no index in the plan of: $(tr '\n' ' ' <"$ZOLTA_PG_WORK/no-index.txt")"
  fi
  grep -E '^[a-z_]+ [0-9]+ [0-9a-f]{32}$' <<<"$out"
  echo "$mode queries over $tables: $((SECONDS - started)) s" >&2
}

zolta_eq_compare() {
  local what="$1"
  if ! diff "$2" "$3" >"$ZOLTA_PG_WORK/compare.diff"; then
    cat "$ZOLTA_PG_WORK/compare.diff" >&2
    zolta_eq_fail "$what"
  fi
  # A comparison of empty answers proves nothing.
  awk '$2 > 0 { n++ } END { exit n > 0 ? 0 : 1 }' "$2" || zolta_eq_fail "$what: every query found nothing"
  echo "ok: $what ($(wc -l <"$2") queries)"
}
