// SmilesSaver stereo marks: "@"/"@@" of tetrahedral centres (with implicit hydrogens and
// lone pairs), "/" and "\" of cis-trans bonds in chains, conjugated systems and rings,
// and allene centres; written text read back describes the same configuration.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/buffer_scanner.h"
#include "base/string_output.h"
#include "formats/canonical_smiles_saver.h"
#include "formats_test_support.h"
#include "formats/smiles_loader.h"
#include "formats/smiles_saver.h"
#include "molecule/molecule.h"
#include "molecule/molecule_cis_trans.h"
#include "molecule/molecule_stereocenters.h"

using namespace velmor;

namespace
{
    // Each call builds its own saver, so options set by one call can't leak into the next.
    // `configure` runs before `saveMolecule`, the only point at which its settings can affect the
    // text; a null function leaves the defaults.
    std::string save(Molecule& mol, const std::function<void(SmilesSaver&)>& configure = nullptr)
    {
        std::string text;
        StringOutput out(text);
        SmilesSaver saver(out);
        if (configure)
            configure(saver);
        saver.saveMolecule(mol);
        return text;
    }

    using formats_test_support::canonicalSmiles;

    void load(const std::string& smiles, Molecule& mol)
    {
        // `smiles` outlives both scanner and loader, so the pointer from `c_str()` stays valid for
        // the whole parse.
        BufferScanner scanner(smiles.c_str());
        SmilesLoader loader(scanner);
        loader.loadMolecule(mol);
    }

    // N0 C1 C2 O3 F4 with the centre C1 bonded to all others.
    void centre(Molecule& mol, bool withFluorine)
    {
        mol.addAtom(7);
        mol.addAtom(6);
        mol.addAtom(6);
        mol.addAtom(8);
        mol.addBond(0, 1, 1);
        mol.addBond(1, 2, 1);
        mol.addBond(1, 3, 1);
        // Without the fluorine the centre has three neighbours, and the pyramids of those cases
        // mark the implicit hydrogen with -1. Index 4 may appear in a pyramid only when this
        // branch has run.
        if (withFluorine)
        {
            mol.addAtom(9);
            mol.addBond(1, 4, 1);
        }
    }

    TEST(SmilesStereoWriteTest, TetrahedralMarksFollowThePyramid)
    {
        // The mark depends on the order in which the saver writes the neighbours. Pyramid
        // {2,3,4,0} means that 2,3,4 seen from N0 run in the "@" sense; the text names them F4,
        // O3, C2, an odd permutation, so "@@" is expected. With {3,2,4,0} the written order 4,3,2
        // is a rotation of 3,2,4, and "@" stays.
        const struct
        {
            const char* name;
            bool fluorine;
            int pyramid[4];
            const char* expected;
        } cases[] = {
            {"four neighbours", true, {2, 3, 4, 0}, "N[C@@](F)(O)C"},
            {"four neighbours, two exchanged", true, {3, 2, 4, 0}, "N[C@](F)(O)C"},
            {"implicit hydrogen after the parent", false, {0, 2, 3, -1}, "N[C@H](O)C"},
            {"implicit hydrogen, other sense", false, {0, 3, 2, -1}, "N[C@@H](O)C"},
        };
        for (const auto& c : cases)
        {
            Molecule mol;
            centre(mol, c.fluorine);
            // The pyramid is set directly instead of being read from SMILES, so a matching error
            // in the loader can't hide one in the saver.
            mol.stereocenters.add(mol, 1, MoleculeStereocenters::ATOM_ABS, 0, c.pyramid);
            EXPECT_EQ(save(mol), c.expected) << c.name;
        }
    }

    TEST(SmilesStereoWriteTest, CisTransMarksFollowTheParity)
    {
        const struct
        {
            int parity;
            const char* expected;
        } cases[] = {{MoleculeCisTrans::TRANS, "F/C=C/F"}, {MoleculeCisTrans::CIS, "F/C=C\\F"}};
        for (const auto& c : cases)
        {
            Molecule mol;
            for (int k = 0; k < 4; k++)
                mol.addAtom(k == 0 || k == 3 ? 9 : 6);
            mol.addBond(0, 1, 1);
            const int doubleBond = mol.addBond(1, 2, 2);
            mol.addBond(2, 3, 1);
            // The first two places belong to atom 1 and the last two to atom 2, with -1 for the
            // implicit hydrogen. The parity relates the first place of each pair, here the
            // fluorines 0 and 3: TRANS puts them on opposite sides, which reads "F/C=C/F".
            const int substituents[4] = {0, -1, 3, -1};
            mol.cisTrans.add(doubleBond, substituents, c.parity);
            EXPECT_EQ(save(mol), c.expected);
        }
    }

    // Written and read back: the same configuration (compared through canonical SMILES,
    // which carries every mark the body can), and as many marks as before.
    TEST(SmilesStereoWriteTest, MarksSurviveReadingBack)
    {
        // Entries that differ in a single mark are not compared with each other; each is checked
        // only against its own text read back.
        const char* inputs[] = {
            "N[C@@H](C)C(=O)O",
            "N[C@H](C)C(=O)O",
            "C[C@](F)(Cl)Br",
            "[C@@H](F)(Cl)Br",
            "C[S@](=O)CC",
            "C[S@@](=O)CC",
            "F/C=C/F",
            "F/C=C\\F",
            "C/C=C/C=C/C",
            "C/C=C\\C=C/C",
            "C/C=C(/F)/C=C(\\Cl)/C",
            "OC/C=C/[C@H](N)C",
            "CC=[C@]=CC",
            "CC=[C@@]=CC",
            "C[C@H]1CC[C@@H](O)CC1",
            "c1ccccc1/C=C/c1ccccc1",
            "O/N=c1/ccoc2ccccc12",
            "O/N=c1\\ccoc2ccccc12",
            "Cn1cccc/c1=N\\O",
            "C/C=c1/ccc(C)c/c1=C\\C",
            "N[p@@]1(Cl)n[p@@](N)(Cl)np(n1)(N2CC2)N3CC3",
            "C[s@+]1ccc(C)c1",
        };
        for (const char* input : inputs)
        {
            Molecule first;
            load(input, first);
            const std::string text = save(first);
            Molecule second;
            load(text, second);
            EXPECT_EQ(canonicalSmiles(second), canonicalSmiles(first)) << input << " -> " << text;
            // The counts catch a mark that vanishes without changing the canonical text.
            EXPECT_EQ(second.stereocenters.size(), first.stereocenters.size()) << input << " -> " << text;
            EXPECT_EQ(second.alleneStereo.size(), first.alleneStereo.size()) << input << " -> " << text;
            EXPECT_EQ(second.cisTrans.count(), first.cisTrans.count()) << input << " -> " << text;
        }
    }

    // A double bond leaving an aromatic ring atom has no single bond at that end: its
    // slashes stand on the ring bonds, which the reader still takes as aromatic.
    TEST(SmilesStereoWriteTest, SlashesOnAromaticRingBonds)
    {
        // The expected texts fix the atom order along with the slashes, so a change in traversal
        // alters them too. In the first case the input puts the ring carbon and O both below the
        // double bond. The output starts from the nitrogen, which lies below, and puts O and that
        // ring carbon both above: the same configuration.
        const struct
        {
            const char* input;
            const char* expected;
        } cases[] = {
            {"Cn1cccc/c1=N\\O", "C[n]1/c(=N/O)/cccc1"},
            {"Cn1cccc/c1=N/O", "C[n]1/c(=N\\O)/cccc1"},
            {"O/N=c1/ccoc2ccccc12", "O/N=c1\\c2c(cccc2)occ\\1"},
            {"O/N=c1\\ccoc2ccccc12", "O/N=c1/c2c(cccc2)occ/1"},
            // An end with a single bond keeps the slash there; the ring bonds stay bare.
            {"C/C(/c1ccccc1)=C/C", "C/C(=C/C)/c1ccccc1"},
        };
        for (const auto& c : cases)
        {
            Molecule mol;
            load(c.input, mol);
            const std::string text = save(mol);
            EXPECT_EQ(text, c.expected) << c.input;
            Molecule again;
            load(text, again);
            EXPECT_EQ(again.cisTrans.count(), 1) << text;
            // Order 4 marks an aromatic bond. The saver may renumber the bonds, so totals are
            // compared rather than single bonds; a slash that made the reader take a ring bond as
            // single would lower the first total.
            int aromatic = 0;
            for (int b = again.edgeBegin(); b != again.edgeEnd(); b = again.edgeNext(b))
                aromatic += again.getBondOrder(b) == 4 ? 1 : 0;
            int expectedAromatic = 0;
            for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
                expectedAromatic += mol.getBondOrder(b) == 4 ? 1 : 0;
            EXPECT_EQ(aromatic, expectedAromatic) << text;
        }
    }

    TEST(SmilesStereoWriteTest, RingDoubleBondsGoToTheBlockOrNowhere)
    {
        // The first ring has eleven atoms and its double bond is expected in the block; the second
        // has seven and is expected to be left out.
        const struct
        {
            const char* input;
            bool inBlock;
        } cases[] = {
            {"C1CCCCC/C=C\\CCC1", true},
            {"C1CCC/C=C\\C1", false},
        };
        for (const auto& c : cases)
        {
            Molecule mol;
            load(c.input, mol);
            // Each input has one double bond, so the loop finds it whichever index it got. The
            // assertion below stops the test before -1 could be used as an index.
            int ringBond = -1;
            for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
                if (mol.getBondOrder(b) == 2)
                    ringBond = b;
            ASSERT_GE(ringBond, 0);
            const bool hadParity = mol.cisTrans.getParity(ringBond) != 0;
            std::string text;
            StringOutput out(text);
            // `save()` isn't used here because the saver itself is questioned after writing, and
            // `save()` destroys its own on return.
            SmilesSaver saver(out);
            saver.saveMolecule(mol);
            EXPECT_EQ(text.find('/'), std::string::npos) << c.input << " -> " << text;
            EXPECT_EQ(text.find('\\'), std::string::npos) << c.input << " -> " << text;
            // A bond that was read without a parity has nothing to place, so only the absence of
            // slashes is checked for it.
            if (hadParity)
            {
                EXPECT_EQ(saver.cisTransInBlock(ringBond), c.inBlock) << c.input;
                EXPECT_EQ(saver.getSavedCisTransParities()[ringBond] != 0, c.inBlock) << c.input;
            }
        }
    }

    TEST(SmilesStereoWriteTest, StereoGroupsAreNormalisedToDoubleAtFirst)
    {
        // The two senses of one "and" group: written plainly they differ; normalised, both
        // begin with "@@" and give one text.
        std::string normalised[2];
        // The inputs are mirror images: both centres are inverted, which is what makes them the
        // two senses of one group.
        const char* inputs[2] = {"C[C@H](O)[C@@H](N)CC", "C[C@@H](O)[C@H](N)CC"};
        for (int k = 0; k < 2; k++)
        {
            Molecule mol;
            load(inputs[k], mol);
            // `s` walks the stereocentres, while `setType` wants an atom index, hence the
            // conversion. Both centres must land in the same group 1 to be flipped together.
            for (int s = mol.stereocenters.begin(); s != mol.stereocenters.end(); s = mol.stereocenters.next(s))
                mol.stereocenters.setType(mol.stereocenters.getAtomIndex(s), MoleculeStereocenters::ATOM_AND, 1);
            // With the extended block off, the comparison rests on the marks in the body alone.
            const std::string plain = save(mol, [](SmilesSaver& s) { s.extended_block_allowed = false; });
            normalised[k] = save(mol, [](SmilesSaver& s) {
                s.extended_block_allowed = false;
                s.normalize_stereo_groups = true;
            });
            EXPECT_EQ(normalised[k].substr(normalised[k].find('@'), 2), "@@") << normalised[k];
            // The first input already begins with "@@" when written, so normalising leaves its
            // text as it is; the second begins with "@", and both of its marks are flipped.
            EXPECT_EQ(plain, k == 0 ? "C[C@@H]([C@H](CC)N)O" : "C[C@H]([C@@H](CC)N)O");
        }
        EXPECT_EQ(normalised[0], normalised[1]);
        EXPECT_EQ(normalised[0], "C[C@@H]([C@H](CC)N)O");
    }

    TEST(SmilesStereoWriteTest, FindsFirstNonAbsoluteCentre)
    {
        Molecule mol;
        load("C[C@H](O)[C@@H](N)CC", mol);
        std::string text;
        StringOutput out(text);
        SmilesSaver saver(out);
        EXPECT_EQ(saver.findNonABSStereoCenter(mol.stereocenters), -1);
        // Atom 3 is the second centre (C0, C1, O2, C3), so the search has to pass over an absolute
        // one before it succeeds. The check below accepts any index from 0 up and doesn't say
        // which kind of index it is.
        mol.stereocenters.setType(3, MoleculeStereocenters::ATOM_OR, 1);
        EXPECT_GE(saver.findNonABSStereoCenter(mol.stereocenters), 0);
    }
}
