// Molfile writing and reading of the shared drug-like set (read from SMILES once, 2D
// coordinates absent), V2000 in automatic mode and forced V3000: molecules per second.
// The read benchmarks parse Molfiles written once by the writer before timing starts.
// The SD record benchmarks read the 400 records of nci-200.sdf and pubchem-200.sdf, files
// with 2D coordinates and Kekule bonds written by other programs: records per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/array.h"
#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "base/file_scanner.h"
#include "bench_support.h"
#include "formats/molfile_loader.h"
#include "formats/molfile_saver.h"
#include "formats/sdf_loader.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    std::vector<std::unique_ptr<Molecule>>& molecules()
    {
        static std::vector<std::unique_ptr<Molecule>> set = bench_support::loadDrugLikeSet([](Molecule&) {});
        return set;
    }

    void writeMolfiles(benchmark::State& state, int mode)
    {
        std::vector<std::unique_ptr<Molecule>>& set = molecules();
        Array<char> text;
        size_t next = 0;
        for (auto _ : state)
        {
            ArrayOutput out(text);
            MolfileSaver saver(out);
            saver.format_mode = mode;
            saver.saveMolecule(*set[next]);
            next = (next + 1) % set.size();
        }
        state.SetItemsProcessed(state.iterations());
    }

    // The whole set written once in the given mode.
    std::vector<std::string> writeAll(int mode)
    {
        std::vector<std::string> texts;
        for (const std::unique_ptr<Molecule>& mol : molecules())
        {
            Array<char> text;
            ArrayOutput out(text);
            MolfileSaver saver(out);
            saver.format_mode = mode;
            saver.saveMolecule(*mol);
            texts.emplace_back(text.ptr(), text.size());
        }
        return texts;
    }

    const std::vector<std::string>& molfiles(int mode)
    {
        static std::vector<std::string> v2000 = writeAll(MolfileSaver::MODE_AUTO);
        static std::vector<std::string> v3000 = writeAll(MolfileSaver::MODE_3000);
        return mode == MolfileSaver::MODE_3000 ? v3000 : v2000;
    }

    // The target molecule is reused, as a reader of a record stream does: loadMolecule
    // clears it first, so the timed work is the whole load. With fresh set, every record
    // gets a new molecule and its construction and destruction are timed too.
    void readMolfiles(benchmark::State& state, int mode, bool fresh)
    {
        const std::vector<std::string>& texts = molfiles(mode);
        size_t next = 0;
        Molecule reused;
        for (auto _ : state)
        {
            const std::string& text = texts[next];
            BufferScanner input(text.data(), static_cast<int>(text.size()));
            MolfileLoader loader(input);
            if (fresh)
            {
                Molecule mol;
                loader.loadMolecule(mol);
                benchmark::DoNotOptimize(mol.vertexCount());
            }
            else
            {
                loader.loadMolecule(reused);
                benchmark::DoNotOptimize(reused.vertexCount());
            }
            next = (next + 1) % texts.size();
        }
        state.SetItemsProcessed(state.iterations());
    }

    // The record texts of both shared SD files, split once before timing starts.
    const std::vector<std::string>& sdRecords()
    {
        static const std::vector<std::string> records = [] {
            std::vector<std::string> texts;
            for (const char* name : {"nci-200.sdf", "pubchem-200.sdf"})
            {
                FileScanner file("%s", bench_support::sharedData(name).c_str());
                SdfLoader sdf(file);
                while (!sdf.isEOF())
                {
                    sdf.readNext();
                    texts.emplace_back(sdf.data.ptr(), sdf.data.size());
                }
            }
            return texts;
        }();
        return records;
    }

    void readSdRecords(benchmark::State& state, bool fresh)
    {
        const std::vector<std::string>& texts = sdRecords();
        size_t next = 0;
        Molecule reused;
        for (auto _ : state)
        {
            const std::string& text = texts[next];
            BufferScanner input(text.data(), static_cast<int>(text.size()));
            MolfileLoader loader(input);
            if (fresh)
            {
                Molecule mol;
                loader.loadMolecule(mol);
                benchmark::DoNotOptimize(mol.vertexCount());
            }
            else
            {
                loader.loadMolecule(reused);
                benchmark::DoNotOptimize(reused.vertexCount());
            }
            next = (next + 1) % texts.size();
        }
        state.SetItemsProcessed(state.iterations());
    }

    void BM_MolfileReadSdRecords(benchmark::State& state)
    {
        readSdRecords(state, true);
    }

    void BM_MolfileReadSdRecordsReusedMolecule(benchmark::State& state)
    {
        readSdRecords(state, false);
    }

    void BM_MolfileReadV2000(benchmark::State& state)
    {
        readMolfiles(state, MolfileSaver::MODE_AUTO, false);
    }

    void BM_MolfileReadV2000FreshMolecule(benchmark::State& state)
    {
        readMolfiles(state, MolfileSaver::MODE_AUTO, true);
    }

    void BM_MolfileReadV3000(benchmark::State& state)
    {
        readMolfiles(state, MolfileSaver::MODE_3000, false);
    }

    void BM_MolfileWriteAuto(benchmark::State& state)
    {
        writeMolfiles(state, MolfileSaver::MODE_AUTO);
    }

    void BM_MolfileWriteV3000(benchmark::State& state)
    {
        writeMolfiles(state, MolfileSaver::MODE_3000);
    }
}

BENCHMARK(BM_MolfileWriteAuto)->MinTime(3.0);
BENCHMARK(BM_MolfileWriteV3000)->MinTime(3.0);
BENCHMARK(BM_MolfileReadV2000)->MinTime(3.0);
BENCHMARK(BM_MolfileReadV2000FreshMolecule)->MinTime(3.0);
BENCHMARK(BM_MolfileReadV3000)->MinTime(3.0);
BENCHMARK(BM_MolfileReadSdRecords)->MinTime(3.0);
BENCHMARK(BM_MolfileReadSdRecordsReusedMolecule)->MinTime(3.0);
