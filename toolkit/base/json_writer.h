// JsonWriter: the event interface (StartObject, Key, value, EndObject ...) through which
// the editor-format savers emit JSON without knowing whether it becomes compact text,
// indented text or an in-memory rapidjson document. Instances come from the factories.
// Only rapidjson's forward declarations are included here; the writers' sources hold the
// library itself.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/rapidjson_config.h"
#include <rapidjson/fwd.h>

namespace velmor
{
    struct Vec2f;
    class Rect2f;

    class JsonWriter
    {
    public:
        // A PrettyJsonWriter when pretty, else a CompactJsonWriter.
        static std::unique_ptr<JsonWriter> createJsonWriter(bool pretty);
        static std::unique_ptr<JsonWriter> createJsonDocumentWriter();

        JsonWriter() = default;
        JsonWriter(const JsonWriter&) = delete;
        JsonWriter& operator=(const JsonWriter&) = delete;
        virtual ~JsonWriter();

        // Binds the writer to buffer and forgets any earlier state. Text writers produce
        // nothing before the first Reset.
        virtual void Reset(rapidjson::StringBuffer& buffer) = 0;
        // True once one complete top-level value has been written.
        virtual bool IsComplete() const = 0;
        virtual int GetMaxDecimalPlaces() const = 0;
        virtual void SetMaxDecimalPlaces(int places) = 0;

        // The events return true on success.
        virtual bool Null() = 0;
        virtual bool Bool(bool b) = 0;
        virtual bool Int(int i) = 0;
        virtual bool Uint(unsigned u) = 0;
        virtual bool Int64(long long i) = 0;
        virtual bool Uint64(unsigned long long u) = 0;
        virtual bool Double(double d) = 0;
        virtual bool RawNumber(const char* text, unsigned length, bool copy) = 0;
        virtual bool String(const std::string& s) = 0;
        virtual bool String(const char* const& s) = 0;
        virtual bool String(const char* s, unsigned length, bool copy) = 0;
        virtual bool StartObject() = 0;
        // The counts of the End events are not used.
        virtual bool EndObject(unsigned memberCount = 0) = 0;
        virtual bool Key(const std::string& k) = 0;
        virtual bool Key(const char* const& k) = 0;
        virtual bool Key(const char* k, unsigned length, bool copy) = 0;
        virtual bool StartArray() = 0;
        virtual bool EndArray(unsigned elementCount = 0) = 0;
        // json is complete JSON text, written (or, for the document writer, parsed) as it is.
        virtual bool RawValue(const char* json, size_t length, rapidjson::Type type) = 0;
        virtual void Flush();

        // {"x": p.x, "y": p.y, "z": 0.0}
        virtual void WritePoint(const Vec2f& p) = 0;
        // {"x": left, "y": top, "width": right - left, "height": top - bottom}
        virtual void WriteRect(const Rect2f& r) = 0;

        // Only the document writer has a document; the others throw.
        virtual rapidjson::Document& GetDocument();
        virtual const rapidjson::Document& GetDocument() const;

    protected:
        // For the writers' own moves; the interface holds no data.
        JsonWriter(JsonWriter&&) = default;
        JsonWriter& operator=(JsonWriter&&) = default;
    };
}
