// Each hand-written CDXML drawing of tests/data/cdx and its binary twin read as the same
// tree, and the committed binary files are what the byte builder writes (set
// ZOLTA_WRITE_CDX_FIXTURES=1 to write them again after a change of the builder).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cdx_drawings.h"
#include "cdx_tree_dump.h"
#include "../base/test_data.h"

using namespace cdx_test;

namespace
{
    std::string dataPath(const std::string& name)
    {
        return std::string(testData("")) + "/cdx/" + name;
    }

    // Opened in binary mode so that no byte is translated. A file that cannot be opened gives an
    // empty string, which then shows up as a failed comparison.
    std::string readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
}

TEST(CdxDrawingTest, BinaryDrawingsReadAsTheirCdxml)
{
    for (const Drawing& drawing : drawings())
    {
        Xml xml(readFile(dataPath(std::string(drawing.name) + ".cdxml")));
        Binary binary(drawing.build().document());
        auto xmlRoot = xml.root();
        auto binaryRoot = binary.root();
        const std::string expected = outline(*xmlRoot);
        // Guards against two empty outlines comparing equal: a node must appear three levels deep,
        // under document, page and fragment.
        EXPECT_NE(std::string::npos, expected.find("\n   n id=")) << drawing.name;
        EXPECT_EQ(expected, outline(*binaryRoot, true)) << drawing.name;
    }
}

TEST(CdxDrawingTest, BinaryFixturesAreTheBuilderOutput)
{
    // Setting the variable to any value, even 0, turns writing on. The file is then read back and
    // compared, so such a run checks only that the writing worked.
    const bool write = std::getenv("ZOLTA_WRITE_CDX_FIXTURES") != nullptr;
    for (const Drawing& drawing : drawings())
    {
        const std::string path = dataPath(std::string(drawing.name) + ".cdx");
        const std::string file = drawing.build().file();
        // The temporary stream is closed at the end of this statement, so the read below sees the
        // complete file.
        if (write)
            std::ofstream(path, std::ios::binary) << file;
        EXPECT_EQ(file, readFile(path)) << path;
    }
}

TEST(CdxDrawingTest, DocumentTablesAreBinaryProperties)
{
    Binary binary(reactionDrawing().document());
    auto root = binary.root();
    // The colours read back as decimal numbers: 0xFFFFFF is 16777215 and 0xFF0000 is 16711680.
    EXPECT_EQ("16777215 0 16711680", root->findProperty("colortable")->value());
    EXPECT_EQ("FontTable not implemented", root->findProperty("fonttable")->value());
    Xml xml(readFile(dataPath("reaction.cdxml")));
    // In CDXML the colour table is instead the first child element of the root, which is why the
    // two encodings differ here.
    EXPECT_EQ("colortable", xml.root()->firstChildElement()->name());
}
