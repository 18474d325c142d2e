-- The bound on what one call may hold (max_call_memory, 1024 MB by default) is counted
-- afresh for each row: what a row of a statement took is given back or not held against
-- the next, so row order does not change answers, and the row-by-row match of a
-- 1,048,576-atom chain, which the index accepts, answers as the index does. It also counts
-- the nodes of a query's constraint trees: a query of 4,000,000 atoms is refused before
-- its backend holds much more than the bound.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;
SET search_path = public, zolta;

CREATE TABLE cm_rows (i integer PRIMARY KEY, v text);
INSERT INTO cm_rows VALUES (1, repeat('C', 1048576)), (2, repeat('C', 100000)), (3, 'CCO'), (4, 'c1ccccc1');

-- Each row matched in the order given: the answers are the same both ways.
CREATE FUNCTION cm_in_order(descending boolean) RETURNS TABLE (i integer, matched boolean)
LANGUAGE plpgsql AS $$
BEGIN
    RETURN QUERY
        SELECT s.i, zolta._sub_internal('C', s.v, '')
        FROM (SELECT * FROM cm_rows ORDER BY CASE WHEN descending THEN -cm_rows.i ELSE cm_rows.i END OFFSET 0) s;
END $$;

SELECT 'ascending' AS rows_in, i, matched FROM cm_in_order(false)
UNION ALL
SELECT 'descending', i, matched FROM cm_in_order(true);

-- A sequential scan and the index find the same rows.
CREATE INDEX cm_rows_idx ON cm_rows USING zolta (v);
CREATE FUNCTION cm_ids(by_index boolean) RETURNS text LANGUAGE plpgsql AS $$
DECLARE
    ids text;
BEGIN
    PERFORM set_config('enable_seqscan', (NOT by_index)::text, true);
    PERFORM set_config('enable_indexscan', by_index::text, true);
    PERFORM set_config('enable_bitmapscan', by_index::text, true);
    SELECT string_agg(i::text, ',' ORDER BY i) INTO ids FROM cm_rows WHERE v OPERATOR(zolta.@) ROW('C', '')::zolta.sub;
    RETURN ids;
END $$;
SELECT cm_ids(true) AS by_index, cm_ids(false) AS by_rows;

-- A query past the bound is refused, in a fresh backend whose peak stays within 1.2 times
-- the bound.
\c
SET search_path = public, zolta;
DO $$
BEGIN
    PERFORM zolta._sub_internal(repeat('C', 4000000), 'CCO', '');
    RAISE NOTICE 'not refused';
EXCEPTION WHEN OTHERS THEN
    RAISE NOTICE 'refused with the bound: %', SQLERRM LIKE '%past its limit of 1024 MB%';
END $$;
SELECT substring(pg_read_file('/proc/self/status') FROM 'VmHWM:\s*(\d+)')::bigint < 1.2 * 1024 * 1024 AS peak_within_bound;

-- Under a bound of 64 MB, the row-by-row substructure and similarity matches of targets that
-- the index accepts, one of 50,000 components and a 100,000-atom chain, answer as the index
-- does, and the first in a fresh backend that grows by less than 1.2 times the bound: the
-- target's preparation, its match and its fingerprint count against the row's one account,
-- and a large target's structure is given back before it is matched.
INSERT INTO zolta.zolta_config VALUES ('max_call_memory', '64');
CREATE TABLE cm_large (name text PRIMARY KEY, v text);
INSERT INTO cm_large VALUES ('components', 'C' || repeat('.CC', 50000)), ('chain', repeat('C', 100000));
CREATE INDEX cm_large_idx ON cm_large USING zolta (v);
\c
SET search_path = public, zolta;
SELECT substring(pg_read_file('/proc/self/status') FROM 'VmHWM:\s*(\d+)')::bigint AS start_kb \gset
SELECT zolta._sub_internal('C', v, '') AS by_rows FROM cm_large WHERE name = 'components';
SELECT substring(pg_read_file('/proc/self/status') FROM 'VmHWM:\s*(\d+)')::bigint - :start_kb < 1.2 * 64 * 1024
    AS growth_within_bound;
SELECT name, zolta._sub_internal('C', v, '') AS sub_by_rows, zolta._sim_internal(0, 1, 'CC', v, 'tanimoto') AS sim_by_rows
FROM cm_large ORDER BY name;
SET enable_seqscan = off;
SELECT (SELECT string_agg(name, ',' ORDER BY name) FROM cm_large
        WHERE v OPERATOR(zolta.@) ROW('C', '')::zolta.sub) AS sub_by_index,
       (SELECT string_agg(name, ',' ORDER BY name) FROM cm_large
        WHERE v OPERATOR(zolta.@) (0, 1, 'CC', 'tanimoto')::zolta.sim) AS sim_by_index;
RESET enable_seqscan;
DROP TABLE cm_large;

-- A build on worker threads has the workers give back the records they still hold before
-- it writes its sections: a 125,000-atom chain that a build on one thread indexes under a
-- bound of 64 MB is indexed on four too, where the whole build used to fail.
CREATE TABLE cm_build (v text);
INSERT INTO cm_build VALUES ('CCO'), (repeat('C', 125000)), ('c1ccccc1');
CREATE INDEX cm_build_one ON cm_build USING zolta (v) WITH (nthreads = 1);
DROP INDEX cm_build_one;
CREATE INDEX cm_build_four ON cm_build USING zolta (v) WITH (nthreads = 4);
SET enable_seqscan = off;
SELECT count(*) AS indexed FROM cm_build WHERE v OPERATOR(zolta.@) ROW('C', '')::zolta.sub;
RESET enable_seqscan;
DROP TABLE cm_build;
DELETE FROM zolta.zolta_config WHERE cname = 'max_call_memory';

DROP TABLE cm_rows;
DROP FUNCTION cm_in_order(boolean);
DROP FUNCTION cm_ids(boolean);
