// The text of binary CDX property values: each reads as the CDXML attribute of the same
// property, by the data type and, for enumerations, the tag.
#include <gtest/gtest.h>

#include <stdexcept>

#include "cdx/cdx_property.h"
#include "cdx/cdx_vocabulary.h"
#include "cdx_builder.h"
#include "cdx_loader_support.h"
#include "cdx_tree_dump.h"

using namespace velmor;
using cdx_test::Binary;
using cdx_test::CdxBuilder;
using cdx_test::failureOf;

namespace
{
    // Callers cast negative numbers to an unsigned type first, which gives their two's complement
    // bits.
    std::string le(uint32_t v, int width)
    {
        return CdxBuilder::le(v, width);
    }

    // Builds the string from a list with a known length, so zero bytes are kept. A string made
    // from a plain literal would end at the first zero.
    std::string bytes(std::initializer_list<uint8_t> list)
    {
        return std::string(list.begin(), list.end());
    }

    // The value of the document object's one property.
    std::string valueOf(uint16_t tag, const std::string& value)
    {
        CdxBuilder d;
        d.begin("CDXML", 0).raw(tag, value).end();
        Binary doc(d.document());
        // The value under test is the second property of the object, so the first one is stepped
        // over. An error thrown on the way passes through to the caller, and the failure tests
        // below depend on that.
        return doc.root()->firstProperty()->next()->value();
    }

    struct Case
    {
        uint16_t tag;
        std::string value;
        std::string expected;
    };
}

TEST(CdxPropertyValueTest, WritesCoordinatesWithTwoDecimals)
{
    // Coordinates count in 1/65536, so 98304 reads as 1.50. The cases 327 and 328 sit on either
    // side of the rounding limit: 328 / 65536 is 0.00500 and rounds up to 0.01, while 327 / 65536
    // is 0.00499 and gives 0.00. The sign survives rounding to zero, hence "-0.00". Bytes past the
    // needed size are ignored, and the last two rows show tags whose stored integer is written
    // unscaled.
    const Case cases[] = {
        {0x0805, le(65536, 4), "1.00"},
        {0x0805, le(98304, 4), "1.50"},
        {0x0805, le(328, 4), "0.01"},
        {0x0805, le(327, 4), "0.00"},
        {0x0805, le(static_cast<uint32_t>(-327), 4), "-0.00"},
        {0x0805, le(static_cast<uint32_t>(-328), 4), "-0.01"},
        {0x0805, le(static_cast<uint32_t>(-229376), 4), "-3.50"},
        {0x0805, le(static_cast<uint32_t>(-200), 4), "-0.00"},
        {0x0805, le(65536, 4) + "xx", "1.00"},
        // Points are stored y, x and rectangles top, left, bottom, right.
        {0x0200, le(65536, 4) + le(131072, 4), "2.00 1.00"},
        {0x0200, "", ""},
        {0x0201, le(65536, 4) + le(131072, 4) + le(196608, 4), "1.00 2.00 3.00"},
        {0x0204, le(65536, 4) + le(131072, 4) + le(196608, 4) + le(262144, 4), "2.00 1.00 4.00 3.00"},
        {0x0803, le(7864320, 4), "120.00"},
        {0x0D07, le(7864320, 4), "7864320"},
        {0x0205, le(65536, 4), "65536"},
    };
    // The tag is added in hexadecimal, as the table spells it, so that a failing row can be found.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, valueOf(c.tag, c.value)) << std::hex << c.tag;
}

TEST(CdxPropertyValueTest, NamesEnumeratedValues)
{
    // An order of 3 has a name of its own. 5 has none and splits into bits 1 and 4, written "1 3",
    // and 0xFFFE lists the names of its fifteen bits. Elsewhere the treatment of an unnamed value
    // depends on the property: those shown here, such as 0x0A01 with 3, fall back to the number,
    // while the stricter ones fail in the lookup test further down.
    const Case cases[] = {
        // Order: a combination of its own, else its single bits.
        {0x0600, le(1, 2), "1"},
        {0x0600, le(2, 2), "2"},
        {0x0600, le(4, 2), "3"},
        {0x0600, le(128, 2), "1.5"},
        {0x0600, le(0xFFFF, 2), "any"},
        {0x0600, bytes({0xFF}), "any"},
        {0x0600, le(3, 2), "singleordouble"},
        {0x0600, le(5, 2), "1 3"},
        {0x0600, le(0x41, 2), "1 0.5"},
        {0x0600, le(0xFFFE, 2), "2 3 4 5 6 0.5 1.5 2.5 3.5 4.5 5.5 dative ionic hydrogen threecenter"},
        {0x0600, le(0, 2), ""},
        {0x0601, le(6, 2), "WedgeBegin"},
        {0x0602, le(0, 2), "Solid"},
        {0x0A01, le(3, 2), "3"},
        {0x0A01, le(4, 2), "Wavy"},
        {0x0A35, le(5, 2), "5"},
        {0x0A36, le(2, 2), "Full"},
        {0x0A2F, le(3, 2), "Angle"},
        {0x0A2F, le(9, 2), "9"},
        {0x0A00, le(7, 2), "Symbol"},
        {0x0A02, le(32, 2), "RetroSynthetic"},
        {0x0A07, le(12, 2), "Relative"},
        {0x0400, le(7, 2), "GenericNickname"},
        {0x0430, bytes({10}), "5"},
        {0x0430, bytes({1}), "1"},
        {0x0701, bytes({0xFF}), "Right"},
        {0x080C, bytes({1}), "Center"},
        {0x0401, bytes({6}), "Best"},
        {0x0437, bytes({3}), "S"},
        {0x0437, bytes({7}), "7"},
        {0x0437, bytes({0xFF}), "-1"},
        {0x060A, bytes({2}), "E"},
        {0x060A, bytes({4}), "4"},
        {0x0446, bytes({3}), "Or"},
        {0x0606, bytes({3}), "RingOrChain"},
        {0x0607, bytes({7}), "Unmapped"},
        {0x0A24, bytes({3}), "SRU"},
        // Radicals and repeat patterns read as the names the loaders look up.
        {0x0422, bytes({0}), "None"},
        {0x0422, bytes({2}), "Doublet"},
        {0x0422, bytes({3}), "Triplet"},
        {0x0422, bytes({5}), "5"},
        {0x0A25, bytes({0}), "HeadToTail"},
        {0x0A25, bytes({1}), "HeadToHead"},
        {0x0A25, bytes({2}), "EitherUnknown"},
        {0x0804, le(125, 2), "12"},
        {0x0804, le(static_cast<uint16_t>(-10), 2), "-26216"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, valueOf(c.tag, c.value)) << std::hex << c.tag;
}

TEST(CdxPropertyValueTest, WritesNumbersFlagsListsAndRawValues)
{
    // Width and sign go by type: 0xFE in one byte reads -2, while 0xFFFF under 0x042B reads 65535.
    // A string starts with a two-byte count of ten-byte style runs. A count of 5 would need 50
    // more bytes, so with two left the four bytes are returned as they are. Id lists without a
    // count take whole groups of four bytes and drop the rest. A colour takes six bytes, so two
    // need 2 + 12 = 14: 15 bytes still read, 13 read empty.
    const Case cases[] = {
        {0x0421, bytes({0xFE}), "-2"},
        {0x0423, bytes({0xC8}), "-56"},
        {0x042B, le(0xFFFF, 2), "65535"},
        {0x042B, le(7, 4), "7"},
        {0x0402, bytes({6}), "6"},
        {0x0402, le(0xFFFF, 2), "-1"},
        {0x0604, le(0xFFFFFFFFu, 4), "4294967295"},
        {0x0BB0, le(0x80000000u, 4), "2147483648"},
        {0x043B, bytes({2}), "yes"},
        {0x043B, bytes({0}), "no"},
        {0x0424, bytes({0}), "yes"},
        // A known tag with no value bytes reads empty, whatever its type.
        {0x0424, "", ""},
        {0x0002, "", ""},
        {0x0403, "", ""},
        {0x7777, bytes({0x0A, 0xFF}), "raw value:0a ff "},
        {0x7777, bytes({1, 2}), "raw value:01 02 "},
        {0x7777, "", "raw value:"},
        // Strings: style runs skipped; a run table that does not fit leaves plain bytes.
        {0x0008, le(1, 2) + std::string(10, '\x01') + "CH3", "CH3"},
        {0x0008, le(0, 2), ""},
        {0x0008, le(5, 2) + "ab", std::string("\x05\0ab", 4)},
        {0x0008, "a", "a"},
        {0x0504, [] { return std::string("\0\0\0\0\0\0\xf8\x3f", 8); }(), "1.500000"},
        {0x0A70, bytes({0x00, 0xFF, 0x10}), "00ff10"},
        {0x0C01, le(2, 4) + le(8, 4), "2 8"},
        {0x0C01, le(2, 4) + "x", "2"},
        {0x0C01, "xyz", ""},
        {0x0432, le(0, 2), ""},
        {0x0432, le(2, 2) + le(7, 4) + le(0xFFFFFFFFu, 4), "7 4294967295"},
        {0x0704, le(3, 2) + le(10, 2) + le(20, 2) + le(0xFFFF, 2), "10 20 -1"},
        {0x0704, le(0xFFFF, 2), ""},
        {0x0100, bytes({1, 2, 3}), "FontTable not implemented"},
        {0x080A, bytes({1}), "FontStyle not implemented"},
        // Colour tables: 0xRRGGBB from each channel's high byte; a count that does not match
        // the size reads empty.
        {0x0300, le(2, 2) + le(0xFFFF, 2) + le(0, 4) + le(0, 4) + le(0xFFFF, 2), "16711680 255"},
        {0x0300, le(2, 2) + le(0xFFFF, 2) + le(0, 4) + le(0, 4) + le(0xFFFF, 2) + "x", "16711680 255"},
        {0x0300, le(2, 2) + le(0xFFFF, 2) + le(0, 4) + le(0, 4) + "x", ""},
        {0x0300, le(3, 2) + std::string(12, '\xff'), ""},
        {0x0300, le(0, 2), ""},
        {0x0300, "x", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, valueOf(c.tag, c.value)) << std::hex << c.tag;
}

// Pins the full wording of size errors, in which the property appears as a decimal number: tag
// 0x0403 is 1027.
TEST(CdxPropertyValueTest, ShortAndUndecodableValuesFail)
{
    struct ErrorCase
    {
        uint16_t tag;
        std::string value;
        std::string error;
    };
    // Each size is short of what the value itself claims. Two elements need 2 + 2 * 2 = 6 bytes
    // and get 4, two flat curve points need 2 + 2 * 8 = 18 and get 10, and one point in space
    // needs 2 + 12 = 14 and gets 6. The counted id array must match exactly, so zero ids with one
    // spare byte are refused as well. Three coordinates are enough bytes but leave one without a
    // partner.
    const ErrorCase cases[] = {
        {0x0403, "x", "CDX property: property 1027: 1 bytes are too few for a value of type 17"},
        {0x0403, le(2, 2) + le(7, 2), "CDX property: property 1027: 4 bytes are too few for a value of type 17"},
        {0x0002, "x", "CDX property: property 2: 1 bytes are too few for a value of type 1"},
        {0x0441, le(1, 2) + le(5, 2) + "ab", "CDX property: property 1089: 6 bytes are too few for a value of type 21"},
        {0x0A23, le(2, 2) + le(1, 4) + le(2, 4), "CDX property: property 2595: 10 bytes are too few for a value of type 26"},
        {0x0A2E, le(1, 2) + le(1, 4), "CDX property: property 2606: 6 bytes are too few for a value of type 27"},
        {0x0432, "x", "CDX property: property 1074: 1 bytes is too short for an id array with counts"},
        {0x0432, le(2, 2) + std::string(7, 'x'), "CDX property: property 1074: 2 ids need 10 bytes, the file gives 9"},
        {0x0432, le(0, 2) + "x", "CDX property: property 1074: 0 ids need 2 bytes, the file gives 3"},
        {0x0805, "xyz", "CDX property: property 2053: 3 bytes are too few for a value of type 25"},
        {0x042B, "x", "CDX property: property 1067: 1 bytes are too few for a value of type 5"},
        {0x0604, "xy", "CDX property: property 1540: 2 bytes are too few for a value of type 10"},
        {0x0504, "1234567", "CDX property: property 1284: 7 bytes are too few for a value of type 22"},
        {0x0803, "xyz", "CDX property: property 2051: 3 bytes are too few for a value of type 14"},
        {0x0704, "x", "CDX property: property 1796: 1 bytes are too few for a value of type 23"},
        {0x0704, le(3, 2) + le(1, 2), "CDX property: property 1796: 4 bytes are too few for a value of type 23"},
        {0x0200, le(1, 4) + le(2, 4) + le(3, 4), "CDX property: property 512: 3 coordinates do not make whole points"},
    };
    for (const ErrorCase& c : cases)
    {
        try
        {
            // The result is dropped, as the call is expected to throw. If it returns, the next
            // line records a failure without ending the test, and the remaining rows still run.
            valueOf(c.tag, c.value);
            ADD_FAILURE() << "no error for " << c.error;
        }
        catch (CDXProperty::Error& e)
        {
            EXPECT_EQ(c.error, e.message());
        }
    }
}

TEST(CdxPropertyValueTest, DecodesTheListDateAndFormulaTypes)
{
    // A count of -2 means two elements, written after NOT. The date holds seven two-byte numbers,
    // the last of which, 250, is left out of the text. The 0x000E rows pair a four-byte id with a
    // two-byte tag, written by name if known and otherwise in decimal, so 0x7777 becomes 30583.
    // Names in 0x0441 each carry their own length, and its negative count works like that of
    // elements.
    const Case cases[] = {
        // Element lists: a negative count lists the elements a node must not be.
        {0x0403, le(2, 2) + le(7, 2) + le(8, 2), "7 8"},
        {0x0403, le(static_cast<uint16_t>(-2), 2) + le(7, 2) + le(8, 2), "NOT 7 8"},
        {0x0403, le(0, 2), ""},
        {0x0404, le(0, 2) + "C6H6", "C6H6"},
        {0x0503, le(1, 2) + std::string(10, '\0') + "H2O", "H2O"},
        {0x0002, le(2024, 2) + le(3, 2) + le(9, 2) + le(14, 2) + le(5, 2) + le(7, 2) + le(250, 2), "2024-03-09T14:05:07"},
        {0x000E, le(12, 4) + le(0x0421, 2) + le(13, 4) + le(0x7777, 2), "12 Charge 13 30583"},
        {0x0441, le(2, 2) + le(1, 2) + "R" + le(3, 2) + "Alk", "R Alk"},
        {0x0441, le(static_cast<uint16_t>(-1), 2) + le(2, 2) + "Ar", "NOT Ar"},
        // Curve points: 2D ones stored y, x; 3D ones in order.
        {0x0A23, le(2, 2) + le(65536, 4) + le(131072, 4) + le(196608, 4) + le(262144, 4), "2.00 1.00 4.00 3.00"},
        {0x0A23, le(0, 2), ""},
        {0x0A2E, le(1, 2) + le(65536, 4) + le(131072, 4) + le(196608, 4), "1.00 2.00 3.00"},
        {0x0D05, "ab", "6162"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, valueOf(c.tag, c.value)) << std::hex << c.tag;
}

// Walks the vocabulary table itself, so a property added there is covered without a change here.
TEST(CdxPropertyValueTest, EveryTypeOfTheVocabularyHasAText)
{
    // Zero bytes of any length read as something, or fail for their size alone.
    for (const cdx::CdxPropertyInfo& row : cdx::property_rows)
        for (size_t size : {1, 2, 16, 64})
        {
            // Sizes that don't suit a type may throw, and that is accepted. The one message ruled
            // out is the one for a data type that the reader has no text for.
            try
            {
                valueOf(row.tag, std::string(size, '\0'));
            }
            catch (CDXProperty::Error& e)
            {
                EXPECT_EQ(std::string(e.message()).find("undefined property type"), std::string::npos)
                    << row.name << ": " << e.message();
            }
        }
}

TEST(CdxPropertyValueTest, ValuesOutsideExactVocabulariesFailTheLookup)
{
    // The expected column stays empty because these rows must throw. The values lie outside the
    // names of their property, for example 8 for 0x0A00, where 7 is "Symbol".
    const Case cases[] = {
        {0x0601, le(15, 2), ""},  {0x0400, le(14, 2), ""},  {0x0430, bytes({17}), ""}, {0x0701, bytes({7}), ""},
        {0x0A00, le(8, 2), ""},   {0x0A02, le(3, 2), ""},   {0x0A07, le(13, 2), ""},   {0x0A24, bytes({19}), ""},
        {0x0A25, bytes({3}), ""}, {0x0446, bytes({5}), ""}, {0x0606, bytes({4}), ""},  {0x0607, bytes({8}), ""},
        {0x0401, bytes({7}), ""},
    };
    for (const Case& c : cases)
    {
        try
        {
            valueOf(c.tag, c.value);
            ADD_FAILURE() << "no error for tag " << std::hex << c.tag;
        }
        catch (CDXProperty::Error& e)
        {
            const std::string message = e.message();
            // Searching backwards from position 0 can match nowhere but at the start, so this
            // checks the prefix without scanning the message.
            EXPECT_EQ(message.rfind("CDX property: ", 0), 0u) << message;
            EXPECT_NE(message.find(" is none of its values"), std::string::npos) << message;
        }
    }
    // The loop above checks the common parts of the message. These two calls fix it whole, with
    // the property given by name and the value in decimal.
    EXPECT_EQ(failureOf([] { valueOf(0x0601, le(15, 2)); }), "CDX property: Display: 15 is none of its values");
    EXPECT_EQ(failureOf([] { valueOf(0x0701, bytes({7})); }), "CDX property: Justification: 7 is none of its values");
}

TEST(CdxPropertyValueTest, StyleRunFieldsReadAsNumbers)
{
    CdxBuilder d;
    // One style run in five two-byte numbers after the count: start 0, font 3, face 1, size 219
    // and colour 0xFFFF, followed by the text "x".
    d.begin("t", 1).raw(0x0700, le(1, 2) + le(0, 2) + le(3, 2) + le(1, 2) + le(219, 2) + le(0xFFFF, 2) + "x").end();
    Binary doc(d.document());
    std::string fields;
    // The run appears as a child element of the text object, with its fields as properties. The
    // end of the list is a property that is not valid rather than a null pointer, so isValid has
    // to be asked before name and value.
    for (auto p = doc.root()->firstChildElement()->firstProperty(); p->isValid(); p = p->next())
        fields += p->name() + "=" + p->value() + " ";
    // The size is stored in twentieths of a point and the fraction is dropped: 219 / 20 = 10.95
    // reads as 10. The run's start is not among the fields, and the colour reads unsigned.
    EXPECT_EQ("font=3 face=1 size=10 color=65535 ", fields);
}
