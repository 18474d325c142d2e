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

#include "bench_support.h"
#include "core_bench_config.h"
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
            const char* limit = std::getenv("ZOLTA_BENCH_RECORDS");
            return bench_support::drugLikeSmiles(limit != nullptr ? std::strtoul(limit, nullptr, 10)
                                                                  : static_cast<size_t>(-1));
        }();
        return set;
    }

    // A session bound to its own context with the cartridge's usual fingerprint sizes.
    struct Session
    {
        Session() : context(1)
        {
            core.bindContexts(&context, nullptr, nullptr);
            bench_support::configureCartridgeDefaults(core);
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
        session.core.setSkipFingerprint(skipFingerprint);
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

    // One large valid record, as an insert into an indexed table prepares it: a chain,
    // a chain of benzene rings joined para to para, and a branch nest, of about the
    // argument's atoms. The time per atom should stay flat across the sizes (a
    // 100,000-atom record well under 10 s).
    std::string largeRecord(int kind, int64_t atoms)
    {
        std::string text;
        if (kind == 0)
            text.assign(static_cast<size_t>(atoms), 'C');
        else if (kind == 1)
            for (int64_t i = 0; i < atoms / 6; i++)
                text += "c1ccc(cc1)";
        else
        {
            text = "C";
            for (int64_t i = 0; i < atoms / 2; i++)
                text += "(C";
            text.append(static_cast<size_t>(atoms / 2), ')');
        }
        return text;
    }

    void BM_PrepareLargeRecord(benchmark::State& state)
    {
        const std::string text = largeRecord(static_cast<int>(state.range(0)), state.range(1));
        Session session;
        unsigned checksum = 0;
        for (auto _ : state)
        {
            session.context.compressionDictionary().reset();
            session.core.indexBegin();
            session.core.setIndexRecordData(0, text.data(), static_cast<int>(text.size()));
            if (session.core.pexalIndexProcessSingleRecord() == 1)
            {
                const char* cmf = nullptr;
                int length = 0;
                session.core.pexalIndexReadPreparedMolecule(nullptr, &cmf, &length, nullptr, nullptr, nullptr,
                                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
                checksum += static_cast<unsigned>(length);
            }
            session.core.indexEnd();
        }
        benchmark::DoNotOptimize(checksum);
        state.SetItemsProcessed(state.iterations() * state.range(1));
    }
}

BENCHMARK(BM_PrepareSerial)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrepareSerialWithoutFingerprint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrepareWorkers)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
// Kind (0 chain, 1 para-linked benzene rings, 2 branch nest) and atoms.
BENCHMARK(BM_PrepareLargeRecord)
    ->ArgsProduct({{0, 1, 2}, {10000, 100000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
