/*
 * Helpers for molecule searches: splitting and comparing option words, loading molecules and
 * queries under a context's options, and timing embedding searches. Both loaders follow the same
 * order, options first, then the read, then template expansion.
 */
#include "molecule_search_support.h"

#include <cctype>
#include <strings.h>

#include "base/profiling_system.h"
#include "formats/molecule_auto_loader.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"
#include "template_expansion.h"
#include "zolta_context.h"

using namespace velmor;

namespace zolta
{
    std::vector<std::string> optionWords(const char* text)
    {
        std::vector<std::string> words;
        if (text == nullptr)
            return words;
        std::string word;
        // The terminating zero is handled like a blank so that the last word is stored too: " a
        // b" gives "a" and "b", and runs of blanks add no empty words.
        for (const char* p = text;; p++)
        {
            if (*p == 0 || std::isspace(static_cast<unsigned char>(*p)))
            {
                if (!word.empty())
                    words.push_back(word);
                word.clear();
                if (*p == 0)
                    break;
            }
            else
                word.push_back(*p);
        }
        return words;
    }

    bool sameWord(const std::string& word, const char* expected)
    {
        // Compares whole words without regard to case; a prefix does not match.
        return strcasecmp(word.c_str(), expected) == 0;
    }

    void loadMolecule(ZoltaContext& context, Scanner& scanner, Molecule& molecule)
    {
        MoleculeAutoLoader loader(scanner);
        // Options have to be set before the load call, which is where the loader reads the input.
        context.setLoaderOptions(loader);
        loader.loadMolecule(molecule);
        expandTemplateAtoms(molecule);
    }

    void loadQueryMolecule(ZoltaContext& context, Scanner& scanner, QueryMolecule& molecule)
    {
        MoleculeAutoLoader loader(scanner);
        context.setLoaderOptions(loader);
        loader.loadQueryMolecule(molecule);
        expandTemplateAtoms(molecule);
    }

    void addProfilingTime(std::atomic<int>& cache, const char* label, unsigned long long nanoseconds)
    {
        const int index = profilingLabelIndex(cache, label);
        ProfilingSystem::getInstance().lock()->addTimer(index, nanoseconds);
    }

    // Each search is timed in total and again under its outcome, from the same measurement. If
    // find throws, neither outcome label gets an entry.
    bool timedEmbedding(const std::function<bool()>& find)
    {
        static std::atomic<int> embedding(0);
        static std::atomic<int> found(0);
        static std::atomic<int> notFound(0);
        ProfilingTimer timer(profilingLabelIndex(embedding, "match.embedding"));
        const bool result = find();
        const unsigned long long nanoseconds = timer.stop();
        if (result)
            addProfilingTime(found, "match.embedding_found", nanoseconds);
        else
            addProfilingTime(notFound, "match.embedding_not_found", nanoseconds);
        return result;
    }
}
