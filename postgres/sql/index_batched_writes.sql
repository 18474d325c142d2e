-- Inserts into an indexed table set the screening bits of their structures in batches:
-- at the end of the writing statement, when many wait, before a scan of the index or a
-- count of its structures, and before the commit. After every kind of write, and inside
-- the writing transaction before its commit, every molecule search type gives through
-- the index exactly the rows of a sequential scan; what a rollback undoes is not found.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;
\getenv data ZOLTA_TEST_DATA

CREATE TABLE batched_import (line text, id integer);
SET client_min_messages = warning;
SELECT zolta.importsmiles('batched_import', 'line', 'id', :'data' || '/nci-5k.smi');
RESET client_min_messages;
CREATE TABLE batched_pool (id integer PRIMARY KEY, smiles text);
INSERT INTO batched_pool SELECT n, smiles FROM (SELECT row_number() OVER (ORDER BY id) AS n,
    pg_catalog.split_part(line, E'\t', 1) AS smiles FROM batched_import WHERE id IS NOT NULL) numbered WHERE n <= 2500;

CREATE FUNCTION batched_index_rows(condition text) RETURNS SETOF integer LANGUAGE plpgsql
    SET enable_seqscan = off SET enable_bitmapscan = off AS $$
BEGIN
    RETURN QUERY EXECUTE 'SELECT id FROM batched_smi WHERE ' || condition;
END
$$;
CREATE FUNCTION batched_scan_rows(condition text) RETURNS SETOF integer LANGUAGE plpgsql
    SET enable_indexscan = off SET enable_bitmapscan = off AS $$
BEGIN
    RETURN QUERY EXECUTE 'SELECT id FROM batched_smi WHERE ' || condition;
END
$$;
-- Rows found through the index only or through the sequential scan only, over one query
-- of each search type; and how many of the given ids the index finds by their exact
-- structure.
CREATE FUNCTION batched_differing(OUT hits bigint, OUT index_only bigint, OUT scan_only bigint)
    LANGUAGE plpgsql AS $$
DECLARE
    c text;
BEGIN
    hits := 0; index_only := 0; scan_only := 0;
    FOREACH c IN ARRAY ARRAY[
        $c$smiles OPERATOR(zolta.@) ROW('c1ccccc1', '')::zolta.sub$c$,
        $c$smiles OPERATOR(zolta.@) ROW('C(=O)O', '')::zolta.sub$c$,
        $c$smiles OPERATOR(zolta.@) ROW('CC1=CC(=O)C=CC1=O', '')::zolta.exact$c$,
        $c$smiles OPERATOR(zolta.@) ROW('[OX2H]c', '')::zolta.smarts$c$,
        $c$smiles OPERATOR(zolta.@) ROW('>=', 'C6 H6')::zolta.formula$c$,
        $c$smiles OPERATOR(zolta.<) '200'::zolta.mass$c$,
        $c$smiles OPERATOR(zolta.@) ROW(0.3, 1, 'c1ccccc1O', '')::zolta.sim$c$
    ] LOOP
        hits := hits + (SELECT pg_catalog.count(*) FROM batched_index_rows(c));
        index_only := index_only + (SELECT pg_catalog.count(*) FROM
            (SELECT * FROM batched_index_rows(c) EXCEPT ALL SELECT * FROM batched_scan_rows(c)) d);
        scan_only := scan_only + (SELECT pg_catalog.count(*) FROM
            (SELECT * FROM batched_scan_rows(c) EXCEPT ALL SELECT * FROM batched_index_rows(c)) d);
    END LOOP;
END
$$;
CREATE FUNCTION batched_found(first integer, last integer) RETURNS bigint LANGUAGE plpgsql
    SET enable_seqscan = off SET enable_bitmapscan = off AS $$
DECLARE
    found bigint := 0;
    r record;
BEGIN
    FOR r IN SELECT id, smiles FROM batched_pool WHERE id BETWEEN first AND last LOOP
        found := found + (SELECT pg_catalog.count(*) FROM batched_smi
            WHERE id = r.id AND smiles OPERATOR(zolta.@) ROW(r.smiles, '')::zolta.exact);
    END LOOP;
    RETURN found;
END
$$;

-- No autovacuum: the structure counts below include the entries of old row versions.
CREATE TABLE batched_smi (id integer, smiles text, mw real) WITH (autovacuum_enabled = false);
INSERT INTO batched_smi (id, smiles) SELECT id, smiles FROM batched_pool WHERE id <= 100;
CREATE INDEX batched_smi_idx ON batched_smi USING zolta (smiles);
CREATE TABLE batched_steps (step text, hits bigint, index_only bigint, scan_only bigint);

-- A multi-row VALUES list.
SELECT 'INSERT INTO batched_smi (id, smiles) VALUES ' ||
    pg_catalog.string_agg(pg_catalog.format('(%s, %L)', id, smiles), ', ' ORDER BY id)
    FROM batched_pool WHERE id BETWEEN 101 AND 150 \gexec
INSERT INTO batched_steps SELECT 'multi-row values', * FROM batched_differing();

-- More rows in one statement than wait at most: batches are set while it runs.
INSERT INTO batched_smi (id, smiles) SELECT id, smiles FROM batched_pool WHERE id BETWEEN 151 AND 1400;
INSERT INTO batched_steps SELECT 'insert select', * FROM batched_differing();

-- COPY, which inserts without the executor's statement end.
COPY batched_smi (id, smiles) FROM STDIN;
1401	c1ccccc1O
1402	CC1=CC(=O)C=CC1=O
1403	OC(=O)c1ccccc1
1404	Clc1ccc(O)cc1
\.
INSERT INTO batched_steps SELECT 'copy', * FROM batched_differing();

-- One statement over every row.
UPDATE batched_smi SET mw = zolta.getmass(smiles);
INSERT INTO batched_steps SELECT 'update', * FROM batched_differing();

-- Searches and the structure count inside the writing transaction see its rows.
SELECT zolta._get_structures_count('batched_smi_idx'::regclass) AS structures_before \gset
BEGIN;
INSERT INTO batched_smi (id, smiles) SELECT id, smiles FROM batched_pool WHERE id BETWEEN 1405 AND 1500;
INSERT INTO batched_steps SELECT 'inserted, same transaction', * FROM batched_differing();
INSERT INTO batched_smi (id, smiles) VALUES (1501, 'c1ccccc1O');
SELECT pg_catalog.count(*) AS found_at_once FROM batched_smi
    WHERE id = 1501 AND smiles OPERATOR(zolta.@) ROW('c1ccccc1O', '')::zolta.exact;
SELECT zolta._get_structures_count('batched_smi_idx'::regclass) - :structures_before AS counted_before_commit;
COMMIT;
INSERT INTO batched_steps SELECT 'committed', * FROM batched_differing();

-- A rollback, and savepoints: what a rolled-back subtransaction inserted is not found,
-- what the transaction inserted before and after it is.
BEGIN;
INSERT INTO batched_smi (id, smiles) SELECT id, smiles FROM batched_pool WHERE id BETWEEN 1502 AND 1600;
ROLLBACK;
BEGIN;
INSERT INTO batched_smi (id, smiles) SELECT id, smiles FROM batched_pool WHERE id BETWEEN 1601 AND 1650;
SAVEPOINT s;
INSERT INTO batched_smi (id, smiles) SELECT id, smiles FROM batched_pool WHERE id BETWEEN 1651 AND 1700;
ROLLBACK TO SAVEPOINT s;
INSERT INTO batched_smi (id, smiles) SELECT id, smiles FROM batched_pool WHERE id BETWEEN 1701 AND 1750;
SAVEPOINT t;
INSERT INTO batched_smi (id, smiles) SELECT id, CASE WHEN id < 1790 THEN smiles ELSE (1 / (id - id))::text END
    FROM batched_pool WHERE id BETWEEN 1751 AND 1800 ORDER BY id;
ROLLBACK TO SAVEPOINT t;
COMMIT;
INSERT INTO batched_steps SELECT 'rollback and savepoints', * FROM batched_differing();
SELECT batched_found(1502, 1600) AS rolled_back, batched_found(1601, 1650) AS before_savepoint,
    batched_found(1651, 1700) AS rolled_back_to_savepoint, batched_found(1701, 1750) AS after_savepoint,
    batched_found(1751, 1800) AS failed_in_savepoint;

-- A function whose exception block undoes its own inserts, called by a statement that
-- inserts before and after it.
CREATE FUNCTION batched_failing_insert(first integer) RETURNS integer LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO batched_smi (id, smiles) SELECT id, smiles FROM batched_pool WHERE id BETWEEN first AND first + 9;
    PERFORM 1 / 0;
    RETURN 0;
EXCEPTION WHEN division_by_zero THEN
    RETURN 1;
END
$$;
BEGIN;
INSERT INTO batched_smi (id, smiles) SELECT id, smiles FROM batched_pool WHERE id BETWEEN 1801 AND 1820;
SELECT batched_failing_insert(1821) AS undone;
INSERT INTO batched_smi (id, smiles) SELECT id, smiles FROM batched_pool WHERE id BETWEEN 1831 AND 1850;
COMMIT;
INSERT INTO batched_steps SELECT 'exception block', * FROM batched_differing();
SELECT batched_found(1801, 1820) AS before_block, batched_found(1821, 1830) AS undone_in_block,
    batched_found(1831, 1850) AS after_block;

-- Inserts, then in the same transaction the index is built anew (REINDEX, TRUNCATE) or
-- dropped: what waited for the old index is not written anywhere.
BEGIN;
INSERT INTO batched_smi (id, smiles) SELECT id, smiles FROM batched_pool WHERE id BETWEEN 1851 AND 1900;
SET client_min_messages = warning;
REINDEX INDEX batched_smi_idx;
RESET client_min_messages;
INSERT INTO batched_smi (id, smiles) SELECT id, smiles FROM batched_pool WHERE id BETWEEN 1901 AND 1950;
COMMIT;
INSERT INTO batched_steps SELECT 'reindex in the transaction', * FROM batched_differing();
SELECT batched_found(1851, 1950) AS around_reindex;
BEGIN;
INSERT INTO batched_smi (id, smiles) SELECT id, smiles FROM batched_pool WHERE id BETWEEN 2051 AND 2100;
DROP INDEX batched_smi_idx;
COMMIT;
SET client_min_messages = warning;
CREATE INDEX batched_smi_idx ON batched_smi USING zolta (smiles);
RESET client_min_messages;
BEGIN;
INSERT INTO batched_smi (id, smiles) SELECT id, smiles FROM batched_pool WHERE id BETWEEN 2101 AND 2150;
TRUNCATE batched_smi;
INSERT INTO batched_smi (id, smiles) SELECT id, smiles FROM batched_pool WHERE id BETWEEN 2151 AND 2200;
COMMIT;
INSERT INTO batched_steps SELECT 'drop and truncate in the transaction', * FROM batched_differing();
SELECT batched_found(2151, 2200) AS after_truncate;

-- Single-row statements: the structures of each wait in the index's pending area, which
-- every screening reads, until it is full and a writer sets the bits of all of them at
-- once. Rows of the area deleted and vacuumed stay unfound after their bits are set, also
-- when new rows take their places in the table.
CREATE FUNCTION batched_single_rows(first integer, last integer) RETURNS void LANGUAGE plpgsql AS $$
DECLARE
    r record;
BEGIN
    FOR r IN SELECT id, smiles FROM batched_pool WHERE id BETWEEN first AND last ORDER BY id LOOP
        INSERT INTO batched_smi (id, smiles) VALUES (r.id, r.smiles);
    END LOOP;
END
$$;
SELECT batched_single_rows(2201, 2400);
INSERT INTO batched_steps SELECT 'single-row statements', * FROM batched_differing();
SELECT batched_found(2201, 2400) AS single_rows;
DELETE FROM batched_smi WHERE id > 2380;
SET client_min_messages = warning;
VACUUM batched_smi;
RESET client_min_messages;
INSERT INTO batched_steps SELECT 'single-row statements, some vacuumed', * FROM batched_differing();
SELECT batched_single_rows(2401, 2500);
INSERT INTO batched_steps SELECT 'single-row statements after the vacuum', * FROM batched_differing();
SELECT batched_found(2381, 2400) AS vacuumed, batched_found(2401, 2500) AS after_vacuum;

SELECT step, hits > 0 AS found, index_only, scan_only FROM batched_steps;
SELECT pg_catalog.count(*) AS rows, zolta._get_structures_count('batched_smi_idx'::regclass) AS structures
    FROM batched_smi;

DROP TABLE batched_smi, batched_pool, batched_steps, batched_import;
DROP FUNCTION batched_differing(), batched_index_rows(text), batched_scan_rows(text), batched_found(integer, integer),
    batched_failing_insert(integer), batched_single_rows(integer, integer);
