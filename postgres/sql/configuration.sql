-- Every call takes the configuration tables of its function's schema as they are now: a
-- backend keeps what it read until a change of the tables is announced.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;

SELECT zolta.getname('C methane');
-- A change takes effect at the next call, in the same connection.
INSERT INTO zolta.zolta_config VALUES ('no_such_option', '1');
SELECT zolta.getname('C methane');
DELETE FROM zolta.zolta_config WHERE cname = 'no_such_option';
SELECT zolta.getname('C methane');

-- Flags are integers: the word true is not read as one.
UPDATE zolta.zolta_config SET cvalue = 'true' WHERE cname = 'reject_invalid_structures';
SELECT zolta.getname('C methane');
-- reject_invalid_structures set to 1, and left out altogether.
UPDATE zolta.zolta_config SET cvalue = '1' WHERE cname = 'reject_invalid_structures';
SELECT zolta.getname('C methane');
DELETE FROM zolta.zolta_config WHERE cname = 'reject_invalid_structures';
SELECT zolta.getname('C methane');
INSERT INTO zolta.zolta_config VALUES ('reject_invalid_structures', '0');

-- The two text options are passed as text; the same names in other letters are integers.
UPDATE zolta.zolta_config SET cvalue = 'nonsense' WHERE cname = 'SIMILARITY_TYPE';
SELECT zolta.getname('C methane');
UPDATE zolta.zolta_config SET cvalue = 'sim' WHERE cname = 'SIMILARITY_TYPE';
INSERT INTO zolta.zolta_config VALUES ('similarity_type', 'sim');
SELECT zolta.getname('C methane');
DELETE FROM zolta.zolta_config WHERE cname = 'similarity_type';

-- Tautomer rules are checked as they are set.
INSERT INTO zolta.zolta_tau_config VALUES (32, 'C', 'N');
SELECT zolta.getname('C methane');
DELETE FROM zolta.zolta_tau_config WHERE rule_idx = 32;
UPDATE zolta.zolta_tau_config SET tau_beg = '2C' WHERE rule_idx = 2;
SELECT zolta.getname('C methane');
UPDATE zolta.zolta_tau_config SET tau_beg = '0C' WHERE rule_idx = 2;

-- An empty configuration table.
CREATE TEMP TABLE saved_config AS SELECT * FROM zolta.zolta_config;
DELETE FROM zolta.zolta_config;
SELECT zolta.getname('C methane');
INSERT INTO zolta.zolta_config SELECT * FROM saved_config;
SELECT zolta.getname('C methane');

-- Changes inside a transaction are seen by its next statement, and a rollback (of the
-- transaction or to a savepoint) brings the kept configuration back to what was committed.
SELECT zolta.cansmiles('C1CC') IS NULL AS warned;
BEGIN;
UPDATE zolta.zolta_config SET cvalue = '1' WHERE cname = 'reject_invalid_structures';
SAVEPOINT before_error;
SELECT zolta.cansmiles('C1CC');
ROLLBACK TO before_error;
SELECT zolta.cansmiles('C');
ROLLBACK;
SELECT zolta.cansmiles('C1CC') IS NULL AS warned;
BEGIN;
UPDATE zolta.zolta_config SET cvalue = '1' WHERE cname = 'reject_invalid_structures';
SAVEPOINT rejecting;
UPDATE zolta.zolta_config SET cvalue = '0' WHERE cname = 'reject_invalid_structures';
SELECT zolta.cansmiles('C1CC') IS NULL AS warned;
ROLLBACK TO rejecting;
SELECT zolta.cansmiles('C1CC');
ROLLBACK;
-- Statements of a function body, and a change made after a call in the same statement list.
DO $$
BEGIN
    UPDATE zolta.zolta_config SET cvalue = '1' WHERE cname = 'reject_invalid_structures';
    PERFORM zolta.cansmiles('C1CC');
END $$;
SELECT zolta.cansmiles('C1CC') IS NULL AS warned;
-- Repeatable read: what the transaction read is kept only inside it, and its own change is seen.
BEGIN ISOLATION LEVEL REPEATABLE READ;
SELECT zolta.cansmiles('C1CC') IS NULL AS warned;
UPDATE zolta.zolta_config SET cvalue = '1' WHERE cname = 'reject_invalid_structures';
SELECT zolta.cansmiles('C1CC');
ROLLBACK;
SELECT zolta.cansmiles('C1CC') IS NULL AS warned;
-- TRUNCATE is announced too.
CREATE TEMP TABLE saved_rules AS SELECT * FROM zolta.zolta_tau_config;
INSERT INTO zolta.zolta_tau_config VALUES (32, 'C', 'N');
SELECT zolta.getname('C methane');
TRUNCATE zolta.zolta_tau_config;
SELECT zolta.getname('C methane');
INSERT INTO zolta.zolta_tau_config SELECT * FROM saved_rules;
-- With the announcement switched off the tables are read on every call.
ALTER TABLE zolta.zolta_config DISABLE TRIGGER zolta_config_changed;
SELECT zolta.cansmiles('C1CC') IS NULL AS warned;
UPDATE zolta.zolta_config SET cvalue = '1' WHERE cname = 'reject_invalid_structures';
SELECT zolta.cansmiles('C1CC');
UPDATE zolta.zolta_config SET cvalue = '0' WHERE cname = 'reject_invalid_structures';
SELECT zolta.cansmiles('C1CC') IS NULL AS warned;
-- A trigger that fires only in some replication roles does not count as an announcement.
ALTER TABLE zolta.zolta_config ENABLE TRIGGER zolta_config_changed;
UPDATE zolta.zolta_config SET cvalue = '1' WHERE cname = 'reject_invalid_structures';
SET session_replication_role = replica;
UPDATE zolta.zolta_config SET cvalue = '0' WHERE cname = 'reject_invalid_structures';
RESET session_replication_role;
SELECT zolta.cansmiles('C1CC') IS NULL AS warned;
ALTER TABLE zolta.zolta_config ENABLE ALWAYS TRIGGER zolta_config_changed;
SET session_replication_role = replica;
UPDATE zolta.zolta_config SET cvalue = '1' WHERE cname = 'reject_invalid_structures';
RESET session_replication_role;
SELECT zolta.cansmiles('C1CC');
UPDATE zolta.zolta_config SET cvalue = '0' WHERE cname = 'reject_invalid_structures';
-- What one role read is not handed to another: each reads with its own rights.
CREATE ROLE regress_zolta_config_reader;
SELECT zolta.getname('C methane');
REVOKE SELECT ON zolta.zolta_config FROM PUBLIC;
SET ROLE regress_zolta_config_reader;
SELECT zolta.getname('C methane');
RESET ROLE;
GRANT SELECT ON zolta.zolta_config TO PUBLIC;
SET ROLE regress_zolta_config_reader;
SELECT zolta.getname('C methane');
RESET ROLE;
DROP ROLE regress_zolta_config_reader;

-- The configuration comes from the schema of the called function, not the search path:
-- a schema of its own (with a name that needs quoting) and its own tables.
CREATE SCHEMA "Other ""schema""";
CREATE FUNCTION "Other ""schema""".getname(text) RETURNS text
    AS '$libdir/zolta', 'getname' LANGUAGE C STRICT;
SELECT "Other ""schema""".getname('C methane');
CREATE TABLE "Other ""schema""".zolta_config (cname text NOT NULL, cvalue text NOT NULL);
CREATE TABLE "Other ""schema""".zolta_tau_config (rule_idx integer NOT NULL, tau_beg text NOT NULL,
                                                  tau_end text NOT NULL);
SELECT "Other ""schema""".getname('C methane');
INSERT INTO "Other ""schema""".zolta_config VALUES ('timeout', '10');
SELECT "Other ""schema""".getname('C methane');
INSERT INTO "Other ""schema""".zolta_config VALUES ('Timeout', 'x');
SELECT "Other ""schema""".getname('C methane');
-- Tables dropped and made again between calls are read as they are now.
DELETE FROM "Other ""schema""".zolta_config WHERE cname = 'Timeout';
SELECT "Other ""schema""".getname('C methane');
DROP TABLE "Other ""schema""".zolta_config;
SELECT "Other ""schema""".getname('C methane');
CREATE TABLE "Other ""schema""".zolta_config (cvalue text NOT NULL, cname text NOT NULL);
INSERT INTO "Other ""schema""".zolta_config VALUES ('x', 'timeout');
SELECT "Other ""schema""".getname('C methane');
UPDATE "Other ""schema""".zolta_config SET cvalue = '10';
SELECT "Other ""schema""".getname('C methane');
-- Tables of a schema of one's own that announce their changes with the module's trigger.
CREATE TRIGGER config_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON "Other ""schema""".zolta_config
    FOR EACH STATEMENT EXECUTE FUNCTION zolta._config_changed();
CREATE TRIGGER config_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON "Other ""schema""".zolta_tau_config
    FOR EACH STATEMENT EXECUTE FUNCTION zolta._config_changed();
ALTER TABLE "Other ""schema""".zolta_config ENABLE ALWAYS TRIGGER config_changed;
ALTER TABLE "Other ""schema""".zolta_tau_config ENABLE ALWAYS TRIGGER config_changed;
SELECT "Other ""schema""".getname('C methane');
UPDATE "Other ""schema""".zolta_config SET cvalue = 'y';
SELECT "Other ""schema""".getname('C methane');
UPDATE "Other ""schema""".zolta_config SET cvalue = '10';
SELECT "Other ""schema""".getname('C methane');
-- A kept table dropped and made again (here without the trigger) is read anew.
DROP TABLE "Other ""schema""".zolta_config;
CREATE TABLE "Other ""schema""".zolta_config (cname text NOT NULL, cvalue text NOT NULL);
INSERT INTO "Other ""schema""".zolta_config VALUES ('timeout', 'z');
SELECT "Other ""schema""".getname('C methane');
UPDATE "Other ""schema""".zolta_config SET cvalue = '10';
SELECT "Other ""schema""".getname('C methane');
-- The trigger function refuses a direct call.
SELECT zolta._config_changed();
SET search_path = "Other ""schema""", public;
SELECT zolta.getname('C methane');
RESET search_path;
DROP SCHEMA "Other ""schema""" CASCADE;
