// ZoltaPgIndexIdentity: what a backend's kept engines of an index were set up from (the
// index, its file and build, its configuration block and the version of its dictionary),
// so that a kept engine serves an index only while all of these are still the same.
#pragma once

#include <cstdint>
#include <string>

struct RelationData;

namespace zolta
{
    struct ZoltaPgIndexMeta;

    struct ZoltaPgIndexIdentity
    {
        unsigned int index = 0;
        unsigned int file = 0;
        uint64_t buildStamp = 0;
        int indexType = 0;
        int dictionaryVersion = 0;
        std::string config;

        // The identity of the index whose metapage meta is (read just before).
        static void read(RelationData* relation, const ZoltaPgIndexMeta& meta, ZoltaPgIndexIdentity& out);
        bool sameAs(const ZoltaPgIndexIdentity& other) const;
    };
}
