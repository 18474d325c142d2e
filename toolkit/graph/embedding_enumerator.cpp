/*
 * Searches for embeddings by matching subgraph vertices in an order computed before the search,
 * with one SearchState per depth. processStart builds or reuses that order and primes the root;
 * processNext then loops, asking the top state for its next candidate and pushing a level, popping
 * one or stopping. The levels share the two code maps and two logs of terminal changes, so a level
 * must be undone before the one below it moves on. Pairs fixed beforehand are entered in the root,
 * which the search does not undo. setSubgraph and setSupergraph free the subgraph codes, so fixes
 * come after them.
 */
#include "graph/embedding_enumerator.h"

#include "base/cancellation_handler.h"
#include "base/pool.h"
#include "base/red_black_tree.h"
#include "graph/graph_vertex_equivalence.h"

namespace velmor
{
    // One depth of the search. It records only what it changed (one pair, the two log marks
    // and the saved codes), so that restore() undoes exactly this level.
    class EmbeddingEnumerator::SearchState
    {
    public:
        // STOP leaves the state on the stack, so the maps still hold the embedding. DESCEND means
        // that superVertex passed the tests but is not in the maps yet; _descend enters it.
        enum StepResult
        {
            STOP,
            BACKTRACK,
            DESCEND
        };

        explicit SearchState(EmbeddingEnumerator& enumerator) : owner(&enumerator)
        {
            reset();
        }

        // The state of a freshly pushed level (the class set must already be empty).
        void reset()
        {
            subVertex = -2;
            superVertex = -1;
            useEquivalence = false;
            // The marks are the log sizes at this moment, so a reset has to come before the
            // level's own addPair and after any clearing of the logs.
            addedLogMark = owner->_terminalAddedLog.size();
            removedLogMark = owner->_terminalRemovedLog.size();
            t1Count = 0;
            t2Count = 0;
            addedSub = -1;
            addedSuper = -1;
            savedSubCode = -1;
            savedSuperCode = -1;
            orderIndex = 0;
            vertexCursor = -1;
            parentImage = -1;
            neighborCursor = -1;
        }

        // Advances to the next acceptable candidate for subVertex. The cursors keep their place
        // between calls, so a level resumes after the candidate whose subtree was just undone.
        StepResult step();
        bool checkTerminal(int c, int s);
        bool checkPair(int s, int c);
        void addPair(int s, int c);
        void restore();

        // The subgraph vertex to match at this depth, or -1 when the order is complete and the
        // level has an embedding to report, or -2 when nothing is left to do. These values are
        // separate from the codes in the maps.
        int subVertex;
        int superVertex;
        EmbeddingEnumerator* owner;
        bool useEquivalence;
        // Tags subVertex * 65536 + class of the candidates accepted at this depth. 64-bit,
        // so that large vertex indices or classes neither overflow nor collide. Made on
        // first use: most searches run without an equivalence handler.
        std::unique_ptr<RedBlackSet<long long>> triedClasses;

        void clearTriedClasses()
        {
            if (triedClasses)
                triedClasses->clear();
        }
        // Log sizes when the level was pushed; entries from these positions on belong to this
        // level and are undone by restore.
        int addedLogMark;
        int removedLogMark;
        // Number of terminal subgraph vertices before subVertex is matched, taken from the order,
        // not counted during the search.
        int t1Count;
        // Number of terminal supergraph vertices. Each level works on its own copy, so restore has
        // no count to put back.
        int t2Count;
        // The pair that led into this level, chosen by the level below; -1 while no pair has been
        // entered.
        int addedSub;
        int addedSuper;
        int savedSubCode;
        int savedSuperCode;
        int orderIndex;
        int vertexCursor;
        // Image of the order parent, looked up once per level; it cannot change while the level is
        // live, because the parent was matched further down the stack or fixed.
        int parentImage;
        int neighborCursor;
    };

    inline EmbeddingEnumerator::SearchState::StepResult EmbeddingEnumerator::SearchState::step()
    {
        EmbeddingEnumerator& e = *owner;
        if (subVertex == -1)
        {
            // The next step on this state then backtracks instead of reporting the same embedding
            // twice.
            subVertex = -2;
            if (e.embeddingCallback == nullptr)
                return STOP;
            if (e.embeddingCallback(*e._subgraph, *e._supergraph, e._subgraphMap.ptr(), e._supergraphMap.ptr(),
                                    e.userContext) == 0)
                return STOP;
            return BACKTRACK;
        }
        if (subVertex == -2)
            return BACKTRACK;
        // Each terminal subgraph vertex touches a matched vertex, so its image must be a terminal
        // supergraph vertex, a different one for each. With 3 terminal vertices to place and 2
        // available, no completion exists.
        if (t1Count > t2Count && !e.allowManyToOne)
            return BACKTRACK;

        // No terminal vertex is available, as at the start of a new component, so the candidates
        // come from the whole supergraph.
        if (t2Count == 0)
        {
            int count;
            const int* vertices = e._supergraphCache.getVertices(count);
            for (vertexCursor++; vertexCursor < count; vertexCursor++)
            {
                const int c = vertices[vertexCursor];
                superVertex = c;
                if (checkTerminal(c, subVertex) && checkPair(subVertex, c))
                    return DESCEND;
            }
            // Parks the cursor at the end, so that a further call finds no candidate.
            vertexCursor = count;
            return BACKTRACK;
        }

        // The image of subVertex must be adjacent to the image of its matched parent, so the
        // neighbours of that one vertex are all the candidates needed.
        if (parentImage == -1)
        {
            const int parent = e._order[orderIndex].parent;
            if (parent == -1)
                throw Error("internal error: node1_parent == -1");
            const int image = e._subgraphMap[parent];
            if (image < 0)
                throw Error("_current_node2_parent < 0");
            parentImage = image;
        }
        int count;
        // An offset, not a pointer: checkPair may fill other vertices of the cache.
        const int start = e._supergraphCache.getNeighborsOffset(parentImage, count);
        for (neighborCursor++; neighborCursor < count; neighborCursor++)
        {
            const int c = e._supergraphCache.flatValue(start, neighborCursor);
            superVertex = c;
            if (checkTerminal(c, subVertex) && checkPair(subVertex, c))
                return DESCEND;
        }
        neighborCursor = count;
        return BACKTRACK;
    }

    // Decides from the code of c alone whether it may be a candidate for s. A terminal vertex
    // passes, and a free one passes while T2 is empty; the rest depends on many-to-one matching.
    inline bool EmbeddingEnumerator::SearchState::checkTerminal(int c, int s)
    {
        EmbeddingEnumerator& e = *owner;
        const int x = e._supergraphMap.ptr()[c];
        if (x == TERMINAL || (x == FREE && t2Count == 0))
            return true;
        // An ignored vertex is refused even when sharing is allowed.
        if (!e.allowManyToOne || x == IGNORED)
            return false;
        if (e.manyToOneCallback == nullptr)
            return true;
        if (!e.manyToOneCallback(*e._subgraph, s, e.userContext))
            return false;
        // When c already has an image partner, that subgraph vertex must agree to share as well.
        // After a further share the code names the latest partner, so x is the last one entered.
        if (x >= 0 && !e.manyToOneCallback(*e._subgraph, x, e.userContext))
            return false;
        return true;
    }

    // Tests s against c with the callbacks, the edges to matched neighbours and the equivalence
    // classes. It leaves the maps alone, but on success the edge and vertex callbacks have already
    // run, so a true result must be followed by addPair.
    inline bool EmbeddingEnumerator::SearchState::checkPair(int s, int c)
    {
        EmbeddingEnumerator& e = *owner;
        if (e.vertexMatchCallback != nullptr &&
            !e.vertexMatchCallback(*e._subgraph, *e._supergraph, e._subgraphMap.ptr(), s, c, e.userContext))
            return false;

        const int* subMap = e._subgraphMap.ptr();
        int count;
        // Both runs of s are filled by the first call; only the supergraph cache changes below.
        const int* neighbors = e._subgraphCache.getNeighbors(s, count);
        const int* edges = e._subgraphCache.getIncidentEdges(s, count);
        bool added = false;
        bool ok = true;
        for (int i = 0; i < count; i++)
        {
            // Unmatched neighbours are skipped; their edges are tested when they are matched
            // themselves. With neighbour codes 4, -2 and -1, just the edge from c to 4 is
            // required. Extra supergraph edges are not looked at, hence non-induced embeddings.
            const int m = subMap[neighbors[i]];
            if (m < 0)
                continue;
            const int f = e._supergraphCache.findEdge(c, m);
            if (f == -1 ||
                (e.edgeMatchCallback != nullptr && !e.edgeMatchCallback(*e._subgraph, *e._supergraph, edges[i], f, e.userContext)))
            {
                ok = false;
                break;
            }
            // Reported before the remaining edges are tested, so a later failure has to withdraw
            // it through vertexRemovedCallback.
            if (e.edgeAddedCallback != nullptr)
                e.edgeAddedCallback(*e._subgraph, *e._supergraph, edges[i], f, e.userContext);
            added = true;
        }

        // Tested last, so that a class is recorded as tried only for a candidate that passed
        // everything else.
        if (ok && useEquivalence)
        {
            const int k = e._equivalenceHandler->vertexClass(c);
            if (k != -1)
            {
                // For s = 3 and class 5 the tag is 3 * 65536 + 5 = 196613.
                const long long tag = static_cast<long long>(s) * 65536 + k;
                if (!triedClasses)
                {
                    if (!e._classNodePool)
                        e._classNodePool = std::make_unique<Pool<RedBlackSetNode<long long>>>();
                    triedClasses = std::make_unique<RedBlackSet<long long>>(*e._classNodePool);
                }
                // A tag already present means an equivalent candidate was accepted at this depth,
                // and its subtree stands for this one too.
                if (triedClasses->find_or_insert(tag))
                    ok = false;
            }
        }

        if (!ok)
        {
            // If the first mapped edge already failed, nothing was recorded and there is nothing
            // to withdraw.
            if (added && e.vertexRemovedCallback != nullptr)
                e.vertexRemovedCallback(*e._subgraph, s, e.userContext);
            return false;
        }
        if (e.vertexAddedCallback != nullptr)
            e.vertexAddedCallback(*e._subgraph, *e._supergraph, s, c, e.userContext);
        return true;
    }

    // Enters the pair in both maps and updates the terminal supergraph vertices. t1Count must
    // already hold the T1 size after s is matched, because it selects the branch below.
    inline void EmbeddingEnumerator::SearchState::addPair(int s, int c)
    {
        EmbeddingEnumerator& e = *owner;
        int* subMap = e._subgraphMap.ptr();
        int* superMap = e._supergraphMap.ptr();
        // Must be read before c is overwritten: a terminal vertex that gets matched leaves T2.
        if (superMap[c] == TERMINAL)
            t2Count--;
        addedSub = s;
        addedSuper = c;
        savedSubCode = subMap[s];
        // With many-to-one matching this can be an earlier partner's index rather than a negative
        // code; restore puts it back.
        savedSuperCode = superMap[c];
        subMap[s] = c;
        superMap[c] = s;

        // Terminal subgraph vertices remain, so the next vertex continues this component and the
        // free neighbours of c become terminal. Matched, ignored and already terminal neighbours
        // are left alone, which keeps t2Count exact.
        if (t1Count > 0)
        {
            int count;
            const int* neighbors = e._supergraphCache.getNeighbors(c, count);
            for (int i = 0; i < count; i++)
            {
                const int w = neighbors[i];
                if (superMap[w] == FREE)
                {
                    superMap[w] = TERMINAL;
                    t2Count++;
                    e._terminalAddedLog.push(w);
                }
            }
        }
        else
        {
            // The next order vertex opens a new subgraph component (or the order is done).
            const int logSize = e._terminalAddedLog.size();
            // Walks the whole log, not just this level's part, since terminals may stem from any
            // earlier level.
            for (int i = 0; i < logSize; i++)
            {
                const int w = e._terminalAddedLog.ptr()[i];
                // Skips entries matched since they were logged, and the second entry of a vertex
                // that was freed for one component and became terminal again in a later one.
                if (superMap[w] == TERMINAL)
                {
                    superMap[w] = FREE;
                    e._terminalRemovedLog.push(w);
                }
            }
            t2Count = 0;
        }
        if (useEquivalence)
            e._equivalenceHandler->markVertexUsed(c);
    }

    // Undoes addPair. Levels must be restored from the top down, because the logs are cut back to
    // this level's marks.
    inline void EmbeddingEnumerator::SearchState::restore()
    {
        EmbeddingEnumerator& e = *owner;
        int* superMap = e._supergraphMap.ptr();
        for (int i = addedLogMark; i < e._terminalAddedLog.size(); i++)
            superMap[e._terminalAddedLog.ptr()[i]] = FREE;
        e._terminalAddedLog.resize(addedLogMark);
        for (int i = removedLogMark; i < e._terminalRemovedLog.size(); i++)
            superMap[e._terminalRemovedLog.ptr()[i]] = TERMINAL;
        e._terminalRemovedLog.resize(removedLogMark);
        // The saved code of addedSuper is -2 if it was terminal before, so it returns to T2 as the
        // level below still counts it.
        if (addedSub >= 0)
        {
            e._subgraphMap.ptr()[addedSub] = savedSubCode;
            superMap[addedSuper] = savedSuperCode;
            // Covers both what vertexAddedCallback and what the edge callbacks recorded for the
            // pair; it runs when the maps no longer hold it.
            if (e.vertexRemovedCallback != nullptr)
                e.vertexRemovedCallback(*e._subgraph, addedSub, e.userContext);
            if (useEquivalence)
                e._equivalenceHandler->markVertexFree(addedSuper);
        }
    }

    EmbeddingEnumerator::EmbeddingEnumerator(Graph& supergraph)
        : allowManyToOne(false),
          embeddingCallback(nullptr),
          vertexMatchCallback(nullptr),
          edgeMatchCallback(nullptr),
          vertexRemovedCallback(nullptr),
          edgeAddedCallback(nullptr),
          vertexAddedCallback(nullptr),
          manyToOneCallback(nullptr),
          userContext(nullptr),
          _subgraph(nullptr),
          _supergraph(&supergraph),
          _equivalenceHandler(nullptr),
          _t1Count(0),
          _summaryWords(0),
          _ordering(false),
          _orderScan(0),
          _savedT1Count(0),
          _orderReady(false),
          _depth(0),
          _stepCounter(0),
          _cancellationHandler(getCancellationHandler())
    {
        validate();
        _states.emplace_back(*this);
        _depth = 1;
    }

    EmbeddingEnumerator::~EmbeddingEnumerator()
    {
        // The class sets free their nodes into _classNodePool, which must outlive them.
        _states.clear();
    }

    inline EmbeddingEnumerator::SearchState& EmbeddingEnumerator::_root()
    {
        return _states[0];
    }

    inline EmbeddingEnumerator::SearchState& EmbeddingEnumerator::_top()
    {
        return _states[_depth - 1];
    }

    // Reuses a state left from an earlier descent when there is one. The class set is emptied
    // first, since reset does not touch it.
    inline void EmbeddingEnumerator::_pushState()
    {
        if (static_cast<int>(_states.size()) == _depth)
            _states.emplace_back(*this);
        SearchState& state = _states[_depth];
        state.clearTriedClasses();
        state.reset();
        _depth++;
    }

    // Without restore the maps and logs keep the level's changes, so the caller has to reset them
    // or mean to keep them.
    inline void EmbeddingEnumerator::_popState(bool restore)
    {
        SearchState& state = _top();
        if (restore)
            state.restore();
        state.clearTriedClasses();
        _depth--;
    }

    // Binds a subgraph with all its codes free. Ignored supergraph vertices stay ignored and
    // images of the previous embedding join them, so successive subgraphs occupy disjoint
    // supergraph vertices.
    void EmbeddingEnumerator::setSubgraph(Graph& subgraph)
    {
        _subgraph = &subgraph;
        _subgraphMap.clear();
        _subgraphMap.reserve(subgraph.vertexEnd());
        _subgraphMap.expandFill(subgraph.vertexEnd(), FREE);
        _t1Count = 0;
        _terminatePreviousMatch();
        _subgraphCache.init(subgraph);
        _orderReady = false;
    }

    void EmbeddingEnumerator::setSupergraph(Graph& supergraph)
    {
        while (_depth > 1)
            _popState(false);
        _supergraph = &supergraph;
        _supergraphMap.clear();
        validate();
        // The codes of the subgraph bound by setSubgraph, which its cache describes.
        int* subMap = _subgraphMap.ptr();
        // Also drops the fixes and ignores made for the last supergraph; the caller repeats them.
        for (int i = 0; i < _subgraphMap.size(); i++)
            subMap[i] = FREE;
        _t1Count = 0;
        _terminalAddedLog.clear();
        _terminalRemovedLog.clear();
        SearchState& root = _root();
        root.clearTriedClasses();
        // Comes after the logs are cleared, so the root's marks become 0.
        root.reset();
        _equivalenceHandler = nullptr;
        _stepCounter = 0;
        _cancellationHandler = getCancellationHandler();
    }

    void EmbeddingEnumerator::validate()
    {
        _supergraphMap.reserve(_supergraph->vertexEnd());
        _supergraphMap.expandFill(_supergraph->vertexEnd(), FREE);
        _supergraphCache.init(*_supergraph);
    }

    void EmbeddingEnumerator::setEquivalenceHandler(GraphVertexEquivalence* handler)
    {
        _equivalenceHandler = handler;
    }

    void EmbeddingEnumerator::ignoreSubgraphVertex(int v)
    {
        if (_subgraph == nullptr)
            throw Error("no subgraph");
        int& code = _subgraphMap[v];
        // A terminal vertex leaving T1 must leave the T1 count too, or the matching order
        // would stop early and report embeddings that miss free vertices.
        if (code == TERMINAL)
            _t1Count--;
        code = IGNORED;
    }

    void EmbeddingEnumerator::ignoreSupergraphVertex(int v)
    {
        // A terminal code is overwritten without touching the root's t2Count, so ignoring belongs
        // before the fixes.
        _supergraphMap[v] = IGNORED;
    }

    bool EmbeddingEnumerator::fix(int subVertex, int superVertex)
    {
        return _fix(subVertex, superVertex, true);
    }

    bool EmbeddingEnumerator::unsafeFix(int subVertex, int superVertex)
    {
        return _fix(subVertex, superVertex, false);
    }

    // Enters a pair in the root. A vertex next to an earlier fixed pair is terminal and still
    // acceptable; a matched or ignored one is refused. Without check, neither the edges nor any
    // callback is consulted, so the callbacks record nothing for the pair.
    bool EmbeddingEnumerator::_fix(int subVertex, int superVertex, bool check)
    {
        const int subCode = _subgraphMap[subVertex];
        const int superCode = _supergraphMap[superVertex];
        if ((subCode != FREE && subCode != TERMINAL) || (superCode != FREE && superCode != TERMINAL))
            return false;
        SearchState& root = _root();
        if (check && !root.checkPair(subVertex, superVertex))
            return false;
        // Must precede addPair, which overwrites the subgraph code: _fixNode1 needs the old code
        // to take a terminal vertex out of T1. Fixing vertex 0 of the path 0-1 makes 1 terminal
        // and _t1Count 1, so addPair then marks terminals on the supergraph side.
        _fixNode1(subVertex, superVertex);
        root.t1Count = _t1Count;
        root.addPair(subVertex, superVertex);
        return true;
    }

    // Matches a vertex on the subgraph side alone and keeps _t1Count equal to the number of
    // terminal codes. It serves both the fixes and the simulated matching in _computeOrder.
    void EmbeddingEnumerator::_fixNode1(int vertex, int image)
    {
        int* subMap = _subgraphMap.ptr();
        if (subMap[vertex] == TERMINAL)
        {
            _t1Count--;
            // The bit set is built for the order computation and is left alone outside it.
            if (_ordering)
                _unmarkTerminal(vertex);
        }
        subMap[vertex] = image;
        int count;
        const int* neighbors = _subgraphCache.getNeighbors(vertex, count);
        for (int i = 0; i < count; i++)
        {
            const int w = neighbors[i];
            if (subMap[w] == FREE)
            {
                subMap[w] = TERMINAL;
                _t1Count++;
                if (_ordering)
                    _markTerminal(w);
            }
        }
    }

    // For v = 130 the word is 2 and the bit is 2, and bit 2 of summary word 0 records that word 2
    // is not empty.
    void EmbeddingEnumerator::_markTerminal(int v)
    {
        const int word = v >> 6;
        _terminalBits[_summaryWords + word] |= 1ULL << (v & 63);
        _terminalBits[word >> 6] |= 1ULL << (word & 63);
    }

    void EmbeddingEnumerator::_unmarkTerminal(int v)
    {
        const int word = v >> 6;
        unsigned long long& bits = _terminalBits[_summaryWords + word];
        bits &= ~(1ULL << (v & 63));
        // The summary bit may go only when the whole word is empty, or _lowestTerminal would miss
        // the other vertices in it.
        if (bits == 0)
            _terminalBits[word >> 6] &= ~(1ULL << (word & 63));
    }

    int EmbeddingEnumerator::_lowestTerminal() const
    {
        for (int i = 0; i < _summaryWords; i++)
        {
            const unsigned long long summary = _terminalBits[i];
            if (summary == 0)
                continue;
            // With summary word 0 equal to 4 the word index is 2; if that word is also 4, the
            // result is 2 * 64 + 2 = 130.
            const int word = i * 64 + __builtin_ctzll(summary);
            return word * 64 + __builtin_ctzll(_terminalBits[_summaryWords + word]);
        }
        return -1;
    }

    // Same result as scanning the used vertices from the lowest index for the first
    // terminal vertex (or, while T1 is empty, the first free or terminal one): during the
    // order computation codes only move from free to terminal to matched, so the bit set
    // follows every terminal vertex and the free scan never needs to go back.
    int EmbeddingEnumerator::_getNextNode1()
    {
        const int* subMap = _subgraphMap.ptr();
        if (_t1Count > 0)
        {
            return _lowestTerminal();
        }
        int count;
        const int* vertices = _subgraphCache.getVertices(count);
        // Runs when a new component has to be opened; fixed, ignored and already ordered vertices
        // are passed over.
        for (; _orderScan < count; _orderScan++)
        {
            const int code = subMap[vertices[_orderScan]];
            if (code == FREE || code == TERMINAL)
                return vertices[_orderScan];
        }
        return -1;
    }

    bool EmbeddingEnumerator::_orderMatchesCodes() const
    {
        // A vertex fixed to a different image counts as a changed code, so the order is then
        // computed again.
        if (!_orderReady || _savedT1Count != _t1Count || _savedSubgraphMap.size() != _subgraphMap.size())
            return false;
        const int* saved = _savedSubgraphMap.ptr();
        const int* codes = _subgraphMap.ptr();
        for (int i = 0; i < _subgraphMap.size(); i++)
            if (saved[i] != codes[i])
                return false;
        return true;
    }

    // The order is a function of the subgraph cache and the subgraph codes alone: for the
    // codes it was computed for it is kept, so that a subgraph searched in one supergraph
    // after another is ordered once.
    void EmbeddingEnumerator::_computeOrder()
    {
        _savedSubgraphMap.copy(_subgraphMap);
        _savedT1Count = _t1Count;
        _orderReady = false;
        _order.clear();

        _orderScan = 0;
        int count;
        const int* vertices = _subgraphCache.getVertices(count);
        _order.reserve(count + 1);
        // 5000 vertices need 79 words and 2 summary words, 81 in all.
        const int words = (_subgraph->vertexEnd() + 63) / 64;
        _summaryWords = (words + 63) / 64;
        _terminalBits.assign(static_cast<size_t>(_summaryWords) + words, 0);
        // Fixes made beforehand may have left terminal vertices, which the fresh bit set must
        // contain.
        for (int i = 0; i < count; i++)
            if (_subgraphMap[vertices[i]] == TERMINAL)
                _markTerminal(vertices[i]);
        _ordering = true;

        // A placeholder image that marks an ordered vertex as matched.
        const int placeholder = _supergraph->vertexEnd();
        for (int v = _getNextNode1(); v != -1; v = _getNextNode1())
        {
            int parent = -1;
            int degree;
            const int* neighbors = _subgraphCache.getNeighbors(v, degree);
            // The first matched neighbour is enough, since checkPair tests the edges to all the
            // others. A fixed vertex can be the parent; -1 remains for a vertex that opens a
            // component.
            for (int i = 0; i < degree; i++)
                if (_subgraphMap.ptr()[neighbors[i]] >= 0)
                {
                    parent = neighbors[i];
                    break;
                }
            _order.push(MatchOrderEntry{v, parent, _t1Count});
            _fixNode1(v, placeholder);
        }
        // The end entry makes the last level report. Its T1 size of -1 sends the last addPair into
        // the branch that frees the terminals.
        _order.push(MatchOrderEntry{-1, -1, -1});
        _ordering = false;

        // Takes back the placeholders, leaving the fixes, ignores and terminals that the caller
        // set up.
        _subgraphMap.copy(_savedSubgraphMap);
        _t1Count = _savedT1Count;
        _orderReady = true;
    }

    // Prepares the root for a new search. The maps are used as they stand, so pairs fixed and
    // vertices ignored before the call take part.
    void EmbeddingEnumerator::processStart()
    {
        if (_subgraph == nullptr)
            throw Error("subgraph not set");
        SearchState& root = _root();
        if (_equivalenceHandler != nullptr)
        {
            _equivalenceHandler->beginSearch();
            root.useEquivalence = _equivalenceHandler->keepUsingClasses();
        }
        else
            root.useEquivalence = false;

        // States above the root are discarded without undoing what they did.
        while (_depth > 1)
            _popState(false);

        if (!_orderMatchesCodes())
            _computeOrder();
        // One state per order entry at most: no growth, so no state moves during the search.
        _states.reserve(_order.size());
        // Room for every supergraph vertex once, so that a search within one subgraph
        // component never grows the log.
        _terminalAddedLog.reserve(_supergraphMap.size());

        // Fetched again because the reserve above may have moved the states.
        SearchState& start = _root();
        start.t1Count = _t1Count;
        start.orderIndex = 0;
        // If every vertex was fixed or ignored, this is -1 and the root itself reports the
        // embedding.
        start.subVertex = _order[0].vertex;
    }

    // Pushes the level for the next order entry and enters the pair accepted by the current top in
    // it, so that popping that level withdraws the pair.
    inline void EmbeddingEnumerator::_descend()
    {
        SearchState& top = _top();
        // Values are copied out first, so that nothing reads the old top after the push.
        const int s = top.subVertex;
        const int c = top.superVertex;
        const int index = top.orderIndex;
        if (_order[index].vertex != s)
            throw Error("internal error: query atom %d is unexpected in addPair", s);
        const int t1 = top.t1Count;
        const int t2 = top.t2Count;
        // Once a level gives up the classes, all levels above it do without them. The flag is kept
        // per level so that restore frees a vertex in the handler exactly when addPair marked it
        // used.
        const bool useEquivalence = top.useEquivalence && _equivalenceHandler->keepUsingClasses();

        _pushState();
        SearchState& next = _top();
        next.t1Count = t1;
        next.t2Count = t2;
        next.useEquivalence = useEquivalence;
        next.orderIndex = index + 1;
        const MatchOrderEntry& entry = _order[next.orderIndex];
        next.subVertex = entry.vertex;
        // The T1 size before the next vertex equals the size after s, which is what addPair
        // expects.
        next.t1Count = entry.t1Before;
        next.addPair(s, c);
    }

    void EmbeddingEnumerator::_pollCancellation()
    {
        if (!_cancellationHandler)
            return;
        // Asks the handler at steps 0, 100, 200 and so on; the counter carries on across
        // processNext calls.
        if (_stepCounter % 100 == 0 && _cancellationHandler->isCancelled())
            throw TimeoutException("%s", _cancellationHandler->cancelledRequestMessage());
        _stepCounter++;
    }

    // Runs until an embedding stops the search or the root has no candidate left. Popping a level
    // restores the maps, and the level below then moves to its next candidate.
    bool EmbeddingEnumerator::processNext()
    {
        // Resumes after a stop: the reporting level still holds its last pair, which is withdrawn
        // here. Right after processStart just the root is live and nothing is popped.
        if (_depth > 1)
            _popState(true);
        while (true)
        {
            switch (_top().step())
            {
            case SearchState::STOP:
                return true;
            case SearchState::BACKTRACK:
                if (_depth == 1)
                    return false;
                _popState(true);
                break;
            case SearchState::DESCEND:
                _descend();
                break;
            }
            _pollCancellation();
        }
    }

    int EmbeddingEnumerator::process()
    {
        processStart();
        return processNext() ? 0 : 1;
    }

    // Ends the previous search while leaving its embedding's supergraph vertices unavailable to
    // the next subgraph.
    void EmbeddingEnumerator::_terminatePreviousMatch()
    {
        // Discard the states of the previous search; the maps keep what they hold and the
        // previous embedding's supergraph vertices become ignored below.
        while (_depth > 1)
            _popState(false);
        int* superMap = _supergraphMap.ptr();
        // Vertices added to the supergraph without validate() have no entry yet.
        const int mapped = _supergraphMap.size();
        for (int v = _supergraph->vertexBegin(); v < mapped && v != _supergraph->vertexEnd(); v = _supergraph->vertexNext(v))
        {
            if (superMap[v] >= 0)
                superMap[v] = IGNORED;
            else if (superMap[v] == TERMINAL)
                superMap[v] = FREE;
        }
        _terminalAddedLog.clear();
        _terminalRemovedLog.clear();
        SearchState& root = _root();
        // The root is not popped like the other levels, so its class set and cursors are reset by
        // hand.
        root.clearTriedClasses();
        root.t2Count = 0;
        root.orderIndex = 0;
        root.superVertex = -1;
        root.vertexCursor = -1;
        root.neighborCursor = -1;
        root.parentImage = -1;
        root.addedLogMark = 0;
        root.removedLogMark = 0;
        // Until processStart builds an order, a stray processNext finds nothing.
        root.subVertex = -2;
        _order.clear();
    }

    const int* EmbeddingEnumerator::getSubgraphMapping() const
    {
        return _subgraphMap.ptr();
    }

    const int* EmbeddingEnumerator::getSupergraphMapping() const
    {
        return _supergraphMap.ptr();
    }

    namespace
    {
        // Terminal vertices count as unmapped because they have no image; ignored ones do not
        // count.
        bool isUnmapped(int code)
        {
            return code == EmbeddingEnumerator::FREE || code == EmbeddingEnumerator::TERMINAL;
        }

        // Unchecked reads when the map covers the graph; a graph grown since the map was
        // sized keeps the checked reads and their error.
        int countUnmappedVertices(const Graph& graph, const Array<int>& map)
        {
            int count = 0;
            if (map.size() >= graph.vertexEnd())
            {
                const int* codes = map.ptr();
                for (int v = graph.vertexBegin(); v != graph.vertexEnd(); v = graph.vertexNext(v))
                    if (isUnmapped(codes[v]))
                        count++;
                return count;
            }
            for (int v = graph.vertexBegin(); v != graph.vertexEnd(); v = graph.vertexNext(v))
                if (isUnmapped(map[v]))
                    count++;
            return count;
        }

        int countUnmappedEdges(const Graph& graph, const Array<int>& map)
        {
            int count = 0;
            if (map.size() >= graph.vertexEnd())
            {
                const int* codes = map.ptr();
                for (int e = graph.edgeBegin(); e != graph.edgeEnd(); e = graph.edgeNext(e))
                {
                    const Edge& edge = graph.getEdge(e);
                    // An edge counts when neither end is matched or ignored, so an edge between a
                    // matched and a free vertex is left out.
                    if (isUnmapped(codes[edge.beg]) && isUnmapped(codes[edge.end]))
                        count++;
                }
                return count;
            }
            for (int e = graph.edgeBegin(); e != graph.edgeEnd(); e = graph.edgeNext(e))
            {
                const Edge& edge = graph.getEdge(e);
                if (isUnmapped(map[edge.beg]) && isUnmapped(map[edge.end]))
                    count++;
            }
            return count;
        }
    }

    int EmbeddingEnumerator::countUnmappedSubgraphVertices() const
    {
        // The supergraph counterparts need no such test, as the constructor binds a supergraph.
        if (_subgraph == nullptr)
            throw Error("subgraph not set");
        return countUnmappedVertices(*_subgraph, _subgraphMap);
    }

    int EmbeddingEnumerator::countUnmappedSupergraphVertices() const
    {
        return countUnmappedVertices(*_supergraph, _supergraphMap);
    }

    int EmbeddingEnumerator::countUnmappedSubgraphEdges() const
    {
        if (_subgraph == nullptr)
            throw Error("subgraph not set");
        return countUnmappedEdges(*_subgraph, _subgraphMap);
    }

    int EmbeddingEnumerator::countUnmappedSupergraphEdges() const
    {
        return countUnmappedEdges(*_supergraph, _supergraphMap);
    }
}
