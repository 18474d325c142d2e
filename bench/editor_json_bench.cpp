// Editor JSON writing and reading of the first 5,000 molecules of the shared drug-like set,
// beside the Molfile V3000 writer and reader on the same molecules: molecules per second. The molecules are laid
// out once before timing (the JSON writer would otherwise lay out every undrawn molecule
// it writes), so both writers write the same drawn molecules; one more benchmark times the
// JSON writer on the undrawn molecules, layout included.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/array.h"
#include "base/array_output.h"
#include "bench_support.h"
#include "base/buffer_scanner.h"
#include "document/molecule_json_loader.h"
#include "document/molecule_json_saver.h"
#include "formats/molfile_loader.h"
#include "formats/molfile_saver.h"
#include "layout/molecule_layout.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    // Upper bound handed to drugLikeSmiles; the sets can come out smaller, because molecules that
    // fail to load are left out.
    constexpr size_t SET_SIZE = 5000;

    // Reads the SMILES one by one and, when layOut is set, draws each molecule as well. An
    // exception from reading or from layout drops that molecule and the loop goes on, so a failure
    // in layout alone would shorten the drawn set and not the undrawn one.
    std::vector<std::unique_ptr<Molecule>> loadSet(bool layOut)
    {
        std::vector<std::unique_ptr<Molecule>> set;
        for (const std::string& smiles : bench_support::drugLikeSmiles(SET_SIZE))
        {
            auto mol = std::make_unique<Molecule>();
            try
            {
                BufferScanner input(smiles.c_str());
                SmilesLoader loader(input);
                loader.loadMolecule(*mol);
                if (layOut)
                {
                    MoleculeLayout layout(*mol, false);
                    layout.make();
                    // Directions are wiped before the two markBonds calls, since they belong to
                    // the drawing and must match the coordinates just made. Clearing afterwards
                    // would erase the fresh stereo marks.
                    mol->clearBondDirections();
                    mol->stereocenters.markBonds(*mol);
                    mol->alleneStereo.markBonds(*mol);
                }
            }
            catch (const Exception&)
            {
                // The half-built molecule is freed with its unique_ptr and never reaches the set,
                // so the timed loops need no error handling.
                continue;
            }
            set.push_back(std::move(mol));
        }
        return set;
    }

    // Built on the first call and kept for the whole run. The benchmarks fetch it before their
    // timed loop starts, so loading and layout are not measured. The reference is non-const
    // because the writers take a Molecule&.
    std::vector<std::unique_ptr<Molecule>>& drawn()
    {
        static std::vector<std::unique_ptr<Molecule>> set = loadSet(true);
        return set;
    }

    std::vector<std::unique_ptr<Molecule>>& undrawn()
    {
        static std::vector<std::unique_ptr<Molecule>> set = loadSet(false);
        return set;
    }

    // Writes one molecule per iteration, walking the set in a circle, so an iteration's cost
    // depends on the molecule it lands on. The set must not be empty: it is indexed before the
    // remainder is taken.
    template <typename Write> void writeSet(benchmark::State& state, std::vector<std::unique_ptr<Molecule>>& set, Write write)
    {
        Array<char> text;
        size_t next = 0;
        size_t bytes = 0;
        for (auto _ : state)
        {
            ArrayOutput out(text);
            write(out, *set[next]);
            bytes += static_cast<size_t>(text.size());
            // Wraps at the end: with 3 molecules the index runs 0, 1, 2, 0.
            next = (next + 1) % set.size();
        }
        // One iteration is one molecule, so iterations serve as the item count; text lengths
        // differ, so bytes have to be summed in the loop.
        state.SetItemsProcessed(state.iterations());
        state.SetBytesProcessed(static_cast<int64_t>(bytes));
    }

    void writeJson(Output& out, Molecule& mol)
    {
        MoleculeJsonSaver saver(out);
        saver.saveMolecule(mol);
    }

    void writeV3000(Output& out, Molecule& mol)
    {
        MolfileSaver saver(out);
        // The mode is set before saving so that the writer uses V3000 whatever the molecule's
        // size.
        saver.format_mode = MolfileSaver::MODE_3000;
        saver.saveMolecule(mol);
    }

    // The drawn set written once by a writer: the texts its reader is timed on.
    template <typename Write> std::vector<std::string> textsOf(Write write)
    {
        std::vector<std::string> texts;
        for (auto& mol : drawn())
        {
            Array<char> text;
            ArrayOutput out(text);
            write(out, *mol);
            texts.emplace_back(text.ptr(), static_cast<size_t>(text.size()));
        }
        return texts;
    }

    // Mirror of writeSet for readers: one text per iteration, in a circle, over a list that must
    // not be empty. The scanner and the molecule are made inside the loop, so their construction
    // and destruction are part of the measured time.
    template <typename Read> void readSet(benchmark::State& state, const std::vector<std::string>& texts, Read read)
    {
        size_t next = 0;
        size_t bytes = 0;
        for (auto _ : state)
        {
            const std::string& text = texts[next];
            BufferScanner scanner(text.data(), static_cast<int>(text.size()));
            Molecule mol;
            read(scanner, mol);
            // Using a value taken from the loaded molecule keeps the compiler from treating the
            // read as unused.
            benchmark::DoNotOptimize(mol.vertexCount());
            bytes += text.size();
            next = (next + 1) % texts.size();
        }
        state.SetItemsProcessed(state.iterations());
        state.SetBytesProcessed(static_cast<int64_t>(bytes));
    }

    void BM_EditorJsonRead(benchmark::State& state)
    {
        // Static, because the library may call this function several times while it settles on an
        // iteration count; the texts are then written once, outside the timed loop.
        static const std::vector<std::string> texts = textsOf(writeJson);
        readSet(state, texts, [](Scanner& scanner, Molecule& mol) {
            MoleculeJsonLoader loader(scanner);
            loader.loadMolecule(mol, false);
        });
    }

    void BM_MolfileV3000ReadSameMolecules(benchmark::State& state)
    {
        // Made from the same drawn molecules and in the same order as the JSON texts, so index n
        // is the same molecule in both read benchmarks.
        static const std::vector<std::string> texts = textsOf(writeV3000);
        readSet(state, texts, [](Scanner& scanner, Molecule& mol) {
            MolfileLoader loader(scanner);
            loader.loadMolecule(mol);
        });
    }

    void BM_EditorJsonWrite(benchmark::State& state)
    {
        writeSet(state, drawn(), writeJson);
    }

    void BM_EditorJsonWriteUndrawn(benchmark::State& state)
    {
        writeSet(state, undrawn(), writeJson);
    }

    void BM_MolfileV3000WriteSameMolecules(benchmark::State& state)
    {
        writeSet(state, drawn(), writeV3000);
    }
}

// An iteration is a single molecule, and molecules differ in size; a longer minimum time averages
// the result over more of them.
BENCHMARK(BM_EditorJsonWrite)->MinTime(3.0);
BENCHMARK(BM_MolfileV3000WriteSameMolecules)->MinTime(3.0);
BENCHMARK(BM_EditorJsonWriteUndrawn)->MinTime(3.0);
BENCHMARK(BM_EditorJsonRead)->MinTime(3.0);
BENCHMARK(BM_MolfileV3000ReadSameMolecules)->MinTime(3.0);
