// Graph: the undirected simple graph under every molecule, query, layout and auxiliary
// graph of the toolkit. Vertices and edges live in slot pools so that their indices stay
// stable across removals; components, edge ring/chain topology and the SSSR are cached
// and recomputed on demand after any structural change.
#pragma once

#include <list>
#include <memory>
#include <unordered_set>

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

    class Vertex : public Reusable
    {
    public:
        using NeighborList = List<VertexEdge>;
        using NeighborPool = Pool<NeighborList::Elem>;

        // A fresh vertex has an empty list bound to no shared pool.
        Vertex();
        ~Vertex() override;

        // Empties the neighbour list, giving its elements back to their pool.
        void reuse() override;

        // Rebinds the vertex to an empty list over the given pool; the old list is
        // emptied (and a pool it owned deleted).
        void reuse(NeighborPool& pool);

        // Inline: these sit in the inner loop of every graph algorithm.
        int degree() const
        {
            return _neighbors ? _neighbors->size() : 0;
        }

        // Neighbour positions are pool indices, not 0-based counters; neiEnd is the end of
        // the shared pool and is the same value for every vertex of a graph.
        int neiBegin() const
        {
            return _neighbors ? _neighbors->begin() : 0;
        }
        int neiNext(int i) const
        {
            return _neighbors->next(i);
        }
        int neiEnd() const
        {
            return _neighbors ? _neighbors->end() : 0;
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
        int findNeiVertex(int v) const;
        int findNeiEdge(int e) const;

        NeighborsAuto neighbors() const
        {
            return NeighborsAuto(*this);
        }

    private:
        friend class Graph;

        const VertexEdge& _element(int i) const;

        // Appends at the tail (neighbour order is edge-addition order); returns the position.
        int _addNeighbor(int v, int e);
        void _removeNeighborAt(int i);

        std::unique_ptr<NeighborList> _neighbors;
        NeighborPool* _pool = nullptr;
    };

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

        // ---- access
        const Vertex& getVertex(int v) const;
        const Edge& getEdge(int e) const;

        int vertexCount() const;
        int edgeCount() const;

        bool hasVertex(int v) const;
        bool hasEdge(int e) const;

        int findEdgeIndex(int a, int b) const;
        bool haveEdge(int a, int b) const;
        int getEdgeEnd(int v, int e) const;

        bool isTerminalVertex(int v) const;
        bool isTerminalEdge(int e) const;

        static int findMappedEdge(const Graph& g, const Graph& other, int e, const int* mapping);

        // ---- iteration over used slots, ascending
        int vertexBegin() const;
        int vertexNext(int i) const;
        int vertexEnd() const;

        int edgeBegin() const;
        int edgeNext(int i) const;
        int edgeEnd() const;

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
        int getEdgeTopology(int e);
        bool vertexInRing(int v);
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

        // Declaration order matters: the vertex pool is destroyed before the neighbour pool.
        std::unique_ptr<Vertex::NeighborPool> _neighborsPool;
        std::unique_ptr<PtrReusablePool<Vertex>> _vertices;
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
        Vertex& _vertex(int v);
    };
}
