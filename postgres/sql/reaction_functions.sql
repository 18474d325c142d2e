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
