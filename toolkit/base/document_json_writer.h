// DocumentJsonWriter: the JsonWriter that builds a rapidjson Document value by value
// instead of text, for callers that post-process the JSON tree. Inside an object every
// value, containers included, must follow a Key; values without one are dropped.
#pragma once

#include <deque>

#include "base/json_writer.h"

namespace velmor
{
    class DocumentJsonWriter : public JsonWriter
    {
    public:
        DocumentJsonWriter(DocumentJsonWriter&& other) noexcept;
        DocumentJsonWriter& operator=(DocumentJsonWriter&& other) noexcept;
        ~DocumentJsonWriter() override;

        // Returns the document to a null root; the buffer is not used.
        void Reset(rapidjson::StringBuffer& buffer) override;
        // True when no container is open.
        bool IsComplete() const override;
        // -1: the document holds numbers, not text.
        int GetMaxDecimalPlaces() const override;
        void SetMaxDecimalPlaces(int places) override;

        bool Null() override;
        bool Bool(bool b) override;
        bool Int(int i) override;
        bool Uint(unsigned u) override;
        bool Int64(long long i) override;
        bool Uint64(unsigned long long u) override;
        bool Double(double d) override;
        // Stored as a string: the document keeps the number's text unchanged.
        bool RawNumber(const char* text, unsigned length, bool copy) override;
        bool String(const std::string& s) override;
        bool String(const char* const& s) override;
        bool String(const char* s, unsigned length, bool copy) override;
        bool StartObject() override;
        bool EndObject(unsigned memberCount = 0) override;
        // Becomes the pending key of the innermost open container; ignored when none is open.
        bool Key(const std::string& k) override;
        bool Key(const char* const& k) override;
        bool Key(const char* k, unsigned length, bool copy) override;
        bool StartArray() override;
        bool EndArray(unsigned elementCount = 0) override;
        // Parses json and adds a deep copy of it; false (and nothing added) when it does not parse.
        bool RawValue(const char* json, size_t length, rapidjson::Type type) override;

        void WritePoint(const Vec2f& p) override;
        void WriteRect(const Rect2f& r) override;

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
