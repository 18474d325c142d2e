// Biovia2017ValenceModel: the 2017 valence rules (ValenceMode::BIOVIA_2017). Every
// element but the 22 non-metals (and aluminate, Al with charge -1) is taken at its drawn
// connectivity.
#pragma once

#include "molecule/valence_model.h"

namespace velmor
{
    class Biovia2017ValenceModel : public ValenceModel
    {
    public:
        Biovia2017ValenceModel() = default;

        bool interceptMainGroupMetal(int element, int charge) const override;
    };
}
