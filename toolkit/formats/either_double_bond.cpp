#include "formats/either_double_bond.h"

#include "molecule/base_molecule.h"

namespace velmor
{
    namespace
    {
        // Rings up to this size hold a double bond only in the cis form.
        constexpr int MAX_CIS_ONLY_RING = 7;
    }

    bool EitherDoubleBond::test(BaseMolecule& mol, int bond)
    {
        if (mol.cisTrans.isIgnored(bond))
            return true;
        // A query without a parity matches both forms already.
        if (mol.isQueryMolecule() || mol.getBondOrder(bond) != 2 || mol.cisTrans.getParity(bond) != 0)
            return false;
        if (mol.getBondTopology(bond) == TOPOLOGY_RING && mol.edgeSmallestRingSize(bond) <= MAX_CIS_ONLY_RING)
            return false;
        int substituents[4];
        return MoleculeCisTrans::isGeomStereoBond(mol, bond, substituents, false) &&
               MoleculeCisTrans::sortSubstituents(mol, substituents, nullptr);
    }
}
