// Molecule: aromatic-ring perception and Kekule structures. Both are provided by the
// aromatizer and the dearomatizer; until those are linked in, the calls fail plainly
// instead of leaving the molecule unchanged and reporting success.

#include "molecule/molecule.h"

using namespace velmor;

bool Molecule::aromatize(const AromaticityOptions&)
{
    updateEditRevision();
    throw Error("aromatize(): aromatic-ring perception is not available");
}

bool Molecule::dearomatize(const AromaticityOptions&)
{
    updateEditRevision();
    throw Error("dearomatize(): Kekule structures are not available");
}
