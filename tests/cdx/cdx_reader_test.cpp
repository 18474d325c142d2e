// The binary CDX tree: walk order of properties and children, the long length form, style
// runs, property lookup, names and texts, and damaged documents.
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/cancellation_handler.h"
#include "cdx/cdx_element.h"
#include "cdx/cdx_property.h"
#include "cdx_builder.h"
#include "cdx_tree_dump.h"

using namespace velmor;
using cdx_test::Binary;
using cdx_test::CdxBuilder;
using cdx_test::outline;

namespace
{
    // A document whose page holds what fill writes.
    template <typename Fill> std::string pageWith(Fill fill)
    {
        // The fill writes between the opening of the page and the two end tags, so it must close
        // each object it opens itself. An unclosed object would take the page's end tag for its
        // own, and the document would end one tag short.
        CdxBuilder d;
        d.begin("CDXML", 0).begin("page", 1);
        fill(d);
        d.end().end();
        return d.document();
    }

    std::unique_ptr<BaseCDXElement> firstPage(Binary& doc)
    {
        return doc.root()->firstChildElement();
    }

    // Opening the document already parses it, and the outline then visits the whole tree, so an
    // error from either step comes back as text. Exceptions of other types are not caught here and
    // fail the calling test.
    std::string errorOf(const std::string& bytes)
    {
        try
        {
            Binary doc(bytes);
            outline(*doc.root());
        }
        catch (Exception& e)
        {
            return e.message();
        }
        return "no error";
    }
}

TEST(CdxReaderTest, WalksPropertiesAndChildrenInDocumentOrder)
{
    // Properties and child objects are interleaved on purpose: Comment stands behind the fragment
    // and Charge behind the text. The property walk has to pass over the fragment without picking
    // up its inner Name, and the child walk has to pass over the properties.
    Binary doc(pageWith([](CdxBuilder& d) {
        d.string("Name", "first").begin("fragment", 2).string("Name", "inner").end();
        d.string("Comment", "second").text({}, "abc").i8("Charge", 1);
    }));
    auto page = firstPage(doc);
    std::string properties;
    for (auto p = page->firstProperty(); p->isValid(); p = p->next())
        properties += p->name() + "=" + p->value() + ";";
    // The id comes first although it is written as part of the object's start and not as a
    // property.
    EXPECT_EQ("id=1;Name=first;Comment=second;Charge=1;", properties);
    std::string children;
    for (auto c = page->firstChildElement(); c->isValid(); c = c->nextSiblingElement())
        children += c->name() + ":" + c->getText() + ";";
    // The fragment holds no text, so getText falls back to its name. The text property shows up as
    // a child named s instead of in the property list.
    EXPECT_EQ("fragment:fragment;s:abc;", children);
}

TEST(CdxReaderTest, ReadsLongLengthEscape)
{
    // The value is six bytes: a zero run count in two bytes, then the four letters. Charge and the
    // object behind it show that the walk goes on at the right offset after the long form, since a
    // wrong length would shift everything that follows.
    Binary doc(pageWith(
        [](CdxBuilder& d) { d.raw("Name", std::string("\0\0long", 6), true).i8("Charge", -1).begin("n", 3).end(); }));
    auto page = firstPage(doc);
    auto name = page->firstProperty()->next();
    EXPECT_EQ("Name", name->name());
    EXPECT_EQ("long", name->value());
    EXPECT_EQ("-1", name->next()->value());
    EXPECT_EQ("n", page->firstChildElement()->name());
}

TEST(CdxReaderTest, PresentsStyleRunsAsElements)
{
    struct Case
    {
        std::string value; // the text property's value bytes
        std::string expected;
    };
    // Builds a value by hand: a two-byte run count, then five two-byte fields for each run (start,
    // font, face, size, color), then the text. The font number grows from 3, so each run can be
    // told apart in the outline. CDX keeps sizes in twentieths of a point, so 219 is 10.95 and
    // reads back as 10: the fraction is cut off, not rounded.
    auto runs = [](std::initializer_list<uint16_t> starts, const std::string& text) {
        std::string value = CdxBuilder::le(static_cast<uint32_t>(starts.size()), 2);
        uint16_t font = 3;
        for (uint16_t start : starts)
            value += CdxBuilder::le(start, 2) + CdxBuilder::le(font++, 2) + CdxBuilder::le(1, 2) +
                     CdxBuilder::le(219, 2) + CdxBuilder::le(4, 2);
        return value + text;
    };
    // A run reaches from its own start to the start of the next one, and the last run to the end
    // of the text. Starts 0, 4 and 9 over twelve letters give abcd, efghi and jkl. With starts 5,
    // 2 and 40 over eight letters, the first run ends where it begins, the second is held at 5 and
    // cut at 8, which gives fgh, and the third is empty.
    const Case cases[] = {
        {runs({0, 4, 9}, "abcdefghijkl"), " s font=\"3\" face=\"1\" size=\"10\" color=\"4\" text=\"abcd\"\n"
                                          " s font=\"4\" face=\"1\" size=\"10\" color=\"4\" text=\"efghi\"\n"
                                          " s font=\"5\" face=\"1\" size=\"10\" color=\"4\" text=\"jkl\"\n"},
        // No runs: the whole text, without properties.
        {std::string("\0\0abc", 5), " s text=\"abc\"\n"},
        // A run table longer than the value: the value is plain text, count bytes included.
        {std::string("\x05\0ab", 4), std::string(" s text=\"\x05\0ab\"\n", 15)},
        {std::string("\x01", 1), " s text=\"\x01\"\n"},
        // Offsets that point back or past the text stay inside it and never go back.
        {runs({5, 2, 40}, "abcdefgh"), " s font=\"3\" face=\"1\" size=\"10\" color=\"4\" text=\"\"\n"
                                       " s font=\"4\" face=\"1\" size=\"10\" color=\"4\" text=\"fgh\"\n"
                                       " s font=\"5\" face=\"1\" size=\"10\" color=\"4\" text=\"\"\n"},
    };
    for (const Case& c : cases)
    {
        // The property is written raw under the tag of a text, so that a case can hold a run table
        // that does not fit its value.
        CdxBuilder d;
        d.begin("t", 7).raw(0x0700, c.value).end();
        Binary doc(d.document());
        std::string runsOutline;
        auto t = doc.root();
        // Each run is outlined as a root of its own, at depth 0. The space put in front gives it
        // the indentation it would have one level below the text object.
        for (auto run = t->firstChildElement(); run->isValid(); run = run->nextSiblingElement())
            runsOutline += outline(*run).insert(0, " ");
        EXPECT_EQ(c.expected, runsOutline);
    }
}

TEST(CdxReaderTest, StyleRunFindsOnlyItsFields)
{
    CdxBuilder d;
    d.begin("t", 7).text({{0, 3, 1, 10, 4}}, "H").end();
    Binary doc(d.document());
    // A run is a view on part of a text property, not an object of the file. Asking it for a known
    // name it does not carry, such as Charge, gives an invalid property and no error, and it has
    // neither children nor, here, a further sibling.
    auto run = doc.root()->firstChildElement();
    EXPECT_EQ("10", run->findProperty("size")->value());
    EXPECT_EQ("4", run->findProperty("color")->value());
    EXPECT_FALSE(run->findProperty("Charge")->isValid());
    EXPECT_FALSE(run->firstChildElement()->isValid());
    EXPECT_FALSE(run->nextSiblingElement()->isValid());
    EXPECT_EQ("H", doc.root()->getText());
}

TEST(CdxReaderTest, FindsPropertiesByVocabularyName)
{
    struct Case
    {
        uint32_t id;
        std::string property;
        bool valid;
        std::string value;
    };
    // Ids are unsigned, so 0x80000000 must read as 2147483648 and not as a negative number.
    // Isotope is written on the nested object alone, so finding it on the outer one would mean
    // that the lookup went down into children. NumHydrogens stands behind that nested object, so
    // the lookup must pass over it and go on.
    const Case cases[] = {
        {1, "id", true, "1"},      {0xFFFFFFFFu, "id", true, "4294967295"}, {0x80000000u, "id", true, "2147483648"},
        {5, "Charge", true, "-2"}, {5, "NumHydrogens", true, "2"},          {5, "Isotope", false, ""},
    };
    for (const Case& c : cases)
    {
        CdxBuilder d;
        d.begin("n", c.id).i8("Charge", -2).begin("n", 9).i16("Isotope", 13).end().u16("NumHydrogens", 2).end();
        Binary doc(d.document());
        auto p = doc.root()->findProperty(c.property);
        EXPECT_EQ(c.valid, p->isValid()) << c.property;
        if (c.valid)
        {
            EXPECT_EQ(c.value, p->value()) << c.property;
        }
    }
}

TEST(CdxReaderTest, RefusesPropertyNamesOutsideTheVocabulary)
{
    // A name outside the vocabulary throws, unlike a known name that the object lacks, which gives
    // an invalid property. Names are case sensitive: the vocabulary holds BoundingBox, not
    // boundingbox.
    Binary doc(pageWith([](CdxBuilder&) {}));
    try
    {
        doc.root()->findProperty("boundingbox");
        FAIL() << "no error";
    }
    catch (CDXElement::Error& e)
    {
        EXPECT_STREQ("CDX element: Property boundingbox not found", e.message());
    }
}

TEST(CdxReaderTest, NamesObjectsAndTheirTexts)
{
    // The four children are an object whose tag has no name, a fragment without text, an empty
    // text object, and a text object with a nested object in front of its two runs.
    CdxBuilder d;
    d.begin("CDXML", 0).begin(0x8012, 2).end().begin("fragment", 3).end().begin("t", 4).end();
    d.begin("t", 5).begin("n", 6).end().text({{0, 1, 0, 10, 0}, {2, 1, 0, 10, 0}}, "OHxx").end().end();
    Binary doc(d.document());
    auto unknown = doc.root()->firstChildElement();
    EXPECT_EQ("", unknown->name());
    auto fragment = unknown->nextSiblingElement();
    EXPECT_EQ("fragment", fragment->getText());
    auto emptyText = fragment->nextSiblingElement();
    EXPECT_EQ("t", emptyText->getText());
    auto text = emptyText->nextSiblingElement();
    // The runs start at 0 and 2, so the text OHxx splits into OH and xx, and getText on the text
    // object gives the first run alone.
    EXPECT_EQ("OH", text->getText());
    EXPECT_EQ("t", text->value());
    // Stepping past the last child gives an invalid view, not a null pointer. It still answers
    // every call below: its name and text are those of the parent, and whatever is reached from it
    // is invalid too.
    auto end = text->nextSiblingElement();
    EXPECT_FALSE(end->isValid());
    EXPECT_EQ("CDXML", end->name());
    EXPECT_EQ("CDXML", end->getText());
    EXPECT_FALSE(end->firstChildElement()->isValid());
    EXPECT_FALSE(end->nextSiblingElement()->isValid());
    EXPECT_FALSE(end->firstProperty()->isValid());
    EXPECT_FALSE(end->findProperty("Charge")->isValid());
    EXPECT_FALSE(end->clone()->isValid());
    EXPECT_FALSE(doc.root()->nextSiblingElement()->isValid());
}

TEST(CdxReaderTest, NextSiblingSkipsTheWholeSubtree)
{
    CdxBuilder d;
    d.begin("CDXML", 0).begin("page", 1);
    d.begin("fragment", 2).begin("n", 3).string("Name", "x").begin("fragment", 4).end().end().end();
    d.begin("fragment", 5).end().end().end();
    Binary doc(d.document());
    EXPECT_EQ("CDXML id=\"0\"\n page id=\"1\"\n  fragment id=\"2\"\n   n id=\"3\" Name=\"x\"\n    fragment id=\"4\"\n"
              "  fragment id=\"5\"\n",
              outline(*doc.root()));
    // Fragment 2 contains fragment 4, which comes earlier in the bytes than fragment 5. The
    // sibling step must count start and end tags to land on 5 and not on the nested one.
    auto first = doc.root()->firstChildElement()->firstChildElement();
    EXPECT_EQ("5", first->nextSiblingElement()->findProperty("id")->value());
}

TEST(CdxReaderTest, SkipsDeepSubtreesWithoutRecursion)
{
    // Both lookups have to pass the whole nest: one steps from the outer group to the page, the
    // other searches the root for a property written behind everything else. A skip that called
    // itself once per level could exhaust the stack here. The test does not use outline, which
    // does recurse and would meet the depth limit.
    const int depth = 200000;
    CdxBuilder d;
    d.begin("CDXML", 0).begin("group", 1);
    for (int i = 0; i < depth; ++i)
        d.begin("group", 10 + i);
    for (int i = 0; i < depth; ++i)
        d.end();
    d.end().begin("page", 2).end().i8("Charge", 1).end();
    Binary doc(d.document());
    auto group = doc.root()->firstChildElement();
    EXPECT_EQ("page", group->nextSiblingElement()->name());
    EXPECT_EQ("1", doc.root()->findProperty("Charge")->value());
}

TEST(CdxReaderTest, NestingDepthIsBounded)
{
    struct Case
    {
        int depth; // objects below the document object
        bool loads;
    };
    // The limit counts objects below the document object, so 100 nested groups load and 101 fail.
    const Case cases[] = {{CDXElement::MAX_DEPTH, true}, {CDXElement::MAX_DEPTH + 1, false}};
    for (const Case& c : cases)
    {
        CdxBuilder d;
        d.begin("CDXML", 0);
        for (int i = 0; i < c.depth; ++i)
            d.begin("group", i + 1);
        // Runs one time more than the loop above, because the document object needs its end tag as
        // well.
        for (int i = 0; i <= c.depth; ++i)
            d.end();
        const std::string error = errorOf(d.document());
        if (c.loads)
            EXPECT_EQ("no error", error);
        else
            EXPECT_EQ("CDX element: objects are nested deeper than 100", error);
    }
}

TEST(CdxReaderTest, DamagedDocumentsFail)
{
    CdxBuilder whole;
    // The offsets cut below follow from this layout: the document object's tag and id take bytes 0
    // to 5, those of the page 6 to 11, the header of Charge 12 to 15, its value byte 16, and the
    // two end tags 17 to 20. A cut at 10 therefore falls inside the page's id, and one at 16
    // leaves a property of one byte without its value.
    whole.begin("CDXML", 0).begin("page", 1).i8("Charge", 1).end().end();
    const std::string bytes = whole.document();
    struct Case
    {
        std::string bytes;
        std::string error;
    };
    const Case cases[] = {
        {"", "CDX element: a document of 0 bytes is too short to hold an object"},
        {bytes.substr(0, 5), "CDX element: a document of 5 bytes is too short to hold an object"},
        // Inside the page: its id, a property header, its value, the missing end tags.
        {bytes.substr(0, 10), "CDX element: the data ends inside the id of an object"},
        {bytes.substr(0, 14), "CDX element: the data ends inside the header of a property"},
        {bytes.substr(0, 16), "CDX element: property 1057 of 1 bytes runs past the end of the data"},
        {bytes.substr(0, 17), "CDX element: the data ends before the end tag of an object"},
        {bytes.substr(0, 19), "CDX element: the data ends before the end tag of an object"},
        {bytes.substr(0, 6) + std::string("\x21\x04\xff\xff\x10\x00\x00", 7),
         "CDX element: the data ends inside the header of property 1057"},
        {bytes.substr(0, 6) + std::string("\x21\x04\xff\xff\xff\xff\xff\xff\x01", 9),
         "CDX element: property 1057 of 4294967295 bytes runs past the end of the data"},
        // A complete document: the end of the data behind it is a clean end.
        {bytes, "no error"},
        {bytes + std::string("\0\0", 2), "no error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.error, errorOf(c.bytes)) << c.bytes.size() << " bytes";
}

TEST(CdxReaderTest, ReadsFromTheScannerPosition)
{
    // This takes the whole file, where bytes come before the document object, and moves the
    // scanner past them before the reader is created. The reader has to start at that position and
    // not at the beginning of the buffer.
    CdxBuilder d;
    d.begin("CDXML", 0).begin("page", 1).end().end();
    const std::string file = d.file();
    BufferScanner scanner(file.data(), static_cast<int>(file.size()));
    scanner.seek(22, SEEK_SET);
    auto reader = CDXReader::create(scanner);
    reader->parse();
    EXPECT_EQ("CDXML id=\"0\"\n page id=\"1\"\n", outline(*reader->rootElement()));
}

TEST(CdxReaderTest, CopiesViewTheSamePlace)
{
    CdxBuilder d;
    d.begin("CDXML", 0).i8("Charge", 3).text({{0, 1, 2, 3, 4}, {1, 1, 2, 3, 4}}, "ab").end();
    Binary doc(d.document());
    auto root = doc.root();
    auto copy = root->clone();
    EXPECT_EQ(outline(*root), outline(*copy));
    // The second run is not the first thing in its property, so its copy must keep the position
    // within the text as well as the property. The copies below must likewise step on from where
    // the view stood: from face to size.
    auto second = root->firstChildElement()->nextSiblingElement();
    EXPECT_EQ("b", second->clone()->getText());
    auto charge = root->findProperty("Charge");
    EXPECT_EQ("3", charge->clone()->value());
    auto face = second->firstProperty()->next();
    EXPECT_EQ("face", face->clone()->name());
    EXPECT_EQ("size", face->clone()->next()->name());
    EXPECT_EQ("0", root->firstProperty()->clone()->value());
}

namespace
{
    // Reports a cancellation from the first time it is asked. Its message ends up behind the
    // reader's own words in the error.
    class Cancelled : public CancellationHandler
    {
    public:
        bool isCancelled() override
        {
            return true;
        }

        const char* cancelledRequestMessage() override
        {
            return "stopped";
        }
    };
}

TEST(CdxReaderTest, CancelledWalksStop)
{
    CdxBuilder d;
    d.begin("CDXML", 0);
    for (int i = 0; i < 5000; ++i)
        d.begin("n", i + 1).end();
    d.i8("Charge", 1).end();
    Binary doc(d.document());
    // Set after the document has been opened, so the error comes from the lookup and not from
    // parsing. Charge stands behind 5000 objects, which the lookup has to pass before it could
    // find it.
    ScopedCancellationHandler scope(std::make_shared<Cancelled>());
    try
    {
        doc.root()->findProperty("Charge");
        FAIL() << "no error";
    }
    catch (CDXElement::Error& e)
    {
        EXPECT_STREQ("CDX element: reading has been cancelled: stopped", e.message());
    }
}
