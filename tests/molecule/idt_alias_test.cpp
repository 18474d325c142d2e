/*
 * Checks an alias that keeps a name for each of three positions: five-prime end, internal and
 * three-prime end. The names are either built from a base name or given directly, and
 * hasModifications tells these origins apart. Presence can be asked without risk of an exception,
 * while reading an absent name throws an error that names the position.
 */
#include <gtest/gtest.h>

#include <string>

#include "molecule/idt_alias.h"

using namespace velmor;

TEST(IdtAliasTest, DerivesTheThreeNamesFromTheBase)
{
    IdtAlias alias("Phos");
    EXPECT_EQ("/5Phos/", alias.getFivePrimeEnd());
    EXPECT_EQ("/iPhos/", alias.getInternal());
    EXPECT_EQ("/3Phos/", alias.getThreePrimeEnd());
    EXPECT_FALSE(alias.hasModifications());
    // Derived names can be read by position even though hasModifications is false.
    EXPECT_EQ("/iPhos/", alias.getModification(IdtModification::INTERNAL));
}

TEST(IdtAliasTest, EmptyNamesAreAbsentAndReadingThemFails)
{
    struct Case
    {
        IdtModification position;
        const char* message;
    };
    // The last entry lies outside the enum: asking for its presence gives false, but reading it
    // throws an error containing the number.
    const Case cases[] = {
        {IdtModification::FIVE_PRIME_END, "IDT alias: IDT alias  has no five-prime end modification."},
        {IdtModification::INTERNAL, "IDT alias: IDT alias  has no internal modification."},
        {IdtModification::THREE_PRIME_END, "IDT alias: IDT alias  has no three-prime end modification."},
        {static_cast<IdtModification>(7), "IDT alias: Unknown IDT modification: 7."},
    };
    IdtAlias alias("");
    for (const Case& c : cases)
    {
        EXPECT_FALSE(alias.hasModification(c.position));
        try
        {
            alias.getModification(c.position);
            ADD_FAILURE() << c.message;
        }
        catch (const IdtAlias::Error& e)
        {
            EXPECT_STREQ(c.message, e.message());
        }
    }
}

TEST(IdtAliasTest, GivenNamesCountAsModificationsEvenWhenOneIsEmpty)
{
    // The arguments are the base, then the five-prime, internal and three-prime names. An empty
    // one is absent without affecting the others.
    IdtAlias alias("A", "/5A/", "", "/3A/");
    EXPECT_TRUE(alias.hasModifications());
    EXPECT_FALSE(alias.hasInternal());

    IdtAlias set;
    set.setModification(IdtModification::INTERNAL, "/iX/");
    EXPECT_TRUE(set.hasModifications());
    EXPECT_EQ("/iX/", set.getInternal());

    IdtAlias outside;
    // A position outside the enum still marks the alias as modified, though none of the three
    // names is set.
    outside.setModification(static_cast<IdtModification>(5), "x");
    EXPECT_TRUE(outside.hasModifications());
    EXPECT_FALSE(outside.hasFivePrimeEnd() || outside.hasInternal() || outside.hasThreePrimeEnd());
}

TEST(IdtAliasTest, NamesPositionsAndBasesOfModifications)
{
    EXPECT_EQ("three-prime end", IdtAlias::IdtModificationToString(IdtModification::THREE_PRIME_END));
    EXPECT_EQ("five-prime end", IdtAlias::IdtModificationToString(IdtModification::FIVE_PRIME_END));
    EXPECT_EQ("unknown modification", IdtAlias::IdtModificationToString(static_cast<IdtModification>(3)));

    struct Case
    {
        const char* name;
        const char* base;
    };
    // One leading i, 5 or 3 is removed, but only when something follows it, so "3x" gives "x" and
    // "5" stays whole. "/5Phos/" starts with a slash and is left as it is.
    const Case cases[] = {{"iPhos", "Phos"}, {"5Phos", "Phos"}, {"3x", "x"}, {"/5Phos/", "/5Phos/"},
                          {"5", "5"},        {"i", "i"},        {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(c.base, IdtAlias::getBaseForMod(c.name)) << c.name;
}
