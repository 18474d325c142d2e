// Reaction substructure and exact matching and reaction fingerprints, one core, on reactions
// paired from the shared drug-like set: records 3k, 3k + 1 and 3k + 2 make "A.B>>C". Queries
// are a piece of A >> a piece of C, written from the aromatized molecules and read as
// reaction SMARTS, then transposed as the cartridge does (a piece that cuts an aromatic ring
// loses its aromaticity through SMILES, so not every query is found in its own reaction).
// Matchers run as the cartridge runs them: highlighting and the SMARTS map-number check on.
// Items are matcher runs (matcher built, query set, find) or fingerprints; "found" counts
// the matches of one pass.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/array.h"
#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "base/file_scanner.h"
#include "base/gzip_scanner.h"
#include "base/string_output.h"
#include "bench_support.h"
#include "formats/reaction_smiles_loader.h"
#include "formats/smiles_saver.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "reaction/query_reaction.h"
#include "reaction/reaction.h"
#include "reaction/reaction_atom_neighbourhood_counters.h"
#include "reaction/reaction_exact_matcher.h"
#include "reaction/reaction_fingerprint_builder.h"
#include "reaction/reaction_substructure_matcher.h"

using namespace velmor;

namespace
{
    constexpr int TARGETS = 500;
    constexpr int QUERIES = 50;

    struct Set
    {
        std::vector<std::string> texts;
        std::vector<std::unique_ptr<Reaction>> targets;
        // Query i was cut from target i.
        std::vector<std::unique_ptr<QueryReaction>> queries;
        std::vector<std::unique_ptr<ReactionAtomNeighbourhoodCounters>> targetCounters;
        std::vector<std::unique_ptr<ReactionAtomNeighbourhoodCounters>> queryCounters;
    };

    bool match(const Set& data, int query, int target, bool counters)
    {
        ReactionSubstructureMatcher matcher(*data.targets[target]);
        matcher.highlight_match = true;
        matcher.smarts_aam_check = true;
        matcher.setQuery(*data.queries[query]);
        if (counters)
            matcher.setNeiCounters(data.queryCounters[query].get(), data.targetCounters[target].get());
        return matcher.find();
    }

    std::unique_ptr<Reaction> loadReaction(const std::string& text)
    {
        auto rxn = std::make_unique<Reaction>();
        BufferScanner scanner(text.c_str());
        RSmilesLoader(scanner).loadReaction(*rxn);
        rxn->aromatize(AromaticityOptions());
        return rxn;
    }

    // A breadth-first piece of at most `size` atoms from `start`, as SMILES.
    std::string pieceSmiles(Molecule& mol, int start, int size)
    {
        Array<int> atoms;
        std::vector<char> taken(mol.vertexEnd(), 0);
        atoms.push(start);
        taken[start] = 1;
        for (int i = 0; i < atoms.size() && atoms.size() < size; i++)
        {
            const Vertex& vertex = mol.getVertex(atoms[i]);
            for (int k = vertex.neiBegin(); k != vertex.neiEnd() && atoms.size() < size; k = vertex.neiNext(k))
                if (!taken[vertex.neiVertex(k)])
                {
                    taken[vertex.neiVertex(k)] = 1;
                    atoms.push(vertex.neiVertex(k));
                }
        }
        Molecule piece;
        piece.makeSubmolecule(mol, atoms, nullptr, 0);
        std::string text;
        StringOutput out(text);
        SmilesSaver(out).saveMolecule(piece);
        return text;
    }

    std::unique_ptr<QueryReaction> cutQuery(Reaction& rxn, int seed)
    {
        const int a = rxn.reactantBegin();
        const int c = rxn.productBegin();
        Molecule& first = rxn.getMolecule(a);
        Molecule& last = rxn.getMolecule(c);
        if (first.vertexCount() == 0 || last.vertexCount() == 0)
            return nullptr;
        const std::string text = pieceSmiles(first, seed % first.vertexCount(), 4 + seed % 5) + ">>" +
                                 pieceSmiles(last, (seed / 3) % last.vertexCount(), 3 + seed % 4);
        QueryReaction read;
        BufferScanner scanner(text.c_str());
        RSmilesLoader loader(scanner);
        loader.smarts_mode = true;
        loader.loadQueryReaction(read);
        auto transposed = std::make_unique<QueryReaction>();
        transposed->makeTransposedForSubstructure(read);
        return transposed;
    }

    const Set& set()
    {
        static Set loaded;
        if (!loaded.targets.empty())
            return loaded;
        FileScanner file("%s", bench_support::sharedData("znp.50k.smi.gz").c_str());
        GZipScanner scanner(file);
        Array<char> line;
        std::vector<std::string> records;
        while (!scanner.isEOF() && static_cast<int>(loaded.targets.size()) < TARGETS)
        {
            scanner.readLine(line, true);
            std::string smiles(line.ptr());
            smiles.resize(smiles.find_first_of(" \t") == std::string::npos ? smiles.size()
                                                                            : smiles.find_first_of(" \t"));
            records.push_back(smiles);
            if (records.size() < 3)
                continue;
            const std::string text = records[0] + "." + records[1] + ">>" + records[2];
            records.clear();
            // Only reactions that load and yield a query, so every pass does the same work.
            try
            {
                std::unique_ptr<Reaction> rxn = loadReaction(text);
                std::unique_ptr<QueryReaction> query;
                if (static_cast<int>(loaded.queries.size()) < QUERIES)
                {
                    query = cutQuery(*rxn, static_cast<int>(loaded.targets.size()));
                    if (query == nullptr)
                        continue;
                }
                loaded.texts.push_back(text);
                loaded.targets.push_back(std::move(rxn));
                if (query != nullptr)
                    loaded.queries.push_back(std::move(query));
            }
            catch (const Exception&)
            {
            }
        }
        for (auto& target : loaded.targets)
        {
            loaded.targetCounters.push_back(std::make_unique<ReactionAtomNeighbourhoodCounters>());
            loaded.targetCounters.back()->calculate(*target);
        }
        for (auto& query : loaded.queries)
        {
            loaded.queryCounters.push_back(std::make_unique<ReactionAtomNeighbourhoodCounters>());
            loaded.queryCounters.back()->calculate(*query);
        }
        return loaded;
    }
}

// Each query against the reaction it was cut from; argument 1: with neighbourhood counters.
static void BM_ReactionSubstructureOwnTarget(benchmark::State& state)
{
    const Set& data = set();
    const bool counters = state.range(0) != 0;
    int found = 0;
    for (auto _ : state)
    {
        found = 0;
        for (size_t i = 0; i < data.queries.size(); i++)
            found += match(data, static_cast<int>(i), static_cast<int>(i), counters) ? 1 : 0;
    }
    state.counters["found"] = found;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(data.queries.size()));
}
BENCHMARK(BM_ReactionSubstructureOwnTarget)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Every query against every target, unscreened: mostly searches that fail.
static void BM_ReactionSubstructureScan(benchmark::State& state)
{
    const Set& data = set();
    const bool counters = state.range(0) != 0;
    int found = 0;
    for (auto _ : state)
    {
        found = 0;
        for (size_t q = 0; q < data.queries.size(); q++)
            for (size_t t = 0; t < data.targets.size(); t++)
                found += match(data, static_cast<int>(q), static_cast<int>(t), counters) ? 1 : 0;
    }
    state.counters["found"] = found;
    state.SetItemsProcessed(state.iterations() *
                            static_cast<int64_t>(data.queries.size() * data.targets.size()));
}
BENCHMARK(BM_ReactionSubstructureScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Each target against a fresh reading of its own text.
static void BM_ReactionExactSelf(benchmark::State& state)
{
    const Set& data = set();
    std::vector<std::unique_ptr<Reaction>> copies;
    for (const std::string& text : data.texts)
        copies.push_back(loadReaction(text));
    int found = 0;
    for (auto _ : state)
    {
        found = 0;
        for (size_t i = 0; i < copies.size(); i++)
        {
            ReactionExactMatcher matcher(*copies[i], *data.targets[i]);
            matcher.flags = ReactionExactMatcher::CONDITION_ALL;
            found += matcher.find() ? 1 : 0;
        }
    }
    state.counters["found"] = found;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(copies.size()));
}
BENCHMARK(BM_ReactionExactSelf)->Unit(benchmark::kMillisecond);

// The screening ("sub") fingerprint of every target with the index's part sizes.
static void BM_ReactionFingerprintSub(benchmark::State& state)
{
    const Set& data = set();
    MoleculeFingerprintParameters parameters;
    parameters.ext = true;
    parameters.similarity_type = SimilarityType::SIM;
    parameters.ord_qwords = 25;
    parameters.any_qwords = 15;
    parameters.tau_qwords = 10;
    parameters.sim_qwords = 8;
    for (auto _ : state)
        for (const auto& target : data.targets)
        {
            ReactionFingerprintBuilder builder(*target, parameters);
            builder.parseFingerprintType("sub", false);
            builder.process();
            benchmark::DoNotOptimize(builder.get()[0]);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(data.targets.size()));
}
BENCHMARK(BM_ReactionFingerprintSub)->Unit(benchmark::kMillisecond);
