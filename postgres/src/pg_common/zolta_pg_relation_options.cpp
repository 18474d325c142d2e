#include "zolta_pg_relation_options.h"

#include "base/os_thread.h"
#include "zolta_pg_section_layout.h"

namespace zolta
{
    namespace
    {
        // The flags first, then the fingerprint sizes, the screening values and nthreads.
        const char* const NAMES[ZoltaPgRelationOptions::COUNT] = {
            "treat_x_as_pseudoatom",
            "ignore_closing_bond_direction_mismatch",
            "ignore_stereocenter_errors",
            "stereochemistry_bidirectional_mode",
            "stereochemistry_detect_haworth_projection",
            "ignore_cistrans_errors",
            "allow_non_unique_dearomatization",
            "zero_unknown_aromatic_hydrogens",
            "reject_invalid_structures",
            "ignore_bad_valence",
            "fp_ord_size",
            "fp_any_size",
            "fp_tau_size",
            "fp_sim_size",
            "sub_screening_max_bits",
            "sim_screening_pass_mark",
            "nthreads",
        };
        constexpr int FLAG_COUNT = 10;
        // The four fingerprint sizes, in 64-bit words, follow the flags.
        constexpr int FIRST_SIZE = FLAG_COUNT;
        constexpr int SIZE_COUNT = 4;
        // One size alone may fill a section's fingerprint (64 bits a word, beside the
        // 24 bits of the extra part); a larger one could never be built, and four sizes
        // at this bound still count their bits within an int.
        constexpr int MAX_FINGERPRINT_WORDS = (ZoltaPgSectionLayout::MAX_FINGERPRINT_BITS - 24) / 64;
    }

    const char* ZoltaPgRelationOptions::name(int option)
    {
        return NAMES[option];
    }

    int ZoltaPgRelationOptions::minimum(int option)
    {
        return option == NTHREADS ? -1 : 0;
    }

    int ZoltaPgRelationOptions::maximum(int option)
    {
        if (option < FLAG_COUNT)
            return 1;
        if (option >= FIRST_SIZE && option < FIRST_SIZE + SIZE_COUNT)
            return MAX_FINGERPRINT_WORDS;
        // A build starts one thread per worker, and the server's threads share one limit
        // with every backend: at most as many as -1 (one per hardware thread, and half
        // again) would start.
        if (option == NTHREADS)
            return velmor::osWorkerThreadCount(-1, velmor::osHardwareThreadCount());
        return 2000000000;
    }

    std::vector<std::pair<const char*, int>> ZoltaPgRelationOptions::given(const void* rdOptions)
    {
        std::vector<std::pair<const char*, int>> result;
        if (rdOptions == nullptr)
            return result;
        const ZoltaPgRelationOptions& options = *static_cast<const ZoltaPgRelationOptions*>(rdOptions);
        for (int i = 0; i < COUNT; i++)
            if (options.values[i] > notGiven(i))
                result.emplace_back(name(i), options.values[i]);
        return result;
    }
}
