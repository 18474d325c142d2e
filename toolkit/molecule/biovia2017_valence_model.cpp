#include "molecule/biovia2017_valence_model.h"

namespace velmor
{
    namespace
    {
        // 1 for the non-metals H, He, B, C, N, O, F, Ne, Si, P, S, Cl, Ar, As, Se, Br,
        // Kr, Te, I, Xe, At and Rn; indexed by atomic number, entry 0 unused.
        const unsigned char NON_METALS[119] = {
            0,                                                                // 0
            1, 1,                                                             // H-He
            0, 0, 1, 1, 1, 1, 1, 1,                                           // Li-Ne
            0, 0, 0, 1, 1, 1, 1, 1,                                           // Na-Ar
            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1,             // K-Kr
            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1,             // Rb-Xe
            0, 0,                                                             // Cs-Ba
            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                      // La-Lu
            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1,                      // Hf-Rn
            0, 0,                                                             // Fr-Ra
            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                      // Ac-Lr
            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                      // Rf-Og
        };
    }

    bool Biovia2017ValenceModel::interceptMainGroupMetal(int element, int charge) const
    {
        // Aluminate keeps the boron-group rules: [AlH4-] must get its four hydrogens.
        if (element == 13 && charge == -1)
            return false;
        if (element < 1 || element > 118)
            return true;
        return NON_METALS[element] == 0;
    }
}
