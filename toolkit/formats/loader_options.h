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

        // For a reader with a field of the same name for every member here.
        template <typename Reader>
        static LoaderOptions readFrom(const Reader& reader)
        {
            LoaderOptions options;
            options.stereocenters_options = reader.stereocenters_options;
            options.valence_mode = reader.valence_mode;
            options.ignore_bad_valence = reader.ignore_bad_valence;
            options.assume_chiral_flag = reader.assume_chiral_flag;
            options.tolerate_query_features = reader.tolerate_query_features;
            options.skip_3d_stereocenters = reader.skip_3d_stereocenters;
            options.treat_x_as_pseudoatom = reader.treat_x_as_pseudoatom;
            return options;
        }

        template <typename Reader>
        void copyTo(Reader& reader) const
        {
            reader.stereocenters_options = stereocenters_options;
            reader.valence_mode = valence_mode;
            reader.ignore_bad_valence = ignore_bad_valence;
            reader.assume_chiral_flag = assume_chiral_flag;
            reader.tolerate_query_features = tolerate_query_features;
            reader.skip_3d_stereocenters = skip_3d_stereocenters;
            reader.treat_x_as_pseudoatom = treat_x_as_pseudoatom;
        }

        StereocentersOptions stereocenters_options;
        ValenceMode valence_mode;
        bool ignore_bad_valence;
        bool assume_chiral_flag;
        bool tolerate_query_features;
        bool skip_3d_stereocenters;
        bool treat_x_as_pseudoatom;
    };
}
