-- Reaction conversions and row-by-row matches.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;

SELECT zolta.rsmiles('CC(=O)O.OCC>>CC(=O)OCC') AS rsmiles;
SELECT zolta.rsmiles(zolta.rxnfile('CC(=O)O.OCC>>CC(=O)OCC')) AS rxnfile_round_trip;
SELECT zolta.rsmiles(zolta.compactreaction('CCO>>CC=O', false)) AS from_compact;
SELECT zolta.rsmiles(zolta.aam('CCO>>CC=O', 'ALTER')) AS mapped;
SELECT zolta.aam('CCO>>CC=O', 'NO_SUCH_MODE');
SELECT zolta.checkreaction('CCO>>CC=O') IS NULL AS valid;
SELECT pg_catalog.left(zolta.rcml('C>>CO'), 40) AS rcml_start;
SELECT pg_catalog.length(zolta.rfingerprint('CCO>>CC=O', 'sim')) > 0 AS has_fingerprint;

-- Matches: true, false, and false with a warning for a target that cannot be read (one
-- the index would skip); an option word is an error, as on the molecule side.
SELECT zolta._rsub_internal('C>>', t, '') AS sub, zolta._rexact_internal('CCO>>CC=O', t, '') AS exact,
       zolta._rsmarts_internal('[#6]>>[#8]', t, '') AS smarts
FROM (VALUES ('CCO>>CC=O'), ('N>>O'), ('not a reaction')) AS v(t);
SELECT zolta._rsub_internal('C>>', E'my reaction\n  broken\n', '');
SELECT zolta._rsub_internal('C>>', 'CCO>>CC=O', 'NO_SUCH_OPTION');
SELECT zolta._rsub_internal('not a query', 'CCO>>CC=O', '');

-- Reaction conversions follow reject_invalid_structures like the molecule ones; the match
-- functions do not consult it.
SELECT zolta.rsmiles('C1CC>>C') IS NULL AS warned_and_null;
UPDATE zolta.zolta_config SET cvalue = '1' WHERE cname = 'reject_invalid_structures';
SELECT zolta.rsmiles('C1CC>>C');
SELECT zolta._rsub_internal('CC>>CC', 'C1CC>>C', '') IS FALSE AS match_warns_only;
DELETE FROM zolta.zolta_config WHERE cname = 'reject_invalid_structures';
SELECT zolta.rsmiles('CC>>C') AS readable_without_the_option;
SELECT zolta.rsmiles('C1CC>>C');
INSERT INTO zolta.zolta_config VALUES ('reject_invalid_structures', '0');

-- The operators' functions set a query up once per call site and keep it while the query
-- and the options stay the same: rows that change them get the answer of a fresh call, two
-- operators in one statement keep their own, and a NULL text field of the operand is the
-- empty text.
SELECT n, t, q, o, t OPERATOR(zolta.@) ROW(q, '')::zolta.rsub AS sub, zolta._rsub_internal(q, t, '') AS fresh_sub,
       t OPERATOR(zolta.@) ROW(q, o)::zolta.rexact AS exact, zolta._rexact_internal(q, t, o) AS fresh_exact,
       t OPERATOR(zolta.@) ROW('C>>', '')::zolta.rsub AS carbon, t OPERATOR(zolta.@) ROW('>>[#8]', NULL)::zolta.rsmarts AS oxygen,
       t OPERATOR(zolta.@) ROW(q, NULL)::zolta.rsmarts AS smarts, zolta._rsmarts_internal(q, t, '') AS fresh_smarts
FROM (VALUES (1, 'CCO>>CC=O', 'CCO>>CC=O', ''), (2, 'CCO>>CC=O', 'CO>>C=O', ''), (3, 'CCO>>CC=O', 'N>>', ''),
             (4, '[13CH3]CO>>[13CH3]C=O', 'CCO>>CC=O', ''), (5, '[13CH3]CO>>[13CH3]C=O', 'CCO>>CC=O', 'ALL -MAS'),
             (6, '[13CH3]CO>>[13CH3]C=O', 'CCO>>CC=O', ''), (7, 'not a reaction', 'CCO>>CC=O', ''),
             (8, 'OCC>>O=CC', 'CCO>>CC=O', ''), (9, 'N>>O', 'CCO>>CC=O', '')) AS v(n, t, q, o)
ORDER BY n;
SELECT zolta.matchrsub('CCO>>CC=O', NULL::zolta.rsub) AS null_operand,
       zolta.matchrsmarts('CCO>>CC=O', ROW('[OX2H]>>', NULL)::zolta.rsmarts) AS smarts,
       zolta.matchrexact('CCO>>CC=O', ROW('OCC>>O=CC', NULL)::zolta.rexact) AS exact;
SELECT zolta.matchrsub('CCO>>CC=O', ROW(NULL, NULL)::zolta.rsub) AS null_query;
SELECT zolta._rsub_internal('', 'CCO>>CC=O', '') AS fresh_empty_query;
SELECT 'CCO>>CC=O'::text OPERATOR(zolta.@) ROW('not a query', '')::zolta.rsub;
SELECT 'CCO>>CC=O'::text OPERATOR(zolta.@) ROW('C>>', 'NO_SUCH_OPTION')::zolta.rexact;
