// Test helpers of the reaction search and conversion tests: a C API session bound to a
// context whose loader switches and fingerprint sizes are all set, the readers the core
// expects to be installed, and the messages of the last call.
// Header only: every tests/core/*.cpp is its own program.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "core_test_support.h"
#include "descriptors/inchi_wrapper.h"
#include "descriptors/molecule_fingerprint_chem.h"
#include "descriptors/name_parser.h"
#include "zolta_api.h"

namespace reaction_search_session
{
    // The sizes of the cartridge's default configuration.
    constexpr int ORD_SIZE = 25;
    constexpr int ANY_SIZE = 15;
    constexpr int TAU_SIZE = 10;
    constexpr int SIM_SIZE = 8;

    inline void installReaders()
    {
        velmor::InchiWrapper::installAutoLoaderReader();
        velmor::MoleculeNameParser::installAutoLoaderReader();
        velmor::MoleculeFingerprintChem::install();
    }

    inline const char* const LOADER_FLAGS[] = {
        "treat-x-as-pseudoatom",       "ignore-closing-bond-direction-mismatch", "ignore-stereocenter-errors",
        "stereochemistry-bidirectional-mode", "stereochemistry-detect-haworth-projection", "ignore-cistrans-errors",
        "allow-non-unique-dearomatization", "zero-unknown-aromatic-hydrogens", "ignore-bad-valence",
        "reject-invalid-structures",
    };

    // Binds context 0 and sets every flag to 0 and the four fingerprint sizes. The date flag
    // stays unset, so written headers carry no clock time.
    inline void configure()
    {
        installReaders();
        zoltaSetContext(0);
        for (const char* flag : LOADER_FLAGS)
            zoltaSetConfigInt(flag, 0);
        zoltaSetConfigInt("FP_ORD_SIZE", ORD_SIZE);
        zoltaSetConfigInt("FP_ANY_SIZE", ANY_SIZE);
        zoltaSetConfigInt("FP_TAU_SIZE", TAU_SIZE);
        zoltaSetConfigInt("FP_SIM_SIZE", SIM_SIZE);
    }

    // Runs f on a fresh session configured as above.
    template <typename F> void inConfiguredSession(F f)
    {
        core_test_support::inNewSession([&] {
            configure();
            f();
        });
    }

    inline int length(const std::string& text)
    {
        return static_cast<int>(text.size());
    }

    inline std::string lastError()
    {
        return zoltaGetError();
    }

    // A call's text, or the error it left when it gave none, so that a failure shows why.
    inline std::string resultText(const char* result)
    {
        return result == nullptr ? std::string("(null) ") + lastError() : std::string(result);
    }

    inline std::vector<std::string> readLines(const std::string& path)
    {
        std::vector<std::string> lines;
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line))
            if (!line.empty())
                lines.push_back(line);
        return lines;
    }
}
