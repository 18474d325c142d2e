-- The shadow-table helpers accept a call only from inside the module: the key check
-- refuses a guess from SQL, and a key passes one check at most.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;

SELECT zolta._internal_func_check(0) AS zero, zolta._internal_func_check(12345) AS guess,
       zolta._internal_func_check(-1) AS negative;
-- Many guesses, none of them good.
SELECT pg_catalog.count(*) FILTER (WHERE zolta._internal_func_check(g)) AS accepted
FROM pg_catalog.generate_series(-500, 500) AS g;

CREATE TABLE helper_target (m text);
CREATE INDEX helper_target_idx ON helper_target (m);
SELECT zolta._internal_func_011(1, 'helper_target', 'helper_target_idx');
SELECT zolta._internal_func_012(1, 'helper_target');
SELECT pg_catalog.count(*) AS registered FROM zolta.zolta_shadow_tables;
-- The registry itself is not writable by other roles.
CREATE ROLE zolta_helper_user;
SET ROLE zolta_helper_user;
INSERT INTO zolta.zolta_shadow_tables VALUES ('helper_target', 'helper_target_idx');
RESET ROLE;
DROP ROLE zolta_helper_user;
DROP TABLE helper_target;
