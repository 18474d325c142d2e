// LoaderOptions: the options record that every structure reader takes through setOptions
// and gives back through getOptions. The readers derive from it, so that its members are
// their option fields under the same names; a reader that takes only some members derives
// privately and makes those public, the others staying at their defaults.
#pragma once

#include "molecule/stereocenters_options.h"
#include "molecule/valence_mode.h"

namespace velmor
{
    struct LoaderOptions
    {
        // The members as bits, for naming those that a reader takes.
        enum Member
        {
            STEREOCENTERS_OPTIONS = 1 << 0,
            VALENCE_MODE = 1 << 1,
            IGNORE_BAD_VALENCE = 1 << 2,
            ASSUME_CHIRAL_FLAG = 1 << 3,
            TOLERATE_QUERY_FEATURES = 1 << 4,
            SKIP_3D_STEREOCENTERS = 1 << 5,
            TREAT_X_AS_PSEUDOATOM = 1 << 6,
            ALL_MEMBERS = (1 << 7) - 1
        };

        LoaderOptions();

        // Every flag false and the default valence rules.
        void reset();

        // This record with the members outside members (Member bits) at their defaults.
        LoaderOptions only(int members) const;

        StereocentersOptions stereocenters_options;
        ValenceMode valence_mode;
        bool ignore_bad_valence;
        bool assume_chiral_flag;
        bool tolerate_query_features;
        bool skip_3d_stereocenters;
        bool treat_x_as_pseudoatom;
    };
}
