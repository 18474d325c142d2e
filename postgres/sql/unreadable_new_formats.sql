-- Rows of the newer formats that cannot be read (an editor JSON bond to a missing atom, a
-- text node whose content holds no blocks, an inline SMILES monomer of HELM too big to
-- draw) are skipped like every unreadable row: CREATE INDEX and INSERT warn and go on, the
-- index and a sequential scan give the same rows, and row by row every search type is
-- false (the score NULL) with the reader's warning.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;
SET search_path = public, zolta;

CREATE FUNCTION jr_ids(cond text, by_index boolean) RETURNS text LANGUAGE plpgsql AS $$
DECLARE
    ids text;
    line text;
    indexed boolean := false;
BEGIN
    PERFORM set_config('enable_seqscan', (NOT by_index)::text, true);
    PERFORM set_config('enable_indexscan', by_index::text, true);
    PERFORM set_config('enable_bitmapscan', by_index::text, true);
    FOR line IN EXECUTE format('EXPLAIN (COSTS OFF) SELECT id FROM jr WHERE %s', cond) LOOP
        indexed := indexed OR line LIKE '%Index%';
    END LOOP;
    IF indexed <> by_index THEN
        RAISE EXCEPTION 'the plan of % does not use the % path', cond, CASE WHEN by_index THEN 'index' ELSE 'seq' END;
    END IF;
    EXECUTE format('SELECT string_agg(id::text, '','' ORDER BY id) FROM jr WHERE %s', cond) INTO ids;
    RETURN coalesce(ids, '');
END
$$;

CREATE TABLE jr (id int, doc text);
INSERT INTO jr VALUES (1, 'CCO'),
    (2, '{"root":{"nodes":[{"$ref":"mol0"}]},"mol0":{"type":"molecule","atoms":[{"label":"C","location":[0,0,0]}],'
        '"bonds":[{"type":1,"atoms":[0,5]}]}}'),
    (3, '{"root":{"nodes":[{"$ref":"mol0"},{"type":"text","data":{"content":"{\"blocks\":[5]}",'
        '"position":{"x":0,"y":0}}}]},"mol0":{"type":"molecule","atoms":[{"label":"C","location":[0,0,0]}]}}'),
    (4, 'HELM:PEPTIDE1{[' || repeat('C(', 2000) || 'C' || repeat(')', 2000) || ']}$$$$V2.0'),
    (5, 'c1ccccc1');
CREATE INDEX jr_idx ON jr USING zolta (doc);
-- Into the indexed table: warned and stored.
INSERT INTO jr VALUES (6, '{"root":{"nodes":[{"$ref":"mol0"}]},"mol0":{"type":"molecule","atoms":[{"label":"O"}],'
                          '"bonds":[{"type":1,"atoms":[0,0]}]}}');
INSERT INTO jr VALUES (7, 'CCN');
SELECT count(*) AS stored, (SELECT count(*) FROM jr_idx_shadow) AS indexed FROM jr;

SET client_min_messages = error;
SELECT q.name, jr_ids(q.cond, true) AS by_index, jr_ids(q.cond, false) = jr_ids(q.cond, true) AS seq_scan_agrees
FROM (VALUES ('sub', $$doc OPERATOR(zolta.@) ('C', '')::zolta.sub$$),
             ('exact', $$doc @ ('CCO', '')::exact$$),
             ('smarts', $$doc @ ('[#6]', '')::smarts$$),
             ('formula', $$doc @ ('>=', 'C1')::formula$$),
             ('mass', $$doc > '10'::mass$$),
             ('similar', $$doc @ (0, 1, 'c1ccccc1O', '')::sim$$)) AS q(name, cond);
RESET client_min_messages;

-- Row by row: false with the reader's warning, whatever the operator.
SET enable_indexscan = off;
SET enable_bitmapscan = off;
SELECT count(*) FROM jr WHERE doc OPERATOR(zolta.@) ('C', '')::zolta.sub;
SELECT id, doc @ ('CCO', '')::exact AS exact FROM jr WHERE id IN (2, 6) ORDER BY id;
SELECT id, doc @ ('[#6]', '')::smarts AS smarts FROM jr WHERE id = 3;
SELECT id, doc > '10'::mass AS mass FROM jr WHERE id = 4;
SELECT id, doc @ (0, 1, 'C', '')::sim AS sim, zolta.getsimilarity(doc, 'C', '') AS score FROM jr WHERE id = 2;
RESET enable_indexscan;
RESET enable_bitmapscan;

DROP TABLE jr;
DROP FUNCTION jr_ids(text, boolean);
