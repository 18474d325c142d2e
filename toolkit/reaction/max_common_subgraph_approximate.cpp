// The approximate common-subgraph search: every usable vertex of the smaller side gets a
// partner (a greedy start, then a randomised local descent on the number of mismatched
// edges), and the connected pieces of what is preserved become the solutions.

#include <cmath>
#include <ctime>
#include <vector>

#include "base/cancellation_handler.h"
#include "base/container_errors.h"
#include "graph/graph.h"
#include "reaction/max_common_subgraph.h"

namespace velmor
{
    // Works on two roles: the graph with fewer usable vertices becomes role one, and in each role
    // the usable, unfixed vertices are renumbered as compact positions. The greedy start fills _x,
    // which sends role-one positions to distinct role-two positions, and its inverse _y; the
    // descent then moves or swaps partners and keeps the two in step. run() sets the order of the
    // stages, since later ones read what earlier ones built. The last stage brings the fixed pairs
    // back in and writes each connected piece to the owner's store as maps from the first graph to
    // the second.
    class MaxCommonSubgraphApproximateSearch
    {
    public:
        explicit MaxCommonSubgraphApproximateSearch(MaxCommonSubgraph& owner) : _owner(owner)
        {
        }

        void run();

    private:
        // One side of the assignment. Vertices with a fixed partner or with no possible partner
        // get no position and so take no part in the greedy start or the descent.
        struct Role
        {
            Graph* graph = nullptr;
            std::vector<int> fixed;     // per vertex: the fixed partner in the other role, or -1
            std::vector<int> list;      // position -> vertex
            std::vector<int> counts;    // position -> number of possible partners
            std::vector<int> position;  // vertex -> position, or -1
            std::vector<int> adjacency; // position x position -> edge, or -1
            std::vector<std::vector<int>> neighbours;
            int size() const
            {
                return static_cast<int>(list.size());
            }
            // Takes positions, not vertices. The matrix is stored by rows: with 4 positions, the
            // pair (2, 1) is at 2 * 4 + 1 = 9.
            int edgeBetween(int i, int j) const
            {
                return adjacency[static_cast<size_t>(i) * list.size() + j];
            }
        };

        // v1 belongs to role one and v2 to role two, so with swapped roles the callback receives
        // the owner's second graph as its first argument.
        bool _vm(int v1, int v2) const
        {
            return _owner.vertexMatch == nullptr ||
                   _owner.vertexMatch(*_one.graph, *_two.graph, nullptr, v1, v2, _owner.callbackData);
        }
        bool _em(int e1, int e2) const
        {
            return _owner.edgeMatch == nullptr || _owner.edgeMatch(*_one.graph, *_two.graph, e1, e2, _owner.callbackData);
        }

        void _chooseRoles();
        void _buildLists();
        void _buildList(Role& role, const Role& other, bool first);
        void _buildMatrices();
        void _greedyStart();
        int _score(int position, int image) const;
        int _vertexError(int position) const;
        void _recomputeErrors();
        bool _stuck() const;
        void _descend();
        void _seedStdRand();
        void _makeSolutions();

        MaxCommonSubgraph& _owner;
        // Refers to the owner's generator, so its state carries over from one search to the next.
        // _owner must stay declared above this member, because members are initialised in
        // declaration order.
        MaxCommonSubgraph::RandomHandler& _random = _owner._random;
        Role _one;
        Role _two;
        bool _swapped = false;
        std::vector<std::vector<int>> _partners;  // first-role position -> second-role positions
        std::vector<char> _incompatible;          // first-role edge x second-role edge
        int _edgeSlots2 = 0;
        // Once the greedy start is done every entry is filled and _y[_x[i]] == i holds between
        // descent steps. A free role-two position has -1 in _y.
        std::vector<int> _x;                      // first-role position -> second-role position
        std::vector<int> _y;                      // the inverse
        std::vector<int> _errors;
        // Role-one positions whose error is above zero; the descent picks its moves from these.
        std::vector<int> _conflicts;
        int _error = 0;
    };

    // Counts, on each side, the unfixed vertices with at least one unfixed match on the other. The
    // smaller side becomes role one, so that its positions can all get different partners. With 9
    // usable in the first graph and 5 in the second the roles swap; on a tie the first graph stays
    // role one.
    void MaxCommonSubgraphApproximateSearch::_chooseRoles()
    {
        Graph& first = *_owner._first;
        Graph& second = *_owner._second;
        const Array<int>& fixedMap = _owner.fixedMap;

        std::vector<int> fixed1(first.vertexEnd(), -1);
        std::vector<int> fixed2(second.vertexEnd(), -1);
        // fixedMap may be shorter than the vertex range or name vertices that do not exist. Such
        // entries are ignored and their vertices stay in play.
        for (int v = 0; v < std::min(fixedMap.size(), first.vertexEnd()); v++)
        {
            const int w = fixedMap[v];
            if (w >= 0 && w < second.vertexEnd() && first.hasVertex(v) && second.hasVertex(w))
            {
                fixed1[v] = w;
                fixed2[w] = v;
            }
        }

        int usable1 = 0;
        for (int v = first.vertexBegin(); v != first.vertexEnd(); v = first.vertexNext(v))
        {
            if (fixed1[v] >= 0)
                continue;
            for (int w = second.vertexBegin(); w != second.vertexEnd(); w = second.vertexNext(w))
                if (fixed2[w] < 0 && _owner._vertexCondition(first, second, v, w))
                {
                    usable1++;
                    break;
                }
        }
        int usable2 = 0;
        for (int w = second.vertexBegin(); w != second.vertexEnd(); w = second.vertexNext(w))
        {
            if (fixed2[w] >= 0)
                continue;
            for (int v = first.vertexBegin(); v != first.vertexEnd(); v = first.vertexNext(v))
                if (fixed1[v] < 0 && _owner._vertexCondition(first, second, v, w))
                {
                    usable2++;
                    break;
                }
        }

        _swapped = usable2 < usable1;
        _one.graph = _swapped ? &second : &first;
        _two.graph = _swapped ? &first : &second;
        _one.fixed = _swapped ? fixed2 : fixed1;
        _two.fixed = _swapped ? fixed1 : fixed2;
    }

    // The flag first says whether this role's vertices go in as the first or the second argument
    // of _vm, which expects role one first.
    void MaxCommonSubgraphApproximateSearch::_buildList(Role& role, const Role& other, bool first)
    {
        Graph& graph = *role.graph;
        Graph& otherGraph = *other.graph;
        for (int v = graph.vertexBegin(); v != graph.vertexEnd(); v = graph.vertexNext(v))
        {
            if (role.fixed[v] >= 0)
                continue;
            int count = 0;
            for (int w = otherGraph.vertexBegin(); w != otherGraph.vertexEnd(); w = otherGraph.vertexNext(w))
                if (other.fixed[w] < 0 && (first ? _vm(v, w) : _vm(w, v)))
                    count++;
            role.list.push_back(v);
            role.counts.push_back(count);
        }
        // Sorting by falling count gathers the vertices without partners at the end, where they
        // are popped: counts 0, 3, 1 become 3, 1, 0 and then 3, 1.
        const int n = role.size();
        for (int i = 0; i < n; i++)
            for (int j = i + 1; j < n; j++)
                if (role.counts[j] > role.counts[i])
                {
                    std::swap(role.counts[i], role.counts[j]);
                    std::swap(role.list[i], role.list[j]);
                }
        while (!role.counts.empty() && role.counts.back() == 0)
        {
            role.counts.pop_back();
            role.list.pop_back();
        }
    }

    // Called before the shuffle and again before the descent. Without timeSeed both start from
    // seed 0, which makes a run with useStdRand repeatable.
    void MaxCommonSubgraphApproximateSearch::_seedStdRand()
    {
        const MaxCommonSubgraph::ApproximateParameters& p = _owner.parametersForApproximate;
        _random.seedStdRand(p.timeSeed ? static_cast<unsigned>(std::time(nullptr)) : 0u);
        _random.setStdRand(p.useStdRand);
    }

    void MaxCommonSubgraphApproximateSearch::_buildLists()
    {
        _buildList(_one, _two, true);
        _buildList(_two, _one, false);
        _seedStdRand();
        // Shuffling varies which vertices come first when later stages break ties. It has to
        // happen before _buildMatrices, which derives the positions from the order in list; counts
        // moves along to stay parallel.
        for (Role* role : {&_one, &_two})
        {
            const int n = role->size();
            for (int p = 0; p < n; p++)
            {
                const int q = _random.next(n);
                std::swap(role->list[p], role->list[q]);
                std::swap(role->counts[p], role->counts[q]);
            }
        }
    }

    // Asks the callbacks about vertex and edge pairs once, up front, so that the descent can test
    // a move from tables without calling them.
    void MaxCommonSubgraphApproximateSearch::_buildMatrices()
    {
        for (Role* role : {&_one, &_two})
        {
            Graph& graph = *role->graph;
            const int n = role->size();
            role->position.assign(graph.vertexEnd(), -1);
            for (int i = 0; i < n; i++)
                role->position[role->list[i]] = i;
            role->adjacency.assign(static_cast<size_t>(n) * n, -1);
            role->neighbours.assign(n, std::vector<int>());
            for (int e = graph.edgeBegin(); e != graph.edgeEnd(); e = graph.edgeNext(e))
            {
                const Edge& edge = graph.getEdge(e);
                const int i = role->position[edge.beg];
                const int j = role->position[edge.end];
                // Self-loops and edges to a vertex without a position are left out, so they never
                // count as mismatches in the descent.
                if (i < 0 || j < 0 || i == j)
                    continue;
                // Both halves of the matrix are filled, so edgeBetween gives the same edge for
                // either order of its arguments.
                role->adjacency[static_cast<size_t>(i) * n + j] = e;
                role->adjacency[static_cast<size_t>(j) * n + i] = e;
                role->neighbours[i].push_back(j);
                role->neighbours[j].push_back(i);
            }
        }

        const int n1 = _one.size();
        const int n2 = _two.size();
        _partners.assign(n1, std::vector<int>());
        for (int i = 0; i < n1; i++)
            for (int j = 0; j < n2; j++)
                if (_vm(_one.list[i], _two.list[j]))
                    _partners[i].push_back(j);

        Graph& g1 = *_one.graph;
        Graph& g2 = *_two.graph;
        _edgeSlots2 = g2.edgeEnd();
        // Indexed by edge number, hence edgeEnd() on both sides: with 10 slots in role two, the
        // pair (3, 4) is at 3 * 10 + 4 = 34. Entries of edges skipped below stay 0 but are not
        // looked up, as edgeBetween yields only edges between positions.
        _incompatible.assign(static_cast<size_t>(g1.edgeEnd()) * _edgeSlots2, 0);
        for (int e1 = g1.edgeBegin(); e1 != g1.edgeEnd(); e1 = g1.edgeNext(e1))
        {
            const Edge& a = g1.getEdge(e1);
            if (_one.position[a.beg] < 0 || _one.position[a.end] < 0)
                continue;
            for (int e2 = g2.edgeBegin(); e2 != g2.edgeEnd(); e2 = g2.edgeNext(e2))
            {
                const Edge& b = g2.getEdge(e2);
                if (_two.position[b.beg] < 0 || _two.position[b.end] < 0)
                    continue;
                if (!_owner._getEdgeColorCondition(g1, g2, e1, e2))
                    _incompatible[static_cast<size_t>(e1) * _edgeSlots2 + e2] = 1;
            }
        }
    }

    // The preserved edges that placing `position` on `image` adds to the current assignment.
    int MaxCommonSubgraphApproximateSearch::_score(int position, int image) const
    {
        int score = 0;
        for (int j : _one.neighbours[position])
        {
            const int jImage = _x[j];
            if (jImage < 0)
                continue;
            const int e2 = _two.edgeBetween(image, jImage);
            if (e2 < 0)
                continue;
            if (!_em(_one.edgeBetween(position, j), e2))
                continue;
            // The vertices are tested again because the fallback of the greedy start can put a
            // position on a partner outside its own list.
            if (_vm(_one.list[position], _two.list[image]) && _vm(_one.list[j], _two.list[jImage]))
                score++;
        }
        return score;
    }

    // Gives every role-one position a partner or throws. None may stay at -1, because the descent
    // uses _x as an index without a check. The assignment grows along edges, since a candidate
    // scores only through neighbours that already have partners.
    void MaxCommonSubgraphApproximateSearch::_greedyStart()
    {
        const int n1 = _one.size();
        const int n2 = _two.size();
        _x.assign(n1, -1);
        _y.assign(n2, -1);
        if (n1 == 0)
            return;

        // Positions whose vertices match each other share one pool of free partners, copied from
        // the first member of the class. Without a vertex callback all positions fall into class
        // 0.
        std::vector<int> classOf(n1, -1);
        std::vector<Array<int>> pools;
        pools.reserve(n1);
        for (int i = 0; i < n1; i++)
        {
            for (int j = 0; j < i; j++)
            {
                Graph& g = *_one.graph;
                if (_owner.vertexMatch == nullptr ||
                    _owner.vertexMatch(g, g, nullptr, _one.list[j], _one.list[i], _owner.callbackData))
                {
                    classOf[i] = classOf[j];
                    break;
                }
            }
            if (classOf[i] < 0)
            {
                classOf[i] = static_cast<int>(pools.size());
                pools.emplace_back();
                for (int q : _partners[i])
                    pools.back().push(q);
            }
        }

        struct Degrees
        {
            const Role* role;
        };
        // Orders by falling degree: with 1 neighbour for a and 3 for b the result is 2, which puts
        // b first. The role comes in through context because the lambda captures nothing.
        auto byDegree = [](int a, int b, void* context) {
            const Role& role = *static_cast<Degrees*>(context)->role;
            return static_cast<int>(role.neighbours[b].size()) - static_cast<int>(role.neighbours[a].size());
        };
        Array<int> waiting;
        for (int i = 0; i < n1; i++)
            waiting.push(i);
        Degrees one{&_one};
        waiting.qsort(byDegree, &one);
        Degrees two{&_two};
        for (Array<int>& pool : pools)
            pool.qsort(byDegree, &two);

        std::vector<char> marked(n2, 0);
        // The last entry has the fewest neighbours, so the start pairs a position of lowest degree
        // with the lowest-degree partner in its pool.
        int position = waiting[waiting.size() - 1];
        int usedPool = classOf[position];
        Array<int>& firstPool = pools[usedPool];
        if (firstPool.size() == 0)
            throw ArrayError("%s", "no partner left for the greedy start");
        int image = firstPool[firstPool.size() - 1];
        int imageIndex = firstPool.size() - 1;

        while (true)
        {
            _x[position] = image;
            _y[image] = position;
            for (int i = 0; i < waiting.size(); i++)
                if (waiting[i] == position)
                {
                    waiting.remove(i);
                    break;
                }
            pools[usedPool].remove(imageIndex);
            // Marks free partners next to the one just taken. A mark is not withdrawn when its
            // partner is taken later, but by then the partner has left the pools, and marks are
            // read only for pool entries.
            for (int q : _two.neighbours[image])
                if (_y[q] < 0)
                    marked[q] = 1;
            if (waiting.size() == 0)
                break;

            // The waiting position with the most assigned neighbours; the later one on ties.
            int best = -1;
            // Starting below zero lets a position without assigned neighbours be chosen, which is
            // needed when role one is not connected.
            int bestAssigned = -1;
            for (int i = 0; i < waiting.size(); i++)
            {
                int assigned = 0;
                for (int j : _one.neighbours[waiting[i]])
                    if (_x[j] >= 0)
                        assigned++;
                if (assigned >= bestAssigned)
                {
                    bestAssigned = assigned;
                    best = waiting[i];
                }
            }
            position = best;

            // Partners taken through another class are no longer free.
            for (Array<int>& pool : pools)
                for (int i = pool.size() - 1; i >= 0; i--)
                    if (_y[pool[i]] >= 0)
                        pool.remove(i);

            usedPool = classOf[position];
            if (pools[usedPool].size() > 0)
            {
                const Array<int>& pool = pools[usedPool];
                // The highest score wins, and on a tie a marked partner replaces the earlier
                // choice: scores 1, 2, 2 select the third if it is marked, otherwise the second.
                // As scores are never negative, the first entry always beats the initial -1.
                int chosen = -1;
                int chosenScore = -1;
                bool anyMarked = false;
                bool allZero = true;
                for (int i = 0; i < pool.size(); i++)
                {
                    const int score = _score(position, pool[i]);
                    if (score != 0)
                        allZero = false;
                    if (marked[pool[i]])
                        anyMarked = true;
                    if (score > chosenScore || (score == chosenScore && marked[pool[i]]))
                    {
                        chosenScore = score;
                        chosen = i;
                    }
                }
                // Nothing ties any candidate to the assigned part, so the one with the fewest
                // neighbours is taken, which is last in the pool.
                if (allZero && !anyMarked)
                    chosen = pool.size() - 1;
                imageIndex = chosen;
            }
            else
            {
                // The class has run out of partners. The position borrows from the first pool that
                // still has any, taking the entry with the lowest score, the earliest on ties. The
                // pair may fail the vertex test; the descent can still move it and _makeSolutions
                // filters it.
                usedPool = -1;
                for (int c = 0; c < static_cast<int>(pools.size()); c++)
                    if (pools[c].size() > 0)
                    {
                        usedPool = c;
                        break;
                    }
                if (usedPool < 0)
                    throw ArrayError("%s", "no partner left for the greedy start");
                const Array<int>& pool = pools[usedPool];
                int chosen = 0;
                int chosenScore = _score(position, pool[0]);
                for (int i = 1; i < pool.size(); i++)
                {
                    const int score = _score(position, pool[i]);
                    if (score < chosenScore)
                    {
                        chosenScore = score;
                        chosen = i;
                    }
                }
                imageIndex = chosen;
            }
            image = pools[usedPool][imageIndex];
        }
    }

    // Counts the edges at this position that are not preserved: either the two images are not
    // joined or the joining edge is incompatible. Needs a partner in _x for the position and all
    // its neighbours.
    int MaxCommonSubgraphApproximateSearch::_vertexError(int position) const
    {
        int error = 0;
        for (int j : _one.neighbours[position])
        {
            const int e2 = _two.edgeBetween(_x[position], _x[j]);
            if (e2 < 0)
                error++;
            else
                error += _incompatible[static_cast<size_t>(_one.edgeBetween(position, j)) * _edgeSlots2 + e2];
        }
        return error;
    }

    void MaxCommonSubgraphApproximateSearch::_recomputeErrors()
    {
        const int n1 = _one.size();
        _errors.assign(n1, 0);
        _conflicts.clear();
        int sum = 0;
        for (int i = 0; i < n1; i++)
        {
            _errors[i] = _vertexError(i);
            sum += _errors[i];
            if (_errors[i] > 0)
                _conflicts.push_back(i);
        }
        // Each mismatched edge was counted from both of its ends. A path of three positions that
        // loses both edges has errors 1, 2, 1, a sum of 4 and so 2 mismatches.
        _error = sum / 2;
    }

    // True when every conflicting position already sits on its only possible partner, so that no
    // move could start from any of them.
    bool MaxCommonSubgraphApproximateSearch::_stuck() const
    {
        for (int p : _conflicts)
            if (!(_partners[p].size() == 1 && _partners[p][0] == _x[p]))
                return false;
        return true;
    }

    // Tries random moves on conflicting positions until no mismatch is left, no move is possible,
    // the iteration limit is passed or the solutionFound callback returns 0. Moves that make
    // things worse are let through only after a long stretch without a new lowest error, and the
    // best assignment saved at those moments is restored at the end if it beats the current one.
    void MaxCommonSubgraphApproximateSearch::_descend()
    {
        const int n = _one.size();
        if (n == 0)
        {
            _owner.parametersForApproximate.mismatchCount = 0;
            return;
        }
        _recomputeErrors();
        std::vector<int> best = _x;
        int bestError = _error;
        int lowest = _error;
        _seedStdRand();

        // Widened before multiplying so that a large factor cannot overflow int. The default
        // factor of 1000 allows 20000 iterations for 20 positions.
        const long long limit = static_cast<long long>(_owner.parametersForApproximate.iterationFactor) * n;
        // The number of steps without a new lowest error before the search is shaken up: 20
        // positions give ln(20) * 20, about 59.9, so it happens on the 60th step.
        const double patience = std::log(static_cast<double>(n)) * n;
        long long iterations = 0;
        long long steps = 0;
        while (_error != 0 && !_stuck())
        {
            iterations++;
            if (iterations > limit)
                break;
            if (iterations % 100 == 0)
                MaxCommonSubgraph::_throwIfCancelled();

            steps++;
            if (static_cast<double>(steps) > patience)
            {
                // Uses <= so that a later assignment with the same error replaces the saved one.
                if (_error <= bestError)
                {
                    best = _x;
                    bestError = _error;
                    if (_owner.solutionFound != nullptr &&
                        _owner.solutionFound(nullptr, nullptr, nullptr, _owner.solutionFoundData) == 0)
                        break;
                }
                steps = 0;
                // Raising the recorded errors loosens the acceptance tests below: a position
                // recorded at 2 now counts as 3, so a move that leaves it with 3 mismatches
                // passes. This lasts until the next accepted move, when _recomputeErrors restores
                // the true values.
                for (int& e : _errors)
                    e++;
            }

            int p;
            // Draws until a position turns up that can move. The loop ends only because _stuck()
            // was false, meaning some conflicting position has another partner to go to.
            do
                p = _conflicts[_random.next(static_cast<int>(_conflicts.size()))];
            while (_partners[p].empty() || (_partners[p].size() == 1 && _partners[p][0] == _x[p]));
            int q;
            // The position chosen above has at least one partner other than its present one, so
            // this draw also comes to an end.
            do
                q = _partners[p][_random.next(static_cast<int>(_partners[p].size()))];
            while (q == _x[p]);

            const int old = _x[p];
            const int other = _y[q];
            bool accepted;
            if (other < 0)
            {
                _x[p] = q;
                _y[old] = -1;
                _y[q] = p;
                // _errors still holds the value from before the move, while _vertexError sees the
                // new _x. Comparing p alone is enough: no other position moved, so only edges at p
                // can have changed.
                accepted = _errors[p] >= _vertexError(p);
                if (!accepted)
                {
                    _x[p] = old;
                    _y[q] = -1;
                    _y[old] = p;
                }
            }
            else
            {
                // The partner is taken, so the two positions trade places. The displaced one
                // receives old without a look at its partner list; a bad fit shows in the error
                // only through its edges.
                _x[p] = q;
                _x[other] = old;
                _y[q] = p;
                _y[old] = other;
                accepted = _errors[p] + _errors[other] >= _vertexError(p) + _vertexError(other);
                if (!accepted)
                {
                    _x[p] = old;
                    _x[other] = q;
                    _y[q] = other;
                    _y[old] = p;
                }
            }
            // Moves that leave the error equal are accepted too, which lets the search drift
            // across assignments of the same quality instead of stopping at the first dip.
            if (accepted)
            {
                _recomputeErrors();
                // Only a new overall low resets the patience counter; merely winning back ground
                // lost after a shake-up does not.
                if (_error < lowest)
                {
                    lowest = _error;
                    steps = 0;
                }
            }
        }
        if (bestError < _error)
        {
            _x = best;
            // The inverse is wiped before the rebuild, because partners used by the current
            // assignment but not by the best one would otherwise keep stale entries.
            for (int& v : _y)
                v = -1;
            for (int i = 0; i < n; i++)
                _y[_x[i]] = i;
            _error = bestError;
        }
        // Covers only edges between positions; edges at fixed or partnerless vertices are not part
        // of this number.
        _owner.parametersForApproximate.mismatchCount = _error;
    }

    void MaxCommonSubgraphApproximateSearch::_makeSolutions()
    {
        Graph& g1 = *_one.graph;
        Graph& g2 = *_two.graph;
        // Joins the two sources of pairs in terms of role-one vertices: the fixed ones and the
        // descent's result. They cannot collide, since fixed vertices never received a position.
        std::vector<int> image(g1.vertexEnd(), -1);
        for (int v = g1.vertexBegin(); v != g1.vertexEnd(); v = g1.vertexNext(v))
            if (_one.fixed[v] >= 0)
                image[v] = _one.fixed[v];
        for (int i = 0; i < _one.size(); i++)
            if (_x[i] >= 0)
                image[_one.list[i]] = _two.list[_x[i]];

        // Preserved edges of the role graph, as an adjacency list over its vertices.
        std::vector<std::vector<int>> preserved(g1.vertexEnd());
        for (int e = g1.edgeBegin(); e != g1.edgeEnd(); e = g1.edgeNext(e))
        {
            const Edge& edge = g1.getEdge(e);
            const int a = image[edge.beg];
            const int b = image[edge.end];
            if (a < 0 || b < 0)
                continue;
            const int f = g2.findEdgeIndex(a, b);
            // The images of both ends are known here, so the vertices are tested in that one
            // orientation only. This is also where badly seated vertices and unsuitable fixed
            // pairs drop out.
            if (f < 0 || !_em(e, f) || !_vm(edge.beg, a) || !_vm(edge.end, b))
                continue;
            preserved[edge.beg].push_back(edge.end);
            preserved[edge.end].push_back(edge.beg);
        }

        Graph& first = *_owner._first;
        Graph& second = *_owner._second;
        _owner._clearSolutionMaps();
        std::vector<int> component(g1.vertexEnd(), -1);
        std::vector<int> stack;
        int components = 0;
        for (int v = g1.vertexBegin(); v != g1.vertexEnd(); v = g1.vertexNext(v))
        {
            // A vertex without a preserved edge starts no piece, so a matched single vertex is not
            // reported, and the store stays empty if no edge was preserved.
            if (preserved[v].empty() || component[v] >= 0)
                continue;
            std::vector<int> members;
            component[v] = components;
            stack.assign(1, v);
            while (!stack.empty())
            {
                const int u = stack.back();
                stack.pop_back();
                members.push_back(u);
                for (int w : preserved[u])
                    if (component[w] < 0)
                    {
                        // Labelled when pushed rather than when popped, so a vertex reachable
                        // along several edges enters the stack, and members, just once.
                        component[w] = components;
                        stack.push_back(w);
                    }
            }
            components++;

            Array<int> vertexMap;
            vertexMap.expandFill(first.vertexEnd(), -1);
            for (int u : members)
            {
                // The stored map always runs from the first graph to the second. For u = 3 with
                // image 7, swapped roles set entry 7 to 3, and unswapped roles set entry 3 to 7.
                if (_swapped)
                    vertexMap[image[u]] = u;
                else
                    vertexMap[u] = image[u];
            }
            Array<int> edgeMap;
            edgeMap.expandFill(first.edgeEnd(), -1);
            // Edges are looked up afresh over the first graph, because e in the loop above
            // numbered edges of role one, which may be the second graph.
            for (int e = first.edgeBegin(); e != first.edgeEnd(); e = first.edgeNext(e))
            {
                const Edge& edge = first.getEdge(e);
                const int a = vertexMap[edge.beg];
                const int b = vertexMap[edge.end];
                if (a < 0 || b < 0)
                    continue;
                const int f = second.findEdgeIndex(a, b);
                if (f >= 0 && _owner._getEdgeColorCondition(first, second, e, f))
                    edgeMap[e] = f;
            }
            _owner._addSolutionMap(vertexMap, edgeMap);
        }
        // Sorting comes after all pieces are stored, since getMaxSolutionMap simply reads the
        // first entry.
        _owner._sortSolutions();
        _owner.parametersForApproximate.solutionCount = _owner._solutions.size();
    }

    // _chooseRoles sets the graphs that the lists need, the lists define the positions behind the
    // matrices, and the greedy start must leave a complete _x before _descend computes errors from
    // it.
    void MaxCommonSubgraphApproximateSearch::run()
    {
        _chooseRoles();
        _buildLists();
        _buildMatrices();
        _greedyStart();
        _descend();
        _makeSolutions();
    }

    // The search object lives only for this call; results stay in the owner. The store is replaced
    // only in the last stage, so a cancellation thrown here or during the descent leaves earlier
    // solutions in place.
    void MaxCommonSubgraph::findApproximateMCS()
    {
        _throwIfCancelled();
        MaxCommonSubgraphApproximateSearch search(*this);
        search.run();
    }
}
