// Substructure search answers on small queries and targets: recursive SMARTS, hydrogens of
// every kind, component groups, stereo, charges and the ring, degree and connectivity
// primitives. Each row also proves the target unchanged by the search.

#include <gtest/gtest.h>

#include "substructure_test_support.h"

using namespace velmor;
using namespace substructure_test;

namespace
{
    struct Case
    {
        const char* query;
        bool smarts;
        const char* target;
        bool found;
        int unique;
    };

    const Case cases[] = {
        // plain chains and rings
        {"C", true, "C", true, 1},
        {"CC", true, "CCC", true, 2},
        {"CCC", true, "CC", false, 0},
        {"c1ccccc1", true, "c1ccccc1", true, 1},
        {"C1=CC=CC=C1", false, "c1ccccc1", true, 1},
        {"c1ccccc1", false, "C1=CC=CC=C1", true, 1},
        {"C1CCCCC1", false, "c1ccccc1", false, 0},
        // recursive SMARTS, nested too
        {"[$(CO)]", true, "CCO", true, 1},
        {"[$(C=O)]N", true, "CC(=O)N", true, 1},
        {"[$(C=O)]N", true, "CC(O)N", false, 0},
        {"[$([$(CO)]C)]", true, "CCO", true, 1},
        {"[C;!$(C=O)]", true, "CC(=O)C", true, 2},
        {"[$([#6][H])]", true, "C", true, 1},
        {"[$([#6][H])]", true, "ClC(Cl)(Cl)Cl", false, 0},
        // explicit hydrogens in the query
        {"[CH3]", true, "CC", true, 2},
        {"[H]C(Cl)(Cl)Cl", false, "ClC(Cl)(Cl)Cl", false, 0},
        {"[H]C(Cl)(Cl)Cl", false, "ClC(Cl)Cl", true, 1},
        // an atom that may be hydrogen, its element not fixed, unfolds the target's hydrogens
        {"[#1,#6]C", true, "C", true, 4},
        {"[#1,#6]C", true, "CC", true, 7},
        {"*C", true, "C", false, 0},
        {"*C", true, "CC", true, 1},
        {"[#1]", true, "C", true, 4},
        // a hydrogen on a stereocentre is an atom: H first, then C, N, O is C[C@@H](N)O
        {"[H][C@](C)(N)O", false, "C[C@@H](N)O", true, 1},
        {"[H][C@](C)(N)O", false, "C[C@H](N)O", false, 0},
        {"[H][C@](C)(N)O", false, "CC(N)O", false, 0},
        // isotopic hydrogen stays an atom and needs an explicit one in the target
        {"[2H]C", false, "[2H]C", true, 1},
        {"[2H]C", false, "CC", false, 0},
        // bridging hydrogen is kept and does not unfold the target
        {"B1[H]B[H]1", false, "[BH2]1[H][BH2][H]1", true, 1},
        {"B1[H]B[H]1", false, "B1BB1", false, 0},
        {"B[H]B", false, "[BH2]1[H][BH2][H]1", true, 2},
        // H2 keeps both atoms
        {"[H][H]", false, "[H][H]", true, 1},
        {"[H][H]", false, "C", false, 0},
        // component-level groups
        {"(C).(C)", true, "CC", false, 0},
        {"(C).(C)", true, "C.C", true, 1},
        {"(C.C)", true, "CC", true, 1},
        {"(C.C)", true, "C.C", false, 0},
        {"C.C", true, "CC", true, 1},
        // tetrahedral stereo
        {"C[C@H](N)O", false, "C[C@H](N)O", true, 1},
        {"C[C@H](N)O", false, "C[C@@H](N)O", false, 0},
        {"C[C@H](N)O", false, "CC(N)O", false, 0},
        {"CC(N)O", false, "C[C@@H](N)O", true, 1},
        // cis-trans
        {"F/C=C/F", false, "F/C=C/F", true, 1},
        {"F/C=C/F", false, "F/C=C\\F", false, 0},
        {"FC=CF", false, "F/C=C\\F", true, 1},
        {"F/C=C/F", false, "FC=CF", false, 0},
        // charges
        {"[N+]", true, "C[N+](C)(C)C", true, 1},
        {"[N+]", true, "CN", false, 0},
        {"[O-]C=O", true, "CC(=O)[O-]", true, 1},
        {"[#7;+0]", true, "C[N+](C)(C)C", false, 0},
        // ring, degree and connectivity primitives
        {"[R]", true, "CC", false, 0},
        {"[r6]", true, "C1CCCCC1", true, 6},
        {"[r6]", true, "C1CCCC1", false, 0},
        {"[D3]", true, "CC(C)C", true, 1},
        {"[X4]", true, "C", true, 1},
        {"[X2]", true, "C=C", false, 0},
        {"[X3]", true, "C=C", true, 2},
        // an isolated atom that may be hydrogen unfolds the target's hydrogens
        {"[!#6]", true, "C", true, 4},
        {"[!#6;!#1]", true, "C", false, 0},
        {"[R2]", true, "c1ccc2ccccc2c1", true, 2},
        {"[x3]", true, "c1ccc2ccccc2c1", true, 2},
        {"C@C", true, "C1CC1C", true, 3},
        {"C!@C", true, "C1CC1C", true, 1},
        {"[v4]", true, "CN", true, 1},
        {"[C;h3]", true, "CN", true, 1},
        {"[h3]", true, "CN", false, 0},
    };
}

TEST(SubstructureMatcher, AnswersTheCaseTable)
{
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.query) + " in " + c.target);
        auto query = loadQuery(c.query, c.smarts);
        auto target = loadTarget(c.target);
        const Snapshot before = snapshot(*target);
        const Answer answer = search(*query, *target);
        EXPECT_EQ(answer.found, c.found);
        EXPECT_EQ(answer.unique, c.unique);
        EXPECT_TRUE(snapshot(*target) == before) << "target changed";
    }
}
