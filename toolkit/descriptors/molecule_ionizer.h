// MoleculeIonizer: sets the formal charges of a molecule to its ionization state at a
// given pH, from the pKa sites of the simple or the advanced pKa model. Molecule::ionize
// calls it.
#pragma once

#include "base/array.h"
#include "base/exception.h"

namespace velmor
{
    class Molecule;
    struct IonizeOptions;

    // Only static operations. Failures are reported as MoleculePkaModel::Error; this Error
    // carries the ionizer's own prefix for callers that name it.
    class MoleculeIonizer
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Molecule Ionizer: ");

        // Acid sites with pKa below pH lose a proton, basic sites with pKa above it gain
        // one, each within the tolerance. Returns true.
        static bool ionize(Molecule& mol, float pH, float pHTolerance, const IonizeOptions& options);

    protected:
        static void _setCharges(Molecule& mol, float pH, float pHTolerance, const IonizeOptions& options,
                                const Array<int>& acidSites, const Array<int>& basicSites,
                                const Array<float>& acidPkas, const Array<float>& basicPkas);
    };
}
