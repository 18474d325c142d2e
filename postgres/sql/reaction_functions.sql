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

-- Matches: true, false, and NULL with a warning for a target that cannot be read.
SELECT zolta._rsub_internal('C>>', t, '') AS sub, zolta._rexact_internal('CCO>>CC=O', t, '') AS exact,
       zolta._rsmarts_internal('[#6]>>[#8]', t, '') AS smarts
FROM (VALUES ('CCO>>CC=O'), ('N>>O'), ('not a reaction')) AS v(t);
SELECT zolta._rsub_internal('C>>', E'my reaction\n  broken\n', '');
SELECT zolta._rsub_internal('C>>', 'CCO>>CC=O', 'NO_SUCH_OPTION');
SELECT zolta._rsub_internal('not a query', 'CCO>>CC=O', '');
