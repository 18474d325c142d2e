// Molecule fingerprint speed on drug-like molecules (the ZINC 50k file), one core: the
// full index fingerprint of every record, and the "sub" and "sim" fingerprints alone.
// Parameters are the cartridge's usual sizes (ord 25, any 15, tau 10, sim 8 words, ext on).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_support.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "search/molecule_fingerprint_builder.h"

using namespace velmor;

namespace
{
    const std::vector<std::unique_ptr<Molecule>>& molecules()
    {
        static std::vector<std::unique_ptr<Molecule>> set = bench_support::loadDrugLikeSet([](Molecule& mol) {
            AromaticityOptions options;
            mol.aromatize(options);
        });
        return set;
    }

    MoleculeFingerprintParameters indexParameters(SimilarityType type)
    {
        MoleculeFingerprintParameters p;
        p.ext = true;
        p.similarity_type = type;
        p.ord_qwords = 25;
        p.any_qwords = 15;
        p.tau_qwords = 10;
        p.sim_qwords = 8;
        return p;
    }

    void fingerprints(benchmark::State& state, const char* type, SimilarityType similarity)
    {
        const auto& set = molecules();
        const MoleculeFingerprintParameters parameters = indexParameters(similarity);
        int64_t count = 0;
        unsigned checksum = 0;
        for (auto _ : state)
        {
            for (const auto& mol : set)
            {
                MoleculeFingerprintBuilder builder(*mol, parameters);
                builder.parseFingerprintType(type, false);
                builder.process();
                checksum += builder.get()[parameters.fingerprintSize() / 2];
            }
            count += static_cast<int64_t>(set.size());
        }
        benchmark::DoNotOptimize(checksum);
        state.SetItemsProcessed(count);
    }

    void BM_FingerprintFull(benchmark::State& state)
    {
        fingerprints(state, "full", SimilarityType::SIM);
    }
    void BM_FingerprintFullEcfp4(benchmark::State& state)
    {
        fingerprints(state, "full", SimilarityType::ECFP4);
    }
    void BM_FingerprintSub(benchmark::State& state)
    {
        fingerprints(state, "sub", SimilarityType::SIM);
    }
    void BM_FingerprintSim(benchmark::State& state)
    {
        fingerprints(state, "sim", SimilarityType::SIM);
    }
}

BENCHMARK(BM_FingerprintFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FingerprintFullEcfp4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FingerprintSub)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FingerprintSim)->Unit(benchmark::kMillisecond);
