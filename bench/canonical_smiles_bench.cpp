// Canonical SMILES of the shared drug-like set, one core: molecules per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/file_scanner.h"
#include "base/gzip_scanner.h"
#include "base/null_output.h"
#include "formats/canonical_smiles_saver.h"
#include "formats/smiles_loader.h"
#include "molecule/aromaticity_options.h"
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
                mol->aromatize(AromaticityOptions());
                // Warm-up save: hydrogens restored once, as the cartridge's first save does.
                NullOutput discard;
                CanonicalSmilesSaver saver(discard);
                saver.saveMolecule(*mol);
            }
            catch (const Exception&)
            {
                continue;
            }
            set.push_back(std::move(mol));
        }
        return set;
    }

    void BM_CanonicalSmiles(benchmark::State& state)
    {
        std::vector<std::unique_ptr<Molecule>>& set = molecules();
        std::string text;
        size_t next = 0;
        for (auto _ : state)
        {
            text.clear();
            NullOutput out;
            CanonicalSmilesSaver saver(out);
            saver.saveMolecule(*set[next]);
            next = (next + 1) % set.size();
        }
        state.SetItemsProcessed(state.iterations());
    }
}

BENCHMARK(BM_CanonicalSmiles)->MinTime(3.0);
