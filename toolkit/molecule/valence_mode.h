// ValenceMode: selects the valence rule set of a molecule (ValenceModel::instance). Stored
// on every molecule and in the loader options.
#pragma once

namespace velmor
{
    // Int-sized so that any stored value converts back; every value other than
    // BIOVIA_2017 selects the default rules.
    enum class ValenceMode : int
    {
        DEFAULT = 0,
        BIOVIA_2017 = 1
    };
}
