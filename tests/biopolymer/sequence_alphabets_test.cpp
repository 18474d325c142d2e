/*
 * Pins down the constant tables that map sequence letters to bases, residues, ambiguity codes and
 * pairing partners. No reader runs here: the tables are queried directly for sizes, for chosen
 * members and for keys that must be absent. The checks together show that keys match by exact
 * spelling and that the DNA and RNA forms of a code are kept apart.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "biopolymer/sequence_alphabets.h"

using namespace velmor;

TEST(SequenceAlphabetsTest, PlainLetters)
{
    EXPECT_EQ(1u, NUCLEOTIDE_LETTERS.count("U"));
    EXPECT_EQ(1u, AMINO_ACID_LETTERS.count("U"));
    EXPECT_EQ(1u, AMINO_ACID_LETTERS.count("O"));
    EXPECT_EQ(22u, AMINO_ACID_LETTERS.size());
    for (const char* letter : {"B", "J", "X", "Z"})
        EXPECT_EQ(0u, AMINO_ACID_LETTERS.count(letter)) << letter;
    EXPECT_EQ(1u, IDT_PLAIN_BASES.count("In"));
}

TEST(SequenceAlphabetsTest, AmbiguityCodesBothWays)
{
    EXPECT_EQ((std::vector<std::string>{"A", "C", "G", "T"}), DNA_AMBIGUITY_BASES.at("N"));
    EXPECT_EQ(11u, DNA_AMBIGUITY_BASES.size());
    for (const auto& entry : DNA_AMBIGUITY_BASES)
        for (const std::string& base : entry.second)
            EXPECT_NE("U", base) << entry.first;
    EXPECT_EQ(22u, PEPTIDE_AMBIGUITY_LETTERS.at("X").size());

    struct Case
    {
        std::set<std::string> bases;
        const char* code;
    };
    // A set with U takes the "r" prefix; {G, C} has neither T nor U, so its code stays a plain S.
    const Case cases[] = {{{"A", "G"}, "R"}, {{"A", "U"}, "rW"}, {{"G", "C"}, "S"}, {{"A", "C", "G", "U"}, "rN"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.code, NUCLEOTIDE_AMBIGUITY_CODES.at(c.bases)) << c.code;
    // Eleven codes for DNA sets, of which the seven containing T have a second form with U: 11 + 7
    // = 18.
    EXPECT_EQ(18u, NUCLEOTIDE_AMBIGUITY_CODES.size());
    EXPECT_EQ(0u, NUCLEOTIDE_AMBIGUITY_CODES.count({"T", "U"}));
    EXPECT_EQ(0u, NUCLEOTIDE_AMBIGUITY_CODES.count({"A"}));
    EXPECT_EQ("J", PEPTIDE_AMBIGUITY_CODES.at({"I", "L"}));
}

TEST(SequenceAlphabetsTest, ExactLookups)
{
    EXPECT_EQ("B", PEPTIDE_AMBIGUITY_FROM_3LETTER.at("Asx"));
    EXPECT_EQ(0u, PEPTIDE_AMBIGUITY_FROM_3LETTER.count("ASX"));
    EXPECT_EQ(0u, PEPTIDE_AMBIGUITY_FROM_3LETTER.count("asx"));
    EXPECT_EQ(1u, CODES_WITHOUT_RNA_FORM.count("V"));
    EXPECT_EQ(0u, CODES_WITHOUT_RNA_FORM.count("N"));
    EXPECT_EQ(3, BASE_RATIO_INDEX.at("U"));
    EXPECT_EQ(3, BASE_RATIO_INDEX.at("T"));

    struct Case
    {
        char first;
        char second;
        bool complementary;
    };
    const Case cases[] = {{'A', 'T', true},  {'T', 'A', true},  {'N', 'N', true},  {'W', 'W', true},
                          {'S', 'S', true},  {'A', 'A', false}, {'a', 't', false}, {'Y', 'R', true}};
    // Keys are ordered pairs, so A-T and T-A each need an entry, and lower-case letters find
    // nothing.
    for (const Case& c : cases)
        EXPECT_EQ(c.complementary, COMPLEMENTARY_PAIRS.count({c.first, c.second}) == 1) << c.first << c.second;
    EXPECT_EQ(17u, COMPLEMENTARY_PAIRS.size());
}
