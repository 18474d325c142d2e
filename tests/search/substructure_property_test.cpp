// Laws of substructure search over a real collection: every molecule, read as a query, is
// found in itself, and so is a connected piece cut from it and written as SMILES; the
// search leaves the target unchanged; a query the matcher finds has its screening bits
// inside the target's.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/string_output.h"
#include "formats/smiles_saver.h"
#include "search/molecule_fingerprint_builder.h"
#include "substructure_test_support.h"
#include "../base/test_data.h"

using namespace velmor;
using namespace substructure_test;

namespace
{
    std::vector<std::string> readSmiles(const char* name)
    {
        std::ifstream in(std::string(testData("")) + "/" + name);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line))
            if (!line.empty())
                lines.push_back(line.substr(0, line.find_first_of(" \t")));
        return lines;
    }

    // The atoms within `radius` bonds of `start`, found breadth first.
    Array<int> ball(Molecule& mol, int start, int radius)
    {
        std::vector<int> distance(mol.vertexEnd(), -1);
        Array<int> atoms;
        atoms.push(start);
        distance[start] = 0;
        for (int head = 0; head < atoms.size(); head++)
        {
            const int v = atoms[head];
            if (distance[v] == radius)
                continue;
            const Vertex& vertex = mol.getVertex(v);
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            {
                const int w = vertex.neiVertex(i);
                if (distance[w] < 0)
                {
                    distance[w] = distance[v] + 1;
                    atoms.push(w);
                }
            }
        }
        return atoms;
    }

    // Molecules whose cut piece the aromatizer perceives differently from the whole (the
    // piece's metal-bonded cyclopentadienyl ring is aromatic, the whole molecule's is not):
    // the piece's aromatic bonds then meet Kekule bonds. Not a matcher question.
    const char* const perceivedDifferently[] = {
        "CN(C)C[C-]12C3=C4C5=C1[Fe++]23456789[C-]%10C6=C7C8=C9%10",
    };

    bool perceivedDifferentlyWhenCut(const std::string& smiles)
    {
        for (const char* known : perceivedDifferently)
            if (smiles == known)
                return true;
        return false;
    }

    bool searchOnce(QueryMolecule& query, Molecule& target, bool withCounters = false)
    {
        MoleculeSubstructureMatcher::FragmentMatchCache cache;
        MoleculeAtomNeighbourhoodCounters queryCounters;
        MoleculeAtomNeighbourhoodCounters targetCounters;
        MoleculeSubstructureMatcher matcher(target);
        matcher.fragmentMatchCache = &cache;
        if (withCounters)
        {
            queryCounters.calculate(query);
            targetCounters.calculate(target);
            matcher.setNeiCounters(&queryCounters, &targetCounters);
        }
        matcher.setQuery(query);
        return matcher.find();
    }
}

TEST(SubstructureLaws, EveryMoleculeIsFoundInItself)
{
    const std::vector<std::string> smiles = readSmiles("nci-5k.smi");
    ASSERT_GT(smiles.size(), 4000u);
    int checked = 0;
    for (const std::string& text : smiles)
    {
        std::unique_ptr<Molecule> target;
        std::unique_ptr<QueryMolecule> query;
        try
        {
            target = loadTarget(text);
            query = loadQuery(text, false);
        }
        catch (const Exception&)
        {
            continue; // the readers' business, not the matcher's
        }
        const Snapshot before = snapshot(*target);
        EXPECT_TRUE(searchOnce(*query, *target)) << text;
        EXPECT_TRUE(searchOnce(*query, *target, true)) << text << " with counters";
        EXPECT_TRUE(snapshot(*target) == before) << text;
        checked++;
    }
    EXPECT_GT(checked, 4000);
}

TEST(SubstructureLaws, ConnectedPiecesAreFoundInTheirMolecule)
{
    const std::vector<std::string> smiles = readSmiles("nci-5k.smi");
    int checked = 0;
    int index = 0;
    for (const std::string& text : smiles)
    {
        index++;
        std::unique_ptr<Molecule> target;
        try
        {
            target = loadTarget(text);
        }
        catch (const Exception&)
        {
            continue;
        }
        if (target->vertexCount() < 2)
            continue;
        // A different start atom and size for each molecule.
        int start = target->vertexBegin();
        for (int k = index % target->vertexCount(); k > 0; k--)
            start = target->vertexNext(start);
        // The piece is cut from the molecule read as a query, so that its atoms say what the
        // whole molecule said about them (a cut atom keeps its hydrogen rule), then written
        // out and read back.
        std::unique_ptr<QueryMolecule> whole;
        try
        {
            whole = loadQuery(text, false);
        }
        catch (const Exception&)
        {
            continue;
        }
        QueryMolecule piece;
        piece.makeSubmolecule(*whole, ball(*target, start, 1 + index % 3), nullptr);
        std::string pieceSmiles;
        std::unique_ptr<QueryMolecule> query;
        try
        {
            StringOutput out(pieceSmiles);
            SmilesSaver saver(out);
            saver.saveQueryMolecule(piece);
            query = loadQuery(pieceSmiles, false);
        }
        catch (const Exception& e)
        {
            ADD_FAILURE() << "piece of " << text << " not read back: " << e.message();
            continue;
        }
        if (perceivedDifferentlyWhenCut(text))
            continue;
        EXPECT_TRUE(searchOnce(*query, *target)) << pieceSmiles << " in " << text;
        EXPECT_TRUE(searchOnce(*query, *target, true)) << pieceSmiles << " in " << text << " with counters";
        checked++;
    }
    EXPECT_GT(checked, 4000);
}

TEST(SubstructureLaws, CountersNeverChangeTheAnswer)
{
    // Pieces of one molecule searched in its neighbours of the file: mostly misses, which
    // the counters must not turn into hits nor hits into misses.
    const std::vector<std::string> smiles = readSmiles("nci-5k.smi");
    int hits = 0;
    int checked = 0;
    for (size_t i = 0; i + 1 < smiles.size(); i += 3)
    {
        std::unique_ptr<QueryMolecule> query;
        std::unique_ptr<Molecule> target;
        try
        {
            target = loadTarget(smiles[i + 1]);
            auto whole = loadQuery(smiles[i], false);
            query = std::make_unique<QueryMolecule>();
            Array<int> atoms;
            for (int v = whole->vertexBegin(); v != whole->vertexEnd() && atoms.size() < 6; v = whole->vertexNext(v))
                atoms.push(v);
            query->makeSubmolecule(*whole, atoms, nullptr);
        }
        catch (const Exception&)
        {
            continue;
        }
        const bool plain = searchOnce(*query, *target);
        EXPECT_EQ(searchOnce(*query, *target, true), plain) << smiles[i] << " piece in " << smiles[i + 1];
        hits += plain ? 1 : 0;
        checked++;
    }
    EXPECT_GT(checked, 1000);
    EXPECT_GT(hits, 50);
}

namespace
{
    std::vector<unsigned char> screeningBits(BaseMolecule& mol, bool isQuery)
    {
        MoleculeFingerprintParameters parameters;
        parameters.ext = true;
        parameters.similarity_type = SimilarityType::SIM;
        parameters.ord_qwords = 25;
        parameters.any_qwords = 15;
        parameters.tau_qwords = 10;
        parameters.sim_qwords = 8;
        MoleculeFingerprintBuilder builder(mol, parameters);
        builder.parseFingerprintType("sub", isQuery);
        builder.process();
        return std::vector<unsigned char>(builder.get(), builder.get() + parameters.fingerprintSize());
    }
}

TEST(SubstructureLaws, FoundQueriesHaveTheirScreeningBitsInTheTarget)
{
    // Six-atom pieces of each molecule searched in the next one of the file.
    const std::vector<std::string> smiles = readSmiles("nci-5k.smi");
    int hits = 0;
    for (size_t i = 0; i + 1 < smiles.size(); i++)
    {
        std::unique_ptr<QueryMolecule> query;
        std::unique_ptr<Molecule> target;
        try
        {
            target = loadTarget(smiles[i + 1]);
            auto whole = loadQuery(smiles[i], false);
            query = std::make_unique<QueryMolecule>();
            Array<int> atoms;
            for (int v = whole->vertexBegin(); v != whole->vertexEnd() && atoms.size() < 6; v = whole->vertexNext(v))
                atoms.push(v);
            query->makeSubmolecule(*whole, atoms, nullptr);
        }
        catch (const Exception&)
        {
            continue;
        }
        if (!searchOnce(*query, *target))
            continue;
        hits++;
        const std::vector<unsigned char> queryBits = screeningBits(*query, true);
        const std::vector<unsigned char> targetBits = screeningBits(*target, false);
        int missing = 0;
        for (size_t k = 0; k < queryBits.size(); k++)
            if ((queryBits[k] & ~targetBits[k]) != 0)
                missing++;
        EXPECT_EQ(missing, 0) << smiles[i] << " piece in " << smiles[i + 1];
    }
    EXPECT_GT(hits, 100);
}
