// Residues per second read by the sequence loader: a 1,000-residue peptide and RNA, in
// one-letter form into a molecule and in HELM into a document, against the built-in
// templates; the expansion of a peptide's template atoms into its full structure, at
// 1,000 and 4,000 residues (the time should grow in proportion); and sequences to full
// atoms as the server reads them: the text with its prefix through the format-detecting
// loader (built-in templates) into a molecule, then expanded. FASTA has no prefix there
// and is read by the FASTA reader into the molecule instead. HELM peptides are also read
// into template atoms alone, and through the same loader with a library of the caller's
// (the built-in templates copied into it), which the built-in groups do not serve.
// A long DNA read as the server reads it and freed, and the freeing of such a molecule
// alone: what a cancel during the read waits for once the reader has stopped, at 100,000
// and at a million residues (a cancel that lands after the whole read), with the heap
// blocks the freeing hands back per residue.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>

#include "base/buffer_scanner.h"
#include "biopolymer/dov_document.h"
#include "biopolymer/monomer_template_library.h"
#include "biopolymer/sequence_builtin_library.h"
#include "biopolymer/sequence_loader.h"
#include "formats/molecule_auto_loader.h"
#include "molecule/molecule.h"

using namespace velmor;

// Every free of the program passes here on its way to glibc's own, so that the freeing
// benchmark can count the blocks a molecule's destruction hands back.
extern "C" void __libc_free(void* block);

namespace
{
    std::atomic<long> freedBlocks{0};
}

extern "C" void free(void* block)
{
    if (block != nullptr)
        freedBlocks.fetch_add(1, std::memory_order_relaxed);
    __libc_free(block);
}

namespace
{
    constexpr int kResidues = 1000;

    std::string repeated(const char* unit, int count, const char* separator)
    {
        std::string text;
        for (int i = 0; i < count; i++)
            text += std::string(i == 0 ? "" : separator) + unit[i % std::char_traits<char>::length(unit)];
        return text;
    }

    MonomerTemplateLibrary& library()
    {
        static MonomerTemplateLibrary* made = [] {
            auto* result = new MonomerTemplateLibrary();
            addBuiltinTemplates(*result);
            return result;
        }();
        return *made;
    }

    void oneLetter(benchmark::State& state, const char* type, const char* alphabet)
    {
        const std::string text = repeated(alphabet, kResidues, "");
        for (auto _ : state)
        {
            BufferScanner scanner(text.c_str());
            SequenceLoader loader(scanner, library());
            Molecule mol;
            loader.loadSequence(mol, type);
            benchmark::DoNotOptimize(mol.vertexCount());
        }
        state.SetItemsProcessed(state.iterations() * kResidues);
    }

    void helm(benchmark::State& state, const std::string& text)
    {
        for (auto _ : state)
        {
            BufferScanner scanner(text.c_str());
            SequenceLoader loader(scanner, library());
            DovDocument document;
            loader.loadHELM(document);
            benchmark::DoNotOptimize(document.monomers().size());
        }
        state.SetItemsProcessed(state.iterations() * kResidues);
    }

    std::string helmPeptide(int residues)
    {
        return "PEPTIDE1{" + repeated("ACDEFGHIKLMNPQRSTVWY", residues, ".") + "}$$$$V2.0";
    }

    std::string helmRna(int residues)
    {
        std::string body;
        for (int i = 0; i < residues; i++)
            body += std::string(i == 0 ? "" : "P.") + "R(" + "ACGU"[i % 4] + ")";
        return "RNA1{" + body + "}$$$$V2.0";
    }

    void serverRead(benchmark::State& state, const std::string& text, int residues,
                    MonomerTemplateLibrary* callerLibrary, bool expand)
    {
        static const bool installed = [] {
            SequenceLoader::installAutoLoaderReader();
            return true;
        }();
        benchmark::DoNotOptimize(installed);
        for (auto _ : state)
        {
            Molecule mol;
            MoleculeAutoLoader loader(text.c_str());
            loader.loadMolecule(mol, callerLibrary);
            if (expand)
                mol.transformSCSRtoFullCTAB();
            benchmark::DoNotOptimize(mol.vertexCount());
        }
        state.SetItemsProcessed(state.iterations() * residues);
    }

    void serverToAtoms(benchmark::State& state, const std::string& text, int residues)
    {
        serverRead(state, text, residues, nullptr, true);
    }

    void BM_PeptideOneLetter(benchmark::State& state)
    {
        oneLetter(state, "PEPTIDE", "ACDEFGHIKLMNPQRSTVWY");
    }

    void BM_RnaOneLetter(benchmark::State& state)
    {
        oneLetter(state, "RNA", "ACGU");
    }

    void BM_PeptideHelm(benchmark::State& state)
    {
        helm(state, helmPeptide(kResidues));
    }

    void BM_RnaHelm(benchmark::State& state)
    {
        helm(state, helmRna(kResidues));
    }

    void BM_PeptideExpansion(benchmark::State& state)
    {
        const int residues = static_cast<int>(state.range(0));
        const std::string text = repeated("ACDEFGHIKLMNPQRSTVWY", residues, "");
        BufferScanner scanner(text.c_str());
        SequenceLoader loader(scanner, library());
        Molecule collapsed;
        loader.loadSequence(collapsed, "PEPTIDE");
        for (auto _ : state)
        {
            state.PauseTiming();
            Molecule mol;
            mol.clone(collapsed, nullptr, nullptr);
            state.ResumeTiming();
            mol.transformSCSRtoFullCTAB();
            benchmark::DoNotOptimize(mol.vertexCount());
        }
        state.SetItemsProcessed(state.iterations() * residues);
    }

    void BM_PeptideOneLetterToAtoms(benchmark::State& state)
    {
        const int residues = static_cast<int>(state.range(0));
        serverToAtoms(state, "PEPTIDE:" + repeated("ACDEFGHIKLMNPQRSTVWY", residues, ""), residues);
    }

    void BM_RnaOneLetterToAtoms(benchmark::State& state)
    {
        serverToAtoms(state, "RNA:" + repeated("ACGU", kResidues, ""), kResidues);
    }

    void BM_PeptideHelmToAtoms(benchmark::State& state)
    {
        const int residues = static_cast<int>(state.range(0));
        serverToAtoms(state, "HELM:" + helmPeptide(residues), residues);
    }

    void BM_PeptideHelmToMonomers(benchmark::State& state)
    {
        const int residues = static_cast<int>(state.range(0));
        serverRead(state, "HELM:" + helmPeptide(residues), residues, nullptr, false);
    }

    void BM_PeptideHelmOwnLibraryToMonomers(benchmark::State& state)
    {
        const int residues = static_cast<int>(state.range(0));
        serverRead(state, "HELM:" + helmPeptide(residues), residues, &library(), false);
    }

    void BM_PeptideHelmOwnLibraryToAtoms(benchmark::State& state)
    {
        const int residues = static_cast<int>(state.range(0));
        serverRead(state, "HELM:" + helmPeptide(residues), residues, &library(), true);
    }

    void BM_RnaHelmToAtoms(benchmark::State& state)
    {
        serverToAtoms(state, "HELM:" + helmRna(kResidues), kResidues);
    }

    void BM_DnaOneLetterReadAndFree(benchmark::State& state)
    {
        const int residues = static_cast<int>(state.range(0));
        const std::string text = "DNA:" + repeated("ACGT", residues, "");
        serverRead(state, text, residues, nullptr, false);
    }

    void BM_DnaOneLetterFree(benchmark::State& state)
    {
        const int residues = static_cast<int>(state.range(0));
        const std::string text = "DNA:" + repeated("ACGT", residues, "");
        SequenceLoader::installAutoLoaderReader();
        long blocks = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            auto mol = std::make_unique<Molecule>();
            MoleculeAutoLoader loader(text.c_str());
            loader.loadMolecule(*mol);
            const long before = freedBlocks.load();
            state.ResumeTiming();
            mol.reset();
            state.PauseTiming();
            blocks += freedBlocks.load() - before;
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * residues);
        state.counters["blocks_per_residue"] =
            static_cast<double>(blocks) / static_cast<double>(state.iterations() * residues);
    }

    void BM_PeptideFastaToAtoms(benchmark::State& state)
    {
        // Records of 60 letters a line, as FASTA files are written.
        const std::string letters = repeated("ACDEFGHIKLMNPQRSTVWY", kResidues, "");
        std::string text = ">sp|BENCH|1,000 residues\n";
        for (std::size_t i = 0; i < letters.size(); i += 60)
            text += letters.substr(i, 60) + "\n";
        for (auto _ : state)
        {
            BufferScanner scanner(text.c_str());
            SequenceLoader loader(scanner, library());
            Molecule mol;
            loader.loadFasta(mol, "PEPTIDE");
            mol.transformSCSRtoFullCTAB();
            benchmark::DoNotOptimize(mol.vertexCount());
        }
        state.SetItemsProcessed(state.iterations() * kResidues);
    }
}

BENCHMARK(BM_PeptideOneLetter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RnaOneLetter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeptideHelm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RnaHelm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeptideExpansion)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeptideOneLetterToAtoms)->Arg(20)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeptideFastaToAtoms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RnaOneLetterToAtoms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeptideHelmToAtoms)->Arg(20)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RnaHelmToAtoms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DnaOneLetterReadAndFree)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DnaOneLetterFree)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeptideHelmToMonomers)->Arg(20)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeptideHelmOwnLibraryToMonomers)->Arg(20)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeptideHelmOwnLibraryToAtoms)->Arg(20)->Arg(1000)->Unit(benchmark::kMillisecond);
