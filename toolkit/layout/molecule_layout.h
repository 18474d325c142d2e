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
    class RingDrawingMemo;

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
        // Data-field positions, then multiple-group and repeating-unit brackets; also for a
        // molecule that was only read, without make().
        void updateSGroups();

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
        // Not owned; kept by a caller that lays out many molecules, so that a ring drawn
        // once is copied for its repeats. Null draws every ring anew: the coordinates are
        // the same either way.
        RingDrawingMemo* ring_drawings;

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
        // S-group geometry that follows the new coordinates.
        void _updateDataSGroups();
        void _updateMultipleGroups();
        void _updateRepeatingUnits();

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
        // Atoms of removed repetitions of multiple groups (their mapping points into the kept unit).
        Array<int> _repeated_atoms;
        bool _laid_out = false;

    private:
        static void _collectCrossingBonds(BaseMolecule& molecule, const Array<int>& atoms, Array<int>& bonds,
                                          Array<int>& flags);
        static void _bracketsForOneCrossingBond(Array<Vec2f[2]>& brackets, BaseMolecule& molecule,
                                                const Array<int>& atoms, int bond, bool flag, float bond_length);
        static void _bracketsForCrossingBonds(Array<Vec2f[2]>& brackets, BaseMolecule& molecule,
                                              const Array<int>& atoms, const Array<int>& bonds,
                                              const Array<int>& flags, float bond_length);
        static void _bracketsAroundAtoms(Array<Vec2f[2]>& brackets, BaseMolecule& molecule, const Array<int>& atoms,
                                         float bond_length);
    };
}
