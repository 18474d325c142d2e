// AttachmentLayout: fits the biconnected components that meet at one drawn vertex around
// it, sharing the free angle between them; AttachmentSearch tries the orders of the new
// components and commits the one of lowest repulsion energy. Used by _layout_component.
#pragma once

#include <vector>

#include "base/array.h"
#include "base/ptr_array.h"
#include "base/vec2f.h"

namespace velmor
{
    class BiconnectedDecomposer;
    class MoleculeLayoutGraph;

    class AttachmentLayout
    {
    public:
        AttachmentLayout(const BiconnectedDecomposer& dec, const PtrArray<MoleculeLayoutGraph>& components,
                         const Array<int>& parent_component, MoleculeLayoutGraph& layout_graph, int vertex);
        virtual ~AttachmentLayout();

        float computeEnergy();
        virtual void commitPlacement() = 0;
        void copyElementTypes();

        int componentCount() const
        {
            return _components.size();
        }

    protected:
        friend class AttachmentSearch;

        int _vertex;
        Array<int> _vertex_in_component;
        Array<int> _components;
        Array<float> _angles;
        Array<int> _side_neighbours;
        float _gap;
        Array<int> _placed_vertices;
        Array<Vec2f> _placed_positions;
        float _energy;
        // Scratch of computeEnergy.
        Array<int> _energy_marks;
        Array<int> _energy_vertices;
        Array<Vec2f> _energy_positions;
        Array<float> _energy_weights;
        Array<int> _energy_placed;
        Array<int> _energy_rows;
        std::vector<float> _energy_terms;
        const PtrArray<MoleculeLayoutGraph>& _all_components;
        MoleculeLayoutGraph& _layout_graph;
    };

    class AttachmentLayoutSimple : public AttachmentLayout
    {
    public:
        using AttachmentLayout::AttachmentLayout;
        void commitPlacement() override;
    };

    // Also writes the placement back into every meeting component, which the smart
    // variant keeps in drawing coordinates.
    class AttachmentLayoutSmart : public AttachmentLayout
    {
    public:
        using AttachmentLayout::AttachmentLayout;
        void commitPlacement() override;
    };

    class AttachmentSearch
    {
    public:
        // Past this many new components at one vertex the orders are not all tried: the
        // search improves one position at a time instead (n! would not end).
        static const int EXHAUSTIVE_LIMIT = 7;

        AttachmentSearch(AttachmentLayout& layout, const Array<int>& fixed_components);

        void search(int level);
        // The whole search: exhaustive up to EXHAUSTIVE_LIMIT, greedy beyond.
        void run();
        void _placeInOrder();

    private:
        void _evaluate();
        void _pollCancellation();

        int _n_to_place;
        float _best_energy;
        Array<int> _order;
        Array<int> _unused_slots;
        Array<int> _fixed_components;
        AttachmentLayout& _layout;
        int _evaluations;
    };
}
