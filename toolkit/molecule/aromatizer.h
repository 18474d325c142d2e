// MoleculeAromatizer: aromaticity perception of a concrete molecule. Gives every atom the
// number of pi electrons it can lend to a ring (-1: none), accepts the rings whose labels
// sum to 4n + 2 and rewrites their bonds to order 4. Molecule::aromatize runs it; the
// dearomatization runs aromatizeBonds to verify Kekule structures.
#pragma once

#include "molecule/aromaticity_options.h"
#include "molecule/aromatizer_base.h"

namespace velmor
{
    class Molecule;

    class MoleculeAromatizer : public AromatizerBase
    {
    public:
        MoleculeAromatizer(Molecule& molecule, const AromaticityOptions& options);
        ~MoleculeAromatizer() override;

        void precalculatePiLabels();

        // True when some bond of the molecule or of its R-group fragments became aromatic.
        // Aromatic bonds already drawn are first replaced by a Kekule structure where one
        // exists, so the outcome does not depend on the form the structure was drawn in.
        static bool aromatizeBonds(Molecule& molecule, const AromaticityOptions& options);
        // The ring perception alone, over the bonds as drawn (aromatic ones counted as
        // partly aromatic); R-group fragments are not visited. The Kekule check of the
        // dearomatization judges its candidate structures with it.
        static bool perceiveAromaticBonds(Molecule& molecule, const AromaticityOptions& options);
        // The same, for a molecule whose drawn bonds (the indices of the bonds drawn aromatic,
        // now in a Kekule structure) may take another structure: every ring that some
        // structure of them makes aromatic is accepted, so the result does not depend on
        // which structure the molecule holds.
        static bool perceiveAromaticBonds(Molecule& molecule, const AromaticityOptions& options,
                                          const int* drawnBonds, int drawnCount);
        // The same perception, answered as one flag per bond index (1 where the bond would
        // become aromatic) without writing a bond: a check that only reads the verdict saves
        // the per-bond valence bookkeeping of the writes.
        static void perceiveAromaticBondFlags(Molecule& molecule, const AromaticityOptions& options,
                                              Array<char>& flags);

        // Marks (1) the atoms and bonds that aromatizing a copy of the molecule makes
        // aromatic; the molecule itself is not changed. Either output may be null.
        static void findAromaticAtoms(BaseMolecule& molecule, Array<int>* atoms, Array<int>* bonds,
                                      const AromaticityOptions& options);

    protected:
        bool _checkVertex(int v) override;
        bool _isCycleAromatic(const int* cycle, int length) override;
        bool _acceptOutgoingDoubleBond(int atom, int bond) override;

        int _getPiLabel(int v);
        int _getPiLabelByConn(int v, int connectivity);
        // Graph::vertexInRing of the molecule, read from marks filled on the first call.
        bool _isRingAtom(int v);

        // After a perception that started from one Kekule structure of the bonds drawn
        // aromatic (their indices), accepts every waiting ring that another structure of
        // those bonds lets through, and leaves the drawn bonds in a structure whose double
        // bonds at aromatic atoms lie on aromatic bonds, where one exists.
        void _acceptRingsOfOtherStructures(const int* drawnBonds, int drawnCount);
        // Writes into the drawn bonds a structure that keeps the cycle's double bonds in it,
        // when one exists and lets the cycle through; otherwise the bonds stay as they were.
        bool _otherStructureFreesCycle(const int* cycle, int length);
        // A perfect matching over the drawn bonds in _shiftAllowed written into them.
        bool _applyShiftedStructure();
        void _setDrawnBondOrder(int bond, int order);
        bool _touchesAromaticBond(int atom);

        Molecule& _mol;
        AromaticityOptions _options;
        Array<int> _piLabels;
        Array<char> _ringAtoms; // by vertex: on some ring
        bool _ringAtomsReady;
        // Scratch of _acceptRingsOfOtherStructures: the atoms that take a double bond among the
        // drawn bonds (list and per-atom flag), the drawn bonds in a Kekule structure (per bond
        // slot), the bonds a structure may use, the cycle tried.
        Array<int> _shiftAtoms;
        Array<char> _shiftDrawn;
        Array<char> _shiftInMatching;
        Array<char> _shiftAllowed;
        Array<char> _shiftInCycle;
        Array<int> _shiftRingBonds;
        Array<int> _shiftSavedOrders;
    };
}
