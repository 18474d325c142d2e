#!/usr/bin/env bash
# Every call of the module stops when the server cancels it. Each case of the table runs
# under statement_timeout = 1s over a large structure (100,000- to 3,000,000-atom chains, 100,000-deep
# branches, an SD text of 10,000 records, a 100,000-atom reaction, an index build and an
# insert with such a row; the writers of CML, Molfiles, Rxnfiles and the compact form, and
# the reader of a 50,000,000-atom formula query) and must end with SQLSTATE 57014 well within
# a few seconds of wall time, after which the same session answers the next query. HELM
# inputs whose inline SMILES monomer is a huge chain or nest end within a second of a 2 s
# time-out, refused by the reader or cancelled, in every kind of call. Then a long call is
# stopped from a second session by pg_cancel_backend (57014 again) and by
# pg_terminate_backend (the backend ends alone: the postmaster does not restart). The
# structures are refused past max_structure_size, also once a gzip value is inflated.
#   bash postgres/tests/cancellation.sh [BUILD_DIR]     (default build/postgres)
set -euo pipefail
source "$(dirname "$0")/server_test_prelude.sh" "$@"

zolta_pg_install "$module_dir"
zolta_pg_start
port="$ZOLTA_PG_PORT"
failures=0

# A call that is cancelled ends within a second of its time-out; the bound leaves room for
# a loaded machine without letting a call that runs to its end pass.
limit_ms=5000

run_psql -v ON_ERROR_STOP=1 >/dev/null <<'SQL'
CREATE EXTENSION zolta;
CREATE TABLE big (name text PRIMARY KEY, v text);
INSERT INTO big VALUES
  ('chain', repeat('C', 100000)),
  ('chain1m', repeat('C', 1000000)),
  ('chain3m', repeat('C', 3000000)),
  ('deep', repeat('C(', 100000) || 'C' || repeat(')', 100000)),
  ('sd', (SELECT string_agg(E'\n  zolta\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n'
                              || E'    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n'
                              || E'    1.5000    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n'
                              || E'  1  2  1  0  0  0  0\nM  END\n$$$$\n', '')
          FROM generate_series(1, 10000))),
  ('rxn', repeat('C', 50000) || '.' || repeat('C', 50000) || '>>' || repeat('C', 100000)),
  ('rxn1m', repeat('C', 500000) || '>>' || repeat('C', 500000)),
  ('deep1m', repeat('C(', 100000) || repeat('C', 900000) || repeat(')', 100000));
CREATE TABLE good (v text);
INSERT INTO good SELECT 'CC' || repeat('O', i % 7) || 'c1ccccc1' FROM generate_series(1, 200) i;
CREATE TABLE mixed AS SELECT v FROM good UNION ALL SELECT v FROM big WHERE name = 'chain1m';
CREATE TABLE indexed (v text);
INSERT INTO indexed SELECT * FROM good;
CREATE INDEX indexed_idx ON indexed USING zolta (v);
CREATE TABLE rindexed (v text);
INSERT INTO rindexed VALUES ('CC>>CO');
CREATE INDEX rindexed_idx ON rindexed USING zolta (v zolta.reaction_text_ops);
SQL

# name | statement that takes far longer than its one second
cases=(
  "sub on a 100K chain|SELECT zolta._sub_internal(v, v, '') FROM big WHERE name = 'chain'"
  "sub on a 1M chain|SELECT zolta._sub_internal(v, v, '') FROM big WHERE name = 'chain1m'"
  "sub on 100K-deep branches|SELECT zolta._sub_internal(v, v, '') FROM big WHERE name = 'deep'"
  "exact on a 100K chain|SELECT zolta._exact_internal(v, v, '') FROM big WHERE name = 'chain'"
  "smarts on a 1M chain|SELECT zolta._smarts_internal(v, v, '') FROM big WHERE name = 'chain1m'"
  "sim on a 1M chain|SELECT zolta._sim_internal(0, 1, v, v, '') FROM big WHERE name = 'chain1m'"
  "sub with a 10K-record SD query|SELECT zolta._sub_internal(v, v, '') FROM big WHERE name = 'sd'"
  "cansmiles of a 10K-record SD|SELECT zolta.cansmiles(v) FROM big WHERE name = 'sd'"
  "cansmiles of a 3M chain|SELECT zolta.cansmiles(v) FROM big WHERE name = 'chain3m'"
  "cml of a 1M chain|SELECT zolta.cml(v) FROM big WHERE name = 'chain1m'"
  "molfile of a 1M chain|SELECT zolta.molfile(v) FROM big WHERE name = 'chain1m'"
  "cml of 100K-deep branches of a 1M-atom chain|SELECT zolta.cml(v) FROM big WHERE name = 'deep1m'"
  "compact form of a 3M chain|SELECT zolta.compactmolecule(v, false) FROM big WHERE name = 'chain3m'"
  "rxnfile of a 1M-atom reaction|SELECT zolta.rxnfile(v) FROM big WHERE name = 'rxn1m'"
  "a 50M-atom formula query|SELECT zolta._gross_internal('>=', repeat('C', 52428800), 'CCO')"
  "fingerprint of a 3M chain|SELECT zolta.fingerprint(v, 'sub') FROM big WHERE name = 'chain3m'"
  "aam of a 100K-atom reaction|SELECT zolta.aam(v, 'discard') FROM big WHERE name = 'rxn'"
  "rsub of a 100K-atom reaction|SELECT zolta._rsub_internal(v, v, '') FROM big WHERE name = 'rxn'"
  "index build over good rows and a 1M chain|CREATE INDEX mixed_idx ON mixed USING zolta (v) WITH (nthreads = 0)"
  "parallel index build over the same|CREATE INDEX mixed_par_idx ON mixed USING zolta (v) WITH (nthreads = 2)"
  "insert of a 1M chain into an index|INSERT INTO indexed SELECT v FROM big WHERE name = 'chain1m'"
  "insert of a 100K-atom reaction into an index|INSERT INTO rindexed SELECT v FROM big WHERE name = 'rxn'"
)
for entry in "${cases[@]}"; do
  name="${entry%%|*}"
  statement="${entry#*|}"
  start="$(now_ms)"
  output="$(run_psql 2>&1 <<SQL || true
SET statement_timeout = '1s';
BEGIN;
$statement;
ROLLBACK;
\echo sqlstate=:LAST_ERROR_SQLSTATE
SET statement_timeout = 0;
SELECT 'answers';
SQL
)"
  elapsed=$(($(now_ms) - start))
  if ! grep -q '^sqlstate=57014$' <<<"$output"; then
    fail "$name: expected the cancel (57014), got: $(head -c 300 <<<"$output")"
  elif [ "$elapsed" -ge "$limit_ms" ]; then
    fail "$name: the cancel took $elapsed ms"
  elif ! grep -q '^answers$' <<<"$output"; then
    fail "$name: the session did not answer after the cancel: $(head -c 300 <<<"$output")"
  else
    echo "ok: $name ($elapsed ms)"
  fi
done

# Inline SMILES monomers of HELM go through the reader's bounds like any input: a
# million-atom chain and a 100,000-deep nest in one monomer, inserted into an index, built
# over (one and two workers), searched row by row and converted under a 2 s time-out,
# each end within a second of the time-out (timed by the server), refused with the
# reader's own message or cancelled, never with an unknown error.
run_psql -v ON_ERROR_STOP=1 >/dev/null <<'SQL'
CREATE TABLE helm (name text PRIMARY KEY, v text);
INSERT INTO helm VALUES
  ('chain', 'HELM:CHEM1{[' || repeat('C', 1000000) || '[*:1]]}$$$$V2.0'),
  ('deep', 'HELM:PEPTIDE1{[' || repeat('C(', 100000) || 'C' || repeat(')', 100000) || ']}$$$$V2.0');
SQL
helm_cases=(
  "insert of a HELM 1M-atom monomer into an index|INSERT INTO indexed SELECT v FROM helm WHERE name = 'chain'"
  "insert of a HELM 100K-deep monomer into an index|INSERT INTO indexed SELECT v FROM helm WHERE name = 'deep'"
  "index build over HELM monomers|CREATE INDEX helm_idx ON helm USING zolta (v) WITH (nthreads = 0)"
  "parallel index build over HELM monomers|CREATE INDEX helm_par_idx ON helm USING zolta (v) WITH (nthreads = 2)"
  "sub row by row over HELM monomers|SELECT count(*) FROM helm WHERE v OPERATOR(zolta.@) ('C', '')::zolta.sub"
  "cansmiles of HELM monomers|SELECT length(zolta.cansmiles(v)) FROM helm"
  "cml of HELM monomers|SELECT length(zolta.cml(v)) FROM helm"
)
for entry in "${helm_cases[@]}"; do
  name="${entry%%|*}"
  statement="${entry#*|}"
  output="$(min_messages=warning timed_rolled_back 2s "$statement")"
  elapsed="$(sed -n 's/^elapsed=//p' <<<"$output")"
  if [ -z "$elapsed" ]; then
    fail "$name: the session did not answer: $(head -c 300 <<<"$output")"
  elif [ "$elapsed" -ge 3000 ]; then
    fail "$name: the call took $elapsed ms under a 2 s time-out"
  elif grep -qi "unknown error\|unknown exception" <<<"$output"; then
    fail "$name: an unknown error: $(head -c 300 <<<"$output")"
  elif ! grep -q "SEQUENCE loader: Inline SMILES monomer has\|^sqlstate=57014$" <<<"$output"; then
    fail "$name: neither the reader's refusal nor the cancel: $(head -c 300 <<<"$output")"
  else
    echo "ok: $name ($elapsed ms)"
  fi
done

# From a second session: cancel, then terminate. Each time the long call's session is
# found by its application name.
postmaster_start="$(run_psql -c "SELECT pg_postmaster_start_time()")"
for how in cancel terminate; do
  start="$(now_ms)"
  PGAPPNAME="zolta_long_$how" run_psql -c "SELECT zolta._sub_internal(v, v, '') FROM big WHERE name = 'chain'" \
    >"$ZOLTA_PG_WORK/long_$how.out" 2>&1 &
  long=$!
  signalled=f
  for _ in $(seq 1 50); do
    sleep 0.1
    signalled="$(run_psql -c "SELECT coalesce(bool_or(pg_${how}_backend(pid)), false) FROM pg_stat_activity
      WHERE application_name = 'zolta_long_$how' AND state = 'active'")"
    [ "$signalled" = t ] && break
  done
  signalled_at="$(now_ms)"
  wait "$long" || true
  elapsed=$(($(now_ms) - signalled_at))
  if [ "$signalled" != t ]; then
    fail "pg_${how}_backend: the long call was not found"
  elif [ "$elapsed" -ge "$limit_ms" ]; then
    fail "pg_${how}_backend: the call took $elapsed ms to end"
  elif [ "$how" = cancel ] && ! grep -q "canceling statement due to user request" "$ZOLTA_PG_WORK/long_$how.out"; then
    fail "pg_cancel_backend: expected the cancel, got: $(head -c 300 "$ZOLTA_PG_WORK/long_$how.out")"
  elif [ "$how" = terminate ] && ! grep -q "terminating connection due to administrator command" \
    "$ZOLTA_PG_WORK/long_$how.out"; then
    fail "pg_terminate_backend: expected the termination, got: $(head -c 300 "$ZOLTA_PG_WORK/long_$how.out")"
  else
    echo "ok: pg_${how}_backend ($elapsed ms)"
  fi
done
[ "$(run_psql -c "SELECT pg_postmaster_start_time()")" = "$postmaster_start" ] ||
  fail "the postmaster restarted after the backend was terminated"

# The size limit, before parsing and after inflating; a smaller limit in the configuration
# table applies at the next call. The gzip value is 200,000 atoms of chain in a few
# hundred bytes.
gzip_chain="$(python3 -c 'import base64, gzip; print(base64.b64encode(gzip.compress(b"C" * 200000)).decode())')"
run_psql -v ON_ERROR_STOP=1 -c "INSERT INTO zolta.zolta_config VALUES ('max_structure_size', '100000')" >/dev/null
size_output="$(min_messages=warning run_psql 2>&1 <<SQL || true
SELECT 'plain=' || coalesce(zolta.cansmiles(repeat('C', 100001)), 'NULL');
SELECT 'bytea=' || coalesce(zolta.cansmiles(convert_to(repeat('C', 100001), 'UTF8')), 'NULL');
SELECT 'gzip=' || coalesce(zolta.cansmiles(decode('$gzip_chain', 'base64')), 'NULL');
SELECT 'reaction=' || coalesce(zolta.rsmiles(repeat('C', 50000) || '>>' || repeat('C', 50000)), 'NULL');
SELECT 'at-limit=' || length(zolta.cansmiles(repeat('C', 100000)));
SQL
)"
for expected in "plain=NULL" "bytea=NULL" "gzip=NULL" "reaction=NULL" "at-limit=100000" \
  "input of 100001 bytes is larger than the limit of 100000 bytes" "gzip input inflates to more than 100000 bytes" \
  "input of 100002 bytes is larger than the limit of 100000 bytes"; do
  grep -qF -- "$expected" <<<"$size_output" || fail "size limit: expected '$expected' in: $(head -c 600 <<<"$size_output")"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed" >&2
  exit 1
fi
echo "cancellation: every call stopped"
