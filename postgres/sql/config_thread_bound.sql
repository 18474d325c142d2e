-- The build threads that zolta.zolta_config asks for are bounded as the relation option
-- nthreads is (-1 up to the number that -1 starts, which depends on the machine): every
-- worker is a thread of the backend. A count out of range ends the build before a thread
-- starts, also for an empty table, whose index would otherwise refuse its first insert;
-- a relation option in range stands in for the table's value.
SET client_min_messages = warning;
CREATE TABLE ctb (s text);
INSERT INTO ctb VALUES ('CCO'), ('c1ccccc1'), ('CC(=O)O');
CREATE TABLE ctb_empty (s text);

-- Each refused count in a subtransaction of its own, which takes the change back.
DO $$
DECLARE
    c record;
BEGIN
    FOR c IN SELECT * FROM (VALUES ('ctb', '100000'), ('ctb_empty', '2000000000'), ('ctb', '-2')) AS t(tab, n) LOOP
        BEGIN
            UPDATE zolta.zolta_config SET cvalue = c.n WHERE cname = 'nthreads';
            EXECUTE format('CREATE INDEX ctb_refused ON %I USING zolta (s)', c.tab);
            RAISE WARNING '% with nthreads %: built', c.tab, c.n;
        EXCEPTION WHEN OTHERS THEN
            RAISE WARNING '% with nthreads %: %', c.tab, c.n, SQLERRM;
        END;
    END LOOP;
END
$$;
SELECT cvalue AS nthreads_after FROM zolta.zolta_config WHERE cname = 'nthreads';

BEGIN;
UPDATE zolta.zolta_config SET cvalue = '100000' WHERE cname = 'nthreads';
CREATE INDEX ctb_two ON ctb USING zolta (s) WITH (nthreads = 2);
SET LOCAL enable_seqscan = off;
SELECT count(*) AS with_benzene FROM ctb WHERE s OPERATOR(zolta.@) ROW('c1ccccc1', '')::zolta.sub;
ROLLBACK;

BEGIN;
UPDATE zolta.zolta_config SET cvalue = '2' WHERE cname = 'nthreads';
CREATE INDEX ctb_threads ON ctb USING zolta (s);
SET LOCAL enable_seqscan = off;
SELECT count(*) AS with_ethyl FROM ctb WHERE s OPERATOR(zolta.@) ROW('CC', '')::zolta.sub;
ROLLBACK;

DROP TABLE ctb, ctb_empty;
