// MoleculeLayout: the entry point that gives a molecule new 2D coordinates. Built on the
// caller's stack over the molecule, options written, make() called once; it lays out a
// working copy when the molecule has multiple groups and writes positions back (z = 0).
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "base/array.h"
#include "base/exception.h"
#include "base/vec2f.h"
#include "layout/metalayout.h"

namespace velmor
{
    class BaseMolecule;
    class CancellationHandler;
    class Filter;
    class MoleculeLayoutGraph;

    class MoleculeLayout
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "molecule_layout: ");

        MoleculeLayout(BaseMolecule& molecule, bool smart);
        ~MoleculeLayout();

        MoleculeLayout(const MoleculeLayout&) = delete;
        MoleculeLayout& operator=(const MoleculeLayout&) = delete;

        void make();
        void setCancellationHandler(CancellationHandler* handler);

        float bond_length;
        float haptic_bond_multiplier;
        // Gaps between arranged components; unset means twice the bond length.
        bool has_component_spacing;
        Vec2f component_spacing;
        bool respect_existing;
        bool use_existing_direction;
        bool keep_fixed_layout;
        // Not owned; atoms it rejects keep their coordinates.
        Filter* atom_filter;
        int iteration_limit;
        int orientation_mode;

    protected:
        void _init(bool smart);
        void _make();
        void _makeLayout();
        std::vector<std::pair<int, int>> _atomToAtomHapticRings() const;
        Metalayout::LayoutItem& _pushMol(Metalayout::LayoutLine& line, BaseMolecule& molecule);
        BaseMolecule& _getMol(int id);
        static BaseMolecule& cb_getMol(int id, void* context);
        static void cb_process(Metalayout::LayoutItem& item, const Vec2f& position, void* context);
        void _giveAtomToAtomHapticBondsToTheLayout();

        bool _smart;
        BaseMolecule& _molecule;
        std::unique_ptr<BaseMolecule> _molecule_copy;
        BaseMolecule* _layout_molecule;
        Array<int> _atom_mapping;
        std::unique_ptr<MoleculeLayoutGraph> _layout_graph;
        bool _has_multiple_groups;
        Metalayout _metalayout;
        // Not owned; entry i is the molecule of the metalayout item with id i.
        Array<BaseMolecule*> _molecules;
    };
}
