// Index record preparation speed of the core on drug-like molecules (the ZINC 50k file):
// load, aromatize, hash, fingerprint, compact form, gross formula, counted elements and
// mass of every record, one record at a time and on 2 worker threads; and the same one at
// a time without the fingerprint, to show its share. Real time, as the workers' time is
// not the calling thread's. ZOLTA_BENCH_RECORDS=n keeps the first n records only, for runs
// under callgrind.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/file_scanner.h"
#include "base/gzip_scanner.h"
#include "bench_support.h"
#include "formats/lzw_dict.h"
#include "zolta_context.h"
#include "zolta_core.h"

using namespace velmor;
using namespace zolta;

namespace
{
    const std::vector<std::string>& texts()
    {
        static std::vector<std::string> set = [] {
            std::vector<std::string> lines;
            const char* limit = std::getenv("ZOLTA_BENCH_RECORDS");
            const size_t records = limit != nullptr ? std::strtoul(limit, nullptr, 10) : static_cast<size_t>(-1);
            FileScanner file("%s", bench_support::sharedData("znp.50k.smi.gz").c_str());
            GZipScanner scanner(file);
            Array<char> line;
            while (!scanner.isEOF() && lines.size() < records)
            {
                scanner.readLine(line, true);
                std::string smiles(line.ptr());
                const size_t blank = smiles.find_first_of(" \t");
                if (blank != std::string::npos)
                    smiles.resize(blank);
                lines.push_back(smiles);
            }
            return lines;
        }();
        return set;
    }

    // A session bound to its own context with the cartridge's usual fingerprint sizes.
    struct Session
    {
        Session() : context(1)
        {
            core.bound_context = &context;
            const char* flags[] = {"treat-x-as-pseudoatom",
                                   "ignore-closing-bond-direction-mismatch",
                                   "ignore-stereocenter-errors",
                                   "stereochemistry-bidirectional-mode",
                                   "stereochemistry-detect-haworth-projection",
                                   "ignore-cistrans-errors",
                                   "allow-non-unique-dearomatization",
                                   "zero-unknown-aromatic-hydrogens",
                                   "ignore-bad-valence",
                                   "reject-invalid-structures"};
            for (const char* flag : flags)
                core.setConfigInt(flag, 0);
            core.setConfigInt("FP_ORD_SIZE", 25);
            core.setConfigInt("FP_ANY_SIZE", 15);
            core.setConfigInt("FP_TAU_SIZE", 10);
            core.setConfigInt("FP_SIM_SIZE", 8);
        }

        ZoltaContext context;
        ZoltaCore core;
    };

    struct Feed
    {
        ZoltaCore* core;
        const std::vector<std::string>* texts;
        size_t next;
        int64_t prepared;
        unsigned checksum;
    };

    int getNext(void* context)
    {
        Feed& feed = *static_cast<Feed*>(context);
        if (feed.next >= feed.texts->size())
            return 0;
        const std::string& text = (*feed.texts)[feed.next];
        feed.core->setIndexRecordData(static_cast<int>(feed.next), text.data(), static_cast<int>(text.size()));
        feed.next++;
        return 1;
    }

    void processResult(void* context)
    {
        Feed& feed = *static_cast<Feed*>(context);
        const char* cmf = nullptr;
        int length = 0;
        feed.core->pexalIndexReadPreparedMolecule(nullptr, &cmf, &length, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr);
        feed.checksum += static_cast<unsigned>(length);
        feed.prepared++;
    }

    void processError(int, void*)
    {
    }

    void serial(benchmark::State& state, bool skipFingerprint)
    {
        const auto& set = texts();
        Session session;
        session.core.skip_fingerprint = skipFingerprint;
        int64_t count = 0;
        unsigned checksum = 0;
        for (auto _ : state)
        {
            session.context.compressionDictionary().reset();
            session.core.indexBegin();
            for (size_t i = 0; i < set.size(); i++)
            {
                session.core.setIndexRecordData(static_cast<int>(i), set[i].data(), static_cast<int>(set[i].size()));
                if (session.core.pexalIndexProcessSingleRecord() == 1)
                {
                    const char* cmf = nullptr;
                    int length = 0;
                    session.core.pexalIndexReadPreparedMolecule(nullptr, &cmf, &length, nullptr, nullptr, nullptr,
                                                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
                    checksum += static_cast<unsigned>(length);
                }
            }
            session.core.indexEnd();
            count += static_cast<int64_t>(set.size());
        }
        benchmark::DoNotOptimize(checksum);
        state.SetItemsProcessed(count);
    }

    void parallel(benchmark::State& state, int workers)
    {
        const auto& set = texts();
        Session session;
        session.core.setConfigInt("nthreads", workers);
        int64_t count = 0;
        unsigned checksum = 0;
        for (auto _ : state)
        {
            session.context.compressionDictionary().reset();
            session.core.indexBegin();
            Feed feed{&session.core, &set, 0, 0, 0};
            session.core.indexProcess(false, getNext, processResult, processError, &feed);
            session.core.indexEnd();
            checksum += feed.checksum;
            count += static_cast<int64_t>(set.size());
        }
        benchmark::DoNotOptimize(checksum);
        state.SetItemsProcessed(count);
    }

    void BM_PrepareSerial(benchmark::State& state)
    {
        serial(state, false);
    }

    void BM_PrepareSerialWithoutFingerprint(benchmark::State& state)
    {
        serial(state, true);
    }

    void BM_PrepareWorkers(benchmark::State& state)
    {
        parallel(state, static_cast<int>(state.range(0)));
    }
}

BENCHMARK(BM_PrepareSerial)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrepareSerialWithoutFingerprint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrepareWorkers)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
