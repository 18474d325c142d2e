/*
 * Checks that a glycine chain held as contracted template atoms gives the same InChI as its
 * expanded, full-atom copy, and that writing the InChI leaves the template atoms in place. Each
 * case builds the contracted chain, expands a clone of it and compares the two strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "../molecule/peptide_fixture.h"
#include "descriptors/inchi_wrapper.h"
#include "molecule/molecule.h"

using namespace velmor;
using namespace velmor::test;

namespace
{
    std::string inchiOf(Molecule& mol)
    {
        InchiWrapper wrapper;
        Array<char> text;
        wrapper.saveMoleculeIntoInchi(mol, text);
        return std::string(text.ptr());
    }
}

TEST(TemplateAtomsInchiTest, TemplateAtomsGiveTheInchiOfTheExpandedForm)
{
    struct Case
    {
        int monomers;
        const char* inchi;
    };
    // A null inchi skips the comparison with a fixed string, so the chain of 3 is held only
    // against its expanded form.
    const Case cases[] = {
        {1, "InChI=1S/C2H5NO2/c3-1-2(4)5/h1,3H2,(H,4,5)"},
        {3, nullptr},
    };
    for (const Case& c : cases)
    {
        Molecule collapsed;
        buildGlycineChain(collapsed, c.monomers, DisplayOption::Contracted);
        Molecule expanded;
        expanded.clone(collapsed, nullptr, nullptr);
        expanded.transformSCSRtoFullCTAB();
        // Stops here if the clone is still contracted, since the comparison below would then prove
        // nothing.
        ASSERT_EQ(0, expanded.countTemplateAtoms());

        const std::string fromTemplates = inchiOf(collapsed);
        EXPECT_EQ(inchiOf(expanded), fromTemplates) << c.monomers;
        if (c.inchi != nullptr)
        {
            EXPECT_EQ(c.inchi, fromTemplates);
        }
        // The molecule itself keeps its template atoms.
        EXPECT_EQ(c.monomers, collapsed.countTemplateAtoms());
    }
}
