// CMF records of the shared drug-like set (aromatized, as the index stores them), one LZW
// dictionary for all of them: saves per second and loads per second, with the bytes per
// compressed and plain record reported beside the SMILES length. Target: 100,000 saves and
// 100,000 loads per second on one core.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/array.h"
#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "base/string_output.h"
#include "bench_support.h"
#include "formats/cmf_loader.h"
#include "formats/cmf_saver.h"
#include "formats/lzw_dict.h"
#include "formats/smiles_saver.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    // Keeps the molecules, their compressed records and the dictionary those records were written
    // with, together with average sizes for the report. The set is filled once, on first use, and
    // shared by the benchmarks. Loading reads the stored records through the set's dictionary,
    // while the two save benchmarks encode the molecules again, one with a separate dictionary and
    // one with none. The dictionary and the records belong together: neither can be replaced
    // without the other.
    struct CmfSet
    {
        std::vector<std::unique_ptr<Molecule>> molecules;
        LzwDict dict;
        std::vector<std::unique_ptr<Array<char>>> records;
        double smilesLength = 0;
        double compressedBytes = 0;
        double plainBytes = 0;
    };

    CmfSet& cmfSet()
    {
        static CmfSet set;
        // Filled on the first call, outside the callers' timed loops; later calls find the
        // molecules present and return the same set.
        if (set.molecules.empty())
        {
            CmfSet& s = set;
            s.molecules = bench_support::loadDrugLikeSet([](Molecule& m) { m.aromatize(AromaticityOptions()); });
            size_t smiles = 0, compressed = 0, plain = 0;
            for (auto& mol : s.molecules)
            {
                std::string text;
                StringOutput textOut(text);
                SmilesSaver(textOut).saveMolecule(*mol);
                smiles += text.size();

                s.records.push_back(std::make_unique<Array<char>>());
                ArrayOutput out(*s.records.back());
                // Each record is written while the dictionary is still growing but is later loaded
                // with the finished one. Codes already given out must therefore keep their meaning
                // as entries are added.
                CmfSaver saver(s.dict, out);
                saver.saveMolecule(*mol);
                compressed += s.records.back()->size();

                Array<char> bytes;
                ArrayOutput plainOut(bytes);
                // Saves the same molecule without a dictionary, to give the plain size for
                // comparison.
                CmfSaver(plainOut).saveMolecule(*mol);
                plain += bytes.size();
            }
            // Totals become averages per molecule: two records of 30 and 50 bytes would be
            // reported as 40.
            const double n = static_cast<double>(s.molecules.size());
            s.smilesLength = static_cast<double>(smiles) / n;
            s.compressedBytes = static_cast<double>(compressed) / n;
            s.plainBytes = static_cast<double>(plain) / n;
        }
        return set;
    }

    // The size counters come from the set's construction, not from the run being reported, so they
    // are the same for all three benchmarks. Only the item count depends on the run.
    void report(benchmark::State& state, const CmfSet& set)
    {
        state.SetItemsProcessed(state.iterations());
        state.counters["bytes_per_record"] = set.compressedBytes;
        state.counters["plain_bytes_per_record"] = set.plainBytes;
        state.counters["smiles_length"] = set.smilesLength;
    }

    void BM_CmfSave(benchmark::State& state)
    {
        CmfSet& set = cmfSet();
        // A dictionary of its own that every save extends, as an index build does.
        LzwDict dict;
        Array<char> record;
        size_t next = 0;
        for (auto _ : state)
        {
            ArrayOutput out(record);
            CmfSaver saver(dict, out);
            saver.saveMolecule(*set.molecules[next]);
            benchmark::DoNotOptimize(record.ptr());
            next = (next + 1) % set.molecules.size();
        }
        report(state, set);
    }

    void BM_CmfLoad(benchmark::State& state)
    {
        CmfSet& set = cmfSet();
        // One molecule is the target of all loads, so constructing and destroying it is not part
        // of the measured time.
        Molecule mol;
        size_t next = 0;
        for (auto _ : state)
        {
            BufferScanner scanner(*set.records[next]);
            // This must be the dictionary that wrote the records; the one filled in BM_CmfSave is
            // local to that run and has different contents.
            CmfLoader loader(set.dict, scanner);
            loader.loadMolecule(mol);
            benchmark::DoNotOptimize(mol.vertexCount());
            next = (next + 1) % set.records.size();
        }
        report(state, set);
    }

    void BM_CmfSavePlain(benchmark::State& state)
    {
        CmfSet& set = cmfSet();
        Array<char> record;
        size_t next = 0;
        for (auto _ : state)
        {
            ArrayOutput out(record);
            CmfSaver saver(out);
            saver.saveMolecule(*set.molecules[next]);
            benchmark::DoNotOptimize(record.ptr());
            next = (next + 1) % set.molecules.size();
        }
        report(state, set);
    }
}

BENCHMARK(BM_CmfSave);
BENCHMARK(BM_CmfLoad);
BENCHMARK(BM_CmfSavePlain);
