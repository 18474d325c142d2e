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

        // The process-wide ring pattern library in search order (descending key), built on
        // first use and read-only afterwards.
        static const PtrArray<PatternLayout>& getPatterns();
        // Key of a graph against a pattern: negative when the graph's key is smaller.
        static int _pattern_cmp2(const PatternLayout& p, int n_v, int n_e, long morgan_code);
    };
}
