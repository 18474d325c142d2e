-- A join whose queries come from another table, evaluated row by row as a join filter:
-- the query changes from row to row at one call site. The call site keeps the prepared
-- queries of the last few query texts and options, so each distinct query is prepared once
-- (the profiling figure match.setup_match counts the preparations), and the rows are those
-- that the index finds for each query alone, also when there are more distinct queries
-- than the call site keeps.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;
\getenv data ZOLTA_TEST_DATA

CREATE TABLE jq_import (line text, id integer);
SET client_min_messages = warning;
SELECT zolta.importsmiles('jq_import', 'line', 'id', :'data' || '/nci-5k.smi');
RESET client_min_messages;
CREATE TABLE jq_targets (id integer PRIMARY KEY, smiles text, rxn text);
INSERT INTO jq_targets SELECT id, pg_catalog.split_part(line, E'\t', 1),
                              pg_catalog.split_part(line, E'\t', 1) || '>>' || pg_catalog.split_part(line, E'\t', 1)
FROM jq_import WHERE id <= 150;
CREATE INDEX jq_targets_idx ON jq_targets USING zolta (smiles);
CREATE INDEX jq_targets_rxn_idx ON jq_targets USING zolta (rxn zolta.reaction_text_ops);
ANALYZE jq_targets;

-- The query rows of each case: its distinct queries, each given twice, in turn. "few" has
-- fewer distinct queries than the call site keeps, "many" more; the options differ for one
-- query text of "few", which makes it two queries.
CREATE TABLE jq_queries (n serial PRIMARY KEY, query_set text, kind text, query text, options text);
INSERT INTO jq_queries (query_set, kind, query, options)
SELECT c.query_set, c.kind, c.query, c.options
FROM (VALUES ('few', 'molecule', 1, 'c1ccccc1', ''), ('few', 'molecule', 2, 'C(=O)O', ''),
             ('few', 'molecule', 3, 'C(=O)O', 'RES'), ('few', 'molecule', 4, 'Cl', ''),
             ('many', 'molecule', 1, 'c1ccccc1', ''), ('many', 'molecule', 2, 'C(=O)O', ''),
             ('many', 'molecule', 3, 'Cl', ''), ('many', 'molecule', 4, 'N', ''),
             ('many', 'molecule', 5, 'O', ''), ('many', 'molecule', 6, 'S', ''),
             ('many', 'molecule', 7, 'Br', ''), ('many', 'molecule', 8, 'C=O', ''),
             ('many', 'molecule', 9, 'c1ccncc1', ''), ('many', 'molecule', 10, 'C#N', ''),
             ('few', 'reaction', 1, 'c1ccccc1>>', ''), ('few', 'reaction', 2, 'Cl>>', ''),
             ('few', 'reaction', 3, '>>C(=O)O', '')) AS c(query_set, kind, k, query, options),
     pg_catalog.generate_series(1, 2) AS round
ORDER BY c.query_set, c.kind, round, c.k;
ANALYZE jq_queries;

-- Row by row: every target against every query of the set, the target table outside.
CREATE FUNCTION jq_join(set_name text, set_kind text) RETURNS TABLE (n integer, id integer)
LANGUAGE plpgsql SET enable_hashjoin = off SET enable_mergejoin = off SET enable_indexscan = off
SET enable_bitmapscan = off SET max_parallel_workers_per_gather = 0 AS $$
BEGIN
    IF set_kind = 'molecule' THEN
        RETURN QUERY SELECT q.n, t.id FROM jq_targets t JOIN jq_queries q
            ON t.smiles OPERATOR(zolta.@) ROW(q.query, q.options)::zolta.sub
            WHERE q.query_set = set_name AND q.kind = set_kind;
    ELSE
        RETURN QUERY SELECT q.n, t.id FROM jq_targets t JOIN jq_queries q
            ON t.rxn OPERATOR(zolta.@) ROW(q.query, q.options)::zolta.rsub
            WHERE q.query_set = set_name AND q.kind = set_kind;
    END IF;
END $$;

-- Through the index, one query at a time.
CREATE FUNCTION jq_by_index(set_name text, set_kind text) RETURNS TABLE (n integer, id integer)
LANGUAGE plpgsql SET enable_seqscan = off AS $$
DECLARE
    q record;
BEGIN
    FOR q IN SELECT * FROM jq_queries WHERE query_set = set_name AND kind = set_kind LOOP
        IF set_kind = 'molecule' THEN
            RETURN QUERY SELECT q.n, t.id FROM jq_targets t
                WHERE t.smiles OPERATOR(zolta.@) ROW(q.query, q.options)::zolta.sub;
        ELSE
            RETURN QUERY SELECT q.n, t.id FROM jq_targets t
                WHERE t.rxn OPERATOR(zolta.@) ROW(q.query, q.options)::zolta.rsub;
        END IF;
    END LOOP;
END $$;

-- How often the backend prepared a row-by-row query since the last reset.
CREATE FUNCTION jq_preparations() RETURNS bigint LANGUAGE sql AS $$
    SELECT coalesce(pg_catalog.substring(zolta._get_profiling_info()::text,
                                         'match\.setup_match\s*\|\s*\S+\s+(\d+)')::bigint, 0)
$$;

-- The plan of jq_join: the query is a join filter, and the queries' rows are read again for every target.
BEGIN;
SET LOCAL enable_hashjoin = off;
SET LOCAL enable_mergejoin = off;
SET LOCAL enable_indexscan = off;
SET LOCAL enable_bitmapscan = off;
SET LOCAL max_parallel_workers_per_gather = 0;
EXPLAIN (COSTS OFF) SELECT q.n, t.id FROM jq_targets t JOIN jq_queries q
    ON t.smiles OPERATOR(zolta.@) ROW(q.query, q.options)::zolta.sub
    WHERE q.query_set = 'few' AND q.kind = 'molecule';
COMMIT;

-- Per case: the query rows, the distinct queries, the preparations of the join, and
-- whether the join's rows are those of the index.
CREATE TABLE jq_results (query_set text, kind text, query_rows bigint, distinct_queries bigint,
                         preparations bigint, same_rows boolean, hits bigint);
CREATE FUNCTION jq_case(set_name text, set_kind text) RETURNS void LANGUAGE plpgsql AS $$
DECLARE
    joined integer[];
    indexed integer[];
    prepared bigint;
BEGIN
    PERFORM zolta._reset_profiling_info();
    SELECT pg_catalog.array_agg(j.n * 100000 + j.id ORDER BY j.n, j.id) INTO joined FROM jq_join(set_name, set_kind) j;
    prepared := jq_preparations();
    SELECT pg_catalog.array_agg(i.n * 100000 + i.id ORDER BY i.n, i.id) INTO indexed
        FROM jq_by_index(set_name, set_kind) i;
    INSERT INTO jq_results
    SELECT set_name, set_kind, pg_catalog.count(*), pg_catalog.count(DISTINCT (q.query, q.options)), prepared,
           joined IS NOT DISTINCT FROM indexed, pg_catalog.cardinality(joined)
    FROM jq_queries q WHERE q.query_set = set_name AND q.kind = set_kind;
END $$;
SELECT jq_case('few', 'molecule'), jq_case('many', 'molecule'), jq_case('few', 'reaction');
SELECT query_set, kind, query_rows, distinct_queries,
       CASE WHEN distinct_queries <= 8 THEN preparations::text ELSE 'more than kept' END AS preparations,
       same_rows, hits
FROM jq_results ORDER BY kind, query_set;

DROP FUNCTION jq_case(text, text);
DROP FUNCTION jq_join(text, text);
DROP FUNCTION jq_by_index(text, text);
DROP FUNCTION jq_preparations();
DROP TABLE jq_results, jq_queries, jq_targets, jq_import;
