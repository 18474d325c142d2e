// DefaultValenceModel: the default valence rules (ValenceMode::DEFAULT). Of the main-group
// elements only the superheavy 113-117 are taken at their drawn connectivity.
#pragma once

#include "molecule/valence_model.h"

namespace velmor
{
    class DefaultValenceModel : public ValenceModel
    {
    public:
        DefaultValenceModel() = default;

        bool interceptMainGroupMetal(int element, int charge) const override;
    };
}
