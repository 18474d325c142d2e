// Stepping a property or element view in place (BaseCDXProperty::step, BaseCDXElement::step)
// walks the same tree as taking a new view from next() and nextSiblingElement(): the same
// names, values and texts, and on damaged input the same error at the same point.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "base/exception.h"
#include "cdx_builder.h"
#include "cdx_drawings.h"
#include "cdx_tree_dump.h"
#include "../base/test_data.h"

using namespace cdx_test;
using velmor::BaseCDXElement;
using velmor::BaseCDXProperty;

namespace
{
    // Binary mode keeps the line ends as they are in the file. A file that cannot be opened gives
    // an empty string and no error, which is why the caller checks for empty text.
    std::string readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The outline of the whole tree, or as much of it as was written before the walk
    // failed, followed by the failure.
    template <typename Reader> std::string walked(const std::string& bytes, bool inPlace)
    {
        // Declared outside the try block and filled by reference, so the lines written before a
        // failure are kept. Comparing two results then compares where the walks stopped as well as
        // the message.
        std::string out;
        try
        {
            Opened<Reader> doc(bytes);
            auto root = doc.root();
            if (root->isValid())
                outline(*root, 0, out, false, inPlace);
        }
        catch (velmor::Exception& e)
        {
            out += std::string("error: ") + e.what();
        }
        catch (std::out_of_range& e)
        {
            // A vocabulary lookup with a missing key throws this standard exception. It gets its
            // own prefix, so a walk that fails in a lookup cannot pass for one that fails in the
            // reader.
            out += std::string("lookup: ") + e.what();
        }
        return out;
    }

    // Texts with style runs, objects between them, properties behind objects and an object
    // at the end of a text object's content.
    std::string mixedPage()
    {
        CdxBuilder d;
        d.begin("CDXML", 0).coordinate("BondLength", 30).begin("page", 1);
        d.string("Name", "first").begin("fragment", 2).string("Name", "inner");
        d.begin("n", 3).point("p", 10, 20).i16("Element", 8).end();
        d.begin("n", 4).point("p", 40, 20).end();
        d.begin("b", 5).u32("B", 3).u32("E", 4).end();
        d.end();
        d.string("Comment", "second").text({}, "abc").i8("Charge", 1);
        // A fragment stands between two text properties of one object, so a step has to go from
        // the last run of the first text to an object, and from that object to the first run of
        // the next text.
        d.begin("t", 6).text({}, "label").begin("fragment", 7).end().text({}, "more").end();
        d.end().end();
        return d.document();
    }
}

TEST(CdxWalkStepTest, InPlaceStepsWalkTheDrawingsAlike)
{
    for (const Drawing& drawing : drawings())
    {
        const std::string binary = drawing.build().document();
        EXPECT_EQ(walked<velmor::CDXReader>(binary, false), walked<velmor::CDXReader>(binary, true)) << drawing.name;
        const std::string xml = readFile(std::string(testData("")) + "/cdx/" + drawing.name + ".cdxml");
        ASSERT_FALSE(xml.empty()) << drawing.name;
        EXPECT_EQ(walked<velmor::CDXMLReader>(xml, false), walked<velmor::CDXMLReader>(xml, true)) << drawing.name;
    }
    const std::string mixed = mixedPage();
    const std::string outlined = walked<velmor::CDXReader>(mixed, false);
    // Two walks that both stopped early would still be equal. This first makes sure that the plain
    // walk reaches the last text of the page.
    EXPECT_NE(std::string::npos, outlined.find("text=\"more\"")) << outlined;
    EXPECT_EQ(outlined, walked<velmor::CDXReader>(mixed, true));
}

TEST(CdxWalkStepTest, TheIdPropertyStepsToThePlainProperties)
{
    CdxBuilder d;
    // The id is above 2147483647, the largest signed 32-bit value, so it would come out negative
    // if it were read as signed.
    d.begin("CDXML", 0).begin("page", 1).begin("n", 3000000000u).point("p", 10, 20).i16("Element", 8).end().end().end();
    Opened<velmor::CDXReader> doc(d.document());
    auto node = doc.root()->firstChildElement()->firstChildElement();
    std::unique_ptr<BaseCDXProperty> p = node->firstProperty();
    EXPECT_EQ("id", p->name());
    EXPECT_EQ("3000000000", p->value());
    // The copy is taken before the step, because step changes the view that p holds. The copy must
    // stay on the id while p moves on to the first plain property.
    std::unique_ptr<BaseCDXProperty> copy = p->clone();
    BaseCDXProperty::step(p);
    EXPECT_EQ("p", p->name());
    EXPECT_EQ("id", copy->name());
    EXPECT_EQ("3000000000", copy->value());
    BaseCDXProperty::step(p);
    EXPECT_EQ("Element", p->name());
    EXPECT_EQ("8", p->value());
    BaseCDXProperty::step(p);
    EXPECT_FALSE(p->isValid());
    EXPECT_EQ("", p->name());
    // Stepping an invalid property is allowed and leaves it invalid, so a walk may go past the end
    // without harm.
    BaseCDXProperty::step(p);
    EXPECT_FALSE(p->isValid());

    // An invalid object's id is invalid, and steps to an invalid plain property.
    std::unique_ptr<BaseCDXElement> end = node->nextSiblingElement();
    // The node is the page's single child, so its next sibling is the invalid view that the rest
    // of the test needs.
    ASSERT_FALSE(end->isValid());
    std::unique_ptr<BaseCDXProperty> none = end->firstProperty();
    EXPECT_FALSE(none->isValid());
    EXPECT_EQ("id", none->name());
    EXPECT_EQ("", none->value());
    BaseCDXProperty::step(none);
    EXPECT_FALSE(none->isValid());
    EXPECT_EQ(none->name(), end->firstProperty()->next()->name());
}

TEST(CdxWalkStepTest, DamagedDocumentsFailAlike)
{
    std::vector<std::string> documents{mixedPage()};
    for (const Drawing& drawing : drawings())
        documents.push_back(drawing.build().document());
    // The fixed seed gives the same changes on each run, so a failing round can be repeated.
    std::mt19937 random(47);
    for (const std::string& bytes : documents)
    {
        // The upper bound is included, so the complete document is compared too, after all its
        // shorter prefixes.
        for (size_t length = 0; length <= bytes.size(); ++length)
        {
            const std::string prefix = bytes.substr(0, length);
            ASSERT_EQ(walked<velmor::CDXReader>(prefix, false), walked<velmor::CDXReader>(prefix, true))
                << "prefix of " << length << " bytes";
        }
        for (int round = 0; round < 500; ++round)
        {
            // The changes are made once and both walks read the same result. Drawing them
            // separately for each walk would compare two different documents. The position is
            // taken modulo the size, so the document must not be empty.
            std::string changed = bytes;
            const int changes = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < changes; ++i)
                changed[random() % changed.size()] = static_cast<char>(random() & 0xFF);
            ASSERT_EQ(walked<velmor::CDXReader>(changed, false), walked<velmor::CDXReader>(changed, true))
                << "round " << round;
        }
    }
}

TEST(CdxWalkStepTest, LookingForChildrenFirstDoesNotChangeTheNextSibling)
{
    const std::string bytes = mixedPage();
    // Walks the children of fragment 2 in one of four ways. With lookFirst, each child is asked
    // for its own first child before the step, and that question must not move the place from
    // which the next sibling is sought.
    auto siblings = [&bytes](bool lookFirst, bool inPlace) {
        Opened<velmor::CDXReader> doc(bytes);
        std::string names;
        auto fragment = doc.root()->firstChildElement()->firstChildElement();
        // The loop header has no step, because the body picks between stepping in place and taking
        // a new view.
        for (auto child = fragment->firstChildElement(); child->isValid();)
        {
            if (lookFirst)
                names += child->firstChildElement()->isValid() ? "+" : "-";
            names += child->name() + ":" + child->findProperty("id")->value() + ";";
            if (inPlace)
                BaseCDXElement::step(child);
            else
                child = child->nextSiblingElement();
        }
        return names;
    };
    EXPECT_EQ("n:3;n:4;b:5;", siblings(false, false));
    // The minus signs say that none of the three objects has children. Without them, the names and
    // ids must equal those of the walk that did not look.
    EXPECT_EQ("-n:3;-n:4;-b:5;", siblings(true, false));
    EXPECT_EQ("-n:3;-n:4;-b:5;", siblings(true, true));
    EXPECT_EQ("n:3;n:4;b:5;", siblings(false, true));
}
