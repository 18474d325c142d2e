// Molfile writing of the shared drug-like set (read from SMILES once, 2D coordinates
// absent), V2000 in automatic mode and forced V3000: molecules per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/array.h"
#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "base/file_scanner.h"
#include "base/gzip_scanner.h"
#include "formats/molfile_saver.h"
#include "formats/smiles_loader.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    std::vector<std::unique_ptr<Molecule>>& molecules()
    {
        static std::vector<std::unique_ptr<Molecule>> set;
        if (!set.empty())
            return set;
        FileScanner file("%s", ZOLTA_SHARED_DATA "/znp.50k.smi.gz");
        GZipScanner scanner(file);
        Array<char> line;
        while (!scanner.isEOF())
        {
            scanner.readLine(line, true);
            std::string smiles(line.ptr());
            const size_t blank = smiles.find_first_of(" \t");
            if (blank != std::string::npos)
                smiles.resize(blank);
            auto mol = std::make_unique<Molecule>();
            try
            {
                BufferScanner input(smiles.c_str());
                SmilesLoader loader(input);
                loader.loadMolecule(*mol);
            }
            catch (const Exception&)
            {
                continue;
            }
            set.push_back(std::move(mol));
        }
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
