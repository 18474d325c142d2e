-- Index statistics, warm-up, profiling and the small utilities.
SET client_min_messages = notice;

-- Only a zolta index is counted or warmed up: a missing relation, a table and an index
-- of another access method are refused before anything is read.
CREATE TABLE stats_plain (id int PRIMARY KEY, smiles text);
SELECT zolta._get_block_count(0);
SELECT zolta._get_structures_count('stats_plain'::regclass);
SELECT zolta.getindexstructurescount('stats_plain_pkey'::regclass);
SELECT zolta._precache_database('stats_plain_pkey'::regclass, 'KB');

-- The access method offers no mark and restore. No SQL value is of type internal, so
-- the two are called through declarations of their own that take none.
CREATE FUNCTION pg_temp.markpos() RETURNS void AS '$libdir/zolta', 'zolta_markpos' LANGUAGE C;
CREATE FUNCTION pg_temp.restrpos() RETURNS void AS '$libdir/zolta', 'zolta_restrpos' LANGUAGE C;
SELECT pg_temp.markpos();
SELECT pg_temp.restrpos();

-- The version text names the cartridge and is the same on every call.
SELECT zolta.getversion() LIKE 'zolta %' AS names_cartridge,
       zolta.getversion() = zolta.getversion() AS fixed;

-- The profiling report is the table of the whole run; after a reset it has no figures.
SELECT zolta._reset_profiling_info();
SELECT zolta._get_profiling_info()::text LIKE '%| Name |%' AS has_table;
SELECT zolta._print_profiling_info();

-- getname reads the name that follows a SMILES, and warns with NULL when it cannot read one.
SELECT zolta.getname('CCO ethanol') AS name;
