/*
 * Subgraph embeddings found by EmbeddingEnumerator are compared with a brute-force search, with
 * short hand-checked lists and with closed-form counts. The usual path is to build both graphs,
 * create the enumerator on the supergraph, set callbacks and context, call setSubgraph(), then
 * ignore or fix vertices, and finally run process() or processStart() with processNext().
 * Callbacks reach the test's state through one context pointer, so its type has to fit all
 * installed callbacks that read it. Other tests cover reuse after the supergraph is rebuilt,
 * refused fixes, equivalence classes, error messages, cancellation polling and very large targets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/cancellation_handler.h"
#include "graph/embedding_enumerator.h"
#include "graph/graph_vertex_equivalence.h"

using namespace velmor;

namespace
{
    using EdgeList = std::vector<std::pair<int, int>>;
    using Embedding = std::vector<int>;

    // Clearing first lets a test rebuild a graph in place while an enumerator still refers to it.
    // The tests count on vertices being numbered 0 to n - 1 and edges following the list order.
    void buildGraph(Graph& graph, int n, const EdgeList& edges)
    {
        graph.clear();
        for (int i = 0; i < n; i++)
            graph.addVertex();
        for (const auto& e : edges)
            graph.addEdge(e.first, e.second);
    }

    EdgeList randomEdges(std::mt19937& rng, int n, int m)
    {
        std::set<std::pair<int, int>> chosen;
        EdgeList edges;
        const int maxEdges = n * (n - 1) / 2;
        // There are only n(n - 1)/2 different pairs, so without this cap the loop below would run
        // forever once they are used up.
        m = std::min(m, maxEdges);
        while (static_cast<int>(edges.size()) < m)
        {
            int a = static_cast<int>(rng() % n);
            int b = static_cast<int>(rng() % n);
            if (a == b)
                continue;
            // The ordered pair is used only to spot duplicates, so 2-1 is refused after 1-2. The
            // edge itself keeps the direction in which it was drawn.
            auto key = std::make_pair(std::min(a, b), std::max(a, b));
            if (!chosen.insert(key).second)
                continue;
            edges.push_back({a, b});
        }
        return edges;
    }

    // Labels for the match callbacks; index = vertex or edge index.
    struct Labels
    {
        std::vector<int> subVertex, superVertex, subEdge, superEdge;
    };

    struct Collector
    {
        // Must be set before vertexMatch() or edgeMatch() is installed, because both read through
        // it. Tests without match callbacks leave it null.
        const Labels* labels = nullptr;
        // The callback gets a bare pointer to the map, so its length has to come from here.
        int subEnd = 0;
        std::vector<Embedding> found;
    };

    bool vertexMatch(Graph&, Graph&, const int*, int s, int c, void* context)
    {
        const Labels& labels = *static_cast<Collector*>(context)->labels;
        return labels.subVertex[s] == labels.superVertex[c];
    }

    bool edgeMatch(Graph&, Graph&, int se, int ce, void* context)
    {
        const Labels& labels = *static_cast<Collector*>(context)->labels;
        return labels.subEdge[se] == labels.superEdge[ce];
    }

    int collect(Graph&, Graph&, int* subMap, int*, void* context)
    {
        Collector& collector = *static_cast<Collector*>(context);
        // The map is copied because the search goes on changing it after the callback returns.
        collector.found.emplace_back(subMap, subMap + collector.subEnd);
        // A result of 1 asks the search to go on; with 0 it would stop at this embedding.
        return 1;
    }

    // Whether s onto c respects the labels and the edges to the already fixed vertices.
    bool pairConsistent(const Graph& sub, const Graph& super, const Labels& labels, const std::vector<int>& fixedSub,
                        int s, int c)
    {
        if (labels.subVertex[s] != labels.superVertex[c])
            return false;
        const Vertex& vertex = sub.getVertex(s);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            // Negative covers both a free vertex (-1) and an ignored one (-3); neither puts a
            // condition on c.
            const int image = fixedSub[vertex.neiVertex(i)];
            if (image < 0)
                continue;
            // Only edges of the subgraph need a counterpart. An extra edge between the images in
            // the supergraph does not count against the pair.
            const int f = super.findEdgeIndex(c, image);
            if (f == -1 || labels.subEdge[vertex.neiEdge(i)] != labels.superEdge[f])
                return false;
        }
        return true;
    }

    // Every map of the non-ignored subgraph vertices (ignored ones keep -3) into the
    // non-ignored supergraph vertices that respects labels, fixed pairs and edges,
    // injective unless manyToOne.
    std::vector<Embedding> bruteForce(const Graph& sub, const Graph& super, const Labels& labels,
                                      const std::vector<int>& fixedSub, const std::vector<int>& ignoredSuper,
                                      bool manyToOne)
    {
        const int n = sub.vertexEnd();
        std::vector<Embedding> result;
        Embedding map(n, -1);
        // Counts instead of flags, because in many-to-one mode several subgraph vertices may share
        // an image and are released one at a time.
        std::vector<int> used(super.vertexEnd(), 0);
        std::vector<int> todo;
        for (int v = 0; v < n; v++)
            if (fixedSub[v] == -3)
                map[v] = -3;
            else if (fixedSub[v] >= 0)
                map[v] = fixedSub[v], used[fixedSub[v]]++;
            else
                todo.push_back(v);

        auto consistent = [&](int s) {
            const int c = map[s];
            if (labels.subVertex[s] != labels.superVertex[c])
                return false;
            const Vertex& vertex = sub.getVertex(s);
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            {
                const int w = vertex.neiVertex(i);
                // Neighbours without an image are skipped. A subgraph edge between two searched
                // vertices is therefore tested when the second of them is placed, and one to a
                // fixed vertex when its searched end is placed.
                if (map[w] < 0)
                    continue;
                // In many-to-one mode this also keeps two adjacent vertices from sharing an image:
                // that would need an edge from c to itself, and randomEdges() makes none.
                const int f = super.findEdgeIndex(c, map[w]);
                if (f == -1 || labels.subEdge[vertex.neiEdge(i)] != labels.superEdge[f])
                    return false;
            }
            return true;
        };

        std::vector<int> stack;
        // Iterative depth-first assignment over todo[0..].
        std::vector<int> cursor(todo.size() + 1, -1);
        int depth = 0;
        if (todo.empty())
        {
            result.push_back(map);
            return result;
        }
        while (depth >= 0)
        {
            const int s = todo[depth];
            // The level was entered before and still holds its last candidate, so that one is
            // released before the next is tried.
            if (map[s] >= 0)
            {
                used[map[s]]--;
                map[s] = -1;
            }
            // A reference, so the position survives a trip to deeper levels and the search resumes
            // with the following candidate.
            int& c = cursor[depth];
            bool advanced = false;
            for (c++; c < super.vertexEnd(); c++)
            {
                if (!super.hasVertex(c) || ignoredSuper[c] || (!manyToOne && used[c] > 0))
                    continue;
                map[s] = c;
                if (consistent(s))
                {
                    advanced = true;
                    break;
                }
                map[s] = -1;
            }
            if (!advanced)
            {
                // Resetting the cursor makes this level start again from vertex 0 the next time a
                // shallower level moves on.
                c = -1;
                depth--;
                continue;
            }
            used[c]++;
            if (depth + 1 == static_cast<int>(todo.size()))
            {
                // The depth stays as it is after a full map; the next pass releases this candidate
                // and tries the one after it.
                result.push_back(map);
                continue;
            }
            depth++;
        }
        return result;
    }

    // One row of settings for a batch of random graph pairs. The ignore and fix numbers are draws,
    // not guaranteed amounts: a draw may hit the same vertex again, and an unusable pair is passed
    // over.
    struct RandomCase
    {
        const char* name;
        unsigned seed;
        int subVertices, subEdges, superVertices, superEdges;
        // The number of different labels to draw from. With 1, all labels are 0 and the match
        // callbacks accept everything.
        int vertexLabels, edgeLabels;
        int ignoredSub, ignoredSuper, fixedPairs;
        bool manyToOne;
    };

    const RandomCase randomCases[] = {
        {"plain connected-ish", 11, 4, 4, 7, 12, 1, 1, 0, 0, 0, false},
        {"labelled", 12, 4, 3, 9, 22, 2, 2, 0, 0, 0, false},
        {"sparse disconnected subgraph", 13, 5, 2, 7, 9, 1, 1, 0, 0, 0, false},
        {"dense supergraph", 14, 4, 5, 8, 22, 2, 1, 0, 0, 0, false},
        {"ignored vertices", 15, 5, 5, 8, 13, 1, 2, 1, 2, 0, false},
        {"fixed pairs", 16, 5, 5, 8, 15, 1, 1, 0, 0, 1, false},
        {"fixed and ignored", 17, 6, 6, 8, 16, 2, 1, 1, 1, 2, false},
        {"many-to-one", 18, 4, 3, 5, 7, 1, 1, 0, 0, 0, true},
        {"many-to-one labelled", 19, 4, 3, 6, 11, 2, 2, 0, 0, 0, true},
    };

    TEST(EmbeddingEnumeratorTest, FindsExactlyTheBruteForceEmbeddingsOnRandomPairs)
    {
        for (const RandomCase& tc : randomCases)
        {
            // One generator per row, seeded from the table, so changing or adding a row does not
            // alter the graphs of the others.
            std::mt19937 rng(tc.seed);
            size_t total = 0;
            for (int trial = 0; trial < 40; trial++)
            {
                SCOPED_TRACE(std::string(tc.name) + " trial " + std::to_string(trial));
                Graph sub, super;
                buildGraph(sub, tc.subVertices, randomEdges(rng, tc.subVertices, tc.subEdges));
                buildGraph(super, tc.superVertices, randomEdges(rng, tc.superVertices, tc.superEdges));
                Labels labels;
                for (int v = 0; v < sub.vertexEnd(); v++)
                    labels.subVertex.push_back(static_cast<int>(rng() % tc.vertexLabels));
                for (int v = 0; v < super.vertexEnd(); v++)
                    labels.superVertex.push_back(static_cast<int>(rng() % tc.vertexLabels));
                for (int e = 0; e < sub.edgeEnd(); e++)
                    labels.subEdge.push_back(static_cast<int>(rng() % tc.edgeLabels));
                for (int e = 0; e < super.edgeEnd(); e++)
                    labels.superEdge.push_back(static_cast<int>(rng() % tc.edgeLabels));

                Collector collector;
                collector.labels = &labels;
                collector.subEnd = sub.vertexEnd();
                EmbeddingEnumerator enumerator(super);
                enumerator.vertexMatchCallback = vertexMatch;
                enumerator.edgeMatchCallback = edgeMatch;
                enumerator.embeddingCallback = collect;
                enumerator.allowManyToOne = tc.manyToOne;
                enumerator.userContext = &collector;
                enumerator.setSubgraph(sub);

                // Mirrors what the enumerator has been told, in its own codes: -1 for free, -3 for
                // ignored, otherwise the fixed image. The brute-force search starts from the same
                // state.
                std::vector<int> fixedSub(sub.vertexEnd(), -1);
                std::vector<int> ignoredSuper(super.vertexEnd(), 0);
                for (int k = 0; k < tc.ignoredSub; k++)
                {
                    const int v = static_cast<int>(rng() % sub.vertexEnd());
                    enumerator.ignoreSubgraphVertex(v);
                    fixedSub[v] = -3;
                }
                for (int k = 0; k < tc.ignoredSuper; k++)
                {
                    const int v = static_cast<int>(rng() % super.vertexEnd());
                    enumerator.ignoreSupergraphVertex(v);
                    ignoredSuper[v] = 1;
                }
                for (int k = 0; k < tc.fixedPairs; k++)
                {
                    const int s = static_cast<int>(rng() % sub.vertexEnd());
                    const int c = static_cast<int>(rng() % super.vertexEnd());
                    // Passes over pairs that are refused for reasons other than labels and edges,
                    // as pairConsistent() looks only at those two. The refusals themselves are
                    // covered by a separate test.
                    if (fixedSub[s] != -1 || ignoredSuper[c] || std::count(fixedSub.begin(), fixedSub.end(), c) > 0)
                        continue;
                    const bool consistent = pairConsistent(sub, super, labels, fixedSub, s, c);
                    // A refused pair leaves fixedSub unchanged, and the comparison below then
                    // shows that the refusal left no trace in the enumerator either.
                    EXPECT_EQ(enumerator.fix(s, c), consistent);
                    if (consistent)
                        fixedSub[s] = c;
                }
                // The callback keeps asking for more, so the search runs to its end and returns 1.
                EXPECT_EQ(enumerator.process(), 1);

                std::vector<Embedding> expected =
                    bruteForce(sub, super, labels, fixedSub, ignoredSuper, tc.manyToOne);
                std::vector<Embedding> found = collector.found;
                // The two searches need not find the embeddings in the same order, so both lists
                // are sorted before they are compared.
                std::sort(found.begin(), found.end());
                std::sort(expected.begin(), expected.end());
                EXPECT_EQ(found, expected);
                total += expected.size();
                EXPECT_EQ(std::adjacent_find(found.begin(), found.end()), found.end()) << "duplicate embedding";
                // After an exhausted search only what fix and ignore put there remains.
                for (int v = 0; v < sub.vertexEnd(); v++)
                {
                    const int code = enumerator.getSubgraphMapping()[v];
                    if (fixedSub[v] == -1)
                        EXPECT_TRUE(code == -1 || code == -2) << v;
                    else
                        EXPECT_EQ(code, fixedSub[v]) << v;
                }
            }
            // Two empty lists would compare equal, so a row has to yield more than one embedding
            // per trial on average to prove anything.
            EXPECT_GT(total, 40u) << tc.name << ": the case should produce embeddings";
        }
    }

    TEST(EmbeddingEnumeratorTest, ReportsPathIntoTriangleInCandidateOrder)
    {
        Graph path, triangle;
        buildGraph(path, 3, {{0, 1}, {1, 2}});
        buildGraph(triangle, 3, {{0, 1}, {1, 2}, {0, 2}});
        Collector collector;
        collector.subEnd = 3;
        EmbeddingEnumerator enumerator(triangle);
        enumerator.embeddingCallback = collect;
        enumerator.userContext = &collector;
        enumerator.setSubgraph(path);
        EXPECT_EQ(enumerator.process(), 1);
        // The list is left unsorted because the order is what is tested. Vertex 2 of the triangle
        // got its edge to 1 before its edge to 0, so {2, 1, 0} comes before {2, 0, 1}.
        const std::vector<Embedding> expected = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 1, 0}, {2, 0, 1}};
        EXPECT_EQ(collector.found, expected);
    }

    TEST(EmbeddingEnumeratorTest, ProcessNextStopsAtEachEmbeddingWithoutCallback)
    {
        Graph path, triangle;
        buildGraph(path, 3, {{0, 1}, {1, 2}});
        buildGraph(triangle, 3, {{0, 1}, {1, 2}, {0, 2}});
        EmbeddingEnumerator enumerator(triangle);
        enumerator.setSubgraph(path);
        enumerator.processStart();
        std::vector<Embedding> found;
        // With no callback installed, the search pauses at an embedding and the next call resumes
        // from there, so the mappings can be read in between.
        while (enumerator.processNext())
        {
            const int* map = enumerator.getSubgraphMapping();
            const int* inverse = enumerator.getSupergraphMapping();
            found.emplace_back(map, map + 3);
            for (int v = 0; v < 3; v++)
                EXPECT_EQ(inverse[map[v]], v);
        }
        // Any two triangle vertices are joined, so all 3! = 6 orders are embeddings.
        EXPECT_EQ(found.size(), 6u);
        // Once the search is exhausted, all supergraph vertices are free again.
        for (int v = 0; v < 3; v++)
            EXPECT_EQ(enumerator.getSupergraphMapping()[v], -1);
    }

    // The embeddings, in the order found, of sub in super as an enumerator made for super
    // gives them, after the ignores and the fix of the case.
    struct RetargetCase
    {
        const char* name;
        bool ignoreFirst;
        bool fixFirst;
        // Stop at the first embedding, leaving the search state behind for the next target.
        bool stopEarly;
    };

    std::vector<Embedding> searchOnce(EmbeddingEnumerator& enumerator, Collector& collector, const RetargetCase& tc,
                                      const Graph& super)
    {
        collector.found.clear();
        if (tc.ignoreFirst)
            enumerator.ignoreSubgraphVertex(0);
        // Vertex 0 can't be fixed once it is ignored, so vertex 1 takes its place. The result is
        // not checked: labels may forbid the pair, and the caller runs the same steps on both
        // enumerators, so a refusal must show up alike in both.
        if (tc.fixFirst && super.vertexCount() > 0)
            enumerator.fix(tc.ignoreFirst ? 1 : 0, super.vertexBegin());
        if (tc.stopEarly)
        {
            enumerator.processStart();
            if (enumerator.processNext())
            {
                const int* map = enumerator.getSubgraphMapping();
                collector.found.emplace_back(map, map + collector.subEnd);
            }
        }
        else
            EXPECT_EQ(enumerator.process(), 1);
        return collector.found;
    }

    TEST(EmbeddingEnumeratorTest, OneEnumeratorFollowsItsSupergraphRebuiltInPlace)
    {
        const RetargetCase cases[] = {
            {"plain", false, false, false},
            {"ignored vertex", true, false, false},
            {"fixed vertex", false, true, false},
            {"ignored and fixed", true, true, false},
            {"first embedding only", false, false, true},
        };
        for (const RetargetCase& tc : cases)
        {
            SCOPED_TRACE(tc.name);
            std::mt19937 rng(29);
            Graph sub, super;
            buildGraph(sub, 4, {{0, 1}, {1, 2}, {2, 3}});
            Labels labels;
            labels.subVertex = {0, 1, 0, 1};
            labels.subEdge = {0, 0, 0};
            Collector kept, fresh;
            // Both collectors share one Labels object, so refilling the supergraph labels in a
            // trial reaches both enumerators without setting the context again.
            kept.labels = fresh.labels = &labels;
            kept.subEnd = fresh.subEnd = sub.vertexEnd();
            EmbeddingEnumerator reused(super);
            reused.vertexMatchCallback = vertexMatch;
            reused.edgeMatchCallback = edgeMatch;
            // Stopping early relies on having no callback, since processNext() then returns at the
            // first embedding.
            reused.embeddingCallback = tc.stopEarly ? nullptr : collect;
            reused.userContext = &kept;
            reused.setSubgraph(sub);
            size_t total = 0;
            for (int trial = 0; trial < 30; trial++)
            {
                SCOPED_TRACE(trial);
                // Supergraphs of changing size, smaller and larger than the last one.
                const int n = 2 + static_cast<int>(rng() % 9);
                // Asks for n to 3n edges on 2 to 10 vertices; randomEdges() cuts this down to what
                // a small graph can hold.
                buildGraph(super, n, randomEdges(rng, n, n + static_cast<int>(rng() % (2 * n + 1))));
                labels.superVertex.clear();
                labels.superEdge.clear();
                for (int v = 0; v < super.vertexEnd(); v++)
                    labels.superVertex.push_back(static_cast<int>(rng() % 2));
                // About a quarter of the edges get label 1, which no subgraph edge has, so they
                // can't be used.
                for (int e = 0; e < super.edgeEnd(); e++)
                    labels.superEdge.push_back(rng() % 4 == 0 ? 1 : 0);

                // A new enumerator on the same graph supplies the expected answer for the one that
                // is kept across all trials.
                EmbeddingEnumerator made(super);
                made.vertexMatchCallback = vertexMatch;
                made.edgeMatchCallback = edgeMatch;
                made.embeddingCallback = reused.embeddingCallback;
                made.userContext = &fresh;
                made.setSubgraph(sub);
                const std::vector<Embedding> expected = searchOnce(made, fresh, tc, super);

                // Made on the supergraph before it was first built: told of every build.
                reused.setSupergraph(super);
                // Equal lists in equal order mean that ignores, fixes and an unfinished search
                // from the last trial had no effect on this one. The subgraph is not set again.
                EXPECT_EQ(searchOnce(reused, kept, tc, super), expected);
                const int* codes = reused.getSupergraphMapping();
                const int* madeCodes = made.getSupergraphMapping();
                // The supergraph codes must agree as well. In the early-stop case this compares
                // the state in the middle of a search.
                EXPECT_EQ(std::vector<int>(codes, codes + super.vertexEnd()),
                          std::vector<int>(madeCodes, madeCodes + super.vertexEnd()));
                total += expected.size();
            }
            EXPECT_GT(total, 10u) << "the case should produce embeddings";
        }
    }

    struct EmptyOrderCase
    {
        const char* name;
        bool withCallback;
        int answer;
        int expected;
    };

    // Returns whatever the context holds, so the table decides whether the search goes on after an
    // embedding.
    int answerWith(Graph&, Graph&, int*, int*, void* context)
    {
        return *static_cast<int*>(context);
    }

    TEST(EmbeddingEnumeratorTest, FullyIgnoredSubgraphHasOneEmptyEmbedding)
    {
        // With both vertices ignored there is nothing to place, yet one empty embedding is still
        // reported. The result is therefore 1 only if a callback asks for more, and 0 if it stops
        // the search or there is none.
        const EmptyOrderCase cases[] = {
            {"callback goes on", true, 1, 1},
            {"callback stops", true, 0, 0},
            {"no callback", false, 0, 0},
        };
        for (const EmptyOrderCase& tc : cases)
        {
            SCOPED_TRACE(tc.name);
            Graph sub, super;
            buildGraph(sub, 2, {{0, 1}});
            buildGraph(super, 2, {});
            // A local copy is needed because the table is const while the context pointer is not.
            int answer = tc.answer;
            EmbeddingEnumerator enumerator(super);
            if (tc.withCallback)
                enumerator.embeddingCallback = answerWith;
            enumerator.userContext = &answer;
            enumerator.setSubgraph(sub);
            enumerator.ignoreSubgraphVertex(0);
            enumerator.ignoreSubgraphVertex(1);
            EXPECT_EQ(enumerator.process(), tc.expected);
        }
    }

    // Records callback events in order, so a test can check the sequence of steps and not just the
    // outcome.
    struct Trace
    {
        std::vector<std::string> events;
    };

    void traceRemoved(Graph&, int s, void* context)
    {
        static_cast<Trace*>(context)->events.push_back("removed " + std::to_string(s));
    }

    void traceEdge(Graph&, Graph&, int se, int ce, void* context)
    {
        static_cast<Trace*>(context)->events.push_back("edge " + std::to_string(se) + "-" + std::to_string(ce));
    }

    TEST(EmbeddingEnumeratorTest, FixRefusesTakenVerticesAndMissingEdges)
    {
        // Subgraph triangle a b c; vertex c's neighbour list is [b, a]. The supergraph has
        // 0-1 and 3-1 but no 3-0, so fixing c onto 3 adds the edge to b, then fails at a.
        Graph sub, super;
        buildGraph(sub, 3, {{0, 1}, {1, 2}, {0, 2}});
        buildGraph(super, 4, {{0, 1}, {3, 1}, {2, 0}});
        Trace trace;
        EmbeddingEnumerator enumerator(super);
        enumerator.vertexRemovedCallback = traceRemoved;
        enumerator.edgeAddedCallback = traceEdge;
        enumerator.userContext = &trace;
        enumerator.setSubgraph(sub);
        enumerator.ignoreSupergraphVertex(2);

        EXPECT_TRUE(enumerator.fix(0, 0));
        EXPECT_FALSE(enumerator.fix(0, 1)) << "subgraph vertex already mapped";
        EXPECT_FALSE(enumerator.fix(1, 0)) << "supergraph vertex already taken";
        EXPECT_FALSE(enumerator.fix(1, 2)) << "supergraph vertex ignored";
        EXPECT_TRUE(enumerator.fix(1, 1));
        // Drops the events of the accepted fixes, which leaves only those of the call that
        // follows.
        trace.events.clear();
        EXPECT_FALSE(enumerator.fix(2, 3));
        // The edge to b is reported before the missing edge to a is noticed, so the refusal has to
        // be followed by a removal that lets the listener undo its work. Both edges are number 1
        // in their graphs: b-c and 3-1.
        const std::vector<std::string> expected = {"edge 1-1", "removed 2"};
        EXPECT_EQ(trace.events, expected);
        // Vertex c is unmapped again but still has mapped neighbours, hence -2 and not -1.
        EXPECT_EQ(enumerator.getSubgraphMapping()[2], -2);
        // unsafeFix skips the pair test.
        EXPECT_TRUE(enumerator.unsafeFix(2, 3));
        EXPECT_EQ(enumerator.getSubgraphMapping()[2], 3);
    }

    // Serves classes from a fixed table with one entry per supergraph vertex. The table does not
    // depend on which vertices are in use, so the marking calls have nothing to do.
    class TwoClassHandler : public GraphVertexEquivalence
    {
    public:
        explicit TwoClassHandler(std::vector<int> classes) : _classes(std::move(classes))
        {
        }
        void beginSearch() override
        {
        }
        int vertexClass(int v) override
        {
            return _classes[v];
        }
        void markVertexUsed(int) override
        {
        }
        void markVertexFree(int) override
        {
        }
        bool keepUsingClasses() override
        {
            return true;
        }

    private:
        std::vector<int> _classes;
    };

    TEST(EmbeddingEnumeratorTest, EquivalenceClassesPruneInterchangeableCandidates)
    {
        struct Case
        {
            const char* name;
            std::vector<int> classes;
            std::vector<Embedding> expected;
        };
        // Vertices 0 and 1 in the first row share class 0, so after 0 has been tried, 1 is passed
        // over. A class of -1 means no class and does not group vertices: the last row keeps all
        // three.
        const Case cases[] = {
            {"two share a class", {0, 0, -1}, {{0}, {2}}},
            {"all distinct", {0, 1, 2}, {{0}, {1}, {2}}},
            {"no classes", {-1, -1, -1}, {{0}, {1}, {2}}},
        };
        for (const Case& tc : cases)
        {
            SCOPED_TRACE(tc.name);
            Graph sub, super;
            buildGraph(sub, 1, {});
            buildGraph(super, 3, {});
            // Declared before the enumerator, which gets only its address, so it is destroyed
            // after it.
            TwoClassHandler handler(tc.classes);
            Collector collector;
            collector.subEnd = 1;
            EmbeddingEnumerator enumerator(super);
            enumerator.embeddingCallback = collect;
            enumerator.userContext = &collector;
            enumerator.setSubgraph(sub);
            enumerator.setEquivalenceHandler(&handler);
            EXPECT_EQ(enumerator.process(), 1);
            EXPECT_EQ(collector.found, tc.expected);
        }
    }

    TEST(EmbeddingEnumeratorTest, NewSubgraphAvoidsThePreviousEmbedding)
    {
        Graph edge, super;
        buildGraph(edge, 2, {{0, 1}});
        buildGraph(super, 4, {{0, 1}, {1, 2}, {2, 3}});
        EmbeddingEnumerator enumerator(super);
        enumerator.setSubgraph(edge);
        // Without a callback, process() returns 0 at the first embedding and leaves it standing in
        // the mappings.
        ASSERT_EQ(enumerator.process(), 0);
        EXPECT_EQ(enumerator.getSubgraphMapping()[0], 0);
        EXPECT_EQ(enumerator.getSubgraphMapping()[1], 1);

        // Setting a subgraph while an embedding stands turns its images into ignored vertices
        // (-3). On the path 0-1-2-3 this removes 0 and 1, and only the edge 2-3 is left for the
        // next search.
        enumerator.setSubgraph(edge);
        EXPECT_EQ(enumerator.getSupergraphMapping()[0], -3);
        EXPECT_EQ(enumerator.getSupergraphMapping()[1], -3);
        ASSERT_EQ(enumerator.process(), 0);
        EXPECT_EQ(enumerator.getSubgraphMapping()[0], 2);
        EXPECT_EQ(enumerator.getSubgraphMapping()[1], 3);
    }

    TEST(EmbeddingEnumeratorTest, ValidateMakesNewSupergraphVerticesCandidates)
    {
        Graph sub, super;
        buildGraph(sub, 2, {{0, 1}});
        buildGraph(super, 1, {});
        EmbeddingEnumerator enumerator(super);
        const int a = super.addVertex();
        const int b = super.addVertex();
        super.addEdge(a, b);
        // The enumerator was created when the supergraph had one vertex, so it must be brought up
        // to date before the two added ones can be used.
        enumerator.validate();
        EXPECT_EQ(enumerator.getSupergraphMapping()[b], -1);
        enumerator.setSubgraph(sub);
        EXPECT_EQ(enumerator.process(), 0);
        // Vertex 0 of the supergraph has no edge, so the subgraph edge fits only on a and b, and a
        // is tried first.
        EXPECT_EQ(enumerator.getSubgraphMapping()[0], a);
    }

    TEST(EmbeddingEnumeratorTest, CountsUnmappedVerticesAndEdges)
    {
        Graph sub, super;
        buildGraph(sub, 4, {{0, 1}, {1, 2}, {2, 3}});
        buildGraph(super, 5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}});
        EmbeddingEnumerator enumerator(super);
        enumerator.setSubgraph(sub);
        enumerator.ignoreSubgraphVertex(3);
        enumerator.ignoreSupergraphVertex(4);
        ASSERT_TRUE(enumerator.fix(0, 0));
        // Subgraph: 1 is terminal, 2 free; supergraph: 1 terminal, 2 and 3 free.
        EXPECT_EQ(enumerator.countUnmappedSubgraphVertices(), 2);
        // Only edges with two unmapped ends count: 1-2 remains, as 0-1 touches a mapped vertex and
        // 2-3 an ignored one. In the supergraph 1-2 and 2-3 remain for the same reason.
        EXPECT_EQ(enumerator.countUnmappedSubgraphEdges(), 1);
        EXPECT_EQ(enumerator.countUnmappedSupergraphVertices(), 3);
        EXPECT_EQ(enumerator.countUnmappedSupergraphEdges(), 2);
    }

    TEST(EmbeddingEnumeratorTest, IgnoringATerminalVertexKeepsTheOrderComplete)
    {
        // Fixing 0 makes 1 terminal; ignoring 1 afterwards must not end the order before 2.
        Graph sub, super;
        buildGraph(sub, 3, {{0, 1}});
        buildGraph(super, 3, {});
        EmbeddingEnumerator enumerator(super);
        enumerator.setSubgraph(sub);
        ASSERT_TRUE(enumerator.fix(0, 0));
        enumerator.ignoreSubgraphVertex(1);
        ASSERT_EQ(enumerator.process(), 0);
        // Vertex 2 has no edges and may go onto 1 or 2, since 0 is taken by the fix. A negative
        // code would mean it was left out of the search.
        EXPECT_GE(enumerator.getSubgraphMapping()[2], 1);
    }

    struct ErrorCase
    {
        const char* name;
        // A plain function pointer, which the lambdas in the table fit because they capture
        // nothing.
        void (*run)(EmbeddingEnumerator&);
        const char* message;
    };

    TEST(EmbeddingEnumeratorTest, ReportsMissingSubgraph)
    {
        // None of these calls comes after setSubgraph(). Ignoring a vertex reports that with its
        // own wording.
        const ErrorCase cases[] = {
            {"processStart", [](EmbeddingEnumerator& e) { e.processStart(); }, "embedding enumerator: subgraph not set"},
            {"process", [](EmbeddingEnumerator& e) { e.process(); }, "embedding enumerator: subgraph not set"},
            {"count", [](EmbeddingEnumerator& e) { e.countUnmappedSubgraphVertices(); },
             "embedding enumerator: subgraph not set"},
            {"ignore", [](EmbeddingEnumerator& e) { e.ignoreSubgraphVertex(0); }, "embedding enumerator: no subgraph"},
        };
        for (const ErrorCase& tc : cases)
        {
            SCOPED_TRACE(tc.name);
            Graph super;
            buildGraph(super, 2, {});
            EmbeddingEnumerator enumerator(super);
            try
            {
                tc.run(enumerator);
                // FAIL() returns from the whole test, so the rows after a failing one are not run.
                FAIL() << "no exception";
            }
            catch (const EmbeddingEnumerator::Error& error)
            {
                EXPECT_STREQ(error.message(), tc.message);
            }
        }
    }

    class CountingHandler : public CancellationHandler
    {
    public:
        explicit CountingHandler(int cancelAtCall) : _cancelAtCall(cancelAtCall)
        {
        }
        bool isCancelled() override
        {
            calls++;
            // The call is counted before the comparison, so 0 cancels at the first poll and 2 at
            // the third. A negative number never cancels.
            return _cancelAtCall >= 0 && calls > _cancelAtCall;
        }
        const char* cancelledRequestMessage() override
        {
            return "stop now";
        }
        int calls = 0;

    private:
        int _cancelAtCall;
    };

    struct Snapshot
    {
        int vertexEnd, edgeEnd;
        std::vector<std::pair<int, int>> edges;
        bool operator==(const Snapshot& other) const
        {
            return vertexEnd == other.vertexEnd && edgeEnd == other.edgeEnd && edges == other.edges;
        }
    };

    // Keeps the index limits and the ends of the edges in index order, which is enough to notice
    // an added, removed or redirected edge.
    Snapshot snapshot(const Graph& graph)
    {
        Snapshot s{graph.vertexEnd(), graph.edgeEnd(), {}};
        for (int e = graph.edgeBegin(); e != graph.edgeEnd(); e = graph.edgeNext(e))
            s.edges.push_back({graph.getEdge(e).beg, graph.getEdge(e).end});
        return s;
    }

    void countAdded(Graph&, Graph&, int, int, void* context)
    {
        ++*static_cast<int*>(context);
    }

    int goOn(Graph&, Graph&, int*, int*, void*)
    {
        return 1;
    }

    // The last edge joins n - 1 back to 0. A proper ring needs n of at least 3, and the callers
    // use 4 or more.
    void buildRing(Graph& graph, int n)
    {
        graph.clear();
        for (int i = 0; i < n; i++)
            graph.addVertex();
        for (int i = 0; i < n; i++)
            graph.addEdge(i, (i + 1) % n);
    }

    TEST(EmbeddingEnumeratorTest, PollsTheHandlerEveryHundredSteps)
    {
        Graph sub, super;
        buildRing(sub, 5);
        // A ring of 40 has no cycle of 5, so no embedding is found, but the search still places
        // and removes many partial paths.
        buildRing(super, 40);
        auto handler = std::make_shared<CountingHandler>(-1);
        // Installs the handler for the enclosing scope, so it has to be in place before process()
        // starts to poll.
        ScopedCancellationHandler guard(handler);
        int descends = 0;
        EmbeddingEnumerator enumerator(super);
        enumerator.embeddingCallback = goOn;
        enumerator.vertexAddedCallback = countAdded;
        enumerator.userContext = &descends;
        enumerator.setSubgraph(sub);
        EXPECT_EQ(enumerator.process(), 1);
        // Every descend is popped again once: two steps each, polled at 0, 100, 200 ...
        const int steps = 2 * descends;
        // Rounds up, because step 0 is polled too: 250 steps would give (250 + 99) / 100 = 3
        // polls, at 0, 100 and 200.
        EXPECT_EQ(handler->calls, (steps + 99) / 100);
    }

    TEST(EmbeddingEnumeratorTest, TimeOutThrowsAndLeavesTheGraphsAsTheyWere)
    {
        struct Case
        {
            const char* name;
            int cancelAtCall;
        };
        const Case cases[] = {{"cancelled from the start", 0}, {"cancelled at the third poll", 2}};
        for (const Case& tc : cases)
        {
            SCOPED_TRACE(tc.name);
            Graph sub, super;
            buildRing(sub, 6);
            buildRing(super, 300);
            const Snapshot subBefore = snapshot(sub);
            const Snapshot superBefore = snapshot(super);
            auto handler = std::make_shared<CountingHandler>(tc.cancelAtCall);
            ScopedCancellationHandler guard(handler);
            EmbeddingEnumerator enumerator(super);
            enumerator.embeddingCallback = goOn;
            enumerator.setSubgraph(sub);
            try
            {
                enumerator.process();
                FAIL() << "no time-out";
            }
            catch (const EmbeddingEnumerator::TimeoutException& error)
            {
                // The message joins a fixed prefix with the text supplied by the handler.
                EXPECT_STREQ(error.message(), "embedding enumerator timeout: stop now");
            }
            // The search stops at the poll that reports cancellation and does not ask again.
            EXPECT_EQ(handler->calls, tc.cancelAtCall + 1);
            EXPECT_TRUE(snapshot(sub) == subBefore);
            EXPECT_TRUE(snapshot(super) == superBefore);
        }
    }

    TEST(EmbeddingEnumeratorTest, WithoutHandlerNothingIsPolled)
    {
        // Removes a handler that an earlier test may have left, since the handler is not tied to
        // the enumerator.
        resetCancellationHandler(nullptr);
        Graph sub, super;
        buildRing(sub, 4);
        buildRing(super, 8);
        EmbeddingEnumerator enumerator(super);
        enumerator.embeddingCallback = goOn;
        enumerator.setSubgraph(sub);
        EXPECT_EQ(enumerator.process(), 1);
    }

    TEST(EmbeddingEnumeratorTest, LargeTargetsNeedNoDeepStack)
    {
        struct Case
        {
            const char* name;
            int n;
            bool exhaust;
            int expected;
        };
        // A ring maps onto itself by n rotations in two directions, so 1500 vertices give 3000
        // embeddings. The longer ring is searched only up to its first embedding, which already
        // places 60000 vertices one after another.
        const Case cases[] = {
            {"first embedding of a 60000-ring", 60000, false, 1},
            {"all embeddings of a 1500-ring", 1500, true, 3000},
        };
        for (const Case& tc : cases)
        {
            SCOPED_TRACE(tc.name);
            Graph sub, super;
            buildRing(sub, tc.n);
            buildRing(super, tc.n);
            int count = 0;
            EmbeddingEnumerator enumerator(super);
            enumerator.setSubgraph(sub);
            if (tc.exhaust)
            {
                // The callback has to return 1, otherwise the count would stop at the first
                // embedding.
                enumerator.embeddingCallback = [](Graph&, Graph&, int*, int*, void* context) {
                    ++*static_cast<int*>(context);
                    return 1;
                };
                enumerator.userContext = &count;
                EXPECT_EQ(enumerator.process(), 1);
            }
            else
            {
                // No callback is installed on this branch, so 0 means that an embedding was found
                // and its mapping can be read.
                ASSERT_EQ(enumerator.process(), 0);
                count = 1;
                const int* map = enumerator.getSubgraphMapping();
                // Neighbours in the subgraph ring, including the pair n - 1 and 0, must land on
                // joined vertices. ASSERT_TRUE ends the test at the first miss instead of
                // reporting up to 60000 of them.
                for (int v = 0; v < tc.n; v++)
                    ASSERT_TRUE(super.haveEdge(map[v], map[(v + 1) % tc.n]));
            }
            EXPECT_EQ(count, tc.expected);
        }
    }
}
