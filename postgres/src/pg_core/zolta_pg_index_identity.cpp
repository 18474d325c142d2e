/*
 * Fills an index's identity from its relation, its metapage fields and the raw bytes of its
 * configuration block, and compares two identities field by field.
 */
#include "zolta_pg_index_identity.h"

#include "pg_common/zolta_pg_buffer.h"
#include "pg_common/zolta_pg_server.h"
#include "zolta_pg_index_layout.h"

extern "C"
{
#include "utils/rel.h"
}

namespace zolta
{
    void ZoltaPgIndexIdentity::read(RelationData* relation, const ZoltaPgIndexMeta& meta, ZoltaPgIndexIdentity& out)
    {
        // A rewrite such as REINDEX gives the index a new file under the same OID, so the OID
        // alone would not tell the two apart.
        out.index = RelationGetRelid(relation);
#if PG_VERSION_NUM >= 160000
        out.file = relation->rd_locator.relNumber;
#else
        out.file = relation->rd_node.relNode;
#endif
        out.buildStamp = meta.buildStamp;
        out.indexType = meta.indexType;
        out.dictionaryVersion = meta.dictionaryVersion;
        ZoltaPgBuffer block(relation, ZoltaPgIndexLayout::CONFIG_BLOCK, ZoltaPgBuffer::BUFFER_ACCESS_READ);
        int length = 0;
        const char* data = block.getIndexData(length);
        out.config.assign(data, static_cast<size_t>(length));
    }

    bool ZoltaPgIndexIdentity::sameAs(const ZoltaPgIndexIdentity& other) const
    {
        // The configuration string comes last, so its bytes are compared only once all the numbers
        // match.
        return index == other.index && file == other.file && buildStamp == other.buildStamp &&
               indexType == other.indexType && dictionaryVersion == other.dictionaryVersion && config == other.config;
    }
}
