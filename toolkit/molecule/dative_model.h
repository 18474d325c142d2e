// DativeModel: electron and orbital bookkeeping for atoms with dative (coordination)
// bonds, which the ordinary connectivity ignores. A Molecule builds one lazily per edit
// revision and asks it for such atoms' implicit hydrogens and for too many dative bonds.
#pragma once

#include "base/array.h"

namespace velmor
{
    class Molecule;

    namespace dative
    {
        // Valence electrons counted for dative bonding; 0 outside 1 to 118.
        int valenceElectrons(int number);
        // Valence orbitals counted for dative bonding; 0 outside 1 to 118.
        int valenceOrbitals(int number);
    }

    class DativeModel
    {
    public:
        struct AtomResult
        {
            int freeElectrons;
            int freeOrbitals;
            int maxDonorBonds;
            int maxAcceptorBonds;
            int donorBonds;    // after cancelling donated against accepted bonds
            int acceptorBonds;
            bool exceeds;
            int implicitHydrogens; // -1: no answer
        };

        explicit DativeModel(Molecule& molecule);

        DativeModel(const DativeModel&) = delete;
        DativeModel& operator=(const DativeModel&) = delete;

        // False when the model has no answer for the atom.
        bool compute(int atom, AtomResult& result);

        bool isValid() const;

    private:
        int _countBonds(int atom);
        static int _implicitHydrogens(int number, const AtomResult& result);

        // Fills, for every atom, its bond-order sum in one Kekule structure of the molecule;
        // false when some aromatic group has none. Provided by the dearomatizer.
        static bool _fillKekuleConnectivity(Molecule& molecule, Array<int>& connectivity);

        Molecule& _molecule;
        Array<int> _kekuleConnectivity;
        bool _hasAromaticBonds = false;
        bool _valid = true;
    };
}
