/*
 * In fixed mode, finds the vertices that lie on rings with sides of nearly one set length and uses
 * them to answer isPermitted(). The constructor does this once, from the positions the graph holds
 * at that moment, so later moves do not change the answers. Cycles are listed, sorted by length,
 * reduced to an independent set and then tested side by side. Outside fixed mode nothing is
 * collected and every pair is permitted.
 */
#include "layout/molecule_layout_biconnected_decomposer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "layout/molecule_layout_graph.h"

using namespace velmor;

namespace
{
    const int MAX_RING_SIZE = 20;

    struct CycleCandidate
    {
        float length = 0;
        std::vector<int> vertices;
        uint64_t edge_mask = 0;
    };

    // Walks simple paths depth first with an explicit stack. Vertices below s are not entered, so
    // a ring is found from its lowest vertex only, but in both directions: 0, 1, 2 and 0, 2, 1 are
    // separate entries. The number of paths can grow steeply in fused rings; MAX_RING_SIZE limits
    // their length.
    void enumerateCycles(const MoleculeLayoutGraph& graph, std::vector<CycleCandidate>& out)
    {
        std::set<std::vector<int>> seen;
        for (int s = graph.vertexBegin(); s != graph.vertexEnd(); s = graph.vertexNext(s))
        {
            std::vector<std::pair<int, std::vector<int>>> stack;
            stack.push_back({s, {s}});
            while (!stack.empty())
            {
                const auto entry = stack.back();
                stack.pop_back();
                const Vertex& vertex = graph.getVertex(entry.first);
                for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                {
                    const int u = vertex.neiVertex(i);
                    const std::vector<int>& path = entry.second;
                    // A path of two vertices returning to s has only gone back along its own edge.
                    if (u == s && path.size() >= 3)
                    {
                        if (seen.insert(path).second)
                        {
                            CycleCandidate c;
                            c.vertices = path;
                            const int n = static_cast<int>(path.size());
                            for (int k = 0; k < n; k++)
                            {
                                const int a = path[k];
                                const int b = path[(k + 1) % n];
                                c.length += Vec2f::dist(graph.getPos(a), graph.getPos(b));
                                const int e = graph.findEdgeIndex(a, b);
                                if (e >= 0 && e < 64)
                                    c.edge_mask ^= (uint64_t(1) << e);
                            }
                            out.push_back(c);
                        }
                        continue;
                    }
                    if (std::find(path.begin(), path.end(), u) == path.end() &&
                        static_cast<int>(path.size()) < MAX_RING_SIZE && u >= s)
                    {
                        std::vector<int> next = path;
                        next.push_back(u);
                        stack.push_back({u, next});
                    }
                }
            }
        }
    }
}

MoleculeLayoutBiconnectedDecomposer::MoleculeLayoutBiconnectedDecomposer(const MoleculeLayoutGraph& graph,
                                                                         bool fixed_mode)
    : BiconnectedDecomposer(graph, fixed_mode), _graph(graph), _fixed_mode(fixed_mode)
{
    if (_fixed_mode)
        _collectRegularRingVertices();
}

MoleculeLayoutBiconnectedDecomposer::~MoleculeLayoutBiconnectedDecomposer() = default;

void MoleculeLayoutBiconnectedDecomposer::_collectRegularRingVertices()
{
    std::vector<CycleCandidate> candidates;
    enumerateCycles(_graph, candidates);
    // Short rings come first, so the selection prefers them to larger ones. The order must be
    // final before pointers into candidates are taken.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const CycleCandidate& a, const CycleCandidate& b) { return a.length < b.length; });

    // The number of independent cycles of a connected graph: two triangles sharing an edge give 5
    // - 4 + 1 = 2.
    const int target = _graph.edgeCount() - _graph.vertexCount() + 1;
    std::vector<uint64_t> basis;
    std::vector<const CycleCandidate*> selected;
    for (const CycleCandidate& c : candidates)
    {
        if (static_cast<int>(selected.size()) >= target)
            break;
        uint64_t b = c.edge_mask;
        if (b == 0)
            continue;
        // The XOR lowers b exactly when b has the highest bit of m. The masks must be tried in
        // insertion order, as each was reduced by those before it. A triangle with mask 7 met
        // again in the other direction gives 7 ^ 7 = 0 and is dropped.
        for (uint64_t m : basis)
            if ((b ^ m) < b)
                b ^= m;
        if (b == 0)
            continue;
        basis.push_back(b);
        selected.push_back(&c);
    }

    for (const CycleCandidate* c : selected)
    {
        const int n = static_cast<int>(c->vertices.size());
        if (n < 3)
            continue;
        bool regular = true;
        for (int k = 0; k < n && regular; k++)
        {
            const float d = Vec2f::dist(_graph.getPos(c->vertices[k]), _graph.getPos(c->vertices[(k + 1) % n]));
            // Sides from about 1.45 to 1.55 pass, and a single one outside rejects the whole ring;
            // angles are not tested.
            regular = std::fabs(d - 1.5f) <= 0.05f;
        }
        if (regular)
            _regular_ring_vertices.insert(c->vertices.begin(), c->vertices.end());
    }
}

bool MoleculeLayoutBiconnectedDecomposer::isPermitted(int v, int w, const Array<int>& fixed) const
{
    if (!_fixed_mode || fixed.size() == 0)
        return true;
    // An index outside the array counts as not fixed.
    const bool fv = v >= 0 && v < fixed.size() && fixed[v] != 0;
    const bool fw = w >= 0 && w < fixed.size() && fixed[w] != 0;
    if (fv == fw)
        return true;
    // Exactly one of the two is fixed here, and that one has to lie on a collected ring.
    return isRegularRingVertex(fv ? v : w);
}
