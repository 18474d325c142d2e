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

CREATE FUNCTION zolta._internal_func_check(integer) RETURNS boolean
    AS 'MODULE_PATHNAME', '_internal_func_check' LANGUAGE C STRICT VOLATILE;

CREATE FUNCTION zolta._internal_func_011(key integer, shadow regclass, idx regclass) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF NOT zolta._internal_func_check(key) THEN
        RAISE EXCEPTION 'zolta: internal function called from outside the module';
    END IF;
    INSERT INTO zolta.zolta_shadow_tables (shadow_table, index_relation) VALUES (shadow, idx)
        ON CONFLICT (shadow_table) DO UPDATE SET index_relation = EXCLUDED.index_relation;
END
$$;

CREATE FUNCTION zolta._internal_func_012(key integer, shadow regclass) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF NOT zolta._internal_func_check(key) THEN
        RAISE EXCEPTION 'zolta: internal function called from outside the module';
    END IF;
    DELETE FROM zolta.zolta_shadow_tables WHERE shadow_table = shadow;
END
$$;

-- Utilities.
CREATE FUNCTION zolta.getname(text) RETURNS text
    AS 'MODULE_PATHNAME', 'getname' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.getname(bytea) RETURNS text
    AS 'MODULE_PATHNAME', 'getname' LANGUAGE C STRICT IMMUTABLE;

-- The operand of the mass comparisons: kept as the typed text, read as a number only
-- when compared.
CREATE TYPE zolta.mass;
CREATE FUNCTION zolta._mass_in(cstring) RETURNS zolta.mass
    AS 'MODULE_PATHNAME', '_mass_in' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta._mass_out(zolta.mass) RETURNS cstring
    AS 'MODULE_PATHNAME', '_mass_out' LANGUAGE C STRICT IMMUTABLE;
CREATE TYPE zolta.mass (
    INPUT = zolta._mass_in,
    OUTPUT = zolta._mass_out,
    INTERNALLENGTH = -2,
    STORAGE = plain,
    ALIGNMENT = char
);

-- Server files: readable by superusers and pg_read_server_files members, writable by
-- superusers and pg_write_server_files members, as with COPY.
CREATE FUNCTION zolta.exportsdf(text, text, text, text) RETURNS void
    AS 'MODULE_PATHNAME', 'exportsdf' LANGUAGE C VOLATILE;
CREATE FUNCTION zolta.exportrdf(text, text, text, text) RETURNS void
    AS 'MODULE_PATHNAME', 'exportrdf' LANGUAGE C VOLATILE;
CREATE FUNCTION zolta.filetotext(text) RETURNS text
    AS 'MODULE_PATHNAME', 'filetotext' LANGUAGE C STRICT VOLATILE;
CREATE FUNCTION zolta.filetoblob(text) RETURNS bytea
    AS 'MODULE_PATHNAME', 'filetoblob' LANGUAGE C STRICT VOLATILE;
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
CREATE FUNCTION zolta.smiles(text) RETURNS text AS 'MODULE_PATHNAME', 'smiles' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.smiles(bytea) RETURNS text AS 'MODULE_PATHNAME', 'smiles' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.cansmiles(text) RETURNS text AS 'MODULE_PATHNAME', 'cansmiles' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.cansmiles(bytea) RETURNS text AS 'MODULE_PATHNAME', 'cansmiles' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.molfile(text) RETURNS text AS 'MODULE_PATHNAME', 'molfile' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.molfile(bytea) RETURNS text AS 'MODULE_PATHNAME', 'molfile' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.cml(text) RETURNS text AS 'MODULE_PATHNAME', 'cml' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.cml(bytea) RETURNS text AS 'MODULE_PATHNAME', 'cml' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.checkmolecule(text) RETURNS text
    AS 'MODULE_PATHNAME', 'checkmolecule' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.checkmolecule(bytea) RETURNS text
    AS 'MODULE_PATHNAME', 'checkmolecule' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.compactmolecule(text, boolean) RETURNS bytea
    AS 'MODULE_PATHNAME', 'compactmolecule' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.compactmolecule(bytea, boolean) RETURNS bytea
    AS 'MODULE_PATHNAME', 'compactmolecule' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.fingerprint(text, text) RETURNS bytea
    AS 'MODULE_PATHNAME', 'fingerprint' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.fingerprint(bytea, text) RETURNS bytea
    AS 'MODULE_PATHNAME', 'fingerprint' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.gross(text) RETURNS text AS 'MODULE_PATHNAME', 'gross' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.gross(bytea) RETURNS text AS 'MODULE_PATHNAME', 'gross' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.inchi(text, text) RETURNS text AS 'MODULE_PATHNAME', 'inchi' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.inchi(bytea, text) RETURNS text AS 'MODULE_PATHNAME', 'inchi' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.inchikey(text) RETURNS text AS 'MODULE_PATHNAME', 'inchikey' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.standardize(text, text) RETURNS text
    AS 'MODULE_PATHNAME', 'standardize' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.standardize(bytea, text) RETURNS text
    AS 'MODULE_PATHNAME', 'standardize' LANGUAGE C STRICT IMMUTABLE;

-- Reaction conversions, mapping and checks.
CREATE FUNCTION zolta.aam(text, text) RETURNS text AS 'MODULE_PATHNAME', 'aam' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.aam(bytea, text) RETURNS text AS 'MODULE_PATHNAME', 'aam' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.checkreaction(text) RETURNS text
    AS 'MODULE_PATHNAME', 'checkreaction' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.checkreaction(bytea) RETURNS text
    AS 'MODULE_PATHNAME', 'checkreaction' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.compactreaction(text, boolean) RETURNS bytea
    AS 'MODULE_PATHNAME', 'compactreaction' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.compactreaction(bytea, boolean) RETURNS bytea
    AS 'MODULE_PATHNAME', 'compactreaction' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.rcml(text) RETURNS text AS 'MODULE_PATHNAME', 'rcml' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.rcml(bytea) RETURNS text AS 'MODULE_PATHNAME', 'rcml' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.rfingerprint(text, text) RETURNS bytea
    AS 'MODULE_PATHNAME', 'rfingerprint' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.rfingerprint(bytea, text) RETURNS bytea
    AS 'MODULE_PATHNAME', 'rfingerprint' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.rsmiles(text) RETURNS text AS 'MODULE_PATHNAME', 'rsmiles' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.rsmiles(bytea) RETURNS text AS 'MODULE_PATHNAME', 'rsmiles' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.rxnfile(text) RETURNS text AS 'MODULE_PATHNAME', 'rxnfile' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.rxnfile(bytea) RETURNS text AS 'MODULE_PATHNAME', 'rxnfile' LANGUAGE C STRICT IMMUTABLE;

-- Row-by-row reaction matches (query, target, options).
CREATE FUNCTION zolta._rsub_internal(text, text, text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_rsub_internal' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta._rsub_internal(text, bytea, text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_rsub_internal' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta._rexact_internal(text, text, text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_rexact_internal' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta._rexact_internal(text, bytea, text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_rexact_internal' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta._rsmarts_internal(text, text, text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_rsmarts_internal' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta._rsmarts_internal(text, bytea, text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_rsmarts_internal' LANGUAGE C STRICT IMMUTABLE;

-- Row-by-row molecule matches: query, target (any structure form), options.
CREATE FUNCTION zolta._sub_internal(text, text, text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_sub_internal' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta._sub_internal(text, bytea, text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_sub_internal' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta._exact_internal(text, text, text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_exact_internal' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta._exact_internal(text, bytea, text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_exact_internal' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta._smarts_internal(text, text, text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_smarts_internal' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta._smarts_internal(text, bytea, text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_smarts_internal' LANGUAGE C STRICT IMMUTABLE;
-- Sign, formula, target.
CREATE FUNCTION zolta._gross_internal(text, text, text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_gross_internal' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta._gross_internal(text, text, bytea) RETURNS boolean
    AS 'MODULE_PATHNAME', '_gross_internal' LANGUAGE C STRICT IMMUTABLE;
-- Lower and upper bound (inclusive), query, target, options.
CREATE FUNCTION zolta._sim_internal(real, real, text, text, text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_sim_internal' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta._sim_internal(real, real, text, bytea, text) RETURNS boolean
    AS 'MODULE_PATHNAME', '_sim_internal' LANGUAGE C STRICT IMMUTABLE;
-- Target, query, metric options.
CREATE FUNCTION zolta.getsimilarity(text, text, text) RETURNS real
    AS 'MODULE_PATHNAME', 'getsimilarity' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.getsimilarity(bytea, text, text) RETURNS real
    AS 'MODULE_PATHNAME', 'getsimilarity' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta._match_mass_less(text, zolta.mass) RETURNS boolean
    AS 'MODULE_PATHNAME', '_match_mass_less' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta._match_mass_less(bytea, zolta.mass) RETURNS boolean
    AS 'MODULE_PATHNAME', '_match_mass_less' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta._match_mass_great(text, zolta.mass) RETURNS boolean
    AS 'MODULE_PATHNAME', '_match_mass_great' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta._match_mass_great(bytea, zolta.mass) RETURNS boolean
    AS 'MODULE_PATHNAME', '_match_mass_great' LANGUAGE C STRICT IMMUTABLE;

-- Masses of a molecule: the molecular weight, or the mass a specifier names.
CREATE FUNCTION zolta.getmass(text) RETURNS double precision
    AS 'MODULE_PATHNAME', 'getmass' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.getmass(bytea) RETURNS double precision
    AS 'MODULE_PATHNAME', 'getmass' LANGUAGE C STRICT IMMUTABLE;
CREATE FUNCTION zolta.getweight(text, text) RETURNS double precision
    AS 'MODULE_PATHNAME', 'getweight' LANGUAGE C IMMUTABLE;
CREATE FUNCTION zolta.getweight(bytea, text) RETURNS double precision
    AS 'MODULE_PATHNAME', 'getweight' LANGUAGE C IMMUTABLE;

-- Imports of server files, read with the caller's rights on the target table.
CREATE FUNCTION zolta.importsdf(text, text, text, text) RETURNS void
    AS 'MODULE_PATHNAME', 'importsdf' LANGUAGE C VOLATILE;
CREATE FUNCTION zolta.importrdf(text, text, text, text) RETURNS void
    AS 'MODULE_PATHNAME', 'importrdf' LANGUAGE C VOLATILE;
CREATE FUNCTION zolta.importsmiles(text, text, text, text) RETURNS void
    AS 'MODULE_PATHNAME', 'importsmiles' LANGUAGE C VOLATILE;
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
    AS 'MODULE_PATHNAME', 'zolta_handler' LANGUAGE C STRICT;
CREATE ACCESS METHOD zolta TYPE INDEX HANDLER zolta.zolta_handler;

-- Shadow tables depend on their index and go with it; their rows in the registry go
-- too, with any a REINDEX CONCURRENTLY left (that command fires no trigger).
CREATE FUNCTION zolta._forget_dropped_shadow_tables() RETURNS event_trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    DELETE FROM zolta.zolta_shadow_tables s
        WHERE NOT EXISTS (SELECT 1 FROM pg_catalog.pg_class c WHERE c.oid = s.shadow_table::pg_catalog.oid);
END
$$;
CREATE EVENT TRIGGER zolta_forget_dropped_shadow_tables ON sql_drop
    EXECUTE FUNCTION zolta._forget_dropped_shadow_tables();
ALTER EVENT TRIGGER zolta_forget_dropped_shadow_tables ENABLE ALWAYS;

CREATE TYPE zolta.sub AS (query text, options text);
CREATE TYPE zolta.exact AS (query text, options text);
CREATE TYPE zolta.smarts AS (query text, options text);
CREATE TYPE zolta.rsub AS (query text, options text);
CREATE TYPE zolta.rexact AS (query text, options text);
CREATE TYPE zolta.rsmarts AS (query text, options text);
CREATE TYPE zolta.formula AS (sign text, formula text);
CREATE TYPE zolta.sim AS (min real, max real, query text, options text);

-- The operators' functions; the first of each class names the kind of index it builds.
CREATE FUNCTION zolta.matchsub(target text, q zolta.sub) RETURNS boolean
    LANGUAGE plpgsql STRICT IMMUTABLE AS $$
BEGIN
    RETURN zolta._sub_internal(coalesce(q.query, ''), target, coalesce(q.options, ''));
END
$$;
CREATE FUNCTION zolta.matchexact(target text, q zolta.exact) RETURNS boolean
    LANGUAGE plpgsql STRICT IMMUTABLE AS $$
BEGIN
    RETURN zolta._exact_internal(coalesce(q.query, ''), target, coalesce(q.options, ''));
END
$$;
CREATE FUNCTION zolta.matchsmarts(target text, q zolta.smarts) RETURNS boolean
    LANGUAGE plpgsql STRICT IMMUTABLE AS $$
BEGIN
    RETURN zolta._smarts_internal(coalesce(q.query, ''), target, coalesce(q.options, ''));
END
$$;
CREATE FUNCTION zolta.matchrsub(target text, q zolta.rsub) RETURNS boolean
    LANGUAGE plpgsql STRICT IMMUTABLE AS $$
BEGIN
    RETURN zolta._rsub_internal(coalesce(q.query, ''), target, coalesce(q.options, ''));
END
$$;
CREATE FUNCTION zolta.matchrexact(target text, q zolta.rexact) RETURNS boolean
    LANGUAGE plpgsql STRICT IMMUTABLE AS $$
BEGIN
    RETURN zolta._rexact_internal(coalesce(q.query, ''), target, coalesce(q.options, ''));
END
$$;
CREATE FUNCTION zolta.matchrsmarts(target text, q zolta.rsmarts) RETURNS boolean
    LANGUAGE plpgsql STRICT IMMUTABLE AS $$
BEGIN
    RETURN zolta._rsmarts_internal(coalesce(q.query, ''), target, coalesce(q.options, ''));
END
$$;
CREATE FUNCTION zolta.matchgross(target text, q zolta.formula) RETURNS boolean
    LANGUAGE plpgsql STRICT IMMUTABLE AS $$
BEGIN
    RETURN zolta._gross_internal(coalesce(q.sign, ''), coalesce(q.formula, ''), target);
END
$$;
CREATE FUNCTION zolta.matchsim(target text, q zolta.sim) RETURNS boolean
    LANGUAGE plpgsql STRICT IMMUTABLE AS $$
BEGIN
    RETURN zolta._sim_internal(q.min, q.max, coalesce(q.query, ''), target, coalesce(q.options, ''));
END
$$;
CREATE FUNCTION zolta.matchsub(target bytea, q zolta.sub) RETURNS boolean
    LANGUAGE plpgsql STRICT IMMUTABLE AS $$
BEGIN
    RETURN zolta._sub_internal(coalesce(q.query, ''), target, coalesce(q.options, ''));
END
$$;
CREATE FUNCTION zolta.matchexact(target bytea, q zolta.exact) RETURNS boolean
    LANGUAGE plpgsql STRICT IMMUTABLE AS $$
BEGIN
    RETURN zolta._exact_internal(coalesce(q.query, ''), target, coalesce(q.options, ''));
END
$$;
CREATE FUNCTION zolta.matchsmarts(target bytea, q zolta.smarts) RETURNS boolean
    LANGUAGE plpgsql STRICT IMMUTABLE AS $$
BEGIN
    RETURN zolta._smarts_internal(coalesce(q.query, ''), target, coalesce(q.options, ''));
END
$$;
CREATE FUNCTION zolta.matchrsub(target bytea, q zolta.rsub) RETURNS boolean
    LANGUAGE plpgsql STRICT IMMUTABLE AS $$
BEGIN
    RETURN zolta._rsub_internal(coalesce(q.query, ''), target, coalesce(q.options, ''));
END
$$;
CREATE FUNCTION zolta.matchrexact(target bytea, q zolta.rexact) RETURNS boolean
    LANGUAGE plpgsql STRICT IMMUTABLE AS $$
BEGIN
    RETURN zolta._rexact_internal(coalesce(q.query, ''), target, coalesce(q.options, ''));
END
$$;
CREATE FUNCTION zolta.matchrsmarts(target bytea, q zolta.rsmarts) RETURNS boolean
    LANGUAGE plpgsql STRICT IMMUTABLE AS $$
BEGIN
    RETURN zolta._rsmarts_internal(coalesce(q.query, ''), target, coalesce(q.options, ''));
END
$$;
CREATE FUNCTION zolta.matchgross(target bytea, q zolta.formula) RETURNS boolean
    LANGUAGE plpgsql STRICT IMMUTABLE AS $$
BEGIN
    RETURN zolta._gross_internal(coalesce(q.sign, ''), coalesce(q.formula, ''), target);
END
$$;
CREATE FUNCTION zolta.matchsim(target bytea, q zolta.sim) RETURNS boolean
    LANGUAGE plpgsql STRICT IMMUTABLE AS $$
BEGIN
    RETURN zolta._sim_internal(q.min, q.max, coalesce(q.query, ''), target, coalesce(q.options, ''));
END
$$;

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
CREATE FUNCTION zolta._get_block_count(oid) RETURNS integer
    AS 'MODULE_PATHNAME', '_get_block_count' LANGUAGE C STRICT VOLATILE;
CREATE FUNCTION zolta._get_structures_count(oid) RETURNS integer
    AS 'MODULE_PATHNAME', '_get_structures_count' LANGUAGE C STRICT VOLATILE;
CREATE FUNCTION zolta.getindexstructurescount(oid) RETURNS integer
    AS 'MODULE_PATHNAME', 'getindexstructurescount' LANGUAGE C STRICT VOLATILE;
-- Index, size unit (B, KB, MB or GB; MB when empty).
CREATE FUNCTION zolta._precache_database(oid, text) RETURNS text
    AS 'MODULE_PATHNAME', '_precache_database' LANGUAGE C VOLATILE;
CREATE FUNCTION zolta._get_profiling_info() RETURNS cstring
    AS 'MODULE_PATHNAME', '_get_profiling_info' LANGUAGE C VOLATILE;
CREATE FUNCTION zolta._print_profiling_info() RETURNS void
    AS 'MODULE_PATHNAME', '_print_profiling_info' LANGUAGE C VOLATILE;
CREATE FUNCTION zolta._reset_profiling_info() RETURNS void
    AS 'MODULE_PATHNAME', '_reset_profiling_info' LANGUAGE C VOLATILE;
CREATE FUNCTION zolta.zolta_markpos(internal) RETURNS void
    AS 'MODULE_PATHNAME', 'zolta_markpos' LANGUAGE C;
CREATE FUNCTION zolta.zolta_restrpos(internal) RETURNS void
    AS 'MODULE_PATHNAME', 'zolta_restrpos' LANGUAGE C;
CREATE FUNCTION zolta.getversion() RETURNS text
    AS 'MODULE_PATHNAME', 'getversion' LANGUAGE C IMMUTABLE;
