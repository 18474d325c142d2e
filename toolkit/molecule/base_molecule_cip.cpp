/*
 * Runs the CIP calculator over the molecule and keeps its result in haveCipLabels.
 */
#include "molecule/base_molecule.h"
#include "molecule/molecule_cip_calculator.h"

namespace velmor
{
    void BaseMolecule::addCIP()
    {
        MoleculeCIPCalculator calculator;
        haveCipLabels = calculator.addCIPStereoDescriptors(*this);
    }
}
