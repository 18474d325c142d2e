// The drawing objects of CDX and CDXML pages: texts with their style changes, pluses,
// arrows from graphics and arrow elements, shapes, and embedded pictures (generated
// bitmaps and metafiles, decoded back with libpng).
#include <gtest/gtest.h>

#include <cstring>
#include <png.h>
#include <zlib.h>

#include "base/base64.h"
#include "cdx/cdx_picture_decoder.h"
#include "cdx_builder.h"
#include "cdx_drawings.h"
#include "cdx_loader_support.h"
#include "molecule/embedded_image_object.h"
#include "molecule/meta_object.h"
#include "molecule/simple_text_object.h"

using namespace velmor;
using namespace cdx_test;

namespace
{
    // Loads the page as CDXML text into the caller's molecule. The root argument lands inside the
    // root tag, so a string that starts with a closing bracket and lacks its own last one adds
    // child elements such as a colour table.
    Molecule& load(Molecule& mol, const std::string& page, const std::string& root = "")
    {
        loadMolecule(cdxmlPage(page, root), false, mol, true);
        return mol;
    }

    template <typename T> const T& object(Molecule& mol, int n = 0)
    {
        return static_cast<const T&>(mol.meta().getMetaObject(T::CID, n));
    }

    // The offsets of the style changes of a paragraph, each as "offset:kind+" or "kind-".
    std::string styleChanges(const SimpleTextObject::DOVTextParagraph& paragraph)
    {
        // Kinds are printed as their enumerator numbers, so renumbering FontStyleKind changes the
        // expected strings. A space follows the last group too: bold on at 0 and off at 2 gives
        // "0:1+ 2:1- ".
        std::string out;
        for (const auto& change : paragraph.styleChanges)
        {
            out += std::to_string(change.first) + ":";
            for (const FontStyleEntry& entry : change.second)
                out += std::to_string(static_cast<int>(entry.first.kind)) + (entry.second ? "+" : "-");
            out += " ";
        }
        return out;
    }

    struct Picture
    {
        uint32_t width = 0, height = 0;
        std::vector<unsigned char> rgb;
    };

    // Begin reads the header, then the format must be set because PNG_IMAGE_SIZE depends on it,
    // then finish fills the buffer. The result has three bytes per pixel and unpadded rows from
    // the top, 18 bytes for 3 by 2 pixels. Data that does not decode gives an empty picture, which
    // matches no expected pixel list.
    Picture decodePng(const std::string& data)
    {
        Picture picture;
        png_image image;
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
            return picture;
        image.format = PNG_FORMAT_RGB;
        picture.rgb.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr))
            return Picture();
        picture.width = image.width;
        picture.height = image.height;
        return picture;
    }

    std::string le(uint32_t v, int width)
    {
        return CdxBuilder::le(v, width);
    }

    // A BITMAPINFOHEADER and rows, bottom row first unless the height is negative.
    std::string dib(int32_t width, int32_t height, int bits, const std::string& rows)
    {
        // The fields add up to 4+4+4+2+2+24 = 40 bytes, the size stored in the first one. The 24
        // zero bytes include the compression field, which marks the rows as plain pixels. The
        // caller pads the rows to a multiple of four bytes.
        return le(40, 4) + le(static_cast<uint32_t>(width), 4) + le(static_cast<uint32_t>(height), 4) + le(1, 2) +
               le(static_cast<uint32_t>(bits), 2) + std::string(24, '\0') + rows;
    }

    // A metafile of one stretch-DIB-bits record per bitmap, then an end record.
    std::string emf(const std::vector<std::string>& bitmaps)
    {
        std::string out;
        for (const std::string& bitmap : bitmaps)
        {
            const uint32_t headerSize = 40;
            const uint32_t recordHeader = 80;
            // The record size counts the 80 bytes before the bitmap and the bitmap itself, so 64
            // bytes of bitmap make 144. A bitmap must hold at least its 40-byte header, since the
            // pixel length below is an unsigned difference.
            std::string record = le(81, 4) + le(recordHeader + static_cast<uint32_t>(bitmap.size()), 4);
            record += std::string(40, '\0');
            // Offset and length of the header, then of the pixels, counted from the start of the
            // record: 80, 40, 120 and 24 for a 64-byte bitmap. Zeros then fill the record from 64
            // to 80 bytes.
            record += le(recordHeader, 4) + le(headerSize, 4) + le(recordHeader + headerSize, 4) +
                      le(static_cast<uint32_t>(bitmap.size()) - headerSize, 4);
            record += std::string(recordHeader - record.size(), '\0');
            out += record + bitmap;
        }
        return out + le(14, 4) + le(20, 4) + std::string(12, '\0');
    }

    std::string hex(const std::string& bytes)
    {
        static const char* digits = "0123456789ABCDEF";
        std::string out;
        // The bytes are read as unsigned char because a negative char, such as 0xFF where char is
        // signed, would give a negative index into digits.
        for (unsigned char c : bytes)
        {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    }

    std::string compress(const std::string& bytes)
    {
        // compress2 takes the buffer's capacity in size and writes the real length back, hence the
        // final resize. The bound is above zero even for empty input, so out[0] exists.
        uLongf size = compressBound(static_cast<uLong>(bytes.size()));
        std::string out(size, '\0');
        compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                  static_cast<uLong>(bytes.size()), 9);
        out.resize(size);
        return out;
    }

    std::string base64(const std::string& bytes)
    {
        Array<char> out;
        Base64::encode(bytes.data(), static_cast<int>(bytes.size()), out);
        return std::string(out.ptr(), static_cast<size_t>(out.size()));
    }

    // Later checks rely on two values here: id 9 appears in the hex digit error, and the box edge
    // at 30 becomes 1 in the loaded object.
    std::string embedded(const std::string& property, const std::string& value)
    {
        return "<embeddedobject id=\"9\" BoundingBox=\"0 0 30 30\" " + property + "=\"" + value + "\"/>";
    }
}

TEST(CdxmlDrawingObjects, TextRunsBecomeOneParagraphWithStyleChanges)
{
    Molecule mol;
    // The runs cover offsets 0-2, 2-3 and 3-4 of the joined text. Face 1 is bold and face 32
    // subscript; face 96 leaves the letter x without a style, so offset 3 just switches off what
    // the second run had on.
    load(mol,
         "<t id=\"3\" p=\"30 60\" Justification=\"Center\" LineStarts=\"2\"><s face=\"1\">CH</s>"
         "<s face=\"32\" size=\"10\" color=\"2\">3</s><s face=\"96\">x</s></t>",
         "><colortable><color r=\"1\" g=\"0.5\" b=\"0\"/></colortable");
    ASSERT_EQ(mol.meta().getMetaCount(SimpleTextObject::CID), 1);
    const SimpleTextObject& text = object<SimpleTextObject>(mol);
    ASSERT_EQ(text.paragraphs.size(), 1u);
    const auto& paragraph = text.paragraphs[0];
    EXPECT_EQ(paragraph.text, "CH3x");
    EXPECT_EQ(paragraph.alignment, SimpleTextObject::TextAlignment::CENTER);
    EXPECT_EQ(paragraph.lineStarts, std::set<int>({2}));
    // Bold on at 0 and off at 2, where subscript, size and colour start; all off at 3.
    EXPECT_EQ(styleChanges(paragraph), "0:1+ 2:1-4+6+7+ 3:4-6-7- ");
    // Colour 2 picks the table's single entry, and 0.5 * 255 = 127.5 is cut to 127, or 7F. Size 10
    // is stored as 15, one and a half times the drawn value.
    for (const FontStyleEntry& entry : paragraph.styleChanges.at(2))
    {
        if (entry.first.kind == FontStyleKind::COLOR)
            EXPECT_EQ(std::get<uint32_t>(entry.first.value), 0xFF7F00u);
        if (entry.first.kind == FontStyleKind::SIZE)
            EXPECT_EQ(std::get<uint32_t>(entry.first.value), 15u);
    }
    // No box: the text sits at its position.
    EXPECT_FLOAT_EQ(text.boundingBox.left(), 1);
    // Thirty drawing units make one molecule unit and y changes its sign, so a y of 60 becomes -2.
    EXPECT_FLOAT_EQ(text.boundingBox.top(), -2);
}

TEST(CdxmlDrawingObjects, ColourAndSizeValuesAreClampedBeforeConversion)
{
    Molecule mol;
    // Converting a NaN or a floating-point value outside the integer's range is undefined in C++,
    // so the limits must come first. Red 7 is cut to 1 and gives FF, green -3 and the NaN blue
    // give 00, and the size stops at 65535.
    load(mol, "<t id=\"3\" p=\"0 0\"><s size=\"1e30\" color=\"2\">A</s></t>",
         "><colortable><color r=\"7\" g=\"-3\" b=\"nan\"/></colortable");
    const auto& changes = object<SimpleTextObject>(mol).paragraphs.at(0).styleChanges.at(0);
    for (const FontStyleEntry& entry : changes)
    {
        if (entry.first.kind == FontStyleKind::COLOR)
            EXPECT_EQ(std::get<uint32_t>(entry.first.value), 0xFF0000u);
        if (entry.first.kind == FontStyleKind::SIZE)
            EXPECT_EQ(std::get<uint32_t>(entry.first.value), 65535u);
    }
}

TEST(CdxmlDrawingObjects, PlusesArrowsAndShapes)
{
    struct Case
    {
        const char* name;
        const char* page;
        int texts, pluses, arrows, shapes;
        int arrowType;
    };
    // A run holding a lone + turns the whole text into a plus, even after a run A, while a plus
    // symbol that represents a charge adds nothing. A line and an arrow element linked by
    // SupersededBy, or sharing both ends, give one arrow: the element's type wins over the
    // full-head line, but retrosynthetic and equilibrium lines keep theirs. The last row has four
    // graphics and three shapes.
    const Case cases[] = {
        {"plus text", "<t id=\"3\" BoundingBox=\"0 0 30 30\"><s>+</s></t>", 0, 1, 0, 0, 0},
        {"plus after a run", "<t id=\"3\" BoundingBox=\"0 0 30 30\"><s>A</s><s>+</s></t>", 0, 1, 0, 0, 0},
        {"text without runs", "<t id=\"3\" p=\"0 0\"/>", 0, 0, 0, 0, 0},
        {"plus symbol", "<graphic id=\"3\" BoundingBox=\"0 0 30 30\" GraphicType=\"Symbol\" SymbolType=\"Plus\"/>", 0,
         1, 0, 0, 0},
        {"charge plus",
         "<graphic id=\"3\" BoundingBox=\"0 0 30 30\" GraphicType=\"Symbol\" SymbolType=\"Plus\">"
         "<represent attribute=\"Charge\" object=\"7\"/></graphic>",
         0, 0, 0, 0, 0},
        {"line arrow", "<graphic id=\"3\" BoundingBox=\"0 0 30 0\" GraphicType=\"Line\" ArrowType=\"FullHead\" HeadSize=\"1000\"/>",
         0, 0, 1, 0, ReactionArrowObject::FILLED_TRIANGLE},
        {"superseded line",
         "<graphic id=\"3\" BoundingBox=\"0 0 30 0\" GraphicType=\"Line\" ArrowType=\"FullHead\" HeadSize=\"1000\" "
         "SupersededBy=\"4\"/><arrow id=\"4\" Head3D=\"30 0 0\" Tail3D=\"0 0 0\" ArrowheadHead=\"Full\"/>",
         0, 0, 1, 0, ReactionArrowObject::OPEN_ANGLE},
        {"retrosynthetic line wins",
         "<arrow id=\"12\" Head3D=\"30 0 0\" Tail3D=\"0 0 0\" ArrowheadHead=\"Full\"/>"
         "<graphic id=\"3\" BoundingBox=\"0 0 30 0\" GraphicType=\"Line\" ArrowType=\"RetroSynthetic\" HeadSize=\"1000\" "
         "SupersededBy=\"12\"/><arrow id=\"12\" Head3D=\"30 0 0\" Tail3D=\"0 0 0\"/>",
         0, 0, 1, 0, ReactionArrowObject::RETROSYNTHETIC},
        {"line and arrow with the same ends",
         "<graphic id=\"3\" BoundingBox=\"30 0 0 0\" GraphicType=\"Line\" ArrowType=\"Equilibrium\" HeadSize=\"1000\"/>"
         "<arrow id=\"4\" Head3D=\"30 0 0\" Tail3D=\"0 0 0\" ArrowheadHead=\"Full\"/>",
         0, 0, 1, 0, ReactionArrowObject::EQUILIBRIUM_FILLED_HALF_BOW},
        {"failed arrow", "<arrow id=\"4\" Head3D=\"30 0 0\" Tail3D=\"0 0 0\" ArrowheadHead=\"Full\" NoGo=\"Cross\"/>", 0,
         0, 1, 0, ReactionArrowObject::FAILED},
        {"dashed arrow",
         "<arrow id=\"4\" Head3D=\"30 0 0\" Tail3D=\"0 0 0\" ArrowheadHead=\"Full\" ArrowheadType=\"Angle\" "
         "LineType=\"Dashed\"/>",
         0, 0, 1, 0, ReactionArrowObject::DASHED_OPEN_ANGLE},
        {"both ends",
         "<arrow id=\"4\" Head3D=\"30 0 0\" Tail3D=\"0 0 0\" ArrowheadHead=\"Full\" ArrowheadTail=\"Full\"/>", 0, 0, 1,
         0, ReactionArrowObject::BOTH_ENDS_FILLED_TRIANGLE},
        {"rectangle, oval, line and arc",
         "<graphic id=\"3\" BoundingBox=\"0 0 30 30\" GraphicType=\"Rectangle\"/>"
         "<graphic id=\"4\" GraphicType=\"Oval\" Center3D=\"0 0 0\" MajorAxisEnd3D=\"60 0 0\" MinorAxisEnd3D=\"0 30 0\"/>"
         "<graphic id=\"5\" BoundingBox=\"0 0 30 30\" GraphicType=\"Line\"/>"
         "<graphic id=\"6\" BoundingBox=\"0 0 30 30\" GraphicType=\"Arc\"/>",
         0, 0, 0, 3, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Molecule mol;
        load(mol, c.page);
        EXPECT_EQ(mol.meta().getMetaCount(SimpleTextObject::CID), c.texts);
        EXPECT_EQ(mol.meta().getMetaCount(ReactionPlusObject::CID), c.pluses);
        EXPECT_EQ(mol.meta().getMetaCount(ReactionArrowObject::CID), c.arrows);
        EXPECT_EQ(mol.meta().getMetaCount(SimpleGraphicsObject::CID), c.shapes);
        if (c.arrows == 1)
            EXPECT_EQ(object<ReactionArrowObject>(mol).arrowType(), c.arrowType);
    }
}

TEST(CdxmlDrawingObjects, TheReactionDrawingKeepsItsObjectsInBothEncodings)
{
    for (bool binary : {false, true})
    {
        SCOPED_TRACE(binary);
        Molecule mol;
        // The binary drawing comes from the builder and the CDXML one from a data file, so both
        // must describe the same reaction for the shared checks to hold.
        loadMolecule(binary ? reactionDrawing().document() : readDataFile("reaction.cdxml"), binary, mol, true);
        EXPECT_EQ(cansmiles(mol), "CO.C=O");
        EXPECT_EQ(mol.meta().getMetaCount(ReactionArrowObject::CID), 1);
        ASSERT_EQ(mol.meta().getMetaCount(SimpleTextObject::CID), 1);
        const auto& paragraph = object<SimpleTextObject>(mol).paragraphs.at(0);
        // At offset 1 bold (1) goes off and subscript (4) comes on, while the kinds that continue
        // are stated again with a plus. Offset 2, the end of the text, closes what is still on.
        EXPECT_EQ(paragraph.text, "H2");
        // The binary font table is not read, so only the CDXML text names its family (5).
        EXPECT_EQ(styleChanges(paragraph),
                  binary ? "0:1+6+7+ 1:1-4+6+7+ 2:4-6-7- " : "0:1+5+6+7+ 1:1-4+5+6+7+ 2:4-5-6-7- ");
    }
}

TEST(CdxmlDrawingObjects, BitmapsOfMetafilesComeBackAsTheirPixels)
{
    // 3 pixels wide: 9 bytes of pixels per row, 12 with the padding.
    const std::string bottomUp = dib(3, 2, 24,
                                     std::string("\x00\x00\xFF\x00\xFF\x00\xFF\x00\x00", 9) + std::string(3, '\x55') +
                                         std::string("\xFF\xFF\xFF\x00\x00\x00\x80\x80\x80", 9) + std::string(3, '\x55'));
    // Two 16-bit pixels fill a four-byte row, so no padding is needed. Each colour has five bits,
    // and a full 31 becomes 31 * 8 = 248, not 255: 0x7FFF is 248, 248, 248 and 0x7C00 is 248, 0,
    // 0.
    const std::string topDown = dib(2, -1, 16, le(0x7FFF, 2) + le(0x7C00, 2));
    struct Case
    {
        const char* name;
        std::string page;
        std::vector<std::vector<unsigned char>> pictures;
    };
    // The source stores blue, green, red and the bottom row first. Its second row therefore comes
    // out on top as white, black and grey, and 00 00 FF in its first row turns into 255, 0, 0. The
    // 0x55 padding must not show up.
    const std::vector<unsigned char> first = {255, 255, 255, 0, 0, 0, 128, 128, 128, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    const std::vector<unsigned char> second = {248, 248, 248, 248, 0, 0};
    // The last four rows yield no object and no error. The 8-bit bitmap has a complete row, so its
    // depth alone rules it out; the 4 by 4 one needs 4 * 12 = 48 bytes and has 20; the FF bytes
    // give a header size other than 40; the last metafile is cut to 100 bytes while its record
    // claims 144.
    const Case cases[] = {
        {"metafile", embedded("EnhancedMetafile", hex(emf({bottomUp, topDown}))), {first, second}},
        {"compressed metafile", embedded("CompressedEnhancedMetafile", base64(compress(emf({topDown})))), {second}},
        {"8-bit bitmap dropped", embedded("EnhancedMetafile", hex(emf({dib(1, 1, 8, std::string(4, '\0'))}))), {}},
        {"short rows dropped", embedded("EnhancedMetafile", hex(emf({dib(4, 4, 24, std::string(20, '\0'))}))), {}},
        {"bad header size dropped", embedded("EnhancedMetafile", hex(emf({std::string(64, '\xFF')}))), {}},
        {"record past the end", embedded("EnhancedMetafile", hex(emf({bottomUp}).substr(0, 100))), {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Molecule mol;
        load(mol, c.page);
        // This is an assertion because the loop below fetches the objects by index.
        ASSERT_EQ(mol.meta().getMetaCount(EmbeddedImageObject::CID), static_cast<int>(c.pictures.size()));
        for (size_t i = 0; i < c.pictures.size(); i++)
        {
            const auto& image = object<EmbeddedImageObject>(mol, static_cast<int>(i));
            EXPECT_EQ(image.imageFormat(), EmbeddedImageObject::PNG);
            EXPECT_FLOAT_EQ(image.boundingBox().right(), 1);
            EXPECT_EQ(decodePng(image.imageData()).rgb, c.pictures[i]);
        }
    }
}

TEST(CdxmlDrawingObjects, PngPicturesAreKeptAsGiven)
{
    const unsigned char pixel[3] = {1, 2, 3};
    std::string png;
    ASSERT_TRUE(CdxPictureDecoder::encodePng(pixel, 1, 1, png));
    Molecule mol;
    // The metafile is well formed, with three pixel bytes and one of padding, so a single object
    // holding exactly the PNG's bytes shows that the PNG takes precedence and is not encoded
    // again.
    load(mol, "<embeddedobject id=\"9\" BoundingBox=\"0 0 30 30\" PNG=\"" + hex(png) + "\" EnhancedMetafile=\"" +
                  hex(emf({dib(1, 1, 24, std::string(4, '\0'))})) + "\"/>");
    ASSERT_EQ(mol.meta().getMetaCount(EmbeddedImageObject::CID), 1);
    EXPECT_EQ(object<EmbeddedImageObject>(mol).imageData(), png);
}

TEST(CdxmlDrawingObjects, PictureValueErrors)
{
    // Zeros exceed the cap of 64 * 1024 * 1024 = 67108864 bytes by 4096 yet compress to a tiny
    // fraction, so the page text stays small.
    std::string huge(CdxPictureDecoder::MAX_INFLATED_SIZE + 4096, '\0');
    struct Case
    {
        const char* name;
        std::string page;
        const char* message;
    };
    // Messages are compared whole. The cut stream keeps 6 bytes, enough for the start of the zlib
    // data but not for its end, and its message has nothing after the colon.
    const Case cases[] = {
        {"hex digit", embedded("PNG", "g0"), "CDXML loader: embedded object 9, PNG: 'g0' is not hexadecimal"},
        {"cut zlib stream", embedded("CompressedEnhancedMetafile", base64(compress(emf({})).substr(0, 6))),
         "CDXML loader: Exception during zlib decompression: "},
        {"inflate cap", embedded("CompressedEnhancedMetafile", base64(compress(huge))),
         "CDXML loader: compressed metafile inflates to more than 67108864 bytes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Molecule mol;
        EXPECT_EQ(failureOf([&] { load(mol, c.page); }), c.message);
    }
    EXPECT_EQ(CdxPictureDecoder::hexToBytes("0a1B"), std::string("\x0A\x1B", 2));
    // A bad second digit still yields one byte here, without an exception. The explicit length
    // matters, as a string made from the bare literal would be empty.
    EXPECT_EQ(CdxPictureDecoder::hexToBytes("0g"), std::string("\x00", 1));
}
