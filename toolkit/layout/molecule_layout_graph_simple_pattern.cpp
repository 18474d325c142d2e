/*
 * Gives a ring system its coordinates, either from a library of stored patterns or as a regular
 * polygon. The pattern route looks up candidates by vertex count, edge count and Morgan code sum,
 * then lets the embedding enumerator check each one, with one callback accepting bonds and the
 * other writing the positions. The polygon route draws one cycle from its first bond, and helpers
 * test a cycle for regularity and pick its upper left vertex. Both routes mark what they draw as
 * LAYOUT_BOUNDARY and set _first_vertex_idx, where the border walk may start.
 */
#include <cmath>

#include "graph/embedding_enumerator.h"
#include "layout/molecule_layout_graph_simple.h"
#include "layout/morgan_code_builder.h"
#include "layout/pattern_layout.h"
#include "molecule/base_molecule.h"

using namespace velmor;

// Returns true once a pattern has been drawn onto this graph. fixed_component becomes 1 only if
// that pattern is fixed; in every other case it keeps the caller's value.
bool MoleculeLayoutGraphSimple::_tryToFindPattern(int& fixed_component)
{
    Array<int> codes;
    MorganCodeBuilder::compute(*this, codes, MorganCodeBuilder::COEFFICIENT, MorganCodeBuilder::ITERATIONS);
    const int code = MorganCodeBuilder::sum(*this, codes);
    const int nv = vertexCount();
    const int ne = edgeCount();

    const PtrArray<PatternLayout>& patterns = getPatterns();
    if (patterns.size() == 0)
        return false;

    // Bisection over the library, sorted descending by key.
    int lo = 0;
    int hi = patterns.size() - 1;
    while (hi - lo > 1)
    {
        const int mid = (lo + hi) / 2;
        // A negative result moves the search to later entries. An equal entry becomes hi, so a
        // match is never stepped over, and the loop ends with at most two candidates to compare.
        if (_pattern_cmp2(patterns[mid], nv, ne, code) < 0)
            lo = mid;
        else
            hi = mid;
    }
    int first;
    if (_pattern_cmp2(patterns[lo], nv, ne, code) == 0)
        first = lo;
    else if (_pattern_cmp2(patterns[hi], nv, ne, code) == 0)
        first = hi;
    else
        return false;
    while (first > 0 && _pattern_cmp2(patterns[first - 1], nv, ne, code) == 0)
        first--;

    // An equal key does not prove equal structure, so each pattern sharing it is tried until one
    // embeds.
    for (int i = first; i < patterns.size() && _pattern_cmp2(patterns[i], nv, ne, code) == 0; i++)
    {
        const PatternLayout& pattern = patterns[i];
        // The enumerator takes a writable graph and may fill its caches: it gets a private
        // copy with the same vertex and edge indices, so the shared library is only read.
        Graph copy;
        for (int v = 0; v < pattern.vertexEnd(); v++)
            copy.addVertex();
        // The bond callback uses the copy's edge index to read the pattern's bond, so edges are
        // added in the pattern's own order.
        for (int e = pattern.edgeBegin(); e != pattern.edgeEnd(); e = pattern.edgeNext(e))
            copy.addEdge(pattern.getEdge(e).beg, pattern.getEdge(e).end);

        PatternSearch search{this, &pattern};
        EmbeddingEnumerator enumerator(*this);
        enumerator.userContext = &search;
        enumerator.edgeMatchCallback = _match_pattern_bond;
        enumerator.embeddingCallback = _pattern_embedding;
        enumerator.setSubgraph(copy);
        // Zero is what the embedding callback returns to stop the search, so by now the positions
        // are already written.
        if (enumerator.process() == 0)
        {
            if (pattern.isFixed())
                fixed_component = 1;
            return true;
        }
    }
    return false;
}

int MoleculeLayoutGraphSimple::_pattern_embedding(Graph& /*subgraph*/, Graph& /*supergraph*/, int* /*core_sub*/,
                                                  int* core_super, void* context)
{
    if (context == nullptr)
        return 0;
    const PatternSearch& search = *static_cast<const PatternSearch*>(context);
    MoleculeLayoutGraphSimple& graph = *search.graph;

    // core_super is read for every vertex of the graph, so the pattern has to cover the whole
    // graph and not just a part.
    for (int v = graph.vertexBegin(); v != graph.vertexEnd(); v = graph.vertexNext(v))
    {
        graph.getPos(v) = search.pattern->getAtom(core_super[v]).pos;
        graph.setVertexType(v, LAYOUT_BOUNDARY);
    }
    for (int e = graph.edgeBegin(); e != graph.edgeEnd(); e = graph.edgeNext(e))
        graph.setEdgeType(e, LAYOUT_BOUNDARY);
    graph._first_vertex_idx = graph.vertexBegin();

    // Every edge is now typed as boundary, even one shared by two rings. In two fused squares, a
    // ray from the left one through the shared side crosses two edges and would read as outside,
    // so _isPointOutside counts against this outline instead.
    if (!graph._outline)
        graph._outline.reset(new Array<Vec2f>());
    graph._outline->copy(search.pattern->getOutline());
    return 0;
}

bool MoleculeLayoutGraphSimple::_match_pattern_bond(Graph& /*subgraph*/, Graph& /*supergraph*/, int pattern_bond,
                                                    int graph_edge, void* context)
{
    if (context == nullptr)
        return true;
    const PatternSearch& search = *static_cast<const PatternSearch*>(context);
    const MoleculeLayoutGraphSimple& graph = *search.graph;
    BaseMolecule* molecule = graph.getMolecule();
    if (molecule == nullptr)
        return true;

    const int bond = graph.mappedBond(graph.getEdgeExtIdx(graph_edge));
    const PatternLayout::PatternBond& pattern = search.pattern->getBond(pattern_bond);
    // Types 1 to 4 need that very order to be possible, 5 accepts 1 or 2, 6 accepts 1 or 4, and 7
    // accepts 2 or 4. Other types put no limit on the order.
    switch (pattern.type)
    {
    case 1:
    case 2:
    case 3:
    case 4:
        if (!molecule->possibleBondOrder(bond, pattern.type))
            return false;
        break;
    case 5:
        if (!molecule->possibleBondOrder(bond, 1) && !molecule->possibleBondOrder(bond, 2))
            return false;
        break;
    case 6:
        if (!molecule->possibleBondOrder(bond, 1) && !molecule->possibleBondOrder(bond, 4))
            return false;
        break;
    case 7:
        if (!molecule->possibleBondOrder(bond, 2) && !molecule->possibleBondOrder(bond, 4))
            return false;
        break;
    default:
        break;
    }
    // Library bonds hold parity 0 ("any"): a stereo bond matches them only when the
    // pattern bond names the same parity, which no compiled-in pattern does.
    const int parity = molecule->cisTrans.getParity(bond);
    return parity == 0 || parity == pattern.parity;
}

void MoleculeLayoutGraphSimple::_assignFirstCycle(const Cycle& cycle, float length)
{
    const int n = cycle.vertexCount();
    for (int i = 0; i < n; i++)
    {
        setVertexType(cycle.getVertex(i), LAYOUT_BOUNDARY);
        setEdgeType(cycle.getEdge(i), LAYOUT_BOUNDARY);
    }

    const bool leftTop = keep_fixed_layout && _n_fixed == 0;
    // The corner is chosen from the old positions, so this must come before they are overwritten
    // below.
    const int s = leftTop ? _findCycleLeftTopIdx(cycle) : 0;
    _first_vertex_idx = cycle.getVertex(s);
    const int t = (s + 1) % n;
    const float pi = 3.1415927f;
    // Interior angle of a regular n-gon, for example 4 * pi / 6, or 120 degrees, for a
    // six-membered ring.
    float turn = (n - 2) * pi / n;

    Vec2f& first = getPos(cycle.getVertex(s));
    Vec2f& second = getPos(cycle.getVertex(t));
    if (leftTop)
    {
        // Circumradius for the given side, which centres the ring on the origin. For n = 4 and
        // length 1 it is about 0.707, and the first two vertices land at (-0.707, 0) and (0,
        // 0.707), one unit apart.
        const float radius = static_cast<float>(length / (2 * std::sin(pi / n)));
        const float angle = pi - 2 * pi / n;
        first.set(-radius, 0);
        second.set(static_cast<float>(radius * std::cos(angle)), static_cast<float>(radius * std::sin(angle)));
    }
    else
    {
        Vec2f direction = second - first;
        if (use_existing_direction && direction.normalize())
        {
            turn *= _getCycleDirection(cycle);
            // The first bond keeps its start and direction and only its length changes: from (1,
            // 1) to (1, 3) with length 1, second moves to (1, 2).
            second = first + direction * length;
        }
        else
        {
            first.set(0, 0);
            second.set(length, 0);
        }
    }

    // Each new vertex is the one two places back, turned about the one between. The closing bond
    // is never set; it comes out right because the angles are those of a regular polygon.
    for (int k = 1; k <= n - 2; k++)
    {
        const Vec2f previous = getPos(cycle.getVertex((s + k - 1) % n));
        const Vec2f center = getPos(cycle.getVertex((s + k) % n));
        getPos(cycle.getVertex((s + k + 1) % n)).rotateAroundSegmentEnd(previous, center, turn);
    }
}

bool MoleculeLayoutGraphSimple::_isRegularPolygon(const Cycle& cycle, float length, float eps) const
{
    const int n = cycle.vertexCount();
    if (n < 3)
        return false;
    if (eps <= 0)
        eps = 0.01f;

    Vec2f center;
    for (int i = 0; i < n; i++)
    {
        const Vec2f& p = getPos(cycle.getVertex(i));
        if (std::fabs(Vec2f::dist(p, getPos(cycle.getVertexCyclic(i + 1))) - length) > eps)
            return false;
        center += p;
    }
    // Equal sides alone would let a rhombus through. With side 1 and a 60 degree corner its
    // vertices lie 0.5 and 0.866 from the centre, while a square needs 0.707.
    center *= 1.0f / n;
    const float radius = static_cast<float>(length / (2 * std::sin(3.14159265358979323846 / n)));
    for (int i = 0; i < n; i++)
        if (std::fabs(Vec2f::dist(getPos(cycle.getVertex(i)), center) - radius) > eps)
            return false;
    return true;
}

int MoleculeLayoutGraphSimple::_findCycleLeftTopIdx(const Cycle& cycle) const
{
    int best = 0;
    for (int i = 1; i < cycle.vertexCount(); i++)
    {
        const Vec2f& p = getPos(cycle.getVertex(i));
        const Vec2f& q = getPos(cycle.getVertex(best));
        // The smallest x - y is furthest to the upper left, with y pointing up. On a tie the
        // earlier position stays.
        if (p.x - p.y < q.x - q.y)
            best = i;
    }
    return best;
}
