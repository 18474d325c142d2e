-- Rows and options that once stopped a statement or flooded the client: long sequences are
-- indexed, the relation options that size fingerprints and start threads are refused
-- outside what a build can do, an SD record with an over-long line is one record, and a
-- warning quotes only the head of a long name.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;
\getenv data ZOLTA_TEST_DATA

-- Sequences of ten thousand residues: built into an index and inserted into one, and
-- found by it.
CREATE TABLE lr_seqs (id int, s text);
INSERT INTO lr_seqs VALUES (1, 'RNA:' || repeat('ACGU', 2500)), (2, 'CCO'),
                           (3, 'PEPTIDE:' || repeat('ACDEFGHIKLMNPQRSTVWY', 500));
CREATE INDEX lr_seqs_idx ON lr_seqs USING zolta (s);
INSERT INTO lr_seqs VALUES (4, 'DNA:' || repeat('ACGT', 2500));
SET enable_seqscan = off;
SELECT string_agg(id::text, ',' ORDER BY id) AS with_ethanol
FROM lr_seqs WHERE s OPERATOR(zolta.@) ROW('CCO', '')::zolta.sub;
RESET enable_seqscan;

-- Fingerprint sizes that no section can hold and more threads than the machine runs
-- are refused by name and range (the range of nthreads depends on the machine).
CREATE TABLE lr_opts (s text);
CREATE INDEX lr_opts_ord ON lr_opts USING zolta (s) WITH (fp_ord_size = 2000000000);
CREATE INDEX lr_opts_sim ON lr_opts USING zolta (s) WITH (fp_sim_size = 1000);
\set VERBOSITY terse
CREATE INDEX lr_opts_threads ON lr_opts USING zolta (s) WITH (nthreads = 100000);
\set VERBOSITY default
CREATE INDEX lr_opts_one ON lr_opts USING zolta (s) WITH (nthreads = 1);

-- An SD record with a data line of three times the line limit is one record that cannot
-- be read (a row of NULLs with its WARNING), and the record after it is imported: the
-- rest of the long line does not come out as records of its own.
\set longsdf :data '/../long_line.sdf'
SELECT lo_from_bytea(0, convert_to(
           E'long\n  -VELMOR-\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n'
           || E'    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n'
           || E'M  END\n> <NOTE>\n' || repeat('x', 3 * 1048576) || E'\n\n$$$$\n'
           || E'next\n  -VELMOR-\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n'
           || E'    0.0000    0.0000    0.0000 N   0  0  0  0  0  0  0  0  0  0  0  0\n'
           || E'M  END\n> <NOTE>\nshort\n\n$$$$\n', 'UTF8')) AS longsdf_object \gset
SELECT lo_export(:longsdf_object, :'longsdf') AS exported, lo_unlink(:longsdf_object) AS unlinked;
CREATE TABLE lr_import (mol text, note text);
SELECT zolta.importsdf('lr_import', 'mol', 'NOTE note', :'longsdf');
SELECT zolta.gross(mol), note FROM lr_import;

-- The warning about a target names it by the first 60 bytes of its name line.
SELECT zolta._rsub_internal('C>>', 'DNA:' || repeat('A ', 400000), '');

DROP TABLE lr_seqs, lr_opts, lr_import;
