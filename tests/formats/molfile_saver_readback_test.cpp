// What MolfileSaver writes, MolfileLoader reads: pseudo-atom labels and aliases of every
// kind of text either come back exactly or are refused by the writer with a clear error,
// and a wedge is written only where a reader takes it as stereo.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "base/string_output.h"
#include "formats/molfile_loader.h"
#include "formats/molfile_saver.h"
#include "formats/sdf_loader.h"
#include "formats/smiles_loader.h"
#include "formats_test_support.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    using formats_test_support::loadMolfile;
    using formats_test_support::molfileOf;

    // "" when the molecule written reads back with the text where it was written, else
    // the error of the writer or reader, or what came back instead.
    std::string roundtrip(bool alias, const std::string& text, int mode, std::string& file)
    {
        Molecule mol;
        mol.addAtom(6);
        const int atom = mol.addAtom(6);
        mol.addBond(0, atom, 1);
        if (alias)
            mol.setAlias(atom, text.c_str());
        else
            mol.setPseudoAtom(atom, text.c_str());
        const std::string stored = alias ? mol.getAlias(atom) : mol.getPseudoAtom(atom);
        file.clear();
        try
        {
            file = molfileOf(mol, mode);
            Molecule read;
            loadMolfile(file, read);
            if (read.vertexCount() != 2)
                return "atom count";
            if (alias)
            {
                if (read.getAtomNumber(atom) != 6 || !read.isAlias(atom))
                    return "no alias on the carbon";
                return read.getAlias(atom) == stored ? "" : std::string("alias ") + read.getAlias(atom);
            }
            if (!read.isPseudoAtom(atom))
                return "not a pseudo atom";
            return read.getPseudoAtom(atom) == stored ? "" : std::string("label ") + read.getPseudoAtom(atom);
        }
        catch (const Exception& e)
        {
            return e.message();
        }
    }

    // Line n (from 0) of a text.
    std::string lineOf(const std::string& text, int n)
    {
        size_t start = 0;
        for (int k = 0; k < n && start != std::string::npos; k++)
        {
            start = text.find('\n', start);
            if (start != std::string::npos)
                start++;
        }
        if (start == std::string::npos)
            return "";
        return text.substr(start, text.find('\n', start) - start);
    }

    // A stereocentre (atom 1) drawn with an up wedge on its bond to the nitrogen, and a
    // chain C-C=C-C; the two fragments share the table so one file shows every bond.
    const char* const kStereoMolfile = "\n  test\n\n"
                                       "  8  6  0  0  1  0  0  0  0  0999 V2000\n"
                                       "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                       "    0.0000    1.0000    0.0000 N   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                       "   -0.8660   -0.5000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                       "    0.8660   -0.5000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                       "    3.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                       "    3.8660    0.5000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                       "    4.7320    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                       "    5.5981    0.5000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                       "  1  2  1  1  0  0  0\n"
                                       "  1  3  1  0  0  0  0\n"
                                       "  1  4  1  0  0  0  0\n"
                                       "  6  5  1  0  0  0  0\n"
                                       "  6  7  2  0  0  0  0\n"
                                       "  7  8  1  0  0  0  0\n"
                                       "M  END\n";
}

TEST(MolfileSaverReadbackTest, WritesLabelsThatReadBack)
{
    const int v2000 = MolfileSaver::MODE_2000;
    const int v3000 = MolfileSaver::MODE_3000;
    struct Case
    {
        bool alias;
        std::string text;
        int mode;
        const char* expected; // "" reads back the same, else the writer's error
    } cases[] = {
        {false, "Ph", v2000, ""},
        {false, "Ph", v3000, ""},
        {false, "Boc-Gly", v2000, ""},
        {false, "Boc-Gly", v3000, ""},
        // Symbols a reader takes for an element, a query atom, an R-site or hydrogen isotopes.
        {false, "C", v2000, ""},
        {false, "C", v3000, ""},
        {false, "Cl", v2000, ""},
        {false, "Cl", v3000, ""},
        {false, "R", v2000, ""},
        {false, "R", v3000, ""},
        {false, "R#", v2000, ""},
        {false, "R#", v3000, ""},
        {false, "A", v2000, ""},
        {false, "A", v3000, ""},
        {false, "AH", v3000, ""},
        {false, "Q", v2000, ""},
        {false, "L", v2000, ""},
        {false, "D", v2000, ""},
        {false, "T", v3000, ""},
        {false, "*", v2000, ""},
        {false, "*", v3000, ""},
        // Quotes of its own survive the reader's removal of one enclosing pair.
        {false, "'x'", v2000, ""},
        {false, "'x'", v3000, ""},
        {false, "'", v2000, ""},
        {false, "'", v3000, ""},
        // Blanks and brackets: the V2000 text line holds them, the V3000 atom word cannot.
        {false, "a b", v2000, ""},
        {false, " ab", v2000, ""},
        {false, "ab ", v2000, ""},
        {false, "   ", v2000, ""},
        {false, "a\tb", v2000, ""},
        {false, "[x]", v2000, ""},
        {false, "x[1]", v2000, ""},
        {false, "M  END", v2000, ""},
        {false, "$$$$", v2000, ""},
        {false, "$$$$", v3000, ""},
        {false, "> <tag>", v2000, ""},
        {false, ">", v2000, ""},
        {false, "a b", v3000,
         "molfile saver: pseudo-atom label of atom 1 contains a blank or '[' and cannot be written in V3000 format"},
        {false, "   ", v3000,
         "molfile saver: pseudo-atom label of atom 1 contains a blank or '[' and cannot be written in V3000 format"},
        {false, "M  END", v3000,
         "molfile saver: pseudo-atom label of atom 1 contains a blank or '[' and cannot be written in V3000 format"},
        {false, "x[1]", v3000,
         "molfile saver: pseudo-atom label of atom 1 contains a blank or '[' and cannot be written in V3000 format"},
        // Bytes beyond ASCII are written as they are, except that the V3000 reader ends a
        // line at byte 0xFF.
        {false, "\xff", v2000, ""},
        {false, "\xff", v3000,
         "molfile saver: pseudo-atom label of atom 1 contains byte 0xFF and cannot be written in V3000 format"},
        {false, "a\xff" "b", v2000, ""},
        {false, "\xc3\xa9t\xc3\xa9", v3000, ""},
        // A label is a C string: what follows a NUL is not part of it.
        {false, std::string("ab\0cd", 5), v2000, ""},
        // No line of either dialect holds a line break or an empty label.
        {false, "a\nb", v2000, "molfile saver: pseudo-atom label of atom 1 contains a line break"},
        {false, "a\nb", v3000, "molfile saver: pseudo-atom label of atom 1 contains a line break"},
        {false, "a\r\n$$$$", v2000, "molfile saver: pseudo-atom label of atom 1 contains a line break"},
        {false, "", v2000, "molfile saver: pseudo-atom label of atom 1 is empty"},
        {false, "", v3000, "molfile saver: pseudo-atom label of atom 1 is empty"},
        // Aliases are lines of V2000 text.
        {true, "Me", v2000, ""},
        {true, "CO2Et", v2000, ""},
        {true, "a b", v2000, ""},
        {true, " a", v2000, ""},
        {true, "'x'", v2000, ""},
        {true, "$$$$", v2000, ""},
        {true, "M  END", v2000, ""},
        {true, "\xff", v2000, ""},
        {true, "", v2000, "molfile saver: alias of atom 1 is empty"},
        {true, "b\r\n$$$$", v2000, "molfile saver: alias of atom 1 contains a line break"},
    };
    for (const Case& c : cases)
    {
        std::string file;
        EXPECT_EQ(roundtrip(c.alias, c.text, c.mode, file), c.expected)
            << (c.alias ? "alias" : "label") << " [" << c.text << "] mode " << c.mode << "\n" << file;
    }
}

TEST(MolfileSaverReadbackTest, WritesWedgesThatReadBack)
{
    struct Case
    {
        const char* what;
        std::function<void(Molecule&)> change;
        int bond;
        int v2000;          // the stereo column written
        const char* v3000;  // the CFG keyword written, "" for none
    } cases[] = {
        {"up wedge at a stereocentre", [](Molecule&) {}, 0, 1, " CFG=1"},
        {"down wedge at a stereocentre", [](Molecule& m) { m.setBondDirection(0, 2); }, 0, 6, " CFG=3"},
        {"either bond at a double bond", [](Molecule& m) { m.setBondDirection(3, 3); }, 3, 4, " CFG=2"},
        {"up wedge at a carbon that is no stereocentre", [](Molecule& m) { m.setBondDirection(3, 1); }, 3, 0, ""},
        {"down wedge at a methyl", [](Molecule& m) { m.setBondDirection(5, 2); }, 5, 0, ""},
        {"either bond away from any double bond", [](Molecule& m) {
             m.setBondDirection(2, 3);
             m.swapEdgeEnds(2);
         }, 2, 0, ""},
        {"wedge whose narrow end is not the stereocentre", [](Molecule& m) { m.swapEdgeEnds(0); }, 0, 0, ""},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        loadMolfile(kStereoMolfile, mol);
        c.change(mol);
        for (int mode : {MolfileSaver::MODE_2000, MolfileSaver::MODE_3000})
        {
            std::string file;
            try
            {
                file = molfileOf(mol, mode);
                if (mode == MolfileSaver::MODE_2000)
                {
                    // Three header lines, the counts line, the atom block, then the bonds.
                    const std::string line = lineOf(file, 4 + mol.vertexCount() + c.bond);
                    ASSERT_GE(line.size(), 12u) << c.what << "\n" << file;
                    EXPECT_EQ(std::stoi(line.substr(9, 3)), c.v2000) << c.what << "\n" << file;
                }
                else
                {
                    const size_t block = file.find("M  V30 BEGIN BOND\n");
                    ASSERT_NE(block, std::string::npos) << file;
                    const size_t at = file.find("M  V30 " + std::to_string(c.bond + 1) + " ", block);
                    const std::string line = file.substr(at, file.find('\n', at) - at);
                    const size_t cfg = line.find(" CFG=");
                    EXPECT_EQ(cfg == std::string::npos ? "" : line.substr(cfg, 6), c.v3000) << c.what << "\n" << file;
                }
                Molecule read;
                loadMolfile(file, read);
            }
            catch (const Exception& e)
            {
                ADD_FAILURE() << c.what << " mode " << mode << ": " << e.message() << "\n" << file;
            }
        }
    }
}

TEST(MolfileSaverReadbackTest, LabelsKeepAnSdRecordWhole)
{
    // Lines an SD reader takes for the end of a record or for a data item header.
    struct Case
    {
        bool alias;
        const char* text;
    } cases[] = {
        {false, "$$$$"}, {false, "$$$$ more"}, {false, "> <tag>"}, {false, ">x"},
        {true, "$$$$"},  {true, "> <tag>"},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        mol.addAtom(6);
        const int atom = mol.addAtom(6);
        mol.addBond(0, atom, 1);
        if (c.alias)
            mol.setAlias(atom, c.text);
        else
            mol.setPseudoAtom(atom, c.text);
        const std::string record = molfileOf(mol, MolfileSaver::MODE_2000);
        const std::string file = record + "> <name>\nvalue\n\n$$$$\n" + record + "$$$$\n";
        const std::vector<formats_test_support::Record> records = formats_test_support::readRecords<SdfLoader>(file);
        ASSERT_EQ(records.size(), 2u) << c.text << "\n" << file;
        ASSERT_EQ(records[0].items.size(), 1u) << c.text << "\n" << file;
        EXPECT_EQ(records[0].items[0].first, "name") << c.text;
        Molecule read;
        loadMolfile(records[1].data, read);
        EXPECT_STREQ(c.alias ? read.getAlias(atom) : read.getPseudoAtom(atom), c.text) << records[1].data;
    }
}

// Stereo groups of a molecule without coordinates: a member whose configuration is given
// reads back through its parity; one without a configuration (or an atom that cannot be
// a centre at all) is left out of the written groups instead of making the file unreadable.
TEST(MolfileSaverReadbackTest, StereoGroupsWithoutCoordinatesReadBack)
{
    struct Case
    {
        const char* smiles;
        int centresRead;
    } cases[] = {
        {"C[C@H](O)CC |&1:1|", 1},
        {"C[C@H](O)[C@H](C)O |o1:1,&2:3|", 2},
        {"CC(O)CC |&1:1|", 0},
        {"C[C](O)C |&1:1|", 0},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        formats_test_support::loadSmiles(c.smiles, mol);
        for (int mode : {MolfileSaver::MODE_AUTO, MolfileSaver::MODE_3000})
        {
            const std::string file = molfileOf(mol, mode);
            Molecule read;
            try
            {
                loadMolfile(file, read);
                EXPECT_EQ(read.stereocenters.size(), c.centresRead) << c.smiles << "\n" << file;
            }
            catch (const Exception& e)
            {
                ADD_FAILURE() << c.smiles << ": " << e.message() << "\n" << file;
            }
        }
    }
}

// Coordinates wider than the V2000 columns send the automatic mode to V3000 and make a
// forced V2000 save fail, instead of writing a line no reader can split.
TEST(MolfileSaverReadbackTest, CoordinatesBeyondTheV2000ColumnsReadBack)
{
    for (float x : {457321.0f, -12345.5f, 99999.9f})
    {
        Molecule mol;
        mol.addAtom(6);
        mol.addAtom(8);
        mol.addBond(0, 1, 1);
        mol.setAtomXyz(0, Vec3f(x, 1.0f, 0.0f));
        mol.setAtomXyz(1, Vec3f(0.0f, 1.0f, 0.0f));
        const bool fits = x > -9999.99995f && x < 99999.99995f;
        const std::string file = molfileOf(mol, MolfileSaver::MODE_AUTO);
        EXPECT_EQ(file.find(" V3000") != std::string::npos, !fits) << file;
        Molecule read;
        loadMolfile(file, read);
        EXPECT_NEAR(read.getAtomXyz(0).x, x, 0.01f) << file;
        if (!fits)
        {
            std::string error = "no error";
            try
            {
                molfileOf(mol, MolfileSaver::MODE_2000);
            }
            catch (const Exception& e)
            {
                error = e.message();
            }
            EXPECT_EQ(error, "molfile saver: coordinates of atom 0 cannot be written in V2000 format");
        }
    }
}

// A name the reader would take for an RG-file header is refused at the writer; other
// names beginning with "$" are written and read back as names.
TEST(MolfileSaverReadbackTest, NamesBeginningWithDollarReadBackOrAreRefused)
{
    const struct
    {
        const char* name;
        const char* error;
    } cases[] = {
        {"$RDFILE 1", nullptr},
        {"$$$ x", nullptr},
        {"$MDL  REV  1", "molfile saver: a molecule name beginning with \"$MDL\" cannot be written: it reads as an "
                         "RG-file header"},
    };
    for (const auto& c : cases)
    {
        Molecule mol;
        mol.addAtom(6);
        mol.name.readString(c.name, true);
        std::string error = "no error";
        std::string file;
        try
        {
            file = molfileOf(mol);
        }
        catch (const Exception& e)
        {
            error = e.message();
        }
        if (c.error != nullptr)
        {
            EXPECT_EQ(error, c.error);
            continue;
        }
        ASSERT_EQ(error, "no error");
        Molecule read;
        loadMolfile(file, read);
        EXPECT_STREQ(read.name.ptr(), c.name) << file;
    }
}

TEST(MolfileSaverReadbackTest, V3000ValuesEndingInAHyphenReadBack)
{
    // A V3000 line ending in '-' continues on the next one, so a value ending in a hyphen
    // must not be the last character of a line: an S-group label, at the end of a short
    // line and where the line is split.
    const std::string longLabel = std::string(80, 'n') + "-";
    const std::string labels[] = {"203-", "-", longLabel, std::string(62, 'n') + "-"};
    for (const std::string& label : labels)
    {
        const std::string smiles = "CC(O)C=CC |Sg:n:1,2:" + label + ":ht|";
        Molecule mol;
        BufferScanner input(smiles.c_str());
        SmilesLoader(input).loadMolecule(mol);
        ASSERT_EQ(mol.sgroups.getSGroupCount(), 1) << smiles;
        const std::string file = molfileOf(mol, MolfileSaver::MODE_3000);
        Molecule read;
        ASSERT_NO_THROW(loadMolfile(file, read)) << file;
        ASSERT_EQ(read.sgroups.getSGroupCount(), 1) << file;
        EXPECT_STREQ(read.sgroups.getSGroup(0).label.ptr(), label.c_str()) << file;
    }
}
