#!/usr/bin/env bash
# Sequences of a hundred thousand residues on a server whose backends may map at most
# 3 GB: under statement_timeout = 1s each conversion ends within 2.5 s of wall time (the
# session's start included), with its result, the cancel (57014) or an error of its own,
# and its backend's peak resident memory stays under 1.2 GB, as it does for a whole
# conversion of 400,000 and of a million residues; a conversion of a million
# residues ends within 1 s of its timeout, server-side, also when the timeout comes late in
# the call, after the molecule is built. An index build over such a
# row (on the configuration's threads and on the backend's own) and an insert of one into
# an index end with the index: the row indexed, or skipped with a WARNING that says why.
#   bash postgres/tests/long_sequences.sh [BUILD_DIR]     (default build/postgres)
set -euo pipefail
source "$(dirname "$0")/server_test_prelude.sh" "$@"

zolta_pg_start_bounded

limit_ms=2500
limit_kb=$((1228 * 1024))

run_psql -v ON_ERROR_STOP=1 >/dev/null <<'SQL'
CREATE EXTENSION zolta;
CREATE TABLE big (name text PRIMARY KEY, v text);
INSERT INTO big VALUES
  ('rna', 'RNA:' || repeat('ACGU', 25000)),
  ('dna', 'DNA:' || repeat('ACGT', 25000)),
  ('peptide', 'PEPTIDE:' || repeat('ACDEFGHIKLMNPQRSTVWY', 5000));
SQL

calls=("molfile(v)" "smiles(v)" "cml(v)" "checkmolecule(v)" "gross(v)" "fingerprint(v, 'sim')")
# name | statement
cases=()
for input in rna dna peptide; do
  for call in "${calls[@]}"; do
    cases+=("${call%%(*} of the $input|SELECT length(zolta.$call::text) FROM big WHERE name = '$input'")
  done
done

bounded_calls 1s "$limit_ms" "$limit_kb" "${cases[@]}"

# The whole call, without a short timeout: 400,000 and a million residues end with their
# Molfile or with the per-call memory error, and what the backend took stays within the
# same 1.2 times the default max_call_memory (1024 MB); the molecule's per-residue records
# outside the arrays count against that bound too.
# name | statement
whole_cases=(
  "molfile of a 400,000-residue DNA|SELECT length(zolta.molfile('DNA:' || repeat('ACGT', 100000)))"
  "molfile of a million-residue DNA|SELECT length(zolta.molfile('DNA:' || repeat('ACGT', 250000)))"
)
bounded_calls 30s 31000 "$limit_kb" "${whole_cases[@]}"

# A million residues under a 1 s timeout: the reader stops at the cancel, and freeing what
# it built by then ends the statement within a second of the timeout, as the server sees it.
# The Molfile again with its timeout at two thirds of the time the whole call takes:
# the cancel comes once the molecule is (nearly) all built, and freeing all of it must still
# end the statement within a second of the timeout. (Should the timed call finish before
# its timeout on a machine that got faster meanwhile, it ended in time, too.)
million="'DNA:' || repeat('ACGT', 250000)"
whole="$(timed_rolled_back 0 "SELECT length(zolta.molfile($million))")"
whole_ms="$(sed -n 's/^elapsed=//p' <<<"$whole")"
if [ -z "$whole_ms" ] || [ "$(sed -n 's/^sqlstate=//p' <<<"$whole")" != "00000" ]; then
  fail "molfile of a million-residue DNA without a timeout: $(head -c 300 <<<"$whole")"
  whole_ms=4000
fi
late_ms=$((whole_ms * 2 / 3))
# timeout | call
million_cases=("1000|molfile" "1000|smiles" "$late_ms|molfile")
for entry in "${million_cases[@]}"; do
  timeout_ms="${entry%%|*}"
  call="${entry#*|}"
  output="$(timed_rolled_back "${timeout_ms}ms" "SELECT length(zolta.$call($million))")"
  elapsed="$(sed -n 's/^elapsed=//p' <<<"$output")"
  state="$(sed -n 's/^sqlstate=//p' <<<"$output")"
  if [ -z "$elapsed" ] || grep -qi "unknown\|out of memory\|std::" <<<"$output"; then
    fail "$call of a million-residue DNA: $(head -c 300 <<<"$output")"
  elif [ "$elapsed" -ge $((timeout_ms + 1000)) ]; then
    fail "$call of a million-residue DNA: ended $elapsed ms after it began on a $timeout_ms ms timeout (sqlstate $state)"
  else
    echo "ok: $call of a million-residue DNA on a $timeout_ms ms timeout ($elapsed ms, sqlstate $state)"
  fi
done

# The build and the insert: the statement ends with the index, whatever becomes of the row.
# The build on the configuration's threads (-1: the hardware's and half again) comes first:
# its workers take address space of their own, so the structure's preparation may find
# the process out of memory, there and in the builds after it; that, too, skips the row.
for input in rna dna peptide; do
  output="$(min_messages=warning run_psql 2>&1 <<SQL || true
\set ON_ERROR_STOP 1
CREATE TABLE threaded AS SELECT v FROM big WHERE name = '$input';
INSERT INTO threaded VALUES ('CCO');
CREATE INDEX threaded_idx ON threaded USING zolta (v);
CREATE TABLE built AS SELECT v FROM big WHERE name = '$input';
INSERT INTO built VALUES ('CCO');
CREATE INDEX built_idx ON built USING zolta (v) WITH (nthreads = 0);
CREATE TABLE inserted (v text);
CREATE INDEX inserted_idx ON inserted USING zolta (v) WITH (nthreads = 1);
INSERT INTO inserted SELECT v FROM big WHERE name = '$input';
INSERT INTO inserted VALUES ('CCO');
SET enable_seqscan = off;
SELECT 'found=' || count(*) FROM threaded WHERE v OPERATOR(zolta.@) ROW('CCO', '')::zolta.sub;
SELECT 'found=' || count(*) FROM built WHERE v OPERATOR(zolta.@) ROW('CCO', '')::zolta.sub;
SELECT 'found=' || count(*) FROM inserted WHERE v OPERATOR(zolta.@) ROW('CCO', '')::zolta.sub;
DROP TABLE threaded, built, inserted;
SQL
)"
  if grep -q "ERROR" <<<"$output" || grep -qi "unknown" <<<"$output" || [ "$(grep -c '^found=[12]$' <<<"$output")" -ne 3 ]; then
    fail "index of the $input: $(head -c 600 <<<"$output")"
  else
    echo "ok: index of the $input: $(grep -c WARNING <<<"$output") row(s) skipped"
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed" >&2
  exit 1
fi
echo "long sequences: every call ended in time and memory, every index was built"
