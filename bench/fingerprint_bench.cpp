// Molecule fingerprint speed on drug-like molecules (the ZINC 50k file), one core: the
// full index fingerprint of every record, and the "sub" and "sim" fingerprints alone.
// Parameters are the cartridge's usual sizes (ord 25, any 15, tau 10, sim 8 words, ext on).
// The fresh cases time the record-preparation path on molecules read anew each time (load,
// aromatize, full fingerprint), and that path without the fingerprint, whose difference is
// the fingerprint's cost on molecules whose lazily built tables are still cold.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "bench_support.h"
#include "formats/smiles_loader.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "search/molecule_fingerprint_builder.h"

using namespace velmor;

namespace
{
    // Aromatized once and shared by the benchmarks that call fingerprints(). Tables a molecule
    // builds lazily stay with it, so later passes run on warm molecules, unlike freshRecords.
    const std::vector<std::unique_ptr<Molecule>>& molecules()
    {
        static std::vector<std::unique_ptr<Molecule>> set = bench_support::loadDrugLikeSet([](Molecule& mol) {
            AromaticityOptions options;
            mol.aromatize(options);
        });
        return set;
    }

    // Only the similarity type varies; the sizes are fixed at 25 + 15 + 10 + 8 = 58 words, so
    // results for different types compare fingerprints of the same configured sizes.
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

    // The type text picks which parts are built, and the similarity type how the similarity part
    // is made. One iteration covers the whole set.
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
                // The parts have to be chosen before process(), which builds them.
                builder.parseFingerprintType(type, false);
                builder.process();
                // Reading one byte from the middle makes the result used at next to no cost. The
                // sum is unsigned, so it may wrap without harm.
                checksum += builder.get()[parameters.fingerprintSize() / 2];
            }
            count += static_cast<int64_t>(set.size());
        }
        benchmark::DoNotOptimize(checksum);
        state.SetItemsProcessed(count);
    }

    const std::vector<std::string>& smilesTexts()
    {
        static std::vector<std::string> set = bench_support::drugLikeSmiles();
        return set;
    }

    // Runs the path from text to fingerprint, or stops after aromatizing when fingerprint is
    // false. Both variants do the same work up to that point, so subtracting their times leaves
    // the fingerprint's cost.
    void freshRecords(benchmark::State& state, bool fingerprint)
    {
        const auto& texts = smilesTexts();
        const MoleculeFingerprintParameters parameters = indexParameters(SimilarityType::SIM);
        int64_t count = 0;
        unsigned checksum = 0;
        for (auto _ : state)
        {
            for (const std::string& text : texts)
            {
                // Declared inside the loop so that no table survives from one record or pass to
                // the next.
                Molecule mol;
                try
                {
                    BufferScanner input(text.c_str());
                    SmilesLoader(input).loadMolecule(mol);
                    AromaticityOptions options;
                    mol.aromatize(options);
                }
                catch (const Exception&)
                {
                    // A record that cannot be read is not counted as an item, though the time
                    // spent on it remains in the measurement.
                    continue;
                }
                count++;
                if (!fingerprint)
                {
                    // Stands in for the fingerprint byte, so that the loaded molecule is used in
                    // this variant too.
                    checksum += static_cast<unsigned>(mol.vertexCount());
                    continue;
                }
                MoleculeFingerprintBuilder builder(mol, parameters);
                builder.parseFingerprintType("full", false);
                builder.process();
                checksum += builder.get()[parameters.fingerprintSize() / 2];
            }
        }
        benchmark::DoNotOptimize(checksum);
        state.SetItemsProcessed(count);
    }

    void BM_FingerprintFull(benchmark::State& state)
    {
        fingerprints(state, "full", SimilarityType::SIM);
    }
    // Differs from BM_FingerprintFull in the similarity type alone, so the gap between the two is
    // the cost of that choice.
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
    void BM_FingerprintFreshFull(benchmark::State& state)
    {
        freshRecords(state, true);
    }
    void BM_FingerprintFreshLoadOnly(benchmark::State& state)
    {
        freshRecords(state, false);
    }
}

// Milliseconds suit these cases because one iteration is a pass over the whole set, not a single
// molecule.
BENCHMARK(BM_FingerprintFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FingerprintFullEcfp4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FingerprintSub)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FingerprintSim)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FingerprintFreshFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FingerprintFreshLoadOnly)->Unit(benchmark::kMillisecond);
