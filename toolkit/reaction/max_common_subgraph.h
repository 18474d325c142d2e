// MaxCommonSubgraph: the largest connected common edge-subgraphs of two graphs under
// caller-supplied vertex and edge tests. The exact search is a branch-and-bound clique
// search over compatible edge pairs with an iteration limit; the approximate search is the
// fallback when the exact one stopped at that limit. The atom-to-atom mapper is its user.
#pragma once

#include "base/array.h"
#include "base/exception.h"
#include "base/ptr_array.h"

namespace velmor
{
    class Graph;

    class MaxCommonSubgraph
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "MCS: ");

        // Marsaglia and Zaman's RANMAR generator; with useStdRand, next(n) draws from a
        // generator private to this object instead, so no search touches the process-wide
        // C generator and two searches on the same input draw the same numbers.
        class RandomHandler
        {
        public:
            RandomHandler();
            explicit RandomHandler(int seed);
            explicit RandomHandler(long seed);
            RandomHandler(RandomHandler&& other) noexcept;
            RandomHandler& operator=(RandomHandler&& other) noexcept;

            void ranmarin(long seed);
            double next();
            int next(int n);
            void next(Array<double>& values);

            // The stand-in for the C library's srand()/rand() of the approximate search.
            void seedStdRand(unsigned seed);
            void setStdRand(bool useStdRand);

        private:
            double _c = 0;
            double _cd = 0;
            double _cm = 0;
            double _u[97] = {};
            int _i97 = 0;
            int _j97 = 0;
            bool _useStdRand = false;
            unsigned _stdState = 1;
        };

        using EdgeMatch = bool (*)(Graph& first, Graph& second, int edge1, int edge2, void* data);
        using VertexMatch = bool (*)(Graph& first, Graph& second, const int* coreMap, int vertex1, int vertex2,
                                     void* data);
        using SolutionOrder = int (*)(Array<int>& a, Array<int>& b, void* data);
        // Called with (null, the edge map of the new clique over the first graph's edges,
        // null, solutionFoundData) by the exact search, with all pointers null by the
        // approximate one; 0 stops the search.
        using SolutionFound = int (*)(const Array<int>* vertexMap, const Array<int>* edgeMap, const Array<int>* unused,
                                      void* data);

        struct ExactParameters
        {
            bool limitReached = false;
            int iterationLimit = -1;
            int solutionCount = 0;
            bool rejectBadFixedMap = false;
        };

        struct ApproximateParameters
        {
            int mismatchCount = 0;
            int iterationFactor = 1000;
            int solutionCount = 0;
            bool timeSeed = false;
            bool useStdRand = false;
        };

        MaxCommonSubgraph(Graph& first, Graph& second);
        ~MaxCommonSubgraph();

        MaxCommonSubgraph(const MaxCommonSubgraph&) = delete;
        MaxCommonSubgraph& operator=(const MaxCommonSubgraph&) = delete;

        void setGraphs(Graph& first, Graph& second);

        void findExactMCS();
        void findApproximateMCS();

        void getSolutionMaps(PtrArray<Array<int>>* vertexMaps, PtrArray<Array<int>>* edgeMaps) const;
        void getMaxSolutionMap(Array<int>* vertexMap, Array<int>* edgeMap) const;

        // More independent rings (edges minus vertices) first, then more edges.
        static int ringsSolutionTerm(Array<int>& a, Array<int>& b, void* data);

        EdgeMatch edgeMatch = nullptr;
        VertexMatch vertexMatch = nullptr;
        ExactParameters parametersForExact;
        ApproximateParameters parametersForApproximate;
        // Per vertex of the first graph: the second-graph vertex it must map to, or -1;
        // empty means no fixed pairs.
        Array<int> fixedMap;
        SolutionOrder solutionOrder = nullptr;
        void* callbackData = nullptr;
        SolutionFound solutionFound = nullptr;
        void* solutionFoundData = nullptr;

    private:
        friend class MaxCommonSubgraphExactSearch;
        friend class MaxCommonSubgraphApproximateSearch;

        bool _findTrivialMcs();
        bool _getEdgeColorCondition(Graph& first, Graph& second, int edge1, int edge2) const;
        bool _vertexCondition(Graph& first, Graph& second, int vertex1, int vertex2) const;
        void _addSolutionMap(const Array<int>& vertexMap, const Array<int>& edgeMap);
        void _clearSolutionMaps();
        void _getSolutionMaps(int count, PtrArray<Array<int>>* vertexMaps, PtrArray<Array<int>>* edgeMaps) const;
        void _sortSolutions();
        static void _throwIfCancelled();

        Graph* _first;
        Graph* _second;
        PtrArray<Array<int>> _solutions;
        RandomHandler _random;
    };
}
