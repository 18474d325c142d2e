// SimpleTextObjectBuilder: writes rich text in format 1, the block-and-range JSON text that
// a SimpleTextObject keeps in its content and reads back. The editor JSON writer turns a
// text's paragraphs into format 1 with it; pathway layout writes step condition texts with
// it. One line per paragraph, then finalize() and getJsonString().
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/rapidjson_config.h"
#include <rapidjson/fwd.h>

namespace velmor
{
    class JsonWriter;

    class SimpleTextObjectBuilder
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "SimpleTextObjectBuilder: ");

        // Byte positions in the line's text; each name (normally one, such as "BOLD" or
        // "CUSTOM_FONT_SIZE_12px") becomes one range of the block. No names, no range.
        struct StyleRange
        {
            int offset = 0;
            int length = 0;
            std::vector<std::string> styles;
        };

        struct Line
        {
            // UTF-8.
            std::string text;
            std::vector<StyleRange> styleRanges;
        };

        SimpleTextObjectBuilder();
        ~SimpleTextObjectBuilder();

        SimpleTextObjectBuilder(const SimpleTextObjectBuilder&) = delete;
        SimpleTextObjectBuilder& operator=(const SimpleTextObjectBuilder&) = delete;

        // Appends one block; lines cannot follow finalize().
        void addLine(const Line& line);
        // Closes the text; later calls change nothing. Without any line the text is a
        // valid one without blocks.
        void finalize();

        // The text written so far; empty before the first line.
        std::string getJsonString() const;
        // How many lines were added.
        int getLineCount() const;

    private:
        void _start();

        std::unique_ptr<rapidjson::StringBuffer> _buffer;
        std::unique_ptr<JsonWriter> _writer;
        int _lineCount = 0;
        bool _finalized = false;
    };
}
