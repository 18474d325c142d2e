// MoleculeJsonLoader: the drawing objects of a document (arrows, pluses, shapes, texts,
// images, multi-tailed arrows), the version gate of format-2 texts, and annotations.

#include <gtest/gtest.h>

#include <string>

#include <rapidjson/document.h>

#include "json_loader_test_support.h"
#include "molecule/embedded_image_object.h"
#include "molecule/meta_object.h"
#include "molecule/simple_text_object.h"

using namespace velmor;
using namespace json_loader_test;

namespace
{
    // Wraps ready-made node JSON in a minimal document. The nodes text is spliced in verbatim, so
    // a caller with several nodes supplies the commas itself. An empty version leaves the
    // dov_version key out altogether, which is how the table below tests a document without a
    // version: drawing(N, "2.0.0") gives {"dov_version":"2.0.0","root":{"nodes":[N]}}, while
    // drawing(N) starts directly at root.
    std::string drawing(const std::string& nodes, const std::string& version = "")
    {
        return "{" + (version.empty() ? std::string() : "\"dov_version\":\"" + version + "\",") +
               R"("root":{"nodes":[)" + nodes + "]}}";
    }

    const char* const ARROW = R"({"type":"arrow","data":{"mode":"dashed-open-angle","height":1.5,
        "pos":[{"x":0,"y":0,"z":0},{"x":2,"y":0,"z":0}]}})";
    // The spine runs at x=4 from y=1 to y=-1, with the head to its right at x=5 and one tail at
    // x=3 level with each spine end. The failing cases below keep this geometry and change only
    // the tails.
    const char* const MULTITAIL = R"({"type":"multi-tailed-arrow","data":{"head":{"position":{"x":5,"y":0}},
        "spine":{"pos":[{"x":4,"y":1},{"x":4,"y":-1}]},"tails":{"pos":[{"x":3,"y":1},{"x":3,"y":-1}]},"zOrder":0}})";
    // Format 2 keeps boundingBox and paragraphs on the node itself, whereas the format-1 cases
    // below put content and position inside data.
    const char* const TEXT2 = R"({"type":"text","boundingBox":{"x":0,"y":2,"width":3,"height":2},
        "paragraphs":[{"parts":[{"text":"ab"}]}]})";
}

// The table checks only how many objects of a class each node produces. The load after it checks
// that the values inside the objects survive as well.
TEST(MoleculeJsonMeta, ReadsDrawingNodes)
{
    struct Case
    {
        const char* name;
        std::string json;
        // Only objects of this class are counted, so a count of 0 says nothing about other classes
        // that the node might have added.
        uint32_t classId;
        int count;
    };
    // The same format-2 text appears with four version settings to pin the gate: no version and
    // 1.5.0 give 0 objects, 2.0.0 and 2.1.0 give 1, so 2.0.0 itself is accepted. A simpleObject
    // node with content and no mode must become a text object, not a shape.
    const Case cases[] = {
        {"arrow", drawing(ARROW), ReactionArrowObject::CID, 1},
        {"plus", drawing(R"({"type":"plus","location":[1,2,0]})"), ReactionPlusObject::CID, 1},
        {"shape without pos", drawing(R"({"type":"simpleObject","data":{"mode":"ellipse"}})"),
         SimpleGraphicsObject::CID, 1},
        {"format-1 text in a simpleObject", drawing(R"({"type":"simpleObject","data":{"content":"{}",
            "position":{"x":1,"y":2}}})"),
         SimpleTextObject::CID, 1},
        {"format-1 text", drawing(R"({"type":"text","data":{"content":"{\"blocks\":[]}","position":{"x":1,"y":2},
            "pos":[{"x":1,"y":2},{"x":1,"y":0},{"x":4,"y":0},{"x":4,"y":2}]}})"),
         SimpleTextObject::CID, 1},
        {"format-2 text without version", drawing(TEXT2), SimpleTextObject::CID, 0},
        {"format-2 text, version 2.0.0", drawing(TEXT2, "2.0.0"), SimpleTextObject::CID, 1},
        {"format-2 text, version 2.1.0", drawing(TEXT2, "2.1.0"), SimpleTextObject::CID, 1},
        {"format-2 text, version 1.5.0", drawing(TEXT2, "1.5.0"), SimpleTextObject::CID, 0},
        {"image", drawing(R"({"type":"image","format":"image/png","boundingBox":{"x":0,"y":10,"width":5,"height":10},
            "data":"iVBORw0KGgo="})"),
         EmbeddedImageObject::CID, 1},
        {"multi-tailed arrow", drawing(MULTITAIL), ReactionMultitailArrowObject::CID, 1},
        {"multi-tailed arrow without tails is skipped", drawing(R"({"type":"multi-tailed-arrow","data":{
            "head":{"position":{"x":5,"y":0}},"spine":{"pos":[{"x":4,"y":1},{"x":4,"y":-1}]}}})"),
         ReactionMultitailArrowObject::CID, 0},
        {"mixture entry adds nothing", drawing(R"({"type":"complexMol","id":"complexMol0","molecules":[]})"),
         ReactionArrowObject::CID, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh molecule per case keeps the counts from adding up across the table.
        Molecule mol;
        Options o;
        // Needed for the arrow cases, because a document with arrows is otherwise rejected, as the
        // next test shows. It is harmless to the others, so all cases share it.
        o.allowArrows = true;
        load(c.json, mol, o);
        EXPECT_EQ(c.count, mol.meta().getMetaCount(c.classId));
        EXPECT_EQ(0, mol.vertexCount());
    }

    Molecule mol;
    Options o;
    o.allowArrows = true;
    load(drawing(std::string(ARROW) + R"(,{"type":"image","format":"image/svg+xml",
        "boundingBox":{"x":0,"y":10,"width":5,"height":10},"data":"PHN2Zy8+"})"),
         mol, o);
    // The index counts within one class, so both objects are read at 0 although the image is the
    // second node. The class id passed here must match the cast, since static_cast checks nothing
    // at run time.
    const auto& arrow = static_cast<const ReactionArrowObject&>(mol.meta().getMetaObject(ReactionArrowObject::CID, 0));
    EXPECT_EQ(ReactionArrowObject::DASHED_OPEN_ANGLE, arrow.arrowType());
    EXPECT_FLOAT_EQ(1.5f, arrow.height());
    const auto& image =
        static_cast<const EmbeddedImageObject&>(mol.meta().getMetaObject(EmbeddedImageObject::CID, 0));
    // The y of the JSON box is its top edge and height extends downwards: y=10 with height 10
    // gives top 10 and bottom 0, and x=0 with width 5 gives right 5.
    EXPECT_FLOAT_EQ(0.f, image.boundingBox().bottom());
    EXPECT_FLOAT_EQ(10.f, image.boundingBox().top());
    EXPECT_FLOAT_EQ(5.f, image.boundingBox().right());
    // The object holds the decoded base64 data, not the text from the JSON.
    EXPECT_EQ("<svg/>", image.imageData());
}

// Messages are compared whole, so rewording one in the loader or in the arrow class means updating
// this table. An empty expected string stands for a load that succeeds.
TEST(MoleculeJsonMeta, ReportsBadDrawingNodesAndArrows)
{
    struct Case
    {
        std::string json;
        // Must be true where the arrow's own data is at fault, so that the specific message is
        // expected instead of the general "Not a molecule" one.
        bool allowArrows;
        const char* error;
    };
    // The first two cases load the same document and differ only in the flag. Its plain arrow and
    // its multi-tailed arrow go into one total, hence 2. Near the end, a single tail is an error,
    // unlike the missing tails in the previous test, which merely skip the node.
    const Case cases[] = {
        {drawing(std::string(ARROW) + "," + MULTITAIL), false, "molecule json loader: Not a molecule. Found 2 arrows."},
        {drawing(std::string(ARROW) + "," + MULTITAIL), true, ""},
        {drawing(R"({"type":"simpleObject","data":{"mode":"star"}})"), false,
         "molecule json loader: Unknown simple object mode:star"},
        {drawing(R"({"type":"simpleObject","data":{"mode":"line","pos":[{},{},{}]}})"), false,
         "molecule json loader: Bad pos array size 3. Most be equal to 2."},
        {drawing(R"({"type":"image","format":"image/gif","data":""})"), false, "Unsupported image format: image/gif"},
        {drawing(R"({"type":"arrow","data":{"pos":[{"x":0}]}})"), true,
         "molecule json loader: 'pos' of an arrow must hold two points"},
        {drawing(R"({"type":"arrow"})"), true, "molecule json loader: 'data' is missing"},
        {drawing(R"({"type":"plus","location":"1,2"})"), false,
         "molecule json loader: 'location' must be an array, got string"},
        {drawing(R"({"type":"multi-tailed-arrow","data":{"head":{"position":{"x":5,"y":0}},
            "spine":{"pos":[{"x":4,"y":1},{"x":4,"y":-1}]},"tails":{"pos":[{"x":3,"y":1}]}}})"),
         true, "ReactionMultitailArrowObject: invalid arguments"},
        {drawing(R"({"type":7})"), false, "molecule json loader: 'type' must be a string, got number"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        Options o;
        o.allowArrows = c.allowArrows;
        EXPECT_EQ(c.error, loadError(c.json, o));
    }
}

// Covers an annotation on the document root and one on a connection, then the errors for a badly
// typed annotation and for unusable endpoints.
TEST(MoleculeJsonMeta, ReadsAnnotations)
{
    Molecule mol;
    load(R"({"root":{"nodes":[{"$ref":"mol0"},{"$ref":"mol1"}],
        "annotation":{"extended":{"note":[1,2],"by":"someone"}},
        "connections":[{"connectionType":"hydrogen","annotation":{"text":"weak"},
          "endpoint1":{"moleculeId":"mol0","atomId":"0"},"endpoint2":{"moleculeId":"mol1","atomId":"0"}}]},
        "mol0":{"type":"molecule","atoms":[{"label":"O"}]},"mol1":{"type":"molecule","atoms":[{"label":"N"}]}})",
         mol);
    // ASSERT rather than EXPECT, because the lines below dereference the annotation and the
    // pointer taken from it.
    ASSERT_TRUE(mol.annotation().has_value());
    const rapidjson::Document* extended = mol.annotation()->extended();
    ASSERT_NE(nullptr, extended);
    ASSERT_TRUE(extended->IsObject());
    EXPECT_EQ(2u, (*extended)["note"].Size());
    // The copy holds its own strings: the loader and its text are gone by now.
    EXPECT_STREQ("someone", (*extended)["by"].GetString());
    // Each molecule has a single atom and no bonds of its own, so the one edge must come from the
    // connection.
    ASSERT_EQ(1, mol.edgeCount());
    // A connection of type hydrogen reads back as bond order 10.
    EXPECT_EQ(10, mol.getBondOrder(0));
    ASSERT_EQ(1u, mol.getBondAnnotations().size());
    EXPECT_EQ("weak", mol.getBondAnnotations().at(0).getStringProp(DovObjectAnnotation::TEXT));

    // The text option is the number 1 instead of a string. The nodes refer to "a" and "b" while
    // the endpoints say mol0 and mol1, yet the error expected is the annotation's and not an
    // endpoint's.
    EXPECT_EQ("Dov Options: Option 'text' is not a string",
              loadError(R"({"root":{"nodes":[{"$ref":"a"},{"$ref":"b"}],"connections":[{"annotation":{"text":1},
                  "endpoint1":{"moleculeId":"mol0","atomId":"0"},"endpoint2":{"moleculeId":"mol1","atomId":"0"}}]},
                  "a":{"type":"molecule","atoms":[{"label":"O"}]},"b":{"type":"molecule","atoms":[{"label":"N"}]}})"));
    // The first endpoint has no atomId and the second is complete, so the missing field alone
    // causes the error.
    EXPECT_EQ("molecule json loader: Invalid endpoint",
              loadError(R"({"root":{"nodes":[{"$ref":"a"}],"connections":[{"endpoint1":{"moleculeId":"mol0"},
                  "endpoint2":{"moleculeId":"mol0","atomId":"0"}}]},"a":{"type":"molecule","atoms":[{"label":"O"}]}})"));
    // Here atomId is present but mol3 matches nothing in a document with one molecule. The message
    // is the same as for a missing field.
    EXPECT_EQ("molecule json loader: Invalid endpoint",
              loadError(R"({"root":{"nodes":[{"$ref":"a"}],"connections":[{"endpoint1":{"moleculeId":"mol3","atomId":"0"},
                  "endpoint2":{"moleculeId":"mol0","atomId":"0"}}]},"a":{"type":"molecule","atoms":[{"label":"O"}]}})"));
}
