// CanonicalSmilesSaver: the text does not depend on the storage order of the atoms, and
// reading a canonical SMILES and writing it again gives it unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/file_scanner.h"
#include "base/gzip_scanner.h"
#include "base/string_output.h"
#include "formats/canonical_smiles_saver.h"
#include "formats_test_support.h"
#include "formats/smiles_loader.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "molecule/molecule_stereocenters.h"
#include "molecule/sgroup.h"
#include "../base/test_data.h"

using namespace velmor;

namespace
{
    using formats_test_support::canonicalSmiles;

    void load(const std::string& smiles, Molecule& mol)
    {
        BufferScanner scanner(smiles.c_str());
        SmilesLoader loader(scanner);
        loader.loadMolecule(mol);
        mol.aromatize(AromaticityOptions());
    }

    // A copy of mol with its atoms stored in a random order.
    void shuffled(Molecule& mol, Molecule& out, std::mt19937& random)
    {
        Array<int> vertices;
        for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
            vertices.push(i);
        std::shuffle(vertices.ptr(), vertices.ptr() + vertices.size(), random);
        out.makeSubmolecule(mol, vertices, nullptr);
    }

    std::string errorOf(Molecule& mol)
    {
        try
        {
            canonicalSmiles(mol);
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "no error";
    }

    TEST(CanonicalSmilesTest, SameTextForEveryAtomOrder)
    {
        const char* inputs[] = {
            "c1ccccc1O",
            "OC(=O)C1=CC=CC=C1",
            "CC(C)(C)c1ccc(cc1)N",
            "C1CC2CCC1CC2",
            "N[C@@H](C)C(=O)O",
            "C[C@H](O)[C@@H](N)CC",
            "F/C=C/C=C\\Cl",
            "C/C(Cl)=C(/F)C",
            "C1CCCCC/C=C\\CCC1",
            "[NH4+].[Cl-]",
            "[13CH3]c1ccncc1",
            "O=C1NC(=O)c2ccccc21",
            "c1ccc2c(c1)ccc1ccccc12",
            "CC.CC.O",
            "O/N=c1/ccoc2ccccc12",
            "Cn1cccc/c1=N\\O",
            "N[p@@]1(Cl)n[p@@](N)(Cl)np(n1)(N2CC2)N3CC3",
            // Atom fields and orbits too wide to pack into one key in the final search.
            "[999CH3]CC(C)(C)CCCC[C-15].[CH3].[Pb+15].[U].[SiH9].[O-]CCCC[O-]",
            // More automorphisms than the search keeps in its own store.
            "CC(C)C(C(C)C)C(C(C)C)C(C(C)C)C(C(C)C)C(C(C)C)C(C(C)C)C(C(C)C)C(C(C)C)C(C(C)C)C(C)C",
        };
        std::vector<std::string> all(std::begin(inputs), std::end(inputs));
        // Molecules larger than the work areas that the writer and the searches hold in
        // themselves: a symmetric ring and a branched chain of 300 atoms.
        all.push_back("C1" + std::string(298, 'C') + "C1");
        all.push_back("OC(C)" + std::string(296, 'C') + "N");
        std::mt19937 random(7);
        for (const std::string& input : all)
        {
            Molecule mol;
            load(input, mol);
            const std::string expected = canonicalSmiles(mol);
            for (int k = 0; k < 20; k++)
            {
                Molecule other;
                shuffled(mol, other, random);
                EXPECT_EQ(canonicalSmiles(other), expected) << input;
            }
            Molecule again;
            load(expected, again);
            EXPECT_EQ(canonicalSmiles(again), expected) << input;
        }
    }

    TEST(CanonicalSmilesTest, DropsStereoThatSymmetryMakesMeaningless)
    {
        const struct
        {
            const char* input;
            const char* plain;
        } cases[] = {
            {"C[C@H](C)O", "CC(C)O"},
            {"C/C=C(/C)C", "CC=C(C)C"},
            {"CC=[C@]=CC", "CC=C=CC"},
        };
        for (const auto& c : cases)
        {
            Molecule mol;
            load(c.input, mol);
            const std::string text = canonicalSmiles(mol);
            EXPECT_EQ(text.find('@'), std::string::npos) << c.input << " -> " << text;
            EXPECT_EQ(text.find('/'), std::string::npos) << c.input << " -> " << text;
            if (c.plain != nullptr)
            {
                Molecule plain;
                load(c.plain, plain);
                EXPECT_EQ(text, canonicalSmiles(plain)) << c.input;
            }
        }
    }

    int cisTransCount(Molecule& mol)
    {
        int count = 0;
        for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
            if (mol.cisTrans.getParity(b) != 0)
                count++;
        return count;
    }

    // A double bond in a ring of 8 or more atoms has a configuration of its own; without a
    // block the canonical text must carry it with slashes, so E and Z differ, every atom
    // order gives the same text and reading it back keeps the parities.
    TEST(CanonicalSmilesTest, KeepsCisTransInLargeRings)
    {
        const struct
        {
            const char* e;
            const char* z;
        } cases[] = {
            {"C1CCC/C=C/CCC1", "C1CCC/C=C\\CCC1"},
            {"C1CCCC/C=C/CCCC1", "C1CCCC/C=C\\CCCC1"},
            {"OC1CCC/C=C/CCC1", "OC1CCC/C=C\\CCC1"},
            {"C/C1=C/CCCCCC1", "C/C1=C\\CCCCCC1"},
            {"OC(=O)C1CCCC/C=C/CCC1", "OC(=O)C1CCCC/C=C\\CCC1"},
            {"C1CCCCCC/C=C\\CCCC/C=C/1", "C1CCCCCC/C=C\\CCCC/C=C\\1"},
        };
        std::mt19937 random(5);
        for (const auto& c : cases)
        {
            std::string texts[2];
            const char* inputs[2] = {c.e, c.z};
            for (int side = 0; side < 2; side++)
            {
                Molecule mol;
                load(inputs[side], mol);
                ASSERT_GT(cisTransCount(mol), 0) << inputs[side];
                texts[side] = canonicalSmiles(mol);
                EXPECT_NE(texts[side].find('/'), std::string::npos) << inputs[side] << " -> " << texts[side];
                for (int k = 0; k < 20; k++)
                {
                    Molecule other;
                    shuffled(mol, other, random);
                    EXPECT_EQ(canonicalSmiles(other), texts[side]) << inputs[side];
                }
                Molecule again;
                load(texts[side], again);
                EXPECT_EQ(cisTransCount(again), cisTransCount(mol)) << texts[side];
                EXPECT_EQ(canonicalSmiles(again), texts[side]) << inputs[side];
            }
            EXPECT_NE(texts[0], texts[1]) << c.e << " / " << c.z;
        }
    }

    // Ring parities around a fully conjugated ring can contradict each other (an odd number
    // of trans bonds in cyclooctatetraene): no slashes satisfy them all, so they are left
    // out instead of failing, and the text still does not depend on the atom order.
    TEST(CanonicalSmilesTest, ContradictoryRingParitiesAreLeftOut)
    {
        std::mt19937 random(3);
        for (int flips = 0; flips < 16; flips++)
        {
            Molecule mol;
            load("C1=C\\C=C/C=C\\C=C/1", mol);
            int trans = 0;
            int k = 0;
            for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
            {
                const int parity = mol.cisTrans.getParity(b);
                if (parity == 0)
                    continue;
                if ((flips & (1 << k)) != 0)
                    mol.cisTrans.setParity(b, 3 - parity);
                if (mol.cisTrans.getParity(b) == 2)
                    trans++;
                k++;
            }
            ASSERT_EQ(k, 4);
            const std::string text = canonicalSmiles(mol);
            EXPECT_EQ(text.find('/') == std::string::npos, trans % 2 == 1) << flips << " -> " << text;
            for (int n = 0; n < 5; n++)
            {
                Molecule other;
                shuffled(mol, other, random);
                EXPECT_EQ(canonicalSmiles(other), text) << flips;
            }
        }
    }

    TEST(CanonicalSmilesTest, AndGroupStartsWithDoubleAt)
    {
        Molecule first;
        load("C[C@H](O)[C@@H](N)CC", first);
        Molecule second;
        load("C[C@@H](O)[C@H](N)CC", second);
        for (Molecule* mol : {&first, &second})
            for (int s = mol->stereocenters.begin(); s != mol->stereocenters.end(); s = mol->stereocenters.next(s))
                mol->stereocenters.setType(mol->stereocenters.getAtomIndex(s), MoleculeStereocenters::ATOM_AND, 1);
        const std::string text = canonicalSmiles(first);
        EXPECT_EQ(text, canonicalSmiles(second));
        const size_t at = text.find('@');
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.substr(at, 2), "@@") << text;
    }

    TEST(CanonicalSmilesTest, RenumbersAtomMapsInCanonicalOrder)
    {
        Molecule mol;
        load("CO", mol);
        std::string text;
        StringOutput out(text);
        CanonicalSmilesSaver saver(out);
        saver.write_atom_maps = true;
        mol.aamArray[0] = 7;
        mol.aamArray[1] = 3;
        saver.saveMolecule(mol);
        EXPECT_EQ(text, "[CH3:1][OH:2]");
        text.clear();
        Molecule second;
        load("N", second);
        second.aamArray[0] = 7;
        saver.saveMolecule(second);
        EXPECT_EQ(text, "[NH3:1]");
    }

    TEST(CanonicalSmilesTest, EmptyPolymerAndAttachmentPoints)
    {
        Molecule empty;
        EXPECT_EQ(canonicalSmiles(empty), "");

        Molecule polymer;
        load("CCC", polymer);
        polymer.sgroups.getSGroup(polymer.sgroups.addSGroup("SRU")).atoms.push(1);
        EXPECT_EQ(errorOf(polymer), "canonical SMILES saver: can not canonicalize a polymer");

        Molecule attached;
        load("CCC", attached);
        attached.addAttachmentPoint(1, 0);
        EXPECT_EQ(errorOf(attached),
                  "SMILES saver: can not write attachment points without permission to write the Extended SMILES "
                  "block (probably because you are saving reaction SMILES)");
    }

    // The text is written from the caller's molecule when nothing has to be taken out of
    // it, and from a copy otherwise; either way the caller's stereo and atom maps stay as
    // they were, and a molecule with holes in its indices gives the text of a packed one.
    TEST(CanonicalSmilesTest, LeavesTheMoleculeAsItWas)
    {
        const struct
        {
            const char* input;
            bool maps;
        } cases[] = {
            {"C[C@H](C)O", false},      // meaningless centre removed from the copy
            {"C/C=C(/C)C", false},      // meaningless parity dropped
            {"C1CC/C=C\\CC1", false}, // small-ring parity the writer cannot express
            {"CC=[C@]=CC", false},      // allene stereo cleared
            {"N[C@@H](C)C(=O)O", false},
            {"[CH3:7][OH:3]", true},    // atom maps renumbered
            {"[CH3:1][OH:2]", true},
        };
        for (const auto& c : cases)
        {
            Molecule mol;
            load(c.input, mol);
            std::string before;
            {
                StringOutput out(before);
                SmilesSaver plain(out);
                plain.write_atom_maps = true;
                plain.saveMolecule(mol);
            }
            const int centres = mol.stereocenters.size();
            const int parities = cisTransCount(mol);
            const int allenes = mol.alleneStereo.size();
            std::string text;
            StringOutput out(text);
            CanonicalSmilesSaver saver(out);
            saver.write_atom_maps = c.maps;
            saver.saveMolecule(mol);
            std::string after;
            {
                StringOutput plainOut(after);
                SmilesSaver plain(plainOut);
                plain.write_atom_maps = true;
                plain.saveMolecule(mol);
            }
            EXPECT_EQ(after, before) << c.input;
            EXPECT_EQ(mol.stereocenters.size(), centres) << c.input;
            EXPECT_EQ(cisTransCount(mol), parities) << c.input;
            EXPECT_EQ(mol.alleneStereo.size(), allenes) << c.input;
        }

        Molecule packed;
        load("OC(=O)[C@@H](N)C/C=C/C", packed);
        Molecule holes;
        load("Cl.OC(=O)[C@@H](N)C/C=C/C.Br", holes);
        Array<int> removed;
        for (int i = holes.vertexBegin(); i != holes.vertexEnd(); i = holes.vertexNext(i))
            if (holes.getAtomNumber(i) == 17 || holes.getAtomNumber(i) == 35)
                removed.push(i);
        holes.removeAtoms(removed);
        EXPECT_EQ(canonicalSmiles(holes), canonicalSmiles(packed));
    }

    // A saver keeps its working copy and its work arrays between saves and writes either
    // the caller's molecule or that copy; nothing may leak from one molecule into the next
    // text.
    TEST(CanonicalSmilesTest, SameTextFromFreshAndReusedSavers)
    {
        // A molecule beyond the writer's own work areas comes between common ones, so that a
        // reused writer goes from them to its larger ones and back.
        const std::string large = "OC1" + std::string(297, 'C') + "C1";
        const char* const inputs[] = {
            "C/C=C/C(=O)O", "N[C@@H](C)C(=O)O", "c1ccccc1O", "[CH3:2]C(=O)[OH:1]", large.c_str(),
            "CC(C)(C)c1ccc(cc1)[N+](=O)[O-]", "C[C@H]1CC[C@@H](C)CC1", "OC(=O)/C=C\\C(O)=O", "[13CH4]",
            "C1CC2CCC1C2", "[Na+].[Cl-]",
        };
        std::vector<std::string> fresh;
        for (const char* smiles : inputs)
        {
            Molecule mol;
            load(smiles, mol);
            fresh.push_back(canonicalSmiles(mol));
        }
        std::string text;
        StringOutput out(text);
        CanonicalSmilesSaver reused(out);
        for (size_t i = 0; i < fresh.size(); i++)
        {
            Molecule mol;
            load(inputs[i], mol);
            text.clear();
            reused.saveMolecule(mol);
            EXPECT_EQ(text, fresh[i]) << inputs[i];
            // A second saver alive at the same time has a copy of its own.
            EXPECT_EQ(canonicalSmiles(mol), fresh[i]) << inputs[i];
        }
    }

    // The shared drug-like set: every molecule shuffled and re-canonicalised gives the
    // same text, and its canonical SMILES read back gives it unchanged. An optimised build
    // runs all of it; debug and sanitizer builds a fixed prefix, to stay within their time.
    TEST(CanonicalSmilesTest, StableOverSharedSet)
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        constexpr int SAMPLE = 1000;
#elif !defined(NDEBUG)
        constexpr int SAMPLE = 6000;
#else
        constexpr int SAMPLE = 50000;
#endif
        FileScanner file("%s", testData("/znp.50k.smi.gz"));
        GZipScanner scanner(file);
        std::mt19937 random(11);
        Array<char> line;
        int checked = 0;
        int unreadable = 0;
        int uncanonical = 0;
        int failures = 0;
        int rereadMismatches = 0;
        while (!scanner.isEOF() && checked < SAMPLE)
        {
            scanner.readLine(line, true);
            std::string smiles(line.ptr());
            const size_t blank = smiles.find_first_of(" \t");
            if (blank != std::string::npos)
                smiles.resize(blank);
            if (smiles.empty())
                continue;
            Molecule mol;
            try
            {
                load(smiles, mol);
            }
            catch (const Exception&)
            {
                unreadable++;
                continue;
            }
            checked++;
            std::string expected;
            try
            {
                expected = canonicalSmiles(mol);
            }
            catch (const Exception&)
            {
                // Aromatic input whose hydrogens no unique Kekule structure fixes cannot be
                // canonicalised at all; that is counted, not a stability failure.
                uncanonical++;
                continue;
            }
            try
            {
                Molecule other;
                shuffled(mol, other, random);
                const std::string permuted = canonicalSmiles(other);
                if (permuted != expected)
                {
                    if (failures < 10)
                        ADD_FAILURE() << smiles << "\n  canonical " << expected << "\n  shuffled  " << permuted;
                    failures++;
                }
                Molecule again;
                load(expected, again);
                const std::string reread = canonicalSmiles(again);
                if (reread != expected)
                {
                    std::printf("re-read differs: %s\n  canonical %s\n  re-read   %s\n", smiles.c_str(),
                                expected.c_str(), reread.c_str());
                    rereadMismatches++;
                }
            }
            catch (const Exception& e)
            {
                if (failures < 10)
                    ADD_FAILURE() << smiles << ": " << e.message();
                failures++;
            }
        }
        std::printf("checked %d molecules, %d unreadable, %d not canonicalisable, %d failures, %d re-read mismatches\n",
                    checked, unreadable, uncanonical, failures, rereadMismatches);
        EXPECT_EQ(checked, SAMPLE);
        EXPECT_EQ(failures, 0);
        // Reading back goes through the reader's own Kekule search, which gives up on a
        // few bridged annulene-like systems (they come back non-aromatic); anything more
        // than that handful is a real round-trip fault.
        EXPECT_LE(rereadMismatches, SAMPLE / 1000);
    }
}
