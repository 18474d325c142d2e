// PrettyJsonWriter: the JsonWriter that writes indented JSON text (4 blanks per level),
// through rapidjson's PrettyWriter into a rapidjson string buffer.
#pragma once

#include "base/json_writer_overrides.h"

namespace velmor
{
    class PrettyJsonWriter : public JsonWriter
    {
    public:
        VELMOR_JSON_WRITER_OVERRIDES(PrettyJsonWriter)

    private:
        friend class JsonWriter;
        PrettyJsonWriter();

        // The library writer, kept out of this header.
        struct _Library;
        std::unique_ptr<_Library> _writer;
    };
}
