-- What an export leaves behind: a file every account may read (0644, as COPY TO makes
-- it), no file when the export is refused before its first record, an error naming the
-- table as it was given, and an RD file that importrdf reads back into the same rows.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;

CREATE TABLE outcome_mols (id integer, mol text, name text);
INSERT INTO outcome_mols VALUES (1, zolta.molfile('CCO'), 'ethanol'), (2, zolta.molfile('c1ccccc1'), 'benzene');
CREATE TABLE outcome_smiles (id integer, smiles text);
INSERT INTO outcome_smiles VALUES (1, 'CCO');
CREATE TABLE outcome_empty (id integer, mol text);
CREATE TABLE outcome_files (mode text);

CREATE TABLE outcome_cases (n integer, file text, export text);
INSERT INTO outcome_cases VALUES
    (1, 'outcome.sdf', $$SELECT zolta.exportsdf('outcome_mols', 'mol', 'id, name', 'outcome.sdf')$$),
    (2, 'outcome.rdf', $$SELECT zolta.exportrdf('outcome_mols', 'mol', 'id', 'outcome.rdf')$$),
    (3, 'empty.rdf', $$SELECT zolta.exportrdf('outcome_empty', 'mol', NULL, 'empty.rdf')$$),
    (4, 'first_row.sdf', $$SELECT zolta.exportsdf('outcome_smiles', 'smiles', NULL, 'first_row.sdf')$$),
    (5, 'first_row.rdf', $$SELECT zolta.exportrdf('outcome_smiles', 'smiles', 'id', 'first_row.rdf')$$),
    (6, 'misspelt.sdf', $$SELECT zolta.exportsdf('outcome_Mol', 'mol', NULL, 'misspelt.sdf')$$),
    (7, 'misspelt.rdf', $$SELECT zolta.exportrdf('public.Outcome_Mol', 'mol', NULL, 'misspelt.rdf')$$),
    (8, 'no_column.sdf', $$SELECT zolta.exportsdf('outcome_mols', 'mol', 'id, nme', 'no_column.sdf')$$);

CREATE FUNCTION outcome_run(export text) RETURNS text LANGUAGE plpgsql AS $$
BEGIN
    EXECUTE export;
    RETURN 'written';
EXCEPTION WHEN OTHERS THEN
    RETURN SQLERRM;
END
$$;
CREATE FUNCTION outcome_mode(file text) RETURNS text LANGUAGE plpgsql AS $$
BEGIN
    IF pg_catalog.pg_stat_file(file, true) IS NULL THEN
        RETURN 'no file';
    END IF;
    DELETE FROM outcome_files;
    EXECUTE pg_catalog.format('COPY outcome_files FROM PROGRAM %L', 'stat -c %a ' || file);
    RETURN (SELECT mode FROM outcome_files);
END
$$;
SELECT n, file, outcome_run(export) AS outcome, outcome_mode(file) AS mode FROM outcome_cases ORDER BY n;

-- Read back with the field names it wrote, an RD file gives the rows that were exported
-- when the stored text's own last line feed is left out of the export (the record adds
-- one after the structure).
CREATE TABLE outcome_reactions (id integer, rxn text, name text);
INSERT INTO outcome_reactions VALUES (1, zolta.rxnfile('CC>>CO'), 'oxidation'), (2, zolta.rxnfile('C=C.O>>CCO'), 'hydration'),
    (3, zolta.molfile('c1ccccc1'), 'two words');
CREATE VIEW outcome_reactions_out AS SELECT rtrim(rxn, E'\n') AS rxn, id, name FROM outcome_reactions;
SELECT zolta.exportrdf('outcome_reactions_out', 'rxn', 'id, name', 'reactions.rdf');
CREATE TABLE outcome_reactions_back (LIKE outcome_reactions);
SET client_min_messages = warning;
SELECT zolta.importrdf('outcome_reactions_back', 'rxn', 'id id, name name',
                       pg_catalog.current_setting('data_directory') || '/reactions.rdf');
RESET client_min_messages;
SELECT (SELECT pg_catalog.count(*) FROM outcome_reactions_back) AS rows_back,
       (SELECT pg_catalog.count(*) FROM (SELECT * FROM outcome_reactions EXCEPT SELECT * FROM outcome_reactions_back) d)
           AS lost,
       (SELECT pg_catalog.count(*) FROM (SELECT * FROM outcome_reactions_back EXCEPT SELECT * FROM outcome_reactions) d)
           AS changed;

DROP VIEW outcome_reactions_out;
DROP TABLE outcome_mols, outcome_smiles, outcome_empty, outcome_files, outcome_cases, outcome_reactions, outcome_reactions_back;
DROP FUNCTION outcome_run(text), outcome_mode(text);
