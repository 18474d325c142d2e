// The common parts of the common-subgraph search: set-up, the trivial cases, the pair
// tests and the store of solutions with its order.

#include "reaction/max_common_subgraph.h"

#include <memory>

#include "base/cancellation_handler.h"
#include "graph/graph.h"

namespace velmor
{
    namespace
    {
        // Keeps each solution as one flat integer array: the two map lengths, then the vertex map,
        // then the edge map, both indexed by the first graph's numbers. The private helpers add to
        // that store, clear it and sort it so that the best solution stands at entry 0, and the
        // getters copy slices back out. The pair tests wrap the caller's callbacks, a null
        // callback accepting everything. The trivial search fills the same store directly when one
        // of the graphs has fewer than two vertices.
        struct SortContext
        {
            PtrArray<Array<int>>* solutions;
            MaxCommonSubgraph::SolutionOrder order;
            void* data;
        };

        // The sort moves indexes rather than arrays, so each index is turned back into its
        // solution here before the order is asked. A negative result puts a first.
        int compareSolutionIndexes(int a, int b, void* context)
        {
            SortContext& sort = *static_cast<SortContext*>(context);
            return sort.order((*sort.solutions)[a], (*sort.solutions)[b], sort.data);
        }

        // Mapped vertices and edges of a stored solution (entries >= 0).
        void countMapped(const Array<int>& solution, int& vertices, int& edges)
        {
            // For the stored array 3, 2, 5, -1, 4, 0, -1 the vertex entries are 5, -1, 4 and the
            // edge entries 0, -1, so the counts are two and one.
            const int nv = solution[0];
            const int ne = solution[1];
            vertices = 0;
            edges = 0;
            for (int i = 0; i < nv; i++)
                if (solution[2 + i] >= 0)
                    vertices++;
            for (int i = 0; i < ne; i++)
                if (solution[2 + nv + i] >= 0)
                    edges++;
        }
    }

    // Only pointers to the graphs are kept, so both must outlive the searches. The constant seed
    // is the same for every object.
    MaxCommonSubgraph::MaxCommonSubgraph(Graph& first, Graph& second) : _first(&first), _second(&second), _random(54217137)
    {
    }

    MaxCommonSubgraph::~MaxCommonSubgraph() = default;

    // Solutions already stored are left alone and still index the earlier graphs until a search
    // clears them.
    void MaxCommonSubgraph::setGraphs(Graph& first, Graph& second)
    {
        _first = &first;
        _second = &second;
    }

    void MaxCommonSubgraph::getSolutionMaps(PtrArray<Array<int>>* vertexMaps, PtrArray<Array<int>>* edgeMaps) const
    {
        _getSolutionMaps(_solutions.size(), vertexMaps, edgeMaps);
    }

    // Outputs are emptied first, so old content does not survive even when nothing is stored.
    // Either pointer may be null to skip that map, and a count above the store size is cut down to
    // it.
    void MaxCommonSubgraph::_getSolutionMaps(int count, PtrArray<Array<int>>* vertexMaps,
                                             PtrArray<Array<int>>* edgeMaps) const
    {
        if (vertexMaps != nullptr)
            vertexMaps->clear();
        if (edgeMaps != nullptr)
            edgeMaps->clear();
        if (count > _solutions.size())
            count = _solutions.size();
        for (int s = 0; s < count; s++)
        {
            const Array<int>& solution = _solutions[s];
            const int nv = solution[0];
            const int ne = solution[1];
            if (vertexMaps != nullptr)
                vertexMaps->add().copy(solution.ptr() + 2, nv);
            if (edgeMaps != nullptr)
                edgeMaps->add().copy(solution.ptr() + 2 + nv, ne);
        }
    }

    // Entry 0 is the best solution only once _sortSolutions has run. With an empty store the
    // requested outputs come back empty.
    void MaxCommonSubgraph::getMaxSolutionMap(Array<int>* vertexMap, Array<int>* edgeMap) const
    {
        if (vertexMap != nullptr)
            vertexMap->clear();
        if (edgeMap != nullptr)
            edgeMap->clear();
        if (_solutions.size() == 0)
            return;
        const Array<int>& solution = _solutions[0];
        const int nv = solution[0];
        const int ne = solution[1];
        if (vertexMap != nullptr)
            vertexMap->copy(solution.ptr() + 2, nv);
        if (edgeMap != nullptr)
            edgeMap->copy(solution.ptr() + 2 + nv, ne);
    }

    // A positive result puts b first. With a at 6 vertices and 6 edges and b at 7 and 6, rings is
    // (6 - 7) - (6 - 6) = -1, so a leads.
    int MaxCommonSubgraph::ringsSolutionTerm(Array<int>& a, Array<int>& b, void* /*data*/)
    {
        int va = 0;
        int ea = 0;
        int vb = 0;
        int eb = 0;
        countMapped(a, va, ea);
        countMapped(b, vb, eb);
        const int rings = (eb - vb) - (ea - va);
        if (rings != 0)
            return rings;
        return eb - ea;
    }

    bool MaxCommonSubgraph::_vertexCondition(Graph& first, Graph& second, int vertex1, int vertex2) const
    {
        return vertexMatch == nullptr || vertexMatch(first, second, nullptr, vertex1, vertex2, callbackData);
    }

    // Edges have no direction here: ends C, O against O, C fail straight but pass crossed. The
    // edge callback is asked only after the ends have passed.
    bool MaxCommonSubgraph::_getEdgeColorCondition(Graph& first, Graph& second, int edge1, int edge2) const
    {
        if (vertexMatch != nullptr)
        {
            const Edge& a = first.getEdge(edge1);
            const Edge& b = second.getEdge(edge2);
            // All four tests are made: the callbacks may count or record their calls.
            const bool straight1 = vertexMatch(first, second, nullptr, a.beg, b.beg, callbackData);
            const bool straight2 = vertexMatch(first, second, nullptr, a.end, b.end, callbackData);
            const bool cross1 = vertexMatch(first, second, nullptr, a.beg, b.end, callbackData);
            const bool cross2 = vertexMatch(first, second, nullptr, a.end, b.beg, callbackData);
            if (!((straight1 && straight2) || (cross1 && cross2)))
                return false;
        }
        return edgeMatch == nullptr || edgeMatch(first, second, edge1, edge2, callbackData);
    }

    // Vertex map 2, -1 with edge map 0 is stored as 2, 1, 2, -1, 0, so the edge part starts at 2 +
    // nv = 4.
    void MaxCommonSubgraph::_addSolutionMap(const Array<int>& vertexMap, const Array<int>& edgeMap)
    {
        Array<int>& solution = _solutions.add();
        solution.push(vertexMap.size());
        solution.push(edgeMap.size());
        for (int i = 0; i < vertexMap.size(); i++)
            solution.push(vertexMap[i]);
        for (int i = 0; i < edgeMap.size(); i++)
            solution.push(edgeMap[i]);
    }

    void MaxCommonSubgraph::_clearSolutionMaps()
    {
        _solutions.clear();
    }

    void MaxCommonSubgraph::_sortSolutions()
    {
        const int count = _solutions.size();
        if (count < 2)
            return;
        Array<int> order;
        for (int i = 0; i < count; i++)
            order.push(i);
        // callbackData goes only to the caller's own order; the default one ignores its data
        // argument.
        SortContext context{&_solutions, solutionOrder != nullptr ? solutionOrder : ringsSolutionTerm,
                            solutionOrder != nullptr ? callbackData : nullptr};
        order.qsort(compareSolutionIndexes, &context);

        // Arrays are handed over through release(). The loop uses the original indexes throughout,
        // so it relies on release() not shifting the remaining slots.
        PtrArray<Array<int>> sorted;
        for (int i = 0; i < count; i++)
            sorted.add(_solutions.release(order[i]));
        _solutions.clear();
        for (int i = 0; i < count; i++)
            _solutions.add(sorted.release(i));
    }

    void MaxCommonSubgraph::_throwIfCancelled()
    {
        const std::shared_ptr<CancellationHandler>& handler = getCancellationHandler();
        if (handler && handler->isCancelled())
            throw Error("mcs search was cancelled: %s", handler->cancelledRequestMessage());
    }

    // Returns false when both graphs have at least two vertices and a real search is needed. True
    // means the input is settled, even if no pair matched or a graph is empty; the store is then
    // left empty.
    bool MaxCommonSubgraph::_findTrivialMcs()
    {
        _clearSolutionMaps();
        parametersForExact.solutionCount = 0;

        Graph& first = *_first;
        Graph& second = *_second;
        const int n1 = first.vertexCount();
        const int n2 = second.vertexCount();
        if (n1 > 1 && n2 > 1)
            return false;

        int v = -1;
        int w = -1;
        if (n1 == 1)
        {
            v = first.vertexBegin();
            for (int i = second.vertexBegin(); i != second.vertexEnd(); i = second.vertexNext(i))
                if (vertexMatch == nullptr || vertexMatch(first, second, nullptr, v, i, callbackData))
                {
                    w = i;
                    break;
                }
        }
        else if (n2 == 1)
        {
            w = second.vertexBegin();
            for (int i = first.vertexBegin(); i != first.vertexEnd(); i = first.vertexNext(i))
                if (vertexMatch == nullptr || vertexMatch(second, first, nullptr, w, i, callbackData))
                {
                    v = i;
                    break;
                }
        }
        if (v >= 0 && w >= 0)
        {
            Array<int> vertexMap;
            // Sized by vertexEnd(), not vertexCount(), because the map is indexed by vertex number
            // and the numbers need not be consecutive.
            vertexMap.expandFill(first.vertexEnd(), -1);
            vertexMap[v] = w;
            Array<int> edgeMap;
            edgeMap.expandFill(first.edgeEnd(), -1);
            _addSolutionMap(vertexMap, edgeMap);
            parametersForExact.solutionCount = 1;
        }
        return true;
    }
}
