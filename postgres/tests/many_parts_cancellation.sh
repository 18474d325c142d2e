#!/usr/bin/env bash
# Inputs of many small parts stop when the server cancels them: reactions of 10,000 and
# 100,000 one-atom components on each side (mapped, written, compacted and matched), a
# V3000 Rxnfile of 150,000 one-atom molecules on each side (read, copied and written) and
# SMARTS queries of 400,000 recursive pieces in one atom or of a million atoms, each under
# statement_timeout = 2s, end with SQLSTATE 57014 within two seconds of the time-out
# (timed by the server), after which the same session answers; cancelled over and over in
# one backend they leave its resident size where it was. Then a recursive SMARTS
# of 100,000 pieces under a small max_call_memory, and one of 400,000 under the default
# bound, end with the memory error instead of growing the backend past the bound.
#   bash postgres/tests/many_parts_cancellation.sh [BUILD_DIR]     (default build/postgres)
set -euo pipefail
source "$(dirname "$0")/server_test_prelude.sh" "$@"

zolta_pg_install "$module_dir"
zolta_pg_start
port="$ZOLTA_PG_PORT"
failures=0

run_psql -v ON_ERROR_STOP=1 >/dev/null <<'SQL'
CREATE EXTENSION zolta;
INSERT INTO zolta.zolta_config VALUES ('max_structure_size', '67108864');
CREATE TABLE parts (name text PRIMARY KEY, v text);
INSERT INTO parts VALUES
  ('v3000', E'$RXN V3000\n\n  zolta\n\nM  V30 COUNTS 150000 150000\n'
            || E'M  V30 BEGIN REACTANT\n' || repeat(E'M  V30 BEGIN CTAB\nM  V30 COUNTS 1 0 0 0 0\n'
            || E'M  V30 BEGIN ATOM\nM  V30 1 C 0 0 0 0\nM  V30 END ATOM\nM  V30 END CTAB\n', 150000)
            || E'M  V30 END REACTANT\nM  V30 BEGIN PRODUCT\n' || repeat(E'M  V30 BEGIN CTAB\n'
            || E'M  V30 COUNTS 1 0 0 0 0\nM  V30 BEGIN ATOM\nM  V30 1 C 0 0 0 0\nM  V30 END ATOM\n'
            || E'M  V30 END CTAB\n', 150000) || E'M  V30 END PRODUCT\nM  END\n'),
  ('rxn10k', repeat('C.', 9999) || 'C>>' || repeat('C.', 9999) || 'C'),
  ('rxn100k', repeat('C.', 99999) || 'C>>' || repeat('C.', 99999) || 'C'),
  ('recursive', '[$(C)' || repeat('&$(C)', 400000) || ']'),
  ('chain1m', repeat('C', 1000000));
SQL

# name | statement that takes far longer than its two seconds
cases=(
  "aam of 10K + 10K components|SELECT length(zolta.aam(v, 'discard')) FROM parts WHERE name = 'rxn10k'"
  "aam keeping the numbers of 10K + 10K components|SELECT length(zolta.aam(v, 'keep')) FROM parts WHERE name = 'rxn10k'"
  "rsmiles of 100K + 100K components|SELECT length(zolta.rsmiles(v)) FROM parts WHERE name = 'rxn100k'"
  "rxnfile of 100K + 100K components|SELECT length(zolta.rxnfile(v)) FROM parts WHERE name = 'rxn100k'"
  "compact form of 100K + 100K components|SELECT length(zolta.compactreaction(v, false)) FROM parts WHERE name = 'rxn100k'"
  "rsub on 100K + 100K components|SELECT zolta._rsub_internal(v, v, '') FROM parts WHERE name = 'rxn100k'"
  "rsmiles of a V3000 Rxnfile of 150K + 150K molecules|SELECT length(zolta.rsmiles(v)) FROM parts WHERE name = 'v3000'"
  "compact form of a V3000 Rxnfile of 150K + 150K molecules|SELECT length(zolta.compactreaction(v, false)) FROM parts WHERE name = 'v3000'"
  "smarts of 400K recursive pieces in one atom|SELECT zolta._smarts_internal(v, 'CCO', '') FROM parts WHERE name = 'recursive'"
  "smarts of a 1M-atom plain text|SELECT zolta._smarts_internal(v, 'CCO', '') FROM parts WHERE name = 'chain1m'"
)
# The timed calls run under a larger bound on a call's memory than the default, which the
# recursive SMARTS meets within its two seconds (see the end); the soak runs under the default.
run_psql -v ON_ERROR_STOP=1 -c "INSERT INTO zolta.zolta_config VALUES ('max_call_memory', '4096')" >/dev/null
for entry in "${cases[@]}"; do
  name="${entry%%|*}"
  statement="${entry#*|}"
  output="$(timed_rolled_back 2s "$statement")"
  elapsed="$(sed -n 's/^elapsed=//p' <<<"$output")"
  if ! grep -q '^sqlstate=57014$' <<<"$output"; then
    fail "$name: expected the cancel (57014), got: $(head -c 300 <<<"$output")"
  elif [ -z "$elapsed" ]; then
    fail "$name: the session did not answer after the cancel: $(head -c 300 <<<"$output")"
  elif [ "$elapsed" -ge 4000 ]; then
    fail "$name: the call took $elapsed ms under a 2 s time-out"
  else
    echo "ok: $name ($elapsed ms)"
  fi
done

run_psql -v ON_ERROR_STOP=1 -c "DELETE FROM zolta.zolta_config WHERE cname = 'max_call_memory'" >/dev/null

# In one backend, the calls of the table cancelled over and over give back what they took:
# after a first round (the heap's own high-water mark) the backend's resident size stays
# within 10% of where it stood, and an indexed search still answers.
soak_sql="$ZOLTA_PG_WORK/soak.sql"
{
  echo "CREATE TABLE soak_indexed AS SELECT 'CC' || repeat('O', i % 5) || 'c1ccccc1' AS v FROM generate_series(1, 100) i;"
  echo "CREATE INDEX soak_idx ON soak_indexed USING zolta (v);"
  echo "SET statement_timeout = '100ms';"
  # Warm-up rounds first: where a cancel lands decides how far the allocator's heap grows
  # before it is reused, so the measured rounds start from its settled size.
  for _ in $(seq 1 5); do
    for entry in "${cases[@]}"; do echo "${entry#*|};"; done
  done
  echo "SELECT (regexp_match(pg_read_file('/proc/self/status'), 'VmRSS:\s+(\d+)'))[1]::bigint AS rss_before \gset"
  for _ in $(seq 1 20); do
    for entry in "${cases[@]}"; do echo "${entry#*|};"; done
  done
  echo "SET statement_timeout = 0;"
  echo "SELECT 'rss=' || :rss_before || ' ' || (regexp_match(pg_read_file('/proc/self/status'), 'VmRSS:\s+(\d+)'))[1];"
  echo "SELECT 'indexed=' || count(*) FROM soak_indexed WHERE v OPERATOR(zolta.@) ('c1ccccc1', '')::zolta.sub;"
} >"$soak_sql"
[ "$(id -u)" -ne 0 ] || chown postgres: "$soak_sql"
soak_output="$(run_psql -f "$soak_sql" 2>&1 || true)"
read -r rss_before rss_after <<<"$(sed -n 's/^rss=//p' <<<"$soak_output")"
if [ -z "${rss_after:-}" ]; then
  fail "soak: no resident sizes: $(grep -v 'canceling statement' <<<"$soak_output" | head -c 300)"
elif [ "$rss_after" -gt $((rss_before + rss_before / 10)) ]; then
  fail "soak: the backend grew from $rss_before kB to $rss_after kB"
elif ! grep -q '^indexed=100$' <<<"$soak_output"; then
  fail "soak: the indexed search did not answer: $(grep -v 'canceling statement' <<<"$soak_output" | head -c 300)"
else
  echo "ok: soak ($rss_before kB before, $rss_after kB after)"
fi

# Each recursive piece is a query molecule of its own: a text of 500 KB would take some
# hundreds of megabytes, so it meets a bound of 50 MB.
run_psql -v ON_ERROR_STOP=1 -c "INSERT INTO zolta.zolta_config VALUES ('max_call_memory', '50')" >/dev/null
memory_output="$(min_messages=warning run_psql 2>&1 <<'SQL' || true
SELECT zolta._smarts_internal('[$(C)' || repeat('&$(C)', 100000) || ']', 'CCO', '');
SQL
)"
grep -q "would take the memory of this call past its limit of 50 MB" <<<"$memory_output" ||
  fail "memory bound: expected the memory error, got: $(head -c 300 <<<"$memory_output")"

# At the default bound the 400,000 pieces of the table are refused too, and the backend's
# peak stays within 1.2 times the bound: each piece's molecule counts what the heap holds
# for it, not only its arrays.
run_psql -v ON_ERROR_STOP=1 -c "DELETE FROM zolta.zolta_config WHERE cname = 'max_call_memory'" >/dev/null
default_output="$(min_messages=warning run_psql 2>&1 <<'SQL' || true
SELECT zolta._smarts_internal(v, 'CCO', '') FROM parts WHERE name = 'recursive';
SELECT 'peak=' || substring(pg_read_file('/proc/self/status') FROM 'VmHWM:\s*(\d+)');
SQL
)"
default_peak="$(sed -n 's/^peak=//p' <<<"$default_output")"
if ! grep -q "would take the memory of this call past its limit of 1024 MB" <<<"$default_output"; then
  fail "default memory bound: expected the memory error, got: $(head -c 300 <<<"$default_output")"
elif [ -z "$default_peak" ] || [ "$default_peak" -ge $((1229 * 1024)) ]; then
  fail "default memory bound: the backend's peak was ${default_peak:-unknown} kB"
else
  echo "ok: default memory bound (peak $((default_peak / 1024)) MB)"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed" >&2
  exit 1
fi
echo "many parts cancellation: every call stopped"
