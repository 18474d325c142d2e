// MoleculeLayout and the layout entry on small molecules: arrangement of components,
// argument errors, straight sp centres, stereo sides, bond indices with gaps, cancellation,
// the multiple-group collapse of the working copy, and a memo of ring drawings.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/cancellation_handler.h"
#include "graph/filter.h"
#include "formats/smiles_loader.h"
#include "layout/molecule_layout.h"
#include "layout/molecule_layout_graph_simple.h"
#include "layout/ring_drawing_memo.h"
#include "layout_metrics.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"

using namespace velmor;

namespace
{
    // Atoms are numbered in the order of the text, and the tests below rely on it when they name
    // atoms by index: in "COCOCOCN" the nitrogen is atom 7.
    void load(const char* smiles, Molecule& mol)
    {
        BufferScanner scanner(smiles);
        SmilesLoader loader(scanner);
        loader.loadMolecule(mol);
    }

    Vec2f at(Molecule& mol, int a)
    {
        return Vec2f(mol.getAtomXyz(a).x, mol.getAtomXyz(a).y);
    }

    // Reports cancellation from the very first query, so a layout stops at the first point where
    // it asks. Its message must reappear at the end of the error text.
    class FiringHandler : public CancellationHandler
    {
    public:
        bool isCancelled() override
        {
            return true;
        }
        const char* cancelledRequestMessage() override
        {
            return "timed out";
        }
    };
}

TEST(MoleculeLayout, ArrangesSeparateAtomsInAGridOfClusters)
{
    struct Case
    {
        bool spacing;
        std::vector<Vec2f> expected;
    };
    // With spacing, the first box spans 0 to 1 and its atom sits in the middle at 0.5. The next
    // box starts at 1 + 1 = 2, so its atom lies at 2.5; the same sum applies to the row above.
    const Case cases[] = {
        // Three clusters, two columns; boxes of zero width 2.0 apart, the third row 2.0 up.
        {false, {Vec2f(0, 0), Vec2f(2, 0), Vec2f(0, 2)}},
        // Spacing (1, 1): every box is widened to 1 x 1 and boxes sit 1.0 apart.
        {true, {Vec2f(0.5f, 0.5f), Vec2f(2.5f, 0.5f), Vec2f(0.5f, 2.5f)}},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        load("C.N.O", mol);
        MoleculeLayout layout(mol, false);
        if (c.spacing)
        {
            // The vector is accompanied by a flag, so a spacing of zero can be told apart from no
            // spacing given.
            layout.has_component_spacing = true;
            layout.component_spacing = Vec2f(1, 1);
        }
        layout.make();
        for (int a = 0; a < 3; a++)
        {
            EXPECT_NEAR(at(mol, a).x, c.expected[a].x, 1e-5) << c.spacing << " atom " << a;
            EXPECT_NEAR(at(mol, a).y, c.expected[a].y, 1e-5) << c.spacing << " atom " << a;
        }
    }
}

TEST(MoleculeLayout, RejectsAZeroBondLengthButNotAnEmptyMolecule)
{
    struct Case
    {
        const char* smiles;
        float bond_length;
        bool fails;
    };
    // The limit is a small threshold, not an exact zero: 1e-7 is refused as well. A single atom is
    // refused too, although it has no bond to draw.
    const Case cases[] = {
        {"", 0.0f, false},
        {"C", 0.0f, true},
        {"CC", 1e-7f, true},
        {"CC", 1.5f, false},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        // With an empty text the loader is skipped and the molecule stays without atoms.
        if (c.smiles[0] != 0)
            load(c.smiles, mol);
        MoleculeLayout layout(mol, false);
        layout.bond_length = c.bond_length;
        if (c.fails)
        {
            try
            {
                layout.make();
                ADD_FAILURE() << c.smiles;
            }
            catch (const MoleculeLayoutGraph::Error& e)
            {
                EXPECT_STREQ(e.message(), "layout_graph: zero bond length");
            }
        }
        else
            EXPECT_NO_THROW(layout.make()) << c.smiles;
    }
}

TEST(MoleculeLayout, DrawsBondsOfTheRequestedLengthWithoutCrossings)
{
    struct Case
    {
        const char* smiles;
        float bond_length;
    };
    // The set covers a chain, a single ring, fused rings, rings joined by a bond, and two rings
    // sharing one atom. One case uses length 1.5 to show that the drawing scales.
    const Case cases[] = {
        {"CCCCCC", 1.0f},
        {"C1CCCCC1", 1.0f},
        {"c1ccc2ccccc2c1", 1.0f},
        {"C1CCC2CCCC2C1", 1.0f},
        {"c1ccccc1-c1ccccc1", 1.5f},
        {"C1CCC11CCCC1", 1.0f},
        {"CC(C)(C)C(=O)Nc1ccc(O)cc1", 1.0f},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        load(c.smiles, mol);
        MoleculeLayout layout(mol, false);
        layout.bond_length = c.bond_length;
        layout.make();
        // The limits scale with the requested length: for 1.5 a bond may measure 1.485 to 1.515,
        // and atoms without a bond must be at least about 0.75 apart.
        EXPECT_TRUE(layout_metrics::bondLengthsWithin(mol, 0.99f * c.bond_length, 1.01f * c.bond_length)) << c.smiles;
        EXPECT_FALSE(layout_metrics::hasCrossingBonds(mol)) << c.smiles;
        EXPECT_FALSE(layout_metrics::hasCloseAtoms(mol, 0.5f * c.bond_length, false)) << c.smiles;
    }
}

TEST(MoleculeLayout, KeepsSpCentresStraightAndStereoBondsOnTheirSides)
{
    // The slashes fix the sides of a double bond: "C/C=C/C" has its end carbons on opposite sides,
    // and "C/C=C\\C", with the backslash escaped for C++, has them on the same side.
    const char* cases[] = {
        "CC#CC", "C=C=C", "CC#CC#CC", "C/C=C/C", "C/C=C\\C", "F/C=C/C=C/Cl", "OC(=O)/C=C\\C(=O)O", "N#CC/C=C/CC#N",
    };
    for (const char* smiles : cases)
    {
        Molecule mol;
        load(smiles, mol);
        MoleculeLayout layout(mol, false);
        layout.make();
        // Both measures count offenders, so zero means that the triple bonds and cumulated double
        // bonds are straight within one degree and the drawn sides agree with the stored parities.
        EXPECT_EQ(layout_metrics::bentSpCentres(mol, 1.0f), 0) << smiles;
        EXPECT_EQ(layout_metrics::wrongCisTrans(mol), 0) << smiles;
    }
}

TEST(MoleculeLayout, ReadsBondsThroughTheirIndicesWhenBondIndicesHaveGaps)
{
    // Removing a bond leaves a gap in the bond indices; the triple bond and the double
    // bond with its stored parity must still be found behind their edges.
    struct Case
    {
        const char* smiles;
        int removed_bond;
    };
    // In the first case bond 0 is removed and the triple bond keeps index 2, although it is now
    // the second bond present. Code that used an edge's position as a bond index would read its
    // neighbour instead.
    const Case cases[] = {
        {"CC.CC#CC", 0},
        {"OO.F/C=C/F", 0},
        {"CCO.F/C=C\\C#CC", 1},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        load(c.smiles, mol);
        // The removal also splits a component, leaving single atoms to be arranged beside the part
        // under test.
        mol.removeBond(c.removed_bond);
        MoleculeLayout layout(mol, false);
        layout.make();
        EXPECT_EQ(layout_metrics::bentSpCentres(mol, 1.0f), 0) << c.smiles;
        EXPECT_EQ(layout_metrics::wrongCisTrans(mol), 0) << c.smiles;
        EXPECT_TRUE(layout_metrics::allFinite(mol));
    }
}

TEST(MoleculeLayout, StopsWithTheHandlersMessageWhenCancelled)
{
    // A chain, a ring with a tail and a bridged ring system, so that cancellation is tried on
    // different kinds of structure.
    const char* cases[] = {"CCCC", "c1ccccc1CC", "C1CC2CCC1C2"};
    for (const char* smiles : cases)
    {
        Molecule mol;
        load(smiles, mol);
        // The layout receives a pointer to the handler, so the handler is declared first and
        // outlives it.
        FiringHandler handler;
        MoleculeLayout layout(mol, false);
        layout.setCancellationHandler(&handler);
        try
        {
            layout.make();
            ADD_FAILURE() << smiles;
        }
        catch (const MoleculeLayoutGraph::Error& e)
        {
            // The text joins the graph's own prefix with the handler's message, so callers can see
            // the reason for the stop.
            EXPECT_STREQ(e.message(), "layout_graph: Molecule layout has been cancelled: timed out") << smiles;
        }
    }
}

TEST(MoleculeLayout, GivesEveryAtomOfACollapsedRepetitionItsKeptCounterpartsPosition)
{
    // C-[O-C]3-N: the multiple group holds three copies of (O, C); the layout runs on the
    // collapsed copy C-O-C-N and the removed copies take their counterparts' positions.
    Molecule mol;
    load("COCOCOCN", mol);
    // The group is created with the multiple type, which is what makes the downcast on the next
    // line valid.
    const int g = mol.sgroups.addSGroup(SGroup::SG_TYPE_MUL);
    MultipleGroup& mg = static_cast<MultipleGroup&>(mol.sgroups.getSGroup(g));
    // The group lists all six repeated atoms, and the parent atoms 1 and 2 mark the copy that is
    // kept: 2 * 3 = 6.
    for (int a = 1; a <= 6; a++)
        mg.atoms.push(a);
    mg.parent_atoms.push(1);
    mg.parent_atoms.push(2);
    mg.multiplier.set(3);

    MoleculeLayout layout(mol, false);
    layout.make();
    // The collapse happens on a working copy, so the caller's molecule must still have all of its
    // atoms.
    EXPECT_EQ(mol.vertexCount(), 8);
    // Oxygens 3 and 5 share the position of 1, and carbons 4 and 6 that of 2. Atoms 0 and 7 lie
    // outside the group and stand for themselves.
    const int counterpart[8] = {0, 1, 2, 1, 2, 1, 2, 7};
    for (int a = 0; a < 8; a++)
        EXPECT_EQ(at(mol, a), at(mol, counterpart[a])) << a;
    // In the full molecule the nitrogen is bonded to atom 6, but in the collapsed copy its
    // neighbour is the kept carbon 2, so that pair is one bond length apart.
    EXPECT_NEAR(Vec2f::dist(at(mol, 2), at(mol, 7)), 1.0, 1e-4);
    EXPECT_NEAR(Vec2f::dist(at(mol, 0), at(mol, 1)), 1.0, 1e-4);
}

TEST(MoleculeLayout, KeepsTheCoordinatesOfAtomsTheFilterRejects)
{
    struct Case
    {
        const char* smiles;
        std::vector<int> fixed;
        bool keep_fixed_layout;
    };
    // The fixed part is a ring with a free tail, half of a chain, or one ring bonded to a free
    // ring. The first structure runs with the option on and off, because the kept atoms must come
    // out unmoved either way.
    const Case cases[] = {
        {"c1ccccc1CCO", {0, 1, 2, 3, 4, 5}, true},
        {"c1ccccc1CCO", {0, 1, 2, 3, 4, 5}, false},
        {"CCCCCC", {0, 1, 2}, true},
        {"C1CCCCC1C1CCCCC1", {0, 1, 2, 3, 4, 5}, true},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        load(c.smiles, mol);
        {
            // A first full layout provides the coordinates to be kept; without it all atoms would
            // start in one place and the comparison would prove little.
            MoleculeLayout first(mol, false);
            first.make();
        }
        std::vector<Vec2f> before;
        for (int a : c.fixed)
            before.push_back(at(mol, a));
        Filter filter;
        // The filter accepts every atom at first, and then the fixed ones are hidden. Accepted
        // atoms may move and rejected ones stay.
        filter.initAll(mol.vertexEnd());
        for (int a : c.fixed)
            filter.hide(a);
        MoleculeLayout layout(mol, false);
        layout.atom_filter = &filter;
        layout.keep_fixed_layout = c.keep_fixed_layout;
        // The kept atoms return to their source coordinates: the present ones.
        layout.respect_existing = true;
        layout.make();
        EXPECT_TRUE(layout_metrics::allFinite(mol)) << c.smiles;
        for (size_t i = 0; i < c.fixed.size(); i++)
        {
            // A small tolerance is allowed because the kept atoms may be moved during the layout
            // and brought back, which costs some rounding.
            EXPECT_NEAR(at(mol, c.fixed[i]).x, before[i].x, 1e-4) << c.smiles << " keep " << c.keep_fixed_layout << " atom " << c.fixed[i];
            EXPECT_NEAR(at(mol, c.fixed[i]).y, before[i].y, 1e-4) << c.smiles << " keep " << c.keep_fixed_layout << " atom " << c.fixed[i];
        }
    }
}

TEST(MoleculeLayout, ArrangesRGroupFragmentsInLinesBelowTheMolecule)
{
    Molecule mol;
    load("CCC", mol);
    MoleculeRGroups& rgroups = mol.rgroups;
    RGroup& r1 = rgroups.getRGroup(1);
    // The R-group takes ownership of the fragment, and push() returns the index by which it is
    // found again.
    const int f = r1.fragments.push(std::unique_ptr<BaseMolecule>(new Molecule()));
    load("CO", static_cast<Molecule&>(r1.fragments.at(f)));
    MoleculeLayout layout(mol, false);
    layout.make();
    Molecule& fragment = static_cast<Molecule&>(r1.fragments.at(f));
    // The comparison uses the lowest atom of the molecule and the highest atom of the fragment,
    // starting from values far outside any drawing. Strict order means that the two do not even
    // touch in height.
    float mol_min_y = 1e9f, frag_max_y = -1e9f;
    for (int a = mol.vertexBegin(); a != mol.vertexEnd(); a = mol.vertexNext(a))
        mol_min_y = std::min(mol_min_y, mol.getAtomXyz(a).y);
    for (int a = fragment.vertexBegin(); a != fragment.vertexEnd(); a = fragment.vertexNext(a))
        frag_max_y = std::max(frag_max_y, fragment.getAtomXyz(a).y);
    EXPECT_LT(frag_max_y, mol_min_y);
    EXPECT_NEAR(Vec2f::dist(at(fragment, 0), at(fragment, 1)), 1.0, 1e-4);
}

TEST(MoleculeLayout, LeavesNoBorrowedEdgeMappingBehindOnAnyExit)
{
    struct Case
    {
        const char* smiles;
        bool cancelled;
    };
    // One component and two components, each with and without cancellation, so the mapping is
    // checked after a normal return and after an exception.
    const Case cases[] = {{"CCO", false}, {"CC.OO", false}, {"CCO", true}, {"CC.OO", true}};
    for (const Case& c : cases)
    {
        Molecule mol;
        load(c.smiles, mol);
        MoleculeLayoutGraphSimple graph;
        graph.makeOnGraph(mol);
        FiringHandler handler;
        if (c.cancelled)
            graph.cancellation_handler = &handler;
        try
        {
            graph.layout(mol, 1.0f, nullptr, false, nullptr);
            // Together with the expectation in the handler below, this requires that precisely the
            // cancelled cases throw.
            EXPECT_FALSE(c.cancelled) << c.smiles;
        }
        catch (const MoleculeLayoutGraph::Error&)
        {
            EXPECT_TRUE(c.cancelled) << c.smiles;
        }
        // The mapping is borrowed for the duration of layout(). Left in place, it could point to
        // an array that no longer exists once the call is over.
        EXPECT_EQ(graph.getEdgeMapping(), nullptr) << c.smiles;
        EXPECT_EQ(graph.getEdgeMappingSize(), 0) << c.smiles;
        try
        {
            // A lookup after the call has to fail with a clear range error, as on a graph that
            // never had a mapping.
            graph.mappedBond(0);
            ADD_FAILURE() << c.smiles;
        }
        catch (const MoleculeLayoutGraph::Error& e)
        {
            EXPECT_STREQ(e.message(), "layout_graph: edge mapping index 0 out of range (size=0)");
        }
    }
}

TEST(MoleculeLayout, PlacesManyRingsAtOneAtomWithoutTryingEveryOrder)
{
    // Rings sharing one metal atom: eight rings are 7! orders, twelve would be 11!; past
    // seven the search improves one position at a time.
    const char* cases[] = {
        "[Fe]12345678(CC1)(CC2)(CC3)(CC4)(CC5)(CC6)(CC7)(CC8)",
        "[Fe]123456789%10(CC1)(CC2)(CC3)(CC4)(CC5)(CC6)(CC7)(CC8)(CC9)(CC%10)",
        "[Fe]123456789%10%11%12(CC1)(CC2)(CC3)(CC4)(CC5)(CC6)(CC7)(CC8)(CC9)(CC%10)(CC%11)(CC%12)",
    };
    // Each branch closes a three-membered ring through the metal, and the rings share nothing
    // else. With equal bonds such a ring takes 60 degrees at the metal, so six fill the circle and
    // eight must overlap. That is why only finite coordinates and bond lengths are checked, not
    // crossings or close atoms.
    for (const char* smiles : cases)
    {
        Molecule mol;
        load(smiles, mol);
        MoleculeLayout layout(mol, false);
        layout.make();
        EXPECT_TRUE(layout_metrics::allFinite(mol)) << smiles;
        EXPECT_TRUE(layout_metrics::bondLengthsWithin(mol, 0.99f, 1.01f)) << smiles;
    }
}

TEST(MoleculeLayout, DrawsTheSameWithAMemoOfRingDrawingsAsWithout)
{
    // One memo per layout kind for the whole set, laid out twice over: the first pass fills
    // it, the second copies every ring drawn on the lattice (rings with a trans bond, here).
    struct Case
    {
        const char* smiles;
        bool smart;
    };
    const Case cases[] = {
        {"O=C1CCCC/C=C/CCCCCCN1", true},
        {"C1CC/C=C/CCCCCCCCCC1", true},
        {"OC1CC/C=C/CCCCCC(C2CC/C=C/CCCCC2)CC1", true},
        {"C1CCCC/C=C/CCCCC1", false},
        {"OC1CC/C=C/CCCCCC(C2CC/C=C/CCCCC2)CC1", false},
    };
    // Declared outside both loops so that the drawings survive from the first pass to the second
    // and outlive each layout that points to them. Index 1 serves the smart layouts and index 0
    // the others.
    RingDrawingMemo memos[2];
    for (int pass = 0; pass < 2; pass++)
        for (const Case& c : cases)
        {
            Molecule alone, shared;
            load(c.smiles, alone);
            load(c.smiles, shared);
            // The reference drawing is made without a memo in both passes, so it cannot be
            // influenced by what was kept.
            MoleculeLayout(alone, c.smart).make();
            RingDrawingMemo& memo = memos[c.smart ? 1 : 0];
            MoleculeLayout layout(shared, c.smart);
            layout.ring_drawings = &memo;
            // The size is taken anew for each molecule, because the earlier cases of the same pass
            // have already added to the memo.
            const size_t kept = memo.size();
            layout.make();
            // In the first pass each molecule must add at least one drawing, which proves that the
            // memo is really used. In the second pass the size must not change, since every ring
            // is already known.
            if (pass == 0)
                EXPECT_GT(memo.size(), kept) << c.smiles;
            else
                EXPECT_EQ(memo.size(), kept) << c.smiles;
            for (int a = alone.vertexBegin(); a != alone.vertexEnd(); a = alone.vertexNext(a))
            {
                // Exact equality is intended: a copied ring must lead to the same floating-point
                // values as one drawn afresh. Both molecules come from the same text, so an atom
                // index means the same atom in each.
                EXPECT_EQ(at(shared, a).x, at(alone, a).x) << c.smiles << " " << a;
                EXPECT_EQ(at(shared, a).y, at(alone, a).y) << c.smiles << " " << a;
            }
        }
}
