// V2000 Molfile reading: atom and bond columns, property lines, S-group lines, R-group
// files, the stereo post-processing and the exact error texts of malformed input.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "formats/molfile_loader.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    // The defaults let a test name just the columns it is about. Tests also fill the struct by
    // position, so the member order matters: {"N", 0, 0, 0, 0, 3} sets the charge column to 3,
    // with x, y, z and massDiff before it.
    struct AtomFields
    {
        const char* symbol;
        float x = 0, y = 0, z = 0;
        int massDiff = 0;
        // This is the code written in the column, not the charge itself: 3 stands for +1 and 5 for
        // -1.
        int charge = 0;
        int parity = 0;
        // The column holds the hydrogen count plus one, so that 0 can mean "not given": 1 asks for
        // no further hydrogens and 3 for two or more.
        int hcount = 0;
        int care = 0;
        // Here 15 stands for a valence of zero, because 0 means that no valence is given.
        int valence = 0;
    };

    // Writes one full atom line. Counting from 0, the coordinates take columns 0 to 29, the symbol
    // 31 to 33, the mass difference 34 and 35, and the charge code 36 to 38. snprintf pads a short
    // symbol but does not cut a long one, so a symbol of more than three characters would shift
    // every later field.
    std::string atomLine(const AtomFields& a)
    {
        char buf[128];
        std::snprintf(buf, sizeof(buf), "%10.4f%10.4f%10.4f %-3s%2d%3d%3d%3d%3d%3d  0  0  0  0  0  0\n", a.x, a.y,
                      a.z, a.symbol, a.massDiff, a.charge, a.parity, a.hcount, a.care, a.valence);
        return buf;
    }

    // Covers the common case of a plain atom in the drawing plane. With x and y left out, the atom
    // sits at the origin, and several such atoms form a table without usable coordinates.
    std::string atomLine(const char* symbol, float x = 0, float y = 0)
    {
        AtomFields a;
        a.symbol = symbol;
        a.x = x;
        a.y = y;
        return atomLine(a);
    }

    // Atom numbers are one-based, as in the file. The literal "  0" between stereo and topology is
    // a column the tests leave at zero; without it the topology would land in the wrong field.
    // bondLine(1, 2, 1, 1) gives "  1  2  1  1  0  0  0".
    std::string bondLine(int a, int b, int type, int stereo = 0, int topology = 0)
    {
        char buf[64];
        std::snprintf(buf, sizeof(buf), "%3d%3d%3d%3d  0%3d  0\n", a, b, type, stereo, topology);
        return buf;
    }

    // Builds a V2000 file in the order the format requires: three header lines, counts, atoms,
    // bonds, property lines, "M  END". The counts come from the vector sizes, so they match the
    // lines given. Atom and bond strings must bring their own newline, while property lines get
    // one here. With end set to false the text stops after the last property line.
    std::string molfile(const std::vector<std::string>& atoms, const std::vector<std::string>& bonds,
                        const std::vector<std::string>& props = {}, int chiral = 0, bool end = true)
    {
        char counts[64];
        std::snprintf(counts, sizeof(counts), "%3d%3d  0  0%3d  0  0  0  0  0999 V2000\n",
                      static_cast<int>(atoms.size()), static_cast<int>(bonds.size()), chiral);
        std::string text = "name\n  program\n\n";
        text += counts;
        for (const auto& a : atoms)
            text += a;
        for (const auto& b : bonds)
            text += b;
        for (const auto& p : props)
            text += p + "\n";
        if (end)
            text += "M  END\n";
        return text;
    }

    // Loads through a new scanner and loader, so no option carries over from an earlier load.
    // Loader exceptions pass to the caller; errorOf relies on that.
    void load(const std::string& text, Molecule& mol, bool tolerate = false)
    {
        BufferScanner scanner(text.c_str());
        MolfileLoader loader(scanner);
        loader.tolerate_query_features = tolerate;
        loader.loadMolecule(mol);
    }

    void loadQuery(const std::string& text, QueryMolecule& mol)
    {
        BufferScanner scanner(text.c_str());
        MolfileLoader loader(scanner);
        loader.loadQueryMolecule(mol);
    }

    // Returns the message of the exception that a load throws, or an empty string when the load
    // succeeds, so comparing with "" checks that the input is accepted. The tolerate argument has
    // no effect on query loads.
    std::string errorOf(const std::string& text, bool query, bool tolerate = false)
    {
        try
        {
            if (query)
            {
                QueryMolecule q;
                loadQuery(text, q);
            }
            else
            {
                Molecule m;
                load(text, m, tolerate);
            }
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "";
    }

    // An empty array gives an empty string without its pointer being read. Otherwise the array is
    // read up to its terminating zero, which the loader must have stored.
    std::string textOf(const Array<char>& a)
    {
        return a.size() == 0 ? std::string() : std::string(a.ptr());
    }

    // A centre with three drawn neighbours and an implicit hydrogen; bond 1 is wedged
    // from the centre.
    std::vector<std::string> chiralAtoms()
    {
        return {atomLine("C", 0, 0), atomLine("Cl", 0, 1.5f), atomLine("F", 1.3f, -0.75f),
                atomLine("Br", -1.3f, -0.75f)};
    }
    std::vector<std::string> chiralBonds()
    {
        return {bondLine(1, 2, 1, 1), bondLine(1, 3, 1), bondLine(1, 4, 1)};
    }
}

// ---------------------------------------------------------------- atom block

TEST(MolfileLoaderTest, ReadsAtomColumns)
{
    struct Case
    {
        AtomFields atom;
        int element;
        int charge;
        int isotope;
        int radical;
    };
    // Charge codes other than 0, 4 and 8 here follow 4 minus the code: 3 gives 4 - 3 = 1, 5 gives
    // -1 and 1 gives 3. Code 4 sets radical 2 instead of a charge, and 8 changes nothing. A mass
    // difference of 1 makes carbon 12 + 1 = 13. "D" and "T" are hydrogen with isotopes 2 and 3,
    // and the difference of 1 on the "D" line does not move its isotope to 3.
    const Case cases[] = {
        {{"C"}, 6, 0, 0, 0},
        {{"N", 0, 0, 0, 0, 3}, 7, 1, 0, 0},
        {{"O", 0, 0, 0, 0, 5}, 8, -1, 0, 0},
        {{"C", 0, 0, 0, 0, 4}, 6, 0, 0, 2},
        {{"C", 0, 0, 0, 0, 8}, 6, 0, 0, 0},
        {{"Fe", 0, 0, 0, 0, 1}, 26, 3, 0, 0},
        {{"C", 0, 0, 0, 1}, 6, 0, 13, 0},
        {{"D", 0, 0, 0, 1}, 1, 0, 2, 0},
        {{"T"}, 1, 0, 3, 0},
        {{"Xe"}, 54, 0, 0, 0},
        {{"Ra"}, 88, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        load(molfile({atomLine(c.atom)}, {}), mol);
        SCOPED_TRACE(c.atom.symbol);
        EXPECT_EQ(c.element, mol.getAtomNumber(0));
        EXPECT_EQ(c.charge, mol.getAtomCharge(0));
        EXPECT_EQ(c.isotope, mol.getAtomIsotope(0));
        EXPECT_EQ(c.radical, mol.getAtomRadical(0));
    }
}

// Lines may stop after the symbol or leave a field blank, and whatever is missing counts as zero.
TEST(MolfileLoaderTest, ToleratesShortAtomLines)
{
    struct Case
    {
        const char* line;
        int charge;
    };
    // In the second line the mass difference is blank, but the charge code 3 still stands in
    // columns 36 to 38 and gives +1, which shows that fields are found by column and not by
    // splitting at spaces. The third line ends right after the "C", inside the symbol field; the
    // fourth ends exactly where that field does.
    const Case cases[] = {
        {"    0.0000    0.0000    0.0000 C   0  3\n", 1},
        {"    0.0000    0.0000    0.0000 C      3\n", 1},
        {"    0.0000    0.0000    0.0000 C\n", 0},
        {"    0.0000    0.0000    0.0000 C  \n", 0},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        load(molfile({c.line}, {}), mol);
        EXPECT_EQ(6, mol.getAtomNumber(0)) << c.line;
        EXPECT_EQ(c.charge, mol.getAtomCharge(0)) << c.line;
    }
}

TEST(MolfileLoaderTest, PseudoAtomsAndGenericLabels)
{
    {
        // In a plain molecule a label that names no element is kept as a pseudo atom under its own
        // text.
        Molecule mol;
        load(molfile({atomLine("*"), atomLine("R1"), atomLine("Zz")}, {}), mol);
        EXPECT_TRUE(mol.isPseudoAtom(0));
        EXPECT_STREQ("*", mol.getPseudoAtom(0));
        EXPECT_STREQ("R1", mol.getPseudoAtom(1));
        EXPECT_STREQ("Zz", mol.getPseudoAtom(2));
    }
    {
        // A plain load refuses "X" unless treat_x_as_pseudoatom is set. The load helper does not
        // offer that option, so the loader is set up by hand here.
        Molecule mol;
        const std::string text = molfile({atomLine("X")}, {});
        BufferScanner scanner(text.c_str());
        MolfileLoader loader(scanner);
        loader.treat_x_as_pseudoatom = true;
        loader.loadMolecule(mol);
        EXPECT_STREQ("X", mol.getPseudoAtom(0));
    }
    {
        // "R#" becomes an R-site even without an "M  RGP" line to number it.
        Molecule mol;
        load(molfile({atomLine("R#")}, {}), mol);
        EXPECT_TRUE(mol.isRSite(0));
    }
    {
        // In a query the same labels become constraints. "X" takes chlorine (17) but not carbon,
        // "A" takes carbon but not hydrogen, and "Q" takes nitrogen but not carbon.
        QueryMolecule q;
        loadQuery(molfile({atomLine("*"), atomLine("X"), atomLine("A"), atomLine("Q")}, {}), q);
        EXPECT_EQ(QueryMolecule::OP_ATOM_ANY, q.getAtom(0).type);
        EXPECT_TRUE(q.possibleAtomNumber(1, 17));
        EXPECT_FALSE(q.possibleAtomNumber(1, 6));
        EXPECT_TRUE(q.possibleAtomNumber(2, 6));
        EXPECT_FALSE(q.possibleAtomNumber(2, 1));
        EXPECT_FALSE(q.possibleAtomNumber(3, 6));
        EXPECT_TRUE(q.possibleAtomNumber(3, 7));
    }
}

// The largest code, 15, stands for an explicit valence of zero. A value beyond it is dropped
// without an error and leaves the valence unset.
TEST(MolfileLoaderTest, ValenceColumn)
{
    AtomFields a{"C"};
    a.valence = 15;
    Molecule mol;
    load(molfile({atomLine(a)}, {}), mol);
    EXPECT_TRUE(mol.isExplicitValenceSet(0));
    EXPECT_EQ(0, mol.getExplicitValence(0));

    a.valence = 16;
    Molecule ignored;
    load(molfile({atomLine(a)}, {}), ignored);
    EXPECT_FALSE(ignored.isExplicitValenceSet(0));
}

TEST(MolfileLoaderTest, BondTypesAndStereo)
{
    Molecule mol;
    // Type 4 is the aromatic bond, and the molecule reports it as order 4.
    load(molfile({atomLine("C"), atomLine("C", 1), atomLine("C", 2)}, {bondLine(1, 2, 2), bondLine(2, 3, 4)}), mol);
    EXPECT_EQ(2, mol.getBondOrder(0));
    EXPECT_EQ(4, mol.getBondOrder(1));

    // Type 6, single or aromatic, is legal in queries alone. The wedge in the stereo column must
    // be kept along with it, even though the bond is not a plain single one.
    QueryMolecule q;
    loadQuery(molfile({atomLine("C"), atomLine("C", 1)}, {bondLine(1, 2, 6, 1)}), q);
    EXPECT_EQ(1, q.getBondDirection(0));
}

// ---------------------------------------------------------------- property lines

TEST(MolfileLoaderTest, PropertyLines)
{
    const std::vector<std::string> three = {atomLine("C"), atomLine("C", 1), atomLine("N", 2)};
    const std::vector<std::string> bonds = {bondLine(1, 2, 1), bondLine(2, 3, 1)};
    {
        Molecule mol;
        // The line holds a count and then pairs of atom number and charge: atom 1 gets +1 and atom
        // 3 gets -1. File numbers start at 1 and molecule indices at 0, so the third atom is
        // checked at index 2.
        load(molfile(three, bonds, {"M  CHG  2   1   1   3  -1"}), mol);
        EXPECT_EQ(1, mol.getAtomCharge(0));
        EXPECT_EQ(0, mol.getAtomCharge(1));
        EXPECT_EQ(-1, mol.getAtomCharge(2));
    }
    {
        // The nitrogen gets its +1 from code 3 in the atom line. Isotope and radical lines that
        // name other atoms must leave that charge alone.
        AtomFields charged{"N", 2, 0, 0, 0, 3};
        Molecule mol;
        load(molfile({atomLine("C"), atomLine("C", 1), atomLine(charged)}, bonds,
                     {"M  ISO  1   1  13", "M  RAD  1   2   2"}),
             mol);
        EXPECT_EQ(13, mol.getAtomIsotope(0));
        EXPECT_EQ(2, mol.getAtomRadical(1));
        EXPECT_EQ(1, mol.getAtomCharge(2));
    }
    {
        Molecule mol;
        // The value -1 makes atom 1 both the first and the second attachment point, and the value
        // 2 makes atom 2 a second point as well. The second point therefore has two entries, found
        // at indices 0 and 1 in file order.
        load(molfile(three, bonds, {"M  APO  2   1  -1   2   2"}), mol);
        EXPECT_EQ(0, mol.getAttachmentPoint(1, 0));
        EXPECT_EQ(0, mol.getAttachmentPoint(2, 0));
        EXPECT_EQ(1, mol.getAttachmentPoint(2, 1));
    }
    {
        // The block may end with the input, and "$$$$" lines are skipped.
        Molecule mol;
        load(molfile(three, bonds, {"$$$$", "M  CHG  1   1   1"}, 0, false), mol);
        EXPECT_EQ(1, mol.getAtomCharge(0));
    }
    {
        Molecule mol;
        // "MXYEND" ends the block just as "M  END" does, so the charge line after it is not read
        // and the charge stays 0.
        load(molfile(three, bonds, {"MXYEND", "M  CHG  1   1   1"}), mol);
        EXPECT_EQ(0, mol.getAtomCharge(0));
    }
}

TEST(MolfileLoaderTest, QueryPropertyLines)
{
    const std::vector<std::string> atoms = {atomLine("C"), atomLine("C", 1), atomLine("L", 2)};
    const std::vector<std::string> bonds = {bondLine(1, 2, 1), bondLine(2, 3, 1)};
    QueryMolecule q;
    // In a query these lines add constraints instead of setting values. The atom drawn as "L" is
    // the placeholder that the "M  ALS" line fills.
    loadQuery(molfile(atoms, bonds,
                      {"M  CHG  1   1   2", "M  SUB  1   1   6", "M  RBC  1   2   5", "M  UNS  1   1   1",
                       "M  ALS   3  2 T C   N   "}),
              q);
    EXPECT_TRUE(q.possibleAtomCharge(0, 2));
    // A charge given in the file rules out the neutral atom; it is not merely a hint.
    EXPECT_FALSE(q.possibleAtomCharge(0, 0));
    EXPECT_TRUE(q.getAtom(0).hasConstraint(QueryMolecule::OP_ATOM_SUBSTITUENTS));
    EXPECT_TRUE(q.getAtom(1).hasConstraint(QueryMolecule::OP_ATOM_RING_BONDS));
    EXPECT_TRUE(q.getAtom(0).hasConstraint(QueryMolecule::OP_ATOM_UNSATURATION));
    // The flag "T" turns the list into an exclusion: carbon and nitrogen are refused while oxygen,
    // which is not listed, is accepted.
    EXPECT_FALSE(q.possibleAtomNumber(2, 6));
    EXPECT_FALSE(q.possibleAtomNumber(2, 7));
    EXPECT_TRUE(q.possibleAtomNumber(2, 8));

    QueryMolecule drawn;
    // With the flag "F" the same list names the allowed elements. The value -2 on the "M  SUB"
    // line means "as drawn": atom 2 has two bonds in the table, so the constraint must hold the
    // value 2.
    loadQuery(molfile(atoms, bonds, {"M  SUB  1   2  -2", "M  ALS   3  2 F C   N   "}), drawn);
    // The start value is one that no count can have, so a result that was never written cannot
    // pass for a match.
    int value = -1;
    EXPECT_TRUE(drawn.getAtom(1).sureValue(QueryMolecule::OP_ATOM_SUBSTITUENTS_AS_DRAWN, value));
    EXPECT_EQ(2, value);
    EXPECT_TRUE(drawn.possibleAtomNumber(2, 6));
    EXPECT_FALSE(drawn.possibleAtomNumber(2, 8));

    // The SMARTS extension replaces the element constraint.
    QueryMolecule smarts;
    loadQuery(molfile(atoms, bonds, {"M  MRV SMA   1 [#7,#8]"}), smarts);
    EXPECT_TRUE(smarts.possibleAtomNumber(0, 7));
    EXPECT_FALSE(smarts.possibleAtomNumber(0, 6));

    // Too short for its atom field: ignored.
    QueryMolecule shortLine;
    loadQuery(molfile(atoms, bonds, {"M  MRV SMA"}), shortLine);
    EXPECT_TRUE(shortLine.possibleAtomNumber(0, 6));
}

TEST(MolfileLoaderTest, ToleratedQueryFeaturesOnPlainMolecules)
{
    const std::vector<std::string> atoms = {atomLine("C"), atomLine("C", 1)};
    const std::vector<std::string> bonds = {bondLine(1, 2, 1)};
    AtomFields h{"C"};
    // The column value 2 means one hydrogen, since the column is one above the count.
    h.hcount = 2;
    Molecule mol;
    // Without the tolerate option the H count column and both property lines are errors on a plain
    // molecule.
    load(molfile({atomLine(h), atomLine("C", 1)}, bonds, {"M  RBC  1   1   2", "M  UNS  1   1   1"}), mol, true);
    EXPECT_EQ(2, mol.vertexCount());
    // The tolerated H count is still applied: 2 - 1 = 1 hydrogen, where a neutral carbon with one
    // single bond would otherwise get three.
    EXPECT_EQ(1, mol.getImplicitH(0));
}

TEST(MolfileLoaderTest, AliasLines)
{
    {
        Molecule mol;
        // An alias line names the atom, and the line after it holds the text. On a carbon the
        // alias is stored beside the element, while on an R-site it replaces the atom with a
        // pseudo atom. The single quotes around "Ph" are removed.
        load(molfile({atomLine("C"), atomLine("R#", 1)}, {bondLine(1, 2, 1)}, {"A    1", "Me", "A    2", "'Ph'"}),
             mol);
        EXPECT_EQ(6, mol.getAtomNumber(0));
        EXPECT_STREQ("Me", mol.getAlias(0));
        EXPECT_STREQ("Ph", mol.getPseudoAtom(1));
    }
    {
        // An alias makes an "A" atom a pseudo atom, so the closing check passes.
        Molecule mol;
        load(molfile({atomLine("A")}, {}, {"A    1", "Boc"}), mol);
        EXPECT_STREQ("Boc", mol.getPseudoAtom(0));
    }
}

TEST(MolfileLoaderTest, RGroupLines)
{
    Molecule mol;
    load(molfile({atomLine("R#"), atomLine("C", 1), atomLine("C", -1)}, {bondLine(1, 2, 1), bondLine(1, 3, 1)},
                 {"M  RGP  1   1   2", "M  LOG  1   2   0   0   >0"}),
         mol);
    // R-site membership is a bit set in which group n has bit n - 1, so R2 gives 1 << 1 = 2.
    EXPECT_EQ(2u, mol.getRSiteBits(0));
    // The "M  LOG" line names group 2 alone, yet the count is 2 because groups are stored by
    // number and the unused group 1 takes a place too.
    EXPECT_EQ(2, mol.rgroups.getRGroupCount());
    // Two neighbours, no orders given: smaller index first.
    EXPECT_EQ(1, mol.getRSiteAttachmentPointByOrder(0, 0));
    // The second argument is a zero-based order and the result is an atom index, not a file
    // number: index 2 is the third atom line.
    EXPECT_EQ(2, mol.getRSiteAttachmentPointByOrder(0, 1));
}

TEST(MolfileLoaderTest, RSiteWithThreeNeighboursGetsDescendingOrders)
{
    Molecule mol;
    // The "M  AAL" line covers one of the three neighbours. The bond lines list the neighbours as
    // atoms 3, 2 and 4, so the expected indices 3, 2, 1 follow neither bond order nor file order
    // but run from the largest index down.
    load(molfile({atomLine("R#"), atomLine("C", 1), atomLine("C", -1), atomLine("C", 0)},
                 {bondLine(1, 3, 1), bondLine(1, 2, 1), bondLine(1, 4, 1)}, {"M  AAL   1  1   2   1"}),
         mol);
    EXPECT_EQ(3, mol.getRSiteAttachmentPointByOrder(0, 0));
    EXPECT_EQ(2, mol.getRSiteAttachmentPointByOrder(0, 1));
    EXPECT_EQ(1, mol.getRSiteAttachmentPointByOrder(0, 2));
}

// ---------------------------------------------------------------- S-group lines

TEST(MolfileLoaderTest, SGroupLines)
{
    const std::vector<std::string> atoms = {atomLine("C"), atomLine("C", 1), atomLine("O", 2)};
    const std::vector<std::string> bonds = {bondLine(1, 2, 1), bondLine(2, 3, 1)};
    Molecule mol;
    // The "M  STY" line comes first because it declares the ids and types that the later lines
    // refer to. The last line gives a data field to group 2, which is a superatom, and must leave
    // it unchanged.
    load(molfile(atoms, bonds,
                 {"M  STY  3   1 DAT   2 SUP   3 SRU", "M  SAL   1  2   1   2", "M  SBL   2  1   2",
                  "M  SDT   1 name                          F description",
                  "M  SCD   1 abc ", "M  SCD   1 def", "M  SED   1 ghi   ", "M  SMT   2 \"Me Et\"",
                  "M  SCL   2 LGRP", "M  SAP   2  1   2   3 A ", "M  SBV   2   2    1.5   -0.5",
                  "M  SCN  1   3 HT", "M  SST  1   3 ALT", "M  SDI   3  4    0.0    1.0    0.0   -1.0",
                  "M  SDS EXP  2   1   2", "M  SPL  1   1   2", "M  SDT   2 ignored"}),
         mol);
    ASSERT_EQ(3, mol.sgroups.getSGroupCount());
    // The casts here and below rely on the types declared in the "M  STY" line, and groups keep
    // the order of that line. A change to the order there must be repeated here.
    DataSGroup& data = static_cast<DataSGroup&>(mol.sgroups.getSGroup(0));
    EXPECT_EQ(1, data.id);
    EXPECT_EQ(2, data.atoms.size());
    // The name field is padded with blanks in the file and stored without them, whereas the
    // two-column type field keeps its blank, as in "F ".
    EXPECT_EQ("name", textOf(data.field_name));
    EXPECT_EQ("F ", textOf(data.field_type));
    EXPECT_EQ("description", textOf(data.field_info));
    // "M  SCD" lines are joined with their trailing blank kept, which is the space in "abc
    // defghi". The closing "M  SED" line loses its trailing blanks.
    EXPECT_EQ("abc defghi", textOf(data.field_data));
    // "M  SPL" makes group 2 the parent of group 1. The parent is stored as a position in the
    // list, so id 2 becomes index 1.
    EXPECT_EQ(1, data.parent_index.get());

    Superatom& sup = static_cast<Superatom&>(mol.sgroups.getSGroup(1));
    // The double quotes around the label are removed and the blank inside it is kept.
    EXPECT_EQ("Me Et", textOf(sup.label));
    EXPECT_EQ("LGRP", textOf(sup.class_name));
    EXPECT_EQ(1, sup.bonds.size());
    ASSERT_EQ(1, sup.attachment_points.size());
    const auto& point = sup.attachment_points.at(sup.attachment_points.begin());
    // "M  SAP" gives atom 2 and leaving atom 3 by file number, and both are stored one lower. The
    // two-character id keeps its trailing blank.
    EXPECT_EQ(1, point.atom);
    EXPECT_EQ(2, point.leaving_atom);
    EXPECT_EQ("A ", textOf(point.id));
    ASSERT_EQ(1, sup.bond_vectors.size());
    EXPECT_EQ(1, sup.bond_vectors[0].bond);
    EXPECT_FLOAT_EQ(1.5f, sup.bond_vectors[0].dir.x);
    // "M  SDS EXP" lists the expanded groups, and an expanded superatom has display option 0.
    EXPECT_EQ(0, sup.display_option.get());

    RepeatingUnit& unit = static_cast<RepeatingUnit&>(mol.sgroups.getSGroup(2));
    // The connectivity code "HT" is stored as 2 and the subtype "ALT" as 1.
    EXPECT_EQ(2, unit.connectivity.get());
    EXPECT_EQ(1, unit.subtype.get());
    ASSERT_EQ(1, unit.brackets.size());
    // Four numbers make one bracket of two points, (0, 1) and (0, -1), so the y of the second
    // point is -1.
    EXPECT_FLOAT_EQ(-1.0f, unit.brackets[0][1].y);
}

TEST(MolfileLoaderTest, SGroupReferences)
{
    const std::vector<std::string> atoms = {atomLine("C"), atomLine("C", 1)};
    const std::vector<std::string> bonds = {bondLine(1, 2, 1)};
    Molecule mol;
    // Id 3 alone: id 1 is undeclared and its SAL line is skipped.
    load(molfile(atoms, bonds, {"M  STY  1   3 MUL", "M  SAL   1  1   1", "M  SMT   3 3", "M  SPA   3  1   2"}), mol);
    // Id 3 is the first group declared, so it sits at index 0; ids do not serve as positions.
    MultipleGroup& group = static_cast<MultipleGroup&>(mol.sgroups.getSGroup(0));
    // For a multiple group the "M  SMT" text is the repeat count, where for a superatom it is the
    // label.
    EXPECT_EQ(3, group.multiplier.get());
    EXPECT_EQ(1, group.parent_atoms.size());
    // The skipped "M  SAL" line must not add its atom to the one group that does exist.
    EXPECT_EQ(0, group.atoms.size());
}

TEST(MolfileLoaderTest, DataSGroupConventions)
{
    const std::vector<std::string> atoms = {atomLine("C"), atomLine("C", 1)};
    const std::vector<std::string> bonds = {bondLine(1, 2, 1)};
    {
        Molecule mol;
        // A data group with the field name "SMMX:class" passes its value to the parent superatom
        // as the class name. Only the parent link from "M  SPL" says which superatom is meant. The
        // data group itself stays, so the count remains 2.
        load(molfile(atoms, bonds,
                     {"M  STY  2   1 SUP   2 DAT", "M  SAL   1  1   1", "M  SAL   2  1   2", "M  SPL  1   2   1",
                      "M  SDT   2 SMMX:class", "M  SED   2 AA"}),
             mol);
        Superatom& sup = static_cast<Superatom&>(mol.sgroups.getSGroup(0));
        EXPECT_EQ("AA", textOf(sup.class_name));
        EXPECT_EQ(2, mol.sgroups.getSGroupCount());
    }
    {
        Molecule mol;
        // Here the data group is a carrier for a hydrogen count: "IMPL_H2" sets two implicit
        // hydrogens on the group's atom, and the group is then removed, which leaves none.
        load(molfile(atoms, bonds,
                     {"M  STY  1   1 DAT", "M  SAL   1  1   2", "M  SDT   1 MRV_IMPLICIT_H", "M  SED   1 IMPL_H2"}),
             mol);
        EXPECT_EQ(2, mol.getImplicitH(1));
        EXPECT_EQ(0, mol.sgroups.getSGroupCount());
    }
    {
        // Two groups share the id that a third names as its parent: no parent.
        Molecule mol;
        load(molfile(atoms, bonds, {"M  STY  3   1 GEN   1 GEN   2 GEN", "M  SPL  1   2   1"}), mol);
        EXPECT_EQ(-1, mol.sgroups.getSGroup(2).parent_index.get());
    }
}

// ---------------------------------------------------------------- header and counts line

TEST(MolfileLoaderTest, HeaderAndCountsLine)
{
    {
        std::string text = molfile({atomLine("C")}, {});
        // The three bytes are a UTF-8 byte order mark. They must be dropped before the first line
        // is read, or they would become part of the name.
        text = "\xEF\xBB\xBF" + text;
        Molecule mol;
        load(text, mol);
        EXPECT_EQ("name", textOf(mol.name));
    }
    {
        // Counts line cut after the bond count: V2000, chiral flag untouched.
        std::string text = "n\n\n\n  1  0\n" + atomLine("C") + "M  END\n";
        Molecule mol;
        load(text, mol);
        EXPECT_EQ(1, mol.vertexCount());
    }
    {
        // The version field is blank here, and the file is read as V2000.
        std::string text = "n\n\n\n  1  0  0  0  0  0  0  0  0  0999      \n" + atomLine("C") + "M  END\n";
        Molecule mol;
        load(text, mol);
        EXPECT_EQ(1, mol.vertexCount());
    }
    {
        // After any load the molecule reports coordinates.
        Molecule mol;
        load(molfile({atomLine("C")}, {}), mol);
        EXPECT_TRUE(mol.haveXyz);
    }
}

// Only a "$MDL" line makes the input an RG-file; a name that begins with "$" is a name.
TEST(MolfileLoaderTest, NameStartingWithDollarIsAName)
{
    struct Case
    {
        const char* name;
    };
    // "$" and "$MD" are shorter than "$MDL" and share its beginning, so a test on the first
    // character or on a partial match would take them for an RG-file. "$$$$" must not be taken for
    // a record separator in this place either.
    const Case cases[] = {{"$RDFILE 1"}, {"$"}, {"$MD"}, {"$MOL"}, {"$$$$"}};
    for (const Case& c : cases)
    {
        std::string text = molfile({atomLine("C"), atomLine("N", 1)}, {bondLine(1, 2, 1)});
        // Replaces the first line up to its newline, which leaves the rest of the header in place.
        text.replace(0, text.find('\n'), c.name);
        Molecule mol;
        ASSERT_NO_THROW(load(text, mol)) << c.name;
        EXPECT_EQ(c.name, textOf(mol.name));
        EXPECT_EQ(2, mol.vertexCount()) << c.name;
        EXPECT_EQ(0, mol.rgroups.getRGroupCount()) << c.name;
    }
}

TEST(MolfileLoaderTest, V3000Framing)
{
    // The version is matched without regard to case, as "v3000" shows. The atom and bond counts in
    // the old counts line are zero; the real ones follow in the "M  V30 COUNTS" line.
    const std::string table = "name\n  program\n\n  0  0  0     0  0            999 v3000\n"
                              "M  V30 BEGIN CTAB\nM  V30 COUNTS 2 1 0 0 0\nM  V30 BEGIN ATOM\n"
                              "M  V30 1 C 0 0 0 0\nM  V30 2 O 1.2 0 0 0 CHG=-1\nM  V30 END ATOM\n"
                              "M  V30 BEGIN BOND\nM  V30 1 1 1 2\nM  V30 END BOND\nM  V30 END CTAB\n";
    {
        const std::string text = table + "M  END\n";
        BufferScanner scanner(text.c_str());
        MolfileLoader loader(scanner);
        Molecule mol;
        loader.loadMolecule(mol);
        EXPECT_EQ(2, mol.vertexCount());
        EXPECT_EQ(-1, mol.getAtomCharge(1));
        // The closing line is left to the caller.
        std::string next;
        // The loader does look at the line after the table, as the error below shows, but the
        // scanner must still deliver it to the next reader.
        scanner.readLine(next);
        EXPECT_EQ("M  END", next);
    }
    // A second "END CTAB" stands where the closing line is expected, and the error quotes the
    // whole line.
    EXPECT_EQ("molfile loader: unexpected string in molecule: M  V30 END CTAB", errorOf(table + "M  V30 END CTAB\n", false));
}

TEST(MolfileLoaderTest, StereoTypeOnAtomThatIsNoStereocentre)
{
    // The collection marks atom 1 as an absolute stereocentre, but that atom has one neighbour and
    // no bond is wedged, so no centre can be derived for it.
    const std::string text = "name\n  program\n\n  0  0  0     0  0            999 V3000\n"
                             "M  V30 BEGIN CTAB\nM  V30 COUNTS 2 1 0 0 0\nM  V30 BEGIN ATOM\n"
                             "M  V30 1 C 0 0 0 0\nM  V30 2 O 1.2 0 0 0\nM  V30 END ATOM\n"
                             "M  V30 BEGIN BOND\nM  V30 1 1 1 2\nM  V30 END BOND\n"
                             "M  V30 BEGIN COLLECTION\nM  V30 MDLV30/STEABS ATOMS=(1 1)\nM  V30 END COLLECTION\n"
                             "M  V30 END CTAB\nM  END\n";
    // The message counts atoms from 0, so atom 1 of the file appears as #0. A query load of the
    // same text succeeds.
    EXPECT_EQ("molfile loader: stereo type specified for atom #0, but the bond directions does not say that it is a "
              "stereocenter",
              errorOf(text, false));
    EXPECT_EQ("", errorOf(text, true));
}

TEST(MolfileLoaderTest, RGroupFile)
{
    // A member is a table without the three header lines: it starts at the counts line.
    const std::string member = "  1  0  0  0  0  0  0  0  0  0999 V2000\n" + atomLine("O") + "M  END\n";
    std::string text = "$MDL  REV  1\n$MOL\n$HDR\nroot\n  program\n\n$END HDR\n$CTAB\n";
    text += "  2  1  0  0  0  0  0  0  0  0999 V2000\n" + atomLine("R#") + atomLine("C", 1) + bondLine(1, 2, 1) +
            "M  RGP  1   1   2\nM  END\n$END CTAB\n";
    // Group 2 gets two members, each in its own "$CTAB" block, between "$RGP" and "$END RGP".
    text += "$RGP\n  2\n$CTAB\n" + member + "$END CTAB\n$CTAB\n" + member + "$END CTAB\n$END RGP\n$END MOL\n";

    Molecule mol;
    load(text, mol);
    // The name of an RG-file stands inside the "$HDR" block and not on the first line of the text.
    EXPECT_EQ("root", textOf(mol.name));
    EXPECT_EQ(2, mol.vertexCount());
    ASSERT_EQ(2, mol.rgroups.getRGroupCount());
    // Group 1 appears nowhere in the file; it exists as an empty place so that group 2 can be
    // found by its number.
    EXPECT_EQ(0, mol.rgroups.getRGroup(1).fragments.size());
    EXPECT_EQ(2, mol.rgroups.getRGroup(2).fragments.size());

    QueryMolecule q;
    loadQuery(text, q);
    RGroup& rgroup = q.rgroups.getRGroup(2);
    // The fragments must be of the same kind as the molecule being loaded, so a query receives
    // query fragments.
    EXPECT_TRUE(rgroup.fragments.at(rgroup.fragments.begin()).isQueryMolecule());

    std::string badNumber = text;
    badNumber.replace(badNumber.find("$RGP\n  2"), 9, "$RGP\n 99");
    EXPECT_EQ("molfile loader: invalid R-group number: 99", errorOf(badNumber, false));

    // The flag is per load: the same reader then reads a plain Molfile.
    std::string both = text + molfile({atomLine("N")}, {});
    BufferScanner scanner(both.c_str());
    MolfileLoader loader(scanner);
    Molecule first, second;
    loader.loadMolecule(first);
    // The second load begins where the scanner stands, so the first must have read everything up
    // to and including "$END MOL".
    loader.loadMolecule(second);
    EXPECT_EQ(7, second.getAtomNumber(0));
}

// ---------------------------------------------------------------- stereo post-processing

TEST(MolfileLoaderTest, ChiralFlagDecidesAbsoluteStereo)
{
    struct Case
    {
        int chiral;
        bool assume;
        int type;
    };
    // The drawing is the same in the three cases, so the type depends on the chiral flag alone.
    // Flag 0 makes the centre one of an "and" group, flag 1 makes it absolute, and
    // assume_chiral_flag treats a 0 in the file like a 1.
    const Case cases[] = {
        {0, false, MoleculeStereocenters::ATOM_AND},
        {1, false, MoleculeStereocenters::ATOM_ABS},
        {0, true, MoleculeStereocenters::ATOM_ABS},
    };
    for (const Case& c : cases)
    {
        const std::string text = molfile(chiralAtoms(), chiralBonds(), {}, c.chiral);
        BufferScanner scanner(text.c_str());
        MolfileLoader loader(scanner);
        loader.assume_chiral_flag = c.assume;
        Molecule mol;
        loader.loadMolecule(mol);
        // The type can be asked only of an atom that is a stereocentre, so the test stops here if
        // the wedge produced none.
        ASSERT_TRUE(mol.stereocenters.exists(0));
        EXPECT_EQ(c.type, mol.stereocenters.getType(0));
        if (c.type == MoleculeStereocenters::ATOM_AND)
        {
            // Centres without the chiral flag go into group 1, which keeps their relative
            // configuration together.
            EXPECT_EQ(1, mol.stereocenters.getGroup(0));
        }
    }
}

TEST(MolfileLoaderTest, WedgeThatMakesNoSense)
{
    // The wedge starts at an end carbon with a single neighbour, which cannot be a stereocentre.
    // The message counts bonds from 0, so the first bond line is #0.
    const std::string text =
        molfile({atomLine("C"), atomLine("C", 1), atomLine("O", 2)}, {bondLine(1, 2, 1, 1), bondLine(2, 3, 1)});
    EXPECT_EQ("molfile loader: direction of bond #0 makes no sense", errorOf(text, false));
    // The same wedge is accepted in a query.
    EXPECT_EQ("", errorOf(text, true));

    BufferScanner scanner(text.c_str());
    MolfileLoader loader(scanner);
    // With ignore_errors set, a plain load also accepts the meaningless wedge. The option belongs
    // to the loader, so this load cannot go through the helper.
    loader.stereocenters_options.ignore_errors = true;
    Molecule mol;
    EXPECT_NO_THROW(loader.loadMolecule(mol));
}

TEST(MolfileLoaderTest, WavyBondRemovesCisTrans)
{
    // The double bond runs along the x axis and both substituents lie at y = 1, on the same side,
    // so the geometry is well defined until a bond mark says otherwise.
    const std::vector<std::string> atoms = {atomLine("C", 0, 0), atomLine("C", 1.3f, 0), atomLine("C", -0.7f, 1),
                                            atomLine("C", 2, 1)};
    Molecule plain;
    load(molfile(atoms, {bondLine(1, 2, 2), bondLine(1, 3, 1), bondLine(2, 4, 1)}), plain);
    // The unmarked drawing must have a parity; without this check the two zeros below would prove
    // nothing.
    EXPECT_NE(0, plain.cisTrans.getParity(0));

    Molecule wavy;
    // Stereo 4 is a wavy single bond. It sits next to the double bond and still removes that
    // bond's parity.
    load(molfile(atoms, {bondLine(1, 2, 2), bondLine(1, 3, 1, 4), bondLine(2, 4, 1)}), wavy);
    EXPECT_EQ(0, wavy.cisTrans.getParity(0));

    Molecule either;
    // Stereo 3 stands on the double bond itself and says that either geometry is possible.
    load(molfile(atoms, {bondLine(1, 2, 2, 3), bondLine(1, 3, 1), bondLine(2, 4, 1)}), either);
    EXPECT_EQ(0, either.cisTrans.getParity(0));
}

TEST(MolfileLoaderTest, ParitiesCountOnlyWithoutCoordinates)
{
    // The five atoms of the first molecule share the origin, so the parity column is the only
    // source of stereo information.
    AtomFields centre{"C"};
    centre.parity = 1;
    const std::vector<std::string> bonds = {bondLine(1, 2, 1), bondLine(1, 3, 1), bondLine(1, 4, 1),
                                            bondLine(1, 5, 1)};
    Molecule flat;
    load(molfile({atomLine(centre), atomLine("F"), atomLine("Cl"), atomLine("Br"), atomLine("I")}, bonds, {}, 1),
         flat);
    EXPECT_TRUE(flat.stereocenters.exists(0));
    // The parity computed back from the stored centre must equal the 1 in the atom line, which
    // also checks the order in which the neighbours were stored.
    EXPECT_EQ(1, MoleculeStereocenters::getMdlParity(flat, 0));

    // Now the atoms have positions, and with no wedged bond the drawing shows no stereocentre. The
    // parity is still 1 in the file but no longer counts.
    centre.x = 0.5f;
    Molecule drawn;
    load(molfile({atomLine(centre), atomLine("F", 1), atomLine("Cl", 0, 1), atomLine("Br", -1), atomLine("I", 0, -1)},
                 bonds, {}, 1),
         drawn);
    EXPECT_FALSE(drawn.stereocenters.exists(0));
}

TEST(MolfileLoaderTest, QueryHydrogenCounts)
{
    AtomFields c{"C"};
    // Column value 1 means 1 - 1 = 0 hydrogens beyond those drawn. One hydrogen is drawn, so the
    // total must be exactly 0 + 1 = 1.
    c.hcount = 1;
    QueryMolecule q;
    loadQuery(molfile({atomLine(c), atomLine("H", 1)}, {bondLine(1, 2, 1)}), q);
    int value = -1;
    EXPECT_TRUE(q.getAtom(0).sureValue(QueryMolecule::OP_ATOM_TOTAL_H, value));
    EXPECT_EQ(1, value);

    // Column value 3 means at least 3 - 1 = 2 hydrogens. A total of 1 is refused, while 2 and
    // anything above it, such as 7, is accepted.
    c.hcount = 3;
    QueryMolecule atLeast;
    loadQuery(molfile({atomLine(c), atomLine("C", 1)}, {bondLine(1, 2, 1)}), atLeast);
    EXPECT_FALSE(atLeast.getAtom(0).possibleValue(QueryMolecule::OP_ATOM_TOTAL_H, 1));
    EXPECT_TRUE(atLeast.getAtom(0).possibleValue(QueryMolecule::OP_ATOM_TOTAL_H, 2));
    EXPECT_TRUE(atLeast.getAtom(0).possibleValue(QueryMolecule::OP_ATOM_TOTAL_H, 7));
}

TEST(MolfileLoaderTest, Skip3dStereocentersOnlyForPlainMolecules)
{
    const std::vector<std::string> atoms = {atomLine("C"), atomLine("F"), atomLine("Cl"), atomLine("Br"),
                                            atomLine("I")};
    std::vector<std::string> placed;
    // A rough tetrahedron around the first atom. No bond is wedged, so the stereocentre can come
    // only from the z coordinates.
    const float xyz[5][3] = {{0, 0, 0}, {0, 0, 1.1f}, {1.0f, 0, -0.4f}, {-0.5f, 0.9f, -0.4f}, {-0.5f, -0.9f, -0.4f}};
    const char* symbols[] = {"C", "F", "Cl", "Br", "I"};
    for (int i = 0; i < 5; i++)
    {
        AtomFields a{symbols[i]};
        a.x = xyz[i][0];
        a.y = xyz[i][1];
        a.z = xyz[i][2];
        placed.push_back(atomLine(a));
    }
    const std::string text = molfile(
        placed, {bondLine(1, 2, 1), bondLine(1, 3, 1), bondLine(1, 4, 1), bondLine(1, 5, 1)}, {}, 1);

    Molecule with3d;
    load(text, with3d);
    // Shows that the geometry does give a centre, so that its absence below is due to the option.
    EXPECT_TRUE(with3d.stereocenters.exists(0));

    BufferScanner scanner(text.c_str());
    MolfileLoader loader(scanner);
    // With this option the loader does not derive centres from the 3D positions.
    loader.skip_3d_stereocenters = true;
    Molecule skipped;
    loader.loadMolecule(skipped);
    EXPECT_FALSE(skipped.stereocenters.exists(0));

}

TEST(MolfileLoaderTest, ThreeDFeatures)
{
    const std::vector<std::string> atoms = {atomLine("C"), atomLine("C", 1), atomLine("C", 2)};
    const std::vector<std::string> bonds = {bondLine(1, 2, 1), bondLine(2, 3, 1)};
    QueryMolecule q;
    // The first line announces two features. A feature begins with a line that holds its negative
    // type code, and its data lines follow: for -17 a count of 2 and then the atoms 1 and 3, for
    // -9 two atoms and two numbers.
    loadQuery(molfile(atoms, bonds,
                      {"M  $3D  2", "M  $3D-17", "M  $3D  2", "M  $3D  1  3", "M  $3D -9",
                       "M  $3D  1  2    1.0000    2.0000"}),
              q);
    ASSERT_EQ(2, q.fixed_atoms_3d.size());
    // The fixed atoms are stored as indices, so the file numbers 1 and 3 become 0 and 2.
    EXPECT_EQ(0, q.fixed_atoms_3d[0]);
    EXPECT_EQ(2, q.fixed_atoms_3d[1]);

    // One feature is announced and a second one begins after the first is complete, which is the
    // error.
    EXPECT_EQ("molfile loader: 3D feature unexpected",
              errorOf(molfile(atoms, bonds, {"M  $3D  1", "M  $3D -6", "M  $3D  1  2", "M  $3D -6", "M  $3D  1  2"}),
                      true));
    EXPECT_EQ("molfile loader: unknown 3D feature in createFromMolfile: -18",
              errorOf(molfile(atoms, bonds, {"M  $3D  1", "M  $3D-18"}), true));

    // With the tolerate option a plain load passes over the feature lines, even when the announced
    // feature has no data.
    Molecule tolerated;
    load(molfile(atoms, bonds, {"M  $3D  1", "M  $3D-17"}), tolerated, true);
    EXPECT_EQ(3, tolerated.vertexCount());
}

// ---------------------------------------------------------------- errors

TEST(MolfileLoaderTest, ErrorMessages)
{
    struct Case
    {
        std::string text;
        bool query;
        const char* message;
    };
    // These three atoms each set one column that a plain molecule or a pseudo atom must not have.
    AtomFields hcount{"C"};
    hcount.hcount = 2;
    AtomFields care{"C"};
    care.care = 1;
    AtomFields pseudoIso{"Zz"};
    pseudoIso.massDiff = 1;
    // The base table for the property line cases; it loads without error by itself, so the message
    // must come from the line under test.
    const std::vector<std::string> two = {atomLine("C"), atomLine("C", 1)};
    const std::vector<std::string> oneBond = {bondLine(1, 2, 1)};

    // The counts line is cut by columns: "999999" reads as 999 atoms and 999 bonds, more than the
    // single atom line can supply. "M  SCN" announces two entries but holds one, so the line ends
    // too early. "M  SLB" names id 1 where just id 3 is declared, and the failed lookup passes
    // index -1 on, which the S-group code reports under its own prefix.
    const Case cases[] = {
        {"n\n\n\n  1  0  0  0  0  0  0  0  0  0999 V4000\n", false, "molfile loader: bad molfile version : V4000"},
        {molfile({atomLine("   ")}, {}), false, "molfile loader: Empty atom label"},
        {molfile({atomLine("AH")}, {}), false, "molfile loader: 'AH' label is allowed only for queries"},
        {molfile({atomLine("X")}, {}), false, "molfile loader: 'X' label is allowed only for queries"},
        {molfile({atomLine("XH")}, {}), false, "molfile loader: 'XH' label is allowed only for queries"},
        {molfile({atomLine("Q")}, {}), false, "molfile loader: 'Q' label is allowed only for queries"},
        {molfile({atomLine("QH")}, {}), false, "molfile loader: 'QH' label is allowed only for queries"},
        {molfile({atomLine("M")}, {}), false, "molfile loader: 'M' label is allowed only for queries"},
        {molfile({atomLine("MH")}, {}), false, "molfile loader: 'MH' label is allowed only for queries"},
        {molfile({atomLine("L")}, {}), false, "molfile loader: atom lists are allowed only for queries"},
        {molfile({atomLine(pseudoIso)}, {}), false, "molfile loader: isotope number not allowed on pseudo-atoms"},
        {molfile({atomLine(hcount)}, {}), false, "molfile loader: only a query can have H count value"},
        {molfile({atomLine(care)}, {}), false, "molfile loader: only a query can have stereo care box"},
        {molfile(two, {bondLine(1, 2, 1, 0, 1)}), false, "molfile loader: bond topology is allowed only for queries"},
        {molfile(two, {bondLine(1, 2, 5)}), false,
         "molfile loader: 'single or double' bonds are allowed only for queries"},
        {molfile(two, {bondLine(1, 2, 6)}), false,
         "molfile loader: 'single or aromatic' bonds are allowed only for queries"},
        {molfile(two, {bondLine(1, 2, 7)}), false,
         "molfile loader: 'double or aromatic' bonds are allowed only for queries"},
        {molfile(two, {bondLine(1, 2, 8)}), false, "molfile loader: 'any' bonds are allowed only for queries"},
        {molfile(two, {bondLine(1, 2, 11)}), false, "molfile loader: unknown bond type: 11"},
        {molfile(two, {bondLine(1, 2, 1, 2)}), false, "molfile loader: unknown number for bond stereo: 2"},
        {molfile({atomLine("A")}, {}), false, "molfile loader: 'any' atoms are allowed only for queries"},
        {molfile(two, oneBond, {"M  ALS   1  1 F C   "}), false,
         "molfile loader: atom lists are allowed only for queries"},
        {molfile(two, oneBond, {"M  ALS   1  2 F C"}), true, "molfile loader: atom list: can not read element #1"},
        {molfile(two, oneBond, {"M  ALS   1  1 F Carb"}), true, "molfile loader: atom list: invalid element 'Carb'"},
        {molfile(two, oneBond, {"M  ALS   1  2 F A   C   "}), true,
         "molfile loader: 'A' inside atom list, if present, must be single"},
        {molfile(two, oneBond, {"M  ALS   1  2 F C   Q   "}), true,
         "molfile loader: 'Q' inside atom list, if present, must be single"},
        {molfile(two, oneBond, {"M  SUB  1   1   1"}), false,
         "molfile loader: substitution counts are allowed only for queries"},
        {molfile(two, oneBond, {"M  SUB  1   1   0"}), true, "molfile loader: invalid SUB value: 0"},
        {molfile(two, oneBond, {"M  RBC  1   1   2"}), false,
         "molfile loader: ring bond count is allowed only for queries"},
        {molfile(two, oneBond, {"M  RBC  1   1   1"}), true, "molfile loader: ring bond count = 1 makes no sense"},
        {molfile(two, oneBond, {"M  UNS  1   1   1"}), false,
         "molfile loader: unaturated atoms are allowed only for queries"},
        {molfile(two, oneBond, {"M  $3D  1"}), false, "molfile loader: 3D features are allowed only for queries"},
        {molfile(two, oneBond, {"M  MRV SMA   1 [#6]"}), false,
         "molfile loader: SMARTS notation allowed only for query molecules"},
        {molfile(two, oneBond, {"M  MRV SMA   1 [#6][#7]"}), true,
         "molfile loader: expected 1 atom in SMARTS expression, got 2"},
        {molfile(two, oneBond, {"A    1", "''"}), false, "molfile loader: empty pseudo-atom"},
        {molfile(two, oneBond, {"M  STY  1   1 SRU", "M  SCN  1   1 XY "}), false,
         "molfile loader: Undefined Sgroup connectivity: 'XY '"},
        {molfile(two, oneBond, {"M  STY  2   1 SRU   2 SRU", "M  SCN  2   1 HT"}), false,
         "molfile loader: Unexpected end of M SCN"},
        {molfile(two, oneBond, {"M  STY  1   3 SUP", "M  SLB  1   1   1"}), false,
         "molecule sgroups: Sgroup with index -1 is not found"},
        {molfile(two, oneBond, {"M  STY  1   1 XYZ"}), false, "molecule sgroups: Unknown SGroup type = XYZ"},
        {molfile(two, oneBond, {"M  $3D  1", "M  $3D -4", "M  $3D  1    1.0000"}), true,
         "molfile loader: invalid points amount in M $3D-4 feature"},
        {molfile(two, oneBond, {"M  $3D  1", "M  $3D -5", "M  $3D  2    1.0000"}), true,
         "molfile loader: invalid points amount in M $3D-5 feature"},
        {molfile(two, oneBond, {"M  $3D  1", "M  $3D -7", "M  $3D  0"}), true,
         "molfile loader: invalid amount of points for centroid: 0"},
        {"n\n\n\n -1  0  0  0  0  0  0  0  0  0999 V2000\n", false,
         "molfile loader: invalid counts line: -1 atoms, 0 bonds"},
        {"n\n\n\n999999  0  0  0  0  0  0  0  0999 V2000\n" + atomLine("C"), false,
         "molfile loader: counts line announces 999 atoms and 999 bonds, more than the input holds"},
    };
    // The whole message is compared, so a change of wording in the loader must be made in the
    // table as well.
    for (const Case& c : cases)
        EXPECT_EQ(c.message, errorOf(c.text, c.query)) << c.text;
}

// A number that an int cannot hold, or an atom or bond number outside the table, is the
// loader's error: never a value cut to the int limits, wrapped around or kept unchecked.
TEST(MolfileLoaderTest, NumbersThatDoNotFitAreErrors)
{
    struct Case
    {
        std::vector<std::string> props;
        bool query;
        const char* message;
    };
    const std::vector<std::string> two = {atomLine("C"), atomLine("C", 1)};
    const std::vector<std::string> oneBond = {bondLine(1, 2, 1)};
    // 4294967299 is 2^32 + 3: cut to 32 bits it would become 3, a believable repeat count, so the
    // overflow has to be noticed while reading. Atom 0 is refused in "M  SAL" and as the first
    // atom of "M  SAP", but as the leaving atom of "M  SAP" it means that there is none and is
    // accepted. Cases with an empty message must load; they show that the limits 1 and 2
    // themselves are still allowed.
    const Case cases[] = {
        {{"M  STY  1   1 SUP", "M  SAL   1  1   3"}, false, "molfile loader: M  SAL refers to atom 3, which is outside 1..2"},
        {{"M  STY  1   1 SUP", "M  SAL   1  2   1   0"}, false,
         "molfile loader: M  SAL refers to atom 0, which is outside 1..2"},
        {{"M  STY  1   1 SUP", "M  SAL   1  2   1   2"}, false, ""},
        {{"M  STY  1   1 SUP", "M  SBL   1  1   2"}, false, "molfile loader: M  SBL refers to bond 2, which is outside 1..1"},
        {{"M  STY  1   1 MUL", "M  SPA   1  1  -4"}, false, "molfile loader: M  SPA refers to atom -4, which is outside 1..2"},
        {{"M  STY  1   1 SUP", "M  SAP   1  1   3   0  1"}, false,
         "molfile loader: M  SAP refers to atom 3, which is outside 1..2"},
        {{"M  STY  1   1 SUP", "M  SAP   1  1   1   9  1"}, false,
         "molfile loader: M  SAP refers to atom 9, which is outside 1..2"},
        {{"M  STY  1   1 SUP", "M  SAP   1  1   1   0  1"}, false, ""},
        {{"M  STY  1   1 SUP", "M  SBV   1   4    1.0000    0.0000"}, false,
         "molfile loader: M  SBV refers to bond 4, which is outside 1..1"},
        {{"M  STY  1   1 MUL", "M  SMT   1 99999999999"}, false, "molfile loader: number out of range: 99999999999"},
        {{"M  STY  1   1 MUL", "M  SMT   1 4294967299"}, false, "molfile loader: number out of range: 4294967299"},
        {{"A  99999999999", "x"}, false, "molfile loader: number out of range: 99999999999"},
        {{"A  -99999999999", "x"}, false, "molfile loader: number out of range: -99999999999"},
        {{"M  LOG  1  33   0   0   1"}, false, "molfile loader: invalid R-group number: 33"},
        {{"M  LOG  1   0   0   0   1"}, false, "molfile loader: invalid R-group number: 0"},
        {{"M  $3D  1", "M  $3D-17", "M  $3D  1", "M  $3D  9"}, true,
         "molfile loader: M  $3D refers to atom 9, which is outside 1..2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.message, errorOf(molfile(two, oneBond, c.props), c.query)) << c.props.back();

    // Bond lines name their atoms by number too.
    struct BondCase
    {
        std::vector<std::string> bonds;
        bool query;
        const char* message;
    };
    // These messages number bonds and atoms from 1, as the file does, unlike the wedge message,
    // which counts from 0. Both ends of a bond are checked: the case with bond 2 has the bad
    // number in the first field. Queries get the same check as plain molecules.
    const BondCase bondCases[] = {
        {{bondLine(1, 98, 1)}, false, "molfile loader: bond 1 refers to atom 98, which is outside 1..2"},
        {{bondLine(1, 98, 1)}, true, "molfile loader: bond 1 refers to atom 98, which is outside 1..2"},
        {{bondLine(1, 2, 1), bondLine(3, 1, 1)}, false, "molfile loader: bond 2 refers to atom 3, which is outside 1..2"},
        {{bondLine(0, 2, 1)}, false, "molfile loader: bond 1 refers to atom 0, which is outside 1..2"},
        // A short bond line that names a missing atom.
        {{"  1  3  1\n"}, false, "molfile loader: bond 1 refers to atom 3, which is outside 1..2"},
        {{bondLine(2, 1, 1)}, false, ""},
    };
    for (const BondCase& c : bondCases)
        EXPECT_EQ(c.message, errorOf(molfile(two, c.bonds), c.query)) << c.bonds.back();

    // The number of an R-group block of an RG-file.
    const std::string member = "  1  0  0  0  0  0  0  0  0  0999 V2000\n" + atomLine("O") + "M  END\n";
    std::string text = "$MDL  REV  1\n$MOL\n$HDR\nroot\n  program\n\n$END HDR\n$CTAB\n";
    text += "  2  1  0  0  0  0  0  0  0  0999 V2000\n" + atomLine("R#") + atomLine("C", 1) + bondLine(1, 2, 1) +
            "M  RGP  1   1   2\nM  END\n$END CTAB\n";
    // 4294967298 is 2^32 + 2, which would wrap around to 2, the very group that the "M  RGP" line
    // uses, and the file would then load as if it were correct.
    text += "$RGP\n 4294967298\n$CTAB\n" + member + "$END CTAB\n$END RGP\n$END MOL\n";
    EXPECT_EQ("molfile loader: number out of range: 4294967298", errorOf(text, false));
}

TEST(MolfileLoaderTest, StreamErrorsPassThrough)
{
    // The inputs are an empty text, a text that ends after the name, an atom count that is no
    // number, and a second atom line that breaks off inside its z field.
    const char* inputs[] = {
        "",
        "name\n",
        "n\n\n\n  x  0\n",
        "n\n\n\n  2  0  0  0  0  0  0  0  0  0999 V2000\n    0.0000    0.0000    0.0000 C   0  0\n"
        "    0.0000    0.0000    0.00",
    };
    for (const char* text : inputs)
    {
        const std::string error = errorOf(text, false);
        // An empty string would mean that the load succeeded.
        EXPECT_FALSE(error.empty()) << text;
        // Errors raised by the scanner keep their own text; the loader must not catch them and put
        // its prefix in front.
        EXPECT_EQ(std::string::npos, error.find("molfile loader: ")) << error;
    }
}
