#include "compact_record.h"

#include "formats/cmf_loader.h"

namespace zolta
{
    void setCompactRecord(velmor::CmfLoader& loader, velmor::LzwDict& dict, const CompactRecord& record)
    {
        if (record.compressed)
            loader.setCompressedRecord(dict, record.data, record.length);
        else
            loader.setPlainRecord(record.data, record.length);
    }
}
