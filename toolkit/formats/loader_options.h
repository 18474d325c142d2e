// LoaderOptions: the options record that every structure reader accepts through
// setOptions; each reader copies the members it understands into fields of its own.
#pragma once

#include "molecule/stereocenters_options.h"
#include "molecule/valence_mode.h"

namespace velmor
{
    struct LoaderOptions
    {
        LoaderOptions();

        // Every flag false and the default valence rules.
        void reset();

        StereocentersOptions stereocenters_options;
        ValenceMode valence_mode;
        bool ignore_bad_valence;
        bool assume_chiral_flag;
        bool tolerate_query_features;
        bool skip_3d_stereocenters;
        bool treat_x_as_pseudoatom;
    };
}
