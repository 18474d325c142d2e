// StereocentersOptions: how the readers ask the stereocentre builds to treat a drawing
// (skip faulty centres, read wedges from either end, recognise Haworth rings). Part of
// every loader's options.
#pragma once

namespace velmor
{
    struct StereocentersOptions
    {
        StereocentersOptions();

        // All three back to false.
        void reset();

        // A stereocentre error while building one atom's centre skips that atom instead of
        // failing the whole build.
        bool ignore_errors;
        // A wedge may also be read from its wide end: either bonds always, up and down
        // bonds in a second pass for atoms the first pass could not resolve.
        bool bidirectional_mode;
        // Rings drawn as Haworth projections get their centres before the wedge build.
        bool detect_haworth_projection;
    };
}
