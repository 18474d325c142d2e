// MoleculeExactSubstructureMatcher: a plain molecule found inside a larger one under the
// exact atom and bond rules, the count pre-checks and the walk over further occurrences.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "../formats/formats_test_support.h"
#include "molecule/molecule.h"
#include "search/molecule_exact_substructure_matcher.h"

using namespace velmor;
using formats_test_support::loadSmiles;

namespace
{
    // Number of embeddings found by find and then findNext until it fails; -1 when find fails.
    int countOccurrences(const std::string& query, const std::string& target, int flags)
    {
        Molecule q;
        Molecule t;
        loadSmiles(query, q);
        loadSmiles(target, t);
        MoleculeExactSubstructureMatcher matcher(q, t);
        matcher.conditionFlags = flags;
        if (!matcher.find())
            return -1;
        int count = 1;
        while (matcher.findNext())
            count++;
        return count;
    }
}

TEST(ExactSubstructureMatcherTest, FindsTemplatesUnderExactRules)
{
    struct Case
    {
        const char* query;
        const char* target;
        int flags;
        int occurrences;
    };
    const Case cases[] = {
        // Without FRA a fragment inside a larger component is found.
        {"CO", "CCO", 7, 1},
        {"CC(=O)O", "CC(=O)OCC", 7, 1},
        // Under FRA the component sizes must agree.
        {"CO", "CCO", 15, -1},
        {"CO", "CO.CC", 15, 1},
        {"CO.CC", "CO", 15, -1},
        // Fewer target components than query components fails at once.
        {"C.O", "CO", 7, -1},
        {"C.O", "C.O.N", 7, 1},
        // Explicit hydrogens on carbon are implied on both sides.
        {"[H]C([H])([H])O", "CCO", 7, 1},
        {"CO", "[H]OCC", 7, 1},
        // Atom rules of the exact matcher.
        {"C[O-]", "CCO", 7, -1},
        {"C[O-]", "CCO", 0, 1},
        {"C=O", "CCO", 7, -1},
        {"C=O", "CCO", 0, 1},
        {"[13CH3]O", "CCO", 7, -1},
        {"[13CH3]O", "CCO", 5, 1},
        // Stereo configurations under STE.
        {"C[C@H](O)Cl", "C[C@@H](O)Cl", 7, -1},
        {"C[C@H](O)Cl", "C[C@H](O)Cl", 7, 1},
        {"F/C=C/F", "F/C=C\\F", 7, -1},
        {"F/C=C/F", "F/C=C\\F", 3, 2},
        // A target stereocentre outside the template does not stand in the way.
        {"OCC", "OCC[C@H](N)Cl", 7, 1},
        {"N[C@H](Cl)C", "OCC[C@H](N)Cl", 7, 1},
        {"N[C@@H](Cl)C", "OCC[C@H](N)Cl", 7, -1},
        // Every occurrence is walked: a C-C bond in propane two ways, twice.
        {"CC", "CCC", 7, 4},
        {"C1CC1", "C1CC1", 7, 6},
        {"N", "CC", 7, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.query) + " in " + c.target + " flags " + std::to_string(c.flags));
        EXPECT_EQ(countOccurrences(c.query, c.target, c.flags), c.occurrences);
    }
}

TEST(ExactSubstructureMatcherTest, ConstructorDefaultComparesEverythingWithoutFailing)
{
    struct Case
    {
        const char* query;
        const char* target;
        bool found;
    };
    const Case cases[] = {
        {"CO", "CO.[Na+]", true},
        {"CO", "CCO", false},
        {"[2H]CO", "[2H]CO.O", true},
        {"[2H]CO", "CO", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.query) + " in " + c.target);
        Molecule q;
        Molecule t;
        loadSmiles(c.query, q);
        loadSmiles(c.target, t);
        MoleculeExactSubstructureMatcher matcher(q, t);
        EXPECT_EQ(matcher.find(), c.found);
    }
}

TEST(ExactSubstructureMatcherTest, SkipsIgnoredTargetAtomsAndMapsTheRest)
{
    Molecule q;
    Molecule t;
    loadSmiles("CO", q);
    loadSmiles("OCCO", t);
    MoleculeExactSubstructureMatcher matcher(q, t);
    matcher.conditionFlags = 7;
    matcher.ignoreTargetAtom(0);
    ASSERT_TRUE(matcher.find());
    const int* map = matcher.getQueryMapping();
    EXPECT_EQ(map[0], 2);
    EXPECT_EQ(map[1], 3);
    EXPECT_EQ(matcher.getTargetMapping()[0], EmbeddingEnumerator::IGNORED);
    EXPECT_FALSE(matcher.findNext());
    EXPECT_FALSE(matcher.findNext());
}

TEST(ExactSubstructureMatcherTest, FindNextWithoutSearchReturnsFalse)
{
    Molecule q;
    Molecule t;
    loadSmiles("C.O", q);
    loadSmiles("CO", t);
    MoleculeExactSubstructureMatcher matcher(q, t);
    matcher.conditionFlags = 7;
    EXPECT_FALSE(matcher.find());
    EXPECT_FALSE(matcher.findNext());
}
