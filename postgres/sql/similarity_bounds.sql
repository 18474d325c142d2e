-- Similarity bounds: a row is similar when lower <= score <= upper, both inclusive, by the
-- index scan as by the row-by-row operator; a NaN bound or an empty range keeps no row,
-- bounds beyond the scores' range [0, 1] keep what the range allows.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;

-- Some structures share no fingerprint bit with the query (score 0), one is the query.
CREATE TABLE sim_mols (id integer PRIMARY KEY, smiles text);
INSERT INTO sim_mols VALUES (1, 'c1ccccc1O'), (2, 'c1ccccc1'), (3, 'Oc1ccccc1O'), (4, 'Cc1ccccc1O'), (5, 'C'),
    (6, 'O'), (7, '[Na+].[Cl-]'), (8, 'CCO'), (9, 'c1ccc2ccccc2c1'), (10, 'CCCCCCCCCC'), (11, 'N#N'), (12, 'OCCO');
CREATE INDEX sim_mols_idx ON sim_mols USING zolta (smiles);

-- The rows of a pair of bounds through the index and through a sequential scan; the
-- statement is planned anew for each call, under its function's settings.
CREATE FUNCTION sim_index_rows(lower real, upper real) RETURNS SETOF integer LANGUAGE plpgsql
    SET enable_seqscan = off SET enable_bitmapscan = off AS $$
BEGIN
    RETURN QUERY EXECUTE 'SELECT id FROM sim_mols WHERE smiles OPERATOR(zolta.@) ROW($1, $2, ''c1ccccc1O'', '''')::zolta.sim'
        USING lower, upper;
END
$$;
CREATE FUNCTION sim_scan_rows(lower real, upper real) RETURNS SETOF integer LANGUAGE plpgsql
    SET enable_indexscan = off SET enable_bitmapscan = off AS $$
BEGIN
    RETURN QUERY EXECUTE 'SELECT id FROM sim_mols WHERE smiles OPERATOR(zolta.@) ROW($1, $2, ''c1ccccc1O'', '''')::zolta.sim'
        USING lower, upper;
END
$$;

SELECT lower, upper,
       ARRAY(SELECT i FROM sim_index_rows(lower, upper) i ORDER BY i) AS index_rows,
       ARRAY(SELECT i FROM sim_scan_rows(lower, upper) i ORDER BY i) AS scan_rows
FROM (VALUES (1e-6::real, 1::real), ('NaN', 1), (0, 'NaN'), (0.5, 'Infinity'), ('-Infinity', 0), (1, 0), (0, -1),
             (-1, 2), (0, 0), (1, 1), (1.5, 2)) AS v(lower, upper);

-- The index is the one that answers.
SET enable_seqscan = off;
SET enable_bitmapscan = off;
EXPLAIN (COSTS OFF) SELECT id FROM sim_mols WHERE smiles OPERATOR(zolta.@) ROW(0, 1, 'c1ccccc1O', '')::zolta.sim;
RESET enable_seqscan;
RESET enable_bitmapscan;

DROP TABLE sim_mols;
DROP FUNCTION sim_index_rows(real, real);
DROP FUNCTION sim_scan_rows(real, real);
