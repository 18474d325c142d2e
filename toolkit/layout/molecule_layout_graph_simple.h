// MoleculeLayoutGraphSimple: the layout graph variant that draws ring systems from the
// pattern library and ring by ring, classifying drawn elements as border or interior and
// answering outside tests with random rays.
#pragma once

#include "base/ptr_array.h"
#include "layout/molecule_layout_graph.h"

namespace velmor
{
    class PatternLayout;

    class MoleculeLayoutGraphSimple : public MoleculeLayoutGraph
    {
    public:
        MoleculeLayoutGraphSimple();
        ~MoleculeLayoutGraphSimple() override;

        std::unique_ptr<MoleculeLayoutGraph> getInstance() const override;
        void makeLayoutSubgraph(MoleculeLayoutGraph& graph, Filter& filter) override;
        void flipped() override;

        float calculateAngle(int v, int& first, int& second) const override;
        void _getBorder(Cycle& border) const override;
        bool _isPointOutside(const Vec2f& p) const override;
        bool _isPointOutsideCycle(const Cycle& cycle, const Vec2f& p) const override;

        // The border split at two of its vertices into the two paths between them.
        void _splitBorder(int from, int to, Array<int>& vertices1, Array<int>& edges1, Array<int>& vertices2,
                          Array<int>& edges2) const;

        // Draws the component from the library pattern with its key (vertex count, edge
        // count, Morgan code sum) that embeds onto it; fixed_component becomes 1 when that
        // pattern is fixed. False when none does.
        bool _tryToFindPattern(int& fixed_component);
        // Callbacks of the pattern search; context is a PatternSearch.
        static int _pattern_embedding(Graph& subgraph, Graph& supergraph, int* core_sub, int* core_super, void* context);
        static bool _match_pattern_bond(Graph& subgraph, Graph& supergraph, int pattern_bond, int graph_edge,
                                        void* context);

        // Draws the cycle as a regular polygon with sides of the given length.
        void _assignFirstCycle(const Cycle& cycle, float length);
        // A ring of eight or more atoms with a double bond that the ring crosses (trans)
        // is drawn on the triangle lattice, every cis-trans ring bond in its form; supergraph
        // is the graph whose molecule and mappings the component's records lead to.
        bool _needsStereoCycle(const Cycle& cycle, const MoleculeLayoutGraph& supergraph) const;
        void _assignStereoCycle(const Cycle& cycle, float length, const MoleculeLayoutGraph& supergraph);
        // For ring bond a of the cycle: 0 without parity, 1 when the ring goes on at one
        // side of the bond (cis), 2 when it crosses it (trans).
        int _ringBondStereo(const Cycle& cycle, int a, const MoleculeLayoutGraph& supergraph) const;
        // Sides of the given length and vertices on the circumcircle, within eps (0 or less
        // means 0.01).
        bool _isRegularPolygon(const Cycle& cycle, float length, float eps) const;
        // Position of the vertex with the smallest x - y (the first on ties).
        int _findCycleLeftTopIdx(const Cycle& cycle) const;

        void _assignRelativeCoordinates(int& fixed_component, const MoleculeLayoutGraph& supergraph) override;
        void _layout_component(BiconnectedDecomposer& dec, PtrArray<MoleculeLayoutGraph>& components,
                               Array<int>& parent_component, Array<int>& fixed_components, int vertex) override;

        // ---- attaching rings to the drawn part
        bool _attachCycleOutside(const Cycle& cycle, float length, int required_edges);
        bool _attachCycleInside(const Cycle& cycle, float length);
        bool _attachCycleWithIntersections(const Cycle& cycle, float length);
        bool _drawEdgesWithoutIntersection(const Cycle& cycle, const Array<int>& cycle_types);
        bool _splitCycle(const Cycle& cycle, const Array<int>& cycle_types, bool check_boundary, Array<int>& chain_ext,
                         Array<int>& drawn_path, int& c_beg, int& c_end) const;
        void _splitCycle2(const Cycle& cycle, const Array<int>& cycle_types, PtrArray<Array<int>>& chains) const;
        void _setChainType(const Array<int>& chain, const Array<int>& mapping, int type);
        bool _checkBadTryBorderIntersection(const Array<int>& chain, MoleculeLayoutGraph& next_bc,
                                            const Array<int>& mapping);
        bool _checkBadTryChainOutside(const Array<int>& chain, MoleculeLayoutGraph& next_bc, const Array<int>& mapping);

        // Whether the border search found and marked the outer border.
        bool _runBorderSearch();

        // What the pattern search callbacks need: the component and the pattern tried.
        struct PatternSearch
        {
            MoleculeLayoutGraphSimple* graph;
            const PatternLayout* pattern;
        };

        // The process-wide ring pattern library in search order (descending key), built on
        // first use and read-only afterwards.
        static const PtrArray<PatternLayout>& getPatterns();
        // Key of a graph against a pattern: negative when the graph's key is smaller.
        static int _pattern_cmp2(const PatternLayout& p, int n_v, int n_e, long morgan_code);
    };
}
