// Tautomer screening loses no hits: whenever the tautomer substructure matcher finds a
// query in a target, the query's "sub-tau" fingerprint bits are a subset of the target's;
// and the tautomer search finds every plain substructure hit.
// Queries are small pieces of other molecules of a real set and a few tautomeric motifs;
// pairs are drawn with a fixed seed.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/string_output.h"
#include "fingerprint_test_support.h"
#include "formats/smiles_saver.h"
#include "molecule/aromaticity_options.h"
#include "search/molecule_substructure_matcher.h"
#include "search/molecule_tautomer_matcher.h"
#include "../base/test_data.h"

using namespace velmor;
using namespace fingerprint_test_support;

namespace
{
    const MoleculeFingerprintParameters INDEX = parameters(true, 25, 15, 10, 8);

    std::vector<unsigned char> tauBits(BaseMolecule& mol, bool isQuery)
    {
        MoleculeFingerprintBuilder builder(mol, INDEX);
        builder.parseFingerprintType("sub-tau", isQuery);
        builder.process();
        return std::vector<unsigned char>(builder.get(), builder.get() + INDEX.fingerprintSize());
    }



    bool plainSubstructure(QueryMolecule& query, Molecule& target)
    {
        MoleculeSubstructureMatcher matcher(target);
        matcher.setQuery(query);
        return matcher.find();
    }

    struct Target
    {
        std::unique_ptr<Molecule> molecule;
        std::vector<unsigned char> bits;
    };
}

TEST(FingerprintTautomerScreening, FoundQueriesSetOnlyTauBitsOfTheTarget)
{
    // Motifs whose hits usually need a hydrogen shift.
    const char* motifs[] = {"OC=C", "C=CO", "N=CO", "OC=N", "NC=O", "O=CCC=O", "OC=CC=O", "N=CN", "[OH]C=C",
                            "Oc1ccccn1", "O=C1C=CC=CN1", "C=C(O)C", "CC(O)=N", "S=CN", "SC=N"};
    const int motifCount = static_cast<int>(sizeof(motifs) / sizeof(motifs[0]));

    std::ifstream in(std::string(testData("")) + "/nci-5k.smi");
    ASSERT_TRUE(in.good());
    std::vector<Target> targets;
    std::string line;
    for (int index = 0; std::getline(in, line) && targets.size() < 400; index++)
    {
        if (index % 5 != 0)
            continue;
        const std::string smiles = line.substr(0, line.find('\t'));
        Target target;
        try
        {
            target.molecule = molecule(smiles);
            if (target.molecule->vertexCount() == 0 || target.molecule->vertexCount() > 60)
                continue;
            target.molecule->aromatize(AromaticityOptions());
            target.bits = tauBits(*target.molecule, false);
        }
        catch (const Exception&)
        {
            continue;
        }
        targets.push_back(std::move(target));
    }
    ASSERT_GE(targets.size(), 300u);

    std::mt19937 random(20261215);
    const int count = static_cast<int>(targets.size());
    int hits = 0;
    int tautomerOnlyHits = 0;
    for (int pair = 0; pair < 3000; pair++)
    {
        Target& target = targets[random() % count];
        std::string text;
        std::unique_ptr<QueryMolecule> query;
        try
        {
            if (random() % 4 == 0)
                text = motifs[random() % motifCount];
            else
            {
                Molecule& source = *targets[random() % count].molecule;
                const int start = static_cast<int>(random() % source.vertexCount());
                text = fragmentSmiles(source, start, 2 + static_cast<int>(random() % 5));
            }
            query = smarts(text);
        }
        catch (const Exception&)
        {
            continue;
        }

        const bool plain = plainSubstructure(*query, *target.molecule);
        MoleculeTautomerMatcher matcher(*target.molecule, true);
        matcher.setQuery(*query);
        const bool found = matcher.find();
        // A structure is one of its own tautomers: a plain hit is a tautomer hit.
        EXPECT_TRUE(found || !plain) << "query " << text << " in target #" << (&target - targets.data());
        if (!found)
            continue;
        hits++;
        EXPECT_EQ(missingBits(tauBits(*query, true), target.bits), std::vector<int>())
            << "query " << text << " in target #" << (&target - targets.data());
        if (!plain)
            tautomerOnlyHits++;
    }
    RecordProperty("hits", hits);
    RecordProperty("tautomerOnlyHits", tautomerOnlyHits);
    EXPECT_GE(hits, 400);
    EXPECT_GE(tautomerOnlyHits, 30);
}
