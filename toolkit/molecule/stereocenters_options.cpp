/*
 * Sets every stereocentre option to false, the constructor through reset() so both give equal
 * defaults.
 */
#include "molecule/stereocenters_options.h"

namespace velmor
{
    StereocentersOptions::StereocentersOptions()
    {
        reset();
    }

    void StereocentersOptions::reset()
    {
        ignore_errors = false;
        bidirectional_mode = false;
        detect_haworth_projection = false;
    }
}
