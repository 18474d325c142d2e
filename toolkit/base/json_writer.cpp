/*
 * Chooses the concrete writer behind the JsonWriter interface, hands it to the caller as the sole
 * owner, and supplies the default behaviour for the operations that an implementation may leave
 * alone.
 */
#include "base/json_writer.h"

#include "base/compact_json_writer.h"
#include "base/document_json_writer.h"
#include "base/exception.h"
#include "base/pretty_json_writer.h"

namespace velmor
{
    std::unique_ptr<JsonWriter> JsonWriter::createJsonWriter(bool pretty)
    {
        if (pretty)
            return std::unique_ptr<JsonWriter>(new PrettyJsonWriter());
        return std::unique_ptr<JsonWriter>(new CompactJsonWriter());
    }

    std::unique_ptr<JsonWriter> JsonWriter::createJsonDocumentWriter()
    {
        return std::unique_ptr<JsonWriter>(new DocumentJsonWriter());
    }

    JsonWriter::~JsonWriter()
    {
    }

    // Does nothing by default. VELMOR_JSON_WRITER_OVERRIDES does not list Flush, so a writer that
    // has something to flush must declare its own override beside the macro.
    void JsonWriter::Flush()
    {
    }

    rapidjson::Document& JsonWriter::GetDocument()
    {
        throw Exception("GetDocument() not supported by this writer");
    }

    const rapidjson::Document& JsonWriter::GetDocument() const
    {
        throw Exception("GetDocument() not supported by this writer");
    }
}
