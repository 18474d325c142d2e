#include "template_expansion.h"

#include "molecule/base_molecule.h"

using namespace velmor;

namespace zolta
{
    void expandTemplateAtoms(BaseMolecule& molecule)
    {
        if (molecule.tgroups.getTGroupCount() > 0)
            molecule.transformSCSRtoFullCTAB();
    }
}
