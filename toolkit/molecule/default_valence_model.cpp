/*
 * Selects elements by atomic number alone, 113 and 117 included; the charge plays no part.
 */
#include "molecule/default_valence_model.h"

namespace velmor
{
    bool DefaultValenceModel::interceptMainGroupMetal(int element, int /*charge*/) const
    {
        return element >= 113 && element <= 117;
    }
}
