-- The objects of the zolta extension, all in the schema zolta. Every call the module makes
-- reads the configuration tables of the schema its function lives in, so the defaults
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
