// DocumentJsonWriter: the JsonWriter that builds a rapidjson Document value by value
// instead of text, for callers that post-process the JSON tree. Inside an object every
// value, containers included, must follow a Key; values without one are dropped.
//
// Where it differs from the text writers: Reset returns the document to a null root and
// does not use the buffer; IsComplete is true when no container is open;
// GetMaxDecimalPlaces is -1, since the document holds numbers, not text; RawNumber is
// stored as a string, keeping the number's text unchanged; a Key becomes the pending key
// of the innermost open container and is ignored when none is open; RawValue parses the
// json and adds a deep copy of it, or returns false (and adds nothing) when it does not
// parse.
#pragma once

#include <deque>

#include "base/json_writer_overrides.h"

namespace velmor
{
    class DocumentJsonWriter : public JsonWriter
    {
    public:
        VELMOR_JSON_WRITER_OVERRIDES(DocumentJsonWriter)
        DocumentJsonWriter& operator=(DocumentJsonWriter&& other) noexcept;

        rapidjson::Document& GetDocument() override;
        const rapidjson::Document& GetDocument() const override;

    private:
        friend class JsonWriter;
        DocumentJsonWriter();

        // An open container. value is null for a container that was dropped (opened inside
        // an object without a key): its contents are dropped with it.
        struct _Frame
        {
            rapidjson::Value* value;
            bool isArray;
            std::string key;
        };

        rapidjson::Value* _add(rapidjson::Value& value);
        bool _start(bool isArray);
        bool _end();
        bool _string(const char* s, size_t length);
        bool _key(const char* k, size_t length);

        // Held by pointer so that moving the writer keeps the frames' value pointers valid.
        std::unique_ptr<rapidjson::Document> _document;
        std::deque<_Frame> _frames;
    };
}
