// HaworthProjectionFinder: recognises sugar rings drawn as Haworth projections in a 2D
// molecule, masks their atoms and bonds for the wedge build and, when asked, adds an
// absolute stereocentre for every ring carbon with substituents.
#pragma once

#include "base/array.h"

namespace velmor
{
    class BaseMolecule;

    class HaworthProjectionFinder
    {
    public:
        explicit HaworthProjectionFinder(BaseMolecule& mol);
        HaworthProjectionFinder(HaworthProjectionFinder&& other) noexcept = default;
        ~HaworthProjectionFinder();

        void find();
        void findAndAddStereocenters();

        // One entry per atom (bond) slot; true for the atoms of recognised rings and for
        // every bond touching them.
        const Array<bool>& getAtomsMask() const;
        const Array<bool>& getBondsMask() const;
        // The ring bond drawn bold between two wedges leaning toward it.
        bool isBoldBond(int bond) const;

    private:
        void _find(bool add);
        bool _processRing(bool add, const Array<int>& vertices, const Array<int>& edges);
        void _markRingBonds(const Array<int>& vertices, const Array<int>& edges);
        void _addRingStereocenters(const Array<int>& vertices, const Array<int>& edges);

        // Geometry at vertex v, from v to the far ends of the bonds, x and y only (y up).
        float _getAngleCos(int v, int bond, float dx, float dy) const;
        float _getAngleCos(int v, int bond1, int bond2) const;
        float _getAngleSin(int v, int bond1, int bond2) const;
        bool _isCornerVertex(int v, int bond1, int bond2) const;
        // |cos| against the axis, the bond taken from its begin atom.
        float _absAxisCos(int bond, float dx, float dy) const;
        bool _isVerticalEdge(int bond, float tolerance) const;
        bool _isHorizontalEdge(int bond, float tolerance) const;

        BaseMolecule* _mol;
        Array<bool> _atoms_mask;
        Array<bool> _bonds_mask;
        Array<bool> _bold_bonds_mask;
    };
}
