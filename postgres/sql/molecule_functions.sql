-- Molecule conversions: results, and for a structure the core cannot read a WARNING and
-- NULL, an ERROR when reject_invalid_structures is 1, and an ERROR naming the unset
-- option when the configuration leaves it out.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;

SELECT s, zolta.smiles(s) AS smiles, zolta.cansmiles(s) AS cansmiles, zolta.gross(s) AS gross
FROM (VALUES ('OCC'), ('c1ccccc1O'), ('[Na+].[Cl-]'), ('C[C@H](N)C(=O)O')) AS v(s);
SELECT zolta.cansmiles(zolta.molfile('C1CC1O')) = zolta.cansmiles('OC1CC1') AS molfile_round_trip;
SELECT zolta.cansmiles(zolta.compactmolecule('CC(=O)O', false)) AS from_compact;
SELECT pg_catalog.left(zolta.cml('CO'), 40) AS cml_start;
SELECT zolta.inchi('CCO', '') AS inchi, zolta.inchikey(zolta.inchi('CCO', '')) AS inchikey;
SELECT pg_catalog.length(zolta.fingerprint('c1ccccc1', 'sim')) AS sim_bytes;
SELECT zolta.checkmolecule('CCO') IS NULL AS valid, zolta.checkmolecule('C(C)(C)(C)(C)C') AS five_bonds;

-- The three settings of reject_invalid_structures, for an unreadable structure.
SELECT zolta.smiles('not a molecule') IS NULL AS warned_and_null;
SELECT zolta.cansmiles(s) FROM (VALUES ('C'), ('C1CC'), ('N')) AS v(s);
SELECT zolta.compactmolecule('CCO', true) IS NULL AS no_coordinates;
UPDATE zolta.zolta_config SET cvalue = '1' WHERE cname = 'reject_invalid_structures';
SELECT zolta.smiles('not a molecule');
SELECT zolta.inchikey('CCO');
DELETE FROM zolta.zolta_config WHERE cname = 'reject_invalid_structures';
SELECT zolta.smiles('CCO') AS readable_without_the_option;
SELECT zolta.smiles('not a molecule');
INSERT INTO zolta.zolta_config VALUES ('reject_invalid_structures', '0');

-- checkmolecule keeps one session per call site for all of its rows.
SELECT zolta.checkmolecule(s) FROM (VALUES ('CCO'), ('C1CC'), ('CCN')) AS v(s);
