// One structure, one key: a molecule read from its aromatic SMILES and the same molecule
// written as a Kekule Molfile and read back get the same canonical SMILES under both
// aromaticity methods, whatever the atom order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "base/array.h"
#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "base/file_scanner.h"
#include "base/gzip_scanner.h"
#include "base/string_output.h"
#include "formats/molfile_loader.h"
#include "formats/molfile_saver.h"
#include "formats/smiles_loader.h"
#include "formats_test_support.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "../base/test_data.h"

using namespace velmor;

namespace
{
    using formats_test_support::canonicalSmiles;
    using formats_test_support::loadMolfile;
    using formats_test_support::loadSmiles;
    using formats_test_support::molfileOf;
    using formats_test_support::shuffled;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Upper limit on the lines tried per set. The sanitizer test comes first, so a sanitizer build
    // gets 500 even when it is also a debug build.
    constexpr int SAMPLE = 500;
#elif !defined(NDEBUG)
    constexpr int SAMPLE = 3000;
#else
    // Large enough to take a whole set, yet still within `int`.
    constexpr int SAMPLE = 1 << 30;
#endif

    void dropStereo(Molecule& mol)
    {
        // These three stores must be the same ones `hasStereo` looks at; a kind of mark known to
        // only one of the two functions would make the routes differ for no real reason.
        mol.stereocenters.clear();
        mol.cisTrans.clear();
        mol.alleneStereo.clear();
    }

    bool hasStereo(Molecule& mol)
    {
        return mol.stereocenters.size() > 0 || mol.cisTrans.count() > 0 || mol.alleneStereo.size() > 0;
    }

    struct Tally
    {
        // `withoutStereo` counts a part of `checked`, not a separate group.
        int checked = 0;
        int withoutStereo = 0;
        int failures = 0;
    };

    // Both routes for one molecule and one method; a mismatch is reported with its texts.
    void checkOne(const std::string& smiles, int method, std::mt19937& random, Tally& tally)
    {
        AromaticityOptions options;
        options.method = method;

        Molecule direct;
        loadSmiles(smiles, direct);
        // Taken before `direct` is aromatized. Written afterwards, the Molfile would carry the
        // result of the first route, and the two aromatizations would no longer start
        // independently.
        const std::string molfile = molfileOf(direct);
        direct.aromatize(options);

        Molecule viaMolfile;
        loadMolfile(molfile, viaMolfile, true);
        viaMolfile.aromatize(options);

        // A Molfile without coordinates carries no tetrahedral or E/Z marks: such molecules
        // are compared without their stereo.
        if (hasStereo(direct))
        {
            // The decision looks at `direct` alone, but both molecules are stripped, since marks
            // left on one side would show up as a mismatch.
            dropStereo(direct);
            dropStereo(viaMolfile);
            tally.withoutStereo++;
        }
        tally.checked++;

        const std::string expected = canonicalSmiles(direct);
        const std::string fromMolfile = canonicalSmiles(viaMolfile);
        Molecule other;
        shuffled(viaMolfile, other, random);
        const std::string permuted = canonicalSmiles(other);
        if (fromMolfile != expected || permuted != expected)
        {
            // Only the first ten mismatches are printed; later ones are still counted and fail the
            // set at the end.
            if (tally.failures < 10)
                ADD_FAILURE() << "method " << method << ": " << smiles << "\n  from SMILES  " << expected
                              << "\n  from Molfile " << fromMolfile << "\n  shuffled     " << permuted;
            tally.failures++;
        }
    }

    void checkSet(const char* path, bool gzip, int method)
    {
        // Passing the path through "%s" keeps a percent sign in it from being read as a format.
        FileScanner file("%s", path);
        GZipScanner unzipped(file);
        Scanner& scanner = gzip ? static_cast<Scanner&>(unzipped) : static_cast<Scanner&>(file);
        // The fixed seed repeats the same shuffles from run to run. The generator is shared by the
        // whole set, so a molecule tried alone gets a different order than it got here.
        std::mt19937 random(29);
        Array<char> line;
        Tally tally;
        int refused = 0;
        while (!scanner.isEOF() && tally.checked + refused < SAMPLE)
        {
            scanner.readLine(line, true);
            std::string smiles(line.ptr());
            // Only the text before the first blank or tab is the structure: "CCO name" becomes
            // "CCO". A line that starts with a blank becomes empty and is skipped without using up
            // the sample.
            const size_t blank = smiles.find_first_of(" \t");
            if (blank != std::string::npos)
                smiles.resize(blank);
            if (smiles.empty())
                continue;
            // A refused molecule is recorded and the loop goes on, so one bad line doesn't hide
            // the rest of the set.
            try
            {
                checkOne(smiles, method, random, tally);
            }
            catch (const Exception& e)
            {
                if (refused < 10)
                    ADD_FAILURE() << "method " << method << ": " << smiles << " refused: " << e.message();
                refused++;
            }
        }
        std::printf("%s, method %d: %d molecules, %d compared without stereo, %d mismatches, %d refused\n", path,
                    method, tally.checked, tally.withoutStereo, tally.failures, refused);
        EXPECT_EQ(tally.failures, 0);
        EXPECT_EQ(refused, 0);
        // Without this, a set that yields no molecules would pass with zero mismatches.
        EXPECT_GT(tally.checked, 0);
    }

    struct SetCase
    {
        // A bare pointer held from registration until the test runs, so the text behind it must
        // live that long.
        const char* path;
        bool gzip;
        int method;
    };

    class StructureIdentityTest : public ::testing::TestWithParam<SetCase>
    {
    };

    TEST_P(StructureIdentityTest, SmilesAndKekuleMolfileGiveOneCanonicalSmiles)
    {
        checkSet(GetParam().path, GetParam().gzip, GetParam().method);
    }

    // Each set runs under both methods. The `gzip` flag has to be set by hand to match the data,
    // as `checkSet` doesn't look at the file name.
    INSTANTIATE_TEST_SUITE_P(Sets, StructureIdentityTest,
                             ::testing::Values(SetCase{testData("/znp.50k.smi.gz"), true, 0},
                                               SetCase{testData("/znp.50k.smi.gz"), true, 1},
                                               SetCase{testData("/nci-5k.smi"), false, 0},
                                               SetCase{testData("/nci-5k.smi"), false, 1}));
}
