// Damaged input: every prefix and a few thousand byte changes of the binary drawings, and
// mutated CDXML texts, walked whole. Each ends in a toolkit error or a clean end, a value
// without a text included; under the sanitizer preset, never a read outside the input.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "base/exception.h"
#include "cdx_drawings.h"
#include "cdx_tree_dump.h"
#include "../base/test_data.h"

using namespace cdx_test;
using velmor::BaseCDXElement;
using velmor::Exception;

namespace
{
    // Asks everything of every element; a value that has no text does not stop the walk.
    void touch(BaseCDXElement& element, int depth)
    {
        ASSERT_LE(depth, 200);
        element.name();
        element.value();
        element.getText();
        element.clone()->isValid();
        for (auto p = element.firstProperty(); p->isValid(); p = p->next())
        {
            p->name();
            try
            {
                p->value();
                p->clone()->value();
            }
            catch (Exception&)
            {
            }
        }
        element.findProperty("id")->isValid();
        for (auto child = element.firstChildElement(); child->isValid(); child = child->nextSiblingElement())
            touch(*child, depth + 1);
    }

    template <typename Reader> void walk(const std::string& bytes)
    {
        try
        {
            Opened<Reader> doc(bytes);
            auto root = doc.root();
            if (root->isValid())
                touch(*root, 0);
        }
        catch (Exception&)
        {
        }
    }

    std::string readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // A few bytes set to random values, often to the ends of the range, where lengths and
    // counts run past their data.
    std::string flipped(const std::string& bytes, std::mt19937& random)
    {
        std::string out = bytes;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes && !out.empty(); ++i)
        {
            const size_t at = random() % out.size();
            const unsigned pick = random() % 4;
            out[at] = static_cast<char>(pick == 0 ? 0xFF : pick == 1 ? 0x00 : random() & 0xFF);
        }
        return out;
    }

    // Characters of the markup put in, taken out or repeated.
    std::string mutatedXml(const std::string& text, std::mt19937& random)
    {
        static const char MARKUP[] = "<>/=\"'& ;!?-[]\0a1";
        std::string out = text;
        const int changes = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < changes && !out.empty(); ++i)
        {
            const size_t at = random() % out.size();
            switch (random() % 3)
            {
            case 0:
                out[at] = MARKUP[random() % (sizeof(MARKUP) - 1)];
                break;
            case 1:
                out.erase(at, 1 + random() % 8);
                break;
            default:
                out.insert(at, out.substr(at, 1 + random() % 40));
                break;
            }
        }
        return out;
    }
}

TEST(CdxReaderFuzzTest, EveryPrefixOfABinaryDrawingEndsCleanly)
{
    for (const Drawing& drawing : drawings())
    {
        const std::string bytes = drawing.build().document();
        for (size_t length = 0; length <= bytes.size(); ++length)
            walk<velmor::CDXReader>(bytes.substr(0, length));
    }
}

TEST(CdxReaderFuzzTest, ChangedBytesOfABinaryDrawingEndCleanly)
{
    std::mt19937 random(47);
    for (const Drawing& drawing : drawings())
    {
        const std::string bytes = drawing.build().document();
        for (int i = 0; i < 3000; ++i)
            walk<velmor::CDXReader>(flipped(bytes, random));
    }
}

TEST(CdxReaderFuzzTest, MutatedCdxmlEndsCleanly)
{
    std::mt19937 random(18);
    for (const Drawing& drawing : drawings())
    {
        const std::string text = readFile(std::string(testData("")) + "/cdx/" + drawing.name + ".cdxml");
        ASSERT_FALSE(text.empty()) << drawing.name;
        for (size_t length = 0; length <= text.size(); length += 7)
            walk<velmor::CDXMLReader>(text.substr(0, length));
        for (int i = 0; i < 1000; ++i)
            walk<velmor::CDXMLReader>(mutatedXml(text, random));
    }
}
