// Helpers of the molecule search tests: a session configured as the server configures it
// (every loader switch set, the default fingerprint sizes, the usual tautomer rules), the
// fixture molecules, and stored (compact form) targets written by the toolkit's saver with
// the session's compression dictionary, as index records are.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "formats/cmf_saver.h"
#include "formats/molecule_auto_loader.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "session_registry.h"
#include "zolta_api.h"
#include "zolta_context.h"
#include "zolta_core.h"
#include "../base/test_data.h"

namespace molecule_search_test
{
    inline void configureSession(bool withTautomerRules = true)
    {
        ASSERT_EQ(zoltaSetContext(0), 1);
        static const char* const flags[] = {
            "treat-x-as-pseudoatom",         "ignore-closing-bond-direction-mismatch",
            "ignore-stereocenter-errors",    "stereochemistry-bidirectional-mode",
            "stereochemistry-detect-haworth-projection", "ignore-cistrans-errors",
            "allow-non-unique-dearomatization", "zero-unknown-aromatic-hydrogens",
            "reject-invalid-structures",     "ignore-bad-valence",
            "ct-format-save-date",
        };
        for (const char* flag : flags)
            ASSERT_EQ(zoltaSetConfigInt(flag, 0), 1) << flag;
        ASSERT_EQ(zoltaSetConfigInt("FP_ORD_SIZE", 25), 1);
        ASSERT_EQ(zoltaSetConfigInt("FP_ANY_SIZE", 15), 1);
        ASSERT_EQ(zoltaSetConfigInt("FP_TAU_SIZE", 10), 1);
        ASSERT_EQ(zoltaSetConfigInt("FP_SIM_SIZE", 8), 1);
        if (withTautomerRules)
        {
            zoltaAddTautomerRule(1, "N,O,P,S,As,Se,Sb,Te", "N,O,P,S,As,Se,Sb,Te");
            zoltaAddTautomerRule(2, "0C", "N,O,P,S");
            zoltaAddTautomerRule(3, "1C", "N,O");
            // Marks the rules ready; it answers 0 either way.
            zoltaTautomerRulesReady();
            ASSERT_EQ(zolta::currentSessionCore().boundContext()->tautomer_rules.size(), 3);
        }
    }

    inline std::string error()
    {
        return zoltaGetError();
    }

    inline std::string warning()
    {
        return zoltaGetWarning();
    }

    // The first `count` SMILES of the NCI fixture.
    inline std::vector<std::string> nciSmiles(int count)
    {
        std::ifstream input(testData("/nci-5k.smi"));
        std::vector<std::string> smiles;
        std::string line;
        while (static_cast<int>(smiles.size()) < count && std::getline(input, line))
            smiles.push_back(line.substr(0, line.find('\t')));
        return smiles;
    }

    struct StoredTarget
    {
        std::string cmf;
        std::string xyz;
    };

    // What record preparation stores: the aromatized molecule written with the context's
    // dictionary, and its coordinates when it has any.
    inline StoredTarget storedTarget(const std::string& text)
    {
        using namespace velmor;
        zolta::ZoltaContext& context = *zolta::currentSessionCore().boundContext();
        Molecule molecule;
        BufferScanner scanner(text.c_str());
        MoleculeAutoLoader loader(scanner);
        context.setLoaderOptions(loader);
        loader.loadMolecule(molecule);
        Molecule::checkForConsistency(molecule);
        molecule.aromatize(AromaticityOptions());
        Array<char> cmf;
        Array<char> xyz;
        ArrayOutput output(cmf);
        CmfSaver saver(context.compressionDictionary(), output);
        saver.saveMolecule(molecule);
        if (BaseMolecule::hasCoord(molecule))
        {
            ArrayOutput xyzOutput(xyz);
            saver.saveXyz(xyzOutput);
        }
        return StoredTarget{std::string(cmf.ptr(), cmf.size()), std::string(xyz.ptr(), xyz.size())};
    }

    inline int matchText(const std::string& text)
    {
        return pexalMatchTarget(text.c_str(), static_cast<int>(text.size()));
    }

    inline int matchStored(const StoredTarget& target, bool withXyz = true)
    {
        const std::string& xyz = withXyz ? target.xyz : std::string();
        return pexalMatchTargetBinary(target.cmf.data(), static_cast<int>(target.cmf.size()), xyz.data(),
                                      static_cast<int>(xyz.size()));
    }

    // The target as a row-by-row search matches it: checked as the index prepares records,
    // then matched in the uncompressed compact form of that check; -2 when the check refuses
    // it. The record's stored (compressed) form, read back after the check, must answer the
    // same.
    inline int matchChecked(const std::string& text)
    {
        zolta::ZoltaCore& core = zolta::currentSessionCore();
        if (core.pexalIndexCheckRecord(text.c_str(), static_cast<int>(text.size())) <= 0)
            return -2;
        const int answer = core.pexalMatchPreparedTarget(true);
        const char* cmf = nullptr;
        int cmfLength = 0;
        const char* xyz = nullptr;
        int xyzLength = 0;
        core.pexalIndexReadPreparedMolecule(nullptr, &cmf, &cmfLength, &xyz, &xyzLength, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(core.pexalMatchTargetBinary(cmf, cmfLength, xyz, xyzLength), answer) << text;
        return answer;
    }
}
