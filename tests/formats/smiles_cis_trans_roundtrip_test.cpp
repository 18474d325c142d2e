// Every cis-trans bond a molecule holds survives writing: the plain and the canonical SMILES,
// read back, hold the same double bonds with the same geometry. The comparison goes through
// the writer's atom order, so it names substituents, not parity codes that depend on numbering.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "base/file_scanner.h"
#include "base/gzip_scanner.h"
#include "base/string_output.h"
#include "formats/canonical_smiles_saver.h"
#include "formats/smiles_saver.h"
#include "formats_test_support.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "molecule/molecule_automorphism_search.h"
#include "molecule/molecule_cis_trans.h"
#include "../base/test_data.h"

using namespace velmor;

namespace
{
    using formats_test_support::loadSmiles;

    // Whether the neighbour `first` of the bond's begin atom and the neighbour `second` of its
    // end atom lie on the same side, by the molecule's parity; -1 when the bond has none or a
    // neighbour is not among its substituents.
    int sameSide(Molecule& mol, int bond, int first, int second)
    {
        const int parity = mol.cisTrans.getParity(bond);
        if (parity == 0)
            return -1;
        const int* s = mol.cisTrans.getSubstituents(bond);
        int firstSlot = -1;
        int secondSlot = -1;
        for (int k = 0; k < 4; k++)
        {
            if (s[k] == first && first >= 0)
                firstSlot = k;
            if (s[k] == second && second >= 0)
                secondSlot = k;
        }
        if (firstSlot < 0 || secondSlot < 0 || (firstSlot < 2) == (secondSlot < 2))
            return -1;
        // Substituents 0 and 1 belong to the bond's begin atom, which may be either atom.
        if (firstSlot >= 2)
            std::swap(firstSlot, secondSlot);
        const bool cis = parity == MoleculeCisTrans::CIS;
        return (cis == ((firstSlot == 0) == (secondSlot == 2))) ? 1 : 0;
    }

    // A substituent of `atom` across `bond` that the writer wrote, or -1.
    int writtenSubstituent(Molecule& mol, int bond, int atom, const Array<int>& positions)
    {
        const Vertex& vertex = mol.getVertex(atom);
        for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
            if (vertex.neiEdge(k) != bond && positions[vertex.neiVertex(k)] >= 0)
                return vertex.neiVertex(k);
        return -1;
    }

    // The cis-trans bonds of mol that the text lost or turned; empty when all survived.
    std::string lostCisTrans(Molecule& mol, bool canonical)
    {
        std::string text;
        StringOutput out(text);
        Array<int> written;
        if (canonical)
        {
            CanonicalSmilesSaver saver(out);
            saver.saveMolecule(mol);
            written.copy(saver.writtenAtoms());
        }
        else
        {
            SmilesSaver saver(out);
            saver.saveMolecule(mol);
            written.copy(saver.writtenAtoms());
        }
        Molecule back;
        loadSmiles(text, back);
        Array<int> positions;
        positions.expandFill(mol.vertexEnd(), -1);
        for (int i = 0; i < written.size(); i++)
            positions[written[i]] = i;

        // A parity that the molecule's symmetry makes meaningless (a ring ylidene whose two
        // ring neighbours are alike) is one that the canonical text rightly leaves out.
        MoleculeAutomorphismSearch symmetry;
        symmetry.mark_invalid_cis_trans = true;
        symmetry.mark_invalid_stereocenters = true;
        if (canonical)
            symmetry.process(mol);

        std::string lost;
        for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
        {
            if (mol.cisTrans.getParity(b) == 0 || (canonical && symmetry.cisTransBondIsInvalid(b)))
                continue;
            // A double bond in a ring of up to seven atoms has the ring's geometry; no text
            // carries a parity for it.
            if (mol.getEdgeTopology(b) == TOPOLOGY_RING && mol.edgeSmallestRingSize(b) <= 7)
                continue;
            const Edge& edge = mol.getEdge(b);
            const int first = writtenSubstituent(mol, b, edge.beg, positions);
            const int second = writtenSubstituent(mol, b, edge.end, positions);
            const int expected = sameSide(mol, b, first, second);
            int got = -1;
            if (expected >= 0 && positions[edge.beg] >= 0 && positions[edge.end] >= 0)
            {
                const int backBond = back.findEdgeIndex(positions[edge.beg], positions[edge.end]);
                if (backBond >= 0)
                    got = sameSide(back, backBond, positions[first], positions[second]);
            }
            if (got != expected)
                lost += " bond " + std::to_string(b) + (got < 0 ? " lost" : " turned");
        }
        return lost.empty() ? lost : text + ":" + lost;
    }

    TEST(SmilesCisTransRoundTrip, EveryHeldCisTransBondIsWritten)
    {
        const char* cases[] = {
            // A styryl next to a seven-ring written in Kekule form, whose C=N is stereo too.
            "COc1cc(/C=C/c2ccccc2)c/c(=N\\C)cc1",
            "COc1cc(/C=C\\c2ccccc2)c/c(=N/C)cc1",
            // A cyanine-like chain between two ring systems written in Kekule form.
            "CN1/C(=C/C=C/C2=[N+](C)c3ccccc3C2(C)C)C(C)(C)c2ccccc21",
            "CC1=C/C(=C\\C=C\\c2ccc(N(C)C)cc2)C=C(C)O1",
            "O=C1C(=C/c2ccccc2)/SC(=S)N1",
            "F/C=C/C=C/C=C\\Cl",
            "C/C=C/C1=CC=C(/C=C/C)C=C1",
            "C/N=C1/C=C/C(=N/C)C=C1",
            "C1CCCCC/C=C/CCCCCC1",
            "O=C1CCCCC/C=C/CCCCCO1",
            "C/C=C1\\CCCC/C1=C/C",
            "O/N=c1/ccoc2ccccc12",
            "Cn1cccc/c1=N\\O",
        };
        for (const char* smiles : cases)
        {
            SCOPED_TRACE(smiles);
            Molecule mol;
            loadSmiles(smiles, mol);
            ASSERT_GT(mol.cisTrans.count(), 0);
            EXPECT_EQ(lostCisTrans(mol, false), "");
            mol.aromatize(AromaticityOptions());
            EXPECT_EQ(lostCisTrans(mol, false), "");
            EXPECT_EQ(lostCisTrans(mol, true), "");
        }
    }

    // The drug-like set, whose SMILES carry many E/Z bonds next to rings and ring closures.
    TEST(SmilesCisTransRoundTrip, EveryHeldCisTransBondOfTheSharedSetIsWritten)
    {
        FileScanner file("%s", testData("/znp.50k.smi.gz"));
        GZipScanner scanner(file);
        Array<char> line;
        int withCisTrans = 0;
        int failures = 0;
        while (!scanner.isEOF())
        {
            scanner.readLine(line, true);
            std::string smiles(line.ptr());
            if (smiles.find_first_of("/\\") == std::string::npos)
                continue;
            const size_t blank = smiles.find_first_of(" \t");
            if (blank != std::string::npos)
                smiles.resize(blank);
            if (smiles.empty())
                continue;
            Molecule mol;
            try
            {
                loadSmiles(smiles, mol);
                mol.aromatize(AromaticityOptions());
            }
            catch (const Exception&)
            {
                continue;
            }
            if (mol.cisTrans.count() == 0)
                continue;
            withCisTrans++;
            std::string lost;
            try
            {
                lost = lostCisTrans(mol, false);
                if (lost.empty())
                    lost = lostCisTrans(mol, true);
            }
            catch (const Exception& e)
            {
                lost = e.message();
            }
            if (!lost.empty())
            {
                if (failures < 10)
                    ADD_FAILURE() << smiles << ": " << lost;
                failures++;
            }
        }
        std::printf("%d molecules with cis-trans bonds, %d lose one\n", withCisTrans, failures);
        EXPECT_GT(withCisTrans, 0);
        EXPECT_EQ(failures, 0);
    }
}
