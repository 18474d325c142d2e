// DfsWalk: the depth-first order in which linear notations (SMILES, CMF) write the atoms
// of a molecule: fragment roots, branch order, ring closures and per-vertex branch and
// opening counts. Callers steer it with vertex ranks or classes, ignored vertices and
// no-entry marks.
#pragma once

#include "base/array.h"
#include "base/exception.h"

namespace velmor
{
    class Graph;

    class DfsWalk
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "DFS walk: ");

        // A vertex entry {vertex, entered from, via edge} (-1, -1 for a fragment root), or a
        // ring-closure entry {earlier vertex, later vertex, closing edge}.
        struct SeqElem
        {
            int idx;
            int parent_vertex;
            int parent_edge;
        };

        explicit DfsWalk(const Graph& graph);
        virtual ~DfsWalk();

        DfsWalk(const DfsWalk&) = delete;
        DfsWalk& operator=(const DfsWalk&) = delete;

        // Non-zero entry: the walk skips the vertex entirely.
        const int* ignored_vertices = nullptr;
        const int* vertex_ranks = nullptr;
        // Negative entry: no class.
        const int* vertex_classes = nullptr;

        // The walk never enters v from a neighbour; v may still start a fragment.
        void setNoEntry(int v);

        void walk();

        const Array<SeqElem>& getSequence() const
        {
            return _sequence;
        }
        bool isClosure(int e) const
        {
            return _closures.at(e) != 0;
        }
        int numBranches(int v) const
        {
            return _vertices.at(v).branches;
        }
        int numOpenings(int v) const
        {
            return _vertices.at(v).openings;
        }
        void getClosingNeighbors(int v, Array<int>& out) const;
        void calcMapping(Array<int>& mapping) const;

    private:
        struct VertexRecord
        {
            int state; // 0 unseen, 1 on the stack, 2 in the sequence
            int parent_vertex;
            int parent_edge;
            int branches;
            int openings;
            // Position of the vertex's live entry on the stack, or -1.
            int live;
            // The ring closures that start at this vertex, in the order they were found:
            // a chain through Closure::next (-1 ends it).
            int first_closure;
            int last_closure;
        };

        struct Closure
        {
            int later;
            int next;
        };

        struct Candidate
        {
            int v;
            int e;
        };

        const Graph& _graph;
        Array<VertexRecord> _vertices;
        Array<int> _closures;
        Array<SeqElem> _sequence;
        Array<int> _noEntry;
        Array<Closure> _closureList;
        Array<int> _stack;
        Array<int> _roots;
        Array<Candidate> _candidates;
    };
}
