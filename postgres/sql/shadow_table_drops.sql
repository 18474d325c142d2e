-- Where the shadow tables of an index live and how they leave: in the extension's schema,
-- as members of the extension and registered with their index (not its dependents in
-- pg_depend), so that pg_dump leaves them out; every way an index goes takes its tables
-- along, and none takes the extension or another index's tables.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;

-- Every shadow table of this test's indexes: its index, where it lies, whether it is a
-- member of the extension or a dependent of the index, and its owner; then any table of
-- the extension's schema named like one that nothing has registered.
CREATE FUNCTION sd_tables() RETURNS TABLE (idx text, shadow text, member boolean, dependent boolean, owner name)
LANGUAGE sql AS $$
    SELECT i.relnamespace::regnamespace || '.' || i.relname, c.relnamespace::regnamespace || '.' || c.relname,
           EXISTS (SELECT 1 FROM pg_depend d WHERE d.objid = c.oid AND d.refclassid = 'pg_extension'::regclass
                   AND d.deptype = 'e'),
           EXISTS (SELECT 1 FROM pg_depend d WHERE d.objid = c.oid AND d.refobjid = i.oid),
           pg_get_userbyid(c.relowner)
    FROM zolta.zolta_shadow_tables s JOIN pg_class c ON c.oid = s.shadow_table
    LEFT JOIN pg_class i ON i.oid = s.index_relation
    WHERE c.relname LIKE 'mols\_idx%' OR c.relname LIKE 'sd\_%'
    UNION ALL
    SELECT NULL, 'unregistered ' || c.relname, NULL, NULL, NULL FROM pg_class c
    WHERE c.relnamespace = 'zolta'::regnamespace AND c.relkind = 'r' AND c.relname LIKE '%\_shadow%'
      AND c.oid NOT IN (SELECT shadow_table FROM zolta.zolta_shadow_tables) AND c.relname <> 'zolta_shadow_tables'
    ORDER BY 2
$$;

-- Two schemas with an index of the same name: the names of the tables cannot collide.
CREATE SCHEMA sd_one;
CREATE SCHEMA sd_two;
CREATE TABLE sd_one.mols (id integer, smiles text);
CREATE TABLE sd_two.mols (id integer, smiles text);
INSERT INTO sd_one.mols VALUES (1, 'c1ccccc1O'), (2, 'CCO');
INSERT INTO sd_two.mols VALUES (1, 'CCN'), (2, 'c1ccccc1N');
CREATE INDEX mols_idx ON sd_one.mols USING zolta (smiles);
CREATE INDEX mols_idx ON sd_two.mols USING zolta (smiles);
CREATE TABLE sd_rxns (id integer, r text);
INSERT INTO sd_rxns VALUES (1, 'CCO>>CC=O');
CREATE INDEX sd_rxns_idx ON sd_rxns USING zolta (r zolta.reaction_text_ops);
SELECT * FROM sd_tables();
SET enable_seqscan = off;
SELECT id FROM sd_two.mols WHERE smiles OPERATOR(zolta.@) ROW('c1ccccc1N', '')::zolta.exact;
SELECT id FROM sd_one.mols WHERE smiles OPERATOR(zolta.<) '50'::zolta.mass;
RESET enable_seqscan;

-- DROP SCHEMA ... CASCADE takes the schema's index and its tables, nothing else.
DROP SCHEMA sd_one CASCADE;
SELECT * FROM sd_tables();
SELECT extname FROM pg_extension WHERE extname = 'zolta';

-- TRUNCATE and REINDEX build new tables and drop the old ones; so does REINDEX
-- CONCURRENTLY, whose old tables go with the next drop.
TRUNCATE sd_two.mols;
INSERT INTO sd_two.mols VALUES (3, 'CCCl');
REINDEX INDEX sd_two.mols_idx;
SELECT * FROM sd_tables();
SET client_min_messages = warning;
REINDEX INDEX CONCURRENTLY sd_two.mols_idx;
RESET client_min_messages;
CREATE TABLE sd_scratch (x integer);
DROP TABLE sd_scratch;
SELECT * FROM sd_tables();
SET enable_seqscan = off;
SELECT id FROM sd_two.mols WHERE smiles OPERATOR(zolta.@) ROW('CCCl', '')::zolta.exact;
RESET enable_seqscan;

-- A plain role's index on its own table, in its own schema: its tables are its own. DROP
-- OWNED takes the role's table, index and tables; the tables of the others stay members.
CREATE ROLE sd_user;
CREATE SCHEMA sd_own AUTHORIZATION sd_user;
SET ROLE sd_user;
CREATE TABLE sd_own.mols (id integer, smiles text);
INSERT INTO sd_own.mols VALUES (1, 'CCBr');
CREATE INDEX mols_idx ON sd_own.mols USING zolta (smiles);
TRUNCATE sd_own.mols;
INSERT INTO sd_own.mols VALUES (2, 'CCBr');
SET enable_seqscan = off;
SELECT id FROM sd_own.mols WHERE smiles OPERATOR(zolta.@) ROW('>=', 'Br')::zolta.formula;
RESET enable_seqscan;
RESET ROLE;
SELECT * FROM sd_tables();
DROP OWNED BY sd_user;
SELECT * FROM sd_tables();
DROP ROLE sd_user;

-- DROP INDEX and DROP TABLE.
DROP INDEX sd_two.mols_idx;
DROP TABLE sd_rxns;
SELECT * FROM sd_tables();

DROP SCHEMA sd_two CASCADE;
DROP FUNCTION sd_tables();
