// CIPDesc: the stereo descriptor codes (s, r, S, R, E, Z) that the CIP calculator
// computes, BaseMolecule stores per atom and bond, and the writers emit.
#pragma once

namespace velmor
{
    enum class CIPDesc : int
    {
        NONE = 0,
        s = 2,
        r = 3,
        S = 4,
        R = 5,
        E = 6,
        Z = 7
    };
}
