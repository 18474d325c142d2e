// MoleculeDearomatizer: the uses of the enumerated Kekule structures of a molecule:
// writing one into the molecule's bonds (Molecule::dearomatize, and the Kekule step with
// which Molecule::aromatize starts), deriving per-atom connectivity from one (dative-bond
// model) and restoring unknown hydrogen counts of aromatic atoms
// (BaseMolecule::restoreAromaticHydrogens, the SMILES loader).
#pragma once

#include <memory>

#include "base/array.h"
#include "molecule/aromaticity_options.h"

namespace velmor
{
    class BaseMolecule;
    class DearomatizationsStorage;
    class Molecule;

    class MoleculeDearomatizer
    {
    public:
        MoleculeDearomatizer(BaseMolecule& molecule, DearomatizationsStorage& storage);

        MoleculeDearomatizer(const MoleculeDearomatizer&) = delete;
        MoleculeDearomatizer& operator=(const MoleculeDearomatizer&) = delete;

        // Sets every bond of the group to 2 or 1 by the structure's bits.
        void applyDearomatization(int group, int structure);
        // The structure with the most double bonds, the earliest on a tie; -1 when none.
        int chooseBestDearomatization(int group);
        // Adds to `connectivity` the bond orders the structure gives the group's atoms;
        // `seen` marks the atoms whose other bonds were already counted.
        void addDearomatizationConnectivity(int group, int structure, Array<int>& connectivity, Array<char>& seen);
        // Whether the two structures give every atom of the group the same bond orders.
        bool sameConnectivity(int group, int first, int second);

        // False when some aromatic group has no Kekule structure (its bonds stay aromatic).
        // With the unique flag, NonUniqueDearomatizationException before any bond changes.
        static bool dearomatizeMolecule(BaseMolecule& molecule, const AromaticityOptions& options);
        // The same, lending the enumerator a working molecule to keep (see Dearomatizer).
        static bool dearomatizeMolecule(BaseMolecule& molecule, const AromaticityOptions& options,
                                        std::unique_ptr<BaseMolecule>* submoleculeStore);
        // connectivity: per atom slot, the bond-order sum in the chosen structure (0 for
        // atoms outside the groups); false when some group has no structure. The unique
        // flag refuses a group whose structures with the most double bonds give some atom
        // different bond orders.
        static bool calcConnectivityByDearomatization(BaseMolecule& molecule, const AromaticityOptions& options,
                                                      Array<int>& connectivity);
        // Sets the implicit hydrogens of aromatic atoms whose count is unknown, from the
        // structure with the most double bonds (the earliest found on a tie). A group none
        // of whose structures passes the re-aromatization check takes them from any of its
        // Kekule structures: the bonds were drawn aromatic, whatever the model says.
        static bool restoreHydrogensByDearomatization(BaseMolecule& molecule, const AromaticityOptions& options);
        // Method 1, Kekule check on, superatoms not skipped.
        static bool restoreHydrogensByDearomatization(BaseMolecule& molecule, bool uniqueOnly);

        // Replaces the aromatic bonds of every group that has a Kekule structure by one of
        // them (no re-aromatization check), after settling the open aromatic hydrogens.
        // Hydrogen counts stay as they were; groups without a structure stay aromatic.
        static void kekulizeAromaticBonds(Molecule& molecule, const AromaticityOptions& options);

    private:
        // anyKekule: a group without a structure passing the check takes any structure.
        // openAtoms (may be null) get the hydrogens of their connectivity; apply writes the
        // chosen structures into the bonds.
        static bool _calcConnectivity(BaseMolecule& molecule, const AromaticityOptions& options, bool anyKekule,
                                      Array<int>& connectivity, const Array<int>* openAtoms, bool apply);
        // The atoms whose hydrogen count is unknown; true when one of them is aromatic.
        static bool _findOpenAromaticAtoms(BaseMolecule& molecule, Array<int>& open);
        // Method 1, Kekule check on, superatoms not skipped.
        static AromaticityOptions _restoreOptions(bool uniqueOnly);
        // Every structure of the group gives the same bond orders.
        bool _structuresAgree(int group);
        // No other structure with as many double bonds gives other bond orders.
        bool _bestIsUnique(int group, int best);
        int _doubleBondCount(int group, int structure);

        BaseMolecule& _molecule;
        DearomatizationsStorage& _storage;
        // Whether the molecule has a dative bond, found at the first structure applied:
        // writing Kekule orders makes none, so the groups of a molecule need not each walk
        // every bond to learn it (-1: not yet known).
        int _hasDative = -1;
        Array<int> _doubleBonded; // by atom, scratch of sameConnectivity: all zero between calls
    };
}
