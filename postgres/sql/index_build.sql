-- Building and updating zolta indexes: the shadow tables beside each index, inserts after
-- the build, rows the core cannot read, bulk delete, serial and parallel builds, COPY,
-- the index's life under RENAME, REINDEX and DROP, and the relation options.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
CREATE EXTENSION IF NOT EXISTS pageinspect;
RESET client_min_messages;
SET search_path = public, zolta;
\getenv data ZOLTA_TEST_DATA

-- The tables of an index are registered with it.
CREATE FUNCTION ib_shadow_tables(idx regclass) RETURNS SETOF text LANGUAGE sql AS $$
    SELECT c.relname::text FROM zolta.zolta_shadow_tables s JOIN pg_class c ON c.oid = s.shadow_table
    WHERE s.index_relation = idx AND c.relkind = 'r' ORDER BY 1
$$;

-- The live structures of an index: the second metapage field, little-endian.
CREATE FUNCTION ib_structures(idx regclass) RETURNS integer LANGUAGE sql AS $$
    SELECT get_byte(p, 28) + 256 * get_byte(p, 29) + 65536 * get_byte(p, 30) FROM get_raw_page(idx::text, 0) p
$$;

-- A bad row (ring not closed) warns with its ctid and the build goes on; NULL is skipped.
-- Three identical benzene rings and a water give two hash rows (3 and 1), 4 fragments.
CREATE TABLE ib_mols (id integer PRIMARY KEY, smiles text);
INSERT INTO ib_mols VALUES (1, 'c1ccccc1'), (2, 'Cc1ccccc1'), (3, 'CCO'),
    (4, 'c1ccccc1.c1ccccc1.c1ccccc1.O'), (5, 'C1CC'), (6, NULL), (7, 'OC(=O)c1ccccc1');
CREATE INDEX ib_mols_idx ON ib_mols USING zolta (smiles);
SELECT ib_shadow_tables('ib_mols_idx');
SELECT ib_structures('ib_mols_idx') AS structures;
SELECT b_id, tid_map, mass, fragments, gross, cnt_c, cnt_n, cnt_o, cnt_p, cnt_s, cnt_h, xyz IS NULL AS no_xyz
FROM ib_mols_idx_shadow ORDER BY b_id;
SELECT b_id, f_count FROM ib_mols_idx_shadow_hash ORDER BY b_id, f_count;
SELECT count(DISTINCT ex_hash) AS benzene_hashes FROM ib_mols_idx_shadow_hash WHERE b_id IN ('(0,0)', '(0,3)')
    AND f_count IN (1, 3) AND ex_hash IN (SELECT ex_hash FROM ib_mols_idx_shadow_hash WHERE b_id = '(0,0)');
-- The shadow tables carry their own indexes, named by the server.
SELECT indexrelid::regclass FROM pg_index
WHERE indrelid IN ('ib_mols_idx_shadow'::regclass, 'ib_mols_idx_shadow_hash'::regclass) ORDER BY indexrelid::regclass::text;

-- The operators: the index serves them; a sequential scan evaluates them row by row.
SET enable_seqscan = off;
EXPLAIN (COSTS OFF) SELECT id FROM ib_mols WHERE smiles @ ('c1ccccc1', '')::sub;
EXPLAIN (COSTS OFF) SELECT id FROM ib_mols WHERE smiles < '80'::mass AND smiles > '40'::mass;
RESET enable_seqscan;
SET enable_indexscan = off;
SET enable_bitmapscan = off;
SELECT id FROM ib_mols WHERE smiles @ ('c1ccccc1', '')::sub ORDER BY id;
SELECT id FROM ib_mols WHERE smiles @ ('CCO', '')::exact ORDER BY id;
SELECT id FROM ib_mols WHERE smiles @ ('[OH]', '')::smarts ORDER BY id;
SELECT id FROM ib_mols WHERE smiles @ ('>=', 'C7')::formula ORDER BY id;
SELECT id FROM ib_mols WHERE id <> 5 AND smiles < '80'::mass ORDER BY id;
SELECT id FROM ib_mols WHERE id <> 5 AND smiles > '80'::mass ORDER BY id;
SELECT id FROM ib_mols WHERE smiles @ (0.9, 1, 'c1ccccc1', '')::sim ORDER BY id;
RESET enable_indexscan;
RESET enable_bitmapscan;

-- Inserts after the build: a good row gets its shadow rows, a bad one a warning and none,
-- NULL nothing.
INSERT INTO ib_mols VALUES (8, 'CCN');
INSERT INTO ib_mols VALUES (9, 'C1CC(');
INSERT INTO ib_mols VALUES (10, NULL);
SELECT b_id, tid_map, gross FROM ib_mols_idx_shadow WHERE b_id > '(0,4)' ORDER BY b_id;
SELECT ib_structures('ib_mols_idx') AS structures;

-- DELETE and VACUUM: the index's bulk delete frees the slots of the dead rows; their
-- shadow rows stay until the next insert, which deletes them. Inserts take the lowest
-- free slot again, under a new generation (b_id's block counts it above the section).
DELETE FROM ib_mols WHERE id IN (2, 3);
VACUUM ib_mols;
SELECT ib_structures('ib_mols_idx') AS structures, count(*) AS shadow_rows FROM ib_mols_idx_shadow;
-- The insert that would delete them rolls back: the rows stay, and the slot it took is
-- taken for good. The next insert takes the other freed slot, ethanol's.
BEGIN;
INSERT INTO ib_mols VALUES (12, 'CCBr');
ROLLBACK;
INSERT INTO ib_mols VALUES (11, 'CCCl');
SELECT b_id, gross FROM ib_mols_idx_shadow ORDER BY b_id;
SELECT ib_structures('ib_mols_idx') AS structures;
-- A search through the shadow tables tells ethanol's row from the structure in its slot
-- now: no row weighs what ethanol did, and chloroethane is found once.
SET enable_seqscan = off;
SELECT id FROM ib_mols WHERE smiles > '46'::mass AND smiles < '46.2'::mass;
SELECT id FROM ib_mols WHERE smiles > '64'::mass AND smiles < '65'::mass;
SELECT id FROM ib_mols WHERE smiles @ ('CCO', '')::exact;
RESET enable_seqscan;
-- The next vacuum marks the index again, and the next insert deletes the rows.
VACUUM ib_mols;
INSERT INTO ib_mols VALUES (13, 'CCI');
SELECT b_id, gross FROM ib_mols_idx_shadow ORDER BY b_id;

-- Serial (nthreads 0 and 1) and parallel (2) builds give the same content: the same shadow
-- rows, and a row-by-row count through a sequential scan equals the structures indexed.
-- The serial builds are the same page for page, the configuration block (which records
-- nthreads) aside; the parallel build compresses in another order.
CREATE TABLE ib_nci (smiles text, id integer);
\set nci :data '/nci-5k.smi'
COPY ib_nci FROM :'nci' WHERE id <= 1500;
SET client_min_messages = warning;
CREATE INDEX ib_nci_0 ON ib_nci USING zolta (smiles) WITH (nthreads = 0);
CREATE INDEX ib_nci_1 ON ib_nci USING zolta (smiles) WITH (nthreads = 1);
CREATE INDEX ib_nci_2 ON ib_nci USING zolta (smiles) WITH (nthreads = 2);
RESET client_min_messages;
SELECT (SELECT count(*) FROM ib_nci_0_shadow) AS rows_0, (SELECT count(*) FROM ib_nci_2_shadow) AS rows_2,
    (SELECT count(*) FROM (SELECT * FROM ib_nci_0_shadow EXCEPT SELECT * FROM ib_nci_2_shadow) d) AS only_0,
    (SELECT count(*) FROM (SELECT * FROM ib_nci_2_shadow EXCEPT SELECT * FROM ib_nci_0_shadow) d) AS only_2,
    (SELECT count(*) FROM (SELECT * FROM ib_nci_0_shadow_hash EXCEPT SELECT * FROM ib_nci_2_shadow_hash) d)
        AS hash_only_0,
    (SELECT count(*) FROM (SELECT * FROM ib_nci_2_shadow_hash EXCEPT SELECT * FROM ib_nci_0_shadow_hash) d)
        AS hash_only_2;
SET enable_indexscan = off;
SET enable_bitmapscan = off;
SELECT count(*) AS with_carbon, (SELECT count(*) FROM ib_nci_2_shadow WHERE cnt_c > 0) AS indexed_with_carbon
FROM ib_nci WHERE smiles @ ('>=', 'C1')::formula;
RESET enable_indexscan;
RESET enable_bitmapscan;
SELECT pg_relation_size('ib_nci_0') = pg_relation_size('ib_nci_2') AS same_size,
    (SELECT count(*) FROM generate_series(2, (pg_relation_size('ib_nci_0') / 8192)::integer - 1) b
     WHERE substr(get_raw_page('ib_nci_0', b), 25) <> substr(get_raw_page('ib_nci_1', b), 25)) AS serial_differences,
    substr(get_raw_page('ib_nci_0', 0), 25, 36) = substr(get_raw_page('ib_nci_2', 0), 25, 36) AS same_metapage;

-- COPY into an indexed table: every row goes through the insert callback.
CREATE TABLE ib_copied (smiles text, id integer);
CREATE INDEX ib_copied_idx ON ib_copied USING zolta (smiles);
COPY ib_copied FROM :'nci' WHERE id <= 600;
SELECT count(*) AS copied, (SELECT count(*) FROM ib_copied_idx_shadow) AS indexed FROM ib_copied;
SELECT (SELECT count(*) FROM (SELECT gross, mass FROM ib_copied_idx_shadow
                              EXCEPT SELECT gross, mass FROM ib_nci_0_shadow) d) AS unknown_rows;

-- RENAME: the tables are found by OID, inserts go on; REINDEX builds new tables and drops
-- the old ones; REINDEX CONCURRENTLY leaves the copy's tables with the surviving index.
ALTER INDEX ib_copied_idx RENAME TO ib_copied_renamed;
INSERT INTO ib_copied VALUES ('CCCCO', 10000);
SELECT count(*) AS indexed FROM ib_copied_idx_shadow;
REINDEX INDEX ib_copied_renamed;
SELECT ib_shadow_tables('ib_copied_renamed');
SELECT to_regclass('ib_copied_idx_shadow') AS old_table;
INSERT INTO ib_copied VALUES ('CCCCCO', 10001);
SELECT count(*) AS indexed FROM ib_copied_renamed_shadow;
SET client_min_messages = error;
REINDEX INDEX CONCURRENTLY ib_copied_renamed;
RESET client_min_messages;
INSERT INTO ib_copied VALUES ('CCCCCCO', 10002);
SELECT count(*) AS indexed FROM ib_copied_renamed_ccnew_shadow;

-- DROP INDEX drops the tables with it, also those REINDEX CONCURRENTLY left behind.
DROP INDEX ib_copied_renamed;
SELECT relname FROM pg_class WHERE relname LIKE 'ib_copied%' ORDER BY 1;

-- A table that only has the name the build would take is never dropped: the build names
-- its own another way. Upper case is kept; long names cannot collide.
CREATE TABLE ib_taken_idx_shadow (x integer);
INSERT INTO ib_taken_idx_shadow VALUES (42);
CREATE TABLE ib_taken (s text);
INSERT INTO ib_taken VALUES ('CC');
CREATE INDEX ib_taken_idx ON ib_taken USING zolta (s);
SELECT ib_shadow_tables('ib_taken_idx');
SELECT x FROM ib_taken_idx_shadow;
CREATE INDEX "IB_Upper" ON ib_taken USING zolta (s);
SELECT ib_shadow_tables('"IB_Upper"');
CREATE INDEX ib_a_long_index_name_that_fills_nearly_all_sixty_three_bytes_1 ON ib_taken USING zolta (s);
CREATE INDEX ib_a_long_index_name_that_fills_nearly_all_sixty_three_bytes_2 ON ib_taken USING zolta (s);
SELECT ib_shadow_tables('ib_a_long_index_name_that_fills_nearly_all_sixty_three_bytes_1') UNION ALL
SELECT ib_shadow_tables('ib_a_long_index_name_that_fills_nearly_all_sixty_three_bytes_2');
DROP TABLE ib_taken;
SELECT relname FROM pg_class WHERE relname ILIKE 'ib_%shadow%' AND relname NOT LIKE 'ib_nci%' AND relname NOT LIKE 'ib_mols%'
ORDER BY 1;

-- A build that fails leaves nothing behind.
BEGIN;
CREATE TABLE ib_rolled (s text);
INSERT INTO ib_rolled VALUES ('CCO');
CREATE INDEX ib_rolled_idx ON ib_rolled USING zolta (s);
ROLLBACK;
SELECT to_regclass('ib_rolled_idx_shadow') AS rolled_back;

-- Reactions: the operator class names the kind; one shadow table with the exact hash.
-- The third row's reactant does not close its ring.
CREATE TABLE ib_rxns (id integer, r text);
INSERT INTO ib_rxns VALUES (1, 'CCO>>CC=O'), (2, 'C=C.O>>CCO'), (3, 'C1CC>>CC');
CREATE INDEX ib_rxns_idx ON ib_rxns USING zolta (r reaction_text_ops);
SELECT ib_shadow_tables('ib_rxns_idx');
SELECT b_id, tid_map, ex_hash IS NOT NULL AS hashed FROM ib_rxns_idx_shadow ORDER BY b_id;
INSERT INTO ib_rxns VALUES (4, 'CC>>C.C');
SELECT b_id, tid_map FROM ib_rxns_idx_shadow ORDER BY b_id;
SET enable_indexscan = off;
SET enable_bitmapscan = off;
SELECT id FROM ib_rxns WHERE r @ ('C>>', '')::rsub ORDER BY id;
RESET enable_indexscan;
RESET enable_bitmapscan;

-- bytea columns hold compact molecules.
CREATE TABLE ib_compact (id integer, m bytea);
INSERT INTO ib_compact SELECT id, compactmolecule(smiles, false) FROM ib_mols WHERE smiles IS NOT NULL AND id <> 5;
CREATE INDEX ib_compact_idx ON ib_compact USING zolta (m);
SELECT count(*) AS indexed FROM ib_compact_idx_shadow;

-- An empty table: the fixed blocks and one section; the first insert starts the
-- compression dictionary.
CREATE TABLE ib_empty (s text);
CREATE INDEX ib_empty_idx ON ib_empty USING zolta (s);
SELECT count(*) FROM ib_empty_idx_shadow;
INSERT INTO ib_empty VALUES ('CCO'), ('CCN');
SELECT b_id, gross FROM ib_empty_idx_shadow ORDER BY b_id;

-- A shadow table dropped by hand: inserts fail until a REINDEX builds new ones. It is a
-- member of the extension, which has to let it go first.
DROP TABLE ib_empty_idx_shadow_hash;
ALTER EXTENSION zolta DROP TABLE ib_empty_idx_shadow_hash;
DROP TABLE ib_empty_idx_shadow_hash;
INSERT INTO ib_empty VALUES ('CCS');
REINDEX INDEX ib_empty_idx;
INSERT INTO ib_empty VALUES ('CCS');
SELECT b_id, gross FROM ib_empty_idx_shadow ORDER BY b_id;

-- A role that may only insert into the table keeps the index current, and so does the
-- table's new owner: the tables are written as their owner.
CREATE ROLE ib_writer;
GRANT INSERT ON ib_empty TO ib_writer;
SET ROLE ib_writer;
INSERT INTO ib_empty VALUES ('CCCl');
RESET ROLE;
SELECT b_id, gross FROM ib_empty_idx_shadow WHERE b_id > '(0,2)' ORDER BY b_id;
CREATE ROLE ib_owner;
CREATE TABLE ib_owned (s text);
CREATE INDEX ib_owned_idx ON ib_owned USING zolta (s);
ALTER TABLE ib_owned OWNER TO ib_owner;
INSERT INTO ib_owned VALUES ('CCBr');
SELECT b_id, gross FROM ib_owned_idx_shadow ORDER BY b_id;
-- Building needs the right to create the tables in the index's schema.
SET ROLE ib_owner;
REINDEX INDEX ib_owned_idx;
RESET ROLE;
GRANT CREATE ON SCHEMA public TO ib_owner;
SET ROLE ib_owner;
REINDEX INDEX ib_owned_idx;
INSERT INTO ib_owned VALUES ('CCI');
RESET ROLE;
REVOKE CREATE ON SCHEMA public FROM ib_owner;
SELECT b_id, gross, pg_get_userbyid(c.relowner) AS owner FROM ib_owned_idx_shadow, pg_class c
WHERE c.oid = 'ib_owned_idx_shadow'::regclass ORDER BY b_id;

-- An operator class whose first support function is neither matchsub nor matchrsub.
CREATE OPERATOR CLASS ib_wrong_ops FOR TYPE text USING zolta AS
    OPERATOR 1 @ (text, sub), FUNCTION 1 matchexact(text, exact);
CREATE INDEX ib_wrong_idx ON ib_empty USING zolta (s ib_wrong_ops);
DROP OPERATOR CLASS ib_wrong_ops USING zolta;

-- The index of an unlogged table is unlogged, with unlogged shadow tables, and writes
-- the empty index that a crash puts in its place (postgres/tests/unlogged_crash.sh);
-- TRUNCATE and REINDEX write it again, SET LOGGED and SET UNLOGGED rebuild it with its
-- shadow tables. Temporary tables are refused: their shadow tables would have to live in
-- the session's temporary schema.
CREATE UNLOGGED TABLE ib_unlogged (id integer, s text);
INSERT INTO ib_unlogged VALUES (1, 'c1ccccc1O'), (2, 'CCO');
CREATE INDEX ib_unlogged_idx ON ib_unlogged USING zolta (s);
SELECT ib_shadow_tables('ib_unlogged_idx'::regclass) AS shadow_tables;
SELECT c.relname, c.relpersistence FROM pg_class c
WHERE c.oid = 'ib_unlogged_idx'::regclass OR c.oid IN (SELECT shadow_table FROM zolta.zolta_shadow_tables
                                                       WHERE index_relation = 'ib_unlogged_idx'::regclass)
ORDER BY 1;
SET enable_seqscan = off;
SELECT id FROM ib_unlogged WHERE s @ ('c1ccccc1', '')::sub;
INSERT INTO ib_unlogged VALUES (3, 'c1ccccc1N');
SELECT id FROM ib_unlogged WHERE s @ ('c1ccccc1', '')::sub ORDER BY id;
TRUNCATE ib_unlogged;
INSERT INTO ib_unlogged VALUES (4, 'c1ccccc1Cl');
SELECT id FROM ib_unlogged WHERE s @ ('c1ccccc1', '')::sub;
REINDEX INDEX ib_unlogged_idx;
SELECT id FROM ib_unlogged WHERE s @ ('c1ccccc1', '')::sub;
ALTER TABLE ib_unlogged SET LOGGED;
SELECT pg_catalog.count(*) AS unlogged_left FROM pg_class c
WHERE c.relpersistence = 'u' AND (c.oid = 'ib_unlogged_idx'::regclass OR c.oid IN
    (SELECT shadow_table FROM zolta.zolta_shadow_tables WHERE index_relation = 'ib_unlogged_idx'::regclass));
SELECT id FROM ib_unlogged WHERE s @ ('c1ccccc1', '')::sub;
ALTER TABLE ib_unlogged SET UNLOGGED;
SELECT pg_catalog.count(*) AS logged_left FROM pg_class c
WHERE c.relpersistence = 'p' AND (c.oid = 'ib_unlogged_idx'::regclass OR c.oid IN
    (SELECT shadow_table FROM zolta.zolta_shadow_tables WHERE index_relation = 'ib_unlogged_idx'::regclass));
SELECT id FROM ib_unlogged WHERE s @ ('c1ccccc1', '')::sub;
RESET enable_seqscan;
CREATE TEMP TABLE ib_temporary (s text);
CREATE INDEX ib_temporary_idx ON ib_temporary USING zolta (s);

-- Relation options: the sixteen configuration options and nthreads, range-checked by the
-- server; the standard fill factor is not one of them.
CREATE INDEX ib_opt_1 ON ib_empty USING zolta (s) WITH (nthreads = -1);
CREATE INDEX ib_opt_2 ON ib_empty USING zolta (s) WITH (fp_ord_size = 20, ignore_bad_valence = 1);
SELECT relname, reloptions FROM pg_class WHERE relname LIKE 'ib_opt_%' AND relkind = 'i' ORDER BY 1;
-- The top of the range of nthreads depends on the machine's hardware threads.
\set VERBOSITY terse
CREATE INDEX ib_opt_3 ON ib_empty USING zolta (s) WITH (nthreads = -2);
\set VERBOSITY default
CREATE INDEX ib_opt_3 ON ib_empty USING zolta (s) WITH (fp_ord_size = -1);
CREATE INDEX ib_opt_3 ON ib_empty USING zolta (s) WITH (ignore_bad_valence = 2);
CREATE INDEX ib_opt_3 ON ib_empty USING zolta (s) WITH (fillfactor = 50);
CREATE INDEX ib_opt_3 ON ib_empty USING zolta (s) WITH (no_such_option = 1);
ALTER INDEX ib_opt_1 SET (fillfactor = 10);
-- The options reach the build: ignore_bad_valence indexes the pentavalent carbon.
CREATE TABLE ib_valence (s text);
INSERT INTO ib_valence VALUES ('C(C)(C)(C)(C)C');
CREATE INDEX ib_valence_strict ON ib_valence USING zolta (s);
CREATE INDEX ib_valence_lax ON ib_valence USING zolta (s) WITH (ignore_bad_valence = 1);
SELECT (SELECT count(*) FROM ib_valence_strict_shadow) AS strict, (SELECT count(*) FROM ib_valence_lax_shadow) AS lax;
-- With reject_invalid_structures the bad row ends the build, serial or parallel, and an
-- insert of one ends the statement (the WARNING is the strict index's).
CREATE INDEX ib_valence_reject ON ib_valence USING zolta (s) WITH (reject_invalid_structures = 1, nthreads = 1);
CREATE INDEX ib_valence_reject ON ib_valence USING zolta (s) WITH (reject_invalid_structures = 1, nthreads = 2);
DELETE FROM ib_valence;
CREATE INDEX ib_valence_reject ON ib_valence USING zolta (s) WITH (reject_invalid_structures = 1);
INSERT INTO ib_valence VALUES ('CC(C)(C)(C)(C)C');
INSERT INTO ib_valence VALUES ('CCO');
SELECT gross FROM ib_valence_reject_shadow;

DROP TABLE ib_mols, ib_nci, ib_copied, ib_rxns, ib_compact, ib_empty, ib_valence, ib_taken_idx_shadow, ib_unlogged,
    ib_temporary, ib_owned;
DROP FUNCTION ib_shadow_tables(regclass);
DROP FUNCTION ib_structures(regclass);
DROP ROLE ib_writer, ib_owner;
SELECT count(*) AS shadow_tables_left FROM pg_class WHERE relname LIKE 'ib_%';
RESET search_path;
-- Dropped shadow tables leave the registry.
SELECT count(*) AS registered FROM zolta.zolta_shadow_tables;
