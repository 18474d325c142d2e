// MolfileSaver: exact V2000 and V3000 text of hand-built molecules (date omitted), the
// fixed columns, property lines, S-group lines of both dialects, the dialect choice and
// the guarantee that a failed save leaves the molecule as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/string_output.h"
#include "formats/molfile_loader.h"
#include "formats/molfile_saver.h"
#include "formats/smiles_loader.h"
#include "molecule/molecule.h"
#include "molecule/molecule_cip_calculator.h"
#include "molecule/sgroup.h"
#include "search/query_molecule.h"

#include "molfile_text_support.h"

using namespace velmor;

namespace
{
    using molfile_text_support::lines;
    using molfile_text_support::linesWith;
    using molfile_text_support::save;
    using molfile_text_support::saveError;

    // The initialisers are positional: element number, x, y, charge, isotope, radical. Zero in the
    // last three fields means "leave unset", as build skips them. For example {6, 1.299f, 0.75f,
    // 0, 13, 0} is a carbon with isotope 13, no charge and no radical.
    struct AtomDef
    {
        int element;
        float x;
        float y;
        int charge;
        int isotope;
        int radical;
    };

    // Ends are zero-based positions in the atom list given to build, while the saved file counts
    // atoms from one. So {0, 3, 2} is a double bond between the first and fourth atoms and comes
    // out as "  1  4  2" in V2000.
    struct BondDef
    {
        int beg;
        int end;
        int order;
    };

    // Fills a molecule that is expected to be empty: the bond ends are positions in the atom list,
    // and they match the molecule's atom indices just when numbering starts at zero. Atoms go in
    // before bonds for the same reason. The z coordinate is set to zero, so a test that needs
    // depth sets it afterwards.
    void build(Molecule& mol, const std::vector<AtomDef>& atoms, const std::vector<BondDef>& bonds)
    {
        for (const AtomDef& a : atoms)
        {
            const int i = mol.addAtom(a.element);
            mol.setAtomXyz(i, a.x, a.y, 0);
            // A zero is not passed on, so the molecule keeps its own "not set" state for the
            // property. A test that needs an explicit zero, such as valence 0, calls the setter
            // itself.
            if (a.charge != 0)
                mol.setAtomCharge(i, a.charge);
            if (a.isotope != 0)
                mol.setAtomIsotope(i, a.isotope);
            if (a.radical != 0)
                mol.setAtomRadical(i, a.radical);
        }
        for (const BondDef& b : bonds)
            mol.addBond(b.beg, b.end, b.order);
    }

    // The length passed is one more than strlen so that the closing NUL lands in the array too;
    // the name can then be read through ptr() as a C string.
    void setName(BaseMolecule& mol, const char* name)
    {
        mol.name.copy(name, static_cast<int>(std::strlen(name)) + 1);
    }

    // The same NUL-included copy as in setName, for the char arrays of S-groups (labels, field
    // names, data, attachment ids). A text with a NUL inside it would be cut there, as strlen
    // measures it.
    void setText(Array<char>& target, const char* text)
    {
        target.copy(text, static_cast<int>(std::strlen(text)) + 1);
    }

    // The shared fixture of the golden tests and of the CTAB test. Its four atoms carry one
    // special property apiece, except the plain first carbon: isotope 13, charge -1 and radical 2.
    // Each property therefore yields exactly one entry in the output, and a swapped atom number
    // shows at once. Changing it means changing the golden texts.
    void buildGolden(Molecule& mol)
    {
        build(mol,
              {{6, 0, 0, 0, 0, 0}, {6, 1.299f, 0.75f, 0, 13, 0}, {8, 2.598f, 0, -1, 0, 0}, {7, -1.299f, 0.75f, 0, 0, 2}},
              {{0, 1, 1}, {1, 2, 1}, {0, 3, 2}});
        setName(mol, "golden");
    }

    // Plain SMILES gives no coordinates, so molecules made here are saved with their atoms at the
    // origin. That is why expected lines in tests using it read "0.0 0.0 0.0".
    void loadSmiles(Molecule& mol, const char* smiles)
    {
        BufferScanner scanner(smiles);
        SmilesLoader loader(scanner);
        loader.loadMolecule(mol);
    }

    // Used to read back what the saver wrote as well as to load fixtures. A file the loader
    // refuses throws out of here, which fails the calling test without a further check.
    void loadMolfile(Molecule& mol, const char* text)
    {
        BufferScanner scanner(text);
        MolfileLoader loader(scanner);
        loader.loadMolecule(mol);
    }

    // A stereocentre (atom 1) drawn with an up wedge on its bond to the nitrogen.
    const char* const kStereocentreMolfile = "\n  test\n\n"
                                             "  4  3  0  0  1  0  0  0  0  0999 V2000\n"
                                             "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                             "    0.0000    1.0000    0.0000 N   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                             "   -0.8660   -0.5000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                             "    0.8660   -0.5000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                             "  1  2  1  1  0  0  0\n"
                                             "  1  3  1  0  0  0  0\n"
                                             "  1  4  1  0  0  0  0\n"
                                             "M  END\n";
}

// Fixes the numbers behind the mode argument used throughout these tests: 0 is automatic, 1 is
// V2000 and 2 is V3000. The word "auto" is matched in lower, upper and mixed case, but a number
// with a leading "V" is refused.
TEST(MolfileSaverTest, ParsesAndNamesFormatModes)
{
    struct Case
    {
        const char* text;
        int mode;
    } cases[] = {{"2000", 1}, {"3000", 2}, {"auto", 0}, {"AUTO", 0}, {"Auto", 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(MolfileSaver::parseFormatMode(c.text), c.mode) << c.text;
        Array<char> name;
        MolfileSaver::saveFormatMode(c.mode, name);
        // The three supported names have four characters, so a size of 5 means that the closing
        // NUL is counted in the array.
        EXPECT_EQ(name.size(), 5);
    }
    try
    {
        MolfileSaver::parseFormatMode("V3000");
        // FAIL() records the failure and returns from the test, so a call that does not throw ends
        // here instead of running on into the next check.
        FAIL();
    }
    catch (const MolfileSaver::Error& e)
    {
        EXPECT_STREQ(e.message(), "molfile saver: unknown format mode: V3000, supported values: 2000, 3000, auto");
    }
    Array<char> name;
    try
    {
        // Any number outside 0 to 2 will do here; the error has to quote it back.
        MolfileSaver::saveFormatMode(7, name);
        FAIL();
    }
    catch (const MolfileSaver::Error& e)
    {
        EXPECT_STREQ(e.message(), "molfile saver: unknown format mode: 7");
    }
}

// Saved in automatic mode, which settles on V2000 because nothing in the fixture needs more. The
// charge, radical and isotope columns of the atom lines stay zero and the values go to property
// lines: "M  ISO  1   2  13" is one entry, atom 2, mass 13. The properties appear in the order
// CHG, RAD, ISO.
TEST(MolfileSaverTest, WritesGoldenV2000)
{
    Molecule mol;
    buildGolden(mol);
    EXPECT_EQ(save(mol, 0), "golden\n"
                            "  -VELMOR-01000000002D\n"
                            "\n"
                            "  4  3  0  0  0  0  0  0  0  0999 V2000\n"
                            "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                            "    1.2990    0.7500    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                            "    2.5980    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
                            "   -1.2990    0.7500    0.0000 N   0  0  0  0  0  0  0  0  0  0  0  0\n"
                            "  1  2  1  0  0  0  0\n"
                            "  2  3  1  0  0  0  0\n"
                            "  1  4  2  0  0  0  0\n"
                            "M  CHG  1   3  -1\n"
                            "M  RAD  1   4   2\n"
                            "M  ISO  1   2  13\n"
                            "M  END\n");
}

// The same molecule in the other dialect. The counts line is a row of zeros because the real
// counts stand in COUNTS. Bond lines put number and type before the atoms, so the double bond
// between atoms 1 and 4 is "3 2 1 4". Properties follow the atom as keywords, and whole
// coordinates keep one decimal.
TEST(MolfileSaverTest, WritesGoldenV3000)
{
    Molecule mol;
    buildGolden(mol);
    EXPECT_EQ(save(mol, 2), "golden\n"
                            "  -VELMOR-01000000002D\n"
                            "\n"
                            "  0  0  0  0  0  0  0  0  0  0  0 V3000\n"
                            "M  V30 BEGIN CTAB\n"
                            "M  V30 COUNTS 4 3 0 0 0\n"
                            "M  V30 BEGIN ATOM\n"
                            "M  V30 1 C 0.0 0.0 0.0 0\n"
                            "M  V30 2 C 1.299 0.75 0.0 0 MASS=13\n"
                            "M  V30 3 O 2.598 0.0 0.0 0 CHG=-1\n"
                            "M  V30 4 N -1.299 0.75 0.0 0 RAD=2\n"
                            "M  V30 END ATOM\n"
                            "M  V30 BEGIN BOND\n"
                            "M  V30 1 1 1 2\n"
                            "M  V30 2 1 2 3\n"
                            "M  V30 3 2 1 4\n"
                            "M  V30 END BOND\n"
                            "M  V30 END CTAB\n"
                            "M  END\n");
}

// Covers the three lines above the counts line. Line breaks in a name are dropped, not replaced,
// so "a\nb\r$$$$" becomes "ab$$$$" on one line; a break left in would shift the lines below it. A
// z of 0.002 is enough to turn the trailing 2D into 3D.
TEST(MolfileSaverTest, WritesHeaderLines)
{
    struct Case
    {
        const char* name; // null: no name
        float z;
        const char* first;
        const char* second;
    } cases[] = {
        {nullptr, 0, "", "  -VELMOR-01000000002D"},
        {"benzene", 0, "benzene", "  -VELMOR-01000000002D"},
        {"a\nb\r$$$$", 0, "ab$$$$", "  -VELMOR-01000000002D"},
        {"deep", 0.002f, "deep", "  -VELMOR-01000000003D"},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        build(mol, {{6, 0, 0, 0, 0, 0}}, {});
        // build has just set z to zero, so the depth has to be written after it, through the
        // reference to the stored coordinates.
        mol.getAtomXyz(0).z = c.z;
        if (c.name != nullptr)
            setName(mol, c.name);
        const std::vector<std::string> text = lines(save(mol, 1));
        ASSERT_GE(text.size(), 3u);
        EXPECT_EQ(text[0], c.first);
        EXPECT_EQ(text[1], c.second);
        EXPECT_EQ(text[2], "");
        EXPECT_EQ(text.back(), "M  END");
    }
}

// Uses its own saver with omit_date left at its default. The date takes fixed columns, so the
// second line must keep the length of the undated line while its content differs; the date itself
// is not compared, as it changes from run to run.
TEST(MolfileSaverTest, WritesCurrentDateUnlessOmitted)
{
    Molecule mol;
    build(mol, {{6, 0, 0, 0, 0, 0}}, {});
    std::string text;
    StringOutput out(text);
    MolfileSaver saver(out);
    saver.saveMolecule(mol);
    const std::string second = lines(text)[1];
    EXPECT_EQ(second.size(), std::string("  -VELMOR-01000000002D").size());
    EXPECT_NE(second, "  -VELMOR-01000000002D");
}

// Pins the limits at which automatic mode leaves V2000. The counts have three columns, so 999
// atoms and 999 bonds still fit and 1000 atoms do not. Charges fit from -15 upwards, and 16 does
// not. Highlighting, and a data group that lists bonds, also need V3000.
TEST(MolfileSaverTest, ChoosesDialectAutomatically)
{
    struct Case
    {
        const char* what;
        std::function<void(Molecule&)> make;
        bool v3000;
    } cases[] = {
        {"999 atoms and bonds", [](Molecule& m) {
             for (int i = 0; i < 999; i++)
                 m.addAtom(6);
             for (int i = 0; i < 998; i++)
                 m.addBond(i, i + 1, 1);
             // The chain gives 998 bonds; closing the ring makes it 999, so that both counts sit
             // exactly on the limit.
             m.addBond(998, 0, 1);
         }, false},
        {"1000 atoms", [](Molecule& m) {
             for (int i = 0; i < 1000; i++)
                 m.addAtom(6);
         }, true},
        {"highlighted bond", [](Molecule& m) {
             m.addAtom(6);
             m.addAtom(6);
             m.addBond(0, 1, 1);
             m.highlightBond(0);
         }, true},
        {"charge beyond V2000", [](Molecule& m) { m.setAtomCharge(m.addAtom(6), 16); }, true},
        {"charge -15 fits", [](Molecule& m) { m.setAtomCharge(m.addAtom(6), -15); }, false},
        {"data group with bonds", [](Molecule& m) {
             m.addAtom(6);
             m.addAtom(6);
             m.addBond(0, 1, 1);
             SGroup& g = m.sgroups.getSGroup(m.sgroups.addSGroup(SGroup::SG_TYPE_DAT));
             g.atoms.push(0);
             g.bonds.push(0);
         }, true},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        c.make(mol);
        const std::string text = save(mol, 0);
        // The text with its leading blank and line break matches the end of the counts line, where
        // the dialect is named. For rows expecting V2000 its absence is the check.
        EXPECT_EQ(text.find(" V3000\n") != std::string::npos, c.v3000) << c.what;
    }
}

// With the dialect forced the saver cannot fall back to V3000, so a value without a V2000 form has
// to be an error. Messages count atoms from zero, unlike the file: the iodine is "atom 1" in the
// error and atom 2 in the V3000 line.
TEST(MolfileSaverTest, RefusesForcedV2000ForValuesItCannotHold)
{
    Molecule charged;
    charged.setAtomCharge(charged.addAtom(6), -20);
    EXPECT_EQ(saveError(charged, 1), "molfile saver: charge -20 of atom 0 cannot be written in V2000 format");

    Molecule valence;
    valence.addAtom(6);
    // Valence 15 cannot go into the V2000 column because 15 is the code for an explicit valence of
    // zero there, as the "valence 0" row of WritesV2000AtomColumns shows. Written as it is, it
    // would read back as zero.
    valence.setExplicitValence(valence.addAtom(53), 15);
    EXPECT_EQ(saveError(valence, 1),
              "molfile saver: explicit valence 15 of atom 1 cannot be written in V2000 format");
    // The same molecule goes through in automatic mode, which moves to V3000 and states the
    // valence as a plain number.
    EXPECT_NE(save(valence, 0).find("M  V30 2 I 0.0 0.0 0.0 0 VAL=15"), std::string::npos);
}

// Compares whole atom lines, so a field shifted by one column fails. Notable cases: a tiny
// negative coordinate prints as 0.0000 without a sign, hydrogen isotopes 2 and 3 become the
// symbols D and T, an explicit valence of zero is written as 15, and a label too long for the
// symbol column leaves "A" there.
TEST(MolfileSaverTest, WritesV2000AtomColumns)
{
    struct Case
    {
        const char* what;
        std::function<void(Molecule&)> make;
        const char* atomLine;
    } cases[] = {
        {"negative zero", [](Molecule& m) { m.setAtomXyz(m.addAtom(6), -0.000001f, 1.5f, 0); },
         "    0.0000    1.5000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0"},
        {"deuterium", [](Molecule& m) { m.setAtomIsotope(m.addAtom(1), 2); },
         "    0.0000    0.0000    0.0000 D   0  0  0  0  0  0  0  0  0  0  0  0"},
        {"tritium", [](Molecule& m) { m.setAtomIsotope(m.addAtom(1), 3); },
         "    0.0000    0.0000    0.0000 T   0  0  0  0  0  0  0  0  0  0  0  0"},
        {"short pseudo", [](Molecule& m) { m.setPseudoAtom(m.addAtom(6), "Ph"); },
         "    0.0000    0.0000    0.0000 Ph  0  0  0  0  0  0  0  0  0  0  0  0"},
        {"long pseudo", [](Molecule& m) { m.setPseudoAtom(m.addAtom(6), "Boc-Gly"); },
         "    0.0000    0.0000    0.0000 A   0  0  0  0  0  0  0  0  0  0  0  0"},
        {"valence 0", [](Molecule& m) { m.setExplicitValence(m.addAtom(6), 0); },
         "    0.0000    0.0000    0.0000 C   0  0  0  0  0 15  0  0  0  0  0  0"},
        {"two-letter symbol and mapping", [](Molecule& m) {
             const int a = m.addAtom(17);
             // The mapping number is kept in an array indexed by atom. It lands in the tenth of
             // the twelve numbers after the symbol.
             m.aamArray[a] = 5;
         }, "    0.0000    0.0000    0.0000 Cl  0  0  0  0  0  0  0  0  0  5  0  0"},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        c.make(mol);
        const std::vector<std::string> text = lines(save(mol, 1));
        ASSERT_GE(text.size(), 5u);
        EXPECT_EQ(text[4], c.atomLine) << c.what;
    }
}

// A property line holds at most eight atom and value pairs, so nine charges give a line with count
// 8 and another with count 1. An empty expected list means that no such line may appear, as for
// deuterium, whose mass is already told by the symbol D. Hydrogen with isotope 1 has no symbol of
// its own and does need an ISO entry.
TEST(MolfileSaverTest, WritesV2000PropertyLines)
{
    struct Case
    {
        const char* what;
        std::function<void(Molecule&)> make;
        const char* prefix;
        std::vector<std::string> expected;
    } cases[] = {
        {"nine charges", [](Molecule& m) {
             for (int i = 0; i < 9; i++)
                 m.setAtomCharge(m.addAtom(7), 1);
         }, "M  CHG",
         {"M  CHG  8   1   1   2   1   3   1   4   1   5   1   6   1   7   1   8   1", "M  CHG  1   9   1"}},
        {"charge 16 left out", [](Molecule& m) {
             // The value takes a four-character field, so "-15" is written with one leading blank
             // after the atom number.
             m.setAtomCharge(m.addAtom(6), -15);
         }, "M  CHG", {"M  CHG  1   1 -15"}},
        {"isotope of hydrogen 1", [](Molecule& m) { m.setAtomIsotope(m.addAtom(1), 1); }, "M  ISO",
         {"M  ISO  1   1   1"}},
        {"deuterium has no ISO", [](Molecule& m) { m.setAtomIsotope(m.addAtom(1), 2); }, "M  ISO", {}},
        {"triplet radical", [](Molecule& m) { m.setAtomRadical(m.addAtom(6), 3); }, "M  RAD",
         {"M  RAD  1   1   3"}},
        {"long label lines", [](Molecule& m) {
             m.addAtom(6);
             m.setPseudoAtom(m.addAtom(6), "Boc-Gly");
         }, "A  ", {"A    2"}},
        {"alias", [](Molecule& m) {
             m.setAlias(m.addAtom(6), "Me");
         }, "A  ", {"A    1"}},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        c.make(mol);
        const std::string text = save(mol, 1);
        EXPECT_EQ(linesWith(text, c.prefix), c.expected) << c.what;
    }

    Molecule mol;
    mol.setPseudoAtom(mol.addAtom(6), "Boc-Gly");
    const std::vector<std::string> text = lines(save(mol, 1));
    ASSERT_GE(text.size(), 8u);
    EXPECT_EQ(text[5], "A    1");
    EXPECT_EQ(text[6], "Boc-Gly");
    EXPECT_EQ(text[7], "M  END");
}

TEST(MolfileSaverTest, WritesV2000BondColumns)
{
    Molecule mol;
    build(mol, {{6, 0, 0, 0, 0, 0}, {6, 1, 0, 0, 0, 0}, {6, 2, 0, 0, 0, 0}, {6, 3, 0, 0, 0, 0}, {8, 4, 0, 0, 0, 0}},
          {{0, 1, 1}, {1, 2, 2}, {2, 3, 3}, {3, 4, 4}});
    // Neither wedge starts at a stereocentre: a reader would refuse them, so they are not
    // written (the stereo codes are in WritesWedgesThatReadBack).
    mol.setBondDirection(0, 1);
    mol.setBondDirection(2, 2);
    // The array is indexed by bond, so this marks the last bond. The 4 must appear in the seventh
    // field of its line, and the other bonds keep 0 there.
    mol.reactingCenterArray[3] = 4;
    const std::vector<std::string> bondLines = {"  1  2  1  0  0  0  0", "  2  3  2  0  0  0  0",
                                                "  3  4  3  0  0  0  0", "  4  5  4  0  0  0  4"};
    const std::vector<std::string> text = lines(save(mol, 1));
    ASSERT_GE(text.size(), 13u);
    for (size_t k = 0; k < bondLines.size(); k++)
        EXPECT_EQ(text[9 + k], bondLines[k]);
}

// The bond block of neither dialect has a type 0: a zero-order bond (as CML reads it) is
// written as a hydrogen or coordination bond, so the file reads back.
TEST(MolfileSaverTest, WritesZeroOrderBondsReadably)
{
    // The kind of neighbour decides the type: iron to hydrogen is written as 10 and iron to carbon
    // as 9. The order therefore comes back as hydrogen or dative, not as zero. Both dialects are
    // read back, while exact lines are compared just for V2000; the V3000 ones are in
    // WritesV3000Details.
    for (int mode : {1, 2})
    {
        Molecule mol;
        build(mol, {{26, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}, {6, 2, 0, 0, 0, 0}}, {{0, 1, 0}, {0, 2, 0}});
        const std::string text = save(mol, mode);
        if (mode == 1)
        {
            const std::vector<std::string> written = lines(text);
            ASSERT_GE(written.size(), 9u);
            EXPECT_EQ(written[7], "  1  2 10  0  0  0  0");
            EXPECT_EQ(written[8], "  1  3  9  0  0  0  0");
        }
        Molecule back;
        loadMolfile(back, text.c_str());
        ASSERT_EQ(back.edgeCount(), 2);
        EXPECT_EQ(back.getBondOrder(0), Molecule::BOND_HYDROGEN);
        EXPECT_EQ(back.getBondOrder(1), Molecule::BOND_DATIVE);
    }
}

// A wedge needs coordinates to mean anything: with every atom at the origin (a SMILES with
// a wedge field and no coordinates) the reader could not build its stereocentre, so the
// wedge is left out and the file reads back.
TEST(MolfileSaverTest, LeavesOutWedgesWithoutCoordinates)
{
    for (int mode : {1, 2})
    {
        Molecule mol;
        loadMolfile(mol, kStereocentreMolfile);
        // Without a stereocentre the wedge would be left out for another reason, and the checks
        // below would prove nothing about coordinates.
        ASSERT_TRUE(mol.stereocenters.exists(0));
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            mol.setAtomXyz(v, 0, 0, 0);
        // Set again after the atoms have been moved to the origin, so that the bond surely carries
        // a wedge when the save starts.
        mol.setBondDirection(0, 1);
        const std::string text = save(mol, mode);
        // Looks for the bond line as it would be with a wedge: stereo 1 as the fourth field in
        // V2000, a CFG keyword after the atoms in V3000.
        EXPECT_EQ(text.find(mode == 1 ? "  1  2  1  1" : "M  V30 1 1 1 2 CFG"), std::string::npos) << text;
        Molecule back;
        loadMolfile(back, text.c_str());
        EXPECT_EQ(back.getBondDirection(0), 0);
    }
}

// The first argument is the order of the attachment point and the second the atom. V2000 combines
// the orders on one atom as bits: atom 1 has orders 1 and 2, giving 3, and atom 3 has order 2,
// giving 2. V3000 writes -1 for an atom that has both.
TEST(MolfileSaverTest, WritesV2000AttachmentAndRSiteLines)
{
    Molecule mol;
    build(mol, {{6, 0, 0, 0, 0, 0}, {6, 1, 0, 0, 0, 0}, {8, 2, 0, 0, 0, 0}}, {{0, 1, 1}, {1, 2, 1}});
    mol.addAttachmentPoint(1, 0);
    mol.addAttachmentPoint(2, 0);
    mol.addAttachmentPoint(2, 2);
    const std::string text = save(mol, 1);
    EXPECT_EQ(linesWith(text, "M  APO"), std::vector<std::string>{"M  APO  2   1   3   3   2"});
    EXPECT_NE(save(mol, 2).find("M  V30 1 C 0.0 0.0 0.0 0 ATTCHPT=-1\n"), std::string::npos);
}

// Looks for one exact line per row. Coordinates keep six significant digits, values very close to
// a whole number are written as that number (0.00005 as 0.0, -3.00004 as -3.0), and 2147483520,
// the largest float below 2^31, still gets ".0" while larger magnitudes take exponent form. A
// label that spells an element is quoted so that it does not read as one.
TEST(MolfileSaverTest, WritesV3000Details)
{
    struct Case
    {
        const char* what;
        std::function<void(Molecule&)> make;
        const char* expectedLine;
    } cases[] = {
        {"coordinates", [](Molecule& m) { m.setAtomXyz(m.addAtom(6), 1, -2.5f, 0); }, "M  V30 1 C 1.0 -2.5 0.0 0"},
        {"six digits", [](Molecule& m) { m.setAtomXyz(m.addAtom(6), -0.8660254f, 0.00005f, -3.00004f); },
         "M  V30 1 C -0.866025 0.0 -3.0 0"},
        {"whole numbers beyond the int range", [](Molecule& m) { m.setAtomXyz(m.addAtom(6), 1e10f, -3e9f, 2147483520.0f); },
         "M  V30 1 C 1e+10 -3e+09 2147483520.0 0"},
        {"quoted pseudo label", [](Molecule& m) { m.setPseudoAtom(m.addAtom(6), "Cl"); },
         "M  V30 1 'Cl' 0.0 0.0 0.0 0"},
        {"deuterium", [](Molecule& m) { m.setAtomIsotope(m.addAtom(1), 2); }, "M  V30 1 D 0.0 0.0 0.0 0"},
        {"valence 0", [](Molecule& m) { m.setExplicitValence(m.addAtom(6), 0); },
         "M  V30 1 C 0.0 0.0 0.0 0 VAL=-1"},
        {"zero-order bond to hydrogen", [](Molecule& m) {
             // Iron to hydrogen gives type 10; the next row differs just in the second atom, a
             // carbon, and gives type 9.
             m.addAtom(26);
             m.addAtom(1);
             m.addBond(0, 1, 0);
         }, "M  V30 1 10 1 2"},
        {"zero-order bond to carbon", [](Molecule& m) {
             m.addAtom(26);
             m.addAtom(6);
             m.addBond(0, 1, 0);
         }, "M  V30 1 9 1 2"},
        {"wedges", [](Molecule& m) {
             // Starts from the drawn stereocentre because a wedge elsewhere is not written.
             // Direction 2, a down wedge, becomes CFG=3 here, while V2000 uses 6 for it.
             loadMolfile(m, kStereocentreMolfile);
             m.setBondDirection(0, 2);
         }, "M  V30 1 1 1 2 CFG=3"},
        {"highlight", [](Molecule& m) {
             // Highlights a bond and an atom together, but this row compares the bond entry alone;
             // the next row covers the atom entry. Both count from one, so bond 0 is "(1 1)": one
             // member, number 1.
             m.addAtom(6);
             m.addAtom(6);
             m.addBond(0, 1, 1);
             m.highlightBond(0);
             m.highlightAtom(1);
         }, "M  V30 MDLV30/HILITE BONDS=(1 1)"},
        {"highlighted atoms", [](Molecule& m) {
             m.addAtom(6);
             m.highlightAtom(0);
         }, "M  V30 MDLV30/HILITE ATOMS=(1 1)"},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        c.make(mol);
        const std::vector<std::string> text = lines(save(mol, 2));
        bool found = false;
        for (const std::string& line : text)
            found = found || line == c.expectedLine;
        // The row passes when some line equals the expected one. The other lines are not judged,
        // so the whole text is printed on failure.
        EXPECT_TRUE(found) << c.what << "\n" << save(mol, 2);
    }
}

// A line carries 70 characters of content after the "M  V30 " prefix and then a hyphen if more
// follows. Of the 82 characters here the first 70 end within "0.0", after its zero, and the other
// 12, ".0 0.0 0.0 0", go on the next line. The split takes no notice of words or numbers, so a
// reader has to join the pieces without adding a blank.
TEST(MolfileSaverTest, ContinuesLongV3000Lines)
{
    Molecule mol;
    mol.addAtom(6);
    std::string label(66, 'x');
    mol.setPseudoAtom(0, label.c_str());
    // "1 " + 66 + " 0.0 0.0 0.0 0" = 82 characters
    const std::vector<std::string> atomLines = linesWith(save(mol, 2), "M  V30 1 x");
    ASSERT_EQ(atomLines.size(), 1u);
    EXPECT_EQ(atomLines[0], "M  V30 1 " + label + " 0-");
    EXPECT_NE(save(mol, 2).find("M  V30 .0 0.0 0.0 0\n"), std::string::npos);
}

// One group of each of four types, to pin the text and the order of the S-group lines. Lines that
// list several groups (STY, SLB, SCN) come first, then the detail lines group by group. In these,
// atoms, bonds and groups are counted from one.
TEST(MolfileSaverTest, WritesV2000SGroupLines)
{
    Molecule mol;
    for (int i = 0; i < 4; i++)
        mol.addAtom(6);
    mol.addBond(0, 1, 1);
    mol.addBond(1, 2, 1);
    mol.addBond(2, 3, 1);

    // The casts in this test are valid because each group is created with the type constant that
    // belongs to the class it is cast to.
    Superatom& sup = static_cast<Superatom&>(mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_SUP)));
    sup.atoms.push(0);
    sup.atoms.push(1);
    // Bond 1 joins atoms 1 and 2 and so leaves the group of atoms 0 and 1. It is written as bond 2
    // in the SBL line.
    sup.bonds.push(1);
    setText(sup.label, "CH2 CH2");
    setText(sup.class_name, "CHEM");
    sup.display_option.set(0);
    // A line break in a name is written as a blank: it would end the line.
    for (const char* id : {"1", "Al", "5\n"})
    {
        Superatom::_AttachmentPoint& point = sup.attachment_points.at(sup.attachment_points.add());
        point.atom = 1;
        // Minus one stands for "no leaving atom" and is written as 0, since atoms in the file
        // start at 1. The id takes two characters: "1" is padded on the left to " 1", "Al" fills
        // the field, and "5\n" becomes "5 ".
        point.leaving_atom = -1;
        setText(point.id, id);
    }

    DataSGroup& data = static_cast<DataSGroup&>(mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_DAT)));
    data.atoms.push(3);
    // The name is longer than its 30-character field: it is cut after "thirty-fi", and the rest of
    // the SDT line is padded with blanks.
    setText(data.field_name, "a field name that is thirty-five ch");
    // One data line takes 69 characters, so 100 of them make an SCD line of 69, which announces
    // more, and a closing SED line of 31.
    setText(data.field_data, std::string(100, 'd').c_str());

    RepeatingUnit& sru = static_cast<RepeatingUnit&>(mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_SRU)));
    sru.atoms.push(2);
    // Connectivity 0 is written as "EU" in the SCN line. WritesV3000TypeKeywords shows the other
    // two cases: 1 is HH, and an unset value is HT.
    sru.connectivity.set(0);
    Vec2f bracket[2] = {Vec2f(1, 2), Vec2f(3, 4)};
    // A bracket is a pair of points, written in one SDI line as x and y of the first and then of
    // the second. The 4 after the group number counts these values.
    sru.brackets.push();
    sru.brackets.top()[0] = bracket[0];
    sru.brackets.top()[1] = bracket[1];
    sru.bracket_style.set(1);
    sru.subtype.set(2);

    MultipleGroup& mul = static_cast<MultipleGroup&>(mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_MUL)));
    mul.atoms.push(3);
    mul.parent_atoms.push(3);
    // This label must not reach the file: for a multiple group the SMT line carries the
    // multiplier, here 1 although the test does not set it.
    setText(mul.label, "ignored");

    const std::string text = save(mol, 1);
    const std::vector<std::string> expected = {
        "M  STY  4   1 SUP   2 DAT   3 SRU   4 MUL",
        "M  SLB  4   1   1   2   2   3   3   4   4",
        "M  SCN  1   3 EU ",
        "M  SAL   1  2   1   2",
        "M  SBL   1  1   2",
        "M  SMT   1 \"CH2 CH2\"",
        "M  SCL   1 CHEM",
        "M  SDS EXP  1   1",
        "M  SAP   1  3   2   0  1   2   0 Al   2   0 5 ",
        "M  SAL   2  1   4",
        "M  SDT   2 a field name that is thirty-fi" + std::string(39, ' '),
        "M  SDD   2     0.0000    0.0000    AA    ALL  1       1  ",
        "M  SCD   2 " + std::string(69, 'd'),
        "M  SED   2 " + std::string(31, 'd'),
        "M  SAL   3  1   3",
        "M  SDI   3  4    1.0000    2.0000    3.0000    4.0000",
        "M  SBT  1   3   1",
        "M  SST  1   3 RAN",
        "M  SAL   4  1   4",
        "M  SPA   4  1   4",
        "M  SMT   4 1",
    };
    // Keeps property lines in file order, so the comparison covers their sequence as well as their
    // text. Atom and bond lines do not start with "M  ", and the end line is dropped.
    std::vector<std::string> got;
    for (const std::string& line : lines(text))
        if (line.compare(0, 3, "M  ") == 0 && line != "M  END")
            got.push_back(line);
    EXPECT_EQ(got, expected) << text;
}

// Nine groups show the limit of eight entries per line for both STY and SLB. The second part moves
// data across the 69-character limit: 69 characters need one SED line, 70 need an SCD line and an
// SED line with the last character. A line break in the data starts a new SED line instead of
// continuing the old one.
TEST(MolfileSaverTest, SplitsV2000SGroupListsAndDataLines)
{
    Molecule mol;
    mol.addAtom(6);
    for (int i = 0; i < 9; i++)
        mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_GEN)).atoms.push(0);
    const std::string text = save(mol, 1);
    const std::vector<std::string> sty = linesWith(text, "M  STY");
    ASSERT_EQ(sty.size(), 2u);
    EXPECT_EQ(sty[1], "M  STY  1   9 GEN");
    EXPECT_EQ(linesWith(text, "M  SLB").size(), 2u);

    struct Case
    {
        std::string data;
        std::vector<std::string> expected;
    } cases[] = {
        {std::string(69, 'a'), {"M  SED   1 " + std::string(69, 'a')}},
        {std::string(70, 'a'), {"M  SCD   1 " + std::string(69, 'a'), "M  SED   1 a"}},
        {"a\nb", {"M  SED   1 a", "M  SED   1 b"}},
        {"", {}},
    };
    for (const Case& c : cases)
    {
        Molecule m;
        m.addAtom(6);
        DataSGroup& data = static_cast<DataSGroup&>(m.sgroups.getSGroup(m.sgroups.addSGroup(SGroup::SG_TYPE_DAT)));
        data.atoms.push(0);
        // For the empty row the field data stays untouched rather than being set to an empty
        // string, and no data line may be written.
        if (!c.data.empty())
            setText(data.field_data, c.data.c_str());
        const std::string out = save(m, 1);
        std::vector<std::string> got = linesWith(out, "M  SED");
        // Lines are collected by prefix, so SCD lines have to be put back in front of the SED
        // ones. With at most one SCD line per row, inserting at the front cannot reverse anything;
        // the order within the file itself is not checked here.
        for (const std::string& line : linesWith(out, "M  SCD"))
            got.insert(got.begin(), line);
        EXPECT_EQ(got, c.expected) << c.data;
    }
}

// Follows numbering, quoting and line splitting through one parent and child pair. Values with
// blanks are put in quotes, and a long line is broken after 70 characters of content even within a
// keyword, as in "NATREPLA-" and "CE=".
TEST(MolfileSaverTest, WritesV3000SGroupBlock)
{
    Molecule mol;
    for (int i = 0; i < 3; i++)
        mol.addAtom(6);
    mol.addBond(0, 1, 1);
    mol.addBond(1, 2, 1);

    // The child is stored first; V3000 writes its parent first.
    const int child = mol.sgroups.addSGroup(SGroup::SG_TYPE_DAT);
    const int parent = mol.sgroups.addSGroup(SGroup::SG_TYPE_SUP);
    DataSGroup& data = static_cast<DataSGroup&>(mol.sgroups.getSGroup(child));
    data.atoms.push(2);
    setText(data.field_name, "my field");
    // Two lines of data become two FIELDDATA values. The line break at the end does not add a
    // third, empty one.
    setText(data.field_data, "line one\nline two\n");
    data.parent_index.set(parent);
    // The stored ids 5 and 6 do not appear in the output. Groups are renumbered in writing order,
    // so the parent becomes 1, the child 2, and the child refers to it with PARENT=1.
    mol.sgroups.getSGroup(parent).id = 5;
    data.parent_id.set(5);
    data.id = 6;

    Superatom& sup = static_cast<Superatom&>(mol.sgroups.getSGroup(parent));
    sup.atoms.push(0);
    sup.atoms.push(1);
    sup.atoms.push(2);
    setText(sup.label, "Boc");
    // V3000 writes the class CHEM as LINKER, whereas the V2000 SCL line keeps CHEM.
    setText(sup.class_name, "CHEM");
    setText(sup.natreplace, "AA/some thing");
    Superatom::_AttachmentPoint& point = sup.attachment_points.at(sup.attachment_points.add());
    point.atom = 0;
    point.leaving_atom = 2;
    setText(point.id, "Al");

    const std::string text = save(mol, 2);
    std::vector<std::string> block;
    bool inside = false;
    for (const std::string& line : lines(text))
    {
        // The flag goes up before the line is stored and down after it, so the BEGIN and END lines
        // are both part of the block compared.
        if (line == "M  V30 BEGIN SGROUP")
            inside = true;
        if (inside)
            block.push_back(line);
        if (line == "M  V30 END SGROUP")
            inside = false;
    }
    const std::vector<std::string> expected = {
        "M  V30 BEGIN SGROUP",
        "M  V30 1 SUP 1 ATOMS=(3 1 2 3) LABEL=Boc CLASS=LINKER SAP=(3 1 3 Al) NATREPLA-",
        "M  V30 CE=\"AA/some thing\"",
        "M  V30 2 DAT 2 ATOMS=(1 3) PARENT=1 FIELDNAME=\"my field\" FIELDDISP=\"    0.000-",
        "M  V30 0    0.0000    AA    ALL  1       1  \" FIELDDATA=\"line one\" FIELDDATA=-",
        "M  V30 \"line two\"",
        "M  V30 END SGROUP",
    };
    EXPECT_EQ(block, expected) << text;
    // The third count is the number of S-groups, the two stored above; atoms and bonds come before
    // it.
    EXPECT_NE(text.find("M  V30 COUNTS 3 2 2 0 0\n"), std::string::npos);
}

// Shows what is written for unset values: a copolymer without connectivity gets CONNECT=HT and a
// multiple group without a multiplier gets MULT=0, while a monomer group has no such keyword. An
// external index of 7 replaces the third field of the line, which otherwise repeats the group
// number.
TEST(MolfileSaverTest, WritesV3000TypeKeywords)
{
    struct Case
    {
        int type;
        std::function<void(SGroup&)> fill;
        const char* expected;
    } cases[] = {
        {SGroup::SG_TYPE_COP, [](SGroup& g) {
             g.subtype.set(1);
             static_cast<CopolymerGroup&>(g).connectivity = Nullable<int>();
         }, "M  V30 1 COP 1 ATOMS=(1 1) SUBTYPE=ALT CONNECT=HT"},
        {SGroup::SG_TYPE_MON, [](SGroup&) {}, "M  V30 1 MON 1 ATOMS=(1 1)"},
        {SGroup::SG_TYPE_MUL, [](SGroup& g) { static_cast<MultipleGroup&>(g).multiplier = Nullable<int>(); },
         "M  V30 1 MUL 1 ATOMS=(1 1) MULT=0"},
        {SGroup::SG_TYPE_SRU, [](SGroup& g) {
             static_cast<RepeatingUnit&>(g).connectivity.set(1);
             g.external_index = 7;
             // The length 2 covers the letter and its closing NUL.
             g.label.copy("n", 2);
         }, "M  V30 1 SRU 7 ATOMS=(1 1) CONNECT=HH LABEL=n"},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        mol.addAtom(6);
        SGroup& group = mol.sgroups.getSGroup(mol.sgroups.addSGroup(c.type));
        group.atoms.push(0);
        c.fill(group);
        const std::vector<std::string> got = linesWith(save(mol, 2), "M  V30 1 ");
        // The prefix fits two lines, the line of atom 1 and that of group 1. There are no bonds,
        // so the group is the second match.
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[1], c.expected);
    }
}

// The saver states a hydrogen count in a data group when a reader could not work it out from the
// written bonds. Rows with null data check the opposite, that nothing superfluous is written. The
// group must be gone from the molecule after the save, whichever dialect was used.
TEST(MolfileSaverTest, WritesAndRemovesImplicitHydrogenGroups)
{
    struct Case
    {
        const char* what;
        std::function<void(Molecule&)> make;
        const char* data; // null: no group written
    } cases[] = {
        // No Kekule structure: written aromatic, and the nitrogen needs its count stated.
        {"aromatic NH without Kekule structure", [](Molecule& m) { loadSmiles(m, "c1cc[nH]cc1"); }, "IMPL_H1"},
        // Written with Kekule bonds, from which a reader derives the NH itself.
        {"pyrrole", [](Molecule& m) { loadSmiles(m, "c1cc[nH]c1"); }, nullptr},
        // A zero count is stated too: a reader cannot derive one for a charged ring oxygen.
        {"charged ring oxygen with two single bonds", [](Molecule& m) { loadSmiles(m, "c1c[o+]cc1"); }, "IMPL_H0"},
        // Its Kekule structure gives the charged oxygens double bonds: nothing to state.
        {"pyrylium rings", [](Molecule& m) { loadSmiles(m, "c1cc2oc1cc1ccc([o+]1)c1ccc(cc3ccc2[o+]3)o1"); },
         nullptr},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        c.make(mol);
        // Compared with the count after both saves: a hydrogen group left behind in the caller's
        // molecule would raise it.
        const int before = mol.sgroups.getSGroupCount();
        const std::string v2000 = save(mol, 1);
        const std::string v3000 = save(mol, 2);
        if (c.data != nullptr)
        {
            EXPECT_NE(v2000.find("M  SDT   1 MRV_IMPLICIT_H"), std::string::npos) << c.what << "\n" << v2000;
            EXPECT_NE(v2000.find(std::string("M  SED   1 ") + c.data + "\n"), std::string::npos) << c.what;
            EXPECT_NE(v3000.find("FIELDNAME=MRV_IMPLICIT_H"), std::string::npos) << c.what << "\n" << v3000;
            EXPECT_NE(v3000.find(std::string("FIELDDATA=\"") + c.data + "\""), std::string::npos) << c.what;
        }
        else
        {
            EXPECT_EQ(v2000.find("MRV_IMPLICIT_H"), std::string::npos) << c.what << "\n" << v2000;
            EXPECT_EQ(v3000.find("MRV_IMPLICIT_H"), std::string::npos) << c.what << "\n" << v3000;
        }
        EXPECT_EQ(mol.sgroups.getSGroupCount(), before) << c.what;
        // A third save must give the first text again, so neither earlier save may have left a
        // trace in the molecule that the output would show.
        EXPECT_EQ(save(mol, 1), v2000) << c.what;
    }
}

// The saver removes old CIP groups and may add hydrogen groups before it writes. An error raised
// in between must not leave the molecule in that state. The three groups set up here, one CIP
// group and two generic ones, must all be there afterwards.
TEST(MolfileSaverTest, FailedSaveLeavesMoleculeUnchanged)
{
    // The aromatic ring is written from a Kekule copy (with a hydrogen group, as it has no
    // Kekule structure), propane from the caller's molecule itself.
    for (const char* smiles : {"c1cc[nH]cc1", "CCC"})
    {
        for (int mode : {1, 2})
        {
            Molecule mol;
            loadSmiles(mol, smiles);
            DataSGroup& cip =
                static_cast<DataSGroup&>(mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_DAT)));
            cip.atoms.push(0);
            setText(cip.field_name, MoleculeCIPCalculator::SGROUP_FIELD_NAME);
            setText(cip.field_data, "(R)");
            // Two groups naming each other as parent: ordering the groups fails after the
            // implicit-hydrogen group (if any) has been added and the CIP group removed.
            const int a = mol.sgroups.addSGroup(SGroup::SG_TYPE_GEN);
            const int b = mol.sgroups.addSGroup(SGroup::SG_TYPE_GEN);
            mol.sgroups.getSGroup(a).atoms.push(1);
            mol.sgroups.getSGroup(b).atoms.push(2);
            mol.sgroups.getSGroup(a).parent_index.set(b);
            mol.sgroups.getSGroup(b).parent_index.set(a);

            // The wording of the error does not matter here; it is enough that the save fails, as
            // otherwise the checks below would not look at a failed one.
            EXPECT_NE(saveError(mol, mode), "no error");
            ASSERT_EQ(mol.sgroups.getSGroupCount(), 3) << mode;
            int cipGroups = 0;
            // Finds the CIP group by its type and not by its old index, and then compares its
            // name, data and atom count, so an emptied or replaced group would be noticed.
            for (int i = mol.sgroups.begin(); i != mol.sgroups.end(); i = mol.sgroups.next(i))
            {
                SGroup& group = mol.sgroups.getSGroup(i);
                if (group.type != SGroup::SG_TYPE_DAT)
                    continue;
                const DataSGroup& kept = static_cast<const DataSGroup&>(group);
                EXPECT_STREQ(kept.field_name.ptr(), MoleculeCIPCalculator::SGROUP_FIELD_NAME);
                EXPECT_STREQ(kept.field_data.ptr(), "(R)");
                EXPECT_EQ(kept.atoms.size(), 1);
                cipGroups++;
            }
            EXPECT_EQ(cipGroups, 1);
        }
    }

    // Without the option a successful save drops the CIP group, as the caller asked for none.
    Molecule plain;
    plain.addAtom(6);
    DataSGroup& old = static_cast<DataSGroup&>(plain.sgroups.getSGroup(plain.sgroups.addSGroup(SGroup::SG_TYPE_DAT)));
    old.atoms.push(0);
    setText(old.field_name, MoleculeCIPCalculator::SGROUP_FIELD_NAME);
    save(plain, 1);
    // In contrast to the failed save above, this one changes the caller's molecule: its group
    // count falls from 1 to 0.
    EXPECT_EQ(plain.sgroups.getSGroupCount(), 0);
}

// Values that cannot be represented end in an error instead of a file that reads back differently
// or not at all. The quote is a limit of V3000 alone, while the ring bond count is refused in both
// dialects.
TEST(MolfileSaverTest, RefusesWhatItCannotWrite)
{
    // A V3000 value ends at a double quote and readers know no escape for one, so a text
    // holding one is refused there (V2000 writes it as it is).
    Molecule labelled;
    labelled.addAtom(6);
    labelled.addAtom(8);
    labelled.addBond(0, 1, 1);
    SGroup& sup = labelled.sgroups.getSGroup(labelled.sgroups.addSGroup("SUP"));
    sup.atoms.push(1);
    const char quoted[] = "\"0  0";
    // sizeof on the array counts the closing NUL, so the label is stored as a complete C string.
    sup.label.copy(quoted, static_cast<int>(sizeof(quoted)));
    EXPECT_EQ(saveError(labelled, 2), "molfile saver: a V3000 value cannot hold a double quote: \"0  0");
    EXPECT_EQ(saveError(labelled, 1), "no error");

    // Exactly one ring bond has no ring-bond code that a reader takes (the codes are -2, -1
    // and 2 up to 4 or more); other counts are written.
    for (int count : {1, 0, 2, 4})
    {
        QueryMolecule query;
        // The ring-bond condition is joined with an element condition, so the atom still has an
        // ordinary symbol to write and the count is the sole thing that can be refused.
        query.addAtom(QueryMolecule::Atom::und(
            std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_ELEMENT, 6),
            std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_RING_BONDS, count)));
        for (int mode : {1, 2})
            EXPECT_EQ(saveError(query, mode),
                      count == 1 ? "molfile saver: ring bond count 1 on atom #0 cannot be written" : "no error")
                << count << " " << mode;
    }
}

// An excluded element list has different forms in the two dialects. V2000 puts "L" in the symbol
// column and adds an ALS line, where "T" marks the exclusion and each symbol takes four
// characters; V3000 writes NOT[C,N,O] in place of the symbol. The bond that matches anything has
// type 8 in both.
TEST(MolfileSaverTest, WritesQueryAtomsAndBonds)
{
    QueryMolecule query;
    const int list = query.addAtom(QueryMolecule::Atom::nicht(QueryMolecule::Atom::oder(
        QueryMolecule::Atom::oder(std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_ELEMENT, 6),
                                  std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_ELEMENT, 7)),
        std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_ELEMENT, 8))));
    // A charge condition of zero is a real constraint in a query, unlike an unset charge, so V3000
    // has to state CHG=0.
    const int neutral = query.addAtom(QueryMolecule::Atom::und(
        std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_ELEMENT, 6),
        std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_CHARGE, 0)));
    query.addBond(list, neutral, std::make_unique<QueryMolecule::Bond>(QueryMolecule::OP_BOND_ANY));

    const std::string v2000 = save(query, 1);
    EXPECT_EQ(linesWith(v2000, "M  ALS"), std::vector<std::string>{"M  ALS   1  3 T C   N   O   "}) << v2000;
    EXPECT_EQ(lines(v2000)[4].substr(30, 4), " L  ");
    EXPECT_EQ(lines(v2000)[6], "  1  2  8  0  0  0  0");

    const std::string v3000 = save(query, 2);
    EXPECT_NE(v3000.find("M  V30 1 NOT[C,N,O] 0.0 0.0 0.0 0\n"), std::string::npos) << v3000;
    EXPECT_NE(v3000.find("M  V30 2 C 0.0 0.0 0.0 0 CHG=0\n"), std::string::npos) << v3000;
    EXPECT_NE(v3000.find("M  V30 1 8 1 2\n"), std::string::npos) << v3000;
}

// One saver writes twice to the same output, so anything it carried over from the first molecule,
// such as numbering or lists, would make the second half differ.
TEST(MolfileSaverTest, SavingTwiceGivesTheSameText)
{
    Molecule mol;
    loadSmiles(mol, "C[C@H](N)C(=O)O");
    std::string text;
    StringOutput out(text);
    MolfileSaver saver(out);
    saver.omit_date = true;
    saver.saveMolecule(mol);
    const std::string first = text;
    saver.saveMolecule(mol);
    // The output is appended to, not replaced, so the full text must be the first result twice
    // over.
    EXPECT_EQ(text, first + first);
}

// Checks the saver's number formatting against snprintf over hand-picked edge values and 3000
// generated ones. The generator has a fixed seed and unsigned arithmetic, which wraps by
// definition, so each run uses the same values and a failure can be repeated.
TEST(MolfileSaverTest, WritesCoordinateColumnsAsPrintfDoes)
{
    Molecule mol;
    unsigned seed = 12345;
    // Only values that fit the columns: wider ones send the save to V3000 (or fail in V2000).
    std::vector<float> values = {0.00005f, -0.00005f, 0.00015f, 1.23445f, -9999.9990f, 12345.67f, 99999.99f,
                                 -999.5f, 0.5f, -2.25f, 99999.5f, 0.0f};
    for (int i = 0; i < 3000; i++)
    {
        seed = seed * 1103515245u + 12345u;
        // The scale runs from 1/1024 to 512 in powers of two and the factor below lies between -1
        // and 1. Generated values therefore stay within 512 of zero, well inside the ten-character
        // columns.
        const float scale = static_cast<float>(1 << (seed % 20)) / 1024.0f;
        seed = seed * 1103515245u + 12345u;
        values.push_back((static_cast<float>(seed % 2000001u) / 1000000.0f - 1.0f) * scale);
    }
    // The values are used three at a time as x, y and z. The 12 fixed and 3000 generated ones make
    // 1004 atoms, more than automatic mode keeps in V2000, so the save below must force that
    // dialect.
    for (size_t k = 0; k + 2 < values.size(); k += 3)
        mol.setAtomXyz(mol.addAtom(6), values[k], values[k + 1], values[k + 2]);
    const std::vector<std::string> text = lines(save(mol, 2 - 1));
    size_t k = 0;
    for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i), k += 3)
    {
        char expected[128];
        // Magnitudes below 0.00001 are written as plain zero, which avoids "-0.0000" for them.
        // Larger ones, such as -0.00005, go to printf unchanged, sign included.
        auto column = [](float v) { return std::fabs(v) < 0.00001f ? 0.0f : v; };
        std::snprintf(expected, sizeof(expected), "%10.4f%10.4f%10.4f", column(values[k]), column(values[k + 1]),
                      column(values[k + 2]));
        ASSERT_EQ(text[4 + i].substr(0, std::strlen(expected)), expected) << values[k];
    }
}

TEST(MolfileSaverTest, WritesStereoCollectionsAndIgnoredDoubleBonds)
{
    // Three absolute centres, then two and-groups: STEABS with count 3 and two STERAC entries.
    Molecule mol;
    loadSmiles(mol, "C[C@H](N)[C@@H](O)[C@H](F)C[C@H](Cl)C[C@@H](Br)C");
    std::vector<int> centres;
    for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
        if (mol.stereocenters.exists(i))
            centres.push_back(i);
    // The positions below, centres[3] and centres[4], rely on all five centres having been
    // recognised.
    ASSERT_EQ(centres.size(), 5u);
    const std::string absOnly = save(mol, 0);
    EXPECT_NE(absOnly.find(" V2000\n"), std::string::npos);
    // Putting two centres into separate and-groups is what moves the automatic save from V2000,
    // seen just above, to V3000. The third argument becomes the number in STERAC1 and STERAC2.
    mol.stereocenters.setType(centres[3], MoleculeStereocenters::ATOM_AND, 1);
    mol.stereocenters.setType(centres[4], MoleculeStereocenters::ATOM_AND, 2);
    const std::string text = save(mol, 0);
    EXPECT_NE(text.find(" V3000\n"), std::string::npos);
    std::vector<std::string> entries = linesWith(text, "M  V30 MDLV30/STE");
    ASSERT_EQ(entries.size(), 3u) << text;
    // Compares the text up to the member count, 29 characters here, and leaves open which atom
    // numbers follow it.
    EXPECT_EQ(entries[0].compare(0, 29, "M  V30 MDLV30/STEABS ATOMS=(3"), 0) << entries[0];
    EXPECT_EQ(entries[1].compare(0, 30, "M  V30 MDLV30/STERAC1 ATOMS=(1"), 0) << entries[1];
    EXPECT_EQ(entries[2].compare(0, 30, "M  V30 MDLV30/STERAC2 ATOMS=(1"), 0) << entries[2];

    // A centre of type any still gives the (empty) collection block.
    Molecule any;
    loadSmiles(any, "C[C@H](N)O");
    for (int i = any.vertexBegin(); i != any.vertexEnd(); i = any.vertexNext(i))
        if (any.stereocenters.exists(i))
            any.stereocenters.setType(i, MoleculeStereocenters::ATOM_ANY, 0);
    const std::string anyText = save(any, 2);
    EXPECT_NE(anyText.find("M  V30 END BOND\nM  V30 BEGIN COLLECTION\nM  V30 END COLLECTION\n"), std::string::npos)
        << anyText;

    Molecule ene;
    build(ene, {{6, 0, 0, 0, 0, 0}, {6, 1, 0, 0, 0, 0}, {6, 2, 0, 0, 0, 0}, {6, 3, 0, 0, 0, 0}},
          {{0, 1, 1}, {1, 2, 2}, {2, 3, 1}});
    // An ignored double bond is one whose geometry is stated to be unknown. It is written as
    // stereo 3 in V2000 and as CFG=2 in V3000.
    ene.cisTrans.ignore(1);
    EXPECT_EQ(lines(save(ene, 1))[9], "  2  3  2  3  0  0  0");
    EXPECT_NE(save(ene, 2).find("M  V30 2 2 2 3 CFG=2\n"), std::string::npos);
    // An "either" mark on the neighbouring single bond says the same thing. With its ends swapped
    // the bond starts at the double bond's atom, and the double bond then goes without its own
    // mark: stereo 0 instead of 3.
    ene.setBondDirection(0, 3);
    ene.swapEdgeEnds(0);
    EXPECT_EQ(lines(save(ene, 1))[9], "  2  3  2  0  0  0  0");
}

// Follows an R-site with two allowed R-groups and swapped attachment order. RGP repeats the atom
// for each group: atom 3 with R1, atom 3 with R3. AAL lists neighbour and position pairs: atom 2
// comes first and atom 1 second. V3000 puts the same data on the atom line as RGROUPS and
// ATTCHORD.
TEST(MolfileSaverTest, WritesRSiteLines)
{
    Molecule mol;
    build(mol, {{6, 0, 0, 0, 0, 0}, {6, 1, 0, 0, 0, 0}}, {});
    const int rsite = mol.addAtom(121);
    mol.allowRGroupOnRSite(rsite, 1);
    mol.allowRGroupOnRSite(rsite, 3);
    mol.addBond(rsite, 0, 1);
    mol.addBond(rsite, 1, 1);
    // Arguments are the R-site, the neighbour and its zero-based place. Neighbour 1 is put first
    // and neighbour 0 second, the reverse of the atom order.
    mol.setRSiteAttachmentOrder(rsite, 1, 0);
    mol.setRSiteAttachmentOrder(rsite, 0, 1);
    const std::string text = save(mol, 1);
    EXPECT_EQ(lines(text)[6].substr(30, 4), " R# ");
    EXPECT_EQ(linesWith(text, "M  RGP"), std::vector<std::string>{"M  RGP  2   3   1   3   3"});
    EXPECT_EQ(linesWith(text, "M  AAL"), std::vector<std::string>{"M  AAL   3  2   2   1   1   2"});
    EXPECT_NE(save(mol, 2).find("M  V30 3 R# 0.0 0.0 0.0 0 RGROUPS=(2 1 3) ATTCHORD=(4 2 1 1 2)\n"),
              std::string::npos);

    // Once the order agrees with the atom numbers there is nothing to state, and the AAL line must
    // disappear.
    mol.setRSiteAttachmentOrder(rsite, 0, 0);
    mol.setRSiteAttachmentOrder(rsite, 1, 1);
    EXPECT_TRUE(linesWith(save(mol, 1), "M  AAL").empty());
}

// Three features that have a place in V3000: template atoms, a bond to a group of atoms, and
// collections passed through as text. The automatic mode has to choose V3000 for the template
// atoms, and forcing V2000 on them is an error.
TEST(MolfileSaverTest, WritesV3000TemplateAtomsHapticBondsAndCollections)
{
    Molecule mol;
    const int chem = mol.addTemplateAtom("PEG");
    mol.setTemplateAtomClass(chem, "CHEM");
    mol.setTemplateAtomSeqid(chem, 4);
    const int aa = mol.addTemplateAtom("Ala");
    mol.setTemplateAtomClass(aa, "AA");
    mol.setTemplateAtomSeqid(aa, 1);
    mol.addBond(chem, aa, 1);
    mol.setTemplateAtomAttachmentOrder(aa, chem, "Al");
    std::string text = save(mol, 0);
    // The class CHEM is written as LINKER, and the line ends there: the sequence id 4 set above
    // does not appear, while the amino acid keeps SEQID=1.
    EXPECT_NE(text.find("M  V30 1 PEG 0.0 0.0 0.0 0 CLASS=LINKER\n"), std::string::npos) << text;
    EXPECT_NE(text.find("M  V30 2 Ala 0.0 0.0 0.0 0 CLASS=AA SEQID=1 ATTCHORD=(2 1 Al)\n"), std::string::npos) << text;
    EXPECT_EQ(saveError(mol, 1), "molfile saver: internal: template atom is not supported in V2000 format");

    // Ferrocene-like: an iron bonded to a five-ring group without anchor.
    Molecule fe;
    for (int i = 0; i < 5; i++)
        fe.setAtomXyz(fe.addAtom(6), static_cast<float>(i), 2, 0);
    for (int i = 0; i < 5; i++)
        fe.addBond(i, (i + 1) % 5, 4);
    const int iron = fe.addAtom(26);
    const int ring = fe.attachmentGroups.addGroup();
    // The five ring atoms stand at x = 0 to 4 and y = 2, so their centre is (2, 2). The saver puts
    // an extra "*" atom there as number 7 and bonds the iron to it, which makes the counts 7 atoms
    // and 6 bonds. ENDPTS names the real ring atoms.
    fe.setAttachmentGroupAtoms(ring, {0, 1, 2, 3, 4});
    fe.addHapticBond(HapticBond::Endpoint::forAtom(iron), HapticBond::Endpoint::forGroup(ring),
                     BaseMolecule::HAPTIC_ATTACH_ALL);
    text = save(fe, 2);
    EXPECT_NE(text.find("M  V30 COUNTS 7 6 0 0 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("M  V30 7 * 2.0 2.0 0.0 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("M  V30 6 9 6 7 ENDPTS=(5 1 2 3 4 5) ATTACH=ALL\n"), std::string::npos) << text;

    Molecule custom;
    custom.addAtom(6);
    custom.sgroups.getSGroup(custom.sgroups.addSGroup(SGroup::SG_TYPE_GEN)).atoms.push(0);
    // The text is written as given, between its own BEGIN and END lines after the S-group block.
    custom.customCollections.add("MDLV30/FOO Sgroups=(1 1)");
    text = save(custom, 2);
    EXPECT_NE(text.find("M  V30 END SGROUP\nM  V30 BEGIN COLLECTION\nM  V30 MDLV30/FOO Sgroups=(1 1)\n"
                        "M  V30 END COLLECTION\nM  V30 END CTAB\nM  END\n"),
              std::string::npos)
        << text;
}

// saveCtab3000 writes the table without the header lines, the counts line or "M  END", so it can
// be placed inside a larger file. The lengths 18 and 16 are those of the first and last line with
// their line breaks.
TEST(MolfileSaverTest, WritesCtab3000Alone)
{
    Molecule mol;
    buildGolden(mol);
    std::string text;
    StringOutput out(text);
    MolfileSaver saver(out);
    saver.saveCtab3000(mol);
    EXPECT_EQ(text.compare(0, 18, "M  V30 BEGIN CTAB\n"), 0) << text;
    EXPECT_EQ(text.substr(text.size() - 16), "M  V30 END CTAB\n");
}

// In these fields 0 means "not specified", so a condition of zero needs its own code. Zero ring
// bonds are written as -1 and substitution as drawn as -2. Zero hydrogens become 1 in the V2000
// atom line, whose column holds the count plus one, and HCOUNT=-1 in V3000.
TEST(MolfileSaverTest, WritesQueryCountLines)
{
    using QAtom = QueryMolecule::Atom;
    QueryMolecule query;
    const int a = query.addAtom(QAtom::und(std::make_unique<QAtom>(QueryMolecule::OP_ATOM_ELEMENT, 6),
                                           std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RING_BONDS, 0)));
    const int b = query.addAtom(QAtom::und(std::make_unique<QAtom>(QueryMolecule::OP_ATOM_ELEMENT, 7),
                                           std::make_unique<QAtom>(QueryMolecule::OP_ATOM_SUBSTITUENTS_AS_DRAWN, 0)));
    const int c = query.addAtom(QAtom::und(std::make_unique<QAtom>(QueryMolecule::OP_ATOM_ELEMENT, 8),
                                           std::make_unique<QAtom>(QueryMolecule::OP_ATOM_TOTAL_H, 0)));
    const int d = query.addAtom(QAtom::und(std::make_unique<QAtom>(QueryMolecule::OP_ATOM_ELEMENT, 6),
                                           std::make_unique<QAtom>(QueryMolecule::OP_ATOM_UNSATURATION, 1)));
    query.addBond(a, b, 1);
    query.addBond(b, c, 1);
    query.addBond(c, d, 1);
    const std::string text = save(query, 1);
    EXPECT_EQ(linesWith(text, "M  RBC"), std::vector<std::string>{"M  RBC  1   1  -1"}) << text;
    EXPECT_EQ(linesWith(text, "M  SUB"), std::vector<std::string>{"M  SUB  1   2  -2"}) << text;
    EXPECT_EQ(linesWith(text, "M  UNS"), std::vector<std::string>{"M  UNS  1   4   1"}) << text;
    EXPECT_EQ(lines(text)[6].substr(30, 21), " O   0  0  0  1  0  0") << text;

    const std::string v3000 = save(query, 2);
    EXPECT_NE(v3000.find("M  V30 1 C 0.0 0.0 0.0 0 RBCNT=-1\n"), std::string::npos) << v3000;
    EXPECT_NE(v3000.find("M  V30 2 N 0.0 0.0 0.0 0 SUBST=-2\n"), std::string::npos) << v3000;
    EXPECT_NE(v3000.find("M  V30 3 O 0.0 0.0 0.0 0 HCOUNT=-1\n"), std::string::npos) << v3000;
    EXPECT_NE(v3000.find("M  V30 4 C 0.0 0.0 0.0 0 UNSAT=1\n"), std::string::npos) << v3000;
}

// With the option on, the saver creates the descriptor group itself; the molecule has none before.
// The group stays in the molecule afterwards, one for its single stereocentre, unlike the hydrogen
// groups, which are taken out again.
TEST(MolfileSaverTest, WritesCipDataGroupsOnRequest)
{
    Molecule mol;
    loadSmiles(mol, "C[C@H](N)O");
    std::string text;
    StringOutput out(text);
    MolfileSaver saver(out);
    saver.omit_date = true;
    saver.write_cip_sgroups = true;
    saver.saveMolecule(mol);
    EXPECT_NE(text.find("M  SDT   1 VELMOR_CIP_DESC"), std::string::npos) << text;
    EXPECT_EQ(mol.sgroups.getSGroupCount(), 1);
}

// Puts line breaks and separator text into four places: a label, an alias, field data and a custom
// collection. Whatever form the values take in either dialect, the output may hold no carriage
// return and no line that is exactly "$$$$", since an SD reader would end the record there.
TEST(MolfileSaverTest, WritesNoLineBreaksInsideValues)
{
    // Labels and aliases with line breaks are refused (see WritesLabelsThatReadBack); these
    // two would be SD record separators on a line of their own.
    Molecule mol;
    mol.setPseudoAtom(mol.addAtom(6), "$$$$");
    mol.setAlias(mol.addAtom(6), "$$$$");
    DataSGroup& data = static_cast<DataSGroup&>(mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_DAT)));
    data.atoms.push(0);
    setText(data.field_data, "x\r\ny");
    mol.customCollections.add("MDLV30/FOO\n$$$$");
    for (int mode : {1, 2})
    {
        const std::string text = save(mol, mode);
        EXPECT_EQ(text.find('\r'), std::string::npos) << text;
        for (const std::string& line : lines(text))
            EXPECT_NE(line, "$$$$") << text;
    }
}

// The aromatic ring is written with alternating bonds taken from a copy, so everything attached to
// the original must be carried over: name, parity, mapping, highlights and the data group. The
// highlights make the automatic mode choose V3000.
TEST(MolfileSaverTest, WritesAromaticMoleculesFromAKekuleCopyThatKeepsEverythingElse)
{
    Molecule mol;
    loadSmiles(mol, "C[C@H](N)c1ccccc1");
    setName(mol, "phenylethylamine");
    mol.aamArray[2] = 7;
    mol.highlightBond(0);
    mol.highlightAtom(1);
    DataSGroup& data = static_cast<DataSGroup&>(mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_DAT)));
    data.atoms.push(4);
    setText(data.field_name, "note");
    setText(data.field_data, "ring");
    // Taken from the caller's molecule before the save and compared with the CFG value in the
    // file, so a copy that renumbers atoms or loses the centre is noticed. Zero would mean no
    // parity, hence the check that follows.
    const int parity = MoleculeStereocenters::getMdlParity(mol, 1);
    ASSERT_GT(parity, 0);

    const std::string text = save(mol, 0);
    const std::vector<std::string> all = lines(text);
    EXPECT_EQ(all[0], "phenylethylamine");
    EXPECT_NE(text.find("M  V30 COUNTS 9 9 1 0 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("M  V30 2 C 0.0 0.0 0.0 0 CFG=" + std::to_string(parity) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("M  V30 3 N 0.0 0.0 0.0 7\n"), std::string::npos) << text;
    EXPECT_NE(text.find("M  V30 MDLV30/HILITE BONDS=(1 1)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("M  V30 MDLV30/HILITE ATOMS=(1 2)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("FIELDNAME=note"), std::string::npos) << text;
    int singles = 0;
    int doubles = 0;
    // File bonds 4 to 9 are the ring bonds, indices 3 to 8 in the molecule; the first three belong
    // to the side chain.
    for (int bond = 4; bond <= 9; bond++)
    {
        const std::vector<std::string> found = linesWith(text, "M  V30 " + std::to_string(bond) + " ");
        ASSERT_FALSE(found.empty()) << text;
        // Atom lines start with the same prefix and number as bond lines. The bond block comes
        // later in the file, so the last match is the bond.
        const std::string& line = found.back();
        // The length covers the seven characters of "M  V30 ", the digits of the bond number, a
        // blank and the type: 10 for a one-digit number.
        singles += line.compare(0, 9 + std::to_string(bond).size(), "M  V30 " + std::to_string(bond) + " 1") == 0;
        doubles += line.compare(0, 9 + std::to_string(bond).size(), "M  V30 " + std::to_string(bond) + " 2") == 0;
    }
    EXPECT_EQ(singles, 3) << text;
    EXPECT_EQ(doubles, 3) << text;

    // The caller's molecule keeps its aromatic bonds and its groups.
    for (int bond = 3; bond < 9; bond++)
        EXPECT_EQ(mol.getBondOrder(bond), Molecule::BOND_AROMATIC);
    EXPECT_EQ(mol.sgroups.getSGroupCount(), 1);
    EXPECT_EQ(save(mol, 0), text);
}

// V2000 takes "either" (stereo 3) on any bond and the reader keeps it as an ignored cis-trans
// flag; V3000 readers take CFG=2 only on single and double bonds, so a triple bond keeps no
// CFG and the file reads back.
TEST(MolfileSaverTest, EitherMarkOnATripleBondIsNotWrittenAsCfg)
{
    // The second bond has order 3 and stereo 3. It is loaded as a query, saved as V3000 and read
    // again, which would fail if the mark were turned into CFG=2.
    const char* text = "\n  -TEST-\n\n  4  3  0  0  0  0  0  0  0  0999 V2000\n"
                       "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                       "    1.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                       "    2.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                       "    3.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                       "  1  2  1  0\n  2  3  3  3\n  3  4  1  0\nM  END\n";
    QueryMolecule query;
    BufferScanner scanner(text);
    MolfileLoader loader(scanner);
    loader.loadQueryMolecule(query);
    const std::string v3000 = save(query, 2);
    EXPECT_EQ(v3000.find("CFG=2"), std::string::npos) << v3000;
    QueryMolecule back;
    BufferScanner again(v3000.c_str());
    MolfileLoader reader(again);
    EXPECT_NO_THROW(reader.loadQueryMolecule(back)) << v3000;
    EXPECT_EQ(back.edgeCount(), 3);
}

// An alias line on an R# atom of a query leaves an R-site that carries a label; both writers
// write it as the R-site with its R-groups, so the file reads back.
TEST(MolfileSaverTest, LabelledRSiteOfAQueryIsWrittenAsTheRSite)
{
    // The atom gets its label from the "A" line and its R-group from the RGP line, so the writer
    // has two descriptions of one atom to choose from. Writing it as a labelled atom would lose
    // the R-group.
    const char* text = "\n  -TEST-\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n"
                       "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                       "    1.0000    0.0000    0.0000 R#  0  0  0  0  0  0  0  0  0  0  0  0\n"
                       "  1  2  1  0\nA    2\nOMe\nM  RGP  1   2   1\nM  END\n";
    QueryMolecule query;
    BufferScanner scanner(text);
    MolfileLoader loader(scanner);
    loader.loadQueryMolecule(query);
    for (int mode : {1, 2})
    {
        const std::string written = save(query, mode);
        QueryMolecule back;
        BufferScanner again(written.c_str());
        MolfileLoader reader(again);
        ASSERT_NO_THROW(reader.loadQueryMolecule(back)) << written;
        EXPECT_TRUE(back.isRSite(1)) << written;
        // R-groups are kept as bits starting with R1 in the lowest one, so the value 1 means R1
        // and no other group.
        EXPECT_EQ(back.getRSiteBits(1), 1u) << written; // R1
    }
}

