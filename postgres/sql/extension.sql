-- The extension installs into its own schema, with the configuration defaults and the
-- mass operand type in the server's C-string form.
CREATE EXTENSION zolta;
SELECT extnamespace::regnamespace AS schema, extrelocatable FROM pg_extension WHERE extname = 'zolta';
ALTER EXTENSION zolta SET SCHEMA public;

-- Every option the core reads has a default row.
SELECT cname, cvalue FROM zolta.zolta_config ORDER BY cname COLLATE "C";
SELECT rule_idx, tau_beg, tau_end FROM zolta.zolta_tau_config ORDER BY rule_idx;

-- The mass operand keeps the text as typed; it is read as a number only when compared.
SELECT typlen, typbyval FROM pg_type WHERE typname = 'mass' AND typnamespace = 'zolta'::regnamespace;
SELECT '100.5abc'::zolta.mass AS kept, 'no number'::zolta.mass AS also_kept, ''::zolta.mass AS empty;
CREATE TEMP TABLE masses (m zolta.mass);
INSERT INTO masses VALUES ('180'), (' 1e3 '), ('12.5 Da');
SELECT m FROM masses ORDER BY m::text;

-- The server files are refused to PUBLIC by the install script.
SELECT p.proname, pg_catalog.has_function_privilege('public', p.oid, 'EXECUTE') AS public_may_call
FROM pg_proc p WHERE p.pronamespace = 'zolta'::regnamespace
  AND p.proname IN ('exportsdf', 'exportrdf', 'filetotext', 'filetoblob', 'getname', '_internal_func_check')
ORDER BY p.proname, p.oid;
