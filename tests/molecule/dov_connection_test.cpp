/*
 * Covers the connection between two end points: its type, its id, its annotation and how all of it
 * survives copying and moving. The end points and the connection keep their settings as indexed
 * options, so a missing one surfaces as an option error when the id is put together. The id is
 * computed on request and then cached, which makes the order of calls matter in the id test.
 * Several tables hold a result or an error message in the same column and compare both through one
 * helper.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "base/json_writer.h"
#include "base/rapidjson_config.h"
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>

#include "molecule/dov_connection.h"

using namespace velmor;

namespace
{
    // A null argument leaves the option unset, which differs from setting it to some text: only
    // the unset one makes id() throw later.
    DovConnectionEndPoint monomerPoint(const char* monomer, const char* attachmentPoint)
    {
        DovConnectionEndPoint point;
        if (monomer != nullptr)
            point.setStringProp(DovConnectionEndPoint::MONOMER_ID, monomer);
        if (attachmentPoint != nullptr)
            point.setStringProp(DovConnectionEndPoint::ATTACHMENT_POINT_ID, attachmentPoint);
        return point;
    }

    rapidjson::Document parse(const char* json)
    {
        rapidjson::Document document;
        document.Parse(json);
        // The failure is not fatal, so the test goes on with the document as it is, but the
        // literal is printed with the report.
        EXPECT_FALSE(document.HasParseError()) << json;
        return document;
    }

    // Returns the text of the exception the action throws. Callers with a value to check throw it
    // as a runtime_error, so a value and a failure can be compared as strings in the same way. The
    // text is copied into a std::string, as the exception ends with the handler.
    template <typename F>
    std::string messageOf(F&& action)
    {
        try
        {
            action();
        }
        catch (const std::exception& e)
        {
            return e.what();
        }
        return "no error";
    }
}

TEST(DovConnection, TypeNamesAndTypes)
{
    const DovConnectionEndPoint p;
    struct Case
    {
        DovConnection connection;
        const char* name;
        const char* type;
    };
    // Without a type the connection is single. A type given as a string is stored as it stands and
    // judged only by connType(), so "Single" can be constructed and named, but asking for its type
    // throws because the match respects case.
    const Case cases[] = {
        {DovConnection(p, p), "single", "0"},
        {DovConnection(DovConnection::SINGLE, p, p), "single", "0"},
        {DovConnection(DovConnection::HYDROGEN, p, p), "hydrogen", "1"},
        {DovConnection(std::string("hydrogen"), p, p), "hydrogen", "1"},
        {DovConnection(std::string("Single"), p, p), "Single", "Dov Connection: Unknown connection type 'Single'."},
        {DovConnection(std::string(""), p, p), "", "Dov Connection: Unknown connection type ''."},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.connection.connectionType(), c.name);
        // connType() runs before the outer throw. If it fails, its own message escapes; otherwise
        // the number does, for example "1" for hydrogen.
        EXPECT_EQ(messageOf([&] { throw std::runtime_error(std::to_string(c.connection.connType())); }), c.type);
    }
    // A type given as an enum value is checked in the constructor, unlike a string, so no later
    // call is needed for the error.
    EXPECT_EQ(messageOf([&] { DovConnection(static_cast<DovConnection::TYPE>(2), p, p); }),
              "Dov Connection: Unknown connection type 2.");
    EXPECT_STREQ(DovConnection::HYDROGEN_ATTACHMENT_POINT, "pair");
}

TEST(DovConnection, IdJoinsMonomersAndAttachmentPoints)
{
    struct Case
    {
        DovConnectionEndPoint ep1;
        DovConnectionEndPoint ep2;
        const char* id;
    };
    // The id is monomer and attachment point of ep1 followed by those of ep2: m5, R2, m6 and R1
    // give "m5R2m6R1". In the errors, 5 is the index of the attachment point and 2 that of the
    // monomer. The fifth row lacks both in ep1 and reports 5, because the attachment point is
    // fetched first.
    const Case cases[] = {
        {monomerPoint("m5", "R2"), monomerPoint("m6", "R1"), "m5R2m6R1"},
        {monomerPoint("", ""), monomerPoint("m1", "pair"), "m1pair"},
        // The options are fetched from ep2 first, attachment point before monomer.
        {monomerPoint("m5", "R2"), monomerPoint("m6", nullptr), "Dov Options: Option 5 not found"},
        {monomerPoint("m5", "R2"), monomerPoint(nullptr, "R1"), "Dov Options: Option 2 not found"},
        {monomerPoint(nullptr, nullptr), monomerPoint("m6", "R1"), "Dov Options: Option 5 not found"},
        {monomerPoint(nullptr, "R2"), monomerPoint("m6", "R1"), "Dov Options: Option 2 not found"},
    };
    for (const Case& c : cases)
    {
        // A new connection for each row keeps an id cached earlier from hiding a failure.
        DovConnection connection(c.ep1, c.ep2);
        EXPECT_EQ(messageOf([&] { throw std::runtime_error(connection.id()); }), c.id);
    }

    DovConnectionEndPoint incomplete = monomerPoint("m1", nullptr);
    DovConnection connection(monomerPoint("m0", "R2"), incomplete);
    EXPECT_THROW(connection.id(), DovObjWithProps::Error);
    // Nothing was cached by the failure, and a success is cached with the copy.
    DovConnection complete(monomerPoint("m0", "R2"), monomerPoint("m1", "R1"));
    // This call fills the cache before the connection is copied and then moved, so both must
    // answer with the same id.
    EXPECT_EQ(complete.id(), "m0R2m1R1");
    const DovConnection copy(complete);
    DovConnection moved(std::move(complete));
    EXPECT_EQ(moved.id(), "m0R2m1R1");
    EXPECT_EQ(DovConnection(copy).id(), "m0R2m1R1");
}

TEST(DovConnection, CopiesTakeOptionsEndPointsAndAnnotation)
{
    DovConnection original(std::string("hydrogen"), monomerPoint("a", "pair"), monomerPoint("b", "pair"));
    original.setBoolProp(DovConnection::SELECTED, true);
    original.setStringProp(DovConnection::LABEL, "h-bond");
    original.setTextAnnotation("note");

    // End points and type differ from the original's at the start, so each value checked below
    // must have come from the assignment.
    DovConnection assigned(monomerPoint("x", "R1"), monomerPoint("y", "R2"));
    assigned = original;
    // The move has to follow the assignment, since it may empty the original that the assignment
    // reads.
    DovConnection moved(std::move(original));
    for (const DovConnection* c : {&assigned, &moved})
    {
        EXPECT_EQ(c->connectionType(), "hydrogen");
        EXPECT_TRUE(c->isBoolPropTrue(DovConnection::SELECTED));
        EXPECT_EQ(c->getStringProp(DovConnection::LABEL), "h-bond");
        EXPECT_EQ(c->ep1().getStringProp(DovConnectionEndPoint::MONOMER_ID), "a");
        EXPECT_EQ(c->ep2().getStringProp(DovConnectionEndPoint::MONOMER_ID), "b");
        ASSERT_TRUE(c->annotation().has_value());
        EXPECT_EQ(c->annotation()->getStringProp(DovObjectAnnotation::TEXT), "note");
    }
    // A moved-from connection keeps its options: option maps are copied, never moved.
    EXPECT_TRUE(original.isBoolPropTrue(DovConnection::SELECTED));
}

TEST(DovConnection, AnnotationsAreReplacedWhole)
{
    DovConnection connection(monomerPoint("a", "R1"), monomerPoint("b", "R2"));
    EXPECT_FALSE(connection.annotation().has_value());

    // Only the known key is read; the additional member "other" is ignored and raises no error.
    connection.setAnnotation(parse(R"({"text":"from json","other":1})"));
    ASSERT_TRUE(connection.annotation().has_value());
    EXPECT_EQ(connection.annotation()->getStringProp(DovObjectAnnotation::TEXT), "from json");

    DovObjectAnnotation withExtra;
    withExtra.setStringProp(DovObjectAnnotation::TEXT, "given");
    // An option without a JSON key shows that the whole object is taken over here, whereas
    // setTextAnnotation builds a new annotation and drops option 3.
    withExtra.setIntProp(3, 7);
    connection.setAnnotation(withExtra);
    EXPECT_EQ(connection.annotation()->getIntProp(3), 7);

    connection.setTextAnnotation("plain");
    EXPECT_EQ(connection.annotation()->getStringProp(DovObjectAnnotation::TEXT), "plain");
    EXPECT_FALSE(connection.annotation()->hasIntProp(3));

    // An annotation that fails to read leaves the current one in place.
    EXPECT_THROW(connection.setAnnotation(parse(R"({"text":5})")), DovObjWithProps::Error);
    // The JSON here is a bare string, not an object, and is rejected with the same error type as a
    // text of the wrong type.
    EXPECT_THROW(connection.setAnnotation(parse(R"("text")")), DovObjWithProps::Error);
    EXPECT_EQ(connection.annotation()->getStringProp(DovObjectAnnotation::TEXT), "plain");

    // An object without the key is valid input: it replaces the current annotation by one that
    // exists but has no text.
    connection.setAnnotation(parse(R"({})"));
    EXPECT_FALSE(connection.annotation()->hasStringProp(DovObjectAnnotation::TEXT));
}

TEST(DovConnectionEndPoint, OptionsReadAndWriteAsText)
{
    DovConnectionEndPoint point;
    // The members are read by key, so their order in the input does not matter. On writing the
    // order is fixed, with monomerId first although moleculeId came first here.
    point.parseOptsFromDov(
        parse(R"({"moleculeId":"mol0","atomId":"12","monomerId":"monomer3","attachmentPointId":"R1"})"));
    EXPECT_EQ(point.getStringProp(DovConnectionEndPoint::ATOM_ID), "12");
    rapidjson::StringBuffer buffer;
    std::unique_ptr<JsonWriter> writer = JsonWriter::createJsonWriter(false);
    writer->Reset(buffer);
    // saveOptsToDov writes only the members, so the caller has to open and close the surrounding
    // object.
    writer->StartObject();
    point.saveOptsToDov(*writer);
    writer->EndObject();
    EXPECT_STREQ(buffer.GetString(),
                 R"({"monomerId":"monomer3","moleculeId":"mol0","atomId":"12","attachmentPointId":"R1"})");
    // These options hold text, and a number is refused instead of being converted: "12" is
    // accepted above, 12 is not.
    EXPECT_THROW(point.parseOptsFromDov(parse(R"({"atomId":12})")), DovObjWithProps::Error);
}
