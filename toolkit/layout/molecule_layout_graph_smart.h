// MoleculeLayoutGraphSmart: the layout graph variant of the smart layout (ring templates,
// macrocycle lattices). It keeps origins and positions in its subgraphs, does not tell
// border from interior and answers outside tests by walking the faces of the drawing.
#pragma once

#include "layout/molecule_layout_graph.h"

namespace velmor
{
    class MoleculeLayoutMacrocyclesLattice;
    class MoleculeLayoutSmoothingSegment;
    struct local_pair_ii;
    template <typename T> class PtrReusablePool;

    class MoleculeLayoutGraphSmart : public MoleculeLayoutGraph
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "layout_graph_smart: ");

        MoleculeLayoutGraphSmart();
        ~MoleculeLayoutGraphSmart() override;

        void clear() override;
        std::unique_ptr<MoleculeLayoutGraph> getInstance() const override;
        // The smart drawing, or the simple one when that has fewer faults.
        void layout(BaseMolecule& molecule, float bond_length, const Filter* filter, bool respect_existing,
                    const Vec2f* spacing) override;
        void makeLayoutSubgraph(MoleculeLayoutGraph& graph, Filter& filter) override;
        // With an edge filter, only the parent edges it accepts are taken.
        void makeLayoutSubgraph(MoleculeLayoutGraph& graph, Filter& vertex_filter, Filter* edge_filter);
        void flipped() override;

        // A stretch of a cycle that leaves a drawn group at position left and returns to it
        // at position right, going forward.
        struct interval
        {
            int left;
            int right;
        };

        // Keeps a fixed component whose border is found, else draws the ring system from a
        // stored template, else cycle by cycle on the macrocycle lattice.
        void _assignRelativeCoordinates(int& fixed_component, const MoleculeLayoutGraph& supergraph) override;
        void _layout_component(BiconnectedDecomposer& dec, PtrArray<MoleculeLayoutGraph>& components,
                               Array<int>& parent_component, Array<int>& fixed_components, int vertex) override;

        // Draws one cycle with the lattice and fits the drawn pieces of the component onto it.
        void _assignEveryCycle(const Cycle& cycle);
        void _get_toches_to_component(const Cycle& cycle, int group, Array<interval>& out) const;
        // Appends a shortest path from start to finish (both included) over the group's edges.
        void _search_path(int start, int finish, Array<int>& path, int group) const;
        int _search_separated_component(const Cycle& cycle, Array<interval>& out) const;

        // ---- segment smoothing of a drawn ring (not run by the automatic layout)
        // The segment graphs are made from this graph and must outlive the segments.
        void _segment_smoothing_prepearing(const Cycle& cycle, Array<int>& rotation_vertex,
                                           Array<Vec2f>& rotation_point,
                                           PtrArray<MoleculeLayoutSmoothingSegment>& segments,
                                           PtrArray<MoleculeLayoutGraphSmart>& segment_graphs,
                                           const MoleculeLayoutMacrocyclesLattice& lattice);
        void _segment_update_rotation_points(const Cycle& cycle, const Array<int>& rotation_vertex,
                                             Array<Vec2f>& rotation_point,
                                             PtrArray<MoleculeLayoutSmoothingSegment>& segments);
        void _segment_calculate_target_angle(const MoleculeLayoutMacrocyclesLattice& lattice,
                                             const Array<int>& rotation_vertex, Array<float>& target_angle,
                                             PtrArray<MoleculeLayoutSmoothingSegment>& segments);
        void _segment_smoothing(const Cycle& cycle, const MoleculeLayoutMacrocyclesLattice& lattice,
                                Array<int>& rotation_vertex, Array<Vec2f>& rotation_point,
                                PtrArray<MoleculeLayoutSmoothingSegment>& segments);
        void _segment_smoothing_unstick(PtrArray<MoleculeLayoutSmoothingSegment>& segments);
        void _do_segment_smoothing(Array<Vec2f>& rotation_point, Array<float>& target_angle,
                                   PtrArray<MoleculeLayoutSmoothingSegment>& segments);
        void _segment_improoving(Array<Vec2f>& rotation_point, Array<float>& target_angle,
                                 PtrArray<MoleculeLayoutSmoothingSegment>& segments, int k, float coef,
                                 Array<local_pair_ii>& touching_segments);
        void _update_touching_segments(Array<local_pair_ii>& pairs, PtrArray<MoleculeLayoutSmoothingSegment>& segments);
        void _do_segment_smoothing_gradient(Array<Vec2f>& rotation_point, Array<float>& target_angle,
                                            PtrArray<MoleculeLayoutSmoothingSegment>& segments);

        void calcMorganCode();
        int getMorganCode() const
        {
            return _total_morgan_code;
        }
        void assignFirstVertex(int v)
        {
            _first_vertex_idx = v;
        }

        float calculateAngle(int v, int& first, int& second) const override;
        void _getBorder(Cycle& border) const override;
        bool _isPointOutside(const Vec2f& p) const override;
        bool _isPointOutsideCycle(const Cycle& cycle, const Vec2f& p) const override;

        // The boundary of the face of the drawing that contains p; left empty when p lies
        // on the drawing.
        void _getSurroundCycle(Cycle& cycle, Vec2f p) const;
        // Area enclosed by the border.
        float _get_square() const;
        // Crowding of the parent graph's drawn vertices around p.
        float _energyOfPoint(Vec2f p) const;
        // 1 when a and d lie on the same side of the line through b and c, else 0.
        static int _isCisConfiguratuin(Vec2f a, Vec2f b, Vec2f c, Vec2f d);

        // Cycle group in which the edge was first drawn, -1 for none.
        int getEdgeGroup(int e) const
        {
            return _edge_group.at(e);
        }
        Array<int>& edgeGroups()
        {
            return _edge_group;
        }
        int& edgeGroupCount()
        {
            return _edge_group_count;
        }
        const MoleculeLayoutGraph* parentGraph() const
        {
            return _parent_graph;
        }

    private:
        // One new cycle per interval: a path through the group and the cycle's free stretch.
        void _splitCycle(PtrReusablePool<Cycle>& pool, int chosen, int group, const Array<interval>& intervals);
        Vec2f _lastDrawnNeighbourPos(int v, int skip) const;
        void _fitDrawnPieces(const Cycle& cycle, const MoleculeLayoutMacrocyclesLattice& lattice);
        void _writeSegmentPositions(PtrArray<MoleculeLayoutSmoothingSegment>& segments);
        // Bonds outside [0.95, 1.05] and crossing bonds, plus non-bonded pairs closer than 0.4
        // weighted above both.
        static int _drawingFaults(const MoleculeLayoutGraph& graph, float bond_length);
        void _drawWithSimpleLayout(int& fixed_component);

        Array<int> _edge_group;
        int _edge_group_count;
        // Not owned.
        const MoleculeLayoutGraph* _parent_graph;
    };
}
