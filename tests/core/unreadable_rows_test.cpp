// Rows of the newer formats (editor JSON, sequences, HELM with inline SMILES, CDXML) that
// cannot be read, through the record preparation that the index build, an insert and a
// row-by-row search run: each is rejected with the reader's own message, record by record
// and in a parallel run among good rows, and never ends the call with an internal error.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "../base/error_text.h"
#include "core_test_support.h"
#include "index_test_support.h"
#include "session_registry.h"
#include "zolta_api.h"
#include "zolta_core.h"

using error_text::repeated;
using namespace zolta;

namespace
{
    using core_test_support::inNewSession;
    using index_test_support::configureForIndexing;

    std::string oneMolecule(const std::string& content)
    {
        return R"({"root":{"nodes":[{"$ref":"mol0"}]},"mol0":{"type":"molecule",)" + content + "}}";
    }

    std::string withDrawingObject(const std::string& node)
    {
        return R"({"root":{"nodes":[{"$ref":"mol0"},)" + node +
               R"(]},"mol0":{"type":"molecule","atoms":[{"label":"C","location":[0,0,0]}]}})";
    }

    // The texts of internal failures that a bad row must never show.
    bool showsInternalFailure(const std::string& message)
    {
        for (const char* internal : {"ptr reusable pool", "ptr array:", "array:", "pool:", "invalid unordered_map",
                                     "Unknown exception", "unknown error", "INTERNAL"})
            if (message.find(internal) != std::string::npos)
                return true;
        return false;
    }

    struct Row
    {
        const char* name;
        std::string text;
        // The start of the warning.
        const char* message;
    };

    const std::vector<Row>& rows()
    {
        static const std::vector<Row> table = {
            {"bond to a missing atom",
             oneMolecule(R"("atoms":[{"label":"C","location":[0,0,0]}],"bonds":[{"type":1,"atoms":[0,5]}])"),
             "molecule json loader: bond 0 refers to a non-existent atom 5"},
            {"bond to a negative atom",
             oneMolecule(R"("atoms":[{"label":"C"},{"label":"C"}],"bonds":[{"type":1,"atoms":[-1,1]}])"),
             "molecule json loader: bond 0 refers to a non-existent atom -1"},
            {"bond of an atom to itself", oneMolecule(R"("atoms":[{"label":"C"}],"bonds":[{"type":1,"atoms":[0,0]}])"),
             "molecule json loader: bond 0 joins atom 0 to itself"},
            {"text whose blocks are no array",
             withDrawingObject(R"({"type":"text","data":{"content":"{\"blocks\":[5]}","position":{"x":0,"y":0}}})"),
             "molecule json loader: SimpleTextObject: 'blocks' is not an object"},
            {"text whose style size is no number",
             withDrawingObject(R"({"type":"text","data":{"content":"{\"blocks\":[{\"text\":\"ab\",\"inlineStyleRanges\":)"
                               R"([{\"offset\":0,\"length\":1,\"style\":\"CUSTOM_FONT_SIZE_xxpx\"}]}]}",)"
                               R"("position":{"x":0,"y":0}}})"),
             "molecule json loader: a 'text' node holds a number that does not read (stoi)"},
            {"image of an unknown format", withDrawingObject(R"({"type":"image","format":"image/gif","data":""})"),
             "molecule json loader: Unsupported image format: image/gif"},
            {"truncated document", oneMolecule(R"("atoms":[{"label":"C"}])").substr(0, 40),
             "molecule auto loader: "},
            {"atoms of the wrong type", oneMolecule(R"("atoms":{"label":"C"})"),
             "molecule json loader: 'atoms' must be an array, got object"},
            {"label of the wrong type", oneMolecule(R"("atoms":[{"label":6}])"),
             "molecule json loader: 'label' must be a string, got number"},
            {"document nested too deep",
             oneMolecule(R"("atoms":[],"extra":)" + repeated("[", 300) + repeated("]", 300)),
             "molecule auto loader: SMILES loader: invalid character within atom description: '{'"},
            {"HELM inline SMILES of a million atoms", "HELM:CHEM1{[" + std::string(1000000, 'C') + "[*:1]]}$$$$V2.0",
             "SEQUENCE loader: Inline SMILES monomer has 1000001 atoms, more than 1000."},
            {"HELM inline SMILES nested 100000 deep",
             "HELM:PEPTIDE1{[" + repeated("C(", 100000) + "C" + repeated(")", 100000) + "]}$$$$V2.0",
             "SEQUENCE loader: Inline SMILES monomer has 100001 atoms, more than 1000."},
            {"HELM connection to a missing monomer", "HELM:PEPTIDE1{A.C}$PEPTIDE1,PEPTIDE1,1:R3-9:R3$$$V2.0",
             "SEQUENCE loader: Polymer 'PEPTIDE1' does not contains monomer with number 9."},
            {"HELM monomer number out of range", "HELM:PEPTIDE1{A.C}$PEPTIDE1,PEPTIDE1,99999999999:R3-2:R3$$$V2.0",
             "SEQUENCE loader: Monomer number '99999999999' is out of range."},
            {"HELM cut short", "HELM:PEPTIDE1{[C(C", "SEQUENCE loader: Unexpected end of data"},
            {"IDT with an unknown mixed base", "IDT:A(N1)", "SEQUENCE loader: Unknown mixed base 'N1'"},
            {"peptide with a stop", "PEPTIDE:ACD*EF", "SEQUENCE loader: Invalid symbols in the sequence: *"},
            {"CDXML bond to a missing node",
             "<CDXML><page id=\"1\"><fragment id=\"2\"><n id=\"3\"/><b id=\"5\" B=\"3\" E=\"9\"/></fragment></page>"
             "</CDXML>",
             "CDXML loader: bond 5, E: 9 names no node of the drawing"},
        };
        return table;
    }

    int getNext(void* context)
    {
        auto& texts = *static_cast<std::vector<std::string>*>(context);
        if (texts.empty())
            return 0;
        const std::string text = texts.front();
        texts.erase(texts.begin());
        return zoltaSetIndexRecordData(static_cast<int>(texts.size()), text.data(), static_cast<int>(text.size())) ==
               0;
    }

    int prepared = 0;
    std::vector<std::string> warnings;

    void onResult(void*)
    {
        prepared++;
    }

    void onError(int, void*)
    {
        warnings.push_back(zoltaGetWarning());
    }
}

TEST(UnreadableRows, AreRejectedWithTheReadersMessage)
{
    for (const Row& row : rows())
    {
        SCOPED_TRACE(row.name);
        inNewSession([&] {
            configureForIndexing(1);
            ASSERT_EQ(zoltaIndexBegin(), 1);
            // One record, as CREATE INDEX and INSERT prepare it.
            ASSERT_EQ(zoltaSetIndexRecordData(1, row.text.data(), static_cast<int>(row.text.size())), 0);
            ASSERT_EQ(pexalIndexProcessSingleRecord(), 0) << zoltaGetError();
            const std::string warning = zoltaGetWarning();
            EXPECT_EQ(warning.substr(0, std::string(row.message).size()), row.message) << warning;
            EXPECT_FALSE(showsInternalFailure(warning)) << warning;
            // The check that a row-by-row search makes of its target.
            ZoltaCore& core = currentSessionCore();
            EXPECT_EQ(core.pexalIndexCheckRecord(row.text.data(), static_cast<int>(row.text.size())), 0);
            EXPECT_EQ(std::string(core.warningText().ptr()), warning);
            ASSERT_EQ(zoltaIndexEnd(), 1);
        });
    }
}

TEST(UnreadableRows, ParallelRunRejectsThemAmongGoodRows)
{
    inNewSession([&] {
        configureForIndexing(1);
        ASSERT_EQ(zoltaSetConfigInt("nthreads", 3), 1);
        ASSERT_EQ(zoltaIndexBegin(), 1);
        std::vector<std::string> texts;
        for (const Row& row : rows())
        {
            texts.push_back("CCO");
            texts.push_back(row.text);
        }
        texts.push_back("c1ccccc1");
        prepared = 0;
        warnings.clear();
        ASSERT_EQ(zoltaIndexProcess(0, getNext, onResult, onError, &texts), 0) << zoltaGetError();
        EXPECT_EQ(prepared, static_cast<int>(rows().size()) + 1);
        ASSERT_EQ(warnings.size(), rows().size());
        for (const std::string& warning : warnings)
            EXPECT_FALSE(showsInternalFailure(warning)) << warning;
        ASSERT_EQ(zoltaIndexEnd(), 1);
    });
}

TEST(UnreadableRows, ReactionDrawingsAreRejectedWithTheReadersMessage)
{
    const std::string arrow = R"({"type":"arrow","data":{"mode":"open-angle","pos":[{"x":1,"y":0},{"x":2,"y":0}]}})";
    const Row cases[] = {
        {"bond to a missing atom",
         R"({"root":{"nodes":[{"$ref":"mol0"},)" + arrow +
             R"(]},"mol0":{"type":"molecule","atoms":[{"label":"C","location":[0,0,0]}],)"
             R"("bonds":[{"type":1,"atoms":[0,5]}]}})",
         "molecule json loader: bond 0 refers to a non-existent atom 5"},
        {"text whose blocks are no array",
         R"({"root":{"nodes":[{"$ref":"mol0"},)" + arrow +
             R"(,{"type":"text","data":{"content":"{\"blocks\":[5]}","position":{"x":0,"y":0}}}]},)"
             R"("mol0":{"type":"molecule","atoms":[{"label":"C","location":[0,0,0]}]}})",
         "reaction DOV loader: SimpleTextObject: 'blocks' is not an object"},
    };
    for (const Row& row : cases)
    {
        SCOPED_TRACE(row.name);
        inNewSession([&] {
            configureForIndexing(1);
            ASSERT_EQ(zoltaIndexBegin(), 1);
            ASSERT_EQ(zoltaSetIndexRecordData(1, row.text.data(), static_cast<int>(row.text.size())), 0);
            ASSERT_EQ(tovanIndexProcessSingleRecord(), 0) << zoltaGetError();
            const std::string warning = zoltaGetWarning();
            EXPECT_NE(warning.find(row.message), std::string::npos) << warning;
            EXPECT_FALSE(showsInternalFailure(warning)) << warning;
            ASSERT_EQ(zoltaIndexEnd(), 1);
        });
    }
}
