/*
 * Checks how DovObjWithProps moves options between JSON objects and its bool, int and string
 * stores, guided by the key tables that a class supplies. In a round trip, parse() turns a literal
 * into a document, parseOptsFromDov() fills a node from it, and save() writes the node back as
 * text that is compared exactly. BondLikeNode supplies what the real classes tested here lack: int
 * keys, two keys with one index and a key that ends in a blank. Options stay in a node between
 * parses, so the table tests build a new node for each row.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/json_writer.h"
#include "base/rapidjson_config.h"
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>

#include "molecule/dov_annotation.h"
#include "molecule/dov_connection.h"
#include "molecule/dov_connection_end_point.h"
#include "molecule/dov_obj_with_props.h"

using namespace velmor;

namespace
{
    // A node with keys of all three types, shaped like a bond: the same index means
    // different options in different maps, and two bool keys share index 1.
    class BondLikeNode : public DovObjWithProps
    {
    public:
        const KeyTable& getBoolPropStrToIdx() const override
        {
            // The two keys of index 1 share one stored value, and the key that was read is not
            // remembered: zeta set to true is saved as alpha, the first of the two in key order.
            static const KeyTable table = {{"selected", 0}, {"zeta", 1}, {"alpha", 1}};
            return table;
        }
        const KeyTable& getIntPropStrToIdx() const override
        {
            static const KeyTable table = {{"stereo", 0}, {"topology", 1}, {"center", 2}};
            return table;
        }
        const KeyTable& getStringPropStrToIdx() const override
        {
            static const KeyTable table = {{"cip", 0}, {"substitutionCount ", 1}};
            return table;
        }
    };

    // A malformed literal is reported but does not stop the test, since EXPECT lets the function
    // go on and return the document.
    rapidjson::Document parse(const char* json)
    {
        rapidjson::Document document;
        document.Parse(json);
        EXPECT_FALSE(document.HasParseError()) << json;
        return document;
    }

    // saveOptsToDov() writes members without braces around them, so the object is opened and
    // closed here. A node without options then gives {} and not an empty text.
    std::string save(const DovObjWithProps& node)
    {
        rapidjson::StringBuffer buffer;
        std::unique_ptr<JsonWriter> writer = JsonWriter::createJsonWriter(false);
        writer->Reset(buffer);
        writer->StartObject();
        node.saveOptsToDov(*writer);
        writer->EndObject();
        return buffer.GetString();
    }
}

TEST(DovObjWithProps, KeyTablesOfTheClasses)
{
    using Table = DovObjWithProps::KeyTable;
    const DovConnectionEndPoint endPoint;
    const DovConnection connection{DovConnectionEndPoint(), DovConnectionEndPoint()};
    const DovObjectAnnotation objectAnnotation;
    const DovAnnotation annotation;
    struct Case
    {
        const char* name;
        // A reference, so that calls reach the overrides of the concrete class. The objects are
        // locals declared before the table and outlive it.
        const DovObjWithProps& node;
        Table bools;
        Table ints;
        Table strings;
    };
    const Case cases[] = {
        {"end point",
         endPoint,
         {},
         {},
         {{"groupId", 0}, {"templateId", 1}, {"monomerId", 2}, {"moleculeId", 3}, {"atomId", 4},
          {"attachmentPointId", 5}}},
        {"connection", connection, {{"selected", 0}}, {}, {{"label", 0}}},
        {"object annotation", objectAnnotation, {}, {}, {{"text", 0}}},
        {"annotation", annotation, {}, {}, {}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.node.getBoolPropStrToIdx(), c.bools) << c.name;
        EXPECT_EQ(c.node.getIntPropStrToIdx(), c.ints) << c.name;
        EXPECT_EQ(c.node.getStringPropStrToIdx(), c.strings) << c.name;
    }
    // The tables are built once and shared by all objects of a class.
    const DovConnectionEndPoint other;
    EXPECT_EQ(&other.getStringPropStrToIdx(), &endPoint.getStringPropStrToIdx());
    // Two different classes without bool keys return the very same table object, not just two
    // equal empty ones.
    EXPECT_EQ(&annotation.getBoolPropStrToIdx(), &endPoint.getBoolPropStrToIdx());
}

// A lookup answers with a found flag and an index, and a miss is (false, -1). The types are
// searched separately, so selected, a bool key of the connection, is missing among its string
// keys. Case counts too: AtomId does not match atomId.
TEST(DovObjWithProps, KeysLookUpTheirIndexPerType)
{
    const DovConnection connection{DovConnectionEndPoint(), DovConnectionEndPoint()};
    const DovConnectionEndPoint endPoint;
    EXPECT_EQ(connection.getBoolPropIdx("selected"), std::make_pair(true, 0));
    EXPECT_EQ(connection.getStringPropIdx("label"), std::make_pair(true, 0));
    EXPECT_EQ(connection.getIntPropIdx("seqid"), std::make_pair(false, -1));
    EXPECT_EQ(connection.getStringPropIdx("selected"), std::make_pair(false, -1));
    EXPECT_EQ(endPoint.getStringPropIdx("attachmentPointId"), std::make_pair(true, 5));
    EXPECT_EQ(endPoint.getStringPropIdx("AtomId"), std::make_pair(false, -1));
}

TEST(DovObjWithProps, ParsingReadsTheKeysOfTheClass)
{
    struct Case
    {
        const char* json;
        const char* saved;
    };
    const Case cases[] = {
        {R"({})", R"({})"},
        {R"({"selected":true,"stereo":4,"topology":1,"cip":"R"})",
         R"({"selected":true,"stereo":4,"topology":1,"cip":"R"})"},
        // Only the literal true is true; every other value sets the option false.
        {R"({"selected":false})", R"({"selected":false})"},
        {R"({"selected":0})", R"({"selected":false})"},
        {R"({"selected":"true"})", R"({"selected":false})"},
        {R"({"selected":null})", R"({"selected":false})"},
        {R"({"selected":[true]})", R"({"selected":false})"},
        // Members come out by type, then by index, not in key or input order.
        {R"({"cip":"S","center":3,"stereo":1,"zeta":true})", R"({"alpha":true,"stereo":1,"center":3,"cip":"S"})"},
        // The key with the trailing blank is a key; the one without is not.
        {R"({"substitutionCount":2,"substitutionCount ":"x"})", R"({"substitutionCount ":"x"})"},
        {R"({"unknown":1,"label":"l"})", R"({})"},
        {R"({"cip":"a\u0000b"})", R"({"cip":"a"})"},
        {R"({"stereo":-2147483648})", R"({"stereo":-2147483648})"},
    };
    for (const Case& c : cases)
    {
        BondLikeNode node;
        node.parseOptsFromDov(parse(c.json));
        EXPECT_EQ(save(node), c.saved) << c.json;
    }

    // A value other than true does not remove the option: it stays present with the value false,
    // so hasBoolProp() still answers true while isBoolPropTrue() changes.
    BondLikeNode node;
    node.parseOptsFromDov(parse(R"({"selected":true})"));
    EXPECT_TRUE(node.hasBoolProp(0));
    EXPECT_TRUE(node.isBoolPropTrue(0));
    node.parseOptsFromDov(parse(R"({"selected":0})"));
    EXPECT_TRUE(node.hasBoolProp(0));
    EXPECT_FALSE(node.isBoolPropTrue(0));
}

// Parsing merges into what the node already has. After both calls stereo (index 0) is still 1,
// topology (index 1) went from 2 to 5, cip is still R and selected has been added.
TEST(DovObjWithProps, ParsingTwiceKeepsWhatTheSecondDoesNotMention)
{
    BondLikeNode node;
    node.parseOptsFromDov(parse(R"({"stereo":1,"topology":2,"cip":"R"})"));
    node.parseOptsFromDov(parse(R"({"topology":5,"selected":true})"));
    EXPECT_EQ(node.getIntProp(0), 1);
    EXPECT_EQ(node.getIntProp(1), 5);
    EXPECT_EQ(node.getStringProp(0), "R");
    EXPECT_TRUE(node.getBoolProp(0));
}

// Int and string options are strict where bool options take any value. 1.0 is refused although it
// is whole, because RapidJSON keeps it as a double, and 2147483648 is one above the largest 32-bit
// integer. The document itself must be an object, so even an empty array is an error.
TEST(DovObjWithProps, ValuesOfTheWrongTypeAreErrors)
{
    struct Case
    {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {R"([])", "Dov Options: options are read from an object only"},
        {R"("text")", "Dov Options: options are read from an object only"},
        {R"({"stereo":"1"})", "Dov Options: Option 'stereo' is not a 32-bit integer"},
        {R"({"stereo":1.0})", "Dov Options: Option 'stereo' is not a 32-bit integer"},
        {R"({"center":2147483648})", "Dov Options: Option 'center' is not a 32-bit integer"},
        {R"({"topology":null})", "Dov Options: Option 'topology' is not a 32-bit integer"},
        {R"({"cip":5})", "Dov Options: Option 'cip' is not a string"},
        {R"({"cip":{"a":1}})", "Dov Options: Option 'cip' is not a string"},
    };
    for (const Case& c : cases)
    {
        BondLikeNode node;
        try
        {
            node.parseOptsFromDov(parse(c.json));
            // Reached when no exception came; without it a row that parses would pass unnoticed.
            ADD_FAILURE() << c.json;
        }
        catch (const DovObjWithProps::Error& e)
        {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(DovObjWithProps, NodeWithoutOptionsWritesNoMember)
{
    EXPECT_EQ(save(BondLikeNode()), "{}");
    EXPECT_EQ(save(DovAnnotation()), "{}");
    DovAnnotation annotation;
    // Options of a class without keys are kept, but no key names them.
    annotation.setStringProp(0, "kept");
    EXPECT_EQ(save(annotation), "{}");
    EXPECT_EQ(annotation.getStringProp(0), "kept");
}

// 4294967297 is 2^32 + 1, so keeping the low 32 bits leaves 1. Where size_t itself has 32 bits,
// the cast already yields 1 and the expectation still holds.
TEST(DovObjWithProps, IntOptionFromSizeTIsTruncated)
{
    BondLikeNode node;
    node.setIntProp(2, static_cast<size_t>(4294967297ULL));
    EXPECT_EQ(node.getIntProp(2), 1);
    EXPECT_EQ(save(node), R"({"center":1})");
}
