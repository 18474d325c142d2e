/*
 * Holds the defaults of the reader options and copies chosen ones into an otherwise default
 * record. The constructor relies on reset to give the plain members their first values.
 */
#include "formats/loader_options.h"

using namespace velmor;

LoaderOptions::LoaderOptions()
{
    reset();
}

void LoaderOptions::reset()
{
    stereocenters_options.reset();
    valence_mode = ValenceMode::DEFAULT;
    ignore_bad_valence = false;
    assume_chiral_flag = false;
    tolerate_query_features = false;
    skip_3d_stereocenters = false;
    treat_x_as_pseudoatom = false;
}

LoaderOptions LoaderOptions::only(int members) const
{
    // Pairs each bit with its boolean member; a new flag needs a row here, or only would leave it
    // at its default.
    static const struct
    {
        int member;
        bool LoaderOptions::*flag;
    } flags[] = {{IGNORE_BAD_VALENCE, &LoaderOptions::ignore_bad_valence},
                 {ASSUME_CHIRAL_FLAG, &LoaderOptions::assume_chiral_flag},
                 {TOLERATE_QUERY_FEATURES, &LoaderOptions::tolerate_query_features},
                 {SKIP_3D_STEREOCENTERS, &LoaderOptions::skip_3d_stereocenters},
                 {TREAT_X_AS_PSEUDOATOM, &LoaderOptions::treat_x_as_pseudoatom}};

    // Starts from defaults, so only(VALENCE_MODE) keeps valence_mode and drops everything else.
    LoaderOptions options;
    if (members & STEREOCENTERS_OPTIONS)
        options.stereocenters_options = stereocenters_options;
    if (members & VALENCE_MODE)
        options.valence_mode = valence_mode;
    for (const auto& flag : flags)
        if (members & flag.member)
            options.*flag.flag = this->*flag.flag;
    return options;
}
