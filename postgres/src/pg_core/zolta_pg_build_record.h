// ZoltaPgBuildRecord: one heap row on its way into the index: its heap tuple id, its
// value, and, once the core has seen it, either its prepared record or the rejection.
#pragma once

#include <cstdint>
#include <memory>

#include "pg_common/zolta_pg_text.h"
#include "zolta_pg_fp_data.h"

namespace zolta
{
    struct ZoltaPgBuildRecord
    {
        ZoltaPgBuildRecord(uint32_t block, uint16_t offset, uintptr_t datum)
            : heapBlock(block), heapOffset(offset), text(new ZoltaPgText(datum))
        {
        }

        void setPrepared(std::unique_ptr<ZoltaPgFpData> data)
        {
            data->setHeapTid(heapBlock, heapOffset);
            prepared = std::move(data);
        }

        uint32_t heapBlock;
        uint16_t heapOffset;
        std::unique_ptr<ZoltaPgText> text;
        std::unique_ptr<ZoltaPgFpData> prepared;
        bool rejected = false;
    };
}
