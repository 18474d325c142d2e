-- SD and RD export byte layout, names quoted as identifiers, argument checks before the
-- file is created, and the privilege rule of the server-file functions. Relative file
-- names resolve in the cluster's data directory. The structure text is copied as it is
-- stored, so it must be what the file's records hold: a Molfile in an SD file, an
-- Rxnfile or a Molfile in an RD file.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;

CREATE TABLE "Export ""mols""; drop" (mol text, id integer, name text, cas text);
INSERT INTO "Export ""mols""; drop" VALUES
    (E'ethanol\n  handmade\n\n  3  2  0  0  0  0  0  0  0  0999 V2000\n'
     '    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n'
     '    1.2990    0.7500    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n'
     '    2.5981    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n'
     '  1  2  1  0  0  0  0\n  2  3  1  0  0  0  0\nM  END\n', 1, 'ethanol', '64-17-5'),
    (E'benzene\n  handmade\n\n  0  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n', 2, NULL, '71-43-2');

-- Data fields come in name order (cas, id, Name) whatever the list order; the names are
-- written as they stand in the list.
SELECT zolta.exportsdf('public."Export ""mols""; drop"', 'mol', 'id, Name ,cas', 'export.sdf');
SELECT zolta.filetotext('export.sdf');
SELECT zolta.exportrdf('"Export ""mols""; drop"', 'MOL', ' id ', 'export.rdf');
SELECT zolta.filetotext('export.rdf');
SELECT zolta.filetoblob('export.rdf') = pg_catalog.convert_to(zolta.filetotext('export.rdf'), 'UTF8') AS same_bytes;

-- A structure that is no Molfile (a SMILES, a NULL, a text holding the record end) is
-- refused, naming its row; the rows before it stay in the file. A view that converts
-- the column exports it.
CREATE TABLE export_smiles (id integer, smiles text);
INSERT INTO export_smiles VALUES (1, 'CCO'), (2, 'c1ccccc1O'), (3, NULL);
SELECT zolta.exportsdf('export_smiles', 'smiles', 'id', 'smiles.sdf');
SELECT zolta.exportrdf('export_smiles', 'smiles', 'id', 'smiles.rdf');
CREATE TABLE export_odd (id integer, mol text);
INSERT INTO export_odd SELECT id, mol FROM "Export ""mols""; drop";
INSERT INTO export_odd VALUES (3, NULL);
SELECT zolta.exportsdf('export_odd', 'mol', NULL, 'odd.sdf');
SELECT pg_catalog.length(zolta.filetotext('odd.sdf')) > 0 AS earlier_rows_kept;
UPDATE export_odd SET mol = E'two\n  records\n\n  0  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n$$$$\n' WHERE id = 3;
SELECT zolta.exportsdf('export_odd', 'mol', NULL, 'odd.sdf');
UPDATE export_odd SET mol = zolta.rxnfile('CC>>CO') WHERE id = 3;
SELECT zolta.exportsdf('export_odd', 'mol', NULL, 'odd.sdf');
SELECT zolta.exportrdf('export_odd', 'mol', NULL, 'odd.rdf');
SELECT pg_catalog.regexp_count(zolta.filetotext('odd.rdf'), E'\\$MFMT \\$MIREG') AS rd_records,
       pg_catalog.strpos(zolta.filetotext('odd.rdf'), '$RXN') > 0 AS has_rxnfile;
CREATE VIEW export_smiles_molfiles AS SELECT zolta.molfile(smiles) AS molfile, id FROM export_smiles WHERE smiles IS NOT NULL;
SELECT zolta.exportsdf('export_smiles_molfiles', 'molfile', 'id', 'smiles.sdf');
SELECT pg_catalog.regexp_count(zolta.filetotext('smiles.sdf'), E'^\\$\\$\\$\\$$', 1, 'n') AS sd_records,
       pg_catalog.regexp_count(zolta.filetotext('smiles.sdf'), E'^M  END$', 1, 'n') AS molfiles;
-- Read back, the file gives the structures that were exported.
CREATE TABLE export_back (mol text, id integer);
SELECT zolta.importsdf('export_back', 'mol', 'id id', pg_catalog.current_setting('data_directory') || '/smiles.sdf');
SELECT b.id, zolta.cansmiles(b.mol) = zolta.cansmiles(s.smiles) AS same_structure
FROM export_back b JOIN export_smiles s ON s.id = b.id ORDER BY b.id;
DROP VIEW export_smiles_molfiles;
DROP TABLE export_smiles, export_odd, export_back;

-- An empty table: an empty SD file, an RD file with its header line only.
CREATE TABLE export_empty (mol text);
SELECT zolta.exportsdf('export_empty', 'mol', NULL, 'empty.sdf');
SELECT pg_catalog.length(zolta.filetotext('empty.sdf')) AS sdf_length;
SELECT zolta.exportrdf('export_empty', 'mol', '', 'empty.rdf');
SELECT zolta.filetotext('empty.rdf');

-- Bad arguments fail before the file is created: the earlier export stays as it was.
CREATE TEMP TABLE exported_before AS SELECT zolta.filetotext('export.sdf') AS content;
SELECT zolta.exportsdf('export_empty', 'mol', NULL, '');
SELECT zolta.exportsdf('export_empty', 'mol', NULL, NULL);
SELECT zolta.exportsdf('', 'mol', NULL, 'export.sdf');
SELECT zolta.exportsdf(NULL, 'mol', NULL, 'export.sdf');
SELECT zolta.exportsdf('export_empty', '', NULL, 'export.sdf');
SELECT zolta.exportsdf('"Export ""mols""; drop"', 'mol', 'id, ID', 'export.sdf');
SELECT zolta.exportsdf('"Export ""mols""; drop"', 'MOL', 'mol', 'export.sdf');
SELECT zolta.exportsdf('"Export ""mols""; drop"', 'mol', 'id cas', 'export.sdf');
SELECT zolta.exportsdf('"Export ""mols""; drop"', 'mol', 'id, no_such_column', 'export.sdf');
SELECT zolta.exportsdf('"Export ""mols""; drop"', 'mol', 'id, cas FROM pg_authid --', 'export.sdf');
SELECT zolta.exportsdf('export_empty; DROP TABLE export_empty', 'mol', NULL, 'export.sdf');
SELECT zolta.exportsdf('a.b.c.d', 'mol', NULL, 'export.sdf');
SELECT zolta.exportsdf('export_empty', 'mol) FROM pg_authid --', NULL, 'export.sdf');
SELECT content = zolta.filetotext('export.sdf') AS untouched FROM exported_before;
SELECT * FROM export_empty;

-- Files that cannot be read or written.
SELECT zolta.filetotext('no_such_file.txt');
SELECT zolta.exportsdf('export_empty', 'mol', NULL, 'no_such_dir/out.sdf');
SELECT zolta.filetotext(NULL) IS NULL AS null_name;

-- Roles without the server-file privileges are refused every file function, and a
-- grant of EXECUTE alone is not enough.
CREATE ROLE zolta_file_user;
GRANT SELECT ON export_empty TO zolta_file_user;
SET ROLE zolta_file_user;
SELECT zolta.filetotext('export.sdf');
SELECT zolta.filetoblob('export.sdf');
SELECT zolta.exportsdf('export_empty', 'mol', NULL, 'by_user.sdf');
SELECT zolta.exportrdf('export_empty', 'mol', NULL, 'by_user.rdf');
RESET ROLE;
GRANT EXECUTE ON FUNCTION zolta.filetotext(text), zolta.filetoblob(text),
    zolta.exportsdf(text, text, text, text), zolta.exportrdf(text, text, text, text) TO zolta_file_user;
SET ROLE zolta_file_user;
SELECT zolta.filetotext('export.sdf');
SELECT zolta.filetoblob('export.sdf');
SELECT zolta.exportsdf('export_empty', 'mol', NULL, 'by_user.sdf');
SELECT zolta.exportrdf('export_empty', 'mol', NULL, 'by_user.rdf');
RESET ROLE;
-- Members of the predefined roles may.
GRANT pg_read_server_files, pg_write_server_files TO zolta_file_user;
SET ROLE zolta_file_user;
SELECT zolta.exportsdf('export_empty', 'mol', NULL, 'by_user.sdf');
SELECT pg_catalog.length(zolta.filetotext('by_user.sdf')) AS by_user_length;
RESET ROLE;
REVOKE pg_read_server_files, pg_write_server_files FROM zolta_file_user;
REVOKE ALL ON FUNCTION zolta.filetotext(text), zolta.filetoblob(text),
    zolta.exportsdf(text, text, text, text), zolta.exportrdf(text, text, text, text) FROM zolta_file_user;
DROP OWNED BY zolta_file_user;
DROP ROLE zolta_file_user;
