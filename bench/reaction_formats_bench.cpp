// Reaction SMILES and Rxnfile reading and writing on reactions built from the drug-like set
// (the ZINC 50k file: molecule i and i + 1 as reactant and product, every third with an
// agent), one core.

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "base/file_scanner.h"
#include "base/gzip_scanner.h"
#include "base/string_output.h"
#include "bench_support.h"
#include "formats/reaction_smiles_loader.h"
#include "formats/reaction_smiles_saver.h"
#include "formats/rxnfile_loader.h"
#include "formats/rxnfile_saver.h"
#include "reaction/reaction.h"

using namespace velmor;

namespace
{
    // Measures loading and saving of the same reactions as SMILES and as rxnfiles. The data is
    // derived in a chain: reactionTexts() pairs records into SMILES, reactions() parses them into
    // objects, and rxnfiles() saves those objects as text. Each stage is cached in a
    // function-local static that is filled while it is empty. The benchmarks fetch their stage
    // before the state loop, so preparation stays outside the timing, and each pass handles the
    // whole set. The saving benchmarks share the objects of reactions(), while the loading ones
    // parse into one local Reaction.
    constexpr int REACTIONS = 1000;

    const std::vector<std::string>& reactionTexts()
    {
        static std::vector<std::string> texts;
        if (texts.empty())
        {
            FileScanner file("%s", bench_support::sharedData("znp.50k.smi.gz").c_str());
            GZipScanner scanner(file);
            std::vector<std::string> smiles;
            Array<char> line;
            // The <= admits one record more than REACTIONS, because n records give n - 1
            // neighbouring pairs: 1001 lines make at most 1000 reactions.
            while (!scanner.isEOF() && static_cast<int>(smiles.size()) <= REACTIONS)
            {
                scanner.readLine(line, true);
                std::string text(line.ptr());
                // Cuts off what follows the SMILES; with no blank or tab, find_first_of returns
                // npos and substr keeps the whole line.
                smiles.push_back(text.substr(0, text.find_first_of(" \t")));
            }
            for (size_t i = 0; i + 1 < smiles.size(); i++)
            {
                // The agent slot between the two > signs is filled for i = 0, 3, 6 and so on: i =
                // 0 gives smiles[0]>O>smiles[1], i = 1 gives smiles[1]>>smiles[2].
                const std::string text = smiles[i] + ">" + (i % 3 == 0 ? "O" : "") + ">" + smiles[i + 1];
                // Keep only reactions that load, so every iteration does the same work.
                try
                {
                    BufferScanner scanner(text.c_str());
                    Reaction rxn;
                    RSmilesLoader(scanner).loadReaction(rxn);
                    texts.push_back(text);
                }
                catch (Exception&)
                {
                }
            }
        }
        return texts;
    }

    std::vector<std::unique_ptr<Reaction>>& reactions()
    {
        static std::vector<std::unique_ptr<Reaction>> loaded;
        if (loaded.empty())
            for (const std::string& text : reactionTexts())
            {
                BufferScanner scanner(text.c_str());
                // The empty Reaction enters the vector first and is then filled in place through
                // back(); holding it by pointer keeps its address fixed when the vector grows.
                loaded.push_back(std::make_unique<Reaction>());
                RSmilesLoader(scanner).loadReaction(*loaded.back());
            }
        return loaded;
    }

    std::vector<std::string>& rxnfiles()
    {
        static std::vector<std::string> files;
        if (files.empty())
            for (auto& rxn : reactions())
            {
                std::string text;
                StringOutput out(text);
                RxnfileSaver saver(out);
                saver.omit_date = true;
                try
                {
                    saver.saveReaction(*rxn);
                    // Reached only when saveReaction did not throw, so this list can be shorter
                    // than reactions() and the indices of the two need not match.
                    files.push_back(text);
                }
                catch (Exception&)
                {
                }
            }
        return files;
    }
}

static void BM_ReactionSmilesLoad(benchmark::State& state)
{
    const std::vector<std::string>& texts = reactionTexts();
    Reaction rxn;
    for (auto _ : state)
        for (const std::string& text : texts)
        {
            BufferScanner scanner(text.c_str());
            RSmilesLoader(scanner).loadReaction(rxn);
            benchmark::DoNotOptimize(rxn.count());
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_ReactionSmilesLoad)->Unit(benchmark::kMillisecond);

static void BM_ReactionSmilesSave(benchmark::State& state)
{
    std::vector<std::unique_ptr<Reaction>>& all = reactions();
    std::string text;
    for (auto _ : state)
        for (auto& rxn : all)
        {
            // Cleared per reaction so that size() covers one text; the string itself lives outside
            // the loop so its buffer can be reused.
            text.clear();
            StringOutput out(text);
            RSmilesSaver(out).saveReaction(*rxn);
            benchmark::DoNotOptimize(text.size());
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(all.size()));
}
BENCHMARK(BM_ReactionSmilesSave)->Unit(benchmark::kMillisecond);

static void BM_RxnfileSave(benchmark::State& state)
{
    std::vector<std::unique_ptr<Reaction>>& all = reactions();
    std::string text;
    for (auto _ : state)
        for (auto& rxn : all)
        {
            text.clear();
            StringOutput out(text);
            RxnfileSaver saver(out);
            // Same setting as in rxnfiles(), so the text timed here is written under the same
            // option as the text BM_RxnfileLoad reads.
            saver.omit_date = true;
            try
            {
                saver.saveReaction(*rxn);
            }
            catch (Exception&)
            {
            }
            benchmark::DoNotOptimize(text.size());
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(all.size()));
}
BENCHMARK(BM_RxnfileSave)->Unit(benchmark::kMillisecond);

static void BM_RxnfileLoad(benchmark::State& state)
{
    std::vector<std::string>& files = rxnfiles();
    Reaction rxn;
    for (auto _ : state)
        for (const std::string& text : files)
        {
            BufferScanner scanner(text.data(), static_cast<int>(text.size()));
            RxnfileLoader(scanner).loadReaction(rxn);
            benchmark::DoNotOptimize(rxn.count());
        }
    // Counts files rather than reactions(), since rxnfiles() leaves out reactions whose saving
    // threw.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}
BENCHMARK(BM_RxnfileLoad)->Unit(benchmark::kMillisecond);
