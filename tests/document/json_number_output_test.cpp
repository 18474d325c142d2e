// Number output and the format version of the editor JSON writer.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "base/rapidjson_config.h"
#include <rapidjson/stringbuffer.h>

#include "base/json_writer.h"
#include "base/vec3f.h"
#include "document/json_number_output.h"
#include "json_saver_test_support.h"

using namespace velmor;
using namespace json_saver_test_support;

namespace
{
    // The JSON text of one array holding the values written by write.
    std::string arrayText(const std::function<void(JsonWriter&)>& write)
    {
        // The writer has to be bound to the buffer by Reset before the first token. The
        // surrounding array gives a bare number a complete JSON value to stand in, which is why
        // the expected texts carry brackets.
        rapidjson::StringBuffer buffer;
        std::unique_ptr<JsonWriter> writer = JsonWriter::createJsonWriter(false);
        writer->Reset(buffer);
        writer->StartArray();
        write(*writer);
        writer->EndArray();
        return buffer.GetString();
    }
}

TEST(MoleculeJsonSaverNumbers, FollowThePrecisionOptions)
{
    struct Case
    {
        bool fixed;
        int precision;
        float value;
        const char* expected;
    };
    // With fixed set, the precision is the number of decimals: 3.7 at 0 gives 4 without a point,
    // and -1 falls back to six decimals. Without fixed, a precision of 2 neither pads nor
    // shortens: 2 gives 2.0, and 0.1f shows the digits of the float widened to double.
    const Case cases[] = {
        {true, 2, 3.14159f, "[3.14]"},       {true, 2, 2.f, "[2.00]"},       {true, -1, 3.14159f, "[3.141590]"},
        {true, -1, 2.f, "[2.000000]"},       {true, 0, 3.7f, "[4]"},          {true, 3, -0.5f, "[-0.500]"},
        {false, 2, 2.f, "[2.0]"},            {false, -1, 0.5f, "[0.5]"},      {false, 2, 0.1f, "[0.10000000149011612]"},
    };
    for (const Case& c : cases)
    {
        // The saver needs an output to be constructed, but writeFloat writes to the writer it is
        // given, so this array is not looked at.
        Array<char> unused;
        ArrayOutput output(unused);
        MoleculeJsonSaver saver(output);
        saver.fixedPrecision = c.fixed;
        saver.precision = c.precision;
        EXPECT_EQ(c.expected, arrayText([&](JsonWriter& writer) { saver.writeFloat(writer, c.value); }))
            << c.value << " fixed " << c.fixed << " precision " << c.precision;
    }
}

TEST(MoleculeJsonSaverNumbers, PrecisionStartsNegativeAndLocationsFollowIt)
{
    Array<char> unused;
    ArrayOutput output(unused);
    MoleculeJsonSaver saver(output);
    EXPECT_EQ(-1, saver.precision);
    EXPECT_FALSE(saver.fixedPrecision);

    auto mol = fromSmiles("CC");
    // 1.25 has an exact binary form and lies midway between 1.2 and 1.3; the text expected with
    // one decimal is 1.2.
    mol->setAtomXyz(1, 1.25f, -0.5f, 0.f);
    const std::string text = save(*mol, [](MoleculeJsonSaver& options) {
        options.fixedPrecision = true;
        options.precision = 1;
    });
    EXPECT_NE(std::string::npos, text.find(R"("location":[1.2,-0.5,0.0])")) << text;
    expectValidJson(text);
}

TEST(MoleculeJsonSaverNumbers, WritePosWritesThreeMembers)
{
    Array<char> unused;
    ArrayOutput output(unused);
    MoleculeJsonSaver saver(output);
    // writePos opens and closes its own object, so it can stand directly as an array element.
    EXPECT_EQ(R"([{"x":1.0,"y":-2.5,"z":0.0}])",
              arrayText([&](JsonWriter& writer) { saver.writePos(writer, Vec3f(1.f, -2.5f, 0.f)); }));
}

TEST(MoleculeJsonSaverVersion, TextAndGate)
{
    DOVVersion version;
    Array<char> text;
    MoleculeJsonSaver::saveFormatMode(version, text);
    EXPECT_STREQ("1.0.0", text.ptr());
    // The same array is used again, which also checks that the second text replaces the first
    // instead of being appended.
    version = {2, 10, 3};
    MoleculeJsonSaver::saveFormatMode(version, text);
    EXPECT_STREQ("2.10.3", text.ptr());

    auto mol = fromSmiles("C");
    const std::string v1 = save(*mol, [](MoleculeJsonSaver& saver) { saver.version = {1, 5, 3}; });
    EXPECT_EQ(std::string::npos, v1.find("dov_version"));
    const std::string v2 = save(*mol, [](MoleculeJsonSaver& saver) { saver.version = {2, 0, 0}; });
    // Position 0 means the version is the first member, ahead of "root". Version 1.5.3 above
    // writes no such member.
    EXPECT_EQ(0u, v2.find(R"({"dov_version":"2.0.0","root":)")) << v2;
}

TEST(MoleculeJsonSaverVersion, ParsesDottedText)
{
    struct Case
    {
        const char* text;
        DOVVersion expected;
    };
    const Case cases[] = {
        {"2.1", {2, 1, 9}}, {"3..4.5", {3, 4, 5}}, {"1.2.3.4", {1, 2, 3}}, {" 7.-1", {7, -1, 9}}, {"", {9, 9, 9}},
    };
    for (const Case& c : cases)
    {
        DOVVersion version{9, 9, 9};
        MoleculeJsonSaver::parseFormatMode(c.text, version);
        EXPECT_EQ(c.expected.major, version.major) << c.text;
        EXPECT_EQ(c.expected.minor, version.minor) << c.text;
        EXPECT_EQ(c.expected.patch, version.patch) << c.text;
    }
    DOVVersion version;
    // A part without leading digits and a part beyond the int range end in standard library
    // exceptions, not in the toolkit's own. 99999999999 is above 2147483647.
    EXPECT_THROW(MoleculeJsonSaver::parseFormatMode("x.1", version), std::invalid_argument);
    EXPECT_THROW(MoleculeJsonSaver::parseFormatMode("99999999999", version), std::out_of_range);
}
