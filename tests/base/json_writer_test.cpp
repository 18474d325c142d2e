/*
 * Drives the JSON writers through one event interface and compares the results with exact text.
 * The compact and indented writers send events to a string buffer and need a Reset with that
 * buffer first, while the document writer builds a RapidJSON tree that is serialized here for
 * comparison. Most cases are table rows holding a function that issues events and the text it
 * should give. The two kinds differ in how they treat events out of place: the text writers return
 * false, and the document writer drops or replaces values. Completion, settings and moving a
 * half-built document are checked separately.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/rapidjson_config.h"
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "base/document_json_writer.h"
#include "base/exception.h"
#include "base/json_writer.h"
#include "base/rect2f.h"
#include "base/vec2f.h"

using namespace velmor;

namespace
{
    std::string textOf(bool pretty, const std::function<void(JsonWriter&)>& events)
    {
        rapidjson::StringBuffer buffer;
        std::unique_ptr<JsonWriter> writer = JsonWriter::createJsonWriter(pretty);
        // A new writer has no output, and events before this call would be refused.
        writer->Reset(buffer);
        events(*writer);
        return buffer.GetString();
    }

    // The document tests compare trees through this compact text. Members appear in the order they
    // were added, so the order of events is checked too.
    std::string serialize(const rapidjson::Value& value)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        value.Accept(writer);
        return buffer.GetString();
    }

    // The same events run through both layouts, so the two expected texts should differ only in
    // whitespace.
    struct TextCase
    {
        const char* name;
        std::function<void(JsonWriter&)> events;
        const char* compact;
        const char* pretty;
    };

    // Coordinates are floats widened to double, so 0.1f prints as 0.10000000149011612, and a 2D
    // point gets a z of 0.0. For a rectangle, x is the smaller x but y is the larger y: corners
    // (1, 2) and (4, 6) give x 1, y 6, width 3 and height 4.
    const TextCase TEXT_CASES[] = {
        {"point", [](JsonWriter& w) { w.WritePoint(Vec2f(1, 2)); }, "{\"x\":1.0,\"y\":2.0,\"z\":0.0}",
         "{\n    \"x\": 1.0,\n    \"y\": 2.0,\n    \"z\": 0.0\n}"},
        {"point with float digits", [](JsonWriter& w) { w.WritePoint(Vec2f(0.1f, -2.5f)); },
         "{\"x\":0.10000000149011612,\"y\":-2.5,\"z\":0.0}",
         "{\n    \"x\": 0.10000000149011612,\n    \"y\": -2.5,\n    \"z\": 0.0\n}"},
        {"rect", [](JsonWriter& w) { w.WriteRect(Rect2f(Vec2f(1, 2), Vec2f(4, 6))); },
         "{\"x\":1.0,\"y\":6.0,\"width\":3.0,\"height\":4.0}",
         "{\n    \"x\": 1.0,\n    \"y\": 6.0,\n    \"width\": 3.0,\n    \"height\": 4.0\n}"},
        {"nested containers and scalars",
         [](JsonWriter& w) {
             w.StartObject();
             w.Key("a");
             w.StartArray();
             w.Int(-1);
             // Above 2147483647, so it would turn negative if it went through a signed 32-bit int.
             w.Uint(4000000000u);
             w.Null();
             w.Bool(true);
             w.EndArray();
             w.Key(std::string("b"));
             w.StartObject();
             w.Key("c", 1, true);
             // The magnitude is 2^53 + 1, which a double cannot hold. The exact digits show that
             // the integer is not converted on its way.
             w.Int64(-9007199254740993LL);
             w.EndObject();
             w.Key("d");
             w.Uint64(18446744073709551615ULL);
             w.EndObject();
         },
         "{\"a\":[-1,4000000000,null,true],\"b\":{\"c\":-9007199254740993},\"d\":18446744073709551615}",
         "{\n    \"a\": [\n        -1,\n        4000000000,\n        null,\n        true\n    ],\n    \"b\": {\n        \"c\": "
         "-9007199254740993\n    },\n    \"d\": 18446744073709551615\n}"},
        {"empty containers",
         [](JsonWriter& w) {
             // An empty container stays on one line as {} or [] even in the indented layout.
             w.StartArray();
             w.StartObject();
             w.EndObject();
             w.StartArray();
             w.EndArray();
             w.EndArray();
         },
         "[{},[]]", "[\n    {},\n    []\n]"},
        {"string escapes",
         [](JsonWriter& w) {
             w.StartArray();
             w.String("q\"b\\s/n\nt\tr\rc\x01");
             w.String(std::string("a\0b", 3));
             // The length counts bytes, not characters: this one letter takes two, and it passes
             // through unescaped.
             w.String("\xC3\xA9", 2, true);
             w.EndArray();
         },
         "[\"q\\\"b\\\\s/n\\nt\\tr\\rc\\u0001\",\"a\\u0000b\",\"\xC3\xA9\"]",
         "[\n    \"q\\\"b\\\\s/n\\nt\\tr\\rc\\u0001\",\n    \"a\\u0000b\",\n    \"\xC3\xA9\"\n]"},
        {"key escapes like a string",
         [](JsonWriter& w) {
             w.StartObject();
             w.Key("k\"1");
             w.Int(1);
             w.EndObject();
         },
         "{\"k\\\"1\":1}", "{\n    \"k\\\"1\": 1\n}"},
        {"doubles", [](JsonWriter& w) {
             // The sign of negative zero survives, a whole number keeps its ".0", and large or
             // small values switch to exponent form.
             w.StartArray();
             w.Double(0.1);
             w.Double(-0.0);
             w.Double(1e21);
             w.Double(1.5e-7);
             w.EndArray();
         },
         "[0.1,-0.0,1e21,1.5e-7]", "[\n    0.1,\n    -0.0,\n    1e21,\n    1.5e-7\n]"},
        {"decimal places limit",
         [](JsonWriter& w) {
             // The limit applies to numbers written after it, so it has to be set before Double.
             // It holds for this writer alone, and textOf makes a new one for each run.
             w.SetMaxDecimalPlaces(2);
             w.StartArray();
             w.Double(3.14159);
             w.EndArray();
         },
         "[3.14]", "[\n    3.14\n]"},
        {"raw number and raw value",
         [](JsonWriter& w) {
             w.StartArray();
             // 1e400 is beyond the range of a double, so the text has to be copied as it is.
             w.RawNumber("1e400", 5, true);
             // The 12 characters are copied verbatim: the space after the comma stays, and the
             // indented writer does not lay the value out again.
             w.RawValue("{\"a\":[1, 2]}", 12, rapidjson::kObjectType);
             w.EndArray();
         },
         "[1e400,{\"a\":[1, 2]}]", "[\n    1e400,\n    {\"a\":[1, 2]}\n]"},
        {"top-level scalar", [](JsonWriter& w) { w.String("only"); }, "\"only\"", "\"only\""},
    };
}

TEST(JsonWriterTest, WritesExactCompactAndIndentedText)
{
    for (const TextCase& c : TEXT_CASES)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textOf(false, c.events), c.compact);
        EXPECT_EQ(textOf(true, c.events), c.pretty);
    }
}

TEST(JsonWriterTest, TextWritersReportCompletionAndSettings)
{
    for (bool pretty : {false, true})
    {
        SCOPED_TRACE(pretty ? "pretty" : "compact");
        std::unique_ptr<JsonWriter> w = JsonWriter::createJsonWriter(pretty);
        // 324 is RapidJSON's default, which amounts to no limit in practice.
        EXPECT_EQ(w->GetMaxDecimalPlaces(), 324);
        rapidjson::StringBuffer buffer;
        w->Reset(buffer);
        // Nothing has been written yet, so there is no root value and the text is not a complete
        // JSON document.
        EXPECT_FALSE(w->IsComplete());
        EXPECT_TRUE(w->StartArray());
        EXPECT_FALSE(w->IsComplete());
        EXPECT_TRUE(w->EndArray());
        EXPECT_TRUE(w->IsComplete());

        // A further Reset starts a new value in the new buffer.
        rapidjson::StringBuffer second;
        w->Reset(second);
        EXPECT_FALSE(w->IsComplete());
        EXPECT_TRUE(w->Int(7));
        EXPECT_TRUE(w->IsComplete());
        // The first buffer must keep its text after the writer has moved on to the second.
        EXPECT_STREQ(buffer.GetString(), "[]");
        EXPECT_STREQ(second.GetString(), "7");
        w->Flush();
    }
}

TEST(JsonWriterTest, TextWritersRefuseEventsWithoutOutputOrOpenContainer)
{
    for (bool pretty : {false, true})
    {
        SCOPED_TRACE(pretty ? "pretty" : "compact");
        std::unique_ptr<JsonWriter> w = JsonWriter::createJsonWriter(pretty);
        EXPECT_FALSE(w->StartObject());
        EXPECT_FALSE(w->Int(1));
        // Returns no status to check; the point is that it can be called without an output.
        w->WritePoint(Vec2f(1, 2));

        rapidjson::StringBuffer buffer;
        w->Reset(buffer);
        EXPECT_FALSE(w->EndObject());
        EXPECT_FALSE(w->EndArray());
        // The refused end events must leave no trace, so a root value can still be written.
        EXPECT_TRUE(w->Int(1));
        EXPECT_STREQ(buffer.GetString(), "1");
    }
}

TEST(JsonWriterTest, TextWritersHaveNoDocument)
{
    for (bool pretty : {false, true})
    {
        std::unique_ptr<JsonWriter> w = JsonWriter::createJsonWriter(pretty);
        const JsonWriter& constWriter = *w;
        // Form 0 calls the overload for a writer that can be changed, form 1 the const one. Both
        // have to throw the same message, and the start text shows if one did not.
        for (int form = 0; form < 2; form++)
        {
            std::string message = "<no error>";
            try
            {
                if (form == 0)
                    w->GetDocument();
                else
                    constWriter.GetDocument();
            }
            catch (const Exception& e)
            {
                message = e.message();
            }
            EXPECT_EQ(message, "GetDocument() not supported by this writer");
        }
    }
}

TEST(JsonWriterTest, DocumentWriterBuildsTheTree)
{
    struct Case
    {
        const char* name;
        std::function<void(JsonWriter&)> events;
        const char* expected;
    };
    // Expected texts are the finished tree serialized compactly. A writer that got no events still
    // has a document, whose root is null.
    const Case cases[] = {
        {"nothing written", [](JsonWriter&) {}, "null"},
        {"point", [](JsonWriter& w) { w.WritePoint(Vec2f(1, 2)); }, "{\"x\":1.0,\"y\":2.0,\"z\":0.0}"},
        {"rect", [](JsonWriter& w) { w.WriteRect(Rect2f(Vec2f(1, 2), Vec2f(4, 6))); },
         "{\"x\":1.0,\"y\":6.0,\"width\":3.0,\"height\":4.0}"},
        {"key before any container is ignored",
         [](JsonWriter& w) {
             // No object is open to take the key, so it must not linger and the number becomes the
             // root.
             w.Key("lost");
             w.Int(5);
         },
         "5"},
        {"a later root replaces the earlier",
         [](JsonWriter& w) {
             // With no container open each value becomes the root, so the last one wins.
             w.Int(5);
             w.String("six");
         },
         "\"six\""},
        {"nested containers and scalars",
         [](JsonWriter& w) {
             w.StartObject();
             w.Key("a");
             w.StartArray();
             w.Int(-1);
             w.Uint(4000000000u);
             w.Int64(-9007199254740993LL);
             w.Uint64(18446744073709551615ULL);
             w.Double(0.5);
             w.Null();
             w.Bool(false);
             w.StartObject();
             w.Key(std::string("in"));
             w.String(std::string("side"));
             w.EndObject();
             w.EndArray();
             w.Key("b", 1, true);
             w.String("x\"y", 3, true);
             w.EndObject();
         },
         "{\"a\":[-1,4000000000,-9007199254740993,18446744073709551615,0.5,null,false,{\"in\":\"side\"}],\"b\":\"x\\\"y\"}"},
        {"value without key is dropped",
         [](JsonWriter& w) {
             // The 1 comes before any key and is dropped. The key "k" is used up by the 2, so the
             // 3 has no key either and is dropped as well.
             w.StartObject();
             w.Int(1);
             w.Key("k");
             w.Int(2);
             w.Int(3);
             w.EndObject();
         },
         "{\"k\":2}"},
        {"container without key is dropped with its contents",
         [](JsonWriter& w) {
             // The array has no key, so it is not stored, but its nesting still has to be
             // followed. Otherwise its EndArray would close the outer object, and "k" would have
             // nowhere to go.
             w.StartObject();
             w.StartArray();
             w.Int(1);
             w.EndArray();
             w.Key("k");
             w.Int(2);
             w.EndObject();
         },
         "{\"k\":2}"},
        {"a newer key replaces a pending one",
         [](JsonWriter& w) {
             w.StartObject();
             w.Key("old");
             w.Key("new");
             w.Int(1);
             w.EndObject();
         },
         "{\"new\":1}"},
        {"raw number is stored as text", [](JsonWriter& w) { w.RawNumber("1e400", 5, false); }, "\"1e400\""},
        {"null string with zero length", [](JsonWriter& w) { w.String(nullptr, 0, false); }, "\"\""},
        {"raw value is parsed and copied",
         [](JsonWriter& w) {
             // The length of 16 covers the 3 bytes of the UTF-8 byte order mark and 13 characters
             // of JSON, so " trailing" lies outside and is not read. The mark is skipped, and the
             // inner spaces vanish because the value is parsed into the tree.
             w.StartArray();
             w.RawValue("\xEF\xBB\xBF{\"a\": [1, 2]} trailing", 16, rapidjson::kObjectType);
             w.EndArray();
         },
         "[{\"a\":[1,2]}]"},
        {"unbalanced ends are ignored",
         [](JsonWriter& w) {
             // Neither the end before the first start nor the second EndArray has a container to
             // close. Both leave the root as it is.
             w.EndObject();
             w.StartArray();
             w.EndArray();
             w.EndArray();
         },
         "[]"},
        {"reset returns to a null root",
         [](JsonWriter& w) {
             rapidjson::StringBuffer unused;
             w.StartArray();
             w.Int(1);
             // Reset drops the open array along with its contents. If the array stayed open, the 2
             // would be added to it and not become the root.
             w.Reset(unused);
             w.Int(2);
         },
         "2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<JsonWriter> w = JsonWriter::createJsonDocumentWriter();
        c.events(*w);
        EXPECT_EQ(serialize(w->GetDocument()), c.expected);
        const JsonWriter& constWriter = *w;
        // Compared by address: both overloads must give the same document, not a copy.
        EXPECT_EQ(&constWriter.GetDocument(), &w->GetDocument());
    }
}

TEST(JsonWriterTest, DocumentWriterRejectsUnparsableRawValue)
{
    std::unique_ptr<JsonWriter> w = JsonWriter::createJsonDocumentWriter();
    w->StartArray();
    w->Int(1);
    // The five characters end after the colon, so the object is incomplete.
    EXPECT_FALSE(w->RawValue("{\"a\":", 5, rapidjson::kObjectType));
    // Starts with a valid number, but the whole given length has to be one value.
    EXPECT_FALSE(w->RawValue("1 2", 3, rapidjson::kNumberType));
    EXPECT_TRUE(w->RawValue("[]", 2, rapidjson::kArrayType));
    w->EndArray();
    // The rejected values must leave nothing behind in the open array, not even a null.
    EXPECT_EQ(serialize(w->GetDocument()), "[1,[]]");
}

TEST(JsonWriterTest, DocumentWriterCompletionAndSettings)
{
    std::unique_ptr<JsonWriter> w = JsonWriter::createJsonDocumentWriter();
    // Complete here means that no container is open, so a fresh document writer already is, unlike
    // a text writer.
    EXPECT_TRUE(w->IsComplete());
    EXPECT_EQ(w->GetMaxDecimalPlaces(), -1);
    w->SetMaxDecimalPlaces(3);
    // The setter has no effect, since a tree stores numbers and not their digits.
    EXPECT_EQ(w->GetMaxDecimalPlaces(), -1);
    w->StartObject();
    EXPECT_FALSE(w->IsComplete());
    w->EndObject();
    EXPECT_TRUE(w->IsComplete());
}

TEST(JsonWriterTest, MovedDocumentWriterKeepsOpenContainers)
{
    std::unique_ptr<JsonWriter> w = JsonWriter::createJsonDocumentWriter();
    w->StartObject();
    w->Key("a");
    w->StartArray();
    // Moved while an object and, inside it, an array are open. The record of open containers has
    // to move with the tree, so that the next value lands in the array under "a" and the two end
    // events close the right levels. The static_cast is unchecked and relies on the factory
    // returning a DocumentJsonWriter.
    DocumentJsonWriter moved(std::move(static_cast<DocumentJsonWriter&>(*w)));
    moved.Int(1);
    moved.EndArray();
    moved.Key("b");
    moved.Int(2);
    moved.EndObject();
    EXPECT_TRUE(moved.IsComplete());
    EXPECT_EQ(serialize(moved.GetDocument()), "{\"a\":[1],\"b\":2}");
}
