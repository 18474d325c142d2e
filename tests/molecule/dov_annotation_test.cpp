/*
 * Exercises an option store and the two annotation classes built on it, one holding a text and the
 * other an optional JSON document. Options are kept apart by value type and addressed by a numeric
 * index, and a plain getter throws when its index was not set. The tests that cover the JSON
 * document parse a literal, hand it to setExtended and read it back through extended(), in several
 * cases after the parsed document has been destroyed. Copying and moving treat options and
 * document differently, so both are checked after each transfer.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "base/rapidjson_config.h"
#include <rapidjson/document.h>

#include "molecule/dov_annotation.h"

using namespace velmor;

namespace
{
    // Parse errors are not reported here, so the literals passed in have to be valid JSON. A
    // rapidjson document cannot be copied, and the result leaves by move.
    rapidjson::Document parse(const char* json)
    {
        rapidjson::Document document;
        document.Parse(json);
        return document;
    }

    // Requires that extended data is present and is an object with a string member of this name,
    // since rapidjson asserts on a missing member or a wrong type.
    std::string memberText(const DovAnnotation& annotation, const char* name)
    {
        return (*annotation.extended())[name].GetString();
    }
}

TEST(DovObjWithProps, UnsetOptionThrowsWithItsIndex)
{
    DovObjectAnnotation annotation;
    struct Case
    {
        int index;
        const char* message;
    };
    // Two indices are used to show that the message carries the index asked for: 0 must give
    // "Option 0" and 7 must give "Option 7".
    const Case cases[] = {{0, "Dov Options: Option 0 not found"}, {7, "Dov Options: Option 7 not found"}};
    for (const Case& c : cases)
    {
        try
        {
            annotation.getStringProp(c.index);
            // Reached only if the getter returned, in which case the missing exception is reported
            // under the expected message.
            FAIL() << c.message;
        }
        catch (const DovObjWithProps::Error& e)
        {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_THROW(annotation.getBoolProp(c.index), DovObjWithProps::Error);
        EXPECT_THROW(annotation.getIntProp(c.index), DovObjWithProps::Error);
        // Unlike the getters above, this query accepts an unset index and answers false.
        EXPECT_FALSE(annotation.isBoolPropTrue(c.index));
    }
}

TEST(DovObjWithProps, OptionsOfEachTypeAreKeptApart)
{
    DovObjectAnnotation annotation;
    // Index 0 is set in all three stores, so a store shared between types would mix up the values
    // read below.
    annotation.setBoolProp(0, false);
    annotation.setIntProp(0, 5);
    // The value is 2^32 + 1. The size_t setter narrows it to the stored int, which leaves the low
    // 32 bits, so index 1 reads back as 1.
    annotation.setIntProp(1, static_cast<size_t>(4294967297ULL));
    annotation.setStringProp(0, "first");
    annotation.setStringProp(0, "second");

    // Set and true are separate questions: the option holds false, so it exists although
    // isBoolPropTrue denies it.
    EXPECT_TRUE(annotation.hasBoolProp(0));
    EXPECT_FALSE(annotation.isBoolPropTrue(0));
    EXPECT_FALSE(annotation.getBoolProp(0));
    EXPECT_EQ(annotation.getIntProp(0), 5);
    EXPECT_EQ(annotation.getIntProp(1), 1);
    EXPECT_EQ(annotation.getStringProp(0), "second");
    EXPECT_FALSE(annotation.hasStringProp(1));
}

TEST(DovObjectAnnotation, KeyTablesHoldOnlyText)
{
    const DovObjectAnnotation annotation;
    const DovObjWithProps& base = annotation;
    // The table maps a JSON key to its option index. Listing the key does not set the option,
    // which is why TEXT is still unset in the last check.
    EXPECT_EQ(base.getStringPropStrToIdx(), (DovObjWithProps::KeyTable{{"text", 0}}));
    EXPECT_TRUE(base.getBoolPropStrToIdx().empty());
    EXPECT_TRUE(base.getIntPropStrToIdx().empty());
    EXPECT_FALSE(annotation.hasStringProp(DovObjectAnnotation::TEXT));
}

TEST(DovObjectAnnotation, CopiesAsAWholeValue)
{
    DovObjectAnnotation original;
    original.setStringProp(DovObjectAnnotation::TEXT, "note");
    original.setIntProp(3, 9);

    DovObjectAnnotation assigned;
    // The target starts with a different text and a bool option the source lacks, so the checks
    // can tell replacing from merging.
    assigned.setStringProp(DovObjectAnnotation::TEXT, "old");
    assigned.setBoolProp(1, true);
    assigned = original;
    EXPECT_EQ(assigned.getStringProp(DovObjectAnnotation::TEXT), "note");
    EXPECT_EQ(assigned.getIntProp(3), 9);
    EXPECT_FALSE(assigned.hasBoolProp(1));

    const DovObjectAnnotation constructed(original);
    EXPECT_EQ(constructed.getStringProp(DovObjectAnnotation::TEXT), "note");

    // Changing the assigned object must not reach the original, which shows that the two do not
    // share storage.
    assigned.setStringProp(DovObjectAnnotation::TEXT, "changed");
    EXPECT_EQ(original.getStringProp(DovObjectAnnotation::TEXT), "note");
}

TEST(DovAnnotation, StartsWithoutOptionsOrExtendedData)
{
    const DovAnnotation annotation;
    EXPECT_EQ(annotation.extended(), nullptr);
    EXPECT_FALSE(annotation.hasStringProp(0));
    EXPECT_TRUE(annotation.getStringPropStrToIdx().empty());
}

TEST(DovAnnotation, CopyTakesOptionsAndADeepCopyOfTheExtendedData)
{
    DovAnnotation source;
    source.setStringProp(2, "option");
    {
        // The inner block ends the life of the parsed document before copy() runs, so source must
        // hold its own data and cannot refer to memory of this local.
        rapidjson::Document data = parse(R"({"owner":"lab","tags":[1,2]})");
        source.setExtended(data);
    }
    DovAnnotation target;
    // Option 4 exists only in the target; copy() replaces the options as a whole, so it has to be
    // gone afterwards.
    target.setIntProp(4, 1);
    target.copy(source);

    EXPECT_EQ(target.getStringProp(2), "option");
    EXPECT_FALSE(target.hasIntProp(4));
    ASSERT_NE(target.extended(), nullptr);
    // Different addresses with equal content are what make the copy a deep one.
    EXPECT_NE(target.extended(), source.extended());
    EXPECT_EQ(*target.extended(), *source.extended());
    EXPECT_EQ(memberText(target, "owner"), "lab");
    EXPECT_EQ((*target.extended())["tags"].Size(), 2u);
}

// The two halves of copy() follow different rules: options are replaced in any case, while
// extended data is replaced only if the source has some.
TEST(DovAnnotation, CopyFromOneWithoutExtendedDataKeepsTheOwn)
{
    DovAnnotation source;
    source.setStringProp(0, "x");
    DovAnnotation target;
    target.setExtended(parse(R"({"owner":"mine"})"));
    target.copy(source);
    EXPECT_EQ(target.getStringProp(0), "x");
    ASSERT_NE(target.extended(), nullptr);
    EXPECT_EQ(memberText(target, "owner"), "mine");

    // Copying onto itself must keep the data; releasing the own document before reading the source
    // would lose it here.
    target.copy(target);
    EXPECT_EQ(memberText(target, "owner"), "mine");
}

TEST(DovAnnotation, MoveTakesTheExtendedDataAndCopiesTheOptions)
{
    DovAnnotation source;
    source.setStringProp(1, "kept");
    source.setExtended(parse(R"({"owner":"lab"})"));
    // The address is remembered because equal content could not tell a moved document from a
    // copied one.
    const rapidjson::Document* data = source.extended();

    std::optional<DovAnnotation> held;
    held.emplace(std::move(source));
    EXPECT_EQ(held->extended(), data);
    EXPECT_EQ(held->getStringProp(1), "kept");
    // Reading the moved-from object is intended: its options are copied by the move and stay
    // readable, while the document has changed owner.
    EXPECT_EQ(source.getStringProp(1), "kept");

    DovAnnotation assigned;
    assigned = std::move(*held);
    EXPECT_EQ(assigned.extended(), data);
    EXPECT_EQ(memberText(assigned, "owner"), "lab");
}

TEST(DovAnnotation, ExtendedDataCanBeAMemberOfAnotherDocument)
{
    DovAnnotation annotation;
    {
        // Here the data is a nested value whose memory belongs to root. Since root is gone at the
        // end of the block, the annotation must have copied the whole subtree, including the
        // object inside the array.
        const rapidjson::Document root = parse(R"({"annotation":{"extended":{"owner":"lab","n":[1,{"k":2}]}}})");
        annotation.setExtended(root["annotation"]["extended"]);
    }
    ASSERT_NE(annotation.extended(), nullptr);
    EXPECT_EQ(memberText(annotation, "owner"), "lab");
    EXPECT_EQ((*annotation.extended())["n"][1]["k"].GetInt(), 2);

    // A second call replaces the data instead of adding to it.
    annotation.setExtended(parse(R"([true])"));
    ASSERT_TRUE(annotation.extended()->IsArray());
    EXPECT_EQ(annotation.extended()->Size(), 1u);
}
