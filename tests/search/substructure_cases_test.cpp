// Substructure search answers on small queries and targets: recursive SMARTS, hydrogens of
// every kind, component groups, stereo, charges and the ring, degree and connectivity
// primitives. Each row also proves the target unchanged by the search.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/buffer_scanner.h"
#include "formats/molfile_loader.h"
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
        // a direction mark on a ring opened at an aromatic atom leaves the ring bond open
        {"Cc/1ccccc1", false, "Cc1ccccc1", true, 1},
        {"Cc/1ccccc1", false, "c1ccccc1", false, 0},
        {"c/1ccc2ccccc2c1", false, "Cc1ccc2ccccc2c1", true, 1},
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

namespace
{
    // A two-atom V2000 query: a carbon bonded to atom 2 through a bond of the given type,
    // with extra property lines.
    std::string twoAtomMolfile(const char* second, int bondType, const char* properties, int topology = 0)
    {
        std::string text = "\n  query\n\n";
        text += "  2  1  0  0  0  0  0  0  0  0999 V2000\n";
        text += "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n";
        char line[128];
        std::snprintf(line, sizeof(line), "    1.5000    0.0000    0.0000 %-3s 0  0  0  0  0  0  0  0  0  0  0  0\n",
                      second);
        text += line;
        std::snprintf(line, sizeof(line), "  1  2  %d  0  0  %d  0\n", bondType, topology);
        text += line;
        text += properties;
        text += "M  END\n";
        return text;
    }
}

TEST(SubstructureMatcher, AnswersMolfileQueries)
{
    struct MolfileCase
    {
        const char* name;
        std::string molfile;
        const char* target;
        bool found;
        int unique;
    };
    const MolfileCase cases[] = {
        {"atom list N or O", twoAtomMolfile("L", 1, "M  ALS   2  2 F N   O   \n"), "CCO.CN", true, 2},
        {"atom list N or O, none there", twoAtomMolfile("L", 1, "M  ALS   2  2 F N   O   \n"), "CCCl", false, 0},
        // a negated list may be hydrogen: the chlorine and both hydrogens of the carbon
        {"negated atom list", twoAtomMolfile("L", 1, "M  ALS   2  2 T N   O   \n"), "OCCl", true, 3},
        {"any bond", twoAtomMolfile("O", 8, ""), "C=O", true, 1},
        {"double bond", twoAtomMolfile("O", 2, ""), "CO", false, 0},
        {"single or double bond", twoAtomMolfile("O", 5, ""), "CO.C=O", true, 2},
        {"charged atom", twoAtomMolfile("N", 1, "M  CHG  1   2   1\n"), "C[N+](C)(C)C.CN", true, 4},
        {"ring bond on a chain", twoAtomMolfile("C", 1, "", 1), "CCC", false, 0},
        {"ring bond on a ring", twoAtomMolfile("C", 1, "", 1), "C1CC1C", true, 3},
        {"chain bond", twoAtomMolfile("C", 1, "", 2), "C1CC1C", true, 1},
    };
    for (const MolfileCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        QueryMolecule query;
        BufferScanner scanner(c.molfile.c_str());
        MolfileLoader loader(scanner);
        loader.loadQueryMolecule(query);
        query.aromatize(AromaticityOptions());
        auto target = loadTarget(c.target);
        const Snapshot before = snapshot(*target);
        const Answer answer = search(query, *target);
        EXPECT_EQ(answer.found, c.found);
        EXPECT_EQ(answer.unique, c.unique);
        EXPECT_TRUE(snapshot(*target) == before);
    }
}
