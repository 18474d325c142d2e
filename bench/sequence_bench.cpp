// Residues per second read by the sequence loader: a 1,000-residue peptide and RNA, in
// one-letter form into a molecule and in HELM into a document, against the built-in
// templates; and the expansion of a peptide's template atoms into its full structure, at
// 1,000 and 4,000 residues (the time should grow in proportion).
#include <benchmark/benchmark.h>

#include <string>

#include "base/buffer_scanner.h"
#include "biopolymer/dov_document.h"
#include "biopolymer/monomer_template_library.h"
#include "biopolymer/sequence_builtin_library.h"
#include "biopolymer/sequence_loader.h"
#include "molecule/molecule.h"

using namespace velmor;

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
        helm(state, "PEPTIDE1{" + repeated("ACDEFGHIKLMNPQRSTVWY", kResidues, ".") + "}$$$$V2.0");
    }

    void BM_RnaHelm(benchmark::State& state)
    {
        std::string body;
        for (int i = 0; i < kResidues; i++)
            body += std::string(i == 0 ? "" : "P.") + "R(" + "ACGU"[i % 4] + ")";
        helm(state, "RNA1{" + body + "}$$$$V2.0");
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
}

BENCHMARK(BM_PeptideOneLetter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RnaOneLetter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeptideHelm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RnaHelm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeptideExpansion)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
