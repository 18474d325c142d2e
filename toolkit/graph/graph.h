// Graph: the undirected simple graph under every molecule, query, layout and auxiliary
// graph of the toolkit. Vertices and edges live in slot pools so that their indices stay
// stable across removals; components, edge ring/chain topology and the SSSR are cached
// and recomputed on demand after any structural change.
#pragma once

#include <list>
#include <memory>
#include <unordered_set>
#include <vector>

#include "base/array.h"
#include "base/exception.h"
#include "base/list.h"
#include "base/non_copyable.h"
#include "base/pool.h"
#include "base/ptr_array.h"
#include "base/ptr_reusable_pool.h"
#include "base/reusable.h"
#include "base/index_range.h"

namespace velmor
{
    class CycleBasis;
    class Filter;

    // An edge as given to addEdge; algorithms that need a direction read it from here.
    struct Edge
    {
        int beg;
        int end;
    };

    // One element of a vertex's neighbour list: the neighbour and the edge leading to it.
    struct VertexEdge
    {
        int v;
        int e;
    };

    enum
    {
        TOPOLOGY_RING = 1,
        TOPOLOGY_CHAIN = 2
    };

    class Vertex;

    // Range over the neighbour positions of one vertex (for range-based loops).
    class NeighborsAuto
    {
    public:
        explicit NeighborsAuto(const Vertex& owner) : _owner(&owner)
        {
        }
        IndexIterator<NeighborsAuto> begin() const;
        IndexIterator<NeighborsAuto> end() const;
        int next(int i) const;

    private:
        const Vertex* _owner;
    };

    // A vertex is a doubly linked list of neighbour elements threaded through the pool
    // of its graph, which all vertices of the graph share: it holds only the ends of the
    // list, so vertices sit by value in the graph and adding one allocates nothing.
    class Vertex
    {
    public:
        using NeighborList = List<VertexEdge>;
        using NeighborPool = Pool<NeighborList::Elem>;

        // A fresh vertex has an empty list bound to no shared pool.
        Vertex() = default;

        // Empties the neighbour list, giving its elements back to their pool.
        void reuse()
        {
            while (_tail != -1)
            {
                const int prev = (*_pool)[_tail].prev;
                _pool->remove(_tail);
                _tail = prev;
            }
            _head = -1;
            _size = 0;
        }

        // Rebinds the vertex to an empty list over the given pool; the old list is
        // emptied first.
        void reuse(NeighborPool& pool)
        {
            if (_pool != nullptr)
                reuse();
            _bind(pool);
        }

        // Inline: these sit in the inner loop of every graph algorithm.
        int degree() const
        {
            return _size;
        }

        // Neighbour positions are pool indices, not 0-based counters; neiEnd is the end of
        // the shared pool and is the same value for every vertex of a graph.
        int neiBegin() const
        {
            if (_pool == nullptr)
                return 0;
            return _head == -1 ? _pool->end() : _head;
        }
        int neiNext(int i) const
        {
            const int following = (*_pool)[i].next;
            return following == -1 ? _pool->end() : following;
        }
        int neiEnd() const
        {
            return _pool == nullptr ? 0 : _pool->end();
        }

        // An element not in use raises the pool's "access to unused element %d".
        int neiVertex(int i) const
        {
            return _element(i).v;
        }
        int neiEdge(int i) const
        {
            return _element(i).e;
        }

        // Position of the first element with that neighbour (edge), or -1.
        int findNeiVertex(int v) const
        {
            for (int i = neiBegin(); i != neiEnd(); i = neiNext(i))
                if (_element(i).v == v)
                    return i;
            return -1;
        }
        int findNeiEdge(int e) const
        {
            for (int i = neiBegin(); i != neiEnd(); i = neiNext(i))
                if (_element(i).e == e)
                    return i;
            return -1;
        }

        NeighborsAuto neighbors() const
        {
            return NeighborsAuto(*this);
        }

    private:
        friend class Graph;

        const VertexEdge& _element(int i) const
        {
            if (_pool == nullptr)
                _throwUnused(i);
            return _pool->at(i).item;
        }

        [[noreturn]] static void _throwUnused(int i);

        // An empty list over pool; whatever the vertex held before is forgotten, not
        // given back (the graph calls this on slots whose pool it has just emptied).
        void _bind(NeighborPool& pool)
        {
            _pool = &pool;
            _head = -1;
            _tail = -1;
            _size = 0;
        }

        // Appends at the tail (neighbour order is edge-addition order); returns the position.
        int _addNeighbor(int v, int e)
        {
            NeighborPool& pool = *_pool;
            const int index = pool.add(NeighborList::Elem{_tail, -1, VertexEdge{v, e}});
            if (_tail == -1)
                _head = index;
            else
                pool[_tail].next = index;
            _tail = index;
            _size++;
            return index;
        }

        void _removeNeighborAt(int i)
        {
            NeighborPool& pool = *_pool;
            const NeighborList::Elem& elem = pool[i];
            const int prev = elem.prev;
            const int next = elem.next;
            if (prev == -1)
                _head = next;
            else
                pool[prev].next = next;
            if (next == -1)
                _tail = prev;
            else
                pool[next].prev = prev;
            pool.remove(i);
            _size--;
        }

        NeighborPool* _pool = nullptr;
        int _head = -1;
        int _tail = -1;
        int _size = 0;
    };

    inline IndexIterator<NeighborsAuto> NeighborsAuto::begin() const
    {
        return IndexIterator<NeighborsAuto>(*this, _owner->neiBegin());
    }

    inline IndexIterator<NeighborsAuto> NeighborsAuto::end() const
    {
        return IndexIterator<NeighborsAuto>(*this, _owner->neiEnd());
    }

    inline int NeighborsAuto::next(int i) const
    {
        return _owner->neiNext(i);
    }

    class Graph;

    // Range over the used vertex indices of a graph.
    class VerticesAuto
    {
    public:
        explicit VerticesAuto(const Graph& owner) : _owner(&owner)
        {
        }
        IndexIterator<VerticesAuto> begin() const;
        IndexIterator<VerticesAuto> end() const;
        int next(int i) const;

    private:
        const Graph* _owner;
    };

    // Range over the used edge indices of a graph.
    class EdgesAuto
    {
    public:
        explicit EdgesAuto(const Graph& owner) : _owner(&owner)
        {
        }
        IndexIterator<EdgesAuto> begin() const;
        IndexIterator<EdgesAuto> end() const;
        int next(int i) const;

    private:
        const Graph* _owner;
    };

    class Graph : public NonCopyable, public Reusable
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "graph: ");

        // Vertex groups whose members count as connected to each other (component queries).
        using VertexGroups = std::list<std::unordered_set<int>>;

        Graph();
        ~Graph() override;

        void reuse() override;
        virtual void clear();

        // Hook called by every structural change; empty here and in every subclass.
        virtual void changed();

        // ---- editing
        int addVertex();
        int addEdge(int beg, int end);
        void removeEdge(int e);
        void removeVertex(int v);
        void removeAllEdges();
        void swapEdgeEnds(int e);
        // The end oldEnd of edge e becomes newEnd in place: the edge keeps its index and
        // its place in the other end's neighbour list, leaves oldEnd's list and is appended
        // to newEnd's. Refuses a loop, a second edge between two vertices and an oldEnd
        // that is no end of e.
        void moveEdgeEnd(int e, int oldEnd, int newEnd);

        // ---- access (inline: every graph algorithm calls these in its inner loops)

        // A vertex stays at its address until the graph is destroyed: adding vertices
        // never moves the others.
        const Vertex& getVertex(int v) const
        {
            if (!hasVertex(v))
                _throwNoVertex(v);
            return _vertexAt(v);
        }
        const Edge& getEdge(int e) const
        {
            return _edges.at(e);
        }

        int vertexCount() const
        {
            return _vertexCount;
        }
        int edgeCount() const
        {
            return _edges.size();
        }

        bool hasVertex(int v) const
        {
            return static_cast<unsigned>(v) < static_cast<unsigned>(_vertexNext.size()) && _vertexNext.ptr()[v] == -2;
        }
        bool hasEdge(int e) const
        {
            return _edges.hasElement(e);
        }

        int findEdgeIndex(int a, int b) const
        {
            // At most one edge joins two vertices, so either list finds it; the shorter one
            // keeps adding many bonds to one atom (a star, a long run of SMILES branches)
            // linear. A b that is no vertex simply matches nothing.
            const Vertex& va = getVertex(a);
            if (va.degree() > 4)
                return _findEdgeIndexOfBusyVertex(va, a, b);
            for (int i = va.neiBegin(); i != va.neiEnd(); i = va.neiNext(i))
            {
                const VertexEdge& item = va._element(i);
                if (item.v == b)
                    return item.e;
            }
            return -1;
        }
        bool haveEdge(int a, int b) const
        {
            return findEdgeIndex(a, b) != -1;
        }
        int getEdgeEnd(int v, int e) const;

        bool isTerminalVertex(int v) const;
        bool isTerminalEdge(int e) const;

        static int findMappedEdge(const Graph& g, const Graph& other, int e, const int* mapping);

        // ---- iteration over used slots, ascending
        int vertexBegin() const
        {
            return _nextUsedVertex(0);
        }
        int vertexNext(int i) const
        {
            return _nextUsedVertex(i + 1);
        }
        int vertexEnd() const
        {
            return _vertexNext.size();
        }

        int edgeBegin() const
        {
            return _edges.begin();
        }
        int edgeNext(int i) const
        {
            return _edges.next(i);
        }
        int edgeEnd() const
        {
            return _edges.end();
        }

        VerticesAuto vertices() const
        {
            return VerticesAuto(*this);
        }
        EdgesAuto edges() const
        {
            return EdgesAuto(*this);
        }

        // ---- copying and subgraphs (every mapping argument may be null)
        void cloneGraph(const Graph& other, Array<int>* mapping);
        void mergeWith(const Graph& other, Array<int>* mapping);
        void makeSubgraph(const Graph& other, const Array<int>& vertices, Array<int>* vertexMapping);
        void makeSubgraph(const Graph& other, const Array<int>& vertices, Array<int>* vertexMapping,
                          const Array<int>* edges, Array<int>* edgeMapping);
        void makeSubgraph(const Graph& other, const Filter& filter, Array<int>* mappingOut, Array<int>* invMapping);
        void makeEdgeSubgraph(const Graph& other, const Array<int>& vertices, const Array<int>& edges,
                              Array<int>* vertexMapping, Array<int>* edgeMapping);
        void buildEdgeMapping(const Graph& other, const Array<int>* mapping, Array<int>* edgeMapping) const;

        // These two use their own type numbers: 0 keeps indices whose value equals `value`,
        // 1 keeps those whose value differs, any other type keeps everything.
        static void filterVertices(const Graph& graph, const int* filter, int filterType, int filterValue,
                                   Array<int>& result);
        static void filterEdges(const Graph& graph, const int* filter, int filterType, int filterValue,
                                Array<int>& result);

        static bool isChain_AssumingConnected(const Graph& graph);

        // Edges of a shortest path from `from` to `where`, in order; false when unconnected.
        bool findPath(int from, int where, Array<int>& pathEdges) const;

        // ---- component cache
        int countComponents();
        int countComponents(const VertexGroups& groups);
        int vertexComponent(int v);
        int countComponentVertices(int comp);
        int countComponentVertices(int comp, const VertexGroups& groups);
        int countComponentEdges(int comp);
        int countComponentEdges(int comp, const VertexGroups& groups);
        const Array<int>& getDecomposition();

        static bool isConnected(Graph& graph);
        static bool isTree(Graph& graph);

        // ---- topology cache
        int getEdgeTopology(int e)
        {
            if (!_topologyValid)
                _calculateTopology();
            return _topology.at(e);
        }
        // The topology is computed only when the vertex has a neighbour to ask about.
        bool vertexInRing(int v)
        {
            const Vertex& vertex = getVertex(v);
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                if (getEdgeTopology(vertex._element(i).e) == TOPOLOGY_RING)
                    return true;
            return false;
        }
        void setEdgeTopology(int e, int topology);
        void validateEdgeTopologies();

        // ---- SSSR cache (ring i's vertex and edge lists share the index)
        int sssrCount();
        const List<int>& sssrVertices(int i);
        const List<int>& sssrEdges(int i);
        int vertexSmallestRingSize(int v);
        int edgeSmallestRingSize(int e);
        int vertexCountSSSR(int v);

    protected:
        void _mergeWithSubgraph(const Graph& other, const Array<int>& vertices, const Array<int>* edges,
                                Array<int>* vertexMapping, Array<int>* edgeMapping);
        void _cloneGraph_KeepIndices(const Graph& other);

        void invalidateComponents();

        void _invalidateCaches();
        void _calculateTopology();
        void _calculateSSSR();
        void _calculateSSSRByCycleBasis(const CycleBasis& basis);
        void _calculateComponents(const VertexGroups& groups);

        // Every vertex's neighbour list lives here. A graph is neither copied nor moved,
        // so the vertices may point at it.
        Vertex::NeighborPool _neighborsPool;

        // Vertex slots: the vertices themselves in fixed-size blocks (addresses stay put
        // while the graph grows; clear() keeps the blocks for the next build), and per
        // slot -2 when in use, else the next free slot (-1 ends the free list), as in Pool.
        std::vector<std::unique_ptr<Vertex[]>> _vertexBlocks;
        Array<int> _vertexNext;
        int _vertexFirstFree = -1;
        int _vertexCount = 0;

        Pool<Edge> _edges;

        Array<int> _topology;
        bool _topologyValid = false;

        Array<int> _sssrVertexMinSize;
        Array<int> _sssrEdgeMinSize;
        Array<int> _sssrVertexRingCount;
        // The ring lists below refer to this pool and are declared after it, so they are
        // destroyed first.
        std::unique_ptr<Pool<List<int>::Elem>> _sssrPool;
        PtrArray<List<int>> _sssrVertexLists;
        PtrArray<List<int>> _sssrEdgeLists;
        bool _sssrValid = false;

        Array<int> _componentNumbers;
        Array<int> _componentVerticesCount;
        Array<int> _componentEdgesCount;
        bool _componentsValid = false;
        bool _componentsWithGroups = false;
        int _componentsCount = 0;

    private:
        enum
        {
            _VERTEX_BLOCK_BITS = 5,
            _VERTEX_BLOCK_SIZE = 1 << _VERTEX_BLOCK_BITS
        };

        // Work arrays of _calculateTopology, kept so that a graph rebuilt again and again
        // (a molecule reloaded by the same reader) computes its topology without allocating.
        struct _TopologyVisit
        {
            int disc;
            int low;
            int iter;
            int parentEdge;
        };
        Array<_TopologyVisit> _topologyVisits;
        Array<int> _topologyStack;

        const Vertex& _vertexAt(int v) const
        {
            return _vertexBlocks[static_cast<unsigned>(v) >> _VERTEX_BLOCK_BITS][v & (_VERTEX_BLOCK_SIZE - 1)];
        }
        Vertex& _vertexAt(int v)
        {
            return _vertexBlocks[static_cast<unsigned>(v) >> _VERTEX_BLOCK_BITS][v & (_VERTEX_BLOCK_SIZE - 1)];
        }
        Vertex& _vertex(int v)
        {
            if (!hasVertex(v))
                _throwNoVertex(v);
            return _vertexAt(v);
        }

        int _nextUsedVertex(int from) const
        {
            const int count = _vertexNext.size();
            const int* next = _vertexNext.ptr();
            for (int i = from; i < count; i++)
                if (next[i] == -2)
                    return i;
            return count;
        }

        [[noreturn]] static void _throwNoVertex(int v);
        int _findEdgeIndexOfBusyVertex(const Vertex& va, int a, int b) const;
        void _reserveFor(int vertices, int edges);
        void _mergeVertices(const Graph& other, const Array<int>* vertices, const Array<int>* edges,
                            Array<int>* vertexMapping, Array<int>* edgeMapping);
    };

    inline IndexIterator<VerticesAuto> VerticesAuto::begin() const
    {
        return IndexIterator<VerticesAuto>(*this, _owner->vertexBegin());
    }

    inline IndexIterator<VerticesAuto> VerticesAuto::end() const
    {
        return IndexIterator<VerticesAuto>(*this, _owner->vertexEnd());
    }

    inline int VerticesAuto::next(int i) const
    {
        return _owner->vertexNext(i);
    }

    inline IndexIterator<EdgesAuto> EdgesAuto::begin() const
    {
        return IndexIterator<EdgesAuto>(*this, _owner->edgeBegin());
    }

    inline IndexIterator<EdgesAuto> EdgesAuto::end() const
    {
        return IndexIterator<EdgesAuto>(*this, _owner->edgeEnd());
    }

    inline int EdgesAuto::next(int i) const
    {
        return _owner->edgeNext(i);
    }
}
