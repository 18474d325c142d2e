// Aromaticity perception of query molecules: definite and possible aromatic bonds, and
// R-group fragments perceived through their R-site.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"
#include "search/query_molecule_aromatizer.h"

using namespace velmor;

namespace
{
    // Atom ends are positions in the element list given to build, which works because a new
    // molecule numbers its atoms from 0 in the order they are added.
    struct BondInput
    {
        int beg;
        int end;
        int order; // -1: any order
    };

    // Atoms go in before bonds, since a bond names its ends by atom index. An order of -1 becomes
    // a bond with no constraint at all, so its order stays open; other values go through the
    // overload that takes a fixed order.
    void build(QueryMolecule& q, const std::vector<int>& elements, const std::vector<BondInput>& bonds)
    {
        for (int element : elements)
            q.addAtom(element);
        for (const BondInput& b : bonds)
        {
            if (b.order == -1)
                q.addBond(b.beg, b.end, std::make_unique<QueryMolecule::Bond>());
            else
                q.addBond(b.beg, b.end, b.order);
        }
    }

    struct Case
    {
        const char* name;
        std::vector<int> elements;
        std::vector<BondInput> bonds;
        int definite;     // bonds narrowed to aromatic order
        // Includes the definite bonds, so benzene has 6 here as well as 6 above.
        int possible;     // bonds flagged as possibly aromatic
    };

    // Bond i joins atoms i and i + 1, and the last bond closes the ring from 5 to 0.
    std::vector<BondInput> sixRing(int o0, int o1, int o2, int o3, int o4, int o5)
    {
        return {{0, 1, o0}, {1, 2, o1}, {2, 3, o2}, {3, 4, o3}, {4, 5, o4}, {5, 0, o5}};
    }

    // One open bond is enough to keep a ring from being definite: with -1 on bond 0-1 the other
    // five orders still alternate, so all 6 bonds are possible and none is narrowed.
    const Case cases[] = {
        {"benzene", {6, 6, 6, 6, 6, 6}, sixRing(2, 1, 2, 1, 2, 1), 6, 6},
        {"pyridine", {6, 6, 6, 7, 6, 6}, sixRing(2, 1, 2, 1, 2, 1), 6, 6},
        {"cyclohexane", {6, 6, 6, 6, 6, 6}, sixRing(1, 1, 1, 1, 1, 1), 0, 0},
        {"ring with any-order bonds may be aromatic only", {6, 6, 6, 6, 6, 6}, sixRing(-1, 1, 2, 1, 2, 1), 0, 6},
        {"cyclobutadiene", {6, 6, 6, 6}, {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}, {3, 0, 1}}, 0, 0},
    };
}

TEST(QueryAromatizerTest, DefiniteAndPossibleAromaticBonds)
{
    for (const Case& c : cases)
    {
        QueryMolecule q;
        build(q, c.elements, c.bonds);
        q.aromatize(AromaticityOptions());
        int definite = 0;
        int possible = 0;
        for (int e = q.edgeBegin(); e != q.edgeEnd(); e = q.edgeNext(e))
        {
            definite += q.getBondOrder(e) == 4 ? 1 : 0;
            possible += q.aromaticity.canBeAromatic(e) ? 1 : 0;
        }
        EXPECT_EQ(c.definite, definite) << c.name;
        EXPECT_EQ(c.possible, possible) << c.name;
    }
}

TEST(QueryAromatizerTest, RGroupRingClosedThroughTheSiteIsOnlyPossiblyAromatic)
{
    // Main query: C-R1. Fragment of R1: C=C-C=C-N with attachment points on both ends, so
    // that the ring closes only through the R-site.
    QueryMolecule q;
    const int carbon = q.addAtom(6);
    const int site = q.addAtom(Molecule::ELEM_RSITE);
    q.allowRGroupOnRSite(site, 1);
    q.addBond(carbon, site, 1);
    // The fragment is held by reference, so the checks at the end see what the aromatizer did to
    // the molecule inside the R-group.
    QueryMolecule& fragment =
        q.rgroups.getRGroup(1).addFragment(BaseMolecule::poolFactoryLike(q)).asQueryMolecule();
    build(fragment, {6, 6, 6, 6, 7}, {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}, {3, 4, 1}});
    // Point 1 sits on atom 0 and point 2 on atom 4, so the R-site completes a ring of six: five
    // fragment atoms plus the site.
    fragment.addAttachmentPoint(1, 0);
    fragment.addAttachmentPoint(2, 4);

    EXPECT_TRUE(QueryMoleculeAromatizer::aromatizeBonds(q, AromaticityOptions()));
    EXPECT_EQ(5, fragment.vertexCount()) << "the temporary R-site is removed";
    EXPECT_EQ(4, fragment.edgeCount());
    for (int e = fragment.edgeBegin(); e != fragment.edgeEnd(); e = fragment.edgeNext(e))
    {
        EXPECT_TRUE(fragment.aromaticity.canBeAromatic(e)) << e;
        // Order 4 would make the bond definite; here only the possibility may be recorded.
        EXPECT_NE(4, fragment.getBondOrder(e)) << e;
    }
}

TEST(QueryAromatizerTest, PiLabelRanges)
{
    struct RangeCase
    {
        const char* name;
        int method;
        int atom;
        int min;
        int max;
    };
    // Pyrrole-like ring N(H)-C=C-C=C with a terminal R-site on the nitrogen's neighbour.
    QueryMolecule q;
    // Atom 5 hangs from atom 1 by a triple bond, so atom 1 holds that and the double bond to atom
    // 2, and gets the range -1 to -1. Atom 2 has one double bond and gives 1 to 1; the nitrogen
    // has only single bonds and gives 2 to 2.
    build(q, {7, 6, 6, 6, 6, 6}, {{0, 1, 1}, {1, 2, 2}, {2, 3, 1}, {3, 4, 2}, {4, 0, 1}, {1, 5, 3}});
    const RangeCase rangeCases[] = {
        {"pyrrole nitrogen", 0, 0, 2, 2},
        {"ring carbon with a double bond", 0, 2, 1, 1},
        {"carbon with a triple bond", 0, 1, -1, -1},
    };
    for (const RangeCase& c : rangeCases)
    {
        AromaticityOptions options;
        options.method = c.method;
        QueryMoleculeAromatizer aromatizer(q, options);
        const QueryMoleculeAromatizer::PiLabelRange range = aromatizer.getPiLabelRange(c.atom);
        EXPECT_EQ(c.min, range.min) << c.name;
        EXPECT_EQ(c.max, range.max) << c.name;
    }
}
