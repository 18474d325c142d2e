/*
 * Points a single loader, made on the first call, at each record in turn, choosing the compressed
 * or plain setup by the record's flag.
 */
#include "compact_record.h"

#include "base/buffer_scanner.h"
#include "formats/cmf_loader.h"

namespace zolta
{
    CompactRecordReader::CompactRecordReader() = default;
    CompactRecordReader::~CompactRecordReader() = default;

    // The reader keeps ownership of the loader; the next call redirects the same object.
    velmor::CmfLoader& CompactRecordReader::open(velmor::LzwDict& dict, const CompactRecord& record)
    {
        if (_loader == nullptr)
        {
            velmor::BufferScanner empty("");
            _loader = std::make_unique<velmor::CmfLoader>(empty);
        }
        if (record.compressed)
            _loader->setCompressedRecord(dict, record.data, record.length);
        else
            _loader->setPlainRecord(record.data, record.length);
        return *_loader;
    }
}
