#include "base/compact_json_writer.h"

#include "base/json_text_writer_impl.h"

namespace velmor
{
    // Library defaults: 324 decimal places, room for 32 nesting levels, no output until Reset.
    struct CompactJsonWriter::_Library
    {
        GuardedJsonTextWriter<rapidjson::Writer<rapidjson::StringBuffer>> w;
    };

    CompactJsonWriter::CompactJsonWriter() : _writer(new _Library())
    {
    }

    VELMOR_JSON_TEXT_WRITER_FORWARDING(CompactJsonWriter)
}
