-- Structures whose compact or coordinate record is longer than one index block holds are
-- stored all the same, by a build and by inserts into a built index, spread over blocks
-- of their own: they are found by every search as by a sequential scan, they survive
-- REINDEX, and the records written behind them stay readable.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;
SET search_path = public, zolta;
\getenv data ZOLTA_TEST_DATA
\set sdf :data '/nci-200.sdf'

-- A V3000 chain of n carbons with coordinates on a zigzag, y stretched by stretch.
CREATE FUNCTION lg_chain3d(n integer, stretch float8) RETURNS text LANGUAGE sql AS $$
    SELECT E'chain\n  test\n\n  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\n'
        || format(E'M  V30 COUNTS %s %s 0 0 0\nM  V30 BEGIN ATOM\n', n, n - 1)
        || (SELECT string_agg(format('M  V30 %s C %s %s 0 0', i, i * 1.3, (i % 2) * 0.75 * stretch), E'\n' ORDER BY i)
            FROM generate_series(1, n) i)
        || E'\nM  V30 END ATOM\nM  V30 BEGIN BOND\n'
        || (SELECT string_agg(format('M  V30 %s 1 %s %s', i, i, i + 1), E'\n' ORDER BY i) FROM generate_series(1, n - 1) i)
        || E'\nM  V30 END BOND\nM  V30 END CTAB\nM  END\n'
$$;

CREATE FUNCTION lg_ids(cond text, by_index boolean) RETURNS text LANGUAGE plpgsql AS $$
DECLARE
    ids text;
BEGIN
    PERFORM set_config('enable_seqscan', (NOT by_index)::text, true);
    PERFORM set_config('enable_indexscan', by_index::text, true);
    PERFORM set_config('enable_bitmapscan', by_index::text, true);
    EXECUTE format('SELECT string_agg(id::text, '','' ORDER BY id) FROM lg_mols WHERE %s', cond) INTO ids;
    RETURN coalesce(ids, '');
END
$$;

-- Before the build: small rows around a 12,000-carbon chain (a compact record of three
-- blocks), a 5,000-deep nest of branches, a whole SD file read as one molecule, and a
-- chain whose coordinates take four blocks.
CREATE TABLE lg_mols (id integer PRIMARY KEY, smiles text);
INSERT INTO lg_mols VALUES (1, 'CCO'), (2, repeat('C', 12000)), (3, 'c1ccccc1'),
    (4, repeat('C(', 5000) || 'C' || repeat(')', 5000)), (5, pg_read_file(:'sdf')), (6, lg_chain3d(3000, 1)),
    (7, 'OC(=O)c1ccccc1');
SELECT id, length(zolta.compactmolecule(smiles, false)) > 8140 AS long_compact,
       length(zolta.compactmolecule(smiles, true)) - length(zolta.compactmolecule(smiles, false)) > 8140 AS long_xyz
FROM lg_mols ORDER BY id;
CREATE INDEX lg_mols_idx ON lg_mols USING zolta (smiles);
SELECT zolta.getindexstructurescount('lg_mols_idx'::regclass) AS structures;

-- Inserts into the built index: long records, then short ones written behind them.
INSERT INTO lg_mols VALUES (8, repeat('C', 15000) || 'O');
INSERT INTO lg_mols VALUES (9, 'CCN'), (10, lg_chain3d(2500, 1)), (11, 'c1ccncc1');
SELECT zolta.getindexstructurescount('lg_mols_idx'::regclass) AS structures;
SELECT count(*) AS shadow_rows FROM lg_mols_idx_shadow;

-- A query of a long chain costs much row by row (the query is prepared for every row):
-- those are asked of the index alone, the others of both paths.
CREATE TABLE lg_queries (name text, cond text, both_paths boolean);
INSERT INTO lg_queries VALUES
    ('sub chain', $$smiles @ ('CCCCCCCCCC', '')::sub$$, true),
    ('sub ring', $$smiles @ ('c1ccccc1', '')::sub$$, true),
    ('sub alcohol', $$smiles @ ('CCO', '')::sub$$, true),
    ('exact 12000 chain', format('smiles @ (%L, %L)::exact', repeat('C', 12000), ''), false),
    ('exact 15000 chain', format('smiles @ (%L, %L)::exact', repeat('C', 15000) || 'O', ''), false),
    ('exact nest', format('smiles @ (%L, %L)::exact', repeat('C(', 5000) || 'C' || repeat(')', 5000), ''), false),
    ('exact short', $$smiles @ ('CCN', '')::exact$$, true),
    ('smarts', $$smiles @ ('[#7]', '')::smarts$$, true),
    ('formula', $$smiles @ ('>=', 'C2000')::formula$$, true),
    ('mass', $$smiles > '10000'::mass$$, true),
    ('3d chain', format('smiles @ (%L, %L)::sub', lg_chain3d(2500, 1), 'AFF 0.1'), false),
    ('3d stretched chain', format('smiles @ (%L, %L)::sub', lg_chain3d(2500, 3), 'AFF 0.1'), false),
    ('similar', $$smiles @ (0.9, 1, 'c1ccccc1', '')::sim$$, true);
CREATE FUNCTION lg_answers() RETURNS TABLE (name text, by_index text, seq_scan_agrees boolean) LANGUAGE sql AS $$
    SELECT name, i.ids, CASE WHEN both_paths THEN lg_ids(cond, false) = i.ids END
    FROM lg_queries, LATERAL (SELECT lg_ids(cond, true) AS ids) i ORDER BY name
$$;
SELECT * FROM lg_answers();

-- REINDEX builds the index anew over the same rows, serially too; a deleted long row
-- is found no more after VACUUM.
REINDEX INDEX lg_mols_idx;
SELECT name, lg_ids(cond, true) AS by_index FROM lg_queries WHERE NOT both_paths ORDER BY name;
DROP INDEX lg_mols_idx;
CREATE INDEX lg_mols_idx ON lg_mols USING zolta (smiles) WITH (nthreads = 1);
DELETE FROM lg_mols WHERE id = 2;
VACUUM lg_mols;
SELECT * FROM lg_answers();

DROP TABLE lg_mols;
DROP FUNCTION lg_answers();
DROP TABLE lg_queries;
DROP FUNCTION lg_ids(text, boolean);
DROP FUNCTION lg_chain3d(integer, float8);
