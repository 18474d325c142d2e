// MoleculeLayoutGraph: the working copy of a molecule's graph on which the 2D layout
// draws. Each vertex and edge carries a layout record (origin, drawn role, Morgan code,
// position); the simple and smart variants implement the ring and border work.
#pragma once

#include <memory>

#include "base/array.h"
#include "base/exception.h"
#include "base/ptr_array.h"
#include "base/rect2f.h"
#include "base/reusable.h"
#include "base/vec2f.h"
#include "graph/graph.h"
#include "layout/layout_record_array.h"
#include "layout/layout_records.h"

namespace velmor
{
    class BaseMolecule;
    class BiconnectedDecomposer;
    class CancellationHandler;
    class Filter;
    struct HapticPlacement;
    class RingDrawingMemo;

    class MoleculeLayoutGraph : public Graph
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "layout_graph: ");

        // Distance factor handed to the haptic layout.
        static const float DEFAULT_HAPTIC_BOND_MULTIPLIER;

        // One ring of a layout graph in ring order: edge i joins vertex i and vertex
        // i + 1, the last edge closes the ring. Pools recycle cycles through reuse().
        struct Cycle : public Reusable
        {
            Cycle();
            Cycle(const Array<int>& vertices, const Array<int>& edges);
            ~Cycle() override;

            void copy(const Array<int>& vertices, const Array<int>& edges);
            // From a closed edge list of the graph (as the smallest-ring search lists it).
            void copy(const List<int>& edges, const MoleculeLayoutGraph& graph);

            // Starts at the smallest vertex index; see the source for the clamped
            // neighbour rule that decides the direction.
            void normalizeOrder();

            void calcMorganCode(const MoleculeLayoutGraph& graph);
            int morganCode() const
            {
                return _morgan_code;
            }
            bool morganCodeCalculated() const
            {
                return _morgan_code_calculated;
            }

            int vertexCount() const
            {
                return _vertices.size();
            }
            int getVertex(int i) const
            {
                return _vertices.at(i);
            }
            int getEdge(int i) const
            {
                return _edges.at(i);
            }
            int getVertexCyclic(int i) const;
            int getEdgeCyclic(int i) const;
            const Array<int>& vertices() const
            {
                return _vertices;
            }
            const Array<int>& edges() const
            {
                return _edges;
            }

            void reuse() override;

            // Comparator of two cycles given by their indices in the PtrReusablePool of
            // cycles that context points to: negative when idx1 is drawn first. Six-membered
            // rings first, then 5, 7, 8, 4, 3, then other sizes smallest first; equal sizes
            // by descending Morgan code.
            static int compareCycles(int& idx1, int& idx2, void* context);

        private:
            Array<int> _vertices;
            Array<int> _edges;
            int _morgan_code;
            bool _morgan_code_calculated;
        };

        MoleculeLayoutGraph();
        ~MoleculeLayoutGraph() override;

        void clear() override;
        virtual std::unique_ptr<MoleculeLayoutGraph> getInstance() const = 0;

        // ---- records (every index is checked)
        int addLayoutVertex(int ext_idx, int type);
        int addLayoutEdge(int beg, int end, int ext_idx, int type);
        void registerLayoutVertex(int index, const LayoutVertex& record);
        void registerLayoutEdge(int index, const LayoutEdge& record);
        // Room for the records of a graph just built, before they are registered one by one.
        void reserveRecords()
        {
            _layout_vertices.reserve(vertexEnd());
            _layout_edges.reserve(edgeEnd());
        }

        // Inline: every drawing step reads the records in its inner loops.
        const LayoutVertex& getLayoutVertex(int v) const
        {
            return _layout_vertices.at(v);
        }
        const LayoutEdge& getLayoutEdge(int e) const
        {
            return _layout_edges.at(e);
        }
        LayoutVertex& getLayoutVertexMutable(int v)
        {
            return _layout_vertices.at(v);
        }
        LayoutEdge& getLayoutEdgeMutable(int e)
        {
            return _layout_edges.at(e);
        }
        Vec2f& getPos(int v)
        {
            return _layout_vertices.at(v).pos;
        }
        const Vec2f& getPos(int v) const
        {
            return _layout_vertices.at(v).pos;
        }
        int getVertexExtIdx(int v) const
        {
            return _layout_vertices.at(v).ext_idx;
        }
        int getEdgeExtIdx(int e) const
        {
            return _layout_edges.at(e).ext_idx;
        }
        int getVertexOrigIdx(int v) const
        {
            return _layout_vertices.at(v).orig_idx;
        }
        int getEdgeOrigIdx(int e) const
        {
            return _layout_edges.at(e).orig_idx;
        }
        int getVertexType(int v) const
        {
            return _layout_vertices.at(v).type;
        }
        int getEdgeType(int e) const
        {
            return _layout_edges.at(e).type;
        }
        void setVertexType(int v, int type)
        {
            _layout_vertices.at(v).type = type;
        }
        void setEdgeType(int e, int type)
        {
            _layout_edges.at(e).type = type;
        }
        bool isVertexDrawn(int v) const
        {
            return getVertexType(v) != LAYOUT_NOT_DRAWN;
        }
        bool isEdgeDrawn(int e) const
        {
            return getEdgeType(e) != LAYOUT_NOT_DRAWN;
        }
        int recordVertexCount() const
        {
            return _layout_vertices.size();
        }
        int recordEdgeCount() const
        {
            return _layout_edges.size();
        }

        int findVertexByExtIdx(int ext_idx) const;
        bool isSingleEdge() const;

        // The molecule being laid out and the top graph's edge -> bond mapping. The
        // mapping is borrowed for one layout call: the caller sets it with its length and
        // resets it on every way out of that call.
        void setMolecule(BaseMolecule* molecule, const int* edge_mapping, int edge_mapping_size);
        void resetEdgeMapping();
        BaseMolecule* getMolecule(const int** edge_mapping) const;
        BaseMolecule* getMolecule() const
        {
            return _molecule;
        }
        const int* getEdgeMapping() const
        {
            return _molecule_edge_mapping;
        }
        int getEdgeMappingSize() const
        {
            return _molecule_edge_mapping_size;
        }
        // The molecule bond behind a top-graph edge; an edge outside the mapping (or no
        // mapping) fails with "edge mapping index %d out of range (size=%d)".
        int mappedBond(int e) const;
        // The same for atoms: the borrowed mapping turns the ext_idx of this graph's vertices
        // into atom indices; vertexAtom(v) fails with "vertex mapping index %d out of range
        // (size=%d)" outside it.
        void setVertexMapping(const int* vertex_mapping, int vertex_mapping_size);
        int vertexAtom(int v) const;
        // The bond behind an edge of this graph (through its ext_idx).
        int edgeBond(int e) const
        {
            return mappedBond(getEdgeExtIdx(e));
        }

        virtual void flipped() = 0;
        bool isFlipped() const
        {
            return _flipped;
        }

        // Leaves both arguments unchanged when the graph has no vertex.
        void getBoundingBox(Vec2f& min, Vec2f& max) const;
        void getBoundingBox(Rect2f& rect) const;

        // ---- building
        void makeOnGraph(Graph& graph);
        virtual void makeLayoutSubgraph(MoleculeLayoutGraph& graph, Filter& filter) = 0;
        void cloneLayoutGraph(MoleculeLayoutGraph& other, Array<int>* mapping);
        // mapping: target vertex -> the vertex of this graph it stands for.
        void copyLayoutTo(MoleculeLayoutGraph& target, const Array<int>& mapping) const;

        // ---- angles, borders, outside tests
        // Angle the drawing occupies at v, counter-clockwise from first to second.
        virtual float calculateAngle(int v, int& first, int& second) const = 0;
        virtual void _getBorder(Cycle& border) const = 0;
        virtual bool _isPointOutside(const Vec2f& p) const = 0;
        virtual bool _isPointOutsideCycle(const Cycle& cycle, const Vec2f& p) const = 0;
        // The cycle's vertex numbers are mapped to this graph's vertices through mapping.
        bool _isPointOutsideCycleEx(const Cycle& cycle, const Vec2f& p, const Array<int>& mapping) const;
        // Cycle callback of GraphCycleEnumerator; context is the layout graph. Stops the
        // enumeration at the first cycle that encloses the whole drawing, marking it
        // boundary and everything else internal.
        static bool _border_cb(Graph& graph, const Array<int>& vertices, const Array<int>& edges, void* context);

        // ---- geometric primitives of the drawing steps
        // Relation code of two edges: 0 undrawn end, 1 and 21 no conflict, 23 crossing,
        // 222/223 an end of e1 on e2, 224/225 an end of e2 on e1, 3/4 collinear overlap, 5 other.
        int _calcIntersection(int e1, int e2) const;
        void _calculatePos(float phi, const Vec2f& a, const Vec2f& b, Vec2f& out) const;
        static void _findAngles(int k, float s, float& x, float& y);
        static float _dichotomy1(float a, float b, int m, float s);
        static float _dichotomy2(float a, float b, int m, float s);
        bool _drawRegularCurve(const Array<int>& chain, int beg, int end, float length, bool ccw, int type);
        bool _drawRegularCurveEx(const Array<int>& chain, int beg, int end, float length, bool ccw, int type,
                                 const Array<int>& mapping);
        // -1 for a counter-clockwise cycle, 1 otherwise.
        int _getCycleDirection(const Cycle& cycle) const;
        bool _isVertexOnEdge(int v, int a, int b) const;
        bool _isVertexOnSomeEdge(int v) const;
        // Moves the edge by d to the right of its direction.
        void _shiftEdge(int e, float d);

        // ---- layout entry and component arrangement
        // Lays the graph out (all connected components, arranged side by side). spacing
        // null: gaps of twice the bond length.
        virtual void layout(BaseMolecule& molecule, float bond_length, const Filter* filter, bool respect_existing,
                            const Vec2f* spacing);
        void copyCoordsFromComponent(MoleculeLayoutGraph& component, Vec2f offset);
        // Each articulation point points at the one component holding it that does not
        // start at it; every other entry -1.
        static void _makeComponentsTree(BiconnectedDecomposer& dec, PtrArray<MoleculeLayoutGraph>& components,
                                        Array<int>& component_of_vertex);
        // Haptic clusters: one placement per component graph; returns the number of clusters.
        int _planHapticLayout(BaseMolecule& molecule, PtrArray<MoleculeLayoutGraph>& components, float bond_length,
                              Array<HapticPlacement>& placements);
        // Leaves the box unchanged for a component without vertices.
        static void _placedBoundingBox(MoleculeLayoutGraph& component, const HapticPlacement& placement,
                                       Rect2f& box);
        void copyCoordsFromComponent(MoleculeLayoutGraph& component, const HapticPlacement& placement,
                                     Vec2f offset);

        // ---- assembly of one connected graph
        void _assignAbsoluteCoordinates(float bond_length);
        void _findFixedComponents(BiconnectedDecomposer& dec, Array<int>& fixed_components,
                                  PtrArray<MoleculeLayoutGraph>& components);
        bool _assignComponentsRelativeCoordinates(PtrArray<MoleculeLayoutGraph>& components,
                                                  Array<int>& fixed_components, BiconnectedDecomposer& dec);
        void _findFirstVertexIdx(int component_count, Array<int>& fixed_components,
                                 PtrArray<MoleculeLayoutGraph>& components, bool all_single_edges, float bond_length);
        bool _prepareAssignedList(Array<int>& frontier, BiconnectedDecomposer& dec,
                                  PtrArray<MoleculeLayoutGraph>& components, Array<int>& parent_component);
        void _copyLayout(MoleculeLayoutGraph& component);
        void _markInnerVertices(const MoleculeLayoutGraph& component);
        void _assignRelativeSingleEdge(int fixed_component, const MoleculeLayoutGraph& supergraph);
        // Draws this component graph in its own coordinates; supergraph is the graph it was
        // made from. fixed_component may be cleared (cannot keep) or set (fixed pattern).
        virtual void _assignRelativeCoordinates(int& fixed_component, const MoleculeLayoutGraph& supergraph) = 0;
        // Fits the components meeting at a drawn vertex into this graph.
        virtual void _layout_component(BiconnectedDecomposer& dec, PtrArray<MoleculeLayoutGraph>& components,
                                       Array<int>& parent_component, Array<int>& fixed_components, int vertex) = 0;

        // ---- final coordinates
        void _assignFinalCoordinates(float bond_length, const Array<Vec2f>& src_layout);
        void _getAnchor(int& first, int& second, int& third) const;
        void _reflectCycleVertex(int v, float factor);
        void _reflectCycleVertices(const Array<int>& vertices, float factor);
        void _reflectSequenceCycleVertices(const Array<int>& vertices);

        // ---- placement of the selected part (keep_fixed_layout with fixed atoms)
        struct SelectionBridge
        {
            int selected_vertex;
            int selected_ext;
            int fixed_vertex;
            int fixed_ext;
            Vec2f fixed_position;
        };
        void _detectSelectionBridges(const Array<int>& selected, const Array<Vec2f>& src_layout,
                                     Array<SelectionBridge>& bridges) const;
        Vec2f _computeAnchorDirection(const SelectionBridge& bridge, const Array<Vec2f>& src_layout) const;
        void _applyAnchoredRigidTransform(const SelectionBridge& bridge, const Array<int>& selected,
                                          const Array<Vec2f>& src_layout, float bond_length);
        // Translation and turn about the centroid that put the bridge bonds near the bond
        // length and keep selected atoms off the fixed ones.
        void _optimizeSelectedPartPlacement(float bond_length, const PtrArray<Array<Vec2f>>& fixed_neighbour_positions,
                                            const Array<int>& fixed_point_vertices,
                                            const Array<Vec2f>& fixed_point_positions,
                                            const Array<long long>& bridge_bonds, const Vec2f& centroid,
                                            const Array<int>& selected, Vec2f& translation, float& angle) const;
        // Fits the selected (free) part to the staying atoms: bridges, then anchoring or
        // the optimisation.
        void _placeSelectedPart(const Array<int>& selected, const Array<int>& staying, const Vec2f& centroid,
                                const Array<Vec2f>& src_layout, float bond_length);

        // ---- dangling vertices
        void _attachDandlingVertices(int v, Array<int>& list);
        void _calculatePositionsSingleDrawn(int v, Array<int>& list, int& count, int drawn_slot, bool& ears,
                                            Array<Vec2f>& positions, int& parity);
        void _calculatePositionsOneNotDrawn(Array<Vec2f>& positions, int drawn_count, int v, int skip_slot);
        void _calculatePositionsManyNotDrawn(int v, const Array<int>& list, Array<Vec2f>& positions);
        void _orderByEnergy(Array<Vec2f>& positions) const;
        void _attachEars(int v, int drawn, const int* ears, const Vec2f& ref);

        // ---- refinement
        void _refineCoordinates(const BiconnectedDecomposer& dec, const PtrArray<MoleculeLayoutGraph>& components,
                                const Array<int>& parent_component);
        void _makeBranches(Array<int>& marks, int edge, Filter& filter) const;
        bool _allowRotateAroundVertex(int v) const;
        void _excludeDandlingIntersections();

        // ---- outline and crossing edges
        void _buildOutline();
        void _attachCrossingEdges();

        // ---- Morgan codes
        virtual void _calcMorganCodes();
        int totalMorganCode() const
        {
            return _total_morgan_code;
        }

        // ---- state read and written by the layout steps
        int firstVertexIdx() const
        {
            return _first_vertex_idx;
        }
        void setFirstVertexIdx(int v)
        {
            _first_vertex_idx = v;
        }
        int fixedCount() const
        {
            return _n_fixed;
        }
        void setFixedCount(int n)
        {
            _n_fixed = n;
        }
        // 0 free, 1 fixed, 2 fixed with a free neighbour; indexed by vertex.
        Array<int>& fixedVertices()
        {
            return _fixed_vertices;
        }
        const Array<int>& fixedVertices() const
        {
            return _fixed_vertices;
        }
        Array<int>& fixedComponentIndex()
        {
            return _fixed_component_index;
        }
        PtrArray<Array<int>>& fixedComponentBorder()
        {
            return _fixed_component_border;
        }
        PtrArray<Array<int>>& fixedComponentInterior()
        {
            return _fixed_component_interior;
        }
        // Null when the drawn part has no outline yet.
        const Array<Vec2f>* outline() const
        {
            return _outline.get();
        }
        void setOutline(std::unique_ptr<Array<Vec2f>> outline)
        {
            _outline = std::move(outline);
        }

        // Options, copied from the driver (components get their parent's).
        int iteration_limit;
        int orientation_mode;
        bool use_existing_direction;
        bool keep_fixed_layout;
        float haptic_bond_multiplier;
        // Not owned.
        CancellationHandler* cancellation_handler;
        // Not owned; null draws every ring anew.
        RingDrawingMemo* ring_drawings;

    protected:
        // The neighbours of v sorted by direction, their angles in [0, 2 pi) and, per gap
        // between consecutive neighbours (the last gap closing the circle), whether a probe
        // 0.2 into the gap lies outside the drawing.
        struct VertexGaps
        {
            Array<int> neighbors;
            Array<float> angles;
            Array<int> outside;
        };
        void _collectGaps(int v, VertexGaps& gaps) const;
        // Occupied angle when gap k is the free one, with the sector's ends.
        static float _occupiedAngle(const VertexGaps& gaps, int k, int& first, int& second);
        // Fixed in keep_fixed_layout mode: the mark at the vertex's ext_idx.
        bool _isVertexFixed(int v) const;
        // Both ends fixed.
        bool _isEdgeFixed(int e) const;
        bool _fixedLookupActive() const;

        bool _flipped;
        LayoutRecordArray<LayoutVertex> _layout_vertices;
        LayoutRecordArray<LayoutEdge> _layout_edges;
        PtrArray<Array<int>> _fixed_component_border;
        PtrArray<Array<int>> _fixed_component_interior;
        Array<int> _fixed_component_index;
        Array<int> _fixed_vertices;
        int _total_morgan_code;
        int _first_vertex_idx;
        int _n_fixed;
        std::unique_ptr<Array<Vec2f>> _outline;
        BaseMolecule* _molecule;
        const int* _molecule_edge_mapping;
        int _molecule_edge_mapping_size;
        const int* _molecule_vertex_mapping;
        int _molecule_vertex_mapping_size;
    };
}
