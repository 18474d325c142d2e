// The CDXML tree: elements, attributes and texts as the XML spells them, invalid views, and
// the parse errors of malformed, empty and too deeply nested texts.
#include <gtest/gtest.h>

#include "cdx/cdxml_element.h"
#include "cdx/cdxml_property.h"
#include "cdx_tree_dump.h"

using namespace velmor;
using cdx_test::outline;
using cdx_test::Xml;

namespace
{
    // Puts depth groups inside the root, so the text nests depth + 1 elements: nested(97) has 98.
    std::string nested(int depth)
    {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<group>";
        for (int i = 0; i < depth; ++i)
            text += "</group>";
        return "<CDXML>" + text + "</CDXML>";
    }

    // Building the Xml object is what parses the text. Text that parses gives "no error", the
    // marker the case table also uses; other exception types pass through and fail the test.
    std::string parseError(const std::string& text)
    {
        try
        {
            Xml doc(text);
            return "no error";
        }
        catch (CDXMLReader::Error& e)
        {
            return e.message();
        }
    }
}

TEST(CdxmlReaderTest, ReadsElementsAttributesAndTexts)
{
    Xml doc("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
            "<!DOCTYPE CDXML SYSTEM \"http://www.cambridgesoft.com/xml/cdxml.dtd\" >\n<!-- drawn by hand -->\n"
            "<CDXML B=\"2\" A=\"1\"><page id=\"1\"><fragment/></page>"
            "<t><s font=\"3\">H &amp; O</s><s> a  b </s></t></CDXML>");
    auto root = doc.root();
    EXPECT_EQ("CDXML", root->name());
    EXPECT_EQ("CDXML", root->value());
    // Attributes keep the order of the text, B before A, the entity is decoded, and the blanks
    // around and inside the second run survive.
    EXPECT_EQ(
        "CDXML B=\"2\" A=\"1\"\n page id=\"1\"\n  fragment\n t\n  s font=\"3\" text=\"H & O\"\n  s text=\" a  b \"\n",
        outline(*root));
    auto page = root->firstChildElement();
    EXPECT_EQ("1", page->findProperty("id")->value());
    auto fragment = page->firstChildElement();
    // A missing property, child or sibling comes back as a view whose isValid() is false, not as a
    // null pointer, so calls can be chained.
    EXPECT_FALSE(fragment->firstProperty()->isValid());
    EXPECT_FALSE(fragment->firstChildElement()->isValid());
    EXPECT_FALSE(fragment->findProperty("Charge")->isValid());
    EXPECT_FALSE(fragment->findProperty("NotAProperty")->isValid());
    EXPECT_FALSE(fragment->findProperty("ID")->isValid());
    auto t = page->nextSiblingElement();
    // getText covers the element's own text; the letters below t belong to its s children.
    EXPECT_EQ("", t->getText());
    EXPECT_EQ("", fragment->getText());
    EXPECT_FALSE(t->nextSiblingElement()->isValid());
    EXPECT_EQ("2", root->clone()->firstProperty()->clone()->value());
}

TEST(CdxmlReaderTest, InvalidViewsFailWhenUsed)
{
    Xml doc("<CDXML><page/></CDXML>");
    auto end = doc.root()->firstChildElement()->nextSiblingElement();
    EXPECT_FALSE(end->isValid());
    EXPECT_FALSE(end->clone()->isValid());
    // The unary plus turns each lambda into a plain function pointer; without it the list would
    // mix closure types and not compile. One call per pass keeps a throw from hiding the calls
    // after it.
    for (auto use : {+[](BaseCDXElement& e) { e.name(); }, +[](BaseCDXElement& e) { e.getText(); },
                     +[](BaseCDXElement& e) { e.firstChildElement(); }, +[](BaseCDXElement& e) { e.value(); },
                     +[](BaseCDXElement& e) { e.nextSiblingElement(); }, +[](BaseCDXElement& e) { e.firstProperty(); },
                     +[](BaseCDXElement& e) { e.findProperty("id"); }})
    {
        try
        {
            use(*end);
            ADD_FAILURE() << "no error";
        }
        catch (CDXMLElement::Error& e)
        {
            EXPECT_STREQ("CDXML element: Null element", e.message());
        }
    }
    // The root has no attributes, so its first property is invalid. Properties throw an error
    // class of their own, which the catch below names.
    auto none = doc.root()->firstProperty();
    EXPECT_FALSE(none->isValid());
    EXPECT_FALSE(none->clone()->isValid());
    for (auto use : {+[](BaseCDXProperty& p) { p.name(); }, +[](BaseCDXProperty& p) { p.value(); },
                     +[](BaseCDXProperty& p) { p.next(); }})
    {
        try
        {
            use(*none);
            ADD_FAILURE() << "no error";
        }
        catch (CDXMLProperty::Error& e)
        {
            EXPECT_STREQ("CDXML property: Null property", e.message());
        }
    }
}

TEST(CdxmlReaderTest, MalformedTextsFailToParse)
{
    struct Case
    {
        std::string text;
        std::string error; // what the library's description names
    };
    // An unclosed root is reported as a mismatch. The depth of 100000 must end at the limit, not
    // by exhausting the stack. The last text needs its explicit length, 8 for the element plus the
    // NUL and a stray bracket, since a plain literal would stop at the NUL.
    const Case cases[] = {
        {"", "XML_ERROR_EMPTY_DOCUMENT"},
        {"   \n", "XML_ERROR_EMPTY_DOCUMENT"},
        {"<CDXML><page", "XML_ERROR_PARSING_ELEMENT"},
        {"<CDXML><page id=\"1></page></CDXML>", "XML_ERROR_PARSING_ATTRIBUTE"},
        {"<CDXML></page>", "XML_ERROR_MISMATCHED_ELEMENT"},
        {"<CDXML>", "XML_ERROR_MISMATCHED_ELEMENT"},
        // The parser's depth of 100 counts the document and its parsing frames: 98 elements
        // (the root and 97 below it) nest, one more does not.
        {nested(97), "no error"},
        {nested(98), "XML_ELEMENT_DEPTH_EXCEEDED"},
        {nested(100000), "XML_ELEMENT_DEPTH_EXCEEDED"},
        // The text ends at its first NUL byte.
        {std::string("<CDXML/>\0<", 10), "no error"},
    };
    for (const Case& c : cases)
    {
        const std::string error = parseError(c.text);
        if (c.error == "no error")
            EXPECT_EQ("no error", error);
        else
        {
            // The reader's prefix must stand at the very start; the library's error name may stand
            // anywhere in the message.
            EXPECT_EQ(0u, error.find("CDXML reader: XML parsing error: ")) << error;
            EXPECT_NE(std::string::npos, error.find(c.error)) << error;
        }
    }
}

TEST(CdxmlReaderTest, DocumentWithoutElementsHasAnInvalidRoot)
{
    // Unlike the empty text above, a declaration and a comment parse without an error, so the
    // missing element shows up as an invalid root.
    Xml doc("<?xml version=\"1.0\"?><!-- nothing else -->");
    EXPECT_FALSE(doc.root()->isValid());
}
