#include <gtest/gtest.h>

#include <string>

#include "../molecule/peptide_fixture.h"
#include "cml_test_support.h"
#include "molecule/molecule.h"

using namespace velmor;
using namespace velmor::test;
using cml_test_support::cmlOf;

namespace
{
    int count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            n++;
        return n;
    }
}

TEST(CmlTemplateAtomsTest, MonomersAreWrittenAsTheirFullStructures)
{
    Molecule mol;
    buildGlycineChain(mol, 3, DisplayOption::Contracted);
    const std::string cml = cmlOf(mol);

    // H-Gly-Gly-Gly-OH: 14 atoms and 13 bonds, no template atom left.
    EXPECT_EQ(14, count(cml, "<atom ")) << cml;
    EXPECT_EQ(13, count(cml, "<bond ")) << cml;
    // The caller's molecule is not changed.
    EXPECT_EQ(3, mol.countTemplateAtoms());
    EXPECT_EQ(1, mol.tgroups.getTGroupCount());

    // The same text as for the expanded form written directly.
    Molecule expanded;
    expanded.clone(mol, nullptr, nullptr);
    expanded.transformTemplatesToSuperatoms();
    EXPECT_EQ(cmlOf(expanded), cml);
}
