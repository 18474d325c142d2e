-- Biopolymer sequences: the "RNA:", "DNA:", "PEPTIDE:", "IDT:" and "HELM:" inputs convert
-- to V3000 Molfiles of template atoms, and a bad sequence is reported with the reader's
-- error.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;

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
