-- The objects of the zolta extension, all in the schema zolta. Every call the module makes
-- takes the configuration tables of the schema its function lives in, so the defaults
-- below are what an unconfigured installation runs with.

\echo Use "CREATE EXTENSION zolta" to load this file. \quit

-- Configuration: one row per core option (names as the core spells them), and the
-- tautomer rules by index.
CREATE TABLE zolta.zolta_config (
    cname text NOT NULL,
    cvalue text NOT NULL
);
CREATE TABLE zolta.zolta_tau_config (
    rule_idx integer NOT NULL,
    tau_beg text NOT NULL,
    tau_end text NOT NULL
);

INSERT INTO zolta.zolta_config (cname, cvalue) VALUES
    ('treat_x_as_pseudoatom', '0'),
    ('ignore_closing_bond_direction_mismatch', '0'),
    ('ignore_stereocenter_errors', '0'),
    ('stereochemistry_bidirectional_mode', '0'),
    ('stereochemistry_detect_haworth_projection', '0'),
    ('ignore_cistrans_errors', '0'),
    ('allow_non_unique_dearomatization', '0'),
    ('zero_unknown_aromatic_hydrogens', '0'),
    ('reject_invalid_structures', '0'),
    ('ignore_bad_valence', '0'),
    ('FP_ORD_SIZE', '25'),
    ('FP_ANY_SIZE', '15'),
    ('FP_TAU_SIZE', '10'),
    ('FP_SIM_SIZE', '8'),
    ('SUB_SCREENING_MAX_BITS', '8'),
    ('SIM_SCREENING_PASS_MARK', '128'),
    ('SIMILARITY_TYPE', 'sim'),
    ('CT_FORMAT_MODE', 'auto'),
    ('nthreads', '-1'),
    ('timeout', '60000');

INSERT INTO zolta.zolta_tau_config (rule_idx, tau_beg, tau_end) VALUES
    (1, 'N,O,P,S,As,Se,Sb,Te', 'N,O,P,S,As,Se,Sb,Te'),
    (2, '0C', 'N,O,P,S'),
    (3, '1C', 'N,O');

-- Every role's calls read them, with that role's rights.
GRANT USAGE ON SCHEMA zolta TO PUBLIC;
GRANT SELECT ON zolta.zolta_config, zolta.zolta_tau_config TO PUBLIC;

SELECT pg_catalog.pg_extension_config_dump('zolta.zolta_config', '');
SELECT pg_catalog.pg_extension_config_dump('zolta.zolta_tau_config', '');

-- One row per option name and per rule: a row inserted for a name or rule that has one
-- already takes its place. A restore inserts the dumped rows after CREATE EXTENSION has
-- put the defaults in; they replace the defaults instead of standing beside them, where
-- the table's physical order would decide which one the module reads last.
CREATE FUNCTION zolta._config_replace() RETURNS trigger
    LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF TG_TABLE_NAME = 'zolta_config' THEN
        DELETE FROM zolta.zolta_config WHERE cname = NEW.cname;
    ELSE
        DELETE FROM zolta.zolta_tau_config WHERE rule_idx = NEW.rule_idx;
    END IF;
    RETURN NEW;
END
$$;
CREATE TRIGGER zolta_config_replace BEFORE INSERT ON zolta.zolta_config
    FOR EACH ROW EXECUTE FUNCTION zolta._config_replace();
CREATE TRIGGER zolta_config_replace BEFORE INSERT ON zolta.zolta_tau_config
    FOR EACH ROW EXECUTE FUNCTION zolta._config_replace();
ALTER TABLE zolta.zolta_config ENABLE ALWAYS TRIGGER zolta_config_replace;
ALTER TABLE zolta.zolta_tau_config ENABLE ALWAYS TRIGGER zolta_config_replace;

-- Backends keep what they read from the two tables until a change is announced: every
-- statement that changes them tells all backends (this one at once, the others when it
-- commits). Enabled always, so that no replication role skips the announcement.
CREATE FUNCTION zolta._config_changed() RETURNS trigger
    AS 'MODULE_PATHNAME', 'zolta_config_changed' LANGUAGE C;
CREATE TRIGGER zolta_config_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON zolta.zolta_config
    FOR EACH STATEMENT EXECUTE FUNCTION zolta._config_changed();
CREATE TRIGGER zolta_config_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON zolta.zolta_tau_config
    FOR EACH STATEMENT EXECUTE FUNCTION zolta._config_changed();
ALTER TABLE zolta.zolta_config ENABLE ALWAYS TRIGGER zolta_config_changed;
ALTER TABLE zolta.zolta_tau_config ENABLE ALWAYS TRIGGER zolta_config_changed;

-- The shadow tables that index builds create, with the index each belongs to. Written
-- only by the two helpers below, which accept a call only from inside the module.
CREATE TABLE zolta.zolta_shadow_tables (
    shadow_table regclass PRIMARY KEY,
    index_relation regclass NOT NULL
);
REVOKE ALL ON zolta.zolta_shadow_tables FROM PUBLIC;

CREATE FUNCTION zolta._internal_func_check(key integer) RETURNS boolean
    AS 'MODULE_PATHNAME', '_internal_func_check' LANGUAGE C STRICT VOLATILE PARALLEL RESTRICTED;

-- A shadow table lives in this schema as a member of the extension, so that pg_dump leaves
-- it out (the restore's CREATE INDEX builds it again). It lies here rather than in the
-- index's schema because a drop that reaches an extension member there (DROP SCHEMA ...
-- CASCADE) would turn into a drop of the whole extension; for the same reason it does not
-- depend on its index in pg_depend: the drop triggers below drop it with the index.
CREATE FUNCTION zolta._internal_func_011(key integer, shadow regclass, idx regclass) RETURNS void
    LANGUAGE plpgsql PARALLEL UNSAFE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF NOT zolta._internal_func_check(key) THEN
        RAISE EXCEPTION 'zolta: internal function called from outside the module';
    END IF;
    IF (SELECT c.relnamespace FROM pg_class c WHERE c.oid = shadow) <> 'zolta'::regnamespace THEN
        EXECUTE format('ALTER TABLE %s SET SCHEMA zolta', shadow);
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_class'::regclass AND d.objid = shadow::oid
        AND d.objsubid = 0 AND d.refclassid = 'pg_extension'::regclass AND d.deptype = 'e') THEN
        EXECUTE format('ALTER EXTENSION zolta ADD TABLE %s', shadow);
    END IF;
    INSERT INTO zolta.zolta_shadow_tables (shadow_table, index_relation) VALUES (shadow, idx)
        ON CONFLICT (shadow_table) DO UPDATE SET index_relation = EXCLUDED.index_relation;
END
$$;

-- Before the module drops a shadow table: it leaves the registry and the extension.
CREATE FUNCTION zolta._internal_func_012(key integer, shadow regclass) RETURNS void
    LANGUAGE plpgsql PARALLEL UNSAFE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF NOT zolta._internal_func_check(key) THEN
        RAISE EXCEPTION 'zolta: internal function called from outside the module';
    END IF;
    DELETE FROM zolta.zolta_shadow_tables WHERE shadow_table = shadow;
    IF EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_class'::regclass AND d.objid = shadow::oid
        AND d.objsubid = 0 AND d.refclassid = 'pg_extension'::regclass AND d.deptype = 'e') THEN
        EXECUTE format('ALTER EXTENSION zolta DROP TABLE %s', shadow);
    END IF;
END
$$;

-- Utilities.
CREATE FUNCTION zolta.getname(structure text) RETURNS text
    AS 'MODULE_PATHNAME', 'getname' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.getname(structure bytea) RETURNS text
    AS 'MODULE_PATHNAME', 'getname' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;

-- The operand of the mass comparisons: kept as the typed text, read as a number only
-- when compared.
CREATE TYPE zolta.mass;
CREATE FUNCTION zolta._mass_in(cstring) RETURNS zolta.mass
    AS 'MODULE_PATHNAME', '_mass_in' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta._mass_out(zolta.mass) RETURNS cstring
    AS 'MODULE_PATHNAME', '_mass_out' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE TYPE zolta.mass (
    INPUT = zolta._mass_in,
    OUTPUT = zolta._mass_out,
    INTERNALLENGTH = -2,
    STORAGE = plain,
    ALIGNMENT = char
);

-- Server files: readable by superusers and pg_read_server_files members, writable by
-- superusers and pg_write_server_files members, as with COPY.
CREATE FUNCTION zolta.exportsdf(table_name text, structure_column text, other_columns text, file_name text) RETURNS void
    AS 'MODULE_PATHNAME', 'exportsdf' LANGUAGE C VOLATILE PARALLEL UNSAFE;
CREATE FUNCTION zolta.exportrdf(table_name text, structure_column text, other_columns text, file_name text) RETURNS void
    AS 'MODULE_PATHNAME', 'exportrdf' LANGUAGE C VOLATILE PARALLEL UNSAFE;
CREATE FUNCTION zolta.filetotext(file_name text) RETURNS text
    AS 'MODULE_PATHNAME', 'filetotext' LANGUAGE C STRICT VOLATILE PARALLEL SAFE;
CREATE FUNCTION zolta.filetoblob(file_name text) RETURNS bytea
    AS 'MODULE_PATHNAME', 'filetoblob' LANGUAGE C STRICT VOLATILE PARALLEL SAFE;
REVOKE ALL ON FUNCTION zolta.exportsdf(text, text, text, text) FROM PUBLIC;
REVOKE ALL ON FUNCTION zolta.exportrdf(text, text, text, text) FROM PUBLIC;
REVOKE ALL ON FUNCTION zolta.filetotext(text) FROM PUBLIC;
REVOKE ALL ON FUNCTION zolta.filetoblob(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION zolta.exportsdf(text, text, text, text) TO pg_write_server_files;
GRANT EXECUTE ON FUNCTION zolta.exportrdf(text, text, text, text) TO pg_write_server_files;
GRANT EXECUTE ON FUNCTION zolta.filetotext(text) TO pg_read_server_files;
GRANT EXECUTE ON FUNCTION zolta.filetoblob(text) TO pg_read_server_files;

-- Molecule conversions and checks. A structure argument may be any text form or the
-- compact binary form, so each function takes text and bytea alike.
CREATE FUNCTION zolta.smiles(molecule text) RETURNS text AS 'MODULE_PATHNAME', 'smiles' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.smiles(molecule bytea) RETURNS text AS 'MODULE_PATHNAME', 'smiles' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.cansmiles(molecule text) RETURNS text AS 'MODULE_PATHNAME', 'cansmiles' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.cansmiles(molecule bytea) RETURNS text AS 'MODULE_PATHNAME', 'cansmiles' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.molfile(molecule text) RETURNS text AS 'MODULE_PATHNAME', 'molfile' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.molfile(molecule bytea) RETURNS text AS 'MODULE_PATHNAME', 'molfile' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.cml(molecule text) RETURNS text AS 'MODULE_PATHNAME', 'cml' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.cml(molecule bytea) RETURNS text AS 'MODULE_PATHNAME', 'cml' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.checkmolecule(molecule text) RETURNS text
    AS 'MODULE_PATHNAME', 'checkmolecule' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.checkmolecule(molecule bytea) RETURNS text
    AS 'MODULE_PATHNAME', 'checkmolecule' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.compactmolecule(molecule text, keep_coordinates boolean) RETURNS bytea
    AS 'MODULE_PATHNAME', 'compactmolecule' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.compactmolecule(molecule bytea, keep_coordinates boolean) RETURNS bytea
    AS 'MODULE_PATHNAME', 'compactmolecule' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.fingerprint(molecule text, fp_type text) RETURNS bytea
    AS 'MODULE_PATHNAME', 'fingerprint' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.fingerprint(molecule bytea, fp_type text) RETURNS bytea
    AS 'MODULE_PATHNAME', 'fingerprint' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.gross(molecule text) RETURNS text AS 'MODULE_PATHNAME', 'gross' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.gross(molecule bytea) RETURNS text AS 'MODULE_PATHNAME', 'gross' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.inchi(molecule text, options text) RETURNS text AS 'MODULE_PATHNAME', 'inchi' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.inchi(molecule bytea, options text) RETURNS text AS 'MODULE_PATHNAME', 'inchi' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.inchikey(inchi text) RETURNS text AS 'MODULE_PATHNAME', 'inchikey' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.standardize(molecule text, options text) RETURNS text
    AS 'MODULE_PATHNAME', 'standardize' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.standardize(molecule bytea, options text) RETURNS text
    AS 'MODULE_PATHNAME', 'standardize' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;

-- Reaction conversions, mapping and checks.
CREATE FUNCTION zolta.aam(reaction text, mode text) RETURNS text AS 'MODULE_PATHNAME', 'aam' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.aam(reaction bytea, mode text) RETURNS text AS 'MODULE_PATHNAME', 'aam' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.checkreaction(reaction text) RETURNS text
    AS 'MODULE_PATHNAME', 'checkreaction' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.checkreaction(reaction bytea) RETURNS text
    AS 'MODULE_PATHNAME', 'checkreaction' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.compactreaction(reaction text, keep_coordinates boolean) RETURNS bytea
    AS 'MODULE_PATHNAME', 'compactreaction' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.compactreaction(reaction bytea, keep_coordinates boolean) RETURNS bytea
    AS 'MODULE_PATHNAME', 'compactreaction' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.rcml(reaction text) RETURNS text AS 'MODULE_PATHNAME', 'rcml' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.rcml(reaction bytea) RETURNS text AS 'MODULE_PATHNAME', 'rcml' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.rfingerprint(reaction text, fp_type text) RETURNS bytea
    AS 'MODULE_PATHNAME', 'rfingerprint' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.rfingerprint(reaction bytea, fp_type text) RETURNS bytea
    AS 'MODULE_PATHNAME', 'rfingerprint' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.rsmiles(reaction text) RETURNS text AS 'MODULE_PATHNAME', 'rsmiles' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.rsmiles(reaction bytea) RETURNS text AS 'MODULE_PATHNAME', 'rsmiles' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.rxnfile(reaction text) RETURNS text AS 'MODULE_PATHNAME', 'rxnfile' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.rxnfile(reaction bytea) RETURNS text AS 'MODULE_PATHNAME', 'rxnfile' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;

-- Row-by-row reaction matches (query, target, options).
CREATE FUNCTION zolta._rsub_internal(query text, target text, options text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_rsub_internal' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta._rsub_internal(query text, target bytea, options text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_rsub_internal' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta._rexact_internal(query text, target text, options text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_rexact_internal' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta._rexact_internal(query text, target bytea, options text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_rexact_internal' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta._rsmarts_internal(query text, target text, options text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_rsmarts_internal' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta._rsmarts_internal(query text, target bytea, options text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_rsmarts_internal' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;

-- Row-by-row molecule matches: query, target (any structure form), options.
CREATE FUNCTION zolta._sub_internal(query text, target text, options text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_sub_internal' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta._sub_internal(query text, target bytea, options text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_sub_internal' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta._exact_internal(query text, target text, options text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_exact_internal' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta._exact_internal(query text, target bytea, options text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_exact_internal' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta._smarts_internal(query text, target text, options text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_smarts_internal' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta._smarts_internal(query text, target bytea, options text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_smarts_internal' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
-- Sign, formula, target.
CREATE FUNCTION zolta._gross_internal(sign text, formula text, target text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_gross_internal' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta._gross_internal(sign text, formula text, target bytea) RETURNS boolean
    AS 'MODULE_PATHNAME', '_gross_internal' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
-- Lower and upper bound (inclusive), query, target, options.
CREATE FUNCTION zolta._sim_internal(min_bound real, max_bound real, query text, target text, options text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_sim_internal' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta._sim_internal(min_bound real, max_bound real, query text, target bytea, options text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_sim_internal' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
-- Target, query, metric options.
CREATE FUNCTION zolta.getsimilarity(target text, query text, metric text) RETURNS real
    AS 'MODULE_PATHNAME', 'getsimilarity' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.getsimilarity(target bytea, query text, metric text) RETURNS real
    AS 'MODULE_PATHNAME', 'getsimilarity' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta._match_mass_less(target text, mass zolta.mass) RETURNS boolean
    AS 'MODULE_PATHNAME', '_match_mass_less' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta._match_mass_less(target bytea, mass zolta.mass) RETURNS boolean
    AS 'MODULE_PATHNAME', '_match_mass_less' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta._match_mass_great(target text, mass zolta.mass) RETURNS boolean
    AS 'MODULE_PATHNAME', '_match_mass_great' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta._match_mass_great(target bytea, mass zolta.mass) RETURNS boolean
    AS 'MODULE_PATHNAME', '_match_mass_great' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;

-- Masses of a molecule: the molecular weight, or the mass a specifier names.
CREATE FUNCTION zolta.getmass(molecule text) RETURNS double precision
    AS 'MODULE_PATHNAME', 'getmass' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.getmass(molecule bytea) RETURNS double precision
    AS 'MODULE_PATHNAME', 'getmass' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.getweight(molecule text, mass_type text) RETURNS double precision
    AS 'MODULE_PATHNAME', 'getweight' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.getweight(molecule bytea, mass_type text) RETURNS double precision
    AS 'MODULE_PATHNAME', 'getweight' LANGUAGE C IMMUTABLE PARALLEL SAFE;

-- Imports of server files, read with the caller's rights on the target table.
CREATE FUNCTION zolta.importsdf(table_name text, structure_column text, field_list text, file_name text) RETURNS void
    AS 'MODULE_PATHNAME', 'importsdf' LANGUAGE C VOLATILE PARALLEL UNSAFE;
CREATE FUNCTION zolta.importrdf(table_name text, structure_column text, field_list text, file_name text) RETURNS void
    AS 'MODULE_PATHNAME', 'importrdf' LANGUAGE C VOLATILE PARALLEL UNSAFE;
CREATE FUNCTION zolta.importsmiles(table_name text, structure_column text, name_column text, file_name text) RETURNS void
    AS 'MODULE_PATHNAME', 'importsmiles' LANGUAGE C VOLATILE PARALLEL UNSAFE;
REVOKE ALL ON FUNCTION zolta.importsdf(text, text, text, text) FROM PUBLIC;
REVOKE ALL ON FUNCTION zolta.importrdf(text, text, text, text) FROM PUBLIC;
REVOKE ALL ON FUNCTION zolta.importsmiles(text, text, text, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION zolta.importsdf(text, text, text, text) TO pg_read_server_files;
GRANT EXECUTE ON FUNCTION zolta.importrdf(text, text, text, text) TO pg_read_server_files;
GRANT EXECUTE ON FUNCTION zolta.importsmiles(text, text, text, text) TO pg_read_server_files;

-- The index access method
-- CREATE INDEX ... USING zolta on a text or bytea column of molecules (the default
-- classes) or of reactions (zolta.reaction_text_ops, zolta.reaction_bytea_ops). The
-- right operand's type says which search an operator runs; a sequential scan evaluates
-- the same operators row by row through the match functions above, so both give the
-- same rows. Key records: (query, options) for substructure, exact and SMARTS searches,
-- (sign, formula) for gross-formula searches, (min, max, query, options) for similarity.
CREATE FUNCTION zolta.zolta_handler(internal) RETURNS index_am_handler
    AS 'MODULE_PATHNAME', 'zolta_handler' LANGUAGE C STRICT PARALLEL SAFE;
CREATE ACCESS METHOD zolta TYPE INDEX HANDLER zolta.zolta_handler;

-- After every drop: the shadow tables of indexes that are gone are dropped, those that are
-- gone themselves forgotten. Indexes leave without a trigger too (REINDEX CONCURRENTLY
-- drops the index it replaced, single-user mode fires none); their tables go at the next
-- drop. DROP OWNED would refuse to drop a role's shadow tables while they are extension
-- members, so they leave the extension before it and the survivors come back after it.
CREATE FUNCTION zolta._forget_dropped_shadow_tables() RETURNS event_trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    orphans text[];
    orphan text;
    shadow record;
    releasing boolean := TG_EVENT = 'ddl_command_start';
BEGIN
    IF NOT releasing THEN
        DELETE FROM zolta.zolta_shadow_tables s
            WHERE NOT EXISTS (SELECT 1 FROM pg_class c WHERE c.oid = s.shadow_table::oid);
        -- Out of the registry before the first drop, whose own trigger call runs in between.
        WITH gone AS (
            DELETE FROM zolta.zolta_shadow_tables s
                WHERE NOT EXISTS (SELECT 1 FROM pg_class c WHERE c.oid = s.index_relation::oid)
                RETURNING s.shadow_table)
        SELECT array_agg(g.shadow_table::oid::text) INTO orphans FROM gone g;
        FOREACH orphan IN ARRAY coalesce(orphans, '{}') LOOP
            SELECT format('%I.%I', n.nspname, c.relname) AS name,
                   EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_class'::regclass AND d.objid = c.oid
                       AND d.objsubid = 0 AND d.refclassid = 'pg_extension'::regclass AND d.deptype = 'e') AS member
                INTO shadow
                FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.oid = orphan::oid;
            CONTINUE WHEN NOT FOUND;
            IF shadow.member THEN
                EXECUTE format('ALTER EXTENSION zolta DROP TABLE %s', shadow.name);
            END IF;
            EXECUTE format('DROP TABLE IF EXISTS %s', shadow.name);
        END LOOP;
    END IF;
    -- Before DROP OWNED every registered table leaves the extension; after a drop every
    -- registered table of this schema is a member again.
    FOR shadow IN SELECT format('%I.%I', n.nspname, c.relname) AS name,
               EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_class'::regclass AND d.objid = c.oid
                   AND d.objsubid = 0 AND d.refclassid = 'pg_extension'::regclass AND d.deptype = 'e') AS member
        FROM zolta.zolta_shadow_tables s JOIN pg_class c ON c.oid = s.shadow_table::oid
        JOIN pg_namespace n ON n.oid = c.relnamespace
        WHERE n.nspname = 'zolta'
    LOOP
        IF releasing AND shadow.member THEN
            EXECUTE format('ALTER EXTENSION zolta DROP TABLE %s', shadow.name);
        ELSIF NOT releasing AND NOT shadow.member THEN
            EXECUTE format('ALTER EXTENSION zolta ADD TABLE %s', shadow.name);
        END IF;
    END LOOP;
END
$$;
CREATE EVENT TRIGGER zolta_forget_dropped_shadow_tables ON sql_drop
    EXECUTE FUNCTION zolta._forget_dropped_shadow_tables();
ALTER EVENT TRIGGER zolta_forget_dropped_shadow_tables ENABLE ALWAYS;
CREATE EVENT TRIGGER zolta_release_shadow_tables ON ddl_command_start WHEN TAG IN ('DROP OWNED')
    EXECUTE FUNCTION zolta._forget_dropped_shadow_tables();
ALTER EVENT TRIGGER zolta_release_shadow_tables ENABLE ALWAYS;
CREATE EVENT TRIGGER zolta_keep_shadow_tables ON ddl_command_end WHEN TAG IN ('DROP OWNED')
    EXECUTE FUNCTION zolta._forget_dropped_shadow_tables();
ALTER EVENT TRIGGER zolta_keep_shadow_tables ENABLE ALWAYS;

CREATE TYPE zolta.sub AS (query text, options text);
CREATE TYPE zolta.exact AS (query text, options text);
CREATE TYPE zolta.smarts AS (query text, options text);
CREATE TYPE zolta.rsub AS (query text, options text);
CREATE TYPE zolta.rexact AS (query text, options text);
CREATE TYPE zolta.rsmarts AS (query text, options text);
CREATE TYPE zolta.formula AS (sign text, formula text);
CREATE TYPE zolta.sim AS (min real, max real, query text, options text);
-- What \dT+ shows for each search type: the search its operator runs.
COMMENT ON TYPE zolta.sub IS 'substructure search: structure OPERATOR(zolta.@) (query, options)::zolta.sub';
COMMENT ON TYPE zolta.exact IS 'exact search: structure OPERATOR(zolta.@) (query, options)::zolta.exact';
COMMENT ON TYPE zolta.smarts IS 'SMARTS search: structure OPERATOR(zolta.@) (query, options)::zolta.smarts';
COMMENT ON TYPE zolta.rsub IS 'reaction substructure search: reaction OPERATOR(zolta.@) (query, options)::zolta.rsub';
COMMENT ON TYPE zolta.rexact IS 'reaction exact search: reaction OPERATOR(zolta.@) (query, options)::zolta.rexact';
COMMENT ON TYPE zolta.rsmarts IS 'reaction SMARTS search: reaction OPERATOR(zolta.@) (query, options)::zolta.rsmarts';
COMMENT ON TYPE zolta.formula IS 'gross formula search: structure OPERATOR(zolta.@) (sign, formula)::zolta.formula, sign =, >= or <=';
COMMENT ON TYPE zolta.sim IS 'similarity search, score within [min, max]: structure OPERATOR(zolta.@) (min, max, query, metric)::zolta.sim';
COMMENT ON TYPE zolta.mass IS 'molecular weight bound: structure OPERATOR(zolta.<) ''200''::zolta.mass, or OPERATOR(zolta.>)';

-- The operators' functions; the first of each class names the kind of index it builds.
-- Those in C read a NULL text field of the operand as the empty text, as the others do;
-- a NULL bound of a similarity operand gives NULL.
CREATE FUNCTION zolta.matchsub(target text, q zolta.sub) RETURNS boolean
    AS 'MODULE_PATHNAME', 'matchsub' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.matchexact(target text, q zolta.exact) RETURNS boolean
    AS 'MODULE_PATHNAME', 'matchexact' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.matchsmarts(target text, q zolta.smarts) RETURNS boolean
    AS 'MODULE_PATHNAME', 'matchsmarts' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.matchrsub(target text, q zolta.rsub) RETURNS boolean
    AS 'MODULE_PATHNAME', 'matchrsub' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.matchrexact(target text, q zolta.rexact) RETURNS boolean
    AS 'MODULE_PATHNAME', 'matchrexact' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.matchrsmarts(target text, q zolta.rsmarts) RETURNS boolean
    AS 'MODULE_PATHNAME', 'matchrsmarts' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.matchgross(target text, q zolta.formula) RETURNS boolean
    AS 'MODULE_PATHNAME', 'matchgross' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.matchsim(target text, q zolta.sim) RETURNS boolean
    AS 'MODULE_PATHNAME', 'matchsim' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.matchsub(target bytea, q zolta.sub) RETURNS boolean
    AS 'MODULE_PATHNAME', 'matchsub' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.matchexact(target bytea, q zolta.exact) RETURNS boolean
    AS 'MODULE_PATHNAME', 'matchexact' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.matchsmarts(target bytea, q zolta.smarts) RETURNS boolean
    AS 'MODULE_PATHNAME', 'matchsmarts' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.matchrsub(target bytea, q zolta.rsub) RETURNS boolean
    AS 'MODULE_PATHNAME', 'matchrsub' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.matchrexact(target bytea, q zolta.rexact) RETURNS boolean
    AS 'MODULE_PATHNAME', 'matchrexact' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.matchrsmarts(target bytea, q zolta.rsmarts) RETURNS boolean
    AS 'MODULE_PATHNAME', 'matchrsmarts' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.matchgross(target bytea, q zolta.formula) RETURNS boolean
    AS 'MODULE_PATHNAME', 'matchgross' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION zolta.matchsim(target bytea, q zolta.sim) RETURNS boolean
    AS 'MODULE_PATHNAME', 'matchsim' LANGUAGE C STRICT IMMUTABLE PARALLEL SAFE;

-- @ for every search but the mass bounds: column < mass and column > mass.
CREATE OPERATOR zolta.@ (LEFTARG = text, RIGHTARG = zolta.sub, PROCEDURE = zolta.matchsub,
    RESTRICT = contsel, JOIN = contjoinsel);
CREATE OPERATOR zolta.@ (LEFTARG = text, RIGHTARG = zolta.exact, PROCEDURE = zolta.matchexact,
    RESTRICT = contsel, JOIN = contjoinsel);
CREATE OPERATOR zolta.@ (LEFTARG = text, RIGHTARG = zolta.smarts, PROCEDURE = zolta.matchsmarts,
    RESTRICT = contsel, JOIN = contjoinsel);
CREATE OPERATOR zolta.@ (LEFTARG = text, RIGHTARG = zolta.rsub, PROCEDURE = zolta.matchrsub,
    RESTRICT = contsel, JOIN = contjoinsel);
CREATE OPERATOR zolta.@ (LEFTARG = text, RIGHTARG = zolta.rexact, PROCEDURE = zolta.matchrexact,
    RESTRICT = contsel, JOIN = contjoinsel);
CREATE OPERATOR zolta.@ (LEFTARG = text, RIGHTARG = zolta.rsmarts, PROCEDURE = zolta.matchrsmarts,
    RESTRICT = contsel, JOIN = contjoinsel);
CREATE OPERATOR zolta.@ (LEFTARG = text, RIGHTARG = zolta.formula, PROCEDURE = zolta.matchgross,
    RESTRICT = contsel, JOIN = contjoinsel);
CREATE OPERATOR zolta.@ (LEFTARG = text, RIGHTARG = zolta.sim, PROCEDURE = zolta.matchsim,
    RESTRICT = contsel, JOIN = contjoinsel);
CREATE OPERATOR zolta.< (LEFTARG = text, RIGHTARG = zolta.mass, PROCEDURE = zolta._match_mass_less,
    RESTRICT = scalarltsel, JOIN = scalarltjoinsel);
CREATE OPERATOR zolta.> (LEFTARG = text, RIGHTARG = zolta.mass, PROCEDURE = zolta._match_mass_great,
    RESTRICT = scalargtsel, JOIN = scalargtjoinsel);
CREATE OPERATOR zolta.@ (LEFTARG = bytea, RIGHTARG = zolta.sub, PROCEDURE = zolta.matchsub,
    RESTRICT = contsel, JOIN = contjoinsel);
CREATE OPERATOR zolta.@ (LEFTARG = bytea, RIGHTARG = zolta.exact, PROCEDURE = zolta.matchexact,
    RESTRICT = contsel, JOIN = contjoinsel);
CREATE OPERATOR zolta.@ (LEFTARG = bytea, RIGHTARG = zolta.smarts, PROCEDURE = zolta.matchsmarts,
    RESTRICT = contsel, JOIN = contjoinsel);
CREATE OPERATOR zolta.@ (LEFTARG = bytea, RIGHTARG = zolta.rsub, PROCEDURE = zolta.matchrsub,
    RESTRICT = contsel, JOIN = contjoinsel);
CREATE OPERATOR zolta.@ (LEFTARG = bytea, RIGHTARG = zolta.rexact, PROCEDURE = zolta.matchrexact,
    RESTRICT = contsel, JOIN = contjoinsel);
CREATE OPERATOR zolta.@ (LEFTARG = bytea, RIGHTARG = zolta.rsmarts, PROCEDURE = zolta.matchrsmarts,
    RESTRICT = contsel, JOIN = contjoinsel);
CREATE OPERATOR zolta.@ (LEFTARG = bytea, RIGHTARG = zolta.formula, PROCEDURE = zolta.matchgross,
    RESTRICT = contsel, JOIN = contjoinsel);
CREATE OPERATOR zolta.@ (LEFTARG = bytea, RIGHTARG = zolta.sim, PROCEDURE = zolta.matchsim,
    RESTRICT = contsel, JOIN = contjoinsel);
CREATE OPERATOR zolta.< (LEFTARG = bytea, RIGHTARG = zolta.mass, PROCEDURE = zolta._match_mass_less,
    RESTRICT = scalarltsel, JOIN = scalarltjoinsel);
CREATE OPERATOR zolta.> (LEFTARG = bytea, RIGHTARG = zolta.mass, PROCEDURE = zolta._match_mass_great,
    RESTRICT = scalargtsel, JOIN = scalargtjoinsel);

CREATE OPERATOR CLASS zolta.molecule_text_ops DEFAULT FOR TYPE text USING zolta AS
    OPERATOR 1 zolta.@ (text, zolta.sub),
    OPERATOR 2 zolta.@ (text, zolta.exact),
    OPERATOR 3 zolta.@ (text, zolta.smarts),
    OPERATOR 4 zolta.@ (text, zolta.formula),
    OPERATOR 5 zolta.< (text, zolta.mass),
    OPERATOR 6 zolta.> (text, zolta.mass),
    OPERATOR 7 zolta.@ (text, zolta.sim),
    FUNCTION 1 zolta.matchsub(text, zolta.sub),
    FUNCTION 2 zolta.matchexact(text, zolta.exact),
    FUNCTION 3 zolta.matchsmarts(text, zolta.smarts),
    FUNCTION 4 zolta.matchgross(text, zolta.formula),
    FUNCTION 5 zolta._match_mass_less(text, zolta.mass),
    FUNCTION 6 zolta._match_mass_great(text, zolta.mass),
    FUNCTION 7 zolta.matchsim(text, zolta.sim);
CREATE OPERATOR CLASS zolta.reaction_text_ops FOR TYPE text USING zolta AS
    OPERATOR 1 zolta.@ (text, zolta.rsub),
    OPERATOR 2 zolta.@ (text, zolta.rexact),
    OPERATOR 3 zolta.@ (text, zolta.rsmarts),
    FUNCTION 1 zolta.matchrsub(text, zolta.rsub),
    FUNCTION 2 zolta.matchrexact(text, zolta.rexact),
    FUNCTION 3 zolta.matchrsmarts(text, zolta.rsmarts);
CREATE OPERATOR CLASS zolta.molecule_bytea_ops DEFAULT FOR TYPE bytea USING zolta AS
    OPERATOR 1 zolta.@ (bytea, zolta.sub),
    OPERATOR 2 zolta.@ (bytea, zolta.exact),
    OPERATOR 3 zolta.@ (bytea, zolta.smarts),
    OPERATOR 4 zolta.@ (bytea, zolta.formula),
    OPERATOR 5 zolta.< (bytea, zolta.mass),
    OPERATOR 6 zolta.> (bytea, zolta.mass),
    OPERATOR 7 zolta.@ (bytea, zolta.sim),
    FUNCTION 1 zolta.matchsub(bytea, zolta.sub),
    FUNCTION 2 zolta.matchexact(bytea, zolta.exact),
    FUNCTION 3 zolta.matchsmarts(bytea, zolta.smarts),
    FUNCTION 4 zolta.matchgross(bytea, zolta.formula),
    FUNCTION 5 zolta._match_mass_less(bytea, zolta.mass),
    FUNCTION 6 zolta._match_mass_great(bytea, zolta.mass),
    FUNCTION 7 zolta.matchsim(bytea, zolta.sim);
CREATE OPERATOR CLASS zolta.reaction_bytea_ops FOR TYPE bytea USING zolta AS
    OPERATOR 1 zolta.@ (bytea, zolta.rsub),
    OPERATOR 2 zolta.@ (bytea, zolta.rexact),
    OPERATOR 3 zolta.@ (bytea, zolta.rsmarts),
    FUNCTION 1 zolta.matchrsub(bytea, zolta.rsub),
    FUNCTION 2 zolta.matchrexact(bytea, zolta.rexact),
    FUNCTION 3 zolta.matchrsmarts(bytea, zolta.rsmarts);

-- Index statistics and utilities
-- The counts and the warm-up refuse any relation but a zolta index, and need the right
-- to read the index's table.
CREATE FUNCTION zolta._get_block_count(index_oid oid) RETURNS integer
    AS 'MODULE_PATHNAME', '_get_block_count' LANGUAGE C STRICT VOLATILE PARALLEL UNSAFE;
CREATE FUNCTION zolta._get_structures_count(index_oid oid) RETURNS integer
    AS 'MODULE_PATHNAME', '_get_structures_count' LANGUAGE C STRICT VOLATILE PARALLEL UNSAFE;
CREATE FUNCTION zolta.getindexstructurescount(index_oid oid) RETURNS integer
    AS 'MODULE_PATHNAME', 'getindexstructurescount' LANGUAGE C STRICT VOLATILE PARALLEL UNSAFE;
-- Index, size unit (B, KB, MB or GB; MB when empty).
CREATE FUNCTION zolta._precache_database(index_oid oid, size_unit text) RETURNS text
    AS 'MODULE_PATHNAME', '_precache_database' LANGUAGE C VOLATILE PARALLEL UNSAFE;
CREATE FUNCTION zolta._get_profiling_info() RETURNS cstring
    AS 'MODULE_PATHNAME', '_get_profiling_info' LANGUAGE C VOLATILE PARALLEL RESTRICTED;
CREATE FUNCTION zolta._print_profiling_info() RETURNS void
    AS 'MODULE_PATHNAME', '_print_profiling_info' LANGUAGE C VOLATILE PARALLEL RESTRICTED;
CREATE FUNCTION zolta._reset_profiling_info() RETURNS void
    AS 'MODULE_PATHNAME', '_reset_profiling_info' LANGUAGE C VOLATILE PARALLEL RESTRICTED;
CREATE FUNCTION zolta.zolta_markpos(internal) RETURNS void
    AS 'MODULE_PATHNAME', 'zolta_markpos' LANGUAGE C PARALLEL SAFE;
CREATE FUNCTION zolta.zolta_restrpos(internal) RETURNS void
    AS 'MODULE_PATHNAME', 'zolta_restrpos' LANGUAGE C PARALLEL SAFE;
CREATE FUNCTION zolta.getversion() RETURNS text
    AS 'MODULE_PATHNAME', 'getversion' LANGUAGE C IMMUTABLE PARALLEL SAFE;

-- What \df+ and \dd show for each function: its one-line purpose (docs/sql.md has the rest).
-- Structures of any form: text (Molfile, SMILES, CML, ...) or the compact binary form.
COMMENT ON FUNCTION zolta.smiles(text) IS 'SMILES of a molecule';
COMMENT ON FUNCTION zolta.smiles(bytea) IS 'SMILES of a molecule';
COMMENT ON FUNCTION zolta.cansmiles(text) IS 'canonical SMILES of a molecule: the same text for the same structure';
COMMENT ON FUNCTION zolta.cansmiles(bytea) IS 'canonical SMILES of a molecule: the same text for the same structure';
COMMENT ON FUNCTION zolta.molfile(text) IS 'Molfile of a molecule (V2000 or V3000 by CT_FORMAT_MODE)';
COMMENT ON FUNCTION zolta.molfile(bytea) IS 'Molfile of a molecule (V2000 or V3000 by CT_FORMAT_MODE)';
COMMENT ON FUNCTION zolta.cml(text) IS 'CML of a molecule';
COMMENT ON FUNCTION zolta.cml(bytea) IS 'CML of a molecule';
COMMENT ON FUNCTION zolta.checkmolecule(text) IS 'NULL for a valid molecule, else the reason it is not';
COMMENT ON FUNCTION zolta.checkmolecule(bytea) IS 'NULL for a valid molecule, else the reason it is not';
COMMENT ON FUNCTION zolta.compactmolecule(text, boolean) IS 'compact binary form of a molecule, with or without its coordinates';
COMMENT ON FUNCTION zolta.compactmolecule(bytea, boolean) IS 'compact binary form of a molecule, with or without its coordinates';
COMMENT ON FUNCTION zolta.fingerprint(text, text) IS 'fingerprint of a molecule: sim, sub, sub-res, sub-tau or full';
COMMENT ON FUNCTION zolta.fingerprint(bytea, text) IS 'fingerprint of a molecule: sim, sub, sub-res, sub-tau or full';
COMMENT ON FUNCTION zolta.gross(text) IS 'gross formula of a molecule, e.g. C7 O2 H6 (by element number, hydrogen last)';
COMMENT ON FUNCTION zolta.gross(bytea) IS 'gross formula of a molecule, e.g. C7 O2 H6 (by element number, hydrogen last)';
COMMENT ON FUNCTION zolta.getmass(text) IS 'molecular weight of a molecule';
COMMENT ON FUNCTION zolta.getmass(bytea) IS 'molecular weight of a molecule';
COMMENT ON FUNCTION zolta.getweight(text, text) IS 'molecular-weight, most-abundant-mass or monoisotopic-mass of a molecule';
COMMENT ON FUNCTION zolta.getweight(bytea, text) IS 'molecular-weight, most-abundant-mass or monoisotopic-mass of a molecule';
COMMENT ON FUNCTION zolta.inchi(text, text) IS 'InChI of a molecule, with InChI options such as /SNon';
COMMENT ON FUNCTION zolta.inchi(bytea, text) IS 'InChI of a molecule, with InChI options such as /SNon';
COMMENT ON FUNCTION zolta.inchikey(text) IS 'InChIKey of an InChI text (not of a molecule)';
COMMENT ON FUNCTION zolta.standardize(text, text) IS 'Molfile of a molecule after the named standardization steps';
COMMENT ON FUNCTION zolta.standardize(bytea, text) IS 'Molfile of a molecule after the named standardization steps';
COMMENT ON FUNCTION zolta.getname(text) IS 'name of a structure: the text after a SMILES, or a Molfile''s first line';
COMMENT ON FUNCTION zolta.getname(bytea) IS 'name of a structure: the text after a SMILES, or a Molfile''s first line';
COMMENT ON FUNCTION zolta.getsimilarity(text, text, text) IS 'similarity score of a molecule to a query: tanimoto, tversky or euclid-sub';
COMMENT ON FUNCTION zolta.getsimilarity(bytea, text, text) IS 'similarity score of a molecule to a query: tanimoto, tversky or euclid-sub';

COMMENT ON FUNCTION zolta.aam(text, text) IS 'Rxnfile of a reaction after atom-to-atom mapping: ALTER, KEEP, DISCARD or CLEAR';
COMMENT ON FUNCTION zolta.aam(bytea, text) IS 'Rxnfile of a reaction after atom-to-atom mapping: ALTER, KEEP, DISCARD or CLEAR';
COMMENT ON FUNCTION zolta.checkreaction(text) IS 'NULL for a valid reaction, else the reason it is not';
COMMENT ON FUNCTION zolta.checkreaction(bytea) IS 'NULL for a valid reaction, else the reason it is not';
COMMENT ON FUNCTION zolta.compactreaction(text, boolean) IS 'compact binary form of a reaction, with or without its coordinates';
COMMENT ON FUNCTION zolta.compactreaction(bytea, boolean) IS 'compact binary form of a reaction, with or without its coordinates';
COMMENT ON FUNCTION zolta.rcml(text) IS 'CML of a reaction';
COMMENT ON FUNCTION zolta.rcml(bytea) IS 'CML of a reaction';
COMMENT ON FUNCTION zolta.rfingerprint(text, text) IS 'fingerprint of a reaction: sim, sub or full';
COMMENT ON FUNCTION zolta.rfingerprint(bytea, text) IS 'fingerprint of a reaction: sim, sub or full';
COMMENT ON FUNCTION zolta.rsmiles(text) IS 'reaction SMILES of a reaction';
COMMENT ON FUNCTION zolta.rsmiles(bytea) IS 'reaction SMILES of a reaction';
COMMENT ON FUNCTION zolta.rxnfile(text) IS 'Rxnfile of a reaction (V2000 or V3000 by CT_FORMAT_MODE)';
COMMENT ON FUNCTION zolta.rxnfile(bytea) IS 'Rxnfile of a reaction (V2000 or V3000 by CT_FORMAT_MODE)';

COMMENT ON FUNCTION zolta.matchsub(text, zolta.sub) IS 'the @ operator: substructure (or tautomer) match of a molecule';
COMMENT ON FUNCTION zolta.matchsub(bytea, zolta.sub) IS 'the @ operator: substructure (or tautomer) match of a molecule';
COMMENT ON FUNCTION zolta.matchexact(text, zolta.exact) IS 'the @ operator: exact (or tautomer exact) match of a molecule';
COMMENT ON FUNCTION zolta.matchexact(bytea, zolta.exact) IS 'the @ operator: exact (or tautomer exact) match of a molecule';
COMMENT ON FUNCTION zolta.matchsmarts(text, zolta.smarts) IS 'the @ operator: SMARTS match of a molecule';
COMMENT ON FUNCTION zolta.matchsmarts(bytea, zolta.smarts) IS 'the @ operator: SMARTS match of a molecule';
COMMENT ON FUNCTION zolta.matchgross(text, zolta.formula) IS 'the @ operator: gross formula comparison (=, >=, <=) of a molecule';
COMMENT ON FUNCTION zolta.matchgross(bytea, zolta.formula) IS 'the @ operator: gross formula comparison (=, >=, <=) of a molecule';
COMMENT ON FUNCTION zolta.matchsim(text, zolta.sim) IS 'the @ operator: similarity of a molecule within bounds';
COMMENT ON FUNCTION zolta.matchsim(bytea, zolta.sim) IS 'the @ operator: similarity of a molecule within bounds';
COMMENT ON FUNCTION zolta.matchrsub(text, zolta.rsub) IS 'the @ operator: substructure match of a reaction';
COMMENT ON FUNCTION zolta.matchrsub(bytea, zolta.rsub) IS 'the @ operator: substructure match of a reaction';
COMMENT ON FUNCTION zolta.matchrexact(text, zolta.rexact) IS 'the @ operator: exact match of a reaction';
COMMENT ON FUNCTION zolta.matchrexact(bytea, zolta.rexact) IS 'the @ operator: exact match of a reaction';
COMMENT ON FUNCTION zolta.matchrsmarts(text, zolta.rsmarts) IS 'the @ operator: reaction SMARTS match of a reaction';
COMMENT ON FUNCTION zolta.matchrsmarts(bytea, zolta.rsmarts) IS 'the @ operator: reaction SMARTS match of a reaction';

COMMENT ON FUNCTION zolta.importsdf(text, text, text, text) IS 'imports an SD file on the server into a table, with chosen data fields';
COMMENT ON FUNCTION zolta.importrdf(text, text, text, text) IS 'imports an RD file on the server into a table, with chosen data fields';
COMMENT ON FUNCTION zolta.importsmiles(text, text, text, text) IS 'imports a SMILES file (plain or gzip) on the server into a table';
COMMENT ON FUNCTION zolta.exportsdf(text, text, text, text) IS 'writes a table''s structures and columns as an SD file on the server';
COMMENT ON FUNCTION zolta.exportrdf(text, text, text, text) IS 'writes a table''s structures and columns as an RD file on the server';
COMMENT ON FUNCTION zolta.filetotext(text) IS 'a file on the server as text';
COMMENT ON FUNCTION zolta.filetoblob(text) IS 'a file on the server as bytea';

COMMENT ON FUNCTION zolta._get_block_count(oid) IS 'number of sections of a zolta index';
COMMENT ON FUNCTION zolta._get_structures_count(oid) IS 'number of structures of a zolta index';
COMMENT ON FUNCTION zolta.getindexstructurescount(oid) IS 'number of structures of a zolta index';
COMMENT ON FUNCTION zolta._precache_database(oid, text) IS 'reads a zolta index into the buffer cache and reports its sizes in B, KB, MB or GB';
COMMENT ON FUNCTION zolta._get_profiling_info() IS 'table of the profiling counters and timers of this backend';
COMMENT ON FUNCTION zolta._print_profiling_info() IS 'the profiling table as a NOTICE';
COMMENT ON FUNCTION zolta._reset_profiling_info() IS 'zeroes the profiling counters and timers';
COMMENT ON FUNCTION zolta.getversion() IS 'version of the module: zolta <version> (<build type> build)';

-- Internal: called by the module, the operators, the type and the triggers.
COMMENT ON FUNCTION zolta._config_changed() IS 'internal: tells the backends that the configuration changed';
COMMENT ON FUNCTION zolta._config_replace() IS 'internal: keeps one configuration row per option and per rule';
COMMENT ON FUNCTION zolta._internal_func_check(integer) IS 'internal: checks the key of a call from inside the module';
COMMENT ON FUNCTION zolta._internal_func_011(integer, regclass, regclass) IS 'internal: moves a shadow table of an index into the extension and registers it';
COMMENT ON FUNCTION zolta._internal_func_012(integer, regclass) IS 'internal: takes a shadow table of an index out of the registry and the extension';
COMMENT ON FUNCTION zolta._forget_dropped_shadow_tables() IS 'internal: drops the shadow tables of dropped indexes and lets DROP OWNED drop a role''s own';
COMMENT ON FUNCTION zolta._mass_in(cstring) IS 'internal: input function of zolta.mass';
COMMENT ON FUNCTION zolta._mass_out(zolta.mass) IS 'internal: output function of zolta.mass';
COMMENT ON FUNCTION zolta._match_mass_less(text, zolta.mass) IS 'internal: the < operator: molecular weight below a mass';
COMMENT ON FUNCTION zolta._match_mass_less(bytea, zolta.mass) IS 'internal: the < operator: molecular weight below a mass';
COMMENT ON FUNCTION zolta._match_mass_great(text, zolta.mass) IS 'internal: the > operator: molecular weight above a mass';
COMMENT ON FUNCTION zolta._match_mass_great(bytea, zolta.mass) IS 'internal: the > operator: molecular weight above a mass';
COMMENT ON FUNCTION zolta._sub_internal(text, text, text) IS 'internal: row-by-row substructure match, that of zolta.matchsub with query and options apart';
COMMENT ON FUNCTION zolta._sub_internal(text, bytea, text) IS 'internal: row-by-row substructure match, that of zolta.matchsub with query and options apart';
COMMENT ON FUNCTION zolta._exact_internal(text, text, text) IS 'internal: row-by-row exact match, that of zolta.matchexact with query and options apart';
COMMENT ON FUNCTION zolta._exact_internal(text, bytea, text) IS 'internal: row-by-row exact match, that of zolta.matchexact with query and options apart';
COMMENT ON FUNCTION zolta._smarts_internal(text, text, text) IS 'internal: row-by-row SMARTS match, that of zolta.matchsmarts with query and options apart';
COMMENT ON FUNCTION zolta._smarts_internal(text, bytea, text) IS 'internal: row-by-row SMARTS match, that of zolta.matchsmarts with query and options apart';
COMMENT ON FUNCTION zolta._gross_internal(text, text, text) IS 'internal: row-by-row gross formula match, that of zolta.matchgross with sign and formula apart';
COMMENT ON FUNCTION zolta._gross_internal(text, text, bytea) IS 'internal: row-by-row gross formula match, that of zolta.matchgross with sign and formula apart';
COMMENT ON FUNCTION zolta._sim_internal(real, real, text, text, text) IS 'internal: row-by-row similarity match, that of zolta.matchsim with its fields apart';
COMMENT ON FUNCTION zolta._sim_internal(real, real, text, bytea, text) IS 'internal: row-by-row similarity match, that of zolta.matchsim with its fields apart';
COMMENT ON FUNCTION zolta._rsub_internal(text, text, text) IS 'internal: row-by-row reaction substructure match behind zolta.matchrsub';
COMMENT ON FUNCTION zolta._rsub_internal(text, bytea, text) IS 'internal: row-by-row reaction substructure match behind zolta.matchrsub';
COMMENT ON FUNCTION zolta._rexact_internal(text, text, text) IS 'internal: row-by-row reaction exact match behind zolta.matchrexact';
COMMENT ON FUNCTION zolta._rexact_internal(text, bytea, text) IS 'internal: row-by-row reaction exact match behind zolta.matchrexact';
COMMENT ON FUNCTION zolta._rsmarts_internal(text, text, text) IS 'internal: row-by-row reaction SMARTS match behind zolta.matchrsmarts';
COMMENT ON FUNCTION zolta._rsmarts_internal(text, bytea, text) IS 'internal: row-by-row reaction SMARTS match behind zolta.matchrsmarts';
COMMENT ON FUNCTION zolta.zolta_handler(internal) IS 'internal: handler of the zolta index access method';
COMMENT ON FUNCTION zolta.zolta_markpos(internal) IS 'internal: refuses mark/restore';
COMMENT ON FUNCTION zolta.zolta_restrpos(internal) IS 'internal: refuses mark/restore';
