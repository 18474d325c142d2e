/*
 * Runs transformHELMtoSGroups on a small alanine and checks how it turns R-sites into leaving
 * groups. buildAlanine draws the atoms and hangs R-sites on chosen ones, fillCaps lists the cap
 * elements by R-group number, and helm makes the call with fixed names. The result is a base
 * S-group with its attachment points, followed by a leaving group for each R-site, which superatom
 * fetches by position. Further tests cover class names, the choice of caps and inputs that throw.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mini_smiles.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"
#include "peptide_fixture.h"

using namespace velmor;
using namespace velmor::test;

namespace
{
    // Alanine as a HELM library draws it: N0 CA1 C2 =O3 CB4, with R-sites on the
    // nitrogen and the carbonyl carbon carrying the given R-group numbers.
    std::vector<int> buildAlanine(Molecule& mol, std::vector<std::pair<int, int>> rsites)
    {
        readMiniSmiles("NC(C(=O))C", mol);
        std::vector<int> added;
        // A pair holds the alanine atom to bond to and the R-group number. The drawn atoms have
        // indices 0 to 4, so the R-sites follow from 5 on in list order, and the returned indices
        // keep that order.
        for (const auto& site : rsites)
        {
            const int atom = mol.addAtom(Molecule::ELEM_RSITE);
            mol.allowRGroupOnRSite(atom, site.second);
            mol.addBond(site.first, atom, 1);
            added.push_back(atom);
        }
        return added;
    }

    Array<char> text(const char* value)
    {
        Array<char> out;
        setText(out, value);
        return out;
    }

    // The order of the names matters: R-group n takes the cap at position n - 1, so {"H", "O"}
    // gives H to R1 and O to R2.
    void fillCaps(StringPool& pool, std::vector<const char*> names)
    {
        for (const char* name : names)
            pool.add(name);
    }

    // Label and natural replacement are the same for each call, so tests differ only in the
    // molecule, the polymer type and the caps.
    int helm(Molecule& mol, const char* polymerType, StringPool& caps)
    {
        Array<char> type = text(polymerType);
        Array<char> name = text("Ala");
        Array<char> unused = text("ignored");
        Array<char> natural = text("A");
        return mol.transformHELMtoSGroups(type, name, unused, natural, caps);
    }

    // Position 0 is the base, and k + 1 is the leaving group of the R-site added as number k.
    // Neither the walk nor the cast is checked, so the caller has to know that the S-group exists.
    Superatom& superatom(Molecule& mol, int position)
    {
        int s = mol.sgroups.begin();
        for (int i = 0; i < position; i++)
            s = mol.sgroups.next(s);
        return static_cast<Superatom&>(mol.sgroups.getSGroup(s));
    }
}

TEST(HelmMonomerTest, PeptideMonomerGetsBaseAndLeavingGroups)
{
    Molecule mol;
    const std::vector<int> sites = buildAlanine(mol, {{0, 1}, {2, 2}});
    StringPool caps;
    fillCaps(caps, {"H", "O"});
    EXPECT_EQ(1, helm(mol, "PEPTIDE", caps));

    ASSERT_EQ(3, mol.sgroups.getSGroupCount());
    Superatom& base = superatom(mol, 0);
    EXPECT_STREQ("Ala", base.label.ptr());
    EXPECT_STREQ("AA", base.class_name.ptr());
    EXPECT_STREQ("A", base.natreplace.ptr());
    EXPECT_EQ(5, base.atoms.size());
    // These are the bonds that lead out to the two R-sites; alanine itself has four bonds inside
    // the base.
    EXPECT_EQ(2, base.bonds.size());

    struct Expected
    {
        const char* id;
        int atom;
        const char* label;
        int element;
    };
    // The cap O gives a leaving group labelled OH, while the atom itself becomes plain oxygen,
    // element 8. The cap H keeps its name as the label.
    const Expected points[] = {{"Al", 0, "H", 1}, {"Br", 2, "OH", 8}};
    int k = 0;
    for (int p = base.attachment_points.begin(); p != base.attachment_points.end(); p = base.attachment_points.next(p), k++)
    {
        const Superatom::_AttachmentPoint& point = base.attachment_points.at(p);
        EXPECT_STREQ(points[k].id, point.id.ptr());
        EXPECT_EQ(points[k].atom, point.atom);
        // The R-site atom is changed into the cap element in place and keeps its index, so sites
        // still finds it after the transformation.
        EXPECT_EQ(sites[k], point.leaving_atom);
        Superatom& leaving = superatom(mol, k + 1);
        EXPECT_STREQ("LGRP", leaving.class_name.ptr());
        EXPECT_STREQ(points[k].label, leaving.label.ptr());
        EXPECT_EQ(sites[k], leaving.atoms[0]);
        EXPECT_EQ(1, leaving.bonds.size());
        EXPECT_EQ(points[k].element, mol.getAtomNumber(sites[k]));
        EXPECT_FALSE(mol.isRSite(sites[k]));
    }
    // Catches a loop that ended early or never ran, in which case the checks inside it would have
    // passed unseen.
    EXPECT_EQ(2, k);
}

TEST(HelmMonomerTest, ClassComesFromThePolymerType)
{
    struct Case
    {
        const char* polymerType;
        const char* className;
    };
    // PEPTIDEX shows that a longer name starting with PEPTIDE also maps to AA, whereas the shorter
    // PEPT is passed through as its own class, like RNA and CHEM.
    const Case cases[] = {
        {"PEPTIDE", "AA"}, {"PEPTIDEX", "AA"}, {"RNA", "RNA"}, {"PEPT", "PEPT"}, {"CHEM", "CHEM"},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        buildAlanine(mol, {});
        StringPool caps;
        helm(mol, c.polymerType, caps);
        ASSERT_EQ(1, mol.sgroups.getSGroupCount()) << c.polymerType;
        Superatom& base = superatom(mol, 0);
        EXPECT_STREQ(c.className, base.class_name.ptr()) << c.polymerType;
        // Without R-sites every atom is in the base and there are no points.
        EXPECT_EQ(5, base.atoms.size());
        EXPECT_EQ(0, base.attachment_points.size());
    }
}

TEST(HelmMonomerTest, CapsAreFoundByRGroupNumberAndHighNumbersGetNoName)
{
    Molecule mol;
    // R2 is listed first, R5 on the side chain.
    const std::vector<int> sites = buildAlanine(mol, {{2, 2}, {0, 1}, {4, 5}});
    StringPool caps;
    // R5 takes the fifth cap, so five entries are needed for three R-sites. Choosing by the order
    // of the R-sites would give the third cap, H, to sites[2] instead of chlorine, 17.
    fillCaps(caps, {"H", "O", "H", "H", "Cl"});
    helm(mol, "PEPTIDE", caps);
    EXPECT_EQ(8, mol.getAtomNumber(sites[0]));
    EXPECT_EQ(1, mol.getAtomNumber(sites[1]));
    EXPECT_EQ(17, mol.getAtomNumber(sites[2]));
    Superatom& base = superatom(mol, 0);
    std::vector<std::string> ids;
    for (int p = base.attachment_points.begin(); p != base.attachment_points.end(); p = base.attachment_points.next(p))
        ids.push_back(base.attachment_points.at(p).id.ptr());
    // Attachment points follow the order in which the R-sites were added, not their numbers, so
    // the id of R2 comes before that of R1.
    EXPECT_EQ((std::vector<std::string>{"Br", "Al", ""}), ids);
}

TEST(HelmMonomerTest, RSiteErrors)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> sites;
        std::vector<const char*> caps;
        bool onlyRSites;
        bool looseRSite;
        const char* message;
        // True where the error has to come before any S-group is added. The last case makes no
        // statement about the molecule after the failure.
        bool unchanged;
    };
    const Case cases[] = {
        {"fewer caps than R-sites", {{0, 1}, {2, 2}}, {"H"}, false, false,
         "molecule: transformHELMtoSGroups: inconsistent number of R-sites and R-groups", true},
        {"only R-sites", {}, {"H"}, true, false, "molecule: transformHELMtoSGroups: atoms for base S-group are not found", true},
        {"R-site without a base neighbour", {{0, 1}}, {"H", "O"}, false, true,
         "molecule: internal error: attachment point was not found", false},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        if (c.onlyRSites)
        {
            const int r = mol.addAtom(Molecule::ELEM_RSITE);
            mol.allowRGroupOnRSite(r, 1);
        }
        else
            buildAlanine(mol, c.sites);
        // This R-site gets no bond. There are two caps for two R-sites, so the counts agree and
        // the failure comes from the missing attachment point.
        if (c.looseRSite)
        {
            const int r = mol.addAtom(Molecule::ELEM_RSITE);
            mol.allowRGroupOnRSite(r, 2);
        }
        StringPool caps;
        fillCaps(caps, c.caps);
        try
        {
            helm(mol, "PEPTIDE", caps);
            ADD_FAILURE() << c.name;
        }
        catch (const BaseMolecule::Error& e)
        {
            EXPECT_STREQ(c.message, e.message()) << c.name;
        }
        if (c.unchanged)
        {
            EXPECT_EQ(0, mol.sgroups.getSGroupCount()) << c.name;
        }
    }
}

TEST(HelmMonomerTest, UnknownCapElementAndMissingCapFail)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> caps;
        int rgroup;
    };
    // In the second case one cap stands against one R-site, so the counts agree, but R3 would need
    // a third cap.
    const Case cases[] = {
        {"cap that is no element", {"Xq"}, 1},
        {"R-group number without a cap", {"H"}, 3},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        buildAlanine(mol, {{0, c.rgroup}});
        StringPool caps;
        fillCaps(caps, c.caps);
        EXPECT_THROW(helm(mol, "PEPTIDE", caps), Exception) << c.name;
    }
}
