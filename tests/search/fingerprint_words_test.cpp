// Fingerprint-type and similarity-type words: the switches they set, the kinds they name,
// and the errors for words that are not accepted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fingerprint_test_support.h"

using namespace velmor;
using namespace fingerprint_test_support;

namespace
{
    // query, skip_ord, skip_sim, skip_tau, skip_ext, skip_ext_charge, skip_any_atoms,
    // skip_any_bonds, skip_any_atoms_bonds as a string of 0 and 1.
    std::string switchesOf(const MoleculeFingerprintBuilder& b)
    {
        std::string s;
        // The order of this list fixes what each digit of the expected strings means; moving a
        // flag here shifts the columns of the whole case table.
        for (bool flag : {b.query, b.skip_ord, b.skip_sim, b.skip_tau, b.skip_ext, b.skip_ext_charge, b.skip_any_atoms,
                          b.skip_any_bonds, b.skip_any_atoms_bonds})
            s += flag ? '1' : '0';
        return s;
    }

    // Runs the call and gives back the text of the velmor Exception it raises. An empty string
    // means that nothing was raised, so a word that is wrongly accepted shows up as a mismatch
    // with the expected message. Exceptions of other types pass through to gtest.
    std::string errorOf(const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "";
    }
}

TEST(FingerprintWords, FingerprintTypeWordsSetTheirSwitches)
{
    struct Case
    {
        std::vector<const char*> words;
        bool query;
        const char* switches;
    };
    // The words of one case go to the same builder in turn and their switches add up: "sub"
    // (001100000) then "sub-tau" (011000111) gives the digit-wise or, 011100111, and "full" after
    // "sub-res" clears nothing. A null or empty word acts as "sim".
    const Case cases[] = {
        {{nullptr}, false, "010110111"},
        {{""}, false, "010110111"},
        {{"sim"}, false, "010110111"},
        {{"SIM"}, true, "110110111"},
        {{"sub"}, false, "001100000"},
        {{"SUB"}, true, "101100000"},
        {{"Sub"}, false, "001100000"},
        {{"sub-res"}, false, "011101100"},
        {{"sub-tau"}, false, "011000111"},
        {{"full"}, false, "000000000"},
        {{"FULL"}, false, "000000000"},
        {{"sub", "sub-tau"}, false, "011100111"},
        {{"sub-res", "full"}, false, "011101100"},
    };
    auto mol = molecule("C");
    const MoleculeFingerprintParameters p = parameters(true, 1, 1, 1, 1);
    for (const Case& c : cases)
    {
        // A new builder per case, because switches set by an earlier case would remain.
        MoleculeFingerprintBuilder builder(*mol, p);
        for (const char* word : c.words)
            builder.parseFingerprintType(word, c.query);
        EXPECT_EQ(switchesOf(builder), c.switches) << (c.words[0] ? c.words[0] : "(null)");
    }
}

TEST(FingerprintWords, RefusedFingerprintTypeWordsNameTheProblem)
{
    struct Case
    {
        const char* word;
        bool query;
        const char* message;
    };
    // An unknown word is quoted as it was written, while the refusal of "full" prints it in lower
    // case even for "FULL". That refusal hangs on the isQuery argument: the molecule here is a
    // plain one, and the same word passes above with false.
    const Case cases[] = {
        {"sub tau", false, "fingerprint builder: unknown molecule fingerprint type: sub tau"},
        {"subtau", false, "fingerprint builder: unknown molecule fingerprint type: subtau"},
        {"ecfp4", false, "fingerprint builder: unknown molecule fingerprint type: ecfp4"},
        {"full", true, "fingerprint builder: there can not be 'full' fingerprint of a query molecule"},
        {"FULL", true, "fingerprint builder: there can not be 'full' fingerprint of a query molecule"},
    };
    auto mol = molecule("C");
    const MoleculeFingerprintParameters p = parameters(true, 1, 1, 1, 1);
    for (const Case& c : cases)
    {
        MoleculeFingerprintBuilder builder(*mol, p);
        EXPECT_EQ(errorOf([&] { builder.parseFingerprintType(c.word, c.query); }), c.message) << c.word;
    }
}

TEST(FingerprintWords, SimilarityWordsGiveTheirKinds)
{
    struct Case
    {
        const char* word;
        SimilarityType type;
    };
    const Case cases[] = {
        {nullptr, SimilarityType::SIM},     {"", SimilarityType::SIM},        {"SIM", SimilarityType::SIM},
        {"sim", SimilarityType::SIM},       {"CHEM", SimilarityType::CHEM},   {"chem", SimilarityType::CHEM},
        {"ECFP2", SimilarityType::ECFP2},   {"ecfp4", SimilarityType::ECFP4}, {"Ecfp6", SimilarityType::ECFP6},
        {"ECFP8", SimilarityType::ECFP8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoleculeFingerprintBuilder::parseSimilarityType(c.word), c.type) << (c.word ? c.word : "(null)");
}

TEST(FingerprintWords, RefusedSimilarityWordsRaiseThePlainError)
{
    struct Case
    {
        const char* word;
        const char* message;
    };
    // These messages carry no "fingerprint builder: " prefix, unlike those for fingerprint types.
    // The FCFP words are refused although printSimilarityType has names for those kinds, so a
    // printed word cannot always be parsed back.
    const Case cases[] = {
        {"FCFP4", "Unknown similarity type 'FCFP4'"},
        {"fcfp2", "Unknown similarity type 'fcfp2'"},
        {"ECFP3", "Unknown similarity type 'ECFP3'"},
        {"tanimoto", "Unknown similarity type 'tanimoto'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { MoleculeFingerprintBuilder::parseSimilarityType(c.word); }), c.message) << c.word;
}

TEST(FingerprintWords, SimilarityKindsPrintAndGiveMorganOrders)
{
    struct Case
    {
        int value;
        const char* word;
        int order;
    };
    // Ties each kind's number to its word, so reordering the enum fails here. The Morgan order is
    // half the number in the word, for example 3 for ECFP6; SIM, CHEM and the two numbers outside
    // the range give -1, and the latter have no word.
    const Case cases[] = {
        {0, "SIM", -1},   {1, "CHEM", -1},  {2, "ECFP2", 1}, {3, "ECFP4", 2}, {4, "ECFP6", 3},   {5, "ECFP8", 4},
        {6, "FCFP2", 1},  {7, "FCFP4", 2},  {8, "FCFP6", 3}, {9, "FCFP8", 4}, {10, nullptr, -1}, {-1, nullptr, -1},
    };
    for (const Case& c : cases)
    {
        const SimilarityType type = static_cast<SimilarityType>(c.value);
        const char* word = MoleculeFingerprintBuilder::printSimilarityType(type);
        if (c.word == nullptr)
            EXPECT_EQ(word, nullptr) << c.value;
        else
            EXPECT_STREQ(word, c.word) << c.value;
        EXPECT_EQ(MoleculeFingerprintBuilder::getSimilarityTypeOrder(type), c.order) << c.value;
    }
}

TEST(FingerprintWords, SimilarityKindsWithoutBitsFailWhileBuilding)
{
    struct Case
    {
        int value;
        const char* smiles;
        const char* message;
    };
    const Case cases[] = {
        {12, "CC", "fingerprint builder: Unknown non-Morgan similarity type 12"},
        {-3, "CC", "fingerprint builder: Unknown non-Morgan similarity type -3"},
        {7, "CC", "FCFP is not implemented"},
        {1, "CC",
         "fingerprint builder: CHEM similarity bits need the pKa model's atom descriptors, which are not available"},
    };
    for (const Case& c : cases)
    {
        auto mol = molecule(c.smiles);
        // The sim part gets one qword so that process() has similarity bits to build and reaches
        // the kind. Construction stays outside errorOf: an unusable kind is accepted there and
        // raises only in process().
        const MoleculeFingerprintParameters p = parameters(false, 1, 1, 1, 1, static_cast<SimilarityType>(c.value));
        MoleculeFingerprintBuilder builder(*mol, p);
        EXPECT_EQ(errorOf([&] { builder.process(); }), c.message) << c.value;
    }
}

TEST(FingerprintWords, SimilarityKindIsNotConsultedWithoutSimBits)
{
    struct Case
    {
        const char* type;
        int simWords;
    };
    // Kind 12 raises in the test above as soon as sim bits are built. Two ways past it are
    // checked: "sub" and "sub-tau" set skip_sim, while "full" leaves sim on but the part has no
    // qwords.
    const Case cases[] = {{"sub", 1}, {"sub-tau", 1}, {"full", 0}};
    auto mol = molecule("CCO");
    for (const Case& c : cases)
    {
        const MoleculeFingerprintParameters p = parameters(true, 1, 1, 1, c.simWords, static_cast<SimilarityType>(12));
        MoleculeFingerprintBuilder builder(*mol, p);
        builder.parseFingerprintType(c.type, false);
        EXPECT_NO_THROW(builder.process()) << c.type;
    }
}
