// Stereo next to aromatic atoms in SMILES: tetrahedral phosphorus and sulfur inside an
// aromatic ring, and E/Z of a double bond that leaves an aromatic ring atom (its slashes
// stand on the ring bonds). Plain and canonical SMILES keep both, and what they write
// reads back to the same configuration, atom by atom.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/file_scanner.h"
#include "base/gzip_scanner.h"
#include "base/string_output.h"
#include "formats/canonical_smiles_saver.h"
#include "formats/smiles_loader.h"
#include "formats_test_support.h"
#include "formats/smiles_saver.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "molecule/molecule_cis_trans.h"
#include "molecule/molecule_stereocenters.h"
#include "../base/test_data.h"

using namespace velmor;

namespace
{
    using formats_test_support::shuffled;

    void load(const std::string& smiles, Molecule& mol)
    {
        BufferScanner scanner(smiles.c_str());
        SmilesLoader loader(scanner);
        loader.loadMolecule(mol);
    }

    std::string errorOfLoading(const std::string& smiles)
    {
        try
        {
            Molecule mol;
            load(smiles, mol);
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "no error";
    }

    // The text of mol, and for every atom of mol the index it gets when the text is read
    // back (atoms are numbered in the order written; -1 for atoms left out).
    std::string write(Molecule& mol, bool canonical, std::vector<int>& readIndex)
    {
        std::string text;
        StringOutput out(text);
        CanonicalSmilesSaver canonicalSaver(out);
        SmilesSaver plainSaver(out);
        SmilesSaver& saver = canonical ? canonicalSaver : plainSaver;
        saver.saveMolecule(mol);
        readIndex.assign(mol.vertexEnd(), -1);
        const Array<int>& written = saver.writtenAtoms();
        for (int i = 0; i < written.size(); i++)
            readIndex[written[i]] = i;
        return text;
    }

    std::string canonicalSmiles(Molecule& mol)
    {
        std::vector<int> unused;
        return write(mol, true, unused);
    }

    // Whether two pyramids over the same ligands (-1 for the implicit one) describe one
    // configuration: they differ by an even permutation.
    bool sameConfiguration(const int* a, const int* b)
    {
        int p[4];
        for (int i = 0; i < 4; i++)
        {
            p[i] = -1;
            for (int j = 0; j < 4; j++)
                if (b[j] == a[i])
                    p[i] = j;
            if (p[i] < 0)
                return false;
        }
        int swaps = 0;
        for (int i = 0; i < 4; i++)
            while (p[i] != i)
            {
                std::swap(p[i], p[p[i]]);
                swaps++;
            }
        return swaps % 2 == 0;
    }

    bool stereoBondNextToAromaticAtom(Molecule& mol, int bond)
    {
        if (mol.cisTrans.getParity(bond) == 0)
            return false;
        const Edge& edge = mol.getEdge(bond);
        for (int end : {edge.beg, edge.end})
        {
            const Vertex& vertex = mol.getVertex(end);
            for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
                if (mol.getBondOrder(vertex.neiEdge(k)) == 4)
                    return true;
        }
        return false;
    }

    // Compares the stereo of source with that of reread, where source atom a is reread
    // atom readIndex[a]. Every centre and parity of source must come back unchanged; one
    // not listed in `required` may instead be missing (the canonical writer drops what
    // symmetry makes meaningless). Returns the first difference, or "" when there is none.
    std::string compareStereo(Molecule& source, const std::vector<int>& readIndex, Molecule& reread,
                              const std::vector<int>* required)
    {
        auto isRequired = [&](int item) {
            return required == nullptr || std::find(required->begin(), required->end(), item) != required->end();
        };
        const MoleculeStereocenters& centres = source.stereocenters;
        int centresKept = 0;
        for (int s = centres.begin(); s != centres.end(); s = centres.next(s))
        {
            const int atom = centres.getAtomIndex(s);
            const int image = readIndex[atom];
            if (!reread.stereocenters.exists(image))
            {
                if (isRequired(atom))
                    return "centre on atom " + std::to_string(atom) + " lost";
                continue;
            }
            centresKept++;
            const int* pyramid = centres.getPyramid(atom);
            int mapped[4];
            for (int k = 0; k < 4; k++)
                mapped[k] = pyramid[k] >= 0 ? readIndex[pyramid[k]] : -1;
            if (!sameConfiguration(mapped, reread.stereocenters.getPyramid(image)))
                return "centre on atom " + std::to_string(atom) + " inverted";
        }
        if (reread.stereocenters.size() != centresKept)
            return "centres appeared";

        int paritiesKept = 0;
        for (int b = source.edgeBegin(); b != source.edgeEnd(); b = source.edgeNext(b))
        {
            if (source.cisTrans.getParity(b) == 0)
                continue;
            const Edge& edge = source.getEdge(b);
            const int image = reread.findEdgeIndex(readIndex[edge.beg], readIndex[edge.end]);
            if (image < 0 || reread.cisTrans.getParity(image) == 0)
            {
                if (isRequired(b))
                    return "parity of bond " + std::to_string(b) + " lost";
                continue;
            }
            paritiesKept++;
            const int* s = source.cisTrans.getSubstituents(b);
            const int x = readIndex[s[0]] >= 0 ? s[0] : s[1];
            const int y = readIndex[s[2]] >= 0 ? s[2] : s[3];
            if (source.cisTrans.sameside(b, x, y) != reread.cisTrans.sameside(image, readIndex[x], readIndex[y]))
                return "parity of bond " + std::to_string(b) + " flipped";
        }
        if (reread.cisTrans.count() != paritiesKept)
            return "parities appeared";
        return "";
    }

    // Writes mol (plainly or canonically), reads the text back and compares the stereo.
    std::string roundTrip(Molecule& mol, bool canonical, const std::vector<int>* required, std::string& text)
    {
        std::vector<int> readIndex;
        text = write(mol, canonical, readIndex);
        Molecule reread;
        load(text, reread);
        return compareStereo(mol, readIndex, reread, required);
    }

    // The other isomer: every centre inverted and every parity flipped.
    void mirror(Molecule& mol)
    {
        MoleculeStereocenters& centres = mol.stereocenters;
        for (int s = centres.begin(); s != centres.end(); s = centres.next(s))
            centres.invertPyramid(centres.getAtomIndex(s));
        for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
            if (mol.cisTrans.getParity(b) != 0)
                mol.cisTrans.setParity(b, 3 - mol.cisTrans.getParity(b));
    }

    TEST(SmilesAromaticStereoTest, KeepsStereoOnAndNextToAromaticAtoms)
    {
        const struct Case
        {
            const char* smiles;
            int centres;
            int parities;
            // The isomer with every centre and double bond inverted is another molecule;
            // false for a meso form, which is its own mirror image.
            bool mirrorDiffers;
        } cases[] = {
            // Oximes and imines on an aromatic ring atom: the marks stand on ring bonds.
            {"O/N=c1/ccoc2ccccc12", 0, 1, true},
            {"O/N=c1\\ccoc2ccccc12", 0, 1, true},
            {"Cn1cccc/c1=N\\O", 0, 1, true},
            {"Cn1cccc/c1=N/O", 0, 1, true},
            // The mark on a ring closure of the aromatic ring.
            {"O/N=c1ccoc2ccccc2/1", 0, 1, true},
            // Two exocyclic double bonds on neighbouring ring atoms share the ring bond.
            {"C/C=c1/ccc(C)c/c1=C/C", 0, 2, true},
            {"C/C=c1/ccc(C)c/c1=C\\C", 0, 2, true},
            // Cyclophosphazenes: aromatic phosphorus with four different neighbours; the
            // ring's mirror plane makes one diastereomer chiral and the other meso.
            {"N[p@@]1(Cl)n[p@@](N)(Cl)np(n1)(N2CC2)N3CC3", 2, 0, true},
            {"N[p@@]1(Cl)n[p@](N)(Cl)np(n1)(N2CC2)N3CC3", 2, 0, false},
            // Three neighbours and a lone pair: a thiophenium, a thiophene oxide, a phosphole.
            {"C[s@+]1ccc(C)c1", 1, 0, true},
            {"C[s@@+]1ccc(C)c1", 1, 0, true},
            {"O=[s@]1ccc(C)c1", 1, 0, true},
            {"C[p@]1ccc(C)c1", 1, 0, true},
            // Both kinds at once.
            {"C[s@+]1cc(C)c/c1=N/O", 1, 1, true},
        };
        std::mt19937 random(17);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.smiles);
            Molecule mol;
            load(c.smiles, mol);
            EXPECT_EQ(mol.stereocenters.size(), c.centres);
            EXPECT_EQ(mol.cisTrans.count(), c.parities);

            std::string text;
            EXPECT_EQ(roundTrip(mol, false, nullptr, text), "") << "plain " << text;
            const std::string canonical = canonicalSmiles(mol);
            EXPECT_EQ(roundTrip(mol, true, nullptr, text), "") << "canonical " << text;
            for (int k = 0; k < 5; k++)
            {
                Molecule other;
                shuffled(mol, other, random);
                EXPECT_EQ(canonicalSmiles(other), canonical);
            }
            Molecule again;
            load(canonical, again);
            EXPECT_EQ(canonicalSmiles(again), canonical);

            Molecule isomer;
            isomer.clone(mol, nullptr, nullptr);
            mirror(isomer);
            EXPECT_EQ(canonicalSmiles(isomer) != canonical, c.mirrorDiffers);
            EXPECT_EQ(roundTrip(isomer, true, nullptr, text), "") << "mirrored " << text;
        }
    }

    TEST(SmilesAromaticStereoTest, DiastereomersOfCyclophosphazenesDiffer)
    {
        const char* const isomers[] = {
            "N[p@@]1(Cl)n[p@@](N)(Cl)np(n1)(N2CC2)N3CC3",
            "N[p@@]1(Cl)n[p@](N)(Cl)np(n1)(N2CC2)N3CC3",
            "N[p@]1(Cl)n[p@](N)(Cl)np(n1)(N2CC2)N3CC3",
            "N[p]1(Cl)n[p](N)(Cl)np(n1)(N2CC2)N3CC3",
        };
        std::vector<std::string> texts;
        for (const char* smiles : isomers)
        {
            Molecule mol;
            load(smiles, mol);
            texts.push_back(canonicalSmiles(mol));
        }
        for (size_t i = 0; i < texts.size(); i++)
            for (size_t j = i + 1; j < texts.size(); j++)
                EXPECT_NE(texts[i], texts[j]) << isomers[i] << " / " << isomers[j];
    }

    TEST(SmilesAromaticStereoTest, AromaticCarbonAndNitrogenCannotBeCentres)
    {
        const struct Case
        {
            const char* smiles;
            const char* message;
        } cases[] = {
            {"F[c@]1ccccc1", "SMILES loader: chirality not possible on atom #1"},
            {"Cc1cc[c@@](F)cc1", "SMILES loader: chirality not possible on atom #4"},
            {"C[n@+]1ccccc1", "SMILES loader: chirality not possible on atom #1"},
            {"C[n@]1cccc1", "SMILES loader: chirality not possible on atom #1"},
        };
        for (const Case& c : cases)
            EXPECT_EQ(errorOfLoading(c.smiles), c.message) << c.smiles;
    }

    // Every molecule of the shared set with a stereo double bond next to an aromatic atom,
    // as read and after aromatisation: flipping that bond gives the other isomer, the two
    // canonical SMILES differ, each reads back to its own configuration, and neither
    // depends on the atom order.
    TEST(SmilesAromaticStereoTest, EAndZNextToAromaticAtomsDifferOverSharedSet)
    {
        FileScanner file("%s", testData("/znp.50k.smi.gz"));
        GZipScanner scanner(file);
        std::mt19937 random(23);
        Array<char> line;
        int found = 0;
        int passed = 0;
        int uncanonical = 0;
        int failures = 0;
        auto fail = [&](const std::string& smiles, const std::string& what) {
            if (failures < 10)
                ADD_FAILURE() << smiles << ": " << what;
            failures++;
        };
        while (!scanner.isEOF())
        {
            scanner.readLine(line, true);
            std::string smiles(line.ptr());
            const size_t blank = smiles.find_first_of(" \t");
            if (blank != std::string::npos)
                smiles.resize(blank);
            // A parity comes only from slashes.
            if (smiles.find_first_of("/\\") == std::string::npos)
                continue;
            for (bool aromatized : {false, true})
            {
                Molecule mol;
                try
                {
                    load(smiles, mol);
                    if (aromatized)
                        mol.aromatize(AromaticityOptions());
                }
                catch (const Exception&)
                {
                    continue;
                }
                std::vector<int> bonds;
                for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
                    if (stereoBondNextToAromaticAtom(mol, b))
                        bonds.push_back(b);
                if (bonds.empty())
                    continue;
                found++;
                std::string text;
                try
                {
                    text = canonicalSmiles(mol);
                }
                catch (const Exception&)
                {
                    // No unique Kekule structure fixes the aromatic hydrogens.
                    uncanonical++;
                    continue;
                }
                const int failuresBefore = failures;
                try
                {
                    std::string reread;
                    std::string difference = roundTrip(mol, true, &bonds, reread);
                    if (!difference.empty())
                        fail(smiles, difference + " in " + reread);
                    Molecule other;
                    shuffled(mol, other, random);
                    if (canonicalSmiles(other) != text)
                        fail(smiles, "shuffled text differs from " + text);
                    for (int bond : bonds)
                    {
                        Molecule isomer;
                        isomer.clone(mol, nullptr, nullptr);
                        isomer.cisTrans.setParity(bond, 3 - isomer.cisTrans.getParity(bond));
                        std::string flipped;
                        difference = roundTrip(isomer, true, &bonds, flipped);
                        if (!difference.empty())
                            fail(smiles, difference + " in flipped " + flipped);
                        if (flipped == text)
                            fail(smiles, "E and Z share " + text);
                        Molecule otherIsomer;
                        shuffled(isomer, otherIsomer, random);
                        if (canonicalSmiles(otherIsomer) != flipped)
                            fail(smiles, "shuffled text differs from " + flipped);
                    }
                }
                catch (const Exception& e)
                {
                    fail(smiles, e.message());
                }
                if (failures == failuresBefore)
                    passed++;
            }
        }
        std::printf("%d molecules with a stereo double bond next to an aromatic atom, %d pass, %d not "
                    "canonicalisable\n",
                    found, passed, uncanonical);
        EXPECT_GT(found, 0);
        EXPECT_EQ(failures, 0);
        EXPECT_EQ(passed + uncanonical, found);
    }
}
