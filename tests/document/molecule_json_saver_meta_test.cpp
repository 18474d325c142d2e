// Drawing objects and rich text written by the editor JSON molecule writer.
#include <gtest/gtest.h>

#include <string>

#include "json_saver_test_support.h"
#include "molecule/embedded_image_object.h"
#include "molecule/meta_object.h"
#include "molecule/simple_text_object.h"

using namespace velmor;
using namespace json_saver_test_support;

namespace
{
    // GetString asserts on a value that is not a string. Returning an empty text instead turns a
    // wrong type into an ordinary mismatch.
    std::string text(const rapidjson::Value& value)
    {
        return value.IsString() ? value.GetString() : "";
    }

    // A parse error is recorded without stopping, and the object is still built from whatever was
    // parsed. The parsed node ends with this call, while the returned object lives on.
    std::unique_ptr<SimpleTextObject> formatTwoText(const char* json)
    {
        rapidjson::Document node;
        node.Parse(json);
        EXPECT_FALSE(node.HasParseError()) << json;
        return std::make_unique<SimpleTextObject>(node);
    }

    // The inline nodes written for the drawing objects (the molecule reference comes first).
    rapidjson::Document written(BaseMolecule& mol, bool ids, DOVVersion version = DOVVersion())
    {
        // The options have to be set on the saver before it writes, so they go in through the
        // callback that save takes.
        const std::string json = save(mol, [&](MoleculeJsonSaver& saver) {
            saver.schemeOutput = ids;
            saver.version = version;
        });
        expectValidJson(json);
        return parse(json);
    }
}

TEST(MoleculeJsonSaverMeta, WritesEveryDrawingObjectWithIdsOnlyWhenAsked)
{
    auto mol = fromSmiles("C");
    MetaDataStorage& meta = mol->meta();
    // The order of these calls is the order of the nodes checked below, so an object added in
    // between shifts every later index.
    meta.addMetaObject(std::make_unique<ReactionArrowObject>(ReactionArrowObject::DASHED_OPEN_ANGLE, Vec2f(0, 0),
                                                             Vec2f(2, 0), 1.5f));
    meta.addMetaObject(std::make_unique<ReactionPlusObject>(Vec2f(1, 2)));
    meta.addMetaObject(std::make_unique<SimpleTextObject>(Rect2f(Vec2f(0, 0), Vec2f(2, 1)), ""));
    // The arrow type 99 is there to show the fallback: the writer gives such an arrow the mode
    // "open-angle".
    meta.addMetaObject(std::make_unique<ReactionArrowObject>(99, Vec2f(0, 0), Vec2f(1, 0)));
    Array<Vec2f> tails;
    tails.push(Vec2f(0, 0));
    tails.push(Vec2f(0, 2));
    meta.addMetaObject(std::make_unique<ReactionMultitailArrowObject>(Vec2f(3, 1), tails, Vec2f(1, 0), Vec2f(1, 2)));
    meta.addMetaObject(std::make_unique<SimpleGraphicsObject>(SimpleGraphicsObject::LINE, Vec2f(0, 0), Vec2f(1, 1)));
    // The corners (0,0) and (5,10) and the three bytes "abc" give the bounding box and the encoded
    // data checked further down.
    meta.addMetaObject(std::make_unique<EmbeddedImageObject>(Rect2f(Vec2f(0, 0), Vec2f(5, 10)),
                                                             EmbeddedImageObject::PNG, "abc", false));

    rapidjson::Document document = written(*mol, true);
    // Indexing a value that is not an object would trip an assertion in RapidJSON, so the test
    // stops here first.
    ASSERT_TRUE(document.IsObject());
    const rapidjson::Value& nodes = document["root"]["nodes"];
    // One molecule reference plus seven drawing objects.
    ASSERT_EQ(8u, nodes.Size());
    // Each kind counts its own ids from zero, but the multitail arrow shares the counter of the
    // plain arrows and becomes arrow2. The empty entries stand for nodes without an id, here the
    // simple object and the image.
    const char* const ids[] = {"arrow0", "plus0", "text0", "arrow1", "arrow2", "", ""};
    const char* const types[] = {"arrow", "plus", "text", "arrow", "multi-tailed-arrow", "simpleObject", "image"};
    for (int k = 0; k < 7; k++)
    {
        // Node 0 is the molecule reference, so drawing object k is node k + 1.
        const rapidjson::Value& node = nodes[k + 1];
        EXPECT_EQ(types[k], text(node["type"])) << k;
        EXPECT_EQ(ids[k], node.HasMember("id") ? text(node["id"]) : "") << k;
        if (node.HasMember("id"))
        {
            // When an id is written it has to be the first member of its node, and MemberBegin
            // shows the order of writing.
            EXPECT_STREQ("id", node.MemberBegin()->name.GetString()) << k;
        }
    }
    EXPECT_EQ("dashed-open-angle", text(nodes[1]["data"]["mode"]));
    // The arrow was made with an extra value of 1.5, yet no height is written for this mode.
    EXPECT_FALSE(nodes[1]["data"].HasMember("height"));
    EXPECT_EQ(2.0, nodes[1]["data"]["pos"][1]["x"].GetDouble());
    EXPECT_EQ("open-angle", text(nodes[4]["data"]["mode"]));
    // The plus at (1,2) is written as an array of three numbers, with z as 0, unlike the x and y
    // members used for arrows.
    EXPECT_EQ(1.0, nodes[2]["location"][0].GetDouble());
    EXPECT_EQ(2.0, nodes[2]["location"][1].GetDouble());
    EXPECT_EQ(0.0, nodes[2]["location"][2].GetDouble());
    EXPECT_EQ(2u, nodes[5]["data"]["tails"]["pos"].Size());
    EXPECT_EQ(0, nodes[5]["data"]["zOrder"].GetInt());
    EXPECT_EQ("line", text(nodes[6]["data"]["mode"]));
    const rapidjson::Value& image = nodes[7];
    EXPECT_EQ("image/png", text(image["format"]));
    EXPECT_EQ(0.0, image["boundingBox"]["x"].GetDouble());
    // The y of the box is its upper edge: the rectangle runs from 0 to 10, so y is 10 and the
    // height of 10 extends downwards.
    EXPECT_EQ(10.0, image["boundingBox"]["y"].GetDouble());
    EXPECT_EQ(5.0, image["boundingBox"]["width"].GetDouble());
    EXPECT_EQ(10.0, image["boundingBox"]["height"].GetDouble());
    // The image bytes are written in base64, where "abc" becomes YWJj.
    EXPECT_EQ("YWJj", text(image["data"]));

    // The same molecule is saved again with only the id option changed, and no node, the molecule
    // reference included, may have an id.
    document = written(*mol, false);
    ASSERT_TRUE(document.IsObject());
    for (const rapidjson::Value& node : document["root"]["nodes"].GetArray())
        EXPECT_FALSE(node.HasMember("id"));
}

TEST(MoleculeJsonSaverMeta, WritesTextsInTheFormatOfTheVersion)
{
    auto mol = fromSmiles("C");
    // The first part is bold and the second is plain, so the output has to show where the style
    // starts and ends.
    mol->meta().addMetaObject(formatTwoText(
        R"({"type":"text","boundingBox":{"x":1,"y":3,"width":2,"height":1},"font":{"color":"#00ff00","size":12},)"
        R"("paragraphs":[{"parts":[{"text":"ab","bold":true},{"text":"cd"}]}]})"));

    // Version 2.0.0 puts the box, font and paragraphs directly on the node. The default version
    // used further down puts the position, corners and content under "data".
    rapidjson::Document document = written(*mol, false, DOVVersion{2, 0, 0});
    ASSERT_TRUE(document.IsObject());
    const rapidjson::Value& node = document["root"]["nodes"][1];
    EXPECT_EQ(1.0, node["boundingBox"]["x"].GetDouble());
    EXPECT_EQ(3.0, node["boundingBox"]["y"].GetDouble());
    EXPECT_EQ("#00ff00", text(node["font"]["color"]));
    EXPECT_EQ(12u, node["font"]["size"].GetUint());
    const rapidjson::Value& parts = node["paragraphs"][0]["parts"];
    ASSERT_EQ(2u, parts.Size());
    EXPECT_EQ("ab", text(parts[0]["text"]));
    EXPECT_TRUE(parts[0]["bold"].GetBool());
    EXPECT_EQ("cd", text(parts[1]["text"]));
    // A style that is off is left out, not written as false.
    EXPECT_FALSE(parts[1].HasMember("bold"));

    document = written(*mol, false);
    ASSERT_TRUE(document.IsObject());
    const rapidjson::Value& data = document["root"]["nodes"][1]["data"];
    EXPECT_EQ(1.0, data["position"]["x"].GetDouble());
    EXPECT_EQ(3.0, data["position"]["y"].GetDouble());
    // The box is written as its four corners. Entry 2 lies opposite the position (1,3): x is 1 + 2
    // = 3 and y is 3 - 1 = 2.
    ASSERT_EQ(4u, data["pos"].Size());
    EXPECT_EQ(3.0, data["pos"][2]["x"].GetDouble());
    EXPECT_EQ(2.0, data["pos"][2]["y"].GetDouble());
    // The content is itself a JSON document held in a string, so it needs a second parse.
    rapidjson::Document content = parse(text(data["content"]));
    ASSERT_TRUE(content.IsObject()) << text(data["content"]);
    const rapidjson::Value& block = content["blocks"][0];
    // The two parts are joined into one block, "ab" + "cd", and the bold part becomes a range of
    // offset 0 and length 2.
    EXPECT_EQ("abcd", text(block["text"]));
    // The block may list ranges of other styles too, so the loop picks out BOLD and the flag
    // catches its absence.
    bool bold = false;
    for (const rapidjson::Value& range : block["inlineStyleRanges"].GetArray())
        if (text(range["style"]) == "BOLD")
        {
            EXPECT_EQ(0, range["offset"].GetInt());
            EXPECT_EQ(2, range["length"].GetInt());
            bold = true;
        }
    EXPECT_TRUE(bold) << text(data["content"]);
}

TEST(MoleculeJsonSaverMeta, KeepsFormatOneContentByteForByte)
{
    // Inside this raw string \n is a backslash and a letter, an escape that belongs to the inner
    // JSON. Comparing the whole text below shows that the escape, the key order and the spacing
    // all survive.
    const std::string content =
        R"({"blocks":[{"text":"x\ny","inlineStyleRanges":[{"offset":0,"length":1,"style":"ITALIC"}],)"
        R"("entityRanges":[],"data":{}}],"entityMap":{}})";
    auto mol = fromSmiles("C");
    mol->meta().addMetaObject(std::make_unique<SimpleTextObject>(Rect2f(Vec2f(0, 0), Vec2f(1, 1)), content));
    rapidjson::Document document = written(*mol, false);
    ASSERT_TRUE(document.IsObject());
    EXPECT_EQ(content, text(document["root"]["nodes"][1]["data"]["content"]));
}

TEST(MoleculeJsonSaverMeta, SplitsFormatOneRangesIntoFormatTwoParts)
{
    // The bold range covers characters 0 to 9 and the italic one characters 3 and 4, so the styles
    // overlap instead of following each other.
    const std::string content =
        R"({"blocks":[{"text":"abcdefghij","inlineStyleRanges":[{"offset":0,"length":10,"style":"BOLD"},)"
        R"({"offset":3,"length":2,"style":"ITALIC"}],"entityRanges":[],"data":{}}],"entityMap":{}})";
    auto mol = fromSmiles("C");
    mol->meta().addMetaObject(std::make_unique<SimpleTextObject>(Rect2f(Vec2f(0, 0), Vec2f(1, 1)), content));
    rapidjson::Document document = written(*mol, false, DOVVersion{2, 0, 0});
    ASSERT_TRUE(document.IsObject());
    const rapidjson::Value& parts = document["root"]["nodes"][1]["paragraphs"][0]["parts"];
    // Parts cannot overlap, so the text is cut wherever a range starts or ends, here at 3 and 5.
    // That gives lengths 3, 2 and 5, which add up to the ten characters.
    ASSERT_EQ(3u, parts.Size());
    EXPECT_EQ("abc", text(parts[0]["text"]));
    EXPECT_TRUE(parts[0]["bold"].GetBool());
    EXPECT_EQ("de", text(parts[1]["text"]));
    EXPECT_TRUE(parts[1]["italic"].GetBool());
    EXPECT_EQ("fghij", text(parts[2]["text"]));
}
