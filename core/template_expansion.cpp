/*
 * Expands a molecule's template atoms in place once its template fragments are known to be of the
 * molecule's own kind, query or plain. A molecule without template groups is left as it is.
 */
#include "template_expansion.h"

#include "molecule/base_molecule.h"
#include "zolta_error.h"

using namespace velmor;

namespace zolta
{
    namespace
    {
        // A query takes in only fragments that are queries themselves; the templates of a
        // sequence are plain molecules.
        bool fragmentsFit(BaseMolecule& molecule)
        {
            MoleculeTGroups& tgroups = molecule.tgroups;
            for (int i = tgroups.begin(); i != tgroups.end(); i = tgroups.next(i))
            {
                // A group without a fragment has nothing to compare and does not count against the
                // molecule.
                TGroup& tgroup = tgroups.getTGroup(i);
                if (tgroup.fragment && tgroup.fragment->isQueryMolecule() != molecule.isQueryMolecule())
                    return false;
            }
            return true;
        }
    }

    void expandTemplateAtoms(BaseMolecule& molecule)
    {
        if (molecule.tgroups.getTGroupCount() == 0)
            return;
        // Tested before the expansion starts, so a molecule refused here has not been changed.
        if (!fragmentsFit(molecule))
            throw ZoltaError("a query with template atoms is not supported: give the fragment as its full structure");
        molecule.transformSCSRtoFullCTAB();
    }
}
