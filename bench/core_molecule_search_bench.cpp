// Molecule search speed of the core on stored targets: the drug-like molecules of the ZINC
// 50k file prepared as index records (compact forms with the shared dictionary), then
// matched one by one as an index scan does. The single-query benchmarks match the first
// 10,000 records against one substructure, exact or similarity query; the query-set ones
// replay an index scan for every query of a shared set: the records that pass the query's
// fingerprint screen are matched, so that items are candidates, as the scan sees them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/array.h"
#include "base/bit_array.h"
#include "base/file_scanner.h"
#include "base/gzip_scanner.h"
#include "bench_support.h"
#include "core_bench_config.h"
#include "pexal_context.h"
#include "zolta_context.h"
#include "zolta_core.h"

using namespace velmor;
using namespace zolta;

namespace
{
    // Records matched by the single-query benchmarks; the query sets see every record.
    constexpr size_t RECORDS = 10000;
    constexpr size_t ALL_RECORDS = static_cast<size_t>(-1);

    struct Session
    {
        Session() : context(1), pexal(context)
        {
            core.bindContexts(&context, &pexal, nullptr);
            bench_support::configureCartridgeDefaults(core);
            core.setConfigInt("timeout", 0);
            _prepare();
        }

        void _prepare()
        {
            core.indexBegin();
            for (const std::string& smiles : bench_support::drugLikeSmiles())
            {
                core.setIndexRecordData(static_cast<int>(records.size()), smiles.data(),
                                        static_cast<int>(smiles.size()));
                if (core.pexalIndexProcessSingleRecord() != 1)
                    continue;
                const char* cmf = nullptr;
                int length = 0;
                const char* fingerprint = nullptr;
                int fingerprintLength = 0;
                core.pexalIndexReadPreparedMolecule(nullptr, &cmf, &length, nullptr, nullptr, nullptr, nullptr,
                                                    &fingerprint, &fingerprintLength, nullptr, nullptr, nullptr);
                records.emplace_back(cmf, static_cast<size_t>(length));
                fingerprints.emplace_back(fingerprint, static_cast<size_t>(fingerprintLength));
                texts.push_back(smiles);
            }
            core.indexEnd();
        }

        ZoltaContext context;
        PexalContext pexal;
        ZoltaCore core;
        std::vector<std::string> records;
        std::vector<std::string> fingerprints;
        std::vector<std::string> texts;
    };

    Session& session()
    {
        static Session instance;
        return instance;
    }

    // Matches every stored record against the query set up last; gives the matches found.
    int matchStored(benchmark::State& state, Session& s)
    {
        int64_t count = 0;
        int found = 0;
        for (auto _ : state)
        {
            for (size_t i = 0; i < RECORDS && i < s.records.size(); i++)
                found += s.core.pexalMatchTargetBinary(s.records[i].data(), static_cast<int>(s.records[i].size()),
                                                        nullptr, 0);
            count += static_cast<int64_t>(std::min(RECORDS, s.records.size()));
        }
        benchmark::DoNotOptimize(found);
        state.SetItemsProcessed(count);
        return found;
    }

    void run(benchmark::State& state, const char* type, const char* query, const char* options)
    {
        Session& s = session();
        s.core.pexalSetupMatch(type, query, options);
        const int found = matchStored(state, s);
        state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    }

    // One query of a set with the records that pass its screen: every query bit is set in
    // the record's fingerprint.
    struct ScreenedQuery
    {
        std::string smiles;
        std::vector<int> candidates;
    };

    bool passesScreen(const char* query, int length, const std::string& target)
    {
        const int size = std::min(length, static_cast<int>(target.size()));
        return bitTestOnes(query, target.data(), size);
    }

    // The first field of every line of a shared query set (plain or gzip), screened over the
    // first records of the session; queries the core cannot read are left out, as a scan
    // with them would end in an error.
    std::vector<ScreenedQuery> screenQuerySet(Session& s, const char* name, size_t records)
    {
        const std::string path = bench_support::sharedData(name);
        FileScanner file("%s", path.c_str());
        std::unique_ptr<GZipScanner> gzip;
        Scanner* input = &file;
        if (GZipScanner::startsWithMagic(file))
        {
            gzip = std::make_unique<GZipScanner>(file);
            input = gzip.get();
        }
        std::vector<ScreenedQuery> set;
        Array<char> line;
        while (!input->isEOF())
        {
            input->readLine(line, true);
            const std::string smiles = bench_support::querySmiles(line.ptr());
            if (smiles.empty())
                continue;
            const char* bytes = nullptr;
            int length = 0;
            try
            {
                s.core.pexalSetupMatch("SUB", smiles.c_str(), "");
                s.core.pexalGetQueryFingerprint(bytes, length);
            }
            catch (const Exception&)
            {
                continue;
            }
            ScreenedQuery query;
            query.smiles = smiles;
            for (size_t i = 0; i < records && i < s.fingerprints.size(); i++)
                if (passesScreen(bytes, length, s.fingerprints[i]))
                    query.candidates.push_back(static_cast<int>(i));
            set.push_back(std::move(query));
        }
        return set;
    }

    // The scan of every query of the set over its candidates; the query set-up is not
    // timed: items are candidates matched.
    void runQuerySet(benchmark::State& state, const std::vector<ScreenedQuery>& set)
    {
        Session& s = session();
        int64_t candidates = 0;
        int64_t hits = 0;
        for (auto _ : state)
        {
            hits = 0;
            for (const ScreenedQuery& query : set)
            {
                state.PauseTiming();
                s.core.pexalSetupMatch("SUB", query.smiles.c_str(), "");
                state.ResumeTiming();
                for (const int i : query.candidates)
                {
                    const std::string& record = s.records[static_cast<size_t>(i)];
                    if (s.core.pexalMatchTargetBinary(record.data(), static_cast<int>(record.size()), nullptr, 0) ==
                        1)
                        hits++;
                }
                candidates += static_cast<int64_t>(query.candidates.size());
            }
        }
        int64_t perPass = 0;
        for (const ScreenedQuery& query : set)
            perPass += static_cast<int64_t>(query.candidates.size());
        state.SetItemsProcessed(candidates);
        state.counters["queries"] = static_cast<double>(set.size());
        state.counters["candidates"] = static_cast<double>(perPass);
        state.counters["hits"] = static_cast<double>(hits);
    }

    void BM_ScanFragments(benchmark::State& state)
    {
        static const std::vector<ScreenedQuery> set = screenQuerySet(session(), "zinc.frags.500.q.smi", ALL_RECORDS);
        runQuerySet(state, set);
    }

    void BM_ScanLeads(benchmark::State& state)
    {
        static const std::vector<ScreenedQuery> set = screenQuerySet(session(), "zinc.leads.500.q.smi", ALL_RECORDS);
        runQuerySet(state, set);
    }

    // The small pieces pass the screen of about half of the records: the first records
    // alone keep a pass within seconds.
    void BM_ScanPubchemPieces(benchmark::State& state)
    {
        static const std::vector<ScreenedQuery> set = screenQuerySet(session(), "pubchem.pieces.823.smi.gz", RECORDS);
        runQuerySet(state, set);
    }

    void BM_StoredSubstructureBenzene(benchmark::State& state)
    {
        run(state, "SUB", "c1ccccc1", "");
    }

    void BM_StoredSubstructureAmide(benchmark::State& state)
    {
        run(state, "SUB", "NC(=O)c1ccccc1", "");
    }

    void BM_StoredSmarts(benchmark::State& state)
    {
        run(state, "SMARTS", "[#7;R]~[#6](=O)", "");
    }

    void BM_StoredExact(benchmark::State& state)
    {
        run(state, "EXACT", session().texts[17].c_str(), "");
    }

    void BM_StoredSimilarity(benchmark::State& state)
    {
        Session& s = session();
        s.core.pexalSetupMatch("SIM", s.texts[17].c_str(), "");
        s.core.pexalSimilaritySetMinMaxBounds(0.5f, 1.0f);
        matchStored(state, s);
    }
}

BENCHMARK(BM_StoredSubstructureBenzene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoredSubstructureAmide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoredSmarts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoredExact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoredSimilarity)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanFragments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanLeads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanPubchemPieces)->Unit(benchmark::kMillisecond);
