// ValenceResult: the by-value outcome of one valence calculation
// (Element::calcValenceResult), for callers that prefer a record to out-parameters.
#pragma once

namespace velmor
{
    struct ValenceResult
    {
        int valence = 0;
        int hydrogens = 0; // implicit hydrogens
        bool valid = false;  // what ValenceModel::calcValence returned
        bool failed = false; // the failure flag it wrote
    };
}
