// The CML molecule writer: golden documents, and the items written (or refused) for single
// atoms, bonds and names.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "../base/always_cancelled.h"
#include "base/cancellation_handler.h"
#include "cml_test_support.h"
#include "formats_test_support.h"
#include "molecule/sgroup.h"

using namespace velmor;
using namespace cml_test_support;
using formats_test_support::loadSmiles;

namespace
{
    // Lays the atoms out as a flat zigzag computed from the atom index, so the golden coordinates
    // are reproducible. With a step of 1.25 atoms 0, 1 and 2 land at (0, 0.5), (1.25, -0.5) and
    // (2.5, 0.5). z stays 0, which keeps the output two-dimensional.
    void setPlanar(Molecule& mol, float step)
    {
        for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
            mol.setAtomXyz(i, step * static_cast<float>(i), i % 2 == 0 ? 0.5f : -0.5f, 0);
    }

    // The name comes from the text after the SMILES, and no coordinates are set.
    void buildAlanine(Molecule& mol)
    {
        loadSmiles("C[C@H](N)C(=O)O alanine", mol);
    }

    void buildDichloroethene(Molecule& mol)
    {
        loadSmiles("Cl/C=C/Cl", mol);
        mol.name.readString("trans-1,2-dichloroethene", true);
    }

    void buildChargesAndIsotopes(Molecule& mol)
    {
        loadSmiles("[13CH3]C(=O)[O-].[Na+].c1ccccc1", mol);
        // This has to run before atom 0 gets its tiny y below, because it writes 0.5 there and
        // would overwrite the special value.
        setPlanar(mol, 1.25f);
        // Below the smallest normal float: written as 0.
        mol.setAtomXyz(0, 0, 1e-40f, 0);
    }

    void buildSGroupsAndRGroups(Molecule& mol)
    {
        loadSmiles("CCOC(C)N", mol);
        // Runs while the molecule has only atoms 0 to 5. The R-site added next gets its own
        // position: x is 1.5 * 5 = 7.5, the same as the nitrogen it is bonded to, but at y 0.5
        // instead of -0.5.
        setPlanar(mol, 1.5f);
        const int rsite = mol.addAtom(Molecule::ELEM_RSITE);
        // The number has to agree with the R-group filled in at the end of this function, which is
        // also number 1.
        mol.allowRGroupOnRSite(rsite, 1);
        mol.addBond(5, rsite, 1);
        mol.setAtomXyz(rsite, 7.5f, 0.5f, 0);

        // Added first because the repeating unit below needs its index as a parent.
        const int copolymer = mol.sgroups.addSGroup(SGroup::SG_TYPE_COP);
        mol.sgroups.getSGroup(copolymer).atoms.push(0);
        mol.sgroups.getSGroup(copolymer).atoms.push(1);

        const int sru = mol.sgroups.addSGroup(SGroup::SG_TYPE_SRU);
        // The cast is unchecked and valid only because the group was just added with the matching
        // type; the data group below depends on the same pairing.
        RepeatingUnit& unit = static_cast<RepeatingUnit&>(mol.sgroups.getSGroup(sru));
        unit.atoms.push(0);
        unit.atoms.push(1);
        unit.label.readString("n", true);
        unit.connectivity.set(RepeatingUnit::HEAD_TO_HEAD);
        unit.bracket_style.set(1);
        // push() hands back a reference to the new pair of points, so the two assignments fill the
        // stored bracket itself. It is a vertical line at x -0.5, just left of atom 0 at x 0.
        Vec2f(&bracket)[2] = unit.brackets.push();
        bracket[0] = Vec2f(-0.5f, 1);
        bracket[1] = Vec2f(-0.5f, -1);
        unit.parent_index.set(copolymer);

        const int dat = mol.sgroups.addSGroup(SGroup::SG_TYPE_DAT);
        DataSGroup& data = static_cast<DataSGroup&>(mol.sgroups.getSGroup(dat));
        data.atoms.push(2);
        data.field_name.readString("MP", true);
        // Contains < and &, so the golden document also covers escaping in S-group data.
        data.field_data.readString("100 < x & y", true);
        data.display_pos.set(Vec2f(2, 3.25f));
        data.detached = false;
        data.tag.set('T');

        const int sup = mol.sgroups.addSGroup(SGroup::SG_TYPE_SUP);
        mol.sgroups.getSGroup(sup).atoms.push(4);
        mol.sgroups.getSGroup(sup).label.readString("Me", true);

        RGroup& rgroup = mol.rgroups.getRGroup(1);
        rgroup.rest_h = 1;
        rgroup.readOccurrence(">0");
        BaseMolecule& fragment = rgroup.addFragment(BaseMolecule::poolFactoryLike(mol));
        loadSmiles("OC", fragment.asMolecule());
        // The order comes first and the atom second: attachment point 1 sits on atom 0, the oxygen
        // of "OC". The fragment needs its atoms before this call.
        fragment.addAttachmentPoint(1, 0);
    }

    void buildThreeD(Molecule& mol)
    {
        loadSmiles("OCN", mol);
        mol.setAtomXyz(0, 0, 0, 0);
        // Has more digits than the writer keeps. At six significant digits it becomes 1.23457, and
        // the 1234567 of the next atom needs an exponent, 1.23457e+06.
        mol.setAtomXyz(1, 1.2345678f, 0, 0);
        // The z of 0.5 on this atom alone makes the whole molecule three-dimensional, so the other
        // two are written with a z as well.
        mol.setAtomXyz(2, 1234567, -1, 0.5f);
    }
}

TEST(CmlSaverTest, WritesTheGoldenDocuments)
{
    const struct Case
    {
        const char* file;
        // Receives an empty molecule and fills it completely.
        std::function<void(Molecule&)> build;
    } cases[] = {
        {"alanine.cml", buildAlanine},
        {"dichloroethene.cml", buildDichloroethene},
        {"charges_isotopes.cml", buildChargesAndIsotopes},
        {"sgroups_rgroups.cml", buildSGroupsAndRGroups},
        {"three_d.cml", buildThreeD},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        Molecule mol;
        c.build(mol);
        EXPECT_EQ(cmlOf(mol), readFile(goldenPath(c.file)));
    }
}

TEST(CmlSaverTest, WritesEachItemOnlyWhenItsConditionHolds)
{
    const struct Case
    {
        const char* behaviour;
        std::function<void(Molecule&)> build;
        // Searched for as plain text at any position. Rows that expect absence use a short stem
        // such as "x2" or "radical", so no form of the attribute can slip through, but the names
        // in those rows must not contain the stem either. For attachment points, order 1 counts as
        // 1 and order 3 as 4, which gives the mask 5.
        const char* expected; // a piece of the document
        bool present;
    } cases[] = {
        {"an empty molecule has only its title",
         [](Molecule& m) { m.name.readString("nothing", true); },
         "<cml>\n    <molecule title=\"nothing\"/>\n</cml>\n", true},
        {"an empty name is an empty title", [](Molecule& m) { m.name.readString("", true); }, "title=\"\"", true},
        {"a title is escaped", [](Molecule& m) { loadSmiles("C a<b&c", m); }, "title=\"a&lt;b&amp;c\"", true},
        {"a doublet radical", [](Molecule& m) { loadSmiles("C", m); m.setAtomRadical(0, 2); },
         "spinMultiplicity=\"2\" radical=\"monovalent\"", true},
        {"no radical on a pseudo-atom",
         [](Molecule& m) { m.setPseudoAtom(m.addAtom(Molecule::ELEM_PSEUDO), "Ph"); m.setAtomRadical(0, 2); },
         "radical", false},
        {"isotope written twice", [](Molecule& m) { loadSmiles("[13C]", m); }, "isotope=\"13\" isotopeNumber=\"13\"",
         true},
        {"no coordinates near zero", [](Molecule& m) { loadSmiles("CC", m); m.setAtomXyz(1, 0.0005f, 0, 0); }, "x2",
         false},
        {"one z coordinate makes every atom 3D",
         [](Molecule& m) { loadSmiles("CC", m); m.setAtomXyz(1, 0, 0, 0.01f); },
         "<atom id=\"a0\" elementType=\"C\" x3=\"0\" y3=\"0\" z3=\"0\"/>", true},
        {"attachment orders 1 and 2 are both, with one star atom",
         [](Molecule& m) { loadSmiles("CC", m); m.addAttachmentPoint(1, 0); m.addAttachmentPoint(2, 0); },
         "attachmentPoint=\"both\"/>\n            <atom id=\"a1\" elementType=\"C\"/>\n"
         "            <atom id=\"a2\" elementType=\"*\"/>",
         true},
        {"attachment orders 1 and 3 are the mask 5",
         [](Molecule& m) { loadSmiles("C", m); m.addAttachmentPoint(1, 0); m.addAttachmentPoint(3, 0); },
         "attachmentPoint=\"5\"", true},
        {"an R-site allowing two R-groups has no reference",
         [](Molecule& m) { int r = m.addAtom(Molecule::ELEM_RSITE); m.allowRGroupOnRSite(r, 1); m.allowRGroupOnRSite(r, 2); },
         "rgroupRef", false},
        {"an R-site allowing one R-group names it",
         [](Molecule& m) { int r = m.addAtom(Molecule::ELEM_RSITE); m.allowRGroupOnRSite(r, 2); },
         "elementType=\"R\" rgroupRef=\"2\"", true},
        {"an aromatic bond", [](Molecule& m) { loadSmiles("c1ccccc1", m); }, "order=\"A\"", true},
        {"a zero-order bond keeps its order", [](Molecule& m) { loadSmiles("C.C", m); m.addBond_Silent(0, 1, 0); },
         "order=\"0\"", true},
        {"a dative bond keeps its order",
         [](Molecule& m) { loadSmiles("N.[B]", m); m.addBond_Silent(0, 1, Molecule::BOND_DATIVE); },
         "order=\"9\"", true},
        {"an any stereocentre has no parity",
         [](Molecule& m) { loadSmiles("C[C@H](N)O", m); m.stereocenters.setType(1, MoleculeStereocenters::ATOM_ANY); },
         "atomParity", false},
        {"a stereocentre with implicit hydrogen names itself",
         [](Molecule& m) { loadSmiles("C[C@H](N)O", m); }, "atomRefs4=\"a3 a2 a0 a1\">1<", true},
        {"a wedge hides the cis-trans mark",
         [](Molecule& m) { loadSmiles("C/C=C/C", m); m.setBondDirection(1, 1); },
         "<bondStereo>W</bondStereo>", true},
        {"an ignored cis-trans bond",
         [](Molecule& m) { loadSmiles("CC=CC", m); m.cisTrans.ignore(1); },
         "<bondStereo convention=\"MDL\" conventionValue=\"3\"/>", true},
        {"a reacting centre", [](Molecule& m) { loadSmiles("CC", m); m.getReactingCenterArray()[0] = -1; },
         "mrvReactingCenter=\"-1\"", true},
        {"map, inversion and exact change",
         [](Molecule& m) {
             // The atom has to exist before the arrays below are indexed by its number.
             loadSmiles("C", m);
             m.getAAMArray()[0] = 7;
             // The value 2 is what the writer turns into "Ret".
             m.getInversionArray()[0] = 2;
             m.getExactChangeArray()[0] = 1;
         },
         "mrvMap=\"7\" reactionStereo=\"Ret\" exactChange=\"1\"", true},
        {"an alias", [](Molecule& m) { loadSmiles("C", m); m.setAlias(0, "Me"); }, "mrvAlias=\"Me\"", true},
        {"a copolymer gets its role",
         [](Molecule& m) {
             loadSmiles("CC", m);
             // The index returned by addSGroup is used at once to reach the new group. As the
             // first group of the molecule it is written as "sg1", so the written ids count from 1
             // while the atom ids count from 0.
             m.sgroups.getSGroup(m.sgroups.addSGroup(SGroup::SG_TYPE_COP)).atoms.push(0);
         },
         "<molecule id=\"sg1\" atomRefs=\"a0\" role=\"CopolymerSgroup\"/>", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        Molecule mol;
        c.build(mol);
        const std::string text = cmlOf(mol);
        // Both sides are booleans, so one line serves presence and absence; the whole document is
        // printed because a bare true or false would not show what was written.
        EXPECT_EQ(text.find(c.expected) != std::string::npos, c.present) << text;
    }
}

// The saver is driven directly rather than through cmlOf, because the output has to be inspected
// after the save has failed.
TEST(CmlSaverTest, RefusesWhatItCannotWrite)
{
    const struct Case
    {
        const char* behaviour;
        std::function<void(Molecule&)> build;
        const char* error;
    } cases[] = {
        {"a double quote in the name", [](Molecule& m) { m.name.readString("a\"b", true); },
         "CML saver: can not save molecule with '\"' in title"},
        {"an atom without element", [](Molecule& m) { m.addAtom(0); }, "CML saver: internal error: atom element was not set"},
        {"an infinite coordinate", [](Molecule& m) { m.setAtomXyz(m.addAtom(6), HUGE_VALF, 0, 0); },
         "CML saver: coordinate x2 is not a finite number"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        Molecule mol;
        c.build(mol);
        std::string text;
        StringOutput out(text);
        CmlSaver saver(out);
        EXPECT_EQ(errorOf([&] { saver.saveMolecule(mol); }), c.error);
        // This holds only if the saver finds the fault before it passes any text on. A version
        // that wrote while still checking would leave a partial document behind.
        EXPECT_EQ(text, "") << "nothing is written when the save fails";
    }
}

// A large structure takes long to write: the walk over its atoms answers a cancel.
TEST(CmlSaverTest, WritingAnswersACancel)
{
    Molecule mol;
    // Unbonded carbons are enough, since it is the number of atoms that makes the walk long enough
    // to ask the handler.
    for (int i = 0; i < 5000; i++)
        mol.addAtom(6);
    std::string text;
    StringOutput out(text);
    CmlSaver saver(out);
    // Installed only after the molecule is built, so the cancel can meet nothing but the save. The
    // handler's own message, "stop now", has to reappear at the end of the error.
    ScopedCancellationHandler scope(std::make_shared<test_support::AlwaysCancelled>("stop now"));
    EXPECT_EQ(errorOf([&] { saver.saveMolecule(mol); }), "CML saver: writing has been cancelled: stop now");
    // A cancelled save follows the same rule as a refused one: no partial text.
    EXPECT_EQ(text, "");
}

TEST(CmlSaverTest, WithoutHeaderStartsAtTheMoleculeElement)
{
    Molecule mol;
    loadSmiles("O", mol);
    // The whole text is compared. Without <cml> around it the molecule element starts at the left
    // margin, and an unnamed single atom without coordinates yields no title, no position and no
    // bond list.
    EXPECT_EQ(cmlOf(mol, true),
              "<molecule>\n    <atomArray>\n        <atom id=\"a0\" elementType=\"O\"/>\n"
              "    </atomArray>\n</molecule>\n");
}
