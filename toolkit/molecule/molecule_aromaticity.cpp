// Molecule: aromatic-ring perception (through MoleculeAromatizer) and Kekule structures.

#include "molecule/aromatizer.h"
#include "molecule/molecule.h"
#include "molecule/molecule_dearomatizer.h"

using namespace velmor;

bool Molecule::aromatize(const AromaticityOptions& options)
{
    updateEditRevision();
    const bool changed = MoleculeAromatizer::aromatizeBonds(*this, options);
    // Set even when the aromatizer reports no change, so it records that perception has run; if
    // the aromatizer throws, the flag keeps its earlier value.
    _aromatized = true;
    return changed;
}

bool Molecule::dearomatize(const AromaticityOptions& options)
{
    updateEditRevision();
    return MoleculeDearomatizer::dearomatizeMolecule(*this, options);
}
