// The substructure matcher with its companions: Kekule query bonds on aromatic targets
// (aromaticity matcher), resonance (pi-systems matcher), 3D constraints, and the affine and
// conformation modes of 3D search.

#include <gtest/gtest.h>

#include <cmath>

#include "base/vec3f.h"
#include "search/molecule_3d_constraints.h"
#include "substructure_test_support.h"

using namespace velmor;
using namespace substructure_test;

namespace
{
    bool find(QueryMolecule& query, Molecule& target, bool aromaticityMatcher, bool piSystems, int match3d = 0,
              float rms = 0)
    {
        // Declared before the matcher, so it is destroyed after it and the pointer handed over
        // below stays valid for the matcher's whole life. A new cache for each call keeps one case
        // from influencing the next.
        MoleculeSubstructureMatcher::FragmentMatchCache cache;
        MoleculeSubstructureMatcher matcher(target);
        matcher.fragmentMatchCache = &cache;
        matcher.useAromaticityMatcher = aromaticityMatcher;
        matcher.usePiSystemsMatcher = piSystems;
        // The tables below use 0 for no 3D mode, 1 for affine and 2 for conformation.
        matcher.match3d = match3d;
        matcher.rmsThreshold = rms;
        matcher.setQuery(query);
        return matcher.find();
    }

    // Butane-like chain 0-1-2-3: bonds of 1.5, angles of 109.47 degrees, dihedral phi.
    void placeChain(BaseMolecule& mol, float phiDegrees, float shift)
    {
        const float theta = 109.47f * 3.14159265f / 180.f;
        const float phi = phiDegrees * 3.14159265f / 180.f;
        // Atoms 1 and 2 lie on the x axis, and only atom 3 depends on phi. With cos(theta) about
        // -0.333, atom 0 is at (-0.5, 1.41, 0) and atom 3 at (2.0, 1.41 cos(phi), 1.41 sin(phi)).
        // At 60 degrees that is (2.0, 0.71, 1.22), which puts the ends 2.87 apart.
        const Vec3f points[] = {
            Vec3f(1.5f * std::cos(theta), 1.5f * std::sin(theta), 0),
            Vec3f(0, 0, 0),
            Vec3f(1.5f, 0, 0),
            Vec3f(1.5f - 1.5f * std::cos(theta), 1.5f * std::sin(theta) * std::cos(phi),
                  1.5f * std::sin(theta) * std::sin(phi)),
        };
        // i counts atoms in iteration order and indexes points, so the molecule may have at most
        // four atoms, numbered along the chain. The shift is the same for all atoms and leaves the
        // shape as it is.
        int i = 0;
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v), i++)
            mol.setAtomXyz(v, points[i].x + shift, points[i].y - shift, points[i].z + 2 * shift);
        mol.haveXyz = true;
    }
}

TEST(SubstructureCompanions, KekuleQueryBondsAndResonance)
{
    struct Case
    {
        const char* query;
        bool smarts;
        const char* target;
        bool aromaticityMatcher;
        bool piSystems;
        bool found;
    };
    // Some rows repeat a query and target with a single flag changed, so the different answer is
    // due to that companion matcher alone. The last target has no double bond, so there is no
    // resonance to move the charge and the pi-systems matcher finds nothing.
    const Case cases[] = {
        // a ring that may be aromatic, drawn with one Kekule structure of benzene
        {"[#6]1=[#6]-[#6]=[#6]-[#6]=[#6]~1", true, "c1ccccc1", true, false, true},
        {"[#6]1=[#6]-[#6]=[#6]-[#6]=[#6]~1", true, "c1ccccc1", false, false, false},
        {"[#6]1=[#6]-[#6]=[#6]-[#6]=[#6]~1", true, "c1ccc2ccccc2c1", true, false, true},
        {"[#6]1=[#6]-[#6]=[#6]-[#6]=[#6]~1", true, "C1CCCCC1", true, false, false},
        // no Kekule structure of benzene has two single bonds in a row
        {"[#6]1=[#6]-[#6]-[#6]=[#6]-[#6]~1", true, "c1ccccc1", true, false, false},
        // the charge of an amidinium sits on either nitrogen
        {"C[N+](C)=CN", false, "CN(C)C=[NH2+]", false, false, false},
        {"C[N+](C)=CN", false, "CN(C)C=[NH2+]", false, true, true},
        {"CN(C)C=[NH2+]", false, "CN(C)C=[NH2+]", false, true, true},
        {"C[N+](C)=CN", false, "CN(C)CC[NH3+]", false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.query) + " in " + c.target + (c.aromaticityMatcher ? " arom" : "") +
                     (c.piSystems ? " pi" : ""));
        auto query = loadQuery(c.query, c.smarts);
        query->aromatize(AromaticityOptions());
        auto target = loadTarget(c.target);
        const Snapshot before = snapshot(*target);
        EXPECT_EQ(find(*query, *target, c.aromaticityMatcher, c.piSystems), c.found);
        EXPECT_TRUE(snapshot(*target) == before);
    }
}

// The same pair is found in the table above when the target is an ordinary molecule. Here the
// target is itself a query molecule, so the flag must have no effect: no match, and no exception
// either.
TEST(SubstructureCompanions, QueryTargetsGetNoPiSystemsMatcher)
{
    auto query = loadQuery("C[N+](C)=CN", false);
    auto target = loadQuery("CN(C)C=[NH2+]", false);
    MoleculeSubstructureMatcher matcher(*target);
    matcher.usePiSystemsMatcher = true;
    matcher.setQuery(*query);
    EXPECT_NO_THROW(EXPECT_FALSE(matcher.find()));
}

TEST(SubstructureCompanions, ThreeDimensionalModes)
{
    struct Case
    {
        const char* name;
        const char* query;
        float queryPhi;
        float targetPhi;
        int match3d;
        bool found;
    };
    // Between 180 and 60 degrees the distance of the end atoms changes from 3.77 to 2.87, so no
    // rigid motion overlays the two shapes within 0.1; turning about the middle single bond does.
    // In CC=CC that middle bond is double, and 180 against 0 stays a mismatch.
    const Case cases[] = {
        {"affine: the same shape moved", "CCCC", 180, 180, 1, true},
        {"affine: another conformation", "CCCC", 180, 60, 1, false},
        {"conformation: turned about a single bond", "CCCC", 180, 60, 2, true},
        {"conformation: a double bond does not turn", "CC=CC", 180, 0, 2, false},
        {"conformation: the same shape", "CC=CC", 180, 180, 2, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto query = loadQuery(c.query, false);
        // The target is built from the query's own text, so the bonds always fit and only the
        // geometry decides the answer.
        auto target = loadTarget(c.query);
        placeChain(*query, c.queryPhi, 0);
        // The target alone is moved, by (0.7, -0.7, 1.4), so a match needs a real superposition
        // and not just equal coordinates.
        placeChain(*target, c.targetPhi, 0.7f);
        EXPECT_EQ(find(*query, *target, true, false, c.match3d, 0.1f), c.found);
    }
}

TEST(SubstructureCompanions, DistanceConstraintOnTargetCoordinates)
{
    struct Case
    {
        float targetPhi;
        float bottom;
        float top;
        bool found;
    };
    // The end atoms of the chain lie 2.50 apart at a dihedral of 0 and 3.77 apart at 180.
    const Case cases[] = {
        {180, 3.7f, 4.0f, true},
        {0, 3.7f, 4.0f, false},
        {0, 2.4f, 2.7f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.targetPhi);
        auto query = loadQuery("CCCC", false);
        query->constraints_3d.init();
        auto distance = std::make_unique<Molecule3dConstraints::DistanceByPoints>();
        // The ids are the two ends of the chain. A four-atom chain fits the target forwards or
        // backwards, and both ways give the same end distance, so the answer depends on targetPhi
        // alone.
        distance->begId = 0;
        distance->endId = 3;
        distance->bottom = c.bottom;
        distance->top = c.top;
        query->constraints_3d.add(std::move(distance));
        // Without any 3D mode, the constraint by itself makes coordinates necessary. The plain
        // chain at the end of the test is the counterpart: it needs them only once a mode is set.
        EXPECT_TRUE(MoleculeSubstructureMatcher::needCoords(0, *query));
        auto target = loadTarget("CCCC");
        placeChain(*target, c.targetPhi, 0);
        // match3d keeps its default of 0 and the query has no coordinates placed, so the
        // constraint is checked on the target's coordinates without any superposition.
        EXPECT_EQ(find(*query, *target, true, false), c.found);
    }
    auto plain = loadQuery("CCCC", false);
    EXPECT_FALSE(MoleculeSubstructureMatcher::needCoords(0, *plain));
    EXPECT_TRUE(MoleculeSubstructureMatcher::needCoords(2, *plain));
}

TEST(SubstructureCompanions, HydrogensUsedByThreeDimensionalConstraintsAreKept)
{
    struct Case
    {
        bool constrained;
        std::vector<int> marks; // per atom of [H]CC[H]: 5 keeps, 9 leaves out
    };
    // The atoms are H, C, C, H, numbered 0 to 3. The constraint names atoms 0 and 2, so hydrogen 0
    // changes from 9 to 5, while hydrogen 3, which no constraint uses, is still left out. The
    // carbons are kept in both rows.
    const Case cases[] = {
        {false, {9, 5, 5, 9}},
        {true, {5, 5, 5, 9}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.constrained);
        auto query = loadQuery("[H]CC[H]", false);
        if (c.constrained)
        {
            query->constraints_3d.init();
            auto distance = std::make_unique<Molecule3dConstraints::DistanceByPoints>();
            distance->begId = 0;
            distance->endId = 2;
            distance->bottom = 1;
            distance->top = 3;
            query->constraints_3d.add(std::move(distance));
        }
        // Filled with -1, which is neither of the two marks, so an atom the call failed to write
        // would show up in the comparison.
        std::vector<int> marks(query->vertexEnd(), -1);
        MoleculeSubstructureMatcher::markIgnoredQueryHydrogens(*query, marks.data(), 5, 9);
        EXPECT_EQ(marks, c.marks);
    }
}
