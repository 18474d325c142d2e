// Reaction index record preparation: a prepared record read back through the C API holds
// what the toolkit computes for the same reaction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "core_test_support.h"
#include "formats/crf_loader.h"
#include "formats/reaction_auto_loader.h"
#include "graph/subgraph_hash.h"
#include "index_test_support.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "reaction/reaction.h"
#include "reaction/reaction_automapper.h"
#include "reaction/reaction_fingerprint_builder.h"
#include "session_registry.h"
#include "tovan_index.h"
#include "zolta_api.h"
#include "zolta_context.h"
#include "zolta_core.h"

using namespace velmor;
using namespace zolta;

namespace
{
    using core_test_support::inNewSession;
    using index_test_support::bytes;
    using index_test_support::canonical;
    using index_test_support::configureForIndexing;
    using index_test_support::heavyAtomSubmolecule;

    // Side, canonical SMILES and mapped atom count of every molecule: the compact form
    // renumbers atoms and orders molecules by side, so equal reactions are compared through
    // what neither changes.
    std::string signature(Reaction& rxn)
    {
        // Molecules are gathered as strings and sorted before joining, so two reactions that list
        // the same molecules in a different order within a side still give the same text.
        std::vector<std::string> molecules;
        for (int i = rxn.begin(); i != rxn.end(); i = rxn.next(i))
        {
            Molecule& mol = rxn.getMolecule(i);
            int mapped = 0;
            // Only the number of atoms with a nonzero mapping is kept. The mapping numbers
            // themselves are not compared, so a pair of atoms swapping numbers would not show
            // here.
            for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
                mapped += rxn.getAAM(i, v) != 0 ? 1 : 0;
            // One entry reads side:SMILES:count, so a molecule with two mapped atoms ends in ":2"
            // and an unmapped one in ":0".
            molecules.push_back(std::to_string(rxn.getSideType(i)) + ":" + canonical(mol) + ":" + std::to_string(mapped));
        }
        std::sort(molecules.begin(), molecules.end());
        std::string text;
        for (const std::string& molecule : molecules)
            text += molecule + " ";
        return text;
    }

    // Expected values for one reaction: the signature text, the summed hash and the complete
    // fingerprint, screening part included.
    struct Reference
    {
        std::string crf;
        int hash;
        std::string fingerprint;
    };

    // Computes the expected values straight from toolkit classes. It must run inside a session
    // whose context is bound and has its loader flags set, because the bound context is
    // dereferenced and its flags are copied into the loader.
    Reference reference(const char* text)
    {
        ZoltaContext& options = *currentSessionCore().boundContext();
        Reaction rxn;
        BufferScanner scanner(text);
        ReactionAutoLoader loader(scanner);
        options.setReactionLoaderOptions(loader);
        loader.loadReaction(rxn);
        // The signature, hash and fingerprint below are all taken after mapping and aromatization,
        // so moving one of them above these steps would describe a different state of the
        // reaction.
        Reaction::checkForConsistency(rxn);
        ReactionAutomapper automapper(rxn);
        automapper.checkMapping(true, false, true);
        AromaticityOptions aromaticity;
        rxn.aromatize(aromaticity);

        Reference r;
        r.crf = signature(rxn);
        // The sum is unsigned so that overflow wraps in a defined way: 0xFFFFFFFF + 2 gives 1.
        // Addition also makes the result independent of the order of the molecules.
        unsigned sum = 0;
        for (int i = rxn.begin(); i != rxn.end(); i = rxn.next(i))
        {
            // Hydrogens drawn as atoms are dropped before hashing, so "[H]C([H])([H])O" is hashed
            // as the two atoms C and O.
            Molecule sub;
            heavyAtomSubmolecule(rxn.getMolecule(i), sub);
            SubgraphHash hasher(sub);
            sum += hasher.getHash();
        }
        r.hash = static_cast<int>(sum);
        ReactionFingerprintBuilder builder(rxn, options.fp_parameters);
        builder.process();
        r.fingerprint = bytes(reinterpret_cast<const char*>(builder.get()), builder.size());
        return r;
    }
}

TEST(IndexReaction, PreparedRecordHoldsWhatTheToolkitComputes)
{
    // The texts cover a plain reaction, mapped atoms with a catalyst, "f:0.2" joining the separate
    // fragments C and O into one component, aromatic rings, atoms 1 and 5 sharing one stereo
    // group, and hydrogens written as atoms.
    const char* const texts[] = {
        "CC>>CC",
        "[CH3:1][OH:2]>[Pt]>[CH2:1]=[O:2]",
        "C.N.O>>CC |f:0.2|",
        "c1ccccc1Br.OB(O)c1ccccc1>>c1ccccc1-c1ccccc1",
        "C[C@H](N)O.C[C@@H](N)O>>CC |&1:1,&1:5|",
        "[H]C([H])([H])O>>C=O",
    };
    inNewSession([&] {
        configureForIndexing(2);
        ASSERT_EQ(zoltaIndexBegin(), 1);
        // Ids start at 7 and grow with each text, so an id left at its initial 0 or carried over
        // from the previous record fails the comparison.
        int id = 7;
        for (const char* text : texts)
        {
            SCOPED_TRACE(text);
            ASSERT_EQ(zoltaSetIndexRecordData(id, text, static_cast<int>(std::strlen(text))), 0);
            ASSERT_EQ(tovanIndexProcessSingleRecord(), 1) << zoltaGetWarning();
            int readId = 0;
            // Both buffers come back as a pointer with a length and are read by that length below,
            // as binary data may contain zero bytes.
            const char* crf = nullptr;
            const char* fingerprint = nullptr;
            int crfLength = 0;
            int fingerprintLength = 0;
            ASSERT_EQ(tovanIndexReadPreparedReaction(&readId, &crf, &crfLength, &fingerprint, &fingerprintLength), 1);
            EXPECT_EQ(readId, id);

            const Reference expected = reference(text);
            Reaction decoded;
            BufferScanner scanner(crf, crfLength);
            // Decoding uses the compression dictionary of the session's bound context, the same
            // context the record was prepared under.
            CrfLoader loader(currentSessionCore().boundContext()->compressionDictionary(), scanner);
            loader.loadReaction(decoded);
            EXPECT_EQ(signature(decoded), expected.crf);

            // The screening part: both sides' ordinary parts behind the extra bytes.
            EXPECT_EQ(fingerprintLength, 16 * 25 + 6);
            // The record itself is compared over the whole fingerprint, while the API hands out
            // only its first 16 * 25 + 6 = 406 bytes. The 25 is the FP_ORD_SIZE set by
            // configureForIndexing, so the two must change together.
            EXPECT_EQ(bytes(currentSessionCore().currentReactionRecord()->getFingerprint()), expected.fingerprint);
            EXPECT_EQ(bytes(fingerprint, fingerprintLength), expected.fingerprint.substr(0, 16 * 25 + 6));

            int hash = 0;
            currentSessionCore().tovanGetRecordHash(hash);
            EXPECT_EQ(hash, expected.hash);
            // The cast keeps a negative hash to eight digits: -1 prints as "FFFFFFFF". Short
            // values are padded to two digits only, so 5 becomes "05" and 0x1A3 stays "1A3".
            char hex[16];
            std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(expected.hash));
            EXPECT_STREQ(currentSessionCore().currentReactionRecord()->getHashHex(), hex);
            id++;
        }
    });
}

TEST(IndexReaction, OutputHoldsOnlyTheCompactForm)
{
    struct Case
    {
        bool skip;
    };
    const Case cases[] = {{false}, {true}};
    inNewSession([&] {
        configureForIndexing(2);
        for (const Case& c : cases)
        {
            // A new index per case keeps the fingerprint built in the first case from being seen
            // in the second, where it has to be empty.
            TovanIndex index;
            index.context = currentSessionCore().boundContext();
            index.skip_calculate_fp = c.skip;
            Array<char> output;
            ArrayOutput out(output);
            BufferScanner scanner("CCO>>CC=O");
            index.prepare(scanner, out, nullptr);
            EXPECT_EQ(bytes(output), bytes(index.getCrf()));
            EXPECT_EQ(index.getFingerprint().size() > 0, !c.skip);
        }
    });
}

TEST(IndexReaction, BadReactionsAreRejectedOrEndTheCall)
{
    struct Case
    {
        const char* text;
        int reject;
        int result;
        const char* message;
    };
    // "C1CC" opens ring bond 1 and never closes it. With the flag at 0 the bad reaction is a
    // warning and result 0, at 1 an error and -1, and with the flag unset (-1) the error names the
    // flag instead. The last row shows that a good reaction does not need the flag.
    const Case cases[] = {
        {"C1CC>>CC", 0, 0, "SMILES loader: cycle 1 not closed"},
        {"C1CC>>CC", 1, -1, "SMILES loader: cycle 1 not closed"},
        {"C1CC>>CC", -1, -1, "\"reject-invalid-structures\" variable was not set"},
        {"CC>>CC", -1, 1, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // For a negative value configureForIndexing merely skips the reject flag, so the unset
        // rows rely on starting without a value from an earlier row.
        inNewSession([&] {
            configureForIndexing(2, c.reject);
            ASSERT_EQ(zoltaIndexBegin(), 1);
            ASSERT_EQ(zoltaSetIndexRecordData(1, c.text, static_cast<int>(std::strlen(c.text))), 0);
            EXPECT_EQ(tovanIndexProcessSingleRecord(), c.result);
            // Rejection is reported through the warning and failure through the error text. Result
            // 1 checks neither, which is why its message is empty.
            if (c.result == 0)
            {
                EXPECT_NE(std::string(zoltaGetWarning()).find(c.message), std::string::npos) << zoltaGetWarning();
            }
            if (c.result == -1)
            {
                EXPECT_NE(std::string(zoltaGetError()).find(c.message), std::string::npos) << zoltaGetError();
            }
        });
    }
}

// No record is set or processed first, so the call has to fail with -2 even though it is given
// only null output pointers.
TEST(IndexReaction, ReadingWithoutRecordFails)
{
    inNewSession([] {
        configureForIndexing(2);
        EXPECT_EQ(tovanIndexReadPreparedReaction(nullptr, nullptr, nullptr, nullptr, nullptr), -2);
        EXPECT_STREQ(zoltaGetError(), "zolta: no prepared reaction record");
    });
}

TEST(IndexReaction, RecordHashThroughTheApiEqualsTheExactQueryHash)
{
    const char* const texts[] = {"CC>>CC", "[CH3:1][OH:2]>[Pt]>[CH2:1]=[O:2]", "c1ccccc1Br.OB(O)c1ccccc1>>c1ccccc1-c1ccccc1"};
    inNewSession([&] {
        configureForIndexing(2);
        ASSERT_EQ(zoltaIndexBegin(), 1);
        for (const char* text : texts)
        {
            SCOPED_TRACE(text);
            ASSERT_EQ(zoltaSetIndexRecordData(1, text, static_cast<int>(std::strlen(text))), 0);
            ASSERT_EQ(tovanIndexProcessSingleRecord(), 1) << zoltaGetWarning();
            int stored = 0;
            // The stored hash is read (first argument 1) before the query is set up, then the
            // query's hash (first argument 0). An exact search can find rows by hash only while
            // the two agree for the same text.
            ASSERT_EQ(tovanGetHash(1, &stored), 1) << zoltaGetError();
            ASSERT_EQ(tovanSetupMatch("REXACT", text, ""), 1) << zoltaGetError();
            int query = 0;
            ASSERT_EQ(tovanGetHash(0, &query), 1) << zoltaGetError();
            EXPECT_EQ(query, stored);
        }
    });
}
