-- Biopolymer sequences: the "RNA:", "DNA:", "PEPTIDE:", "IDT:" and "HELM:" inputs convert
-- to V3000 Molfiles of template atoms, and a bad sequence is reported with the reader's
-- error. Sequences and Molfiles with templates are stored and searched as their full
-- structures.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;
\getenv data ZOLTA_TEST_DATA

-- Each input as the number of its template atoms and template groups in the Molfile.
SELECT input,
       (length(mol) - length(replace(mol, 'SEQID=', ''))) / 6 AS template_atoms,
       (length(mol) - length(replace(mol, 'V30 TEMPLATE ', ''))) / 13 AS template_groups
FROM (SELECT input, zolta.molfile(input) AS mol
      FROM (VALUES ('PEPTIDE:ACDE'), ('RNA:ACGU'), ('DNA:AC GT'), ('IDT:ACG'), ('IDT:rA*rC'),
                   ('HELM:PEPTIDE1{A.C.G}$$$$V2.0'), ('HELM:RNA1{R(A)P.R(C)}$$$$V2.0')) AS v(input)) AS t;

-- The reader's errors.
SELECT zolta.checkmolecule('RNA:ACXU') AS bad_letter,
       zolta.checkmolecule('IDT:A*') AS star_at_end,
       zolta.checkmolecule('HELM:PEPTIDE1{A}$$$') AS helm_cut_short;

-- Ala-Gly as a V3000 Molfile of two template atoms with their templates.
CREATE TABLE templated (name text, mol text);
INSERT INTO templated VALUES ('Ala-Gly', $$Ala-Gly
  -VELMOR-01000000002D

  0  0  0  0  0  0  0  0  0  0  0 V3000
M  V30 BEGIN CTAB
M  V30 COUNTS 2 1 0 0 0
M  V30 BEGIN ATOM
M  V30 1 A 0.0 0.0 0.0 0 CLASS=AA SEQID=1 ATTCHORD=(2 2 Br)
M  V30 2 G 3.0 0.0 0.0 0 CLASS=AA SEQID=2 ATTCHORD=(2 1 Al)
M  V30 END ATOM
M  V30 BEGIN BOND
M  V30 1 1 1 2
M  V30 END BOND
M  V30 END CTAB
M  V30 BEGIN TEMPLATE
M  V30 TEMPLATE 1 AA/Ala/A/
M  V30 BEGIN CTAB
M  V30 COUNTS 7 6 3 0 0
M  V30 BEGIN ATOM
M  V30 1 N -1.0 0.0 0.0 0
M  V30 2 C 0.0 0.5 0.0 0
M  V30 3 C 0.0 1.5 0.0 0
M  V30 4 C 1.0 0.0 0.0 0
M  V30 5 O 1.0 -1.0 0.0 0
M  V30 6 O 2.0 0.5 0.0 0
M  V30 7 H -2.0 0.5 0.0 0
M  V30 END ATOM
M  V30 BEGIN BOND
M  V30 1 1 1 2
M  V30 2 1 2 3
M  V30 3 1 2 4
M  V30 4 2 4 5
M  V30 5 1 4 6
M  V30 6 1 1 7
M  V30 END BOND
M  V30 BEGIN SGROUP
M  V30 1 SUP 1 ATOMS=(5 1 2 3 4 5) LABEL=A CLASS=AA SAP=(3 1 7 Al) SAP=(3 4 6 Br)
M  V30 2 SUP 2 ATOMS=(1 6) LABEL=OH CLASS=LGRP
M  V30 3 SUP 3 ATOMS=(1 7) LABEL=H CLASS=LGRP
M  V30 END SGROUP
M  V30 END CTAB
M  V30 TEMPLATE 2 AA/Gly/G/
M  V30 BEGIN CTAB
M  V30 COUNTS 6 5 3 0 0
M  V30 BEGIN ATOM
M  V30 1 N -1.0 0.0 0.0 0
M  V30 2 C 0.0 0.5 0.0 0
M  V30 3 C 1.0 0.0 0.0 0
M  V30 4 O 1.0 -1.0 0.0 0
M  V30 5 O 2.0 0.5 0.0 0
M  V30 6 H -2.0 0.5 0.0 0
M  V30 END ATOM
M  V30 BEGIN BOND
M  V30 1 1 1 2
M  V30 2 1 2 3
M  V30 3 2 3 4
M  V30 4 1 3 5
M  V30 5 1 1 6
M  V30 END BOND
M  V30 BEGIN SGROUP
M  V30 1 SUP 1 ATOMS=(4 1 2 3 4) LABEL=G CLASS=AA SAP=(3 1 6 Al) SAP=(3 3 5 Br)
M  V30 2 SUP 2 ATOMS=(1 5) LABEL=OH CLASS=LGRP
M  V30 3 SUP 3 ATOMS=(1 6) LABEL=H CLASS=LGRP
M  V30 END SGROUP
M  V30 END CTAB
M  V30 END TEMPLATE
M  END
$$);

-- A Molfile with templates converts: the canonical SMILES is that of the full structure,
-- and the Molfile keeps the template atoms and their templates.
SELECT name, zolta.cansmiles(mol) AS cansmiles,
       (length(zolta.molfile(mol)) - length(replace(zolta.molfile(mol), 'SEQID=', ''))) / 6 AS template_atoms,
       (length(zolta.molfile(mol)) - length(replace(zolta.molfile(mol), 'V30 TEMPLATE ', ''))) / 13 AS template_groups
FROM templated;
-- The built-in templates carry the stereo marks of the natural amino acids.
SELECT zolta.cansmiles('PEPTIDE:AG') AS sequence_cansmiles;

-- A template without its base superatom cannot be expanded, and the check says so.
SELECT zolta.checkmolecule(zolta.filetotext(:'data' || '/molfile/templates_v3000.mol')) AS broken_template,
       zolta.checkmolecule(mol) AS whole_templates FROM templated;

-- Sequences and Molfiles with templates in an indexed table are found by fragments of
-- their full structures, through the index and through a sequential scan alike.
CREATE TABLE stored (id integer PRIMARY KEY, mol text);
INSERT INTO stored SELECT 1, mol FROM templated;
INSERT INTO stored VALUES (2, zolta.molfile('PEPTIDE:ACDE')), (3, zolta.molfile('RNA:ACGU')),
                          (4, 'PEPTIDE:GG'), (5, 'CCO'), (6, 'c1ccccc1'),
                          (7, 'HELM:PEPTIDE1{C.G}$$$$V2.0'), (8, zolta.molfile('IDT:ACG'));
CREATE INDEX stored_idx ON stored USING zolta (mol);

CREATE FUNCTION stored_rows(query text, use_index boolean) RETURNS text LANGUAGE plpgsql AS $$
DECLARE
    ids text;
BEGIN
    IF use_index THEN
        SET LOCAL enable_seqscan = off;
        SET LOCAL enable_bitmapscan = off;
    ELSE
        SET LOCAL enable_indexscan = off;
        SET LOCAL enable_bitmapscan = off;
    END IF;
    SELECT string_agg(id::text, ',' ORDER BY id) INTO ids
    FROM stored WHERE mol OPERATOR(zolta.@) ROW(query, '')::zolta.sub;
    RETURN coalesce(ids, '');
END
$$;
SELECT query, stored_rows(query, true) AS index_rows, stored_rows(query, false) AS scan_rows
FROM (VALUES ('CC(N)C(=O)NCC(=O)O'), ('NCC(=O)NCC(=O)O'), ('SCC(N)C=O'), ('OC(=O)CCC(N)C=O'),
             ('OP(=O)(O)OCC1OCCC1'), ('Nc1ncnc2c1ncn2'), ('C(=O)N'), ('CO'), ('c1ccccc1')) AS v(query);
SELECT zolta.cansmiles(mol) AS stored_form FROM stored WHERE id = 2;
