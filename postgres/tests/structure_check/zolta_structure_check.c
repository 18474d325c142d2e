/*
 * The server tests' handle on the index structure check: a library built only with the
 * tests, never installed. A test copies it where the server can read it and declares
 *
 *   CREATE FUNCTION <schema>.zolta_check_structure(regclass) RETURNS text[]
 *     LANGUAGE C STRICT AS '<path>/zolta_structure_check.so';
 *
 * The check itself lives in the module, which this library loads and calls; it returns
 * one line per disagreement, none for a sound index.
 */
#include "postgres.h"

#include "fmgr.h"

PG_MODULE_MAGIC;

PG_FUNCTION_INFO_V1(zolta_check_structure);

Datum zolta_check_structure(PG_FUNCTION_ARGS)
{
    PGFunction check = load_external_function("$libdir/zolta", "zolta_pg_check_structure", true, NULL);
    return check(fcinfo);
}
