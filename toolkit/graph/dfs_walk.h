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
            _checkIndex(e, _edgeSlots);
            return _closures[e] != 0;
        }
        int numBranches(int v) const
        {
            _checkIndex(v, _vertexSlots);
            return _vertices[v].branches;
        }
        int numOpenings(int v) const
        {
            _checkIndex(v, _vertexSlots);
            return _vertices[v].openings;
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

        // The bounds check of Array::at, for the slices below.
        static void _checkIndex(int index, int size)
        {
            if (static_cast<unsigned>(index) >= static_cast<unsigned>(size))
                throw ArrayError("invalid index %d (size=%d)", index, size);
        }

        const Graph& _graph;
        // The work arrays of a walk are slices of work areas held in the walk, set by every
        // walk(): per vertex slot its record, per edge slot its closure flag, the closures
        // found (at most one per edge), the stack (at most one entry per root and one per
        // edge end) and the root candidates.
        ScratchArray<VertexRecord, 128> _recordStore;
        ScratchArray<Closure, 128> _closureStore;
        ScratchArray<int, 640> _intStore;
        VertexRecord* _vertices = nullptr;
        int _vertexSlots = 0;
        int* _closures = nullptr;
        int _edgeSlots = 0;
        Closure* _closureList = nullptr;
        int _closureCount = 0;
        Array<SeqElem> _sequence;
        Array<int> _noEntry;
        Array<Candidate> _candidates;
    };
}
