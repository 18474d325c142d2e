// CIPContext: the state of one CIP priority comparison of MoleculeCIPCalculator: the
// molecule and descriptors compared in, the two paths already walked and the rule switches,
// some of which the comparison writes back so that its caller learns which rules it needed.
#pragma once

#include "base/array.h"

namespace velmor
{
    class BaseMolecule;
    class CancellationHandler;

    struct CIPContext
    {
        // The molecule whose atom indices are compared.
        BaseMolecule* molecule = nullptr;
        // CIPDesc code of every atom found so far, indexed by atom; read by rules 4 and 5.
        const Array<int>* descriptors = nullptr;
        // Atoms from the centre to the parent of the first (second) compared atom, centre first.
        const Array<int>* path1 = nullptr;
        const Array<int>* path2 = nullptr;
        // The comparison may descend past the next sphere.
        bool go_deeper = false;
        bool compare_mass = false;
        // The top-level tie-breaking may switch rules 4 and 5 on.
        bool stereo_rules = false;
        bool rule4 = false;
        // The reference descriptor pair of rule 4; 0 means unset.
        int reference1 = 0;
        int reference2 = 0;
        bool rule5 = false;
        // Polled while exploring; null never cancels.
        CancellationHandler* cancellation = nullptr;
    };
}
