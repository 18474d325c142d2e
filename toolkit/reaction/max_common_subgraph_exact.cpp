// The exact common-subgraph search: a clique search over the compatibility graph of edge
// pairs, bounded by the edges still possible, run on an explicit level stack so that the
// depth never depends on the machine stack.

#include <algorithm>
#include <memory>
#include <vector>

#include "base/dbitset.h"
#include "graph/graph.h"
#include "reaction/max_common_subgraph.h"

namespace velmor
{
    // Finds common subgraphs of two graphs by treating each accepted pair of edges, one from each
    // graph, as a node, and looking for sets of nodes that are all compatible with one another.
    // The nodes and their relations are built first, then any fixed vertex map is turned into
    // starting cliques, then the level stack is searched, and the surviving cliques become vertex
    // and edge maps in the owner. The solution list ties the phases together: recording fills and
    // thins it, pruning compares branches with it, and output reads it. Node numbers index the bit
    // sets and the pair table alike, so the nodes must not change once built.
    class MaxCommonSubgraphExactSearch
    {
    public:
        explicit MaxCommonSubgraphExactSearch(MaxCommonSubgraph& owner)
            : _owner(owner), _first(*owner._first), _second(*owner._second)
        {
        }

        void run();

    private:
        // One accepted edge pair with its relations to the other nodes. Two nodes that are
        // compatible but do not touch appear in neither neighbours nor conflicts; they are
        // reflected only in edges1 and edges2.
        struct Node
        {
            int edge1 = -1;
            int edge2 = -1;
            Dbitset neighbours;
            // Includes the node's own bit, so choosing a node also removes it from the candidates
            // below.
            Dbitset conflicts;
            // First-graph edges found in at least one node compatible with this one. The node's
            // own edge is absent, which is why the search tracks chosen edges separately.
            Dbitset edges1;
            Dbitset edges2;
        };

        struct Clique
        {
            Dbitset nodes;
            Dbitset edges1;
            Dbitset edges2;
            // Number of first-graph edges in the clique; the sort key of the solution list.
            int value = 0;
        };

        // State of one search depth. Level k holds k chosen nodes, and its sets are overwritten
        // from the level above each time a new branch is tried.
        struct Level
        {
            Dbitset candidates;
            Dbitset chosen;
            // Nodes barred here: those in conflict with a chosen node, plus those whose branch was
            // already explored at this level or inherited from one above.
            Dbitset excluded;
            Dbitset chosen1;
            Dbitset chosen2;
            // Edges still compatible with every chosen node. Together with the chosen edges they
            // form an optimistic bound on what the branch can reach.
            Dbitset possible1;
            Dbitset possible2;
            // Where the scan of candidates resumes after a deeper level returns.
            int lastTried = -1;
        };

        void _buildNodes();
        void _buildPairs();
        void _buildStartCliques();
        void _addStartClique(const Array<int>& map);
        void _search();
        bool _pruned(const Level& next) const;
        void _record(const Dbitset& nodes, const Dbitset& edges1, const Dbitset& edges2);
        void _output();
        void _vertexMapOf(const Clique& clique, Array<int>& vertexMap) const;
        bool _vertexCondition(int v1, int v2) const
        {
            return _owner._vertexCondition(_first, _second, v1, v2);
        }
        static int _sharedVertex(const Edge& a, const Edge& b);

        MaxCommonSubgraph& _owner;
        Graph& _first;
        Graph& _second;
        int _edgeSlots1 = 0;
        int _edgeSlots2 = 0;
        int _nodeCount = 0;
        std::unique_ptr<Node[]> _nodes;
        // (first-graph edge, second-graph edge) -> node, -1 for an incompatible pair.
        std::vector<int> _nodeOfPair;
        // Kept in descending order of value.
        std::vector<std::unique_ptr<Clique>> _solutions;
        // When set, a new clique is kept only if it replaces a stored one, so results must grow
        // out of the starting cliques.
        bool _constrained = false;
        bool _startCliqueMade = false;
        // Set by the iteration limit or by a solution callback that returns 0. A callback can set
        // it while starting cliques are recorded, in which case the search loop never runs.
        bool _stop = false;
    };

    // Returns the vertex common to both edges, or -1 if they do not touch. Edges (3,7) and (7,9)
    // give 7.
    int MaxCommonSubgraphExactSearch::_sharedVertex(const Edge& a, const Edge& b)
    {
        if (a.beg == b.beg || a.beg == b.end)
            return a.beg;
        if (a.end == b.beg || a.end == b.end)
            return a.end;
        return -1;
    }

    void MaxCommonSubgraphExactSearch::_buildNodes()
    {
        // Sizes come from the end index rather than the edge count because edge indices are used
        // directly as bit and table positions.
        _edgeSlots1 = _first.edgeEnd();
        _edgeSlots2 = _second.edgeEnd();
        _nodeOfPair.assign(static_cast<size_t>(_edgeSlots1) * static_cast<size_t>(_edgeSlots2), -1);

        std::vector<std::pair<int, int>> pairs;
        for (int a = _first.edgeBegin(); a != _first.edgeEnd(); a = _first.edgeNext(a))
            for (int b = _second.edgeBegin(); b != _second.edgeEnd(); b = _second.edgeNext(b))
                if (_owner._getEdgeColorCondition(_first, _second, a, b))
                    pairs.emplace_back(a, b);

        _nodeCount = static_cast<int>(pairs.size());
        _nodes.reset(new Node[pairs.size()]);
        for (int i = 0; i < _nodeCount; i++)
        {
            Node& node = _nodes[i];
            node.edge1 = pairs[i].first;
            node.edge2 = pairs[i].second;
            node.neighbours.resize(_nodeCount);
            node.conflicts.resize(_nodeCount);
            node.edges1.resize(_edgeSlots1);
            node.edges2.resize(_edgeSlots2);
            node.conflicts.set(i);
            // The table is row-major by first-graph edge: with 4 second-graph slots, pair (2,3)
            // sits at 2 * 4 + 3 = 11.
            _nodeOfPair[static_cast<size_t>(node.edge1) * _edgeSlots2 + node.edge2] = i;
        }
    }

    // Classifies each unordered pair of nodes once and writes the result to both sides, keeping
    // the relations symmetric. Needs the complete node array, since it visits every later node for
    // each i.
    void MaxCommonSubgraphExactSearch::_buildPairs()
    {
        for (int i = 0; i < _nodeCount; i++)
        {
            // Polls for cancellation on every 64th row (0, 64, 128 and so on), as the pass is
            // quadratic in the number of nodes.
            if ((i & 63) == 0)
                MaxCommonSubgraph::_throwIfCancelled();
            Node& ni = _nodes[i];
            const Edge& a = _first.getEdge(ni.edge1);
            const Edge& b = _second.getEdge(ni.edge2);
            for (int j = i + 1; j < _nodeCount; j++)
            {
                Node& nj = _nodes[j];
                const int f = ni.edge1 == nj.edge1 ? -1 : _sharedVertex(a, _first.getEdge(nj.edge1));
                const int g = ni.edge2 == nj.edge2 ? -1 : _sharedVertex(b, _second.getEdge(nj.edge2));
                bool conflict = ni.edge1 == nj.edge1 || ni.edge2 == nj.edge2;
                // Two pairs agree only if their edges touch in both graphs or in neither. When
                // they touch, the shared vertices must also be allowed to map to each other. So
                // edges meeting at a vertex in the first graph but lying apart in the second are
                // in conflict.
                if (!conflict)
                {
                    if (f != -1)
                        conflict = g == -1 || !_vertexCondition(f, g);
                    else
                        conflict = g != -1;
                }
                if (conflict)
                {
                    ni.conflicts.set(j);
                    nj.conflicts.set(i);
                    continue;
                }
                ni.edges1.set(nj.edge1);
                ni.edges2.set(nj.edge2);
                nj.edges1.set(ni.edge1);
                nj.edges2.set(ni.edge2);
                // Only touching pairs become neighbours, and candidates come from neighbours, so
                // the search grows connected subgraphs.
                if (f != -1)
                {
                    ni.neighbours.set(j);
                    nj.neighbours.set(i);
                }
            }
        }
    }

    // Turns a vertex map into a clique of the edge pairs it implies. Each edge is met twice, as
    // (v,u) and (u,v), which is harmless because setting a bit again changes nothing. A map that
    // implies no usable pair records nothing.
    void MaxCommonSubgraphExactSearch::_addStartClique(const Array<int>& map)
    {
        Dbitset nodes(_nodeCount);
        Dbitset edges1(_edgeSlots1);
        Dbitset edges2(_edgeSlots2);
        const int slots = std::min(map.size(), _first.vertexEnd());
        for (int v = 0; v < slots; v++)
        {
            if (map[v] < 0 || !_first.hasVertex(v))
                continue;
            for (int u = 0; u < slots; u++)
            {
                if (u == v || map[u] < 0 || !_first.hasVertex(u))
                    continue;
                const int e1 = _first.findEdgeIndex(v, u);
                if (e1 < 0 || !_second.hasVertex(map[v]) || !_second.hasVertex(map[u]))
                    continue;
                const int e2 = _second.findEdgeIndex(map[v], map[u]);
                if (e2 < 0)
                    continue;
                const int node = _nodeOfPair[static_cast<size_t>(e1) * _edgeSlots2 + e2];
                // Both edges exist here, but their pair failed the edge condition. Depending on
                // the parameter this either aborts with an error or just leaves the pair out.
                if (node < 0)
                {
                    if (_owner.parametersForExact.rejectBadFixedMap)
                        throw MaxCommonSubgraph::Error("%s", "input mapping incorrect");
                    continue;
                }
                nodes.set(node);
                edges1.set(e1);
                edges2.set(e2);
            }
        }
        if (nodes.isEmpty())
            return;
        // Start cliques go in by the free rule; the search becomes constrained afterwards.
        const bool constrained = _constrained;
        // Under the constrained rule a clique that replaces nothing is dropped, so a first
        // starting clique could never enter an empty list.
        _constrained = false;
        _record(nodes, edges1, edges2);
        _constrained = constrained;
        _startCliqueMade = true;
    }

    // Seeds the solution list from the fixed map. Two or more mapped vertices are used as they
    // stand; a single one implies no edge, so it is extended by one matching neighbour pair at a
    // time.
    void MaxCommonSubgraphExactSearch::_buildStartCliques()
    {
        const Array<int>& fixed = _owner.fixedMap;
        const int slots = std::min(fixed.size(), _first.vertexEnd());
        int fixedCount = 0;
        int v = -1;
        for (int i = 0; i < slots; i++)
            if (fixed[i] >= 0)
            {
                fixedCount++;
                // With exactly one mapped vertex, this ends up holding its index.
                v = i;
            }
        if (fixedCount == 0)
            return;

        if (fixedCount >= 2)
            _addStartClique(fixed);
        else
        {
            const int w = fixed[v];
            if (_first.hasVertex(v) && w < _second.vertexEnd() && _second.hasVertex(w))
            {
                const Vertex& vv = _first.getVertex(v);
                const Vertex& ww = _second.getVertex(w);
                for (int i = vv.neiBegin(); i != vv.neiEnd(); i = vv.neiNext(i))
                    for (int j = ww.neiBegin(); j != ww.neiEnd(); j = ww.neiNext(j))
                    {
                        const int v2 = vv.neiVertex(i);
                        const int w2 = ww.neiVertex(j);
                        if (!_vertexCondition(v2, w2))
                            continue;
                        if (_owner.edgeMatch != nullptr &&
                            !_owner.edgeMatch(_first, _second, vv.neiEdge(i), ww.neiEdge(j), _owner.callbackData))
                            continue;
                        Array<int> map;
                        map.copy(fixed);
                        map[v2] = w2;
                        _addStartClique(map);
                    }
            }
        }
        // If the map gave no clique, the search stays free instead of being constrained to an
        // empty list, which would reject every result.
        if (_startCliqueMade)
            _constrained = true;
    }

    // Tells whether a branch can be dropped because everything it could still reach is covered by
    // a stored solution in either graph. With possible edges {2,5} and chosen {1}, the bound is
    // {1,2,5}; a solution holding {1,2,3,5} covers it.
    bool MaxCommonSubgraphExactSearch::_pruned(const Level& next) const
    {
        Dbitset bound1;
        Dbitset bound2;
        bound1.bsOrBs(next.possible1, next.chosen1);
        bound2.bsOrBs(next.possible2, next.chosen2);
        const int bound = std::min(bound1.bitsNumber(), bound2.bitsNumber());
        for (const auto& solution : _solutions)
        {
            // Solutions run from largest to smallest, and one with fewer edges than the smaller
            // bound cannot contain either bound, so the rest need no look.
            if (solution->value < bound)
                break;
            if (bound1.isSubsetOf(solution->edges1) || bound2.isSubsetOf(solution->edges2))
                return true;
        }
        return false;
    }

    // Adds a clique unless a larger one covers it, erasing the stored cliques it covers. Larger
    // entries come first, so the early return happens before anything is erased.
    void MaxCommonSubgraphExactSearch::_record(const Dbitset& nodes, const Dbitset& edges1, const Dbitset& edges2)
    {
        const int value = edges1.bitsNumber();
        int removed = 0;
        size_t insertAt = 0;
        for (size_t i = 0; i < _solutions.size();)
        {
            const Clique& stored = *_solutions[i];
            if (stored.value > value)
            {
                if (edges1.isSubsetOf(stored.edges1) || edges2.isSubsetOf(stored.edges2))
                    return;
                // Moves past each strictly larger entry, so the new clique lands before those of
                // equal size and the descending order holds.
                insertAt = i + 1;
                i++;
                continue;
            }
            // A stored clique of equal size with the same edges also counts as covered and gives
            // way to the newer one. In constrained mode the node sets must be nested too, so the
            // edge pairing itself is preserved.
            bool covered;
            if (_constrained)
                covered = stored.edges1.isSubsetOf(edges1) && stored.edges2.isSubsetOf(edges2) &&
                          stored.nodes.isSubsetOf(nodes);
            else
                covered = stored.edges1.isSubsetOf(edges1) || stored.edges2.isSubsetOf(edges2);
            if (covered)
            {
                // The index stays put after an erase because the next entry has moved into its
                // place.
                _solutions.erase(_solutions.begin() + static_cast<std::ptrdiff_t>(i));
                removed++;
                continue;
            }
            i++;
        }
        if (_constrained && removed == 0)
            return;

        auto clique = std::make_unique<Clique>();
        clique->nodes.copy(nodes);
        clique->edges1.copy(edges1);
        clique->edges2.copy(edges2);
        clique->value = value;
        _solutions.insert(_solutions.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(clique));

        // The clique is already stored at this point, so a callback that asks to stop still finds
        // it in the output. The edge map is local and lives only for the call.
        if (_owner.solutionFound != nullptr)
        {
            Array<int> edgeMap;
            edgeMap.expandFill(_edgeSlots1, -1);
            for (int n = nodes.nextSetBit(0); n >= 0; n = nodes.nextSetBit(n + 1))
                edgeMap[_nodes[n].edge1] = _nodes[n].edge2;
            if (_owner.solutionFound(nullptr, &edgeMap, nullptr, _owner.solutionFoundData) == 0)
                _stop = true;
        }
    }

    // Depth-first walk over the level stack: pick the next candidate, derive the level below, then
    // record it, prune it or descend into it. Running out of candidates steps back one level, and
    // running out at the root ends the search.
    void MaxCommonSubgraphExactSearch::_search()
    {
        // A clique never holds two nodes with one edge, so its size is bounded by the
        // smaller edge count; one level per clique size, plus the root.
        const int depth = std::min(_first.edgeCount(), _second.edgeCount()) + 2;
        std::unique_ptr<Level[]> levels(new Level[depth]);
        for (int k = 0; k < depth; k++)
        {
            Level& level = levels[k];
            level.candidates.resize(_nodeCount);
            level.chosen.resize(_nodeCount);
            level.excluded.resize(_nodeCount);
            level.chosen1.resize(_edgeSlots1);
            level.chosen2.resize(_edgeSlots2);
            level.possible1.resize(_edgeSlots1);
            level.possible2.resize(_edgeSlots2);
        }
        Level& root = levels[0];
        if (_nodeCount > 0)
            root.candidates.set(0, _nodeCount);
        if (_edgeSlots1 > 0)
            root.possible1.set(0, _edgeSlots1);
        if (_edgeSlots2 > 0)
            root.possible2.set(0, _edgeSlots2);

        const int limit = _owner.parametersForExact.iterationLimit;
        long long iterations = 0;
        int k = 0;
        while (!_stop)
        {
            Level& level = levels[k];
            const int g = level.candidates.nextSetBit(level.lastTried + 1);
            if (g < 0)
            {
                if (k == 0)
                    break;
                k--;
                continue;
            }
            level.lastTried = g;
            const Node& node = _nodes[g];
            Level& next = levels[k + 1];

            // Built before g is added to this level's own exclusions. The child bars g anyway,
            // through the node's conflict set.
            next.excluded.bsOrBs(level.excluded, node.conflicts);
            next.possible1.bsAndBs(level.possible1, node.edges1);
            next.possible2.bsAndBs(level.possible2, node.edges2);
            // The root offers every node as a first choice, but after that only nodes touching the
            // chosen part may follow. Deeper levels keep the older candidates and add the new
            // node's neighbours.
            if (level.chosen.isEmpty())
                next.candidates.copy(node.neighbours);
            else
                next.candidates.bsOrBs(level.candidates, node.neighbours);
            next.candidates.andNotWith(next.excluded);
            next.chosen.copy(level.chosen);
            next.chosen.set(g);
            next.chosen1.copy(level.chosen1);
            next.chosen1.set(node.edge1);
            next.chosen2.copy(level.chosen2);
            next.chosen2.set(node.edge2);
            // Later branches at this level must not use g again, as cliques containing it were
            // covered by this branch. Without this the same clique would be reached in several
            // orders.
            level.excluded.set(g);

            // Nothing can be added, so the clique is offered for recording. It may still be
            // extendable by an excluded node; the cover test in _record drops it if a larger
            // stored clique contains its edges.
            if (next.candidates.isEmpty())
            {
                _record(next.chosen, next.chosen1, next.chosen2);
                continue;
            }
            if (_pruned(next))
                continue;
            // Counts descents only; recorded and pruned branches are free. A negative limit means
            // no limit.
            iterations++;
            if (limit >= 0 && iterations >= limit)
            {
                _stop = true;
                break;
            }
            if (iterations % 10 == 0)
                MaxCommonSubgraph::_throwIfCancelled();
            // The level may hold the scan position of an earlier branch, so it is rewound before
            // descending.
            next.lastTried = -1;
            k++;
        }
        _owner.parametersForExact.limitReached = _stop;
    }

    // Derives vertex images from edge pairs. Where two pairs touch, the shared vertices map to
    // each other and the remaining ends follow: edge (1,2) paired with (7,8), sharing 2 and 7,
    // gives 2 to 7 and 1 to 8. Unmapped vertices keep -1.
    void MaxCommonSubgraphExactSearch::_vertexMapOf(const Clique& clique, Array<int>& vertexMap) const
    {
        vertexMap.clear();
        vertexMap.expandFill(_first.vertexEnd(), -1);
        for (int i = clique.nodes.nextSetBit(0); i >= 0; i = clique.nodes.nextSetBit(i + 1))
        {
            const Node& ni = _nodes[i];
            const Edge& a = _first.getEdge(ni.edge1);
            const Edge& b = _second.getEdge(ni.edge2);
            bool touched = false;
            for (int j = clique.nodes.nextSetBit(0); j >= 0; j = clique.nodes.nextSetBit(j + 1))
            {
                if (j == i)
                    continue;
                const Node& nj = _nodes[j];
                const int f = _sharedVertex(a, _first.getEdge(nj.edge1));
                if (f < 0)
                    continue;
                const int g = _sharedVertex(b, _second.getEdge(nj.edge2));
                if (g < 0)
                    continue;
                touched = true;
                vertexMap[f] = g;
                vertexMap[a.beg == f ? a.end : a.beg] = b.beg == g ? b.end : b.beg;
            }
            if (!touched)
            {
                // A single edge pair (or one that touches no other pair of the clique):
                // orient it by the vertex test.
                if (_vertexCondition(a.beg, b.beg))
                {
                    vertexMap[a.beg] = b.beg;
                    vertexMap[a.end] = b.end;
                }
                else
                {
                    vertexMap[a.beg] = b.end;
                    vertexMap[a.end] = b.beg;
                }
            }
        }
    }

    // Replaces the owner's maps with one vertex map and one edge map per stored clique. The count
    // is read from the owner after sorting, not from the local list.
    void MaxCommonSubgraphExactSearch::_output()
    {
        _owner._clearSolutionMaps();
        Array<int> vertexMap;
        Array<int> edgeMap;
        for (const auto& clique : _solutions)
        {
            _vertexMapOf(*clique, vertexMap);
            edgeMap.clear();
            edgeMap.expandFill(_edgeSlots1, -1);
            for (int n = clique->nodes.nextSetBit(0); n >= 0; n = clique->nodes.nextSetBit(n + 1))
                edgeMap[_nodes[n].edge1] = _nodes[n].edge2;
            _owner._addSolutionMap(vertexMap, edgeMap);
        }
        _owner._sortSolutions();
        _owner.parametersForExact.solutionCount = _owner._solutions.size();
    }

    void MaxCommonSubgraphExactSearch::run()
    {
        MaxCommonSubgraph::_throwIfCancelled();
        _buildNodes();
        _buildPairs();
        // Must follow the node table, which it looks pairs up in, and precede the search, which
        // prunes against these cliques and obeys the constraint they set.
        _buildStartCliques();
        _search();
        _output();
    }

    void MaxCommonSubgraph::findExactMCS()
    {
        // Reset here because a trivial answer returns before the search, which is what otherwise
        // writes this flag.
        parametersForExact.limitReached = false;
        if (_findTrivialMcs())
            return;
        MaxCommonSubgraphExactSearch search(*this);
        search.run();
    }
}
