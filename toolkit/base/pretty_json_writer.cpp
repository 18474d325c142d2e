#include "base/pretty_json_writer.h"

#include "base/json_text_writer_impl.h"

namespace velmor
{
    struct PrettyJsonWriter::_Library
    {
        GuardedJsonTextWriter<rapidjson::PrettyWriter<rapidjson::StringBuffer>> w;
    };

    PrettyJsonWriter::PrettyJsonWriter() : _writer(new _Library())
    {
        // The library's constructor without a stream leaves the format options unset.
        _writer->w.SetIndent(' ', 4);
        _writer->w.SetFormatOptions(rapidjson::kFormatDefault);
    }

    VELMOR_JSON_TEXT_WRITER_FORWARDING(PrettyJsonWriter)
}
