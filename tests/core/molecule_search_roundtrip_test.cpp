// Prepared index records read back into searches: the record's compact form is a stored
// target the matchers accept, its hash list is the one an exact query of the same molecule
// carries, its gross formula and similarity bit count are what the searches compare.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core_test_support.h"
#include "molecule_search_test_support.h"
#include "zolta_api.h"
#include "../base/test_data.h"

using namespace molecule_search_test;
using core_test_support::inNewSession;

namespace
{
    // Holds copies of everything a later search needs, so records stay usable after the indexing
    // has ended and other searches have been set up.
    struct Record
    {
        std::string smiles;
        StoredTarget stored;
        std::string gross;
        // Pairs of count and hash, in the order in which they are handed out.
        std::vector<std::pair<int, int>> hash;
        int simBits = 0;
    };

    // Record 0 is read here for the hash of the current exact query and record 1 for that of the
    // record just prepared. A failing first call gives an empty list, which then shows up as a
    // difference in the comparison.
    std::vector<std::pair<int, int>> hashList(int record)
    {
        std::vector<std::pair<int, int>> entries;
        int count = 0;
        int hash = 0;
        // Index -1 asks for the number of entries, which arrives in count.
        if (pexalGetHash(record, -1, &count, &hash) != 1)
            return entries;
        // Kept apart because count is overwritten with each entry's own count inside the loop.
        const int size = count;
        for (int i = 0; i < size; i++)
        {
            EXPECT_EQ(pexalGetHash(record, i, &count, &hash), 1) << error();
            entries.emplace_back(count, hash);
        }
        return entries;
    }

    // Runs one complete indexing pass, from begin to end. Structures that cannot be prepared are
    // left out, so the result may be shorter than the input and positions need not correspond;
    // this is why each record carries its SMILES.
    std::vector<Record> prepareRecords(const std::vector<std::string>& smiles)
    {
        std::vector<Record> records;
        EXPECT_EQ(zoltaIndexBegin(), 1) << error();
        for (size_t i = 0; i < smiles.size(); i++)
        {
            // Answers 0 on success.
            EXPECT_EQ(zoltaSetIndexRecordData(static_cast<int>(i), smiles[i].c_str(), static_cast<int>(smiles[i].size())),
                      0);
            if (pexalIndexProcessSingleRecord() != 1)
                continue;
            int id = 0;
            const char* cmf = nullptr;
            int cmfLength = 0;
            const char* xyz = nullptr;
            int xyzLength = 0;
            const char* gross = nullptr;
            const char* counted = nullptr;
            const char* fingerprint = nullptr;
            int fingerprintLength = 0;
            const char* simHex = nullptr;
            float mass = 0;
            int simBits = 0;
            EXPECT_EQ(pexalIndexReadPreparedMolecule(&id, &cmf, &cmfLength, &xyz, &xyzLength, &gross, &counted,
                                                     &fingerprint, &fingerprintLength, &simHex, &mass, &simBits),
                      1)
                << error();
            // Copied before the next record is processed, so nothing depends on how long the
            // returned pointers stay valid. The compact form is taken by length because it may
            // contain zero bytes.
            Record record;
            record.smiles = smiles[i];
            record.stored.cmf.assign(cmf, static_cast<size_t>(cmfLength));
            // A record may come without coordinates. The null pointer is replaced by an empty
            // text, as a string must not be assigned from null.
            record.stored.xyz.assign(xyz != nullptr ? xyz : "", static_cast<size_t>(xyzLength));
            record.gross = gross;
            record.simBits = simBits;
            // Read now, while this record is still the prepared one; after the next one is
            // processed the call would describe that instead.
            record.hash = hashList(1);
            records.push_back(record);
        }
        EXPECT_EQ(zoltaIndexEnd(), 1);
        return records;
    }
}

// The hash is computed on two paths, at indexing and at query setup. If they differed, a lookup by
// hash would miss molecules that the matcher itself accepts, so both the lists and the match are
// checked.
TEST(MoleculeSearchRoundTrip, ExactQueryCarriesTheHashOfItsRecordAndFindsIt)
{
    inNewSession([] {
        configureSession();
        const std::vector<Record> records = prepareRecords(nciSmiles(200));
        // A few unreadable structures are tolerated, but too many would leave the loop with little
        // to test.
        ASSERT_GT(records.size(), 190u);
        for (const Record& record : records)
        {
            ASSERT_EQ(pexalSetupMatch("EXACT", record.smiles.c_str(), ""), 1) << record.smiles << ": " << error();
            // The lists are compared entry by entry, so the order has to agree too, which works
            // because both come from the same SMILES.
            EXPECT_EQ(hashList(0), record.hash) << record.smiles;
            EXPECT_EQ(matchStored(record.stored), 1) << record.smiles;
        }
    });
}

// Every molecule must find itself with each kind of search, using only what the record stores.
TEST(MoleculeSearchRoundTrip, RecordsAreStoredTargetsOfEverySearch)
{
    inNewSession([] {
        configureSession();
        const std::vector<Record> records = prepareRecords(nciSmiles(60));
        ASSERT_GT(records.size(), 55u);
        for (const Record& record : records)
        {
            ASSERT_EQ(pexalSetupMatch("SUB", record.smiles.c_str(), ""), 1) << error();
            EXPECT_EQ(matchStored(record.stored), 1) << record.smiles;

            ASSERT_EQ(pexalSetupMatch("SIM", record.smiles.c_str(), ""), 1) << error();
            // Bounds of exactly 1 leave no slack: the stored fingerprint must equal the one
            // computed for the query.
            ASSERT_EQ(pexalSimilaritySetMinMaxBounds(1.0f, 1.0f), 1);
            EXPECT_EQ(matchStored(record.stored), 1) << record.smiles;
            const int* lower = nullptr;
            const int* upper = nullptr;
            // With n bits on both sides and bounds of 1 the limits are (n + n) x 1 / 2 = n, so the
            // record's own count is the only one that fits.
            ASSERT_EQ(pexalSimilarityGetBitMinMaxBoundsArray(1, &record.simBits, &lower, &upper), 1);
            // An identical structure shares all its bits: the screen lets it through.
            EXPECT_LE(lower[0], record.simBits) << record.smiles;
            EXPECT_GE(upper[0], record.simBits) << record.smiles;

            // The stored gross is used both as query and as target, so its printed form has to be
            // readable by the query parser.
            const std::string equal = "= " + record.gross;
            ASSERT_EQ(pexalSetupMatch("GROSS", equal.c_str(), nullptr), 1) << error();
            EXPECT_EQ(pexalMatchTarget(record.gross.c_str(), static_cast<int>(record.gross.size())), 1)
                << record.smiles << " " << record.gross;
        }
    });
}

// Template atoms are stored, fingerprinted and matched as the structures they stand for:
// a sequence record is found by fragments of its full structure, as stored and as text,
// and by the exact query of its canonical SMILES.
TEST(MoleculeSearchRoundTrip, TemplateAtomsAreSearchedAsTheirFullStructures)
{
    inNewSession([] {
        configureSession();
        struct Case
        {
            const char* target;
            const char* query;
            const char* type;
            int found;
        };
        // The peptide fragments are the cysteine and glutamic acid residues; no residue of ACDE
        // has a benzene ring. For AG the second query is the mirror image at alanine and the third
        // is the reversed sequence GA, so an exact search has to tell apart both stereochemistry
        // and direction. RNA has no sulfur.
        const Case cases[] = {
            {"PEPTIDE:ACDE", "SCC(N)C=O", "SUB", 1},
            {"PEPTIDE:ACDE", "OC(=O)CCC(N)C=O", "SUB", 1},
            {"PEPTIDE:ACDE", "c1ccccc1", "SUB", 0},
            {"PEPTIDE:AG", "C[C@H](N)C(=O)NCC(=O)O", "EXACT", 1},
            {"PEPTIDE:AG", "C[C@@H](N)C(=O)NCC(=O)O", "EXACT", 0},
            {"PEPTIDE:AG", "NCC(=O)N[C@@H](C)C(=O)O", "EXACT", 0},
            {"RNA:ACGU", "OP(=O)(O)OCC1OCCC1", "SUB", 1},
            {"RNA:ACGU", "Nc1ncnc2c1ncn2", "SUB", 1},
            {"RNA:ACGU", "S", "SUB", 0},
        };
        for (const Case& c : cases)
        {
            const std::vector<Record> records = prepareRecords({c.target});
            ASSERT_EQ(records.size(), 1u) << c.target << ": " << error();
            ASSERT_EQ(pexalSetupMatch(c.type, c.query, ""), 1) << error();
            EXPECT_EQ(matchStored(records[0].stored), c.found) << c.target << " " << c.query;
            // The sequence text is expanded when it is read as a target, so it must give the same
            // answer as the stored record.
            EXPECT_EQ(pexalMatchTarget(c.target, static_cast<int>(std::string(c.target).size())), c.found)
                << c.target << " " << c.query << ": " << error();
        }

        // A query Molfile with templates is matched as its full structure too.
        std::ifstream file(testData("/molfile/ala_gly_templates_v3000.mol"));
        const std::string alaGly((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // A missing or unreadable file would only give an empty text, so it is caught here before
        // the setup.
        ASSERT_FALSE(alaGly.empty());
        const std::vector<Record> peptides = prepareRecords({"PEPTIDE:AG", "PEPTIDE:GAG", "PEPTIDE:GA"});
        ASSERT_EQ(peptides.size(), 3u);
        ASSERT_EQ(pexalSetupMatch("SUB", alaGly.c_str(), ""), 1) << error();
        EXPECT_EQ(matchStored(peptides[0].stored), 1);
        EXPECT_EQ(matchStored(peptides[1].stored), 1);
        // GA has the same two residues joined the other way round, so the Ala-Gly query is not
        // part of it, while GAG contains it at its end.
        EXPECT_EQ(matchStored(peptides[2].stored), 0);

        // The canonical SMILES names the full structure: its exact query finds the record.
        const std::vector<Record> records = prepareRecords({"PEPTIDE:ACDE"});
        ASSERT_EQ(records.size(), 1u);
        // 12 is the length of the text: 8 characters of prefix and 4 residues.
        const char* canonical = pexalSMILES("PEPTIDE:ACDE", 12, 1);
        ASSERT_NE(canonical, nullptr) << error();
        const std::string smiles = canonical;
        // A capital A could only be left over from the sequence notation, as no element in this
        // peptide is written with one. The letter C would prove nothing, because it is also
        // carbon.
        EXPECT_EQ(smiles.find('A'), std::string::npos) << smiles;
        ASSERT_EQ(pexalSetupMatch("EXACT", smiles.c_str(), ""), 1) << error();
        EXPECT_EQ(matchStored(records[0].stored), 1) << smiles;
    });
}
