// GraphPerfectMatching: keeps a matching on a graph restricted to a vertex list and an
// edge set, and extends it by alternating paths until every listed vertex is matched.
// The Kekule-structure code (dearomatizer, dearomatization matcher) builds on it and
// narrows the accepted vertices and edges through the virtual tests.
#pragma once

#include <memory>

#include "base/array.h"
#include "base/cancellation_handler.h"
#include "base/exception.h"
#include "graph/graph.h"

namespace velmor
{
    class GraphPerfectMatching
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "graph perfect matching: ");

        // Constructor flags: which structures the caller supplies instead of the own ones.
        enum
        {
            USE_EXTERNAL_EDGES_PTR = 1, // setMatchingEdgesPtr
            USE_EDGES_MAPPING = 2,      // setEdgesMappingPtr
            USE_VERTICES_SET = 4        // setVerticesSetPtr
        };

        GraphPerfectMatching(const Graph& graph, int flags);
        virtual ~GraphPerfectMatching();

        GraphPerfectMatching(const GraphPerfectMatching&) = delete;
        GraphPerfectMatching& operator=(const GraphPerfectMatching&) = delete;

        virtual bool isVertexAllowed(int vertex) const;
        virtual bool isEdgeAllowed(int edge) const;

        // Extends the current matching to a perfect matching of the listed vertices.
        bool findMatching();

        // An alternating path from `from` to `to` with the given states of its first and
        // last edge; when found it stays in the path buffer (see processPath).
        bool findAlternatingPath(int from, int to, bool firstEdgeMatched, bool lastEdgeMatched);

        // Flips the matching along the path in the buffer.
        void processPath();

        void setEdgeMatching(int edge, bool matched);
        void removeVertexFromMatching(int vertex);
        void reset();
        // Matches every free vertex of the set, in set order, with its first free
        // neighbour over an allowed edge: a start from which findMatching has few paths
        // left to find. In a long ring or chain the searches from an empty matching each
        // run back along everything matched so far, which costs the square of its length.
        void matchGreedily();
        // reset() for the vertices of the current vertex set and the first mappedEdges bits
        // of the own edge set only: enough when every edge that leaves the set is unmapped
        // (the searches then never reach another vertex), and as cheap as the set is small.
        void resetVerticesSet(int mappedEdges);
        void setAllVerticesInMatching();

        bool isEdgeMatching(int edge) const;
        bool isVertexInMatching(int vertex) const;

        // Element 0 is the start vertex; every further element is the neighbour-list
        // position, in the previous vertex's list, of the step taken.
        const int* getPath() const;
        void setPath(const int* path, int length);

        // The caller keeps these alive; -1 in the edge mapping excludes an edge.
        void setMatchingEdgesPtr(unsigned char* edgesBits);
        void setEdgesMappingPtr(const int* edgesMap);
        void setVerticesSetPtr(const int* verticesSet, int count);

    private:
        struct VertexRecord
        {
            int stamp;
            int matched;
        };

        // One vertex of the path under search: the state its next edge must have and the
        // neighbour position to try next.
        struct SearchFrame
        {
            int vertex;
            int state;
            int position;
        };

        bool _pathSearch(int from, int state);
        void _pollCancellation();
        bool _edgeBit(int edge) const;

        const Graph& _graph;
        Array<unsigned char> _ownEdgesBits;
        Array<VertexRecord> _vertices;
        Array<int> _path;
        Array<int> _ownEdgesMap;
        Array<int> _ownVerticesSet;
        unsigned char* _edgesBits;
        const int* _edgesMap;
        const int* _verticesSet;
        int _verticesSetCount;
        int _searchMode; // 1: towards the target, 0: augmenting
        int _target;
        int _targetLastState;
        int _unmatchedCount;
        int _currentStamp;

        // Only the own bit set may be cleared by reset(); an empty own set has no address
        // to compare with, hence the flag.
        bool _ownBitsInUse;

        // The depth-first search runs on this explicit stack so that long alternating
        // paths do not grow the call stack.
        Array<SearchFrame> _search;

        // The thread's handler, polled every LARGE_SEARCH steps of the searches: a search
        // over a large graph may revisit its vertices many times.
        std::shared_ptr<CancellationHandler> _cancellation;
        long long _steps = 0;
        static constexpr long long LARGE_SEARCH = 1 << 16;
    };
}
