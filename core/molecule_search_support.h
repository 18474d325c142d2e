// Helpers shared by the molecule matchers of a context: reading option words, reading a
// target with the session's loader switches, and charging a measured time to a label.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace velmor
{
    class Molecule;
    class QueryMolecule;
    class Scanner;
}

namespace zolta
{
    class ZoltaContext;

    // White-space separated words of an options text; null reads as empty.
    std::vector<std::string> optionWords(const char* text);
    bool sameWord(const std::string& word, const char* expected);

    void loadMolecule(ZoltaContext& context, velmor::Scanner& scanner, velmor::Molecule& molecule);
    void loadQueryMolecule(ZoltaContext& context, velmor::Scanner& scanner, velmor::QueryMolecule& molecule);

    // Adds a time measured elsewhere to the timer `label` (cache as for VELMOR_PROFILING_TIMER).
    void addProfilingTime(std::atomic<int>& cache, const char* label, unsigned long long nanoseconds);

    // The embedding search of every matcher, timed as "match.embedding" and charged to
    // "match.embedding_found" or "match.embedding_not_found" by its answer.
    bool timedEmbedding(const std::function<bool()>& find);
}
