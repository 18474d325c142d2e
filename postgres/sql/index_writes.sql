-- Writes to indexed tables: after a mix of UPDATEs (one statement over many rows, and
-- rows changed twice in one transaction), single-row and multi-row INSERTs, DELETEs with
-- a VACUUM, a rolled-back insert, a failed statement, a REINDEX and a TRUNCATE, every
-- molecule search type gives through the index exactly the rows of a sequential scan.
-- The backend keeps the set-up of its last inserts into an index and of its last scans of
-- it (with the stripe tables they read) between statements and transactions: each step
-- here starts from a state that an outdated set-up would get wrong.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;
\getenv data ZOLTA_TEST_DATA

CREATE TABLE writes_import (line text, id integer);
SET client_min_messages = warning;
SELECT zolta.importsmiles('writes_import', 'line', 'id', :'data' || '/nci-5k.smi');
RESET client_min_messages;
CREATE TABLE writes_pool (id integer PRIMARY KEY, smiles text);
INSERT INTO writes_pool SELECT n, smiles FROM (SELECT row_number() OVER (ORDER BY id) AS n,
    pg_catalog.split_part(line, E'\t', 1) AS smiles FROM writes_import WHERE id IS NOT NULL) numbered WHERE n <= 2500;

-- Hits through the index, and the rows that only one of the two paths gives.
CREATE FUNCTION writes_index_rows(tab text, condition text) RETURNS SETOF integer LANGUAGE plpgsql
    SET enable_seqscan = off SET enable_bitmapscan = off AS $$
BEGIN
    RETURN QUERY EXECUTE pg_catalog.format('SELECT id FROM %I WHERE %s', tab, condition);
END
$$;
CREATE FUNCTION writes_scan_rows(tab text, condition text) RETURNS SETOF integer LANGUAGE plpgsql
    SET enable_indexscan = off SET enable_bitmapscan = off AS $$
BEGIN
    RETURN QUERY EXECUTE pg_catalog.format('SELECT id FROM %I WHERE %s', tab, condition);
END
$$;
CREATE FUNCTION writes_differing(tab text, OUT conditions int, OUT hits bigint, OUT index_only bigint, OUT scan_only bigint)
    LANGUAGE plpgsql AS $$
DECLARE
    c text;
BEGIN
    conditions := 0; hits := 0; index_only := 0; scan_only := 0;
    FOREACH c IN ARRAY ARRAY[
        $c$smiles OPERATOR(zolta.@) ROW('c1ccccc1', '')::zolta.sub$c$,
        $c$smiles OPERATOR(zolta.@) ROW('C(=O)O', '')::zolta.sub$c$,
        $c$smiles OPERATOR(zolta.@) ROW('Cl', '')::zolta.sub$c$,
        $c$smiles OPERATOR(zolta.@) ROW('CC1=CC(=O)C=CC1=O', '')::zolta.exact$c$,
        $c$smiles OPERATOR(zolta.@) ROW('OC1=C(Cl)C=C(C=C1[N+]([O-])=O)[N+]([O-])=O', '')::zolta.exact$c$,
        $c$smiles OPERATOR(zolta.@) ROW('[OX2H]c', '')::zolta.smarts$c$,
        $c$smiles OPERATOR(zolta.@) ROW('>=', 'C6 H6')::zolta.formula$c$,
        $c$smiles OPERATOR(zolta.@) ROW('=', 'C7 H6 O2')::zolta.formula$c$,
        $c$smiles OPERATOR(zolta.<) '200'::zolta.mass$c$,
        $c$smiles OPERATOR(zolta.>) '150'::zolta.mass AND smiles OPERATOR(zolta.<) '250'::zolta.mass$c$,
        $c$smiles OPERATOR(zolta.@) ROW(0.3, 1, 'c1ccccc1O', '')::zolta.sim$c$,
        $c$smiles OPERATOR(zolta.@) ROW(0.5, 1, 'CC1=CC(=O)C=CC1=O', '')::zolta.sim$c$
    ] LOOP
        conditions := conditions + 1;
        hits := hits + (SELECT pg_catalog.count(*) FROM writes_index_rows(tab, c));
        index_only := index_only + (SELECT pg_catalog.count(*) FROM
            (SELECT * FROM writes_index_rows(tab, c) EXCEPT ALL SELECT * FROM writes_scan_rows(tab, c)) d);
        scan_only := scan_only + (SELECT pg_catalog.count(*) FROM
            (SELECT * FROM writes_scan_rows(tab, c) EXCEPT ALL SELECT * FROM writes_index_rows(tab, c)) d);
    END LOOP;
END
$$;

-- A table loaded full and indexed; then each step and the state it leaves.
CREATE TABLE writes_smi (id integer, smiles text, mw real, formula text);
INSERT INTO writes_smi (id, smiles) SELECT id, smiles FROM writes_pool WHERE id <= 300;
CREATE INDEX writes_smi_idx ON writes_smi USING zolta (smiles);
CREATE TABLE writes_steps (step text, conditions int, hits bigint, index_only bigint, scan_only bigint);
INSERT INTO writes_steps SELECT 'built', * FROM writes_differing('writes_smi');

-- One statement over every row: a new version of each, and an index entry for each, with
-- no notice of the index's progress.
UPDATE writes_smi SET mw = zolta.getmass(smiles), formula = zolta.gross(smiles);
INSERT INTO writes_steps SELECT 'update of every row', * FROM writes_differing('writes_smi');

-- New structures for some rows, two of them changed twice in one transaction.
BEGIN;
UPDATE writes_smi s SET smiles = p.smiles FROM writes_pool p WHERE p.id = s.id + 300 AND s.id % 5 = 0;
UPDATE writes_smi s SET smiles = p.smiles FROM writes_pool p WHERE p.id = s.id + 250 AND s.id IN (10, 20);
COMMIT;
INSERT INTO writes_steps SELECT 'update of the structures', * FROM writes_differing('writes_smi');

-- Single-row statements, each its own transaction, then a multi-row one, during which
-- the index passes 1000 structures without a notice.
SELECT pg_catalog.format('INSERT INTO writes_smi (id, smiles) VALUES (%s, %L)', id, smiles) FROM writes_pool
    WHERE id BETWEEN 301 AND 340 ORDER BY id \gexec
INSERT INTO writes_smi (id, smiles) SELECT id, smiles FROM writes_pool WHERE id BETWEEN 341 AND 700;
INSERT INTO writes_steps SELECT 'inserts', * FROM writes_differing('writes_smi');

-- Deleted rows, then a VACUUM that takes them out of the index.
DELETE FROM writes_smi WHERE id % 7 = 3;
INSERT INTO writes_steps SELECT 'delete', * FROM writes_differing('writes_smi');
SET client_min_messages = warning;
VACUUM writes_smi;
RESET client_min_messages;
INSERT INTO writes_steps SELECT 'vacuum', * FROM writes_differing('writes_smi');

-- Inserts that a rollback or an error undoes: their entries stay in the index, for no row.
BEGIN;
INSERT INTO writes_smi (id, smiles) SELECT id, smiles FROM writes_pool WHERE id BETWEEN 701 AND 750;
ROLLBACK;
INSERT INTO writes_smi (id, smiles) SELECT id, CASE WHEN id < 770 THEN smiles ELSE (1 / (id - id))::text END
    FROM writes_pool WHERE id BETWEEN 751 AND 780 ORDER BY id;
INSERT INTO writes_smi (id, smiles) SELECT id, smiles FROM writes_pool WHERE id BETWEEN 781 AND 800;
INSERT INTO writes_steps SELECT 'rollback and error', * FROM writes_differing('writes_smi');

-- Enough rows to take the section through stripes of growing size.
INSERT INTO writes_smi (id, smiles) SELECT id, smiles FROM writes_pool WHERE id BETWEEN 1001 AND 2500;
INSERT INTO writes_steps SELECT 'growth', * FROM writes_differing('writes_smi');

-- Rounds of new structures for every row, each followed by a VACUUM: the slots a VACUUM
-- frees take the next round's structures, so the index keeps its one section and, once
-- the freed space comes round again, its size.
CREATE TABLE writes_sizes (round integer, sections integer, bytes bigint);
SET client_min_messages = warning;
UPDATE writes_smi s SET smiles = p.smiles FROM writes_pool p WHERE p.id = (s.id + 211) % 2500 + 1;
VACUUM writes_smi;
INSERT INTO writes_sizes SELECT 1, zolta._get_block_count('writes_smi_idx'::regclass), pg_relation_size('writes_smi_idx');
UPDATE writes_smi s SET smiles = p.smiles FROM writes_pool p WHERE p.id = (s.id + 422) % 2500 + 1;
VACUUM writes_smi;
INSERT INTO writes_sizes SELECT 2, zolta._get_block_count('writes_smi_idx'::regclass), pg_relation_size('writes_smi_idx');
UPDATE writes_smi s SET smiles = p.smiles FROM writes_pool p WHERE p.id = (s.id + 633) % 2500 + 1;
VACUUM writes_smi;
INSERT INTO writes_sizes SELECT 3, zolta._get_block_count('writes_smi_idx'::regclass), pg_relation_size('writes_smi_idx');
UPDATE writes_smi s SET smiles = p.smiles FROM writes_pool p WHERE p.id = (s.id + 844) % 2500 + 1;
VACUUM writes_smi;
INSERT INTO writes_sizes SELECT 4, zolta._get_block_count('writes_smi_idx'::regclass), pg_relation_size('writes_smi_idx');
RESET client_min_messages;
INSERT INTO writes_steps SELECT 'update and vacuum rounds', * FROM writes_differing('writes_smi');
SELECT round, sections, bytes <= (SELECT bytes FROM writes_sizes WHERE round = 3) AS no_larger_than_round_3
FROM writes_sizes ORDER BY round;

-- A new file for the index, then an empty one, which the next inserts fill again.
SET client_min_messages = warning;
REINDEX INDEX writes_smi_idx;
RESET client_min_messages;
INSERT INTO writes_smi (id, smiles) SELECT id, smiles FROM writes_pool WHERE id BETWEEN 801 AND 820;
INSERT INTO writes_steps SELECT 'reindex', * FROM writes_differing('writes_smi');
TRUNCATE writes_smi;
INSERT INTO writes_smi (id, smiles) VALUES (1, 'c1ccccc1O');
INSERT INTO writes_smi (id, smiles) VALUES (2, 'CC1=CC(=O)C=CC1=O');
INSERT INTO writes_smi (id, smiles) SELECT id, smiles FROM writes_pool WHERE id BETWEEN 821 AND 900;
UPDATE writes_smi SET smiles = 'Oc1ccccc1Cl' WHERE id = 821;
INSERT INTO writes_steps SELECT 'truncate', * FROM writes_differing('writes_smi');

SELECT step, conditions, hits > 0 AS found, index_only, scan_only FROM writes_steps;

-- The index's structure count follows the inserts: 82 rows, and one more entry for the
-- update of one of them.
SELECT pg_catalog.count(*) AS rows, zolta._get_structures_count('writes_smi_idx'::regclass) AS structures FROM writes_smi;

DROP TABLE writes_smi, writes_pool, writes_steps, writes_import, writes_sizes;
DROP FUNCTION writes_differing(text), writes_index_rows(text, text), writes_scan_rows(text, text);
