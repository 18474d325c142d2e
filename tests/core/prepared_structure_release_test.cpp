// Giving back the structures that prepared records were read from, as a row-by-row match
// does for a large target: the records stay as they were, a match of the prepared record
// answers as before, the toolkit holds less, and the next preparation reads its structure
// afresh.
#include <gtest/gtest.h>

#include <string>

#include "base/array_memory.h"
#include "zolta_server_face.h"

using velmor::ArrayMemory;
using zolta::ZoltaBoundContexts;
using zolta::ZoltaServerFace;

namespace
{
    // Each switch is given a value even though it is 0, because a setup can refuse an option that
    // was never set. Call it only after ZoltaBoundContexts has been built, as both tests do. No
    // tautomer rules are added, so a TAU search is not possible with this configuration.
    void configureForIndexing(ZoltaServerFace& core)
    {
        for (const char* flag : {"treat-x-as-pseudoatom", "ignore-closing-bond-direction-mismatch",
                                 "ignore-stereocenter-errors", "stereochemistry-bidirectional-mode",
                                 "stereochemistry-detect-haworth-projection", "ignore-cistrans-errors",
                                 "allow-non-unique-dearomatization", "zero-unknown-aromatic-hydrogens",
                                 "ignore-bad-valence", "reject-invalid-structures"})
            core.setConfigInt(flag, 0);
        core.setConfigInt("FP_ORD_SIZE", 25);
        core.setConfigInt("FP_ANY_SIZE", 15);
        core.setConfigInt("FP_TAU_SIZE", 10);
        core.setConfigInt("FP_SIM_SIZE", 8);
    }

    // Copies the bytes out, so the result can still be compared after the core has released or
    // replaced what it holds. The null arguments are outputs that are not wanted.
    std::string preparedCmf(ZoltaServerFace& core)
    {
        const char* cmf = nullptr;
        int length = 0;
        core.pexalIndexReadPreparedMolecule(nullptr, &cmf, &length, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
        // The length is passed on because the record is binary: a zero byte inside it would cut a
        // string built from the pointer alone.
        return std::string(cmf, static_cast<size_t>(length));
    }

    std::string preparedCrf(ZoltaServerFace& core)
    {
        const char* crf = nullptr;
        int length = 0;
        core.tovanIndexReadPreparedReaction(nullptr, &crf, &length, nullptr, nullptr);
        return std::string(crf, static_cast<size_t>(length));
    }
}

TEST(PreparedStructureRelease, RecordsStayAndMatchAsBefore)
{
    struct Case
    {
        const char* name;
        const char* query;
        std::string target;
        int expected;
    };
    // The two chains of 20000 carbons make the held structure large. In the first, CCO fits only
    // at the very end, where the oxygen is; benzene fits nowhere in the second. In the third, the
    // charged oxygen of the query fits the C(=O)[O-] group and not the neutral acid.
    const Case cases[] = {
        {"a long chain holding the query", "CCO", std::string(20000, 'C') + "O", 1},
        {"a long chain without it", "c1ccccc1", std::string(20000, 'C'), 0},
        {"rings and charges", "[O-]C=O", "OC(=O)c1ccccc1C(=O)[O-].[Na+]", 1},
    };
    for (const Case& c : cases)
    {
        ZoltaServerFace core;
        // Declared after the core it refers to, so it is destroyed first. Configuration, setup and
        // the record check follow in that order.
        ZoltaBoundContexts contexts(core);
        configureForIndexing(core);
        core.pexalSetupMatch("SUB", c.query, "");
        ASSERT_EQ(core.pexalIndexCheckRecord(c.target.c_str(), static_cast<int>(c.target.size())), 1) << c.name;
        const std::string cmf = preparedCmf(core);
        // Taken right before the release, so the drop measured below comes from that one call.
        const int64_t held = ArrayMemory::held();
        core.releasePreparedStructures();
        EXPECT_LT(ArrayMemory::held(), held) << c.name;
        // Reads the record from the core again after the release; the copy made earlier would
        // prove nothing by itself.
        EXPECT_EQ(preparedCmf(core), cmf) << c.name;
        EXPECT_EQ(core.pexalMatchPreparedTarget(false), c.expected) << c.name;
        // The compressed form of the same structure changes as the session's dictionary
        // learns, so the second record is told by its match.
        ASSERT_EQ(core.pexalIndexCheckRecord(c.target.c_str(), static_cast<int>(c.target.size())), 1) << c.name;
        EXPECT_EQ(core.pexalMatchPreparedTarget(false), c.expected) << c.name;
    }
}

TEST(PreparedStructureRelease, ReactionRecordsStay)
{
    const std::string reaction = "CC(=O)O.OCC>>CC(=O)OCC.O";
    ZoltaServerFace core;
    ZoltaBoundContexts contexts(core);
    configureForIndexing(core);
    // The query names only a reactant side, so the acid in CC(=O)O is enough for a match and the
    // products are left open.
    core.tovanSetupMatch("RSUB", "C(=O)O>>", "");
    ASSERT_EQ(core.tovanIndexCheckRecord(reaction.c_str(), static_cast<int>(reaction.size())), 1);
    const std::string crf = preparedCrf(core);
    const int64_t held = ArrayMemory::held();
    core.releasePreparedStructures();
    EXPECT_LT(ArrayMemory::held(), held);
    EXPECT_EQ(preparedCrf(core), crf);
    // Matches the bytes copied before the release, so the record must be complete in itself and
    // need nothing from the structure given back.
    EXPECT_EQ(core.tovanMatchTargetBinary(crf.c_str(), static_cast<int>(crf.size())), 1);
    ASSERT_EQ(core.tovanIndexCheckRecord(reaction.c_str(), static_cast<int>(reaction.size())), 1);
    // The new record is judged by its match and not compared with the first, since its compressed
    // bytes may differ.
    const std::string again = preparedCrf(core);
    EXPECT_EQ(core.tovanMatchTargetBinary(again.c_str(), static_cast<int>(again.size())), 1);
}
