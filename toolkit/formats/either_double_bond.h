// EitherDoubleBond: tells the writers of drawn formats (Molfile, CML, editor JSON) which
// double bonds to mark "either", so that no reader takes the geometry of a drawing for a
// configuration that the molecule never had.
#pragma once

namespace velmor
{
    class BaseMolecule;

    class EitherDoubleBond
    {
    public:
        // True for a bond marked ignored, and for a plain double bond that could be cis or
        // trans (not in a ring of seven atoms or fewer) but holds no parity.
        static bool test(BaseMolecule& mol, int bond);
    };
}
