-- An RD file of several reaction records is one input: its steps are linked into one
-- pathway, and the conversions give that pathway's molecules by role (the intermediate
-- made by one step and used by the next on both sides).
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;

-- CC=O -> CC(=O)O given first, then the step that makes its reactant, CCO -> CC=O.
CREATE TABLE rdf_samples (name text, rdf text);
INSERT INTO rdf_samples VALUES
  ('two steps', E'$RDFILE 1\n$DATM 12/16/26 10:00\n$RFMT $RIREG 1\n' || zolta.rxnfile('CC=O>>CC(=O)O')
      || E'$DTYPE Name\n$DATUM oxidation to the acid\n$RFMT $RIREG 2\n' || zolta.rxnfile('CCO>>CC=O')),
  ('one step', E'$RDFILE 1\n$DATM 12/16/26 10:00\n$RFMT $RIREG 1\n' || zolta.rxnfile('CCO>>CC=O')),
  ('no records', E'$RDFILE 1\n$DATM 12/16/26 10:00\n');
SELECT name, zolta.rsmiles(rdf) AS rsmiles, zolta.checkreaction(rdf) AS problem FROM rdf_samples ORDER BY name;
SELECT name, zolta.rsmiles(zolta.rxnfile(rdf)) AS through_rxnfile
FROM rdf_samples WHERE name <> 'no records' ORDER BY name;
DROP TABLE rdf_samples;
