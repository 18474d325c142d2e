// CompactJsonWriter: the JsonWriter that writes JSON text without any blanks, through
// rapidjson's Writer into a rapidjson string buffer.
#pragma once

#include "base/json_writer_overrides.h"

namespace velmor
{
    class CompactJsonWriter : public JsonWriter
    {
    public:
        VELMOR_JSON_WRITER_OVERRIDES(CompactJsonWriter)

    private:
        friend class JsonWriter;
        CompactJsonWriter();

        // The library writer, kept out of this header.
        struct _Library;
        std::unique_ptr<_Library> _writer;
    };
}
