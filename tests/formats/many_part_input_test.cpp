// Inputs made of many small parts: reactions of hundreds or thousands of one-atom
// molecules and a bracket atom of thousands of recursive SMARTS. Each part is too small
// for the poll of its own reader or writer, so the loops over the parts (reading, mapping,
// copying, writing) poll the thread's cancellation handler and end with their own
// "cancelled" error; and every molecule object the parts make counts against the memory
// bound of the call. Without a handler or a bound the same work runs through.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "base/array_memory.h"
#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "base/cancellation_handler.h"
#include "formats/cml_reaction_saver.h"
#include "formats/crf_loader.h"
#include "formats/crf_saver.h"
#include "formats/reaction_smiles_loader.h"
#include "formats/reaction_smiles_saver.h"
#include "formats/rxnfile_loader.h"
#include "formats/rxnfile_saver.h"
#include "formats/smiles_loader.h"
#include "molecule/molecule.h"
#include "reaction/reaction.h"
#include "reaction/reaction_automapper.h"
#include "search/molecule_substructure_matcher.h"
#include "search/query_molecule.h"

#include "../base/always_cancelled.h"

using namespace velmor;

namespace
{
    // Below the poll interval of the molecule readers, so that only the loops over the
    // parts can see the handler.
    const int PARTS = 300;
    // Past the interval of the loops that ask once per molecule.
    const int MOLECULES = 1100;

    std::string repeated(const std::string& text, int times)
    {
        std::string result;
        for (int i = 0; i < times; i++)
            result += text;
        return result;
    }

    void loadReaction(const std::string& text, Reaction& rxn)
    {
        BufferScanner scanner(text.c_str());
        RSmilesLoader loader(scanner);
        loader.loadReaction(rxn);
    }

    void loadSmarts(const std::string& text, QueryMolecule& query)
    {
        BufferScanner scanner(text.c_str());
        SmilesLoader loader(scanner);
        loader.loadSMARTS(query);
    }

    std::string errorOf(const std::function<void()>& work)
    {
        try
        {
            work();
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "";
    }

    // MOLECULES one-carbon molecules on each side, made without a reader.
    void oneAtomMolecules(Reaction& rxn)
    {
        rxn.clear();
        for (int i = 0; i < 2 * MOLECULES; i++)
        {
            const int index = i < MOLECULES ? rxn.addReactant() : rxn.addProduct();
            rxn.getMolecule(index).addAtom(6);
        }
    }

    template <typename Write> std::string written(Write write)
    {
        Array<char> text;
        ArrayOutput output(text);
        write(output);
        return std::string(text.ptr(), text.size());
    }

    struct Case
    {
        const char* behaviour;
        const char* error;
        // Run before each try, without a handler; may be empty.
        std::function<void()> prepare;
        std::function<void()> work;
    };
}

TEST(ManyPartInputTest, LoopsOverThePartsStopWithTheirOwnError)
{
    // "C.C. ... C>>C.C. ... C": PARTS one-atom components on each side.
    const std::string components = repeated("C.", PARTS - 1) + "C";
    const std::string reaction = components + ">>" + components;
    std::string numbered;
    for (int i = 1; i <= PARTS; i++)
        numbered += (i > 1 ? "." : "") + std::string("[CH4:") + std::to_string(i) + "]";
    const std::string numberedReaction = numbered + ">>" + numbered;
    const std::string recursive = "[$(C)" + repeated("&$(C)", 4 * PARTS) + "]";
    const std::string chainQuery(PARTS, 'C');

    Reaction rxn;
    QueryMolecule query;
    const Case cases[] = {
        {"reaction SMILES reader", "reaction SMILES loader: loading has been cancelled: stop now", nullptr,
         [&] { loadReaction(reaction, rxn); }},
        {"automapper", "Reaction automapper: mapping has been cancelled: stop now",
         [&] { loadReaction(reaction, rxn); },
         [&] {
             ReactionAutomapper mapper(rxn);
             mapper.automap(ReactionAutomapper::AAM_REGEN_DISCARD);
         }},
        {"automapper over numbers it keeps", "Reaction automapper: mapping has been cancelled: stop now",
         [&] { loadReaction(numberedReaction, rxn); },
         [&] {
             ReactionAutomapper mapper(rxn);
             mapper.automap(ReactionAutomapper::AAM_REGEN_KEEP);
         }},
        {"recursive SMARTS pieces of one atom", "SMILES loader: loading has been cancelled: stop now", nullptr,
         [&] { loadSmarts(recursive, query); }},
        {"query atom ordering", "molecule substructure matcher: ordering the query atoms has been cancelled: stop now",
         [&] { loadSmarts(chainQuery, query); },
         [&] {
             Array<int> order;
             MoleculeSubstructureMatcher::makeTransposition(query, order);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        resetCancellationHandler(nullptr);
        if (c.prepare)
            c.prepare();
        EXPECT_EQ(errorOf(c.work), "");

        if (c.prepare)
            c.prepare();
        resetCancellationHandler(std::make_shared<test_support::AlwaysCancelled>("stop now"));
        const std::string error = errorOf(c.work);
        resetCancellationHandler(nullptr);
        EXPECT_EQ(error, c.error);
    }
}

TEST(ManyPartInputTest, LoopsOverTheMoleculesOfAReactionStopWithTheirOwnError)
{
    Reaction source;
    oneAtomMolecules(source);
    // V3000: the count fields of a V2000 header hold three digits.
    const std::string rxnfile = written([&](Output& output) {
        RxnfileSaver saver(output);
        saver.mode = 2;
        saver.saveReaction(source);
    });
    const std::string compact = written([&](Output& output) { CrfSaver(output).saveReaction(source); });
    Reaction rxn;
    const Case cases[] = {
        {"Rxnfile reader", "RXN loader: loading has been cancelled: stop now", nullptr,
         [&] {
             BufferScanner scanner(rxnfile.c_str());
             RxnfileLoader(scanner).loadReaction(rxn);
         }},
        {"compact reader", "CRF loader: loading has been cancelled: stop now", nullptr,
         [&] {
             BufferScanner scanner(compact.data(), static_cast<int>(compact.size()));
             CrfLoader(scanner).loadReaction(rxn);
         }},
        {"reaction copy", "reaction: copying has been cancelled: stop now", nullptr,
         [&] { rxn.clone(source, nullptr, nullptr, nullptr); }},
        {"Rxnfile writer", "Rxnfile saver: writing has been cancelled: stop now", nullptr,
         [&] { written([&](Output& output) { RxnfileSaver(output).saveReaction(source); }); }},
        {"reaction SMILES writer", "reaction SMILES saver: writing has been cancelled: stop now", nullptr,
         [&] { written([&](Output& output) { RSmilesSaver(output).saveReaction(source); }); }},
        {"compact writer", "CRF saver: writing has been cancelled: stop now", nullptr,
         [&] { written([&](Output& output) { CrfSaver(output).saveReaction(source); }); }},
        {"CML writer", "reaction CML saver: writing has been cancelled: stop now", nullptr,
         [&] { written([&](Output& output) { ReactionCmlSaver(output).saveReaction(source); }); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        resetCancellationHandler(nullptr);
        EXPECT_EQ(errorOf(c.work), "");

        resetCancellationHandler(std::make_shared<test_support::AlwaysCancelled>("stop now"));
        const std::string error = errorOf(c.work);
        resetCancellationHandler(nullptr);
        EXPECT_EQ(error, c.error);
    }
}

TEST(ManyPartInputTest, MoleculesOfRecursiveSmartsCountAgainstTheCallMemory)
{
    // A few thousand one-atom fragments hold little in arrays but some kilobytes each in
    // molecule objects: the text of 20 KB must not take megabytes past the bound.
    const std::string recursive = "[$(C)" + repeated("&$(C)", 4000) + "]";
    {
        QueryMolecule query;
        EXPECT_EQ(errorOf([&] { loadSmarts(recursive, query); }), "");
    }
    ScopedArrayMemoryLimit limit(ArrayMemory::held() + (4 << 20));
    QueryMolecule query;
    const std::string error = errorOf([&] { loadSmarts(recursive, query); });
    EXPECT_NE(error.find("would take the memory of this call past its limit"), std::string::npos) << error;
}
