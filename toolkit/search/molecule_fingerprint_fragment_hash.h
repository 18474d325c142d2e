// MoleculeFingerprintFragmentHash: the hash of one enumerated fragment in each atom/bond
// code variant, for the fingerprint builder. It computes exactly the subgraph hash of
// SubgraphHash (same rounds, same arithmetic) over a local copy of the small fragment, so
// the four variants of a fragment cost no allocation and no indirection through the graph.
#pragma once

#include "base/array.h"

namespace velmor
{
    class Graph;

    class MoleculeFingerprintFragmentHash
    {
    public:
        // Fragments of the builder have at most 8 vertices and 8 edges (rings of 8 atoms);
        // load() refuses larger ones.
        static constexpr int MAX_SIZE = 8;

        // Per-vertex and per-edge codes of the graph; kept by pointer, must outlive use. The
        // graph must not change until the last load().
        void init(const Graph& graph, const Array<int>& atomCodes, const Array<int>& bondCodes);

        // False when the fragment is larger than MAX_SIZE.
        bool load(const Array<int>& vertices, const Array<int>& edges);

        // The code variants, in the order the builder visits them.
        enum Variant
        {
            ATOMS_BONDS = 0,
            ATOMS = 1,
            BONDS = 2,
            ANONYMOUS = 3
        };

        static int variant(bool useAtoms, bool useBonds)
        {
            return (useAtoms ? 0 : 2) + (useBonds ? 0 : 1);
        }

        // Hashes of the loaded fragment with (ne + 1) / 2 rounds in all four variants at
        // once (codes switched off are 0), and the numbers of distinct final vertex codes.
        void hashVariants(unsigned hash[4], int different[4]) const;

        // One variant alone.
        unsigned hash(bool useAtoms, bool useBonds, int& different) const;

    private:
        Array<int> _edgeTable; // per graph edge: its two ends, taken at init
        const Array<int>* _atomCodes = nullptr;
        const Array<int>* _bondCodes = nullptr;
        Array<int> _local; // graph vertex -> position in the loaded fragment

        int _nv = 0;
        int _ne = 0;
        unsigned _vertexCode[MAX_SIZE];
        unsigned _edgeCode[MAX_SIZE];
        int _edgeBeg[MAX_SIZE];
        int _edgeEnd[MAX_SIZE];
    };
}
