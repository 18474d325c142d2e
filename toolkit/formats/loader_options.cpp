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
