// The Kekule-structure connectivity the dative model needs for aromatic molecules. The
// dearomatizer provides it; until it is linked in, every call fails, which the model
// treats like a molecule without a Kekule structure (the ordinary valence rules apply).

#include "molecule/dative_model.h"

#include "molecule/molecule.h"

using namespace velmor;

bool DativeModel::_fillKekuleConnectivity(Molecule&, Array<int>&)
{
    throw BaseMolecule::Error("Kekule structures are not available to the dative-bond model");
}
