-- SD and RD export byte layout, names quoted as identifiers, argument checks before the
-- file is created, and the privilege rule of the server-file functions. Relative file
-- names resolve in the cluster's data directory.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;

CREATE TABLE "Export ""mols""; drop" (mol text, id integer, name text, cas text);
INSERT INTO "Export ""mols""; drop" VALUES
    ('CCO', 1, 'ethanol', '64-17-5'),
    (E'benzene\n  handmade\n\n  0  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n', 2, NULL, '71-43-2');

-- Data fields come in name order (cas, id, Name) whatever the list order; the names are
-- written as they stand in the list.
SELECT zolta.exportsdf('public."Export ""mols""; drop"', 'mol', 'id, Name ,cas', 'export.sdf');
SELECT zolta.filetotext('export.sdf');
SELECT zolta.exportrdf('"Export ""mols""; drop"', 'MOL', ' id ', 'export.rdf');
SELECT zolta.filetotext('export.rdf');
SELECT zolta.filetoblob('export.rdf') = pg_catalog.convert_to(zolta.filetotext('export.rdf'), 'UTF8') AS same_bytes;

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
