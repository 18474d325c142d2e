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
-- and it is the version of the installed extension.
SELECT zolta.getversion() LIKE 'zolta ' || e.extversion || ' (%' AS extension_version
FROM pg_catalog.pg_extension e WHERE e.extname = 'zolta';

-- The profiling report is the table of the whole run; after a reset it has no figures.
SELECT zolta._reset_profiling_info();
SELECT zolta._get_profiling_info()::text LIKE '%| Name |%' AS has_table;
SELECT zolta._print_profiling_info();

-- getname reads the name that follows a SMILES, and warns with NULL when it cannot read one.
SELECT zolta.getname('CCO ethanol') AS name;

-- Counts of a built index: the metapage's sections and structures, kept by inserts and
-- by VACUUM after a delete.
CREATE TABLE stats_mols (id int, smiles text);
INSERT INTO stats_mols VALUES (1, 'c1ccccc1O'), (2, 'CCO'), (3, 'CC(=O)O'), (4, 'c1ccncc1'), (5, 'C1CCCCC1');
SET client_min_messages = warning;
CREATE INDEX stats_mols_idx ON stats_mols USING zolta (smiles);
SET client_min_messages = notice;
SELECT zolta._get_block_count('stats_mols_idx'::regclass) AS sections,
       zolta._get_structures_count('stats_mols_idx'::regclass) AS structures,
       zolta.getindexstructurescount('stats_mols_idx'::regclass) AS same_structures;
INSERT INTO stats_mols VALUES (6, 'CCN'), (7, 'CCCl');
SELECT zolta._get_structures_count('stats_mols_idx'::regclass) AS after_insert;
DELETE FROM stats_mols WHERE id IN (2, 6);
SET client_min_messages = warning;
VACUUM stats_mols;
SET client_min_messages = notice;
SELECT zolta._get_structures_count('stats_mols_idx'::regclass) AS after_vacuum;

-- The warm-up reads every section (a NOTICE each) and reports the sizes in bytes; the
-- small figures are one block of 8150 bytes each.
SELECT zolta._precache_database('stats_mols_idx'::regclass, 'B') AS report \gset
SELECT :'report' LIKE E'{\nstructures_number : 5,\nblocks_number : 1,\nsize_in : ''B'',\n%' AS counts_first,
       substring(:'report' from 'cmf_cache_size : (\d+),') AS cmf,
       substring(:'report' from 'sim_cache_size : (\d+),') AS bit_counts,
       substring(:'report' from 'block_metapages_size : (\d+),') AS section_meta,
       substring(:'report' from 'index_metapages_size : (\d+),') AS index_meta,
       right(:'report', 1) AS last_char;
-- The unit is the last word, in any case; a figure below one unit shows as 1.
SET client_min_messages = warning;
SELECT substring(zolta._precache_database('stats_mols_idx'::regclass, u) from 'size_in : ''(\w+)''') AS unit,
       substring(zolta._precache_database('stats_mols_idx'::regclass, u) from 'cmf_cache_size : (\d+),') AS cmf
FROM (VALUES (''), ('kb'), ('KB GB'), (' b ')) AS units (u);
SET client_min_messages = notice;
SELECT zolta._precache_database('stats_mols_idx'::regclass, 'TB');
SELECT zolta._precache_database('stats_mols_idx'::regclass, 'KB bytes');

-- A reaction index is counted the same way.
CREATE TABLE stats_rxns (rxn text);
INSERT INTO stats_rxns VALUES ('CCO>>CC=O'), ('CC>>CC');
SET client_min_messages = warning;
CREATE INDEX stats_rxns_idx ON stats_rxns USING zolta (rxn zolta.reaction_text_ops);
SET client_min_messages = notice;
SELECT zolta._get_block_count('stats_rxns_idx'::regclass) AS sections,
       zolta._get_structures_count('stats_rxns_idx'::regclass) AS structures;

-- Reading the statistics needs the right to read the index's table.
CREATE ROLE zolta_stats_reader;
GRANT USAGE ON SCHEMA zolta TO zolta_stats_reader;
SET ROLE zolta_stats_reader;
SELECT zolta._get_block_count('stats_mols_idx'::regclass);
SELECT zolta._get_structures_count('stats_mols_idx'::regclass);
SELECT zolta._precache_database('stats_mols_idx'::regclass, 'MB');
RESET ROLE;
GRANT SELECT ON stats_mols TO zolta_stats_reader;
SET ROLE zolta_stats_reader;
SELECT zolta.getindexstructurescount('stats_mols_idx'::regclass) AS readable;
RESET ROLE;
REVOKE ALL ON stats_mols FROM zolta_stats_reader;
REVOKE ALL ON SCHEMA zolta FROM zolta_stats_reader;
DROP ROLE zolta_stats_reader;
DROP TABLE stats_mols, stats_rxns, stats_plain;
