// ZoltaPgShadowTable: the ordinary tables beside a zolta index that the exact, gross and
// mass searches query with SQL. They are created by the index build, named by the server
// so that no two can collide, recorded in pg_depend as automatic dependents of their index
// (DROP INDEX drops them), and found again by the OIDs on the index's metapage. Every
// statement names them schema-qualified and quoted; the search path is never touched.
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

        // Creates a table in the index's schema named after the index, name2 (may be null)
        // and label, as <index>_shadow or <index>_shadow_hash while that name is free and
        // short enough; unlogged when the index is. Returns its OID and its qualified
        // name. The install script's registration helper is told of it.
        static unsigned int create(unsigned int index, const char* extensionSchema, const char* name2,
                                   const char* label, const char* columns, velmor::Array<char>& qualified);

        // Drops the tables that an earlier build of this index created (a REINDEX or a
        // TRUNCATE builds again): exactly the tables that depend on the index. Never
        // anything else, whatever it is called.
        static void dropOwned(unsigned int index, const char* extensionSchema);

        // The role that owns a table (an ALTER TABLE ... OWNER TO moves the indexed table
        // and its index, not the shadow tables).
        static unsigned int owner(unsigned int relation);

        // Runs a statement on the tables as their owner: whoever may insert into the
        // indexed table may have the index keep its tables, without rights on them.
        static void executeAs(unsigned int owner, const char* sql);

        // An index on one column, named by the server.
        static void createIndex(const char* qualified, const char* column);

    private:
        // The index whose drop takes the tables of a build of index along.
        static unsigned int _dependencyTarget(unsigned int index);
    };
}
