// ZoltaPgShadowTable: the ordinary tables beside a zolta index that the exact, gross and
// mass searches query with SQL. They are created by the index build, named by the server
// so that no two can collide, kept in the extension's schema as members of the extension
// (pg_dump leaves them out; the restore's CREATE INDEX builds them again), registered with
// their index in the extension's registry (whose drop trigger drops them with the index),
// and found again by the OIDs on the index's metapage. They are owned by the role that
// owned the indexed table when they were built. Every statement names them
// schema-qualified and quoted; the search path is never touched. An index built by an
// earlier version of the module keeps its tables in its own schema, as dependents of the
// index in pg_depend, until it is rebuilt.
//
// Molecule index: the shadow table (b_id tid, tid_map tid, mass real, fragments integer,
// gross text, cnt_c, cnt_n, cnt_o, cnt_p, cnt_s, cnt_h integer, xyz bytea), one row per
// structure, indexed on mass and on b_id; the hash table (b_id tid, ex_hash integer,
// f_count integer), one row per distinct component hash, indexed on ex_hash. Reaction
// index: the shadow table (b_id tid, tid_map tid, ex_hash integer), indexed on ex_hash.
// b_id is the structure inside the index (block = section, offset = structure number),
// tid_map the heap row. Rows of structures that a bulk delete removed stay.
#pragma once

#include "base/array.h"

namespace zolta
{
    class ZoltaPgShadowTable
    {
    public:
        static constexpr const char* MOLECULE_COLUMNS =
            "b_id pg_catalog.tid, tid_map pg_catalog.tid, mass pg_catalog.float4, fragments pg_catalog.int4, "
            "gross pg_catalog.text, cnt_C pg_catalog.int4, cnt_N pg_catalog.int4, cnt_O pg_catalog.int4, "
            "cnt_P pg_catalog.int4, cnt_S pg_catalog.int4, cnt_H pg_catalog.int4, xyz pg_catalog.bytea";
        static constexpr const char* HASH_COLUMNS = "b_id pg_catalog.tid, ex_hash pg_catalog.int4, f_count pg_catalog.int4";
        static constexpr const char* REACTION_COLUMNS =
            "b_id pg_catalog.tid, tid_map pg_catalog.tid, ex_hash pg_catalog.int4";

        // "schema"."table" of a relation OID; fails when the relation is gone.
        static void qualifiedName(unsigned int relation, velmor::Array<char>& result);

        // Creates a table named after the index, name2 (may be null) and label, as
        // <index>_shadow or <index>_shadow_hash while that name is free in the index's
        // schema and in the extension's, and short enough; unlogged when the index is. It is
        // created in the index's schema (building needs the right to create there), and the
        // install script's registration helper moves it into the extension's schema. Returns
        // its OID and its qualified name there.
        static unsigned int create(unsigned int index, const char* extensionSchema, const char* name2,
                                   const char* label, const char* columns, velmor::Array<char>& qualified);

        // Drops the tables that an earlier build of this index created (a REINDEX or a
        // TRUNCATE builds again): exactly the tables registered for the index, and those
        // that depend on it in pg_depend. Never anything else, whatever it is called.
        static void dropOwned(unsigned int index, const char* extensionSchema);

        // The role that owns a table (an ALTER TABLE ... OWNER TO moves the indexed table
        // and its index, not the shadow tables).
        static unsigned int owner(unsigned int relation);

        // Runs a statement on the tables as their owner: whoever may insert into the
        // indexed table may have the index keep its tables, without rights on them.
        static void executeAs(unsigned int owner, const char* sql);

        // An index on one column, named by the server; created as the owner of the table's
        // schema.
        static void createIndex(const char* qualified, const char* column);
    };
}
