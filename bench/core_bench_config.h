// The configuration the core benches give their ZoltaCore: every loader flag off and the
// cartridge's usual fingerprint sizes. Header only: every bench/*.cpp is its own program.
#pragma once

#include "zolta_core.h"

namespace velmor
{
    namespace bench_support
    {
        inline void configureCartridgeDefaults(zolta::ZoltaCore& core)
        {
            const char* flags[] = {"treat-x-as-pseudoatom",
                                   "ignore-closing-bond-direction-mismatch",
                                   "ignore-stereocenter-errors",
                                   "stereochemistry-bidirectional-mode",
                                   "stereochemistry-detect-haworth-projection",
                                   "ignore-cistrans-errors",
                                   "allow-non-unique-dearomatization",
                                   "zero-unknown-aromatic-hydrogens",
                                   "ignore-bad-valence",
                                   "reject-invalid-structures"};
            for (const char* flag : flags)
                core.setConfigInt(flag, 0);
            core.setConfigInt("FP_ORD_SIZE", 25);
            core.setConfigInt("FP_ANY_SIZE", 15);
            core.setConfigInt("FP_TAU_SIZE", 10);
            core.setConfigInt("FP_SIM_SIZE", 8);
        }
    }
}
