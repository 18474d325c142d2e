// SMILES loading speed on drug-like molecules (the ZINC 50k file), one core; the
// aromatized variant also perceives aromatic rings when the aromatizer is available.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/array.h"
#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "base/file_scanner.h"
#include "base/gzip_scanner.h"
#include "bench_support.h"
#include "formats/smiles_loader.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    // Decompresses the sample on the first call only and keeps its lines in a static vector, so
    // both benchmarks share one copy and no file reading falls inside the timed loop.
    const std::vector<std::string>& zincLines()
    {
        static std::vector<std::string> lines;
        if (lines.empty())
        {
            FileScanner file("%s", bench_support::sharedData("znp.50k.smi.gz").c_str());
            GZipScanner scanner(file);
            Array<char> line;
            while (!scanner.isEOF())
            {
                scanner.readLine(line, false);
                // Blank lines are dropped here, so the timed loop need not test for them; the
                // string takes its length from the array, not from a terminating zero.
                if (line.size() > 0)
                    lines.emplace_back(line.ptr(), line.size());
            }
        }
        return lines;
    }

    void loadAll(benchmark::State& state, bool aromatize)
    {
        const std::vector<std::string>& lines = zincLines();
        Molecule mol;
        AromaticityOptions options;
        // The first aromatizer exception clears this flag for the rest of the run. If the third
        // line throws, the lines from the fourth on are only loaded, and the label marks the
        // result as such.
        bool can_aromatize = aromatize;
        int64_t count = 0;
        for (auto _ : state)
        {
            for (const std::string& text : lines)
            {
                BufferScanner scanner(text.data(), (int)text.size());
                SmilesLoader loader(scanner);
                loader.loadMolecule(mol);
                if (can_aromatize)
                {
                    try
                    {
                        mol.aromatize(options);
                    }
                    catch (const Exception&)
                    {
                        can_aromatize = false;
                        state.SetLabel("aromatizer not available");
                    }
                }
                count++;
            }
        }
        // The count runs over all iterations, as the library expects: 3 passes over 50,000 lines
        // report 150,000 items.
        state.SetItemsProcessed(count);
    }

    void BM_SmilesLoad(benchmark::State& state)
    {
        loadAll(state, false);
    }

    void BM_SmilesLoadAromatize(benchmark::State& state)
    {
        loadAll(state, true);
    }
}

BENCHMARK(BM_SmilesLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmilesLoadAromatize)->Unit(benchmark::kMillisecond);
