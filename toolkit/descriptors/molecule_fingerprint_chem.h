// MoleculeFingerprintChem: the CHEM similarity bits of the molecule fingerprint, hashed
// atom and bond environments made from the pKa model's atom descriptors. The fingerprint
// builder reaches it through the calculator that install() registers.
#pragma once

#include <cstdint>

#include "base/array.h"

namespace velmor
{
    class BaseMolecule;

    // No state; every call works on its own local map of codes.
    class MoleculeFingerprintChem
    {
    public:
        // Sets the bits of every atom and bond code into the sim part of simBytes bytes.
        // Atoms and bonds whose descriptors are refused (hydrogens, pseudo-atoms, R-sites,
        // template atoms, valence errors) are left out.
        static void calcBits(BaseMolecule& mol, unsigned char* sim, int simBytes);

        // Registers calcBits with MoleculeFingerprintBuilder for the CHEM similarity type.
        static void install();

        // The code of an atom from its descriptor: element, isotope, charge, radical and
        // connectivity folded in base 37 from 1.
        static uint32_t atomCode(const Array<int>& descriptor);
        // The code of a bond from its order, its drawn direction and its two end atoms'
        // descriptors; the ends are ordered by content, so the reverse bond has one code.
        static uint32_t bondCode(int order, int direction, const Array<int>& begin, const Array<int>& end);

    private:
        // False when the atom gives no descriptor, whatever the reason.
        static bool _descriptor(BaseMolecule& mol, int atom, Array<int>& descriptor);
    };
}
