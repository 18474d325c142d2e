-- SD, RD and SMILES files on the server into tables: values converted to their column's
-- type, one INSERT per record, names quoted as identifiers, warnings per bad record and
-- an error that undoes the whole call.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;
\getenv data ZOLTA_TEST_DATA

-- SMILES lines: the structure column takes the whole line, the further column the text
-- after the SMILES; a NOTICE every 1000 records.
CREATE TABLE nci (line text, id integer);
SELECT zolta.importsmiles('nci', 'line', 'id', :'data' || '/nci-5k.smi');
SELECT pg_catalog.count(*) AS rows, pg_catalog.count(id) AS ids, pg_catalog.min(id), pg_catalog.max(id) FROM nci;
SELECT line, id FROM nci ORDER BY id LIMIT 3;

-- gzip is read like plain text.
CREATE TABLE znp (smiles text, name text);
SET client_min_messages = warning;
SELECT zolta.importsmiles('znp', 'smiles', 'name', :'data' || '/znp.50k.smi.gz');
RESET client_min_messages;
SELECT pg_catalog.count(*) AS rows, pg_catalog.count(DISTINCT name) AS names FROM znp;
SELECT smiles, name FROM znp ORDER BY pg_catalog.length(smiles), smiles LIMIT 2;

-- Without a further column only the structure column is filled, and it still takes the
-- whole line: the name after the SMILES stays with the structure, where the functions
-- read it as the molecule's name.
CREATE TABLE nci_lines (line text);
SELECT zolta.importsmiles('nci_lines', 'line', NULL, :'data' || '/nci-5k.smi');
SELECT pg_catalog.count(*) FROM nci_lines;
SELECT line, zolta.getname(line) AS name, zolta.cansmiles(line) AS canonical
FROM nci_lines WHERE line LIKE E'%\t2';

-- A relative file name is opened by the server, from its data directory.
SELECT zolta.importsmiles('nci_lines', 'line', NULL, 'nci-5k.smi');
SELECT zolta.importsdf('nci_lines', 'line', NULL, 'no/such.sdf');

-- SD data fields by name into columns of their own, into a table whose name needs quoting.
CREATE TABLE "Import ""sd""; drop" ("Mol" bytea, amw text, clogp text);
SELECT zolta.importsdf('public."Import ""sd""; drop"', '"Mol"', 'AMW amw, CLOGP clogp', :'data' || '/nci-200.sdf');
SELECT pg_catalog.count(*) AS rows, pg_catalog.count("Mol") AS structures, pg_catalog.count(amw) AS amw,
       pg_catalog.count(clogp) AS clogp FROM "Import ""sd""; drop";

-- A data field that some records lack is NULL in their rows without a word; a field that
-- no record has (misspelt) is reported once; the closing NOTICE counts the records.
CREATE TABLE nci_fields (mol text, p1 text, amw text, clogp text);
SELECT zolta.importsdf('nci_fields', 'mol', 'P1 p1, AMW amw, CLOGPP clogp', :'data' || '/nci-200.sdf');
SELECT pg_catalog.count(*) AS rows, pg_catalog.count(p1) AS p1, pg_catalog.count(amw) AS amw,
       pg_catalog.count(clogp) AS clogp FROM nci_fields;

-- A data field without a column name says so, before anything is read or inserted.
SELECT zolta.importsdf('nci_fields', 'mol', 'AMW', :'data' || '/nci-200.sdf');
SELECT zolta.importsdf('nci_fields', 'mol', 'AMW amw, CLOGP', :'data' || '/nci-200.sdf');
SELECT zolta.importsdf('nci_fields', 'mol', 'AMW, CLOGP clogp', :'data' || '/nci-200.sdf');
SELECT zolta.importrdf('nci_fields', 'mol', 'AMW amw , P1 ,', :'data' || '/nci-200.sdf');
SELECT pg_catalog.count(*) FROM nci_fields;

-- A round trip through an export: integers, an integer 0, a text that is no integer, an
-- empty value and NULL. The Molfiles are named by their SMILES.
CREATE TABLE round_source (mol text, n text);
INSERT INTO round_source SELECT pg_catalog.regexp_replace(zolta.molfile(s), '^[^\n]*', s), n
    FROM (VALUES ('C', '1'), ('CC', '0'), ('CCC', '12x'), ('CCCC', ''), ('CCCCC', NULL), ('CCCCCC', '-7')) AS v(s, n);
SELECT zolta.exportsdf('round_source', 'mol', 'n', 'round.sdf');
CREATE TABLE round_int4 (mol text, n integer);
SELECT zolta.importsdf('round_int4', 'mol', 'n n', 'round.sdf');
SELECT pg_catalog.split_part(mol, E'\n', 1) AS mol, n FROM round_int4 ORDER BY pg_catalog.length(pg_catalog.split_part(mol, E'\n', 1));
CREATE TABLE round_text (mol text, n text);
SELECT zolta.importsdf('round_text', 'mol', 'n n', 'round.sdf');
SELECT pg_catalog.split_part(mol, E'\n', 1) AS mol, n FROM round_text
ORDER BY pg_catalog.length(pg_catalog.split_part(mol, E'\n', 1));
-- A field that no record has leaves NULL in that column, with one warning; the rows are inserted.
CREATE TABLE round_missing (mol text, "Missing" text);
SELECT zolta.importsdf('round_missing', 'mol', 'n_absent "Missing"', 'round.sdf');
SELECT pg_catalog.count(*) AS rows, pg_catalog.count("Missing") AS missing FROM round_missing;
SELECT zolta.exportrdf('round_source', 'mol', 'n', 'round.rdf');
CREATE TABLE round_rdf (mol text, n bigint);
SELECT zolta.importrdf('round_rdf', 'mol', 'n n', 'round.rdf');
SELECT pg_catalog.split_part(mol, E'\n', 1) AS mol, n FROM round_rdf ORDER BY pg_catalog.length(pg_catalog.split_part(mol, E'\n', 1));

-- A unique violation on the tenth record ends the call and leaves the table as it was.
CREATE TABLE nci_unique (line text, id integer PRIMARY KEY);
INSERT INTO nci_unique VALUES ('already here', 10);
SELECT zolta.importsmiles('nci_unique', 'line', 'id', :'data' || '/nci-5k.smi');
SELECT * FROM nci_unique;

-- Names are identifiers: they name exactly one table and column, or fail.
SELECT zolta.importsmiles('nci_unique; DROP TABLE nci', 'line', NULL, :'data' || '/nci-5k.smi');
SELECT zolta.importsmiles('nci_unique', 'line) SELECT 1 --', NULL, :'data' || '/nci-5k.smi');
SELECT zolta.importsmiles('"nci_unique"', 'LINE', 'Id', 'no_such_file.smi');
SELECT zolta.importsmiles('no_such_table', 'line', NULL, :'data' || '/nci-5k.smi');
SELECT zolta.importsmiles('nci_unique', 'no_such_column', NULL, :'data' || '/nci-5k.smi');
SELECT pg_catalog.count(*) FROM nci;

-- Bad arguments and unsupported column types.
SELECT zolta.importsmiles('nci', 'line', 'id', '');
SELECT zolta.importsmiles('nci', 'line', 'id', NULL);
SELECT zolta.importsmiles('', 'line', 'id', :'data' || '/nci-5k.smi');
SELECT zolta.importsmiles('nci', NULL, 'id', :'data' || '/nci-5k.smi');
CREATE TABLE nci_float (line text, id float8);
SELECT zolta.importsmiles('nci_float', 'line', 'id', :'data' || '/nci-5k.smi');
SELECT zolta.importsdf('round_text', 'mol', 'n n m', 'round.sdf');
SELECT pg_catalog.count(*) FROM nci_float;

-- Only superusers and members of pg_read_server_files may import.
CREATE ROLE zolta_import_user;
GRANT INSERT, SELECT ON nci_lines TO zolta_import_user;
SET ROLE zolta_import_user;
SELECT zolta.importsmiles('nci_lines', 'line', NULL, :'data' || '/nci-5k.smi');
RESET ROLE;
GRANT EXECUTE ON FUNCTION zolta.importsmiles(text, text, text, text) TO zolta_import_user;
SET ROLE zolta_import_user;
SELECT zolta.importsmiles('nci_lines', 'line', NULL, :'data' || '/nci-5k.smi');
RESET ROLE;
REVOKE ALL ON FUNCTION zolta.importsmiles(text, text, text, text) FROM zolta_import_user;
DROP OWNED BY zolta_import_user;
DROP ROLE zolta_import_user;
