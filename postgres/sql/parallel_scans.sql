-- Every function that reads one value per call is PARALLEL SAFE: a worker builds its own
-- sessions and reads the configuration under the statement's snapshot. A parallel
-- sequential scan that calls them returns the rows and values of the serial plan. The
-- profiling functions and the key check keep backend state (RESTRICTED); the imports,
-- exports, index statistics (which set pending bits) and internal helpers write (UNSAFE).
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;
\getenv data ZOLTA_TEST_DATA

SELECT p.proparallel, pg_catalog.string_agg(DISTINCT p.proname, ', ' ORDER BY p.proname) AS functions
FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
WHERE n.nspname = 'zolta' AND p.prorettype <> 'trigger'::regtype AND p.prorettype <> 'event_trigger'::regtype
GROUP BY p.proparallel ORDER BY p.proparallel;

CREATE TABLE par_import (line text, id integer);
SET client_min_messages = warning;
SELECT zolta.importsmiles('par_import', 'line', 'id', :'data' || '/nci-5k.smi');
RESET client_min_messages;
CREATE TABLE par (id integer PRIMARY KEY, smiles text, rxn text);
INSERT INTO par SELECT id, pg_catalog.split_part(line, E'\t', 1),
                       pg_catalog.split_part(line, E'\t', 1) || '>>' || pg_catalog.split_part(line, E'\t', 1)
FROM par_import WHERE id <= 1000;
ANALYZE par;

-- The values of every row, and the rows of every search, in one query.
CREATE VIEW par_values AS
SELECT id, zolta.cansmiles(smiles) AS cansmiles, zolta.gross(smiles) AS gross,
       round(zolta.getmass(smiles)::numeric, 3) AS mass, zolta.inchikey(zolta.inchi(smiles, '')) AS inchikey,
       pg_catalog.md5(zolta.fingerprint(smiles, 'sim')) AS fingerprint, zolta.checkmolecule(smiles) AS check,
       round(zolta.getsimilarity(smiles, 'c1ccccc1O', 'tanimoto')::numeric, 4) AS similarity,
       zolta.rsmiles(rxn) AS rsmiles,
       smiles OPERATOR(zolta.@) ('c1ccccc1', '')::zolta.sub AS sub,
       smiles OPERATOR(zolta.@) ('[OX2H]c', '')::zolta.smarts AS smarts,
       smiles OPERATOR(zolta.@) ('CC1=CC(=O)C=CC1=O', '')::zolta.exact AS exact,
       smiles OPERATOR(zolta.@) ('>=', 'C10')::zolta.formula AS formula,
       smiles OPERATOR(zolta.<) '200'::zolta.mass AS light,
       smiles OPERATOR(zolta.@) (0.4, 1, 'c1ccccc1O', '')::zolta.sim AS alike,
       rxn OPERATOR(zolta.@) ('c1ccccc1>>', '')::zolta.rsub AS rsub
FROM par;

-- The digest of every value of every row (a sum, which the workers can take in parts);
-- the counts of the searches.
CREATE VIEW par_digest AS
SELECT count(*) AS rows, sum(pg_catalog.hashtext(v::text)::bigint) AS digest,
       count(*) FILTER (WHERE sub) AS sub, count(*) FILTER (WHERE smarts) AS smarts,
       count(*) FILTER (WHERE exact) AS exact, count(*) FILTER (WHERE formula) AS formula,
       count(*) FILTER (WHERE light) AS light, count(*) FILTER (WHERE alike) AS alike,
       count(*) FILTER (WHERE rsub) AS rsub
FROM par_values v;

SET client_min_messages = error;
SET max_parallel_workers_per_gather = 0;
CREATE TABLE par_serial AS SELECT * FROM par_digest;
-- Parallel: two workers and the leader share the rows; the leader in parallel mode too.
SET max_parallel_workers_per_gather = 2;
SET parallel_setup_cost = 0;
SET parallel_tuple_cost = 0;
SET min_parallel_table_scan_size = 0;
SELECT pg_catalog.set_config(CASE WHEN pg_catalog.current_setting('server_version_num')::integer >= 160000
                                  THEN 'debug_parallel_query' ELSE 'force_parallel_mode' END, 'on', false) AS forced;
EXPLAIN (COSTS OFF) SELECT * FROM par_digest;
SELECT p.rows, p.digest = s.digest AS same_values,
       (p.sub, p.smarts, p.exact, p.formula, p.light, p.alike, p.rsub) =
       (s.sub, s.smarts, s.exact, s.formula, s.light, s.alike, s.rsub) AS same_rows,
       p.sub, p.smarts, p.exact, p.formula, p.light, p.alike, p.rsub
FROM par_digest p, par_serial s;
RESET client_min_messages;
RESET max_parallel_workers_per_gather;
RESET parallel_setup_cost;
RESET parallel_tuple_cost;
RESET min_parallel_table_scan_size;
SELECT pg_catalog.set_config(CASE WHEN pg_catalog.current_setting('server_version_num')::integer >= 160000
                                  THEN 'debug_parallel_query' ELSE 'force_parallel_mode' END, 'off', false) AS forced;

DROP VIEW par_digest, par_values;
DROP TABLE par, par_import, par_serial;
