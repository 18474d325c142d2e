-- Index scans of zolta indexes: every search type gives through the index exactly the
-- rows that a sequential scan gives (compared both ways with EXCEPT), the plan shows the
-- index, rescans with new keys start over, PL/pgSQL loops and scrollable cursors read
-- index scans, and a query the core refuses ends the statement.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;
\getenv data ZOLTA_TEST_DATA

-- 300 NCI molecules, among them salts, charges and stereo marks.
CREATE TABLE search_import (line text, id integer);
SET client_min_messages = warning;
SELECT zolta.importsmiles('search_import', 'line', 'id', :'data' || '/nci-5k.smi');
RESET client_min_messages;
CREATE TABLE mols (id integer PRIMARY KEY, smiles text);
INSERT INTO mols SELECT id, pg_catalog.split_part(line, E'\t', 1) FROM search_import WHERE id <= 300;
CREATE INDEX mols_idx ON mols USING zolta (smiles);

-- Reactions made of neighbouring molecules, and the reaction samples.
CREATE TABLE reacts (id integer PRIMARY KEY, rsmiles text);
INSERT INTO reacts SELECT a.id, a.smiles || '.' || c.smiles || '>>' || b.smiles
    FROM mols a JOIN mols b ON b.id = a.id + 1 JOIN mols c ON c.id = a.id + 2 WHERE a.id <= 150;
CREATE TABLE reaction_samples (line text);
\set samples :data '/reaction/samples.rsmi'
COPY reaction_samples FROM :'samples';
INSERT INTO reacts SELECT 1000 + row_number() OVER (), line FROM reaction_samples;
CREATE INDEX reacts_idx ON reacts USING zolta (rsmiles zolta.reaction_text_ops);

-- The rows of a condition through the index and through a sequential scan.
CREATE FUNCTION index_rows(tab text, condition text) RETURNS SETOF integer LANGUAGE plpgsql
    SET enable_seqscan = off SET enable_bitmapscan = off AS $$
BEGIN
    RETURN QUERY EXECUTE pg_catalog.format('SELECT id FROM %I WHERE %s', tab, condition);
END
$$;
CREATE FUNCTION scan_rows(tab text, condition text) RETURNS SETOF integer LANGUAGE plpgsql
    SET enable_indexscan = off SET enable_bitmapscan = off AS $$
BEGIN
    RETURN QUERY EXECUTE pg_catalog.format('SELECT id FROM %I WHERE %s', tab, condition);
END
$$;
CREATE FUNCTION uses_index(tab text, condition text) RETURNS boolean LANGUAGE plpgsql
    SET enable_seqscan = off SET enable_bitmapscan = off AS $$
DECLARE
    line text;
BEGIN
    FOR line IN EXECUTE pg_catalog.format('EXPLAIN (COSTS OFF) SELECT id FROM %I WHERE %s', tab, condition) LOOP
        IF line LIKE '%Index Scan using ' || tab || '_idx%' THEN
            RETURN true;
        END IF;
    END LOOP;
    RETURN false;
END
$$;
-- Hits, and the rows that only one of the two paths gives.
CREATE FUNCTION compare_rows(tab text, condition text,
                             OUT hits bigint, OUT index_only bigint, OUT scan_only bigint, OUT indexed boolean)
    LANGUAGE sql AS $$
    SELECT (SELECT pg_catalog.count(*) FROM index_rows(tab, condition)),
           (SELECT pg_catalog.count(*) FROM (SELECT * FROM index_rows(tab, condition)
                                             EXCEPT SELECT * FROM scan_rows(tab, condition)) d),
           (SELECT pg_catalog.count(*) FROM (SELECT * FROM scan_rows(tab, condition)
                                             EXCEPT SELECT * FROM index_rows(tab, condition)) d),
           uses_index(tab, condition)
$$;

EXPLAIN (COSTS OFF) SELECT id FROM mols WHERE smiles OPERATOR(zolta.@) ROW('c1ccccc1', '')::zolta.sub;

-- Every molecule strategy: substructure (also tautomer), exact (also TAU), SMARTS, gross
-- formula, both mass bounds alone and together, similarity.
SET client_min_messages = error;
SELECT c AS condition, r.*
FROM (VALUES
    ($$smiles OPERATOR(zolta.@) ROW('c1ccccc1', '')::zolta.sub$$),
    ($$smiles OPERATOR(zolta.@) ROW('C(=O)O', '')::zolta.sub$$),
    ($$smiles OPERATOR(zolta.@) ROW('Cl', '')::zolta.sub$$),
    ($$smiles OPERATOR(zolta.@) ROW('[N+](=O)[O-]', '')::zolta.sub$$),
    ($$smiles OPERATOR(zolta.@) ROW('O=C1C=CC(=O)C=C1', 'TAU')::zolta.sub$$),
    ($$smiles OPERATOR(zolta.@) ROW('CC1=CC(=O)C=CC1=O', '')::zolta.exact$$),
    ($$smiles OPERATOR(zolta.@) ROW('OC1=C(Cl)C=C(C=C1[N+]([O-])=O)[N+]([O-])=O', '')::zolta.exact$$),
    ($$smiles OPERATOR(zolta.@) ROW('CC1=CC(=O)C=CC1=O', 'TAU')::zolta.exact$$),
    ($$smiles OPERATOR(zolta.@) ROW('[#6]~[#7]', '')::zolta.smarts$$),
    ($$smiles OPERATOR(zolta.@) ROW('[OX2H]c', '')::zolta.smarts$$),
    ($$smiles OPERATOR(zolta.@) ROW('[Cl,Br]', '')::zolta.smarts$$),
    ($$smiles OPERATOR(zolta.@) ROW('>=', 'C6 H6')::zolta.formula$$),
    ($$smiles OPERATOR(zolta.@) ROW('<=', 'C10 H20 N5 O5 S2 P1')::zolta.formula$$),
    ($$smiles OPERATOR(zolta.@) ROW('=', 'C7 H6 O2')::zolta.formula$$),
    ($$smiles OPERATOR(zolta.@) ROW('>=', 'Cl')::zolta.formula$$),
    ($$smiles OPERATOR(zolta.<) '200'::zolta.mass$$),
    ($$smiles OPERATOR(zolta.>) '300.5'::zolta.mass$$),
    ($$smiles OPERATOR(zolta.>) '150'::zolta.mass AND smiles OPERATOR(zolta.<) '250'::zolta.mass$$),
    ($$smiles OPERATOR(zolta.@) ROW(0.3, 1, 'c1ccccc1O', '')::zolta.sim$$),
    ($$smiles OPERATOR(zolta.@) ROW(0.9, 1, 'CC1=CC(=O)C=CC1=O', '')::zolta.sim$$),
    ($$smiles OPERATOR(zolta.@) ROW(0, 0.2, 'CC1=CC(=O)C=CC1=O', '')::zolta.sim$$),
    ($$smiles OPERATOR(zolta.@) ROW(0.3, 0.7, 'c1ccccc1N', 'tversky 0.9 0.1')::zolta.sim$$),
    ($$smiles OPERATOR(zolta.@) ROW(0.4, 1, 'c1ccccc1C(=O)O', 'euclid-sub')::zolta.sim$$)
) AS v(c), LATERAL compare_rows('mols', c) r;

-- Every reaction strategy.
SELECT c AS condition, r.*
FROM (VALUES
    ($$rsmiles OPERATOR(zolta.@) ROW('c1ccccc1>>', '')::zolta.rsub$$),
    ($$rsmiles OPERATOR(zolta.@) ROW('>>C(=O)O', '')::zolta.rsub$$),
    ($$rsmiles OPERATOR(zolta.@) ROW('C>>C', '')::zolta.rsub$$),
    ($$rsmiles OPERATOR(zolta.@) ROW('[#6]>>[#7]', '')::zolta.rsmarts$$),
    ($$rsmiles OPERATOR(zolta.@) ROW('[Cl]>>[N+]', '')::zolta.rsmarts$$),
    ($$rsmiles OPERATOR(zolta.@) ROW('CC>>CC', '')::zolta.rexact$$),
    ($$rsmiles OPERATOR(zolta.@) ROW('C1CC1>>C1C=CCCCCC1', '')::zolta.rexact$$)
) AS v(c), LATERAL compare_rows('reacts', c) r;

-- The block selection is the index's alone: on this one-section index, section 1 of 1 is
-- the whole index, and the options after the ';' are the matching options.
SELECT kind, index_options, scan_options,
       (SELECT pg_catalog.count(*) FROM index_rows(tab, pg_catalog.format(condition, index_options))) AS hits,
       (SELECT pg_catalog.count(*) FROM (SELECT * FROM index_rows(tab, pg_catalog.format(condition, index_options))
                                         EXCEPT SELECT * FROM scan_rows(tab, pg_catalog.format(condition, scan_options))) d)
           AS index_only,
       (SELECT pg_catalog.count(*) FROM (SELECT * FROM scan_rows(tab, pg_catalog.format(condition, scan_options))
                                         EXCEPT SELECT * FROM index_rows(tab, pg_catalog.format(condition, index_options))) d)
           AS scan_only
FROM (VALUES
    ('sub', 'mols', $$smiles OPERATOR(zolta.@) ROW('c1ccccc1', %L)::zolta.sub$$, 'B_ID 1', ''),
    ('sub', 'mols', $$smiles OPERATOR(zolta.@) ROW('c1ccccc1', %L)::zolta.sub$$, 'b_id 1 B_COUNT 1;', ''),
    ('sub', 'mols', $$smiles OPERATOR(zolta.@) ROW('O=C1C=CC(=O)C=C1', %L)::zolta.sub$$, ' B_COUNT 1 B_ID 1 ;TAU', 'TAU'),
    ('smarts', 'mols', $$smiles OPERATOR(zolta.@) ROW('[Cl,Br]', %L)::zolta.smarts$$, 'B_ID 1', ''),
    ('sim', 'mols', $$smiles OPERATOR(zolta.@) ROW(0.3, 1, 'c1ccccc1O', %L)::zolta.sim$$, 'B_ID 1;tanimoto', 'tanimoto'),
    ('rsub', 'reacts', $$rsmiles OPERATOR(zolta.@) ROW('Cl>>', %L)::zolta.rsub$$, 'B_ID 1;', '')
) AS v(kind, tab, condition, index_options, scan_options);
RESET client_min_messages;

-- A query whose similarity fingerprint has no bit is similar to nothing, on both paths.
SELECT pg_catalog.count(*) AS empty_query_hits FROM index_rows('mols', $$smiles OPERATOR(zolta.@) ROW(0, 1, '[H][H]', '')::zolta.sim$$);
SELECT pg_catalog.count(*) AS empty_query_hits FROM scan_rows('mols', $$smiles OPERATOR(zolta.@) ROW(0, 1, '[H][H]', '')::zolta.sim$$);

-- Rescans with new keys: the inner index scan of a nested loop over queries, once per
-- query. Every molecule finds itself by exact search, and the pairs equal those of the
-- sequential scan.
CREATE TABLE exact_pairs_index AS
    SELECT q.id AS query, t.id AS target FROM mols q CROSS JOIN LATERAL (
        SELECT id FROM index_rows('mols', pg_catalog.format('smiles OPERATOR(zolta.@) ROW(%L, %L)::zolta.exact', q.smiles, ''))
    ) t(id) WHERE q.id <= 40;
CREATE TABLE exact_pairs_scan AS
    SELECT q.id AS query, t.id AS target FROM mols q CROSS JOIN LATERAL (
        SELECT id FROM scan_rows('mols', pg_catalog.format('smiles OPERATOR(zolta.@) ROW(%L, %L)::zolta.exact', q.smiles, ''))
    ) t(id) WHERE q.id <= 40;
SELECT pg_catalog.count(*) AS pairs, pg_catalog.count(*) FILTER (WHERE query = target) AS self_hits
FROM exact_pairs_index;
SELECT (SELECT pg_catalog.count(*) FROM (TABLE exact_pairs_index EXCEPT TABLE exact_pairs_scan) d) AS index_only,
       (SELECT pg_catalog.count(*) FROM (TABLE exact_pairs_scan EXCEPT TABLE exact_pairs_index) d) AS scan_only;

-- The same in one plan: a nested loop whose inner side is the index scan, rescanned with
-- the keys of each outer row.
CREATE TABLE sub_queries (q text);
INSERT INTO sub_queries VALUES ('c1ccccc1'), ('C(=O)O'), ('Cl'), ('N'), ('S');
SET enable_seqscan = off;
SET enable_bitmapscan = off;
SET enable_hashjoin = off;
SET enable_mergejoin = off;
EXPLAIN (COSTS OFF) SELECT s.q, m.id FROM sub_queries s JOIN mols m ON m.smiles OPERATOR(zolta.@) ROW(s.q, '')::zolta.sub;
CREATE TABLE loop_index AS
    SELECT s.q, m.id FROM sub_queries s JOIN mols m ON m.smiles OPERATOR(zolta.@) ROW(s.q, '')::zolta.sub;
RESET enable_seqscan;
RESET enable_bitmapscan;
RESET enable_hashjoin;
RESET enable_mergejoin;
SET enable_indexscan = off;
CREATE TABLE loop_scan AS
    SELECT s.q, m.id FROM sub_queries s JOIN mols m ON m.smiles OPERATOR(zolta.@) ROW(s.q, '')::zolta.sub;
RESET enable_indexscan;
SELECT q, pg_catalog.count(*) AS hits FROM loop_index GROUP BY q ORDER BY q;
SELECT (SELECT pg_catalog.count(*) FROM (TABLE loop_index EXCEPT TABLE loop_scan) d) AS index_only,
       (SELECT pg_catalog.count(*) FROM (TABLE loop_scan EXCEPT TABLE loop_index) d) AS scan_only;

-- Similarity keys in a nested loop: the rows of each rescan are those of its own key, also
-- when the inner side stops after its first row, so that rows found for one key are still
-- at hand when the next key comes.
CREATE TABLE sim_queries (q text);
INSERT INTO sim_queries VALUES ('c1ccccc1O'), ('CC1=CC(=O)C=CC1=O'), ('c1ccccc1N'), ('c1ccccc1C(=O)O'), ('CCCCCC');
SET enable_seqscan = off;
SET enable_bitmapscan = off;
SET enable_hashjoin = off;
SET enable_mergejoin = off;
CREATE TABLE sim_loop_index AS
    SELECT s.q, m.id FROM sim_queries s JOIN mols m ON m.smiles OPERATOR(zolta.@) ROW(0.3, 1, s.q, '')::zolta.sim;
EXPLAIN (COSTS OFF) SELECT s.q, t.id FROM sim_queries s CROSS JOIN LATERAL (
        SELECT m.id FROM mols m WHERE m.smiles OPERATOR(zolta.@) ROW(0.3, 1, s.q, '')::zolta.sim LIMIT 1) t;
CREATE TABLE sim_first_index AS
    SELECT s.q, t.id FROM sim_queries s CROSS JOIN LATERAL (
        SELECT m.id FROM mols m WHERE m.smiles OPERATOR(zolta.@) ROW(0.3, 1, s.q, '')::zolta.sim LIMIT 1) t;
RESET enable_seqscan;
RESET enable_bitmapscan;
RESET enable_hashjoin;
RESET enable_mergejoin;
SET enable_indexscan = off;
CREATE TABLE sim_loop_scan AS
    SELECT s.q, m.id FROM sim_queries s JOIN mols m ON m.smiles OPERATOR(zolta.@) ROW(0.3, 1, s.q, '')::zolta.sim;
RESET enable_indexscan;
SELECT q, pg_catalog.count(*) AS hits FROM sim_loop_index GROUP BY q ORDER BY q;
SELECT (SELECT pg_catalog.count(*) FROM (TABLE sim_loop_index EXCEPT TABLE sim_loop_scan) d) AS index_only,
       (SELECT pg_catalog.count(*) FROM (TABLE sim_loop_scan EXCEPT TABLE sim_loop_index) d) AS scan_only,
       (SELECT pg_catalog.count(*) FROM sim_first_index) AS first_rows,
       (SELECT pg_catalog.count(*) FROM (TABLE sim_first_index EXCEPT TABLE sim_loop_scan) d) AS first_not_similar;

-- A NULL operand reaching the scan at run time (here from the outer side of a nested
-- loop): the strict operators are never true for it, so it adds no rows.
SET enable_seqscan = off;
SET enable_bitmapscan = off;
SET enable_hashjoin = off;
SET enable_mergejoin = off;
SELECT pg_catalog.count(*) AS cl_hits
FROM (VALUES (NULL::zolta.sub), (ROW('Cl', '')::zolta.sub)) k(key) JOIN mols m ON m.smiles OPERATOR(zolta.@) k.key;
SELECT pg_catalog.count(*) AS light_hits
FROM (VALUES (NULL::zolta.mass), ('200'::zolta.mass)) k(bound) JOIN mols m ON m.smiles OPERATOR(zolta.<) k.bound;
SELECT pg_catalog.count(*) AS rexact_hits
FROM (VALUES (NULL::zolta.rexact), (ROW('CC>>CC', '')::zolta.rexact)) k(key) JOIN reacts r ON r.rsmiles OPERATOR(zolta.@) k.key;
RESET enable_seqscan;
RESET enable_bitmapscan;
RESET enable_hashjoin;
RESET enable_mergejoin;

-- PL/pgSQL reads index scans row by row while its loop body runs SQL of its own: exact,
-- gross-formula and mass searches (the mass search spans several fetched batches).
CREATE TABLE loop_log (id integer, seen bigint);
CREATE FUNCTION log_rows(condition text) RETURNS bigint LANGUAGE plpgsql
    SET enable_seqscan = off SET enable_bitmapscan = off AS $$
DECLARE
    r record;
    n bigint := 0;
BEGIN
    DELETE FROM loop_log;
    FOR r IN EXECUTE 'SELECT id FROM mols WHERE ' || condition LOOP
        INSERT INTO loop_log SELECT r.id, pg_catalog.count(*) FROM loop_log;
        n := n + 1;
    END LOOP;
    RETURN n;
END
$$;
SELECT log_rows($$smiles OPERATOR(zolta.@) ROW('CC1=CC(=O)C=CC1=O', '')::zolta.exact$$) AS exact_rows;
SELECT log_rows($$smiles OPERATOR(zolta.@) ROW('>=', 'C6 H6')::zolta.formula$$) AS gross_rows,
       (SELECT pg_catalog.count(*) FROM scan_rows('mols', $$smiles OPERATOR(zolta.@) ROW('>=', 'C6 H6')::zolta.formula$$)) AS expected;
SELECT log_rows($$smiles OPERATOR(zolta.>) '0'::zolta.mass$$) AS mass_rows,
       (SELECT pg_catalog.count(*) FROM mols) AS table_rows;
SELECT pg_catalog.count(DISTINCT id) = pg_catalog.count(*) AS each_once FROM loop_log;
DO $$
DECLARE
    r record;
    found_rows integer := 0;
BEGIN
    SET LOCAL enable_seqscan = off;
    FOR r IN SELECT id FROM mols WHERE smiles OPERATOR(zolta.@) ROW('CC1=CC(=O)C=CC1=O', '')::zolta.exact LOOP
        PERFORM pg_catalog.count(*) FROM mols WHERE smiles OPERATOR(zolta.<) '100'::zolta.mass;
        found_rows := found_rows + 1;
    END LOOP;
    RAISE NOTICE 'exact search in PL/pgSQL: % rows', found_rows;
END
$$;

-- A SCROLL cursor: the scan itself only moves forward, so the plan reads it through a
-- materialisation and backward fetches give the rows already read, in reverse.
BEGIN;
SET LOCAL enable_seqscan = off;
SET LOCAL enable_bitmapscan = off;
EXPLAIN (COSTS OFF) DECLARE c SCROLL CURSOR FOR SELECT id FROM mols WHERE smiles OPERATOR(zolta.@) ROW('Cl', '')::zolta.sub;
DECLARE c SCROLL CURSOR FOR SELECT id FROM mols WHERE smiles OPERATOR(zolta.@) ROW('Cl', '')::zolta.sub;
CREATE TEMP TABLE forward_rows AS SELECT id FROM mols WHERE smiles OPERATOR(zolta.@) ROW('Cl', '')::zolta.sub;
FETCH 4 FROM c;
FETCH BACKWARD 2 FROM c;
FETCH LAST FROM c;
FETCH ABSOLUTE 2 FROM c;
CLOSE c;
SELECT pg_catalog.min(id) AS first_forward, pg_catalog.max(id) AS last_forward FROM forward_rows;
COMMIT;

-- Inserts after the build are found, on every path.
INSERT INTO mols VALUES (100001, 'c1ccccc1C(=O)OCC'), (100002, 'CC1=CC(=O)C=CC1=O'), (100003, 'O=C1NC=CC=C1');
SELECT c AS condition, r.*
FROM (VALUES
    ($$smiles OPERATOR(zolta.@) ROW('c1ccccc1C(=O)O', '')::zolta.sub$$),
    ($$smiles OPERATOR(zolta.@) ROW('CC1=CC(=O)C=CC1=O', '')::zolta.exact$$),
    ($$smiles OPERATOR(zolta.@) ROW('=', 'C9 H10 O2')::zolta.formula$$),
    ($$smiles OPERATOR(zolta.@) ROW('O=C1NC=CC=C1', 'TAU')::zolta.exact$$)
) AS v(c), LATERAL compare_rows('mols', c) r;

-- A role that may only read the indexed table searches through the index, the shadow
-- tables included; an operator of its own earlier in search_path changes nothing.
CREATE ROLE index_search_reader;
GRANT SELECT ON mols TO index_search_reader;
CREATE SCHEMA reader_schema AUTHORIZATION index_search_reader;
SET ROLE index_search_reader;
CREATE FUNCTION reader_schema.greater_equal(integer, integer) RETURNS boolean LANGUAGE plpgsql AS $$
BEGIN
    RAISE EXCEPTION 'the reader''s own operator was called';
END
$$;
CREATE OPERATOR reader_schema.>= (LEFTARG = integer, RIGHTARG = integer, FUNCTION = reader_schema.greater_equal);
SET search_path = reader_schema, pg_catalog, public;
SET enable_seqscan = off;
SET enable_bitmapscan = off;
SELECT pg_catalog.count(*) AS exact_hits FROM public.mols
    WHERE smiles OPERATOR(zolta.@) ROW('CC1=CC(=O)C=CC1=O', '')::zolta.exact;
SELECT pg_catalog.count(*) AS gross_hits FROM public.mols
    WHERE smiles OPERATOR(zolta.@) ROW('>=', 'C6 H6')::zolta.formula;
SELECT pg_catalog.count(*) AS mass_hits FROM public.mols WHERE smiles OPERATOR(zolta.<) '200'::zolta.mass;
SELECT pg_catalog.count(*) AS sub_hits FROM public.mols WHERE smiles OPERATOR(zolta.@) ROW('Cl', '')::zolta.sub;
RESET enable_seqscan;
RESET enable_bitmapscan;
RESET search_path;
RESET ROLE;
DROP SCHEMA reader_schema CASCADE;
REVOKE SELECT ON mols FROM index_search_reader;
DROP ROLE index_search_reader;

-- Refused queries and keys end the statement.
SET enable_seqscan = off;
SET enable_bitmapscan = off;
SELECT pg_catalog.count(*) FROM mols WHERE smiles OPERATOR(zolta.@) ROW('C1CC', '')::zolta.sub;
SELECT pg_catalog.count(*) FROM mols WHERE smiles OPERATOR(zolta.@) ROW('c1ccccc1', 'NO_SUCH_OPTION')::zolta.sub;
SELECT pg_catalog.count(*) FROM mols WHERE smiles OPERATOR(zolta.@) ROW('c1ccccc1', 'B_ID 2')::zolta.sub;
SELECT pg_catalog.count(*) FROM mols WHERE smiles OPERATOR(zolta.@) ROW('c1ccccc1', 'B_ID 1 B_COUNT 2;')::zolta.sub;
SELECT pg_catalog.count(*) FROM mols WHERE smiles OPERATOR(zolta.@) ROW('c1ccccc1', 'B_ID 0')::zolta.sub;
SELECT pg_catalog.count(*) FROM mols WHERE smiles OPERATOR(zolta.@) ROW('c1ccccc1', 'FOO;')::zolta.sub;
SELECT pg_catalog.count(*) FROM mols WHERE smiles OPERATOR(zolta.@) ROW('c1ccccc1', '')::zolta.sub
                                   AND smiles OPERATOR(zolta.@) ROW('Cl', '')::zolta.sub;
-- An empty similarity range is no refusal: no score lies within it.
SELECT pg_catalog.count(*) FROM mols WHERE smiles OPERATOR(zolta.@) ROW(0.9, 0.8, 'c1ccccc1', '')::zolta.sim;
SELECT pg_catalog.count(*) FROM reacts WHERE rsmiles OPERATOR(zolta.@) ROW('not a query', '')::zolta.rsub;
SELECT pg_catalog.count(*) FROM reacts WHERE rsmiles OPERATOR(zolta.@) ROW('CC>>CC', '')::zolta.rexact
                                   AND rsmiles OPERATOR(zolta.@) ROW('C>>', '')::zolta.rsub;
RESET enable_seqscan;
RESET enable_bitmapscan;

-- search_path is left as it was by every scan.
SHOW search_path;

-- Similarity bounds at the edges: a bound equal to a molecule's own score with the query
-- keeps that molecule on both paths, from below and from above.
SELECT m.id, r_low.hits AS from_score, r_low.index_only + r_low.scan_only AS from_score_differing,
       r_high.hits AS up_to_score, r_high.index_only + r_high.scan_only AS up_to_score_differing
FROM mols m CROSS JOIN LATERAL (SELECT zolta.getsimilarity(m.smiles, 'c1ccccc1C(=O)O', '') AS score) s,
     LATERAL compare_rows('mols', pg_catalog.format('smiles OPERATOR(zolta.@) ROW(%s, 1, %L, %L)::zolta.sim',
                                                    s.score, 'c1ccccc1C(=O)O', '')) r_low,
     LATERAL compare_rows('mols', pg_catalog.format('smiles OPERATOR(zolta.@) ROW(0, %s, %L, %L)::zolta.sim',
                                                    s.score, 'c1ccccc1C(=O)O', '')) r_high
WHERE m.id IN (3, 10, 25, 50, 77, 120, 200) ORDER BY m.id;

-- Mass bounds at the edges: a bound equal to a molecule's own mass (as the match functions
-- compute it, a float) leaves that molecule out on both paths.
CREATE TABLE light (id integer PRIMARY KEY, smiles text);
INSERT INTO light VALUES (1, '[H][H]'), (2, '[Li]'), (3, 'B'), (4, 'C'), (5, 'N'), (6, 'O'), (7, 'CC'),
    (8, 'c1ccccc1'), (9, 'ClC(Cl)Cl'), (10, '[Na+].[Cl-]'), (11, '[2H]O[2H]'), (12, 'C#C');
CREATE INDEX light_idx ON light USING zolta (smiles);
SELECT l.id, l.smiles, lt.hits AS lighter, lt.index_only + lt.scan_only AS lighter_differing, lt.indexed,
       gt.hits AS heavier, gt.index_only + gt.scan_only AS heavier_differing, gt.indexed
FROM light l CROSS JOIN LATERAL (SELECT zolta.getmass(l.smiles)::real::text AS bound) b,
     LATERAL compare_rows('light', pg_catalog.format('smiles OPERATOR(zolta.<) %L::zolta.mass', b.bound)) lt,
     LATERAL compare_rows('light', pg_catalog.format('smiles OPERATOR(zolta.>) %L::zolta.mass', b.bound)) gt
ORDER BY l.id;

-- Dropping the tables drops their indexes, the indexes' shadow tables and their entries
-- in the registry.
DROP TABLE mols, reacts, light;
SELECT pg_catalog.count(*) AS registered FROM zolta.zolta_shadow_tables;
