// The Kekule-structure connectivity the dative model needs for aromatic molecules: one
// Kekule structure per aromatic group, with no uniqueness demand. A false result (a group
// without structure) makes the model invalid, so the ordinary valence rules apply.

#include "molecule/dative_model.h"

#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "molecule/molecule_dearomatizer.h"

using namespace velmor;

bool DativeModel::_fillKekuleConnectivity(Molecule& molecule, Array<int>& connectivity)
{
    AromaticityOptions options;
    options.method = 0;
    options.unique_dearomatization = false;
    return MoleculeDearomatizer::calcConnectivityByDearomatization(molecule, options, connectivity);
}
