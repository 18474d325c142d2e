-- Rows that an index skips (the core cannot prepare them) never match: a table of good
-- rows and of every kind of skipped row gives the same rows by the index and by a
-- sequential scan, for every search type. Row by row, a skipped row is false (not NULL,
-- not an ERROR) with a warning that gives the build's reason; the mass and formula
-- operators read a row as the build does.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;
SET search_path = public, zolta;
\getenv data ZOLTA_TEST_DATA
\set bombfile :data '/hostile/gzip-bomb-line.b64'

-- The ids of the rows that a condition selects, through the index or through a
-- sequential scan; the plan must be the one asked for.
CREATE FUNCTION sr_ids(tbl text, cond text, by_index boolean) RETURNS text LANGUAGE plpgsql AS $$
DECLARE
    ids text;
    line text;
    indexed boolean := false;
BEGIN
    PERFORM set_config('enable_seqscan', (NOT by_index)::text, true);
    PERFORM set_config('enable_indexscan', by_index::text, true);
    PERFORM set_config('enable_bitmapscan', by_index::text, true);
    FOR line IN EXECUTE format('EXPLAIN (COSTS OFF) SELECT id FROM %I WHERE %s', tbl, cond) LOOP
        indexed := indexed OR line LIKE '%Index%';
    END LOOP;
    IF indexed <> by_index THEN
        RAISE EXCEPTION 'the plan of % does not use the % path', cond, CASE WHEN by_index THEN 'index' ELSE 'seq' END;
    END IF;
    EXECUTE format('SELECT string_agg(id::text, '','' ORDER BY id) FROM %I WHERE %s', tbl, cond) INTO ids;
    RETURN coalesce(ids, '');
END
$$;

-- Molecules. A V2000 Molfile whose bond names atom 98 of three is the reader's error.
CREATE TABLE sr_mols (id integer PRIMARY KEY, kind text, smiles text);
INSERT INTO sr_mols VALUES
    (1, 'good', 'c1ccccc1O'), (2, 'good', 'CCO'), (3, 'good', 'CC(C)(C)c1ccc(o1)C(=O)OC'),
    (4, 'good', 'OC(=O)c1ccccc1'), (5, 'good', 'C[*]'), (6, 'good', 'ClCCl'),
    (11, 'ring not closed', 'C1CC'),
    (12, 'bad valence', 'CCO1=O=C1C2=CC=C(O2)C(C)(C)C'),
    (13, 'gzip bomb', pg_read_file(:'bombfile'));
SET client_min_messages = error;
CREATE INDEX sr_mols_idx ON sr_mols USING zolta (smiles);
RESET client_min_messages;
-- Inserted after the build: the same warnings, one row at a time, with their ctids.
INSERT INTO sr_mols VALUES (14, 'empty', '');
INSERT INTO sr_mols VALUES (15, 'not a structure', 'this is no molecule');
INSERT INTO sr_mols VALUES (16, 'bond to a missing atom', E'damaged\n  test\n\n  3  2  0  0  0  0  0  0  0  0999 V2000\n'
    '    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n'
    '    1.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n'
    '    2.0000    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n'
    '  1  2  1  0  0  0  0\n  2 98  1  0  0  0  0\nM  END\n');
INSERT INTO sr_mols VALUES (17, 'bad valence', 'CO(C)(C)C');
INSERT INTO sr_mols VALUES (7, 'good', 'CCCCCC');
SELECT count(*) AS indexed FROM sr_mols_idx_shadow;

SET client_min_messages = error;
SELECT q.name, sr_ids('sr_mols', q.cond, true) AS by_index,
       sr_ids('sr_mols', q.cond, false) = sr_ids('sr_mols', q.cond, true) AS seq_scan_agrees
FROM (VALUES ('sub', $$smiles @ ('C', '')::sub$$),
             ('sub aromatic', $$smiles @ ('c1ccccc1', '')::sub$$),
             ('exact', $$smiles @ ('CCO', '')::exact$$),
             ('exact none', $$smiles @ ('CCO', 'NONE')::exact$$),
             ('smarts', $$smiles @ ('[#6]', '')::smarts$$),
             ('formula at least', $$smiles @ ('>=', 'C1')::formula$$),
             ('formula at most', $$smiles @ ('<=', 'C20 H30 O5 Cl2')::formula$$),
             ('mass below', $$smiles < '200'::mass$$),
             ('mass above', $$smiles > '10'::mass$$),
             ('similar', $$smiles @ (0, 1, 'c1ccccc1O', '')::sim$$)) AS q(name, cond);
RESET client_min_messages;

-- Row by row: false with the warning, whatever the operator.
SET enable_indexscan = off;
SET enable_bitmapscan = off;
SELECT id, smiles @ ('C', '')::sub AS sub FROM sr_mols WHERE kind NOT IN ('good', 'gzip bomb') ORDER BY id;
SET client_min_messages = error;
SELECT id, kind, smiles @ ('C', '')::sub AS sub, smiles @ ('CCO', '')::exact AS exact,
       smiles @ ('[#6]', '')::smarts AS smarts, smiles @ ('>=', 'C1')::formula AS formula,
       smiles < '200'::mass AS below, smiles > '10'::mass AS above, smiles @ (0, 1, 'C', '')::sim AS sim,
       zolta.getsimilarity(smiles, 'C', '') AS score
FROM sr_mols WHERE kind <> 'good' ORDER BY id;
RESET client_min_messages;
RESET enable_indexscan;
RESET enable_bitmapscan;

-- Reactions.
CREATE TABLE sr_rxns (id integer PRIMARY KEY, kind text, rxn text);
INSERT INTO sr_rxns VALUES
    (1, 'good', 'CCO>>CC=O'), (2, 'good', 'c1ccccc1>>Clc1ccccc1'), (3, 'good', 'CC(=O)O.OCC>>CC(=O)OCC'),
    (11, 'ring not closed', 'C1CC>>CC'),
    (12, 'bad valence', 'CO(C)(C)C>>CC'),
    (13, 'gzip bomb', pg_read_file(:'bombfile'));
SET client_min_messages = error;
CREATE INDEX sr_rxns_idx ON sr_rxns USING zolta (rxn zolta.reaction_text_ops);
RESET client_min_messages;
INSERT INTO sr_rxns VALUES (14, 'not a reaction', 'this is no reaction');
INSERT INTO sr_rxns VALUES (4, 'good', 'CC=C>>CCC');

SET client_min_messages = error;
SELECT q.name, sr_ids('sr_rxns', q.cond, true) AS by_index,
       sr_ids('sr_rxns', q.cond, false) = sr_ids('sr_rxns', q.cond, true) AS seq_scan_agrees
FROM (VALUES ('rsub', $$rxn @ ('C>>', '')::rsub$$),
             ('rsub product', $$rxn @ ('>>C=O', '')::rsub$$),
             ('rexact', $$rxn @ ('CCO>>CC=O', '')::rexact$$),
             ('rsmarts', $$rxn @ ('[#6]>>[#6]', '')::rsmarts$$)) AS q(name, cond);
SET enable_indexscan = off;
SET enable_bitmapscan = off;
SELECT id, kind, rxn @ ('C>>', '')::rsub AS rsub, rxn @ ('CCO>>CC=O', '')::rexact AS rexact,
       rxn @ ('[#6]>>[#6]', '')::rsmarts AS rsmarts
FROM sr_rxns WHERE kind <> 'good' ORDER BY id;
RESET client_min_messages;
SELECT id, rxn @ ('C>>', '')::rsub AS rsub FROM sr_rxns WHERE kind NOT IN ('good', 'gzip bomb') ORDER BY id;
RESET enable_indexscan;
RESET enable_bitmapscan;

DROP TABLE sr_mols;
DROP TABLE sr_rxns;
DROP FUNCTION sr_ids(text, text, boolean);
