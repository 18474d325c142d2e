-- Every text that the module returns, stores or reports is valid in the database encoding,
-- whatever bytes the input held: bytes that are not are written as \xNN, valid characters
-- stay as they are (in a report, control characters but line feed and tab are escaped
-- too). In a UTF8 database of its own, so that the test does not depend on the cluster's
-- default encoding.
\getenv data ZOLTA_TEST_DATA
\set latin1 :data '/hostile/latin1-names.sdf'
\set regression :DBNAME
CREATE DATABASE zolta_encoding ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0;
\c zolta_encoding
SET client_min_messages = warning;
CREATE EXTENSION zolta;
RESET client_min_messages;
SHOW server_encoding;

-- Text results: a check message and a name that quote bytes of the input; a name in
-- valid UTF-8 is kept. The results can be stored, which bytes invalid in UTF8 could not.
SELECT zolta.checkreaction('\xa41d8e5f0a0b'::bytea) AS reaction_check;
SELECT zolta.checkmolecule('\xfffe4142'::bytea) AS molecule_check;
SELECT zolta.getname(convert_to(E'caf\u00e9 au lait\n  test\n\n  0  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n',
                                'LATIN1')) AS latin1_name,
       zolta.getname(convert_to(E'caf\u00e9 au lait\n  test\n\n  0  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n',
                                'UTF8')) AS utf8_name;
CREATE TABLE enc_results AS
    SELECT zolta.checkreaction('\xa41d8e5f0a0b'::bytea) AS message,
           zolta.getname(convert_to(E'caf\u00e9\n  t\n\n  0  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n', 'LATIN1')) AS name;
SELECT message, name, convert_to(name, 'UTF8') AS name_bytes FROM enc_results;

-- Warnings and errors that quote the input.
SELECT zolta.smiles('\xff00fe41'::bytea) AS no_smiles;
SELECT zolta._sub_internal('C', '\xe9e9e9'::bytea, '') AS no_match;
UPDATE zolta.zolta_config SET cvalue = '1' WHERE cname = 'reject_invalid_structures';
SELECT zolta.smiles('\xe941'::bytea);
UPDATE zolta.zolta_config SET cvalue = '0' WHERE cname = 'reject_invalid_structures';

-- A file's text and the values that an import stores into text columns.
SELECT zolta.getname(zolta.filetotext(:'latin1')) AS file_name,
       pg_catalog.strpos(zolta.filetotext(:'latin1'), 'cr\xE8me') > 0 AS escaped_field;
CREATE TABLE enc_import (mol text, note text);
SELECT zolta.importsdf('enc_import', 'mol', 'NOTE note', :'latin1');
SELECT pg_catalog.split_part(mol, E'\n', 1) AS name_line, note FROM enc_import;
-- A bytea column keeps the bytes.
CREATE TABLE enc_import_raw (mol bytea);
SELECT zolta.importsdf('enc_import_raw', 'mol', NULL, :'latin1');
SELECT pg_catalog.substr(mol, 1, 8) AS name_bytes FROM enc_import_raw;

-- Warnings of an index build and of an insert quote the value as the functions do.
CREATE TABLE enc_rows (id integer PRIMARY KEY, mol bytea);
INSERT INTO enc_rows VALUES (1, convert_to(E'x\n  t\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n'
    '    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\nM  CHG  1   1 ', 'UTF8')
    || '\x967b81'::bytea || convert_to(E'\nM  END\n', 'UTF8'));
CREATE INDEX enc_rows_idx ON enc_rows USING zolta (mol);
INSERT INTO enc_rows SELECT 2, mol FROM enc_rows;

-- A database in SQL_ASCII takes any byte as text, but its clients read messages as UTF-8:
-- there every byte of a message that is not UTF-8 is escaped, in the warnings of the
-- functions, of an index build and of an insert alike.
\c :regression
CREATE DATABASE zolta_ascii ENCODING 'SQL_ASCII' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0;
\c zolta_ascii
SET client_min_messages = warning;
CREATE EXTENSION zolta;
RESET client_min_messages;
SHOW server_encoding;
CREATE TABLE ascii_rows (id integer PRIMARY KEY, mol text);
INSERT INTO ascii_rows VALUES (1, E'x\n  t\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n'
    '    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\nM  CHG  1   1 \x96{\x81\nM  END\n');
SELECT zolta.smiles(mol) FROM ascii_rows;
CREATE INDEX ascii_rows_idx ON ascii_rows USING zolta (mol);
INSERT INTO ascii_rows SELECT 2, mol FROM ascii_rows;

\c :regression
DROP DATABASE zolta_encoding;
DROP DATABASE zolta_ascii;
