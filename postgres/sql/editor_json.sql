-- Structures in the editor's JSON document format: the conversions take them like any other
-- input, checkmolecule reports the reader's errors, and a zolta index over a column of
-- editor JSON molecules answers a substructure search as one over the same molecules in
-- SMILES does.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;

-- Ethanol, a charged nitrogen with a wedge-free stereo label, and benzene with aromatic bonds.
CREATE TABLE json_samples (name text, doc text);
INSERT INTO json_samples VALUES
  ('ethanol', '{"root":{"nodes":[{"$ref":"mol0"}]},"mol0":{"type":"molecule","atoms":[{"label":"C","location":[0,0,0]},{"label":"C","location":[1,0,0]},{"label":"O","location":[1.5,0.8,0]}],"bonds":[{"type":1,"atoms":[0,1]},{"type":1,"atoms":[1,2]}]}}'),
  ('ammonium', '{"root":{"nodes":[{"$ref":"mol0"}]},"mol0":{"type":"molecule","atoms":[{"label":"N","location":[0,0,0],"charge":1},{"label":"C","location":[1,0,0]}],"bonds":[{"type":1,"atoms":[0,1]}]}}'),
  ('benzene', '{"root":{"nodes":[{"$ref":"mol0"}]},"mol0":{"type":"molecule","atoms":[{"label":"C","location":[0,1,0]},{"label":"C","location":[0.87,0.5,0]},{"label":"C","location":[0.87,-0.5,0]},{"label":"C","location":[0,-1,0]},{"label":"C","location":[-0.87,-0.5,0]},{"label":"C","location":[-0.87,0.5,0]}],"bonds":[{"type":4,"atoms":[0,1]},{"type":4,"atoms":[1,2]},{"type":4,"atoms":[2,3]},{"type":4,"atoms":[3,4]},{"type":4,"atoms":[4,5]},{"type":4,"atoms":[5,0]}]}}'),
  ('two nodes', '{"root":{"nodes":[{"$ref":"mol0"},{"$ref":"mol1"}]},"mol0":{"type":"molecule","atoms":[{"label":"Na","location":[0,0,0],"charge":1}]},"mol1":{"type":"molecule","atoms":[{"label":"Cl","location":[2,0,0],"charge":-1}]}}');
SELECT name, zolta.cansmiles(doc) AS cansmiles, zolta.checkmolecule(doc) AS problem
FROM json_samples ORDER BY name;
SELECT zolta.cansmiles(zolta.molfile(doc)) = zolta.cansmiles(doc) AS molfile_round_trip
FROM json_samples ORDER BY name;

-- Documents the reader refuses.
SELECT zolta.checkmolecule(doc) AS problem FROM (VALUES
  ('{"root":{"nodes":[{"$ref":"mol0"}]},"mol0":{"type":"molecule"}}'),
  ('{"root":{"nodes":[{"$ref":"mol0"}]},"mol0":{"type":"nonsense"}}'),
  ('{"root":{"nodes":[{"data":1}]}}'),
  ('{"root":{"nodes":[{"$ref":"mol0"}]},"mol0":{"type":"molecule","atoms":[{"label":"C","location":"here"}]}}')) AS v(doc);

-- Chains C(n)O and C(n)N, as editor JSON and as SMILES, indexed each.
CREATE FUNCTION chain_json(n integer, last text) RETURNS text LANGUAGE sql IMMUTABLE AS $$
  SELECT '{"root":{"nodes":[{"$ref":"mol0"}]},"mol0":{"type":"molecule","atoms":['
      || pg_catalog.string_agg(pg_catalog.format('{"label":"%s","location":[%s,%s,0]}',
             CASE WHEN i = n - 1 THEN last ELSE 'C' END, i * 0.866, (i % 2) * 0.5), ',' ORDER BY i)
      || '],"bonds":['
      || COALESCE((SELECT pg_catalog.string_agg(pg_catalog.format('{"type":1,"atoms":[%s,%s]}', j - 1, j), ',' ORDER BY j)
                   FROM pg_catalog.generate_series(1, n - 1) AS j), '')
      || ']}}'
  FROM pg_catalog.generate_series(0, n - 1) AS i
$$;
CREATE TABLE json_mols (id integer PRIMARY KEY, doc text);
CREATE TABLE smiles_mols (id integer PRIMARY KEY, smiles text);
INSERT INTO json_mols SELECT n * 2 + k, chain_json(n, CASE k WHEN 0 THEN 'O' ELSE 'N' END)
  FROM pg_catalog.generate_series(1, 30) AS n, pg_catalog.generate_series(0, 1) AS k;
INSERT INTO smiles_mols SELECT n * 2 + k, pg_catalog.repeat('C', n - 1) || CASE k WHEN 0 THEN 'O' ELSE 'N' END
  FROM pg_catalog.generate_series(1, 30) AS n, pg_catalog.generate_series(0, 1) AS k;
SELECT pg_catalog.count(*) AS same_molecules FROM json_mols j JOIN smiles_mols s USING (id)
  WHERE zolta.cansmiles(j.doc) = zolta.cansmiles(s.smiles);
CREATE INDEX json_mols_idx ON json_mols USING zolta (doc);
CREATE INDEX smiles_mols_idx ON smiles_mols USING zolta (smiles);
SET enable_seqscan = off;
SELECT q,
       (SELECT pg_catalog.array_agg(id ORDER BY id) FROM json_mols WHERE doc OPERATOR(zolta.@) ROW(q, '')::zolta.sub)
     = (SELECT pg_catalog.array_agg(id ORDER BY id) FROM smiles_mols WHERE smiles OPERATOR(zolta.@) ROW(q, '')::zolta.sub) AS same_rows,
       (SELECT pg_catalog.count(*) FROM json_mols WHERE doc OPERATOR(zolta.@) ROW(q, '')::zolta.sub) AS hits
FROM (VALUES ('CCCCCO'), ('CN'), ('C'), ('CCCCCCCCCCCCCCCCCCCCCCCCCCCCCO')) AS v(q) ORDER BY q;
RESET enable_seqscan;

DROP TABLE json_samples, json_mols, smiles_mols;
DROP FUNCTION chain_json(integer, text);
