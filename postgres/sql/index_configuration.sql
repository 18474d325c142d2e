-- An index keeps the options it was built with, a sequential scan takes those of the
-- configuration tables at each call. Where the two differ in an option that changes what
-- a search returns (how structures are read, the similarity fingerprint, the tautomer
-- rules of a TAU search), a search through the index refuses, naming the index, the
-- option, both values and the remedy; after a REINDEX the index returns the rows of the
-- sequential scan again. Options that only screen or shape output change nothing.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;
\getenv data ZOLTA_TEST_DATA

CREATE TABLE drift_import (line text, id integer);
SET client_min_messages = warning;
SELECT zolta.importsmiles('drift_import', 'line', 'id', :'data' || '/nci-5k.smi');
RESET client_min_messages;
CREATE TABLE drift (id integer PRIMARY KEY, smiles text);
INSERT INTO drift SELECT id, pg_catalog.split_part(line, E'\t', 1) FROM drift_import;
-- The one four-bonded oxygen of the file is skipped with a WARNING, here and below.
SET client_min_messages = error;
CREATE INDEX drift_idx ON drift USING zolta (smiles);
RESET client_min_messages;

-- The count of a condition through the index (or the refusal, with its hint) and through
-- a sequential scan.
CREATE FUNCTION through_index(condition text) RETURNS text LANGUAGE plpgsql
    SET enable_seqscan = off SET enable_bitmapscan = off SET client_min_messages = error AS $$
DECLARE
    n bigint;
    message text;
    hint text;
BEGIN
    EXECUTE 'SELECT count(*) FROM drift WHERE ' || condition INTO n;
    RETURN n::text;
EXCEPTION WHEN OTHERS THEN
    GET STACKED DIAGNOSTICS message = MESSAGE_TEXT, hint = PG_EXCEPTION_HINT;
    RETURN message || E'\nHINT: ' || hint;
END
$$;
CREATE FUNCTION sequentially(condition text) RETURNS bigint LANGUAGE plpgsql
    SET enable_indexscan = off SET enable_bitmapscan = off SET client_min_messages = error AS $$
DECLARE
    n bigint;
BEGIN
    EXECUTE 'SELECT count(*) FROM drift WHERE ' || condition INTO n;
    RETURN n;
END
$$;
SET enable_seqscan = off;
EXPLAIN (COSTS OFF) SELECT id FROM drift WHERE smiles OPERATOR(zolta.@) (0.3, 1, 'OC(=O)c1ccccc1', 'tanimoto')::zolta.sim;
RESET enable_seqscan;

-- With the options of the build both plans agree.
SELECT through_index(c) AS index_rows, sequentially(c) AS scan_rows
FROM (VALUES ($$smiles OPERATOR(zolta.@) (0.3, 1, 'OC(=O)c1ccccc1', 'tanimoto')::zolta.sim$$),
             ($$smiles OPERATOR(zolta.@) (0.6, 1, 'OC(=O)c1ccccc1', 'tanimoto')::zolta.sim$$),
             ($$smiles OPERATOR(zolta.@) ('O', '')::zolta.sub$$)) AS q(c);

-- Another similarity fingerprint: the similarity search refuses, a substructure search
-- does not depend on it.
BEGIN;
UPDATE zolta.zolta_config SET cvalue = 'ECFP4' WHERE cname = 'SIMILARITY_TYPE';
SELECT through_index($$smiles OPERATOR(zolta.@) (0.3, 1, 'OC(=O)c1ccccc1', 'tanimoto')::zolta.sim$$) AS index_rows,
       sequentially($$smiles OPERATOR(zolta.@) (0.3, 1, 'OC(=O)c1ccccc1', 'tanimoto')::zolta.sim$$) AS scan_rows;
SELECT through_index($$smiles OPERATOR(zolta.@) ('OC(=O)c1ccccc1', '')::zolta.sub$$) AS index_rows;
SET client_min_messages = error;
REINDEX INDEX drift_idx;
RESET client_min_messages;
SELECT through_index(c)::bigint = sequentially(c) AS same_rows
FROM (VALUES ($$smiles OPERATOR(zolta.@) (0.3, 1, 'OC(=O)c1ccccc1', 'tanimoto')::zolta.sim$$)) AS q(c);
ROLLBACK;

-- A larger similarity fingerprint.
BEGIN;
UPDATE zolta.zolta_config SET cvalue = '16' WHERE cname = 'FP_SIM_SIZE';
SELECT through_index($$smiles OPERATOR(zolta.@) (0.6, 1, 'OC(=O)c1ccccc1', 'tanimoto')::zolta.sim$$) AS index_rows,
       sequentially($$smiles OPERATOR(zolta.@) (0.6, 1, 'OC(=O)c1ccccc1', 'tanimoto')::zolta.sim$$) AS scan_rows;
SET client_min_messages = error;
REINDEX INDEX drift_idx;
RESET client_min_messages;
SELECT through_index(c)::bigint = sequentially(c) AS same_rows
FROM (VALUES ($$smiles OPERATOR(zolta.@) (0.6, 1, 'OC(=O)c1ccccc1', 'tanimoto')::zolta.sim$$)) AS q(c);
ROLLBACK;

-- A loader switch decides which rows are read at all: every search type refuses.
BEGIN;
UPDATE zolta.zolta_config SET cvalue = '1' WHERE cname = 'ignore_bad_valence';
SELECT through_index(c) AS index_rows, sequentially(c) AS scan_rows
FROM (VALUES ($$smiles OPERATOR(zolta.@) ('O', '')::zolta.sub$$),
             ($$smiles OPERATOR(zolta.>) '10'::zolta.mass$$)) AS q(c);
SET client_min_messages = error;
REINDEX INDEX drift_idx;
RESET client_min_messages;
SELECT through_index(c)::bigint = sequentially(c) AS same_rows
FROM (VALUES ($$smiles OPERATOR(zolta.@) ('O', '')::zolta.sub$$),
             ($$smiles OPERATOR(zolta.>) '10'::zolta.mass$$)) AS q(c);
ROLLBACK;

-- Two spellings of one option compare as the core takes them: a flag set to 2 is 1, and
-- the spelling that sorts last is the one in force.
BEGIN;
UPDATE zolta.zolta_config SET cvalue = '2' WHERE cname = 'ignore_bad_valence';
SELECT through_index($$smiles OPERATOR(zolta.@) ('O', '')::zolta.sub$$) AS index_rows;
UPDATE zolta.zolta_config SET cvalue = '0' WHERE cname = 'ignore_bad_valence';
INSERT INTO zolta.zolta_config VALUES ('IGNORE-BAD-VALENCE', '1');
SELECT through_index($$smiles OPERATOR(zolta.@) ('O', '')::zolta.sub$$) AS index_rows;
ROLLBACK;

-- The tautomer rules: only a TAU search depends on them.
BEGIN;
UPDATE zolta.zolta_tau_config SET tau_beg = 'N,O' WHERE rule_idx = 1;
SELECT through_index($$smiles OPERATOR(zolta.@) ('O=C1NC=CC=C1', '')::zolta.sub$$) AS plain_search;
SELECT through_index($$smiles OPERATOR(zolta.@) ('O=C1NC=CC=C1', 'TAU R1')::zolta.sub$$) AS tautomer_search;
ROLLBACK;

-- Options that only screen, shape output or serve builds change no result.
BEGIN;
UPDATE zolta.zolta_config SET cvalue = '5' WHERE cname = 'FP_ORD_SIZE';
UPDATE zolta.zolta_config SET cvalue = '2' WHERE cname = 'SUB_SCREENING_MAX_BITS';
UPDATE zolta.zolta_config SET cvalue = '3000' WHERE cname = 'CT_FORMAT_MODE';
UPDATE zolta.zolta_config SET cvalue = '1' WHERE cname = 'reject_invalid_structures';
UPDATE zolta.zolta_config SET cvalue = '1' WHERE cname = 'nthreads';
SELECT through_index(c)::bigint = sequentially(c) AS same_rows
FROM (VALUES ($$smiles OPERATOR(zolta.@) ('c1ccncc1', '')::zolta.sub$$),
             ($$smiles OPERATOR(zolta.@) (0.6, 1, 'OC(=O)c1ccccc1', 'tanimoto')::zolta.sim$$),
             ($$smiles OPERATOR(zolta.@) ('>=', 'C20')::zolta.formula$$)) AS q(c);
ROLLBACK;

-- A relation option counts as the index's value: the configuration must say the same,
-- or the index's option change before a rebuild.
SET client_min_messages = error;
CREATE INDEX drift_lax_idx ON drift USING zolta (smiles) WITH (ignore_bad_valence = 1);
RESET client_min_messages;
DROP INDEX drift_idx;
SELECT through_index($$smiles OPERATOR(zolta.@) ('O', '')::zolta.sub$$) AS index_rows;
BEGIN;
UPDATE zolta.zolta_config SET cvalue = '1' WHERE cname = 'ignore_bad_valence';
SELECT through_index(c)::bigint = sequentially(c) AS same_rows
FROM (VALUES ($$smiles OPERATOR(zolta.@) ('O', '')::zolta.sub$$)) AS q(c);
ROLLBACK;

DROP TABLE drift, drift_import;
DROP FUNCTION through_index(text), sequentially(text);
