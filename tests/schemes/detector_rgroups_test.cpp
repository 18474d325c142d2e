// R-group definitions in a drawing: a component keeps those its R-sites use, and each
// definition that no R-site uses goes to the nearest component (the first one on a tie).
#include <gtest/gtest.h>

#include "layout/drawing_units_options.h"
#include "molecule/molecule.h"
#include "reaction/schemes/reaction_multistep_detector.h"

using namespace velmor;

namespace
{
    int atomAt(Molecule& mol, int number, float x, float y)
    {
        const int atom = mol.addAtom(number);
        mol.setAtomXyz(atom, x, y, 0);
        return atom;
    }

    void addFragment(Molecule& drawing, int n, float x, float y)
    {
        BaseMolecule& fragment = drawing.rgroups.getRGroup(n).addFragment(BaseMolecule::poolFactoryLike(drawing));
        const int atom = fragment.addAtom(6);
        fragment.setAtomXyz(atom, x, y, 0);
    }

    int fragmentsOf(const DrawingComponent& component, int n)
    {
        MoleculeRGroups& rgroups = component.molecule->rgroups;
        return n <= rgroups.getRGroupCount() ? rgroups.getRGroup(n).fragments.size() : 0;
    }
}

TEST(DetectorRGroups, UnreferencedDefinitionsGoToTheNearestComponent)
{
    struct Case
    {
        const char* name;
        float x;
        float y;
        int fragmentsFirst;
        int fragmentsSecond;
    } cases[] = {
        {"nearer the second component", 9, 5, 0, 1},
        {"nearer the first component", 2, -4, 1, 0},
        {"as near to both: the first", 5.5f, 5, 1, 0},
    };
    for (const Case& c : cases)
    {
        Molecule drawing;
        // Component 0: a carbon with an R-site allowing R1, spanning x 0..1; component 1:
        // one carbon at x 10.
        const int carbon = atomAt(drawing, 6, 0, 0);
        const int site = atomAt(drawing, Molecule::ELEM_RSITE, 1, 0);
        drawing.addBond_Silent(carbon, site, 1);
        drawing.allowRGroupOnRSite(site, 1);
        atomAt(drawing, 6, 10, 0);
        addFragment(drawing, 1, 0, 20);
        addFragment(drawing, 2, c.x, c.y);
        // R3 has no fragment and goes nowhere.
        drawing.rgroups.getRGroup(3);

        DrawingUnitsOptions options;
        ReactionMultistepDetector detector(drawing, options);
        detector.classifyDrawing();
        ASSERT_EQ(detector.componentCount(), 2) << c.name;
        const DrawingComponent& first = detector.joinedComponents()[0];
        const DrawingComponent& second = detector.joinedComponents()[1];
        EXPECT_EQ(fragmentsOf(first, 1), 1) << c.name;
        EXPECT_EQ(fragmentsOf(second, 1), 0) << c.name;
        EXPECT_EQ(fragmentsOf(first, 2), c.fragmentsFirst) << c.name;
        EXPECT_EQ(fragmentsOf(second, 2), c.fragmentsSecond) << c.name;
        EXPECT_EQ(fragmentsOf(first, 3), 0) << c.name;
        EXPECT_EQ(fragmentsOf(second, 3), 0) << c.name;
    }
}
