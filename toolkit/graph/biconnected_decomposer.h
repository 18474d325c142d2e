// BiconnectedDecomposer: splits a graph into its biconnected components (blocks) with an
// iterative lowpoint search (Hopcroft-Tarjan). Each block is a vertex mask; every vertex
// records the blocks closed at it, which is how callers walk the block tree. A subclass
// may forbid edges through isPermitted; a forbidden edge becomes a block of its own.
#pragma once

#include "base/array.h"
#include "base/exception.h"
#include "base/ptr_array.h"
#include "graph/graph.h"

namespace velmor
{
    class Filter;

    class BiconnectedDecomposer
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "biconnected_decomposer: ");

        BiconnectedDecomposer(const Graph& graph, bool checkPermitted);
        virtual ~BiconnectedDecomposer();

        BiconnectedDecomposer(const BiconnectedDecomposer&) = delete;
        BiconnectedDecomposer& operator=(const BiconnectedDecomposer&) = delete;

        virtual bool isPermitted(int v, int w, const Array<int>& fixed) const;

        int decompose();
        int decomposeWithFixed(const Array<int>& fixed);

        int componentsCount() const;

        // The filter refers to the decomposer's mask of component i (made on the first request
        // and kept) and is valid as long as the decomposer lives.
        void getComponent(int i, Filter& filter) const;

        // The vertices of component i in ascending order; needs no mask.
        const Array<int>& getComponentVertices(int i) const;

        bool isArticulationPoint(int v) const;
        const Array<int>& getIncomingComponents(int v) const;
        int getIncomingCount(int v) const;
        void getVertexComponents(int v, Array<int>& out) const;

    protected:
        bool _pushToStack(Array<int>& path, int v, const Array<int>& fixed);
        void _processIfNotPushed(Array<int>& path, int v, const Array<int>& fixed);

        const Graph& _graph;
        // Each component is kept as its vertex list. A full mask per component would cost
        // (number of blocks) x (vertex end) ints, quadratic on long chains where nearly
        // every edge is a block of its own; masks are made only for getComponent.
        PtrArray<Array<int>> _components;
        mutable PtrArray<Array<int>> _masks;
        Array<int> _firstComponent;
        Array<int> _stamp;
        Array<int> _dfsNumber;
        Array<int> _lowest;
        PtrArray<Array<int>> _incomingLists;
        Array<Array<int>*> _incoming;
        struct EdgePair
        {
            int first;
            int second;
        };
        Array<EdgePair> _edgeStack;
        Array<int> _ownComponentDone;
        int _counter;
        bool _checkPermitted;

    private:
        Array<int>& _newComponent();
        void _addToComponent(Array<int>& component, int v);
        void _finishComponent(Array<int>& component);
        void _addIncoming(int v, int component);

        // Neighbour position where the next scan of each vertex resumes. Everything before
        // it was a child (now visited), a back edge (already pushed) or a forbidden edge
        // (already made a block), so resuming yields the same blocks as rescanning the whole
        // list, without quadratic work at high-degree vertices.
        Array<int> _scanPosition;
    };
}
