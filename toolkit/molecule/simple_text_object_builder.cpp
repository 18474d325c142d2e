/*
 * Streams block-and-range JSON into a buffer as the lines arrive, keeping no copy of them. The
 * buffer's size doubles as the started flag: the first addLine(), or finalize() when no line came,
 * opens the object and its "blocks" array. finalize() closes both, and getJsonString() copies
 * whatever is there, so the result is complete JSON only after finalize().
 */
#include "molecule/simple_text_object_builder.h"

#include "base/json_writer.h"
#include "base/rapidjson_config.h"
#include <rapidjson/stringbuffer.h>

namespace velmor
{
    SimpleTextObjectBuilder::SimpleTextObjectBuilder()
        : _buffer(std::make_unique<rapidjson::StringBuffer>()), _writer(JsonWriter::createJsonWriter(false))
    {
        _writer->Reset(*_buffer);
    }

    // Defined here because the unique_ptr members need the complete types to delete, and the
    // header only forward-declares them.
    SimpleTextObjectBuilder::~SimpleTextObjectBuilder() = default;

    void SimpleTextObjectBuilder::_start()
    {
        _writer->StartObject();
        _writer->Key("blocks");
        _writer->StartArray();
    }

    void SimpleTextObjectBuilder::addLine(const Line& line)
    {
        if (_finalized)
            throw Error("a line cannot be added to a finished text");
        _lineCount++;
        if (_buffer->GetSize() == 0)
            _start();
        JsonWriter& w = *_writer;
        w.StartObject();
        w.Key("text");
        w.String(line.text);
        w.Key("inlineStyleRanges");
        w.StartArray();
        for (const StyleRange& range : line.styleRanges)
        {
            // Offset and length are repeated for each name: a range at 0 of length 4 with two
            // names gives two entries.
            for (const std::string& style : range.styles)
            {
                w.StartObject();
                w.Key("offset");
                w.Int(range.offset);
                w.Key("length");
                w.Int(range.length);
                w.Key("style");
                w.String(style);
                w.EndObject();
            }
        }
        w.EndArray();
        w.Key("entityRanges");
        w.StartArray();
        w.EndArray();
        w.Key("data");
        w.StartObject();
        w.EndObject();
        w.EndObject();
    }

    void SimpleTextObjectBuilder::finalize()
    {
        if (_finalized)
            return;
        _finalized = true;
        if (_buffer->GetSize() == 0)
            _start();
        JsonWriter& w = *_writer;
        w.EndArray();
        w.Key("entityMap");
        w.StartObject();
        w.EndObject();
        w.EndObject();
    }

    std::string SimpleTextObjectBuilder::getJsonString() const
    {
        return std::string(_buffer->GetString(), _buffer->GetSize());
    }

    int SimpleTextObjectBuilder::getLineCount() const
    {
        return _lineCount;
    }
}
