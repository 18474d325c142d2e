-- Every call reads the configuration tables of its function's schema anew.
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
SET search_path = "Other ""schema""", public;
SELECT zolta.getname('C methane');
RESET search_path;
DROP SCHEMA "Other ""schema""" CASCADE;
