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
    LoaderOptions options;
    if (members & STEREOCENTERS_OPTIONS)
        options.stereocenters_options = stereocenters_options;
    if (members & VALENCE_MODE)
        options.valence_mode = valence_mode;
    if (members & IGNORE_BAD_VALENCE)
        options.ignore_bad_valence = ignore_bad_valence;
    if (members & ASSUME_CHIRAL_FLAG)
        options.assume_chiral_flag = assume_chiral_flag;
    if (members & TOLERATE_QUERY_FEATURES)
        options.tolerate_query_features = tolerate_query_features;
    if (members & SKIP_3D_STEREOCENTERS)
        options.skip_3d_stereocenters = skip_3d_stereocenters;
    if (members & TREAT_X_AS_PSEUDOATOM)
        options.treat_x_as_pseudoatom = treat_x_as_pseudoatom;
    return options;
}
