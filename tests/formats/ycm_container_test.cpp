// The YCM and YCR containers: tags and flags bytes, coordinates and bond directions kept
// or rebuilt, the first container version, and the refusals of unknown tags.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "base/array.h"
#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "cmf_test_support.h"
#include "formats/molecule_auto_loader.h"
#include "formats/rxnfile_loader.h"
#include "formats/ycm_loader.h"
#include "formats/ycm_saver.h"
#include "formats/ycr_loader.h"
#include "formats/ycr_saver.h"
#include "formats_test_support.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"
#include "reaction/reaction.h"
#include "reaction_test_support.h"
#include "../base/test_data.h"

using namespace velmor;
using cmf_test_support::arrayOf;
using cmf_test_support::Bytes;
using cmf_test_support::bytesOf;
using cmf_test_support::errorOf;
using formats_test_support::canonicalSmiles;

namespace
{
    // Runs the saver into a growing array and returns a copy of its bytes. Whatever the saver
    // throws passes through, which the refusal cases rely on.
    Bytes ycmOf(Molecule& mol, bool coordinates, bool directions)
    {
        Array<char> data;
        ArrayOutput out(data);
        YcmSaver saver(out);
        saver.write_coordinates = coordinates;
        saver.keep_bond_directions = directions;
        saver.saveMolecule(mol);
        return bytesOf(data);
    }

    // Fills mol in place. The array is declared before the scanner and the loader, so it is
    // destroyed after both of them; keep that order.
    void loadYcm(const Bytes& bytes, Molecule& mol)
    {
        Array<char> data = arrayOf(bytes);
        BufferScanner scanner(data);
        YcmLoader loader(scanner);
        loader.loadMolecule(mol);
    }

    // Sets only the coordinate flag; everything else about the reaction saver stays at its
    // defaults.
    Bytes ycrOf(Reaction& rxn, bool coordinates)
    {
        Array<char> data;
        ArrayOutput out(data);
        YcrSaver saver(out);
        saver.write_coordinates = coordinates;
        saver.saveReaction(rxn);
        return bytesOf(data);
    }

    void loadYcr(const Bytes& bytes, Reaction& rxn)
    {
        Array<char> data = arrayOf(bytes);
        BufferScanner scanner(data);
        YcrLoader loader(scanner);
        loader.loadReaction(rxn);
    }

    // Counts the bonds with a nonzero direction. Comparing the count before and after a round trip
    // shows whether wedges were kept.
    int countDirections(Molecule& mol)
    {
        int count = 0;
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
            if (mol.getBondDirection(e) != 0)
                count++;
        return count;
    }

    // Binary mode keeps the line endings of the file as they are. A file that cannot be opened
    // gives an empty string and no error here, so the failure only shows up in the caller.
    std::string readFile(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
}

TEST(YcmContainerTest, TagAndFlagsLeadTheStream)
{
    // The two rows differ in the fourth byte alone: keeping directions adds 2 to the flags, and
    // coordinates would add 1. Coordinates stay off because a molecule read from SMILES has none
    // to write.
    struct Case
    {
        bool coordinates;
        bool directions;
        Bytes expected;
    } cases[] = {
        {false, false, {'Y', 'M', '2', 0, 6, 121, 8, 224}},
        {false, true, {'Y', 'M', '2', 2, 6, 121, 8, 224}},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        formats_test_support::loadSmiles("CO", mol);
        EXPECT_EQ(cmf_test_support::text(ycmOf(mol, c.coordinates, c.directions)), cmf_test_support::text(c.expected));
    }

    Reaction rxn;
    reaction_test_support::loadRsmiles("C>>O", rxn);
    // The reaction stream also has a three-byte tag followed by the flags byte, which is 0 here
    // because coordinates are off.
    EXPECT_EQ(cmf_test_support::text(ycrOf(rxn, false)),
              cmf_test_support::text({'Y', 'R', '2', 0, 1, 1, 1, 6, 224, 1, 8, 224, 1}));
}

TEST(YcmContainerTest, TagChecks)
{
    // Each prefix goes through both checkers, so a molecule tag must also be turned down by the
    // reaction saver and the other way round. Both container versions are accepted, and the match
    // is case-sensitive, as "ycm" shows.
    struct Case
    {
        const char* prefix;
        bool molecule;
        bool reaction;
    } cases[] = {
        {"YCM", true, false}, {"YM2", true, false}, {"YCR", false, true},
        {"YR2", false, true}, {"YCX", false, false}, {"ycm", false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(YcmSaver::checkTag(c.prefix), c.molecule) << c.prefix;
        EXPECT_EQ(YcrSaver::checkTag(c.prefix), c.reaction) << c.prefix;
    }
}

TEST(YcmContainerTest, UnknownTagsAndMissingCoordinatesAreRefused)
{
    // Has no coordinates, so asking the saver to write them must fail. It is captured by reference
    // and has to outlive the cases.
    Molecule flat;
    formats_test_support::loadSmiles("CO", flat);
    struct Case
    {
        const char* name;
        std::function<void()> call;
        const char* expected;
    } cases[] = {
        {"molecule tag", [] {
             Molecule mol;
             loadYcm({'Y', 'C', 'X', 0, 6, 224}, mol);
         }, "YCM loader: expected 'YCM' or 'YM2', got YCX. Resave your molecule with new format."},
        {"reaction tag", [] {
             Reaction rxn;
             loadYcr({'Y', 'C', 'X', 0, 0, 0, 1}, rxn);
         }, "YCR loader: expected 'YCR' or 'YR2', got YCX. Resave your reaction with new format."},
        {"molecule tag on a reaction", [] {
             Reaction rxn;
             loadYcr({'Y', 'M', '2', 0, 6, 224}, rxn);
         }, "YCR loader: expected 'YCR' or 'YR2', got YM2. Resave your reaction with new format."},
        {"no coordinates", [&] { ycmOf(flat, true, false); }, "CMF saver: saveXyz(): molecule has no XYZ"},
        {"cut inside the coordinates", [] {
             // The flags byte 1 announces coordinates, but the stream ends two bytes after the
             // structure, so the scanner has to report the end of the data.
             Molecule mol;
             loadYcm({'Y', 'M', '2', 1, 6, 224, 0, 0}, mol);
         }, "scanner: "},
    };
    for (const Case& c : cases)
    {
        const std::string error = errorOf(c.call);
        // Compares only as many characters as the expected text has. That lets "scanner: " match
        // without fixing the rest of the scanner's message.
        EXPECT_EQ(error.substr(0, std::string(c.expected).size()), c.expected) << c.name;
        // An empty expected text would match anything above, so this separately demands that
        // something was thrown.
        EXPECT_NE(error, "") << c.name;
    }
}

TEST(YcmContainerTest, FirstVersionRepeatingUnitGetsSubscriptN)
{
    // The YM2 row carries two more bytes, 1 and 'x', and reads back with the label "x". The YCM
    // row has no such bytes, and the loader has to supply "n" itself.
    struct Case
    {
        Bytes input;
        const char* label;
    } cases[] = {
        {{'Y', 'C', 'M', 0, 6, 121, 6, 225, 228, 1, 0, 0, 2, 224}, "n"},
        {{'Y', 'M', '2', 0, 6, 121, 6, 225, 228, 1, 0, 0, 1, 'x', 2, 224}, "x"},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        loadYcm(c.input, mol);
        // Must be an assertion that stops the test, because the next line reads the first group
        // without checking that there is one.
        ASSERT_EQ(mol.sgroups.getSGroupCount(), 1);
        EXPECT_STREQ(mol.sgroups.getSGroup(mol.sgroups.begin()).label.ptr(), c.label);
    }
}

TEST(YcmContainerTest, SdRecordsKeepOrRebuildTheirWedges)
{
    struct Case
    {
        const char* name;
        bool directions;
    } cases[] = {
        {"stored directions", true},
        {"rebuilt directions", false},
    };
    // Only the PubChem set draws wedges.
    int withWedges = 0;
    for (const char* path : {testData("/nci-200.sdf"), testData("/pubchem-200.sdf")})
    {
        for (const std::string& text : formats_test_support::sdRecordTexts(path))
        {
            Molecule mol;
            // Records that the molfile loader rejects are skipped; they say nothing about the
            // container.
            if (!errorOf([&] { formats_test_support::loadMolfile(text, mol); }).empty())
                continue;
            const int wedges = countDirections(mol);
            if (wedges > 0)
                withWedges++;
            // Taken from the molecule before saving, so both variants are held to the same
            // reference.
            const std::string canonical = canonicalSmiles(mol);
            for (const Case& c : cases)
            {
                const Bytes bytes = ycmOf(mol, true, c.directions);
                // Coordinates contribute 1 and stored directions 2, which gives 3 with both and 1
                // with coordinates alone.
                EXPECT_EQ(bytes[3], c.directions ? 3 : 1);
                Molecule back;
                loadYcm(bytes, back);
                EXPECT_TRUE(back.haveXyz) << c.name;
                EXPECT_EQ(canonicalSmiles(back), canonical) << path << " " << c.name;
                // Stored directions must come back in the same number. Rebuilt ones may be placed
                // on other bonds, so there it is only required that a molecule with stereocentres
                // has some.
                if (c.directions)
                {
                    EXPECT_EQ(countDirections(back), wedges) << path << " " << canonical;
                }
                else if (back.stereocenters.size() > 0)
                {
                    EXPECT_GT(countDirections(back), 0) << path << " " << canonical;
                }
            }
        }
    }
    // Without this the comparison of wedge counts could pass on input that has no wedges at all.
    EXPECT_GT(withWedges, 0);
}

TEST(YcmContainerTest, ReactionsWithCoordinatesReadBack)
{
    for (const char* name : {"mixed_versions.rxn", "oxidation_v2000.rxn", "stereo_v3000.rxn"})
    {
        const std::string text = readFile(std::string(testData("/reaction/")) + name);
        Reaction rxn;
        BufferScanner scanner(text.data(), static_cast<int>(text.size()));
        RxnfileLoader loader(scanner);
        loader.loadReaction(rxn);
        // One flag covers the whole reaction, so coordinates are requested only if every molecule
        // in it has them.
        bool coordinates = true;
        for (int i = rxn.begin(); i < rxn.end(); i = rxn.next(i))
            coordinates = coordinates && BaseMolecule::hasCoord(rxn.getMolecule(i));
        const Bytes bytes = ycrOf(rxn, coordinates);
        EXPECT_EQ(bytes[3], coordinates ? 1 : 0) << name;
        Reaction back;
        loadYcr(bytes, back);
        // Compares the sizes of the two summaries, not their contents.
        EXPECT_EQ(reaction_test_support::summary(back).size(), reaction_test_support::summary(rxn).size()) << name;
        for (int i = back.begin(); i < back.end(); i = back.next(i))
            EXPECT_EQ(back.getMolecule(i).haveXyz, coordinates) << name;
    }
}

TEST(YcmContainerTest, AutoLoaderReadsContainers)
{
    // The stereocentre has to survive with neither coordinates nor directions in the stream, since
    // the canonical SMILES at the end must agree.
    Molecule mol;
    formats_test_support::loadSmiles("C[C@H](N)c1ccccc1", mol);
    const Bytes bytes = ycmOf(mol, false, false);
    // Built from iterators and passed on with its length, because the flags byte is 0 here and a
    // plain C string would end right after the tag.
    const std::string input(bytes.begin(), bytes.end());
    BufferScanner scanner(input.data(), static_cast<int>(input.size()));
    MoleculeAutoLoader loader(scanner);
    Molecule back;
    loader.loadMolecule(back);
    EXPECT_EQ(canonicalSmiles(back), canonicalSmiles(mol));
}
