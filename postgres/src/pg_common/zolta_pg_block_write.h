// zoltaPgAppendBlock and zoltaPgWriteBytes: the two writes every part of a section makes:
// a new block at the end of the index, and a few bytes of a block's payload changed,
// logged as those bytes when they are few.
#pragma once

#include <cstdint>

struct RelationData;

namespace zolta
{
    class ZoltaPgBuffer;

    // A block at the end of the index whose payload is bytes, or length zero bytes when
    // bytes is null; returns its number. wal: the block is logged whole.
    uint32_t zoltaPgAppendBlock(RelationData* index, bool wal, const void* bytes, int length);

    // Makes length bytes of the payload of block from offset equal bytes, through buffer
    // (in its WAL mode); nothing is written when they are equal already.
    void zoltaPgWriteBytes(ZoltaPgBuffer& buffer, RelationData* index, uint32_t block, int offset, const void* bytes,
                           int length);
}
