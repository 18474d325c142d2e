/*
 * Checks the chemical element data and the rules built on it: the isotope table, symbols, groups
 * and periods, and the valence calculations. The data live in one Element singleton, which the
 * static methods read and ElementTestAccess opens for counting and for one write. Masses and
 * abundances are compared exactly, after asFloat() has rounded the written numbers the way the
 * table holds them. Two tests change shared state, an isotope entry and the default valence mode,
 * and both put it back before they end, because other tests read the same state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "base/buffer_scanner.h"
#include "molecule/element.h"

namespace velmor
{
    // Reaches the private table of the singleton for the checks of its contents.
    class ElementTestAccess
    {
    public:
        // Tallies over the whole table. An entry falls under natural or occurring or neither, so
        // the two do not add up to entries.
        struct Counts
        {
            int entries = 0;
            int natural = 0;
            int occurring = 0; // nuclides with a non-zero abundance
        };

        static Counts counts()
        {
            Counts c;
            for (const auto& entry : Element::_instance()._isotopes)
            {
                c.entries++;
                // Isotope -1 is the key of the natural composition of an element and not a
                // nuclide. It is tested first so that such an entry can never be counted as
                // occurring.
                if (entry.first.isotope == -1)
                    c.natural++;
                else if (entry.second.abundance != 0)
                    c.occurring++;
            }
            return c;
        }

        // Entries (natural composition included) per element.
        static std::map<int, int> entriesPerElement()
        {
            // Indexing creates a missing count as 0 before adding one. An element without entries
            // gets no key at all, so at() throws for it and count() gives 0.
            std::map<int, int> result;
            for (const auto& entry : Element::_instance()._isotopes)
                result[entry.first.element]++;
            return result;
        }

        // Elements whose entries all have abundance 0 stay out of the map, so its size is the
        // number of elements that occur naturally. The natural composition rows have abundance 0
        // and do not distort the sums.
        static std::map<int, double> abundanceSums()
        {
            std::map<int, double> result;
            for (const auto& entry : Element::_instance()._isotopes)
                if (entry.second.abundance != 0)
                    result[entry.first.element] += entry.second.abundance;
            return result;
        }

        static int entryCount()
        {
            return static_cast<int>(Element::_instance()._isotopes.size());
        }

        // Writes into the singleton that the other tests read, so a caller must restore the old
        // values.
        static void addElementIsotope(int element, int isotope, double mass, double abundance)
        {
            Element::_instance()._addElementIsotope(element, isotope, mass, abundance);
        }

        // Goes past the public getStandardAtomicWeight(), so that a test can check that both give
        // the same weight.
        static double standardAtomicWeight(int element)
        {
            return Element::_instance()._getStandardAtomicWeight(element);
        }

        // The mass number of the nuclide that stands in for a missing standard weight, or -1 for
        // an element that has a standard weight.
        static int standardWeightIsotope(int element)
        {
            return Element::_instance()._record(element).naturalIsotope;
        }
    };
}

using namespace velmor;

namespace
{
    // Returns the message instead of throwing, so a test can compare it in one line. The parameter
    // is a plain function pointer, which a lambda converts to only if it captures nothing.
    // Exceptions of another type pass through and fail the test.
    std::string elementErrorText(void (*call)())
    {
        try
        {
            call();
        }
        catch (const Element::Error& e)
        {
            return e.message();
        }
        return "no error";
    }

    // The same for std::out_of_range, which the bounds checks of the element records throw in
    // place of Element::Error.
    std::string outOfRangeText(void (*call)())
    {
        try
        {
            call();
        }
        catch (const std::out_of_range& e)
        {
            return e.what();
        }
        return "no error";
    }

    // Rounds to single precision and widens again, because the table's values carry that rounding.
    // 1.008 becomes 1.0080000162124634, and an exact comparison with the plain double 1.008 would
    // fail.
    double asFloat(double published)
    {
        return static_cast<double>(static_cast<float>(published));
    }
}

// Fixed totals, so that a row lost or added by an edit is noticed. The 2980 entries are 84 natural
// compositions and 2896 nuclides, of which 288 have an abundance.
TEST(ElementIsotopeTable, HasTheListedNumberOfEntries)
{
    const ElementTestAccess::Counts c = ElementTestAccess::counts();
    EXPECT_EQ(c.entries, 2980);
    EXPECT_EQ(c.natural, 84);
    EXPECT_EQ(c.entries - c.natural, 2896);
    EXPECT_EQ(c.occurring, 288);
}

TEST(ElementIsotopeTable, NaturalAbundancesOfEachElementAddUpToOneHundred)
{
    const std::map<int, double> sums = ElementTestAccess::abundanceSums();
    EXPECT_EQ(sums.size(), 84u); // 84 elements with a standard weight, and they alone occur naturally
    // The abundances are rounded percentages, so the sums are compared with a tolerance. For
    // carbon they are 98.93 + 1.07.
    for (const auto& sum : sums)
        EXPECT_NEAR(sum.second, 100.0, 0.01) << Element::toString(sum.first);
}

TEST(ElementIsotopeTable, ReadsTheTellingRowsAsSinglePrecisionValues)
{
    struct Case
    {
        int element;
        int isotope;
        double mass;
        double abundance;
    };
    // A row with abundance 0 is still an entry: getIsotopicComposition() returns true for tritium
    // (1, 3) and sets 0. Its return value tells whether the entry exists, not whether the nuclide
    // occurs in nature.
    const Case cases[] = {
        {1, -1, 1.008, 0},           {1, 1, 1.007825, 99.9885},      {1, 2, 2.0141017, 0.0115},
        {1, 3, 3.0160494, 0},        {1, 6, 6.04494, 0},             {6, -1, 12.011, 0},
        {6, 8, 8.037675, 0},         {6, 12, 12, 98.93},             {6, 13, 13.003355, 1.07},
        {6, 14, 14.003242, 0},       {8, 16, 15.994915, 99.757},     {17, 35, 34.968853, 75.78},
        {17, 37, 36.965904, 24.22},  {26, 56, 55.93494, 91.754},     {29, 63, 62.9296, 69.17},
        {29, 64, 63.929768, 0},      {92, 235, 235.04393, 0.72},     {92, 238, 238.05078, 99.2745},
        {104, 263, 263.11255, 0},    {104, 266, 266.11795, 0},
        // Further IUPAC 1997 compositions.
        {16, 32, 31.97207069, 94.93},  {16, 33, 32.9714585, 0.76},   {16, 34, 33.96786683, 4.29},
        {16, 36, 35.96708088, 0.02},   {28, 58, 57.9353479, 68.0769}, {28, 60, 59.9307906, 26.2231},
        {28, 61, 60.9310604, 1.1399},  {28, 62, 61.9283488, 3.6345},  {28, 64, 63.9279696, 0.9256},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.element) + ", " + std::to_string(c.isotope));
        EXPECT_EQ(Element::getRelativeIsotopicMass(c.element, c.isotope), asFloat(c.mass));
        // Starts at a value no row has, so a call that returned true without writing the result
        // would be caught.
        double abundance = -1;
        ASSERT_TRUE(Element::getIsotopicComposition(c.element, c.isotope, abundance));
        EXPECT_EQ(abundance, asFloat(c.abundance));
    }
    // The single-precision rounding is part of the values.
    EXPECT_EQ(Element::getRelativeIsotopicMass(1, -1), 1.0080000162124634);
    EXPECT_EQ(Element::getRelativeIsotopicMass(1, 1), 1.0078250169754028);
}

TEST(ElementIsotopeTable, StandardAtomicWeights)
{
    struct Case
    {
        int element;
        double weight;
    };
    // Elements 43, 61, 104, 116 and 118 have no standard weight, so the expected number is the
    // mass of one chosen nuclide, such as 97.907 for technetium-98.
    const Case cases[] = {
        {6, 12.01099967956543},     {1, 1.0080000162124634},  {43, 97.90721893310547},
        {8, asFloat(15.999)},       {17, asFloat(35.45)},     {35, asFloat(79.904)},
        {92, asFloat(238.03)},      {61, asFloat(144.91275)}, {104, asFloat(267.12152)},
        {116, 293},                 {118, 294},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Element::getStandardAtomicWeight(c.element), c.weight) << Element::toString(c.element);
        EXPECT_EQ(ElementTestAccess::standardAtomicWeight(c.element), c.weight);
    }
}

TEST(ElementIsotopeTable, ElementsWithoutStandardWeightUseTheirFixedNuclide)
{
    struct Case
    {
        int element;
        int isotope;
    };
    // The 34 elements without a natural composition, which with the 84 others make up 118.
    // Thorium, protactinium and uranium (90 to 92) are absent because they have a standard weight.
    const Case fixed[] = {{43, 98},   {61, 145},  {84, 209},  {85, 210},  {86, 222},  {87, 223},  {88, 226},
                          {89, 227},  {93, 237},  {94, 244},  {95, 243},  {96, 247},  {97, 247},  {98, 251},
                          {99, 252},  {100, 257}, {101, 258}, {102, 259}, {103, 262}, {104, 267}, {105, 268},
                          {106, 271}, {107, 272}, {108, 270}, {109, 276}, {110, 281}, {111, 280}, {112, 285},
                          {113, 284}, {114, 289}, {115, 288}, {116, 293}, {117, 292}, {118, 294}};
    // Counting over all elements finds a fixed nuclide that the list does not name; the loop after
    // it checks just the listed ones.
    int withFixed = 0;
    for (int element = 1; element <= 118; element++)
    {
        if (ElementTestAccess::standardWeightIsotope(element) != -1)
            withFixed++;
    }
    EXPECT_EQ(withFixed, 34);
    for (const Case& c : fixed)
    {
        EXPECT_EQ(ElementTestAccess::standardWeightIsotope(c.element), c.isotope);
        // The weight is the mass of the fixed nuclide itself, so both calls must agree to the last
        // bit, and the default isotope follows from it.
        EXPECT_EQ(Element::getStandardAtomicWeight(c.element), Element::getRelativeIsotopicMass(c.element, c.isotope));
        EXPECT_EQ(Element::getDefaultIsotope(c.element), c.isotope);
    }
}

TEST(ElementIsotopeTable, MassNumberRanges)
{
    struct Case
    {
        int element;
        int lowest;
        int highest;
        int entries; // natural composition included
    };
    // The entry count also reveals gaps between the lowest and highest mass number. Hydrogen has 1
    // to 6 plus its natural composition, 7 entries. Rutherfordium spans 253 to 268, which is 16
    // numbers, but has 14 entries: 264 and 265 are absent, and it has no natural composition.
    const Case cases[] = {
        {1, 1, 6, 7},       {2, 3, 10, 9},      {6, 8, 22, 16},     {26, 45, 69, 26},  {28, 50, 78, 30},
        {43, 85, 115, 31},  {92, 218, 242, 26}, {93, 225, 244, 20}, {103, 251, 263, 13}, {104, 253, 268, 14},
        {105, 268, 268, 1}, {112, 285, 285, 1}, {118, 294, 294, 1},
    };
    const std::map<int, int> perElement = ElementTestAccess::entriesPerElement();
    for (const Case& c : cases)
    {
        int lowest = 0;
        int highest = 0;
        Element::getMinMaxIsotopeIndex(c.element, lowest, highest);
        EXPECT_EQ(lowest, c.lowest) << c.element;
        EXPECT_EQ(highest, c.highest) << c.element;
        EXPECT_EQ(perElement.at(c.element), c.entries) << c.element;
    }
    // 105-118: exactly the fixed nuclide; 93-104: nuclides but no natural composition.
    for (int element = 105; element <= 118; element++)
        EXPECT_EQ(perElement.at(element), 1) << element;
    for (int element = 93; element <= 104; element++)
    {
        // Left without a value on purpose of the check: the call is expected to find nothing, and
        // the variable is not read afterwards.
        double abundance;
        EXPECT_FALSE(Element::getIsotopicComposition(element, -1, abundance)) << element;
        EXPECT_GT(perElement.at(element), 1) << element;
    }
    // Element 0 has a record but no isotope entries, which is why asking for its weight fails in
    // the next test.
    EXPECT_EQ(perElement.count(0), 0u);
}

// The two lookups treat a missing entry differently: getRelativeIsotopicMass() throws, while
// getIsotopicComposition() returns false and leaves its output as it was, here -1. The message
// names the element by symbol, which is empty for element 0.
TEST(ElementIsotopeTable, MissingEntriesThrowNotFound)
{
    struct Case
    {
        int element;
        int isotope;
        const char* message;
    };
    const Case cases[] = {
        {1, 7, "element: getRelativeIsotopicMass: isotope (H, 7) not found"},
        {104, 264, "element: getRelativeIsotopicMass: isotope (Rf, 264) not found"},
        {104, 265, "element: getRelativeIsotopicMass: isotope (Rf, 265) not found"},
        {43, -1, "element: getRelativeIsotopicMass: isotope (Tc, -1) not found"},
        {0, 0, "element: getRelativeIsotopicMass: isotope (, 0) not found"},
    };
    for (const Case& c : cases)
    {
        try
        {
            Element::getRelativeIsotopicMass(c.element, c.isotope);
            ADD_FAILURE() << "no error for " << c.message;
        }
        catch (const Element::Error& e)
        {
            EXPECT_STREQ(e.message(), c.message);
        }
        double abundance = -1;
        EXPECT_FALSE(Element::getIsotopicComposition(c.element, c.isotope, abundance));
        EXPECT_EQ(abundance, -1);
    }
    // Element 0 has an all-zero record, so its weight is looked up as (0, 0).
    EXPECT_EQ(elementErrorText([] { Element::getStandardAtomicWeight(0); }),
              "element: getRelativeIsotopicMass: isotope (, 0) not found");
}

// The records cover the numbers 0 to 118. Anything outside ends in std::out_of_range, whichever
// method is asked, and the wording is compared along with the type.
TEST(ElementIsotopeTable, ElementNumbersOutsideTheRecordsThrowOutOfRange)
{
    void (*calls[])() = {
        [] { Element::getStandardAtomicWeight(119); },
        [] { Element::getStandardAtomicWeight(-1); },
        [] { ElementTestAccess::standardAtomicWeight(119); },
        [] { Element::group(119); },
        [] { Element::period(-1); },
        [] { Element::getDefaultIsotope(120); },
        [] { Element::getMostAbundantIsotope(-5); },
        [] { Element::electrons(119, 0); },
        [] { Element::calcValenceMinusHyd(121, 0, 0, 1); },
    };
    for (auto call : calls)
        EXPECT_EQ(outOfRangeText(call), "invalid array<T, N> subscript");
}

// Adding under a key that exists must overwrite the entry, so the entry count stays the same while
// mass and abundance both change. Deuterium serves as the example.
TEST(ElementIsotopeTable, AddingAnExistingKeyReplacesBothValues)
{
    const int before = ElementTestAccess::entryCount();
    const double mass = Element::getRelativeIsotopicMass(1, 2);
    double abundance = 0;
    ASSERT_TRUE(Element::getIsotopicComposition(1, 2, abundance));

    // 2.5 and 7.0 are exact in single precision, so they can be compared without asFloat(). Until
    // the old values are written back, a fatal ASSERT here would leave deuterium changed for later
    // tests; the EXPECT checks let the function go on.
    ElementTestAccess::addElementIsotope(1, 2, 2.5, 7.0);
    double changed = 0;
    EXPECT_TRUE(Element::getIsotopicComposition(1, 2, changed));
    EXPECT_EQ(changed, 7.0);
    EXPECT_EQ(Element::getRelativeIsotopicMass(1, 2), 2.5);
    EXPECT_EQ(ElementTestAccess::entryCount(), before);

    // The saved values came out of the table already rounded, so writing them back restores the
    // entry exactly.
    ElementTestAccess::addElementIsotope(1, 2, mass, abundance);
    EXPECT_EQ(Element::getRelativeIsotopicMass(1, 2), mass);
    EXPECT_EQ(ElementTestAccess::entryCount(), before);
}

TEST(ElementIsotopeTable, DefaultAndMostAbundantIsotopes)
{
    struct Case
    {
        int element;
        int defaultIsotope; // nearest to the standard weight
        int mostAbundant;
    };
    // The two answers differ where the standard weight lies between nuclides. For copper, Cu-64 is
    // 63.930 - 63.546 = 0.384 away and Cu-63 is 0.616 away, so 64 is the default although 63 is
    // more abundant. For elements 43, 88 and 118, which have no abundances, both methods give the
    // fixed nuclide.
    const Case cases[] = {
        {1, 1, 1},      {6, 12, 12},    {17, 35, 35},    {26, 56, 56},   {92, 238, 238}, {43, 98, 98},
        {29, 64, 63},   // Cu-64 lies nearer to 63.546 than Cu-63 does
        {35, 80, 79},   // likewise Br-80 for 79.904
        {18, 40, 40},   {118, 294, 294}, {88, 226, 226},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Element::getDefaultIsotope(c.element), c.defaultIsotope) << c.element;
        EXPECT_EQ(Element::getMostAbundantIsotope(c.element), c.mostAbundant) << c.element;
    }
    // Element 0 keeps its all-zero record.
    int lowest = -1;
    // Both outputs start at -1, so the zeros below prove that the call wrote them.
    int highest = -1;
    Element::getMinMaxIsotopeIndex(0, lowest, highest);
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 0);
    EXPECT_EQ(Element::getDefaultIsotope(0), 0);
}

// Reading a symbol back must give the same number, which also proves that no two elements share a
// symbol.
TEST(ElementSymbols, EverySymbolRoundTrips)
{
    for (int element = 1; element <= 118; element++)
    {
        const char* symbol = Element::toString(element);
        ASSERT_GE(std::strlen(symbol), 1u);
        ASSERT_LE(std::strlen(symbol), 2u);
        EXPECT_EQ(Element::fromString(symbol), element) << symbol;
    }
}

TEST(ElementSymbols, ToString)
{
    struct Case
    {
        int element;
        int isotope; // 0: the one-argument form
        const char* text;
    };
    // Just hydrogen has isotope letters, D for 2 and T for 3; its other isotopes, and those of
    // other elements, keep the plain symbol. Element 0 gives an empty text and not an error.
    const Case cases[] = {
        {0, 0, ""},   {1, 0, "H"},   {2, 0, "He"},  {17, 0, "Cl"},  {74, 0, "W"},  {118, 0, "Og"},
        {1, 2, "D"},  {1, 3, "T"},   {1, 4, "H"},   {1, 1, "H"},    {6, 2, "C"},   {6, 13, "C"},
    };
    for (const Case& c : cases)
    {
        const char* text = c.isotope == 0 ? Element::toString(c.element) : Element::toString(c.element, c.isotope);
        EXPECT_STREQ(text, c.text);
    }
    EXPECT_EQ(elementErrorText([] { Element::toString(-1); }), "element: bad element number: -1");
    EXPECT_EQ(elementErrorText([] { Element::toString(119); }), "element: bad element number: 119");
    // The form with an isotope checks the element number as well and reports it with the same
    // message.
    EXPECT_EQ(elementErrorText([] { Element::toString(119, 2); }), "element: bad element number: 119");
}

// fromString2() reports an unknown text as -1, while fromString() throws. D and T are unknown to
// both, so a text from toString() with an isotope cannot always be read back. Neither can the
// empty text of element 0.
TEST(ElementSymbols, LookupIsCaseSensitiveAndKnowsNoIsotopeLetters)
{
    struct Case
    {
        const char* text;
        int element; // -1: unknown
    };
    const Case cases[] = {
        {"Cl", 17}, {"C", 6},    {"Ca", 20}, {"Og", 118}, {"U", 92}, {"CL", -1},
        {"cl", -1}, {"D", -1},   {"T", -1},  {"Xx", -1},  {"", -1},  {"Cla", -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Element::fromString2(c.text), c.element) << c.text;
        if (c.element != -1)
            EXPECT_EQ(Element::fromString(c.text), c.element);
        else
        {
            try
            {
                Element::fromString(c.text);
                ADD_FAILURE() << c.text;
            }
            catch (const Element::Error& e)
            {
                EXPECT_EQ(std::string(e.message()), std::string("element: fromString(): element ") + c.text +
                                                        " not supported");
            }
        }
    }
}

// The forms with a 2 in their name return -1 for an unknown symbol and the others throw. The
// second character may also be given as an int, and -1 is then simply no match. The messages name
// fromString() whichever throwing form was called.
TEST(ElementSymbols, CharacterLookups)
{
    EXPECT_EQ(Element::fromChar('N'), 7);
    EXPECT_EQ(Element::fromTwoChars('N', 'a'), 11);
    EXPECT_EQ(Element::fromTwoChars2('N', 'a'), 11);
    EXPECT_EQ(Element::fromTwoChars2('N', 'x'), -1);
    EXPECT_EQ(Element::fromTwoChars2('N', static_cast<int>('e')), 10);
    EXPECT_EQ(Element::fromTwoChars2('N', -1), -1);
    EXPECT_EQ(elementErrorText([] { Element::fromChar('Q'); }), "element: fromString(): element Q not supported");
    EXPECT_EQ(elementErrorText([] { Element::fromTwoChars('Q', 'q'); }),
              "element: fromString(): element Qq not supported");
}

TEST(ElementSymbols, ReadTakesASecondLetterOnlyWhenLowerCase)
{
    struct Case
    {
        const char* input;
        int element;
        int consumed;
    };
    // The position after reading matters as much as the element, because the caller goes on from
    // there. In CO the capital O stays unread and belongs to the next atom, and C alone must cope
    // with the end of the input.
    const Case cases[] = {{"Cl2", 17, 2}, {"CO", 6, 1}, {"C", 6, 1}, {"Br", 35, 2}, {"N(", 7, 1}};
    for (const Case& c : cases)
    {
        BufferScanner scanner(c.input);
        EXPECT_EQ(Element::read(scanner), c.element) << c.input;
        EXPECT_EQ(scanner.tell(), c.consumed) << c.input;
    }
    // The small y is taken into the symbol before the lookup, so the message names Xy and not X.
    BufferScanner unknown("Xy");
    try
    {
        Element::read(unknown);
        ADD_FAILURE();
    }
    catch (const Element::Error& e)
    {
        EXPECT_STREQ(e.message(), "element: fromString(): element Xy not supported");
    }
}

TEST(ElementPeriodicTable, GroupsAndPeriods)
{
    struct Case
    {
        const char* symbol;
        int group;
        int period;
    };
    // Groups run from 1 to 8 with main and side groups folded together: copper shares group 1 with
    // sodium, and iron, cobalt and nickel are all in group 8. Lanthanides and actinides count as
    // group 3, and so do gadolinium and uranium.
    const Case cases[] = {
        {"H", 1, 1},  {"He", 8, 1}, {"Li", 1, 2}, {"Be", 2, 2}, {"B", 3, 2},  {"C", 4, 2},  {"F", 7, 2},
        {"Ne", 8, 2}, {"Na", 1, 3}, {"Al", 3, 3}, {"Cl", 7, 3}, {"Ar", 8, 3}, {"K", 1, 4},  {"Sc", 3, 4},
        {"Ti", 4, 4}, {"Mn", 7, 4}, {"Fe", 8, 4}, {"Co", 8, 4}, {"Ni", 8, 4}, {"Cu", 1, 4}, {"Zn", 2, 4},
        {"Ga", 3, 4}, {"Kr", 8, 4}, {"Y", 3, 5},  {"Pd", 8, 5}, {"Ag", 1, 5}, {"Cd", 2, 5}, {"Xe", 8, 5},
        {"Cs", 1, 6}, {"La", 3, 6}, {"Gd", 3, 6}, {"Lu", 3, 6}, {"Hf", 4, 6}, {"Pt", 8, 6}, {"Au", 1, 6},
        {"Hg", 2, 6}, {"Tl", 3, 6}, {"Rn", 8, 6}, {"Fr", 1, 7}, {"Ac", 3, 7}, {"U", 3, 7},  {"Lr", 3, 7},
        {"Rf", 4, 7}, {"Hs", 8, 7}, {"Ds", 8, 7}, {"Rg", 1, 7}, {"Cn", 2, 7}, {"Nh", 3, 7}, {"Og", 8, 7},
    };
    for (const Case& c : cases)
    {
        const int element = Element::fromString(c.symbol);
        EXPECT_EQ(Element::group(element), c.group) << c.symbol;
        EXPECT_EQ(Element::period(element), c.period) << c.symbol;
    }
    EXPECT_EQ(Element::group(0), 0);
    EXPECT_EQ(Element::period(0), 0);
}

TEST(ElementPeriodicTable, ElementClasses)
{
    // Both ends of a range belong to it, so {3, 4} covers lithium and beryllium.
    auto inRanges = [](int element, std::initializer_list<std::pair<int, int>> ranges) {
        for (const auto& r : ranges)
            if (element >= r.first && element <= r.second)
                return true;
        return false;
    };
    // The loop runs past both ends of the table because these three methods answer false for
    // numbers that are no element, unlike group() and period(), which throw.
    for (int element = -1; element <= 122; element++)
    {
        EXPECT_EQ(Element::isHalogen(element),
                  element == 9 || element == 17 || element == 35 || element == 53 || element == 85)
            << element;
        // The ranges leave out heavier main group elements such as gallium (31), tin (50) and lead
        // (82), so a false answer does not mean a nonmetal in the everyday sense.
        EXPECT_EQ(Element::isMetal(element),
                  inRanges(element, {{3, 4}, {11, 12}, {19, 30}, {37, 48}, {55, 80}, {87, 112}}))
            << element;
        EXPECT_EQ(Element::canBeAromatic(element),
                  inRanges(element, {{5, 9}, {13, 17}, {31, 35}, {49, 53}, {81, 85}}))
            << element;
    }
}

TEST(ElementValenceRules, ElectronAndOrbitalCounts)
{
    struct Case
    {
        const char* what;
        int value;
        int expected;
    };
    // The values are computed while the table is built, so an exception in one call ends the test
    // before a row is compared. The connectivity rows for B, C, N, O, F and S fit one count: with
    // no more electrons than orbitals, each electron makes a bond; otherwise it is twice the
    // orbitals less the electrons. Nitrogen has 5 electrons and 4 orbitals, so 8 - 5 = 3. Sulfur
    // with d orbitals has 9 and reaches 6, without them 8 - 6 = 2.
    const Case cases[] = {
        {"baseValence 3", Element::baseValence(3), 3},
        {"baseValence 4", Element::baseValence(4), 4},
        {"baseValence 5", Element::baseValence(5), 3},
        {"baseValence 8", Element::baseValence(8), 0},
        {"electrons He 0", Element::electrons(2, 0), 2},
        {"electrons He +1", Element::electrons(2, 1), 1},
        {"electrons Ne 0", Element::electrons(10, 0), 8},
        {"electrons N +1", Element::electrons(7, 1), 4},
        {"electrons O -1", Element::electrons(8, -1), 7},
        {"orbitals H", Element::orbitals(1, true), 1},
        {"orbitals Mg", Element::orbitals(12, true), 2},
        {"orbitals C d", Element::orbitals(6, true), 4},
        {"orbitals S d", Element::orbitals(16, true), 9},
        {"orbitals S", Element::orbitals(16, false), 4},
        {"orbitals Al d", Element::orbitals(13, true), 4},
        {"radicalElectrons none", Element::radicalElectrons(0), 0},
        {"radicalElectrons singlet", Element::radicalElectrons(1), 2},
        {"radicalElectrons doublet", Element::radicalElectrons(2), 1},
        {"radicalElectrons triplet", Element::radicalElectrons(3), 2},
        {"radicalElectrons 4", Element::radicalElectrons(4), 0},
        {"radicalOrbitals none", Element::radicalOrbitals(0), 0},
        {"radicalOrbitals doublet", Element::radicalOrbitals(2), 1},
        {"radicalOrbitals triplet", Element::radicalOrbitals(3), 1},
        {"maxConnectivity C", Element::getMaximumConnectivity(6, 0, 0, false), 4},
        {"maxConnectivity N", Element::getMaximumConnectivity(7, 0, 0, false), 3},
        {"maxConnectivity O", Element::getMaximumConnectivity(8, 0, 0, false), 2},
        {"maxConnectivity F", Element::getMaximumConnectivity(9, 0, 0, false), 1},
        {"maxConnectivity B", Element::getMaximumConnectivity(5, 0, 0, false), 3},
        {"maxConnectivity S d", Element::getMaximumConnectivity(16, 0, 0, true), 6},
        {"maxConnectivity S", Element::getMaximumConnectivity(16, 0, 0, false), 2},
        {"maxConnectivity C doublet", Element::getMaximumConnectivity(6, 0, 2, false), 3},
        {"maxConnectivity N+", Element::getMaximumConnectivity(7, 1, 0, false), 4},
        {"maxConnectivity He", Element::getMaximumConnectivity(2, 0, 0, false), 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, c.expected) << c.what;
}

TEST(ElementValenceRules, ValenceUsedWithoutHydrogens)
{
    struct Case
    {
        int element;
        int charge;
        int radical;
        int connectivity;
        int expected;
    };
    // The result is the connectivity plus the radical electrons, plus |charge| where the element's
    // rule counts it. Sulfur shows both sides: charge 1 or -1 adds nothing, but charge 2 with two
    // bonds gives 2 + 2 = 4. Boron with charge -1 stays at 4 for four bonds and goes to 5 + 1 = 6
    // for five.
    const Case cases[] = {
        {7, 1, 0, 4, 4},   // group 5 with charge 1: the charge is not added
        {8, -1, 0, 1, 2},  // oxygen anion adds |charge|
        {8, 1, 0, 3, 3},   // oxonium does not
        {52, 1, 0, 2, 3},  // tellurium always adds the charge
        {16, 1, 0, 3, 3},  // sulfonium does not
        {16, -1, 0, 1, 1},
        {16, 2, 0, 2, 4},
        {5, -1, 0, 4, 4},  // borate up to four
        {5, -1, 0, 5, 6},
        {13, -1, 2, 3, 4}, // doublet radical adds one
        {6, 0, 1, 2, 4},   // singlet adds two
        {17, 1, 0, 2, 2},
        {9, 1, 0, 0, 1},   // fluorine is not among the halogens that skip the charge
        {15, 2, 0, 1, 1},
        {23, 1, 0, 1, 1},  // vanadium is group 5 too
        {6, -1, 0, 3, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Element::calcValenceMinusHyd(c.element, c.charge, c.radical, c.connectivity), c.expected)
            << c.element << " " << c.charge << " " << c.radical << " " << c.connectivity;
}

TEST(ElementValenceRules, ValenceOfAromaticAtoms)
{
    struct Case
    {
        int element;
        int charge;
        int aromaticBonds;
        int minConnectivity;
        int expected;
    };
    // -1 means that no valence fits, as for iron or for boron with three aromatic bonds. Neutral
    // sulfur with two aromatic bonds steps up with the connectivity it must hold: 2 for two, 4 for
    // three or four, and 6 as the top, even when 9 is asked for.
    const Case cases[] = {
        {6, 0, 2, 3, 4},   {6, -1, 2, 2, 4},  {7, 1, 2, 3, 4},   {7, 0, 2, 3, 3},   {7, -1, 2, 2, 3},
        {8, 1, 2, 3, 3},   {8, 0, 2, 2, 2},   {16, 0, 2, 2, 2},  {16, 0, 2, 3, 4},  {16, 0, 2, 4, 4},
        {16, 0, 2, 9, 6},  {16, 0, 3, 0, 4},  {16, 0, 4, 4, 4},  {16, 0, 4, 5, 6},  {16, 2, 2, 2, -1},
        {16, 1, 2, 2, 3},  {16, 1, 2, 5, -1}, {15, 0, 2, 2, 3},  {15, 0, 2, 4, 5},  {15, 0, 3, 4, -1},
        {15, -1, 2, 2, 2}, {34, 1, 2, 3, 3},  {33, 0, 2, 3, 3},  {52, 0, 2, 2, 3},  {52, 1, 2, 3, 3},
        {5, -1, 2, 3, 3},  {5, 0, 2, 3, 3},   {5, 0, 3, 3, -1},  {14, 1, 2, 3, 4},  {26, 0, 2, 2, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Element::calcValenceOfAromaticAtom(c.element, c.charge, c.aromaticBonds, c.minConnectivity),
                  c.expected)
            << c.element << " " << c.charge << " " << c.aromaticBonds << " " << c.minConnectivity;
}

TEST(ElementValenceRules, OuterElectrons)
{
    struct Case
    {
        const char* symbol;
        int electrons;
    };
    // Unlike group(), the count goes on past 8: nickel, palladium and platinum have 10, and the
    // lanthanides climb from 3 for lanthanum to 15 for thulium (69 - 54) before ytterbium starts
    // again at 2.
    const Case cases[] = {
        {"H", 1},   {"He", 2},  {"Li", 1},  {"Be", 2},  {"B", 3},   {"C", 4},   {"Ne", 8},  {"Sc", 3},
        {"Fe", 8},  {"Ni", 10}, {"Cu", 1},  {"Zn", 2},  {"Ga", 3},  {"Pd", 10}, {"La", 3},  {"Ce", 4},
        {"Tm", 15}, {"Yb", 2},  {"Lu", 3},  {"Hf", 4},  {"Pt", 10}, {"Tl", 3},  {"Rn", 8},  {"Ac", 3},
        {"Th", 4},  {"Md", 15}, {"No", 2},  {"Lr", 3},  {"Rf", 4},  {"Ds", 10}, {"Nh", 3},  {"Og", 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Element::getNumOuterElectrons(Element::fromString(c.symbol)), c.electrons) << c.symbol;
    EXPECT_EQ(Element::getNumOuterElectrons(0), 0);
    // A number outside the table gives Element::Error here, not the std::out_of_range that group()
    // and period() throw.
    EXPECT_EQ(elementErrorText([] { Element::getNumOuterElectrons(119); }),
              "element: element number 119 out of valid range for outer electrons");
    EXPECT_EQ(elementErrorText([] { Element::getNumOuterElectrons(-1); }),
              "element: element number -1 out of valid range for outer electrons");
}

namespace
{
    // A callback that supplies the mode for calls that name none. The next test installs it.
    ValenceMode biovia2017Provider()
    {
        return ValenceMode::BIOVIA_2017;
    }
}

TEST(ElementValenceRules, CalcValenceChoosesTheRuleSet)
{
    // Neutral magnesium with one bond: impossible by the default rules, taken as drawn by
    // the 2017 rules.
    int valence = -1;
    int hydrogens = -1;
    bool failed = false;
    // With these arguments a failed calculation comes back as false and sets the flag instead of
    // throwing.
    EXPECT_FALSE(Element::calcValence(12, 0, 0, 1, valence, hydrogens, false, &failed));
    EXPECT_TRUE(failed);
    EXPECT_TRUE(Element::calcValence(12, 0, 0, 1, valence, hydrogens, false, &failed, ValenceMode::BIOVIA_2017));
    // The flag was true from the call before, so this shows that a successful call clears it.
    EXPECT_FALSE(failed);
    EXPECT_EQ(valence, 1);
    // A mode outside the enumeration is refused, not treated as the 2017 rules, which would have
    // accepted this atom. The flag pointer may be null.
    EXPECT_FALSE(Element::calcValence(12, 0, 0, 1, valence, hydrogens, false, nullptr, static_cast<ValenceMode>(7)));

    // From here on the default mode is changed for the whole process. A mode given in the call
    // still wins over the provider, as the second call shows.
    Element::setDefaultValenceModeProvider(biovia2017Provider);
    EXPECT_TRUE(Element::calcValence(12, 0, 0, 1, valence, hydrogens, false));
    EXPECT_FALSE(Element::calcValence(12, 0, 0, 1, valence, hydrogens, false, nullptr, ValenceMode::DEFAULT));
    // A null provider brings back the built-in default. Without this line later tests that name no
    // mode would run under the 2017 rules.
    Element::setDefaultValenceModeProvider(nullptr);
    EXPECT_FALSE(Element::calcValence(12, 0, 0, 1, valence, hydrogens, false));
}

TEST(ElementValenceRules, CalcValenceResultRecordsTheOutcome)
{
    struct Case
    {
        int element;
        int charge;
        int radical;
        int connectivity;
        ValenceMode mode;
        ValenceResult expected;
    };
    // On success the hydrogens fill the valence: carbon with three bonds gets 4 - 3 = 1. On
    // failure the valence is the connectivity as given and the hydrogens are 0, so carbon with
    // five bonds reports 5 and 0 with failed set.
    const Case cases[] = {
        {6, 0, 0, 3, ValenceMode::DEFAULT, {4, 1, true, false}},
        {6, 0, 0, 5, ValenceMode::DEFAULT, {5, 0, false, true}},
        {12, 0, 0, 1, ValenceMode::DEFAULT, {1, 0, false, true}},
        {12, 0, 0, 1, ValenceMode::BIOVIA_2017, {1, 0, true, false}},
        {7, 1, 0, 4, ValenceMode::DEFAULT, {4, 0, true, false}},
    };
    for (const Case& c : cases)
    {
        const ValenceResult r = Element::calcValenceResult(c.element, c.charge, c.radical, c.connectivity, c.mode);
        EXPECT_EQ(r.valence, c.expected.valence);
        EXPECT_EQ(r.hydrogens, c.expected.hydrogens);
        EXPECT_EQ(r.valid, c.expected.valid);
        EXPECT_EQ(r.failed, c.expected.failed);
    }
    // A result that no calculation has filled is neither valid nor failed, so valid being false
    // does not by itself mean that a calculation failed.
    const ValenceResult zero;
    EXPECT_EQ(zero.valence, 0);
    EXPECT_EQ(zero.hydrogens, 0);
    EXPECT_FALSE(zero.valid);
    EXPECT_FALSE(zero.failed);
}
