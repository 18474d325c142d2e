#!/usr/bin/env bash
# Large valid structures through every conversion function, on a server whose backends may
# map at most 3 GB: under statement_timeout = 2s each call ends within 3 s of wall time,
# with its result, the cancel (57014) or an error of its own, and its backend's peak
# resident memory stays under 1 GB. The inputs are 100,000-atom chains, branch nests (the
# 100,000-deep nest that once took a backend to 21 GB through the layout of cml), aromatic
# chains and rings, and a ring of aromatic phosphorus. Then the bound on what one call may
# hold (max_call_memory) refuses a call that needs more, and the session goes on.
#   bash postgres/tests/hostile_sizes.sh [BUILD_DIR]     (default build/postgres)
set -euo pipefail
source "$(dirname "$0")/server_test_prelude.sh" "$@"

zolta_pg_start_bounded

limit_ms=3000
limit_kb=$((1024 * 1024))

run_psql -v ON_ERROR_STOP=1 >/dev/null <<'SQL'
CREATE EXTENSION zolta;
CREATE TABLE big (name text PRIMARY KEY, v text);
INSERT INTO big VALUES
  ('chain', repeat('C', 100000)),
  ('nest', 'C' || repeat('(C', 100000) || repeat(')', 100000)),
  ('deep', repeat('C(', 100000) || 'C' || repeat(')', 100000)),
  ('aromatic chain', repeat('c1ccc(cc1)', 16667)),
  ('ring', 'C1' || repeat('C', 99998) || 'C1'),
  ('aromatic ring', 'c1' || repeat('c', 99998) || 'c1'),
  ('phosphorus ring', 'c1ccccc' || repeat('p', 16000) || '1'),
  ('reaction', repeat('C', 50000) || '>>' || repeat('C', 50000)),
  ('nest reaction', 'C' || repeat('(C', 50000) || repeat(')', 50000) || '>>C' || repeat('(C', 50000) || repeat(')', 50000));
SQL

molecule_calls=(
  "smiles(v)" "cansmiles(v)" "molfile(v)" "cml(v)" "checkmolecule(v)" "compactmolecule(v, false)"
  "fingerprint(v, 'sim')" "fingerprint(v, 'full')" "gross(v)" "getmass(v)" "getweight(v, 'monoisotopic-mass')"
  "inchi(v, '')" "standardize(v, '')"
)
reaction_calls=(
  "rsmiles(v)" "rxnfile(v)" "rcml(v)" "checkreaction(v)" "compactreaction(v, false)" "rfingerprint(v, 'sim')"
  "aam(v, 'discard')"
)

# name | statement
cases=("the nest that took a server down|SELECT length(zolta.cml('C' || repeat('(C', 100000) || repeat(')', 100000)))")
for input in chain nest deep "aromatic chain" ring "aromatic ring" "phosphorus ring"; do
  for call in "${molecule_calls[@]}"; do
    cases+=("${call%%(*} of the $input|SELECT length(zolta.$call::text) FROM big WHERE name = '$input'")
  done
done
for input in reaction "nest reaction"; do
  for call in "${reaction_calls[@]}"; do
    cases+=("${call%%(*} of the $input|SELECT length(zolta.$call::text) FROM big WHERE name = '$input'")
  done
done

bounded_calls 2s "$limit_ms" "$limit_kb" "${cases[@]}"

# The bound on what one call may hold: a small one in the configuration table refuses a
# structure whose arrays need more, with the array error, and the next call, with the
# bound lifted, answers.
run_psql -v ON_ERROR_STOP=1 -c "INSERT INTO zolta.zolta_config VALUES ('max_call_memory', '16')" >/dev/null
bound_output="$(min_messages=warning run_psql 2>&1 <<'SQL' || true
SELECT 'bounded=' || coalesce(length(zolta.cansmiles(v))::text, 'NULL') FROM big WHERE name = 'chain';
SELECT 'small=' || zolta.cansmiles('OCC');
SQL
)"
for expected in "bounded=NULL" "past its limit of 16 MB" "small=CCO"; do
  grep -qF -- "$expected" <<<"$bound_output" || fail "max_call_memory: expected '$expected' in: $(head -c 600 <<<"$bound_output")"
done
run_psql -v ON_ERROR_STOP=1 -c "UPDATE zolta.zolta_config SET cvalue = '0' WHERE cname = 'max_call_memory'" >/dev/null
[ "$(run_psql -c "SELECT length(zolta.cansmiles(v)) FROM big WHERE name = 'chain'")" = 100000 ] ||
  fail "max_call_memory 0 does not lift the bound"

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed" >&2
  exit 1
fi
echo "hostile sizes: every call ended in time and memory"
