// Molecule conversions and the molecule check through the C API: each output is the one
// its toolkit writer gives for the molecule read with the session's options, and the
// failures carry the messages of the core and the toolkit.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "descriptors/gross_formula.h"
#include "formats/canonical_smiles_saver.h"
#include "formats/cml_saver.h"
#include "formats/molecule_auto_loader.h"
#include "formats/molfile_saver.h"
#include "formats/smiles_saver.h"
#include "formats/ycm_saver.h"
#include "layout/ring_drawing_memo.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "output_layout.h"
#include "reaction_search_session.h"
#include "search/molecule_fingerprint_parameters.h"
#include "session_registry.h"
#include "zolta_context.h"
#include "zolta_core.h"
#include "../base/test_data.h"

using namespace reaction_search_session;
using namespace velmor;
using namespace zolta;

namespace
{
    // Between them the inputs have a ring with alternating double bonds, an aromatic ring, a
    // stereocentre, separate charged fragments and a directed double bond, so each writer meets
    // more than plain chains.
    const char* const SMILES_INPUTS[] = {
        "CCO",
        "C1=CC=CC=C1",
        "C[C@H](N)C(=O)O",
        "[NH4+].[Cl-]",
        "OC(=O)c1ccccc1O",
        "F/C=C/Cl",
    };

    // Reads text the way the conversions do, with the loader options of the current session. It
    // must run inside a session whose context is set and whose loader flags have values, since an
    // unset flag throws. The format is detected from the text, so SMILES and Molfiles both work.
    void load(const std::string& text, Molecule& molecule)
    {
        BufferScanner scanner(text.data(), length(text));
        MoleculeAutoLoader loader(scanner);
        currentSessionCore().context().setLoaderOptions(loader);
        loader.loadMolecule(molecule);
    }

    // A Molfile with 2D coordinates, written once by the toolkit.
    std::string molfileOf(const std::string& smiles)
    {
        Molecule molecule;
        load(smiles, molecule);
        // Places the atoms on a zigzag, x being the index and y its parity: atom 3 lands on (3,
        // 1). No two atoms share a point, and the coordinates are not all zero, which would count
        // as undrawn.
        for (int atom = molecule.vertexBegin(); atom < molecule.vertexEnd(); atom = molecule.vertexNext(atom))
            molecule.setAtomXyz(atom, static_cast<float>(atom), static_cast<float>(atom % 2), 0.f);
        Array<char> text;
        ArrayOutput output(text);
        MolfileSaver saver(output);
        // The saver follows the session too, so a Molfile made here has the same format mode as
        // one written by the API.
        currentSessionCore().context().setMolfileSaverOptions(saver);
        saver.saveMolecule(molecule);
        return std::string(text.ptr(), text.size());
    }

    using Writer = std::function<void(Molecule&, Output&)>;

    // Builds the expected text of a conversion: a fresh molecule is read for each call, so a
    // writer is free to lay out or aromatize it without affecting the next comparison.
    std::string written(const std::string& input, const Writer& writer)
    {
        Molecule molecule;
        load(input, molecule);
        Array<char> text;
        ArrayOutput output(text);
        writer(molecule, output);
        return std::string(text.ptr(), text.size());
    }
}

// Compares each conversion with the same steps made directly on the toolkit. Both sides read the
// input with the options of one session, so a difference points to the steps the API takes between
// reading and writing.
TEST(ConversionMolecule, TextConversionsAreTheirWritersOutput)
{
    struct Case
    {
        const char* name;
        std::function<const char*(const std::string&)> convert;
        Writer writer;
    };
    const Case cases[] = {
        // The coordinate formats draw a structure that has no coordinates first.
        {"Molfile", [](const std::string& s) { return pexalMolfile(s.data(), length(s)); },
         [](Molecule& m, Output& o) {
             // The layout has to come before the saver, which writes whatever coordinates the
             // molecule has at that moment.
             layOutIfUndrawn(m, nullptr);
             MolfileSaver saver(o);
             currentSessionCore().context().setMolfileSaverOptions(saver);
             saver.saveMolecule(m);
         }},
        {"CML", [](const std::string& s) { return pexalCML(s.data(), length(s)); },
         [](Molecule& m, Output& o) {
             layOutIfUndrawn(m, nullptr);
             CmlSaver(o).saveMolecule(m);
         }},
        {"SMILES", [](const std::string& s) { return pexalSMILES(s.data(), length(s), 0); },
         [](Molecule& m, Output& o) { SmilesSaver(o).saveMolecule(m); }},
        {"canonical SMILES", [](const std::string& s) { return pexalSMILES(s.data(), length(s), 1); },
         [](Molecule& m, Output& o) {
             // Canonical text depends on the bond types, so the ring is made aromatic first;
             // otherwise C1=CC=CC=C1 and c1ccccc1 would not end in the same string.
             m.aromatize(AromaticityOptions());
             CanonicalSmilesSaver(o).saveMolecule(m);
         }},
        {"gross", [](const std::string& s) { return pexalGross(s.data(), length(s)); },
         [](Molecule& m, Output& o) {
             // The formula is made in two steps: the atoms are collected into gross, then that
             // array is turned into text.
             Array<int> gross;
             Array<char> formula;
             MoleculeGrossFormula::collect(m, gross);
             MoleculeGrossFormula::toString(gross, formula, false);
             o.writeString(formula.ptr());
         }},
    };
    for (const Case& c : cases)
    {
        inConfiguredSession([&] {
            for (const char* smiles : SMILES_INPUTS)
            {
                // Each input is converted twice, as SMILES without coordinates and as a Molfile
                // with them, so the formats that draw are tested on structures that need a layout
                // and on ones that do not.
                for (const std::string& input : {std::string(smiles), molfileOf(smiles)})
                {
                    const std::string expected = written(input, c.writer);
                    EXPECT_EQ(resultText(c.convert(input)), expected) << c.name << " of " << smiles;
                }
            }
        });
    }
}

// Literal results, as a counterpart to the test above, where a mistake in a toolkit writer would
// show up on both sides and go unnoticed.
TEST(ConversionMolecule, KnownOutputs)
{
    struct Case
    {
        std::function<const char*()> convert;
        const char* expected;
    };
    // The numbers after the inputs are their character counts, 11 and 3. The last argument of
    // pexalSMILES selects canonical output: OCC becomes CCO with 1 and keeps the order of its
    // input with 0.
    const Case cases[] = {
        {[] { return pexalSMILES("C1=CC=CC=C1", 11, 1); }, "c1ccccc1"},
        {[] { return pexalSMILES("OCC", 3, 1); }, "CCO"},
        {[] { return pexalSMILES("OCC", 3, 0); }, "OCC"},
        {[] { return pexalInChI("C1=CC=CC=C1", 11, "", nullptr); }, "InChI=1S/C6H6/c1-2-4-6-5-3-1/h1-6H"},
        {[] { return pexalInChIKey("InChI=1S/C6H6/c1-2-4-6-5-3-1/h1-6H"); }, "UHOVQNZJYSORNB-UHFFFAOYSA-N"},
        {[] { return pexalInChIKey("InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3"); }, "LFQSCWFLJHTTHZ-UHFFFAOYSA-N"},
    };
    for (const Case& c : cases)
        inConfiguredSession([&] { EXPECT_EQ(resultText(c.convert()), c.expected); });
}

TEST(ConversionMolecule, MolfileFollowsTheFormatMode)
{
    struct Case
    {
        const char* mode;
        const char* marker;
    };
    // In automatic mode a molecule as small as this one is written as V2000.
    const Case cases[] = {{"2000", "V2000"}, {"3000", "V3000"}, {"auto", "V2000"}};
    for (const Case& c : cases)
    {
        inConfiguredSession([&] {
            // The length of 4 leaves out the NUL, which the option accepts. The ASSERT ends only
            // the lambda, so the remaining modes are still tried.
            ASSERT_EQ(zoltaSetConfigBin("ct-format-mode", c.mode, 4), 1) << lastError();
            const std::string molfile = resultText(pexalMolfile("CCO", 3));
            EXPECT_NE(molfile.find(c.marker), std::string::npos) << c.mode << "\n" << molfile;
        });
    }
}

// Coordinates are demanded only if saveXyz is nonzero. Of the four combinations just one fails: a
// SMILES, which has no coordinates, with saveXyz set. This format does not draw the structure by
// itself, unlike Molfile and CML.
TEST(ConversionMolecule, SerializedFormNeedsCoordinatesOnlyWhenAsked)
{
    struct Case
    {
        bool molfile;
        int saveXyz;
        bool succeeds;
    };
    const Case cases[] = {
        {false, 0, true},
        {false, 1, false},
        {true, 0, true},
        {true, 1, true},
    };
    for (const Case& c : cases)
    {
        inConfiguredSession([&] {
            const std::string input = c.molfile ? molfileOf("CCO") : std::string("CCO");
            int size = -1;
            const char* bytes = pexalICM(input.data(), length(input), c.saveXyz, &size);
            if (!c.succeeds)
            {
                EXPECT_EQ(bytes, nullptr);
                EXPECT_EQ(lastError(), "zolta: molecule has no XYZ");
                // Leaves the lambda of this row only; the loop goes on with the next one.
                return;
            }
            ASSERT_NE(bytes, nullptr) << lastError();
            const std::string expected = written(input, [&](Molecule& m, Output& o) {
                YcmSaver saver(o);
                // The expected bytes need the same choice on the saver, because the flag changes
                // what is written.
                saver.write_coordinates = c.saveXyz != 0;
                saver.saveMolecule(m);
            });
            // The result is binary, so the string is built from the returned size and not up to
            // the first zero byte.
            EXPECT_EQ(std::string(bytes, size), expected) << c.molfile << c.saveXyz;
            EXPECT_EQ(std::string(bytes, 3), "YM2");
        });
    }
}

TEST(ConversionMolecule, FingerprintTypesFillTheirParts)
{
    struct Case
    {
        const char* type;
        bool ord;
        bool sim;
        bool tau;
        bool any;
    };
    // A null type and an empty one both mean sim. The sub type fills ord and any but not tau,
    // which has a type of its own, sub-tau.
    const Case cases[] = {
        {"full", true, true, true, true},
        {"sim", false, true, false, false},
        {nullptr, false, true, false, false},
        {"", false, true, false, false},
        {"sub", true, false, false, true},
        {"sub-tau", false, false, true, false},
    };
    for (const Case& c : cases)
    {
        inConfiguredSession([&] {
            int size = 0;
            const char* bytes = pexalFingerprint("Oc1ccccc1C(=O)NCC", 17, c.type, &size);
            ASSERT_NE(bytes, nullptr) << lastError();
            const MoleculeFingerprintParameters& p = currentSessionCore().context().fp_parameters;
            // The length is the same for each type. The type decides which parts get bits; the
            // parts left out stay in place as zeros, so the offsets do not move.
            ASSERT_EQ(size, 467);
            // Tells whether a part has at least one nonzero byte. The offset is in bytes while the
            // part's size is in 8-byte words, hence the factor of 8.
            auto filled = [&](int offset, int qwords) {
                for (int i = offset; i < offset + 8 * qwords; i++)
                    if (bytes[i] != 0)
                        return true;
                return false;
            };
            // Gives the null row a name that can be printed in a failure message.
            const char* type = c.type == nullptr ? "(null)" : c.type;
            EXPECT_EQ(filled(p.ordOffset(), p.ord_qwords), c.ord) << type;
            EXPECT_EQ(filled(p.simOffset(), p.sim_qwords), c.sim) << type;
            EXPECT_EQ(filled(p.tauOffset(), p.tau_qwords), c.tau) << type;
            EXPECT_EQ(filled(p.anyOffset(), p.any_qwords), c.any) << type;
        });
    }
}

TEST(ConversionMolecule, FingerprintFailures)
{
    inConfiguredSession([] {
        int size = 0;
        // The part names are not type names: tau alone is unknown, although sub-tau is accepted.
        EXPECT_EQ(pexalFingerprint("CCO", 3, "tau", &size), nullptr);
        EXPECT_EQ(lastError(), "fingerprint builder: unknown molecule fingerprint type: tau");
    });
    core_test_support::inNewSession([] {
        installReaders();
        zoltaSetContext(0);
        // The loader flags are set so that reading the molecule succeeds. No fingerprint size is
        // set, which leaves the missing settings as the only reason to fail.
        for (const char* flag : LOADER_FLAGS)
            zoltaSetConfigInt(flag, 0);
        int size = 0;
        EXPECT_EQ(pexalFingerprint("CCO", 3, "full", &size), nullptr);
        EXPECT_EQ(lastError(), "zolta: Fingerprint settings not ready");
    });
}

TEST(ConversionMolecule, InchiOptionsWithDashOrSlashAreTheSame)
{
    struct Case
    {
        const char* input;
        const char* dashed;
        const char* slashed;
    };
    // Each input has a feature that its options act on: stereo for SNon, a carboxylate for FixedH.
    // Without that, the result would equal the plain one and could not show that the options were
    // applied at all.
    const Case cases[] = {
        {"C[C@H](N)C(=O)O", "-SNon", "/SNon"},
        {"F/C=C/Cl", "-SNon -FixedH", "/SNon /FixedH"},
        {"CC(=O)[O-].[Na+]", "-FixedH", "/FixedH"},
    };
    for (const Case& c : cases)
    {
        inConfiguredSession([&] {
            const std::string input = c.input;
            int dashedLength = 0;
            int slashedLength = 0;
            // A null length pointer is accepted; the text is then taken up to its NUL.
            const std::string plain = resultText(pexalInChI(input.data(), length(input), "", nullptr));
            const std::string dashed = resultText(pexalInChI(input.data(), length(input), c.dashed, &dashedLength));
            const std::string slashed = resultText(pexalInChI(input.data(), length(input), c.slashed, &slashedLength));
            EXPECT_EQ(dashed, slashed) << c.input;
            // The reported length counts the characters of the text without the NUL.
            EXPECT_EQ(dashedLength, static_cast<int>(dashed.size()));
            EXPECT_EQ(slashedLength, dashedLength);
            EXPECT_NE(dashed, plain) << c.input;
            // With position 0, rfind only looks at the start of the text. The prefix stops before
            // the S of a standard InChI, because these options produce a non-standard one.
            EXPECT_EQ(dashed.rfind("InChI=1", 0), 0u) << dashed;
        });
    }
}

TEST(ConversionMolecule, CheckGivesTheConsistencyMessage)
{
    struct Case
    {
        const char* input;
        const char* message;
    };
    // A null message means that nothing was found, except in the C1CC row, which is handled apart
    // below. The bond count in a message is the number of neighbours drawn in the input, for
    // example five for the first carbon.
    const Case cases[] = {
        {"CCO", nullptr},
        {"c1ccccc1", nullptr},
        {"C(C)(C)(C)(C)C", "element: bad valence on C having 5 drawn bonds, charge 0, and 0 radical electrons"},
        {"O(C)(C)C", "element: bad valence on O having 3 drawn bonds, charge 0, and 0 radical electrons"},
        {"B(C)(C)(C)C", "element: bad valence on B having 4 drawn bonds, charge 0, and 0 radical electrons"},
        // A structure that cannot be read at all is a check result too, not a failure.
        {"C1CC", nullptr},
    };
    for (const Case& c : cases)
    {
        inConfiguredSession([&] {
            const std::string input = c.input;
            const char* message = pexalCheckMolecule(input.data(), length(input));
            // A bad structure is reported through the return value, so the session must record no
            // error for any row.
            EXPECT_EQ(lastError(), "") << c.input;
            // The unclosed ring must give some message. Its wording is left open, except that it
            // must not look like an internal error.
            if (std::string(c.input) == "C1CC")
            {
                ASSERT_NE(message, nullptr);
                EXPECT_EQ(std::string(message).find("INTERNAL"), std::string::npos) << message;
                return;
            }
            if (c.message == nullptr)
            {
                EXPECT_EQ(message, nullptr) << c.input << ": " << message;
            }
            else
            {
                EXPECT_EQ(resultText(message), c.message) << c.input;
            }
        });
    }
}

// Templates are checked by their expansion, which the index needs: a template without its
// base superatom is reported, a sequence and a Molfile with whole templates pass.
TEST(ConversionMolecule, CheckExpandsTemplates)
{
    struct Case
    {
        std::string input;
        const char* message;
    };
    // Returns the whole file as text. A file that cannot be opened gives an empty string, which
    // the ASSERT in the loop catches before the check is called.
    auto read = [](const char* name) {
        std::ifstream file(std::string(testData("/molfile/")) + name);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    };
    // The two V3000 files differ in their templates: the first expands completely, the second has
    // a template without the base group that the expansion needs.
    const Case cases[] = {
        {"PEPTIDE:ACDE", nullptr},
        {read("ala_gly_templates_v3000.mol"), nullptr},
        {read("templates_v3000.mol"),
         "molecule: transformTGroupToSGroup(): wrong template structure found (no base SGroup detected)"},
    };
    for (const Case& c : cases)
    {
        inConfiguredSession([&] {
            ASSERT_FALSE(c.input.empty());
            const char* message = pexalCheckMolecule(c.input.data(), length(c.input));
            EXPECT_EQ(lastError(), "");
            if (c.message == nullptr)
                EXPECT_EQ(message, nullptr) << c.input << ": " << message;
            else
                EXPECT_EQ(resultText(message), c.message) << c.input;
        });
    }
}

// A missing context is a failure of the call and not a finding about the molecule, so it goes to
// the last error and not into the returned message.
TEST(ConversionMolecule, CheckRunsTheContextGuardOutsideTheCheck)
{
    core_test_support::inNewSession([] {
        installReaders();
        // Null is also the answer for a good molecule, so a caller has to look at the last error
        // to tell the two apart.
        EXPECT_EQ(pexalCheckMolecule("CCO", 3), nullptr);
        EXPECT_EQ(lastError(), "zolta: context not set");
    });
}

// Leaves one loader flag unset at a time and expects each conversion to return null with an error
// that names the flag.
TEST(ConversionMolecule, UnsetLoaderOptionFailsEveryConversion)
{
    struct Case
    {
        const char* name;
        std::function<const char*()> convert;
    };
    // An output shared by the rows that need a length; its value does not matter because each call
    // fails.
    int size = 0;
    const Case cases[] = {
        {"Molfile", [] { return pexalMolfile("CCO", 3); }},
        {"CML", [] { return pexalCML("CCO", 3); }},
        {"SMILES", [] { return pexalSMILES("CCO", 3, 1); }},
        {"ICM", [&] { return pexalICM("CCO", 3, 0, &size); }},
        {"fingerprint", [&] { return pexalFingerprint("CCO", 3, "sim", &size); }},
        {"gross", [] { return pexalGross("CCO", 3); }},
        {"InChI", [&] { return pexalInChI("CCO", 3, "", &size); }},
        {"standardize", [] { return pexalStandardize("CCO", 3, "standardize-charges"); }},
    };
    struct Setting
    {
        const char* unset;
        const char* error;
        // Standardizing reports an unset flag with the message of the flag itself, while the other
        // conversions have their own wording for two of the three flags. For
        // ignore-stereocenter-errors both texts are the same.
        const char* standardizeError;
    };
    const Setting settings[] = {
        {"ignore-stereocenter-errors", "Nullable: \"ignore-stereocenter-errors\" variable was not set",
         "Nullable: \"ignore-stereocenter-errors\" variable was not set"},
        {"treat-x-as-pseudoatom", "zolta: treat_x_as_pseudoatom option not set",
         "Nullable: \"treat-x-as-pseudoatom\" variable was not set"},
        {"ignore-closing-bond-direction-mismatch", "zolta: ignore_closing_bond_direction_mismatch option not set",
         "Nullable: \"ignore-closing-bond-direction-mismatch\" variable was not set"},
    };
    for (const Setting& s : settings)
    {
        for (const Case& c : cases)
        {
            // Each pair of flag and conversion gets a new session, 3 * 8 = 24 in all, so the flag
            // under test has no value left from an earlier round.
            core_test_support::inNewSession([&] {
                installReaders();
                zoltaSetContext(0);
                for (const char* flag : LOADER_FLAGS)
                    if (std::string(flag) != s.unset)
                        zoltaSetConfigInt(flag, 0);
                // Gives the fingerprint row its settings, so that the unset flag is the only thing
                // that can stop it.
                zoltaSetConfigInt("FP_ORD_SIZE", ORD_SIZE);
                EXPECT_EQ(c.convert(), nullptr) << c.name;
                EXPECT_EQ(lastError(), std::string(c.name) == "standardize" ? s.standardizeError : s.error)
                    << c.name;
            });
        }
    }
}

TEST(ConversionMolecule, StandardizeWritesTheStandardizedMolfile)
{
    struct Case
    {
        const char* input;
        const char* options;
        // The Molfile is compared through the SMILES read back from it, which avoids depending on
        // its coordinates and header lines.
        const char* smilesAfter;
    };
    // With empty options the fragments stay, and only the written order of the branches changes.
    // Removing single atoms drops both ions and leaves the acid; keeping the largest fragment
    // prefers the alcohol with 7 heavy atoms to the acid with 4.
    const Case cases[] = {
        {"CC(=O)[O-].[Na+]", "", "CC([O-])=O.[Na+]"},
        {"CC(=O)O.[Na+].[Cl-]", "remove-single-atom-fragments", "CC(O)=O"},
        {"CC(=O)O.CCCCCCO", "keep-largest-fragment", "CCCCCCO"},
        // Drawn before it is written, so its E/Z reaches the Molfile.
        {"F/C=C/C(=O)[O-].[Na+]", "", "F/C=C/C([O-])=O.[Na+]"},
    };
    for (const Case& c : cases)
    {
        inConfiguredSession([&] {
            const std::string input = c.input;
            const std::string molfile = resultText(pexalStandardize(input.data(), length(input), c.options));
            // "M  END" closes the structure block of a Molfile, so finding it shows that the block
            // was written to its end.
            ASSERT_NE(molfile.find("M  END"), std::string::npos) << molfile;
            // The last argument is 0, so the order of the atoms comes from the Molfile and is not
            // canonical; the expected texts rely on that.
            EXPECT_EQ(resultText(pexalSMILES(molfile.data(), length(molfile), 0)), c.smilesAfter) << c.input;
        });
    }
}

// Counting reads the structure without the session's options, so it works where the conversions
// would report a missing context.
TEST(ConversionMolecule, AtomAndBondCountsNeedNoContext)
{
    struct Case
    {
        const char* input;
        int atoms;
        int bonds;
    };
    // Hydrogens that are only implied are not counted: CCO has 3 atoms and 2 bonds. Ions without a
    // bond give 0, so an unreadable structure needs a different answer, -1 for both counts.
    const Case cases[] = {
        {"CCO", 3, 2},
        {"c1ccccc1", 6, 6},
        {"[Na+].[Cl-]", 2, 0},
        {"C1CC", -1, -1},
    };
    for (const Case& c : cases)
    {
        core_test_support::inNewSession([&] {
            // Only the readers are installed; zoltaSetContext is not called.
            installReaders();
            const std::string input = c.input;
            EXPECT_EQ(pexalGetAtomCount(input.data(), length(input)), c.atoms) << c.input;
            EXPECT_EQ(pexalGetBondCount(input.data(), length(input)), c.bonds) << c.input;
        });
    }
}

// A structure read without coordinates is drawn before a coordinate format is written, so
// that its cis-trans bonds and stereocentres reach any reader of the text.
TEST(ConversionMolecule, CoordinateFormatsOfAnUndrawnStructureKeepItsStereo)
{
    // CC=CC has no stated geometry and has to stay that way: a drawing always puts the groups on
    // some side, so the written text must not turn this into a cis or trans bond. The two long
    // macrolides differ in the first stereocentre alone, so a drawing that inverts it would be
    // noticed.
    const char* const inputs[] = {
        "F/C=C/Cl", "F/C=C\\Cl", "CC=CC", "NC(=O)/C=C\\C(=O)[O-]", "C[C@H](N)C(=O)O", "C[C@@H](O)/C=C/C",
        "C1CCCCC/C=C/CCCCCC1", "O=C1CCCCC/C=C/CCCCCO1",
        // Macrolides with two trans ring bonds, one of them trisubstituted, and a ring C=N.
        "CC[C@@H]1OC(=O)[C@H](C)C(=O)[C@@](O)(CO)[C@H](OC)\\C=C\\[C@@H](C)CC(=C)\\C=C\\1/C",
        "CC[C@H]1OC(=O)[C@H](C)C(=O)[C@@](O)(CO)[C@H](OC)\\C=C\\[C@@H](C)CC(=C)\\C=C\\1/C",
        "C1(=O)C(C)(C)C(C)(C)C(C)C(C)OC(C)C(C)C(C)CCC\\C(=N\\1)\\SC",
    };
    struct Case
    {
        const char* name;
        std::function<const char*(const std::string&)> convert;
    };
    const Case cases[] = {
        {"Molfile", [](const std::string& s) { return pexalMolfile(s.data(), length(s)); }},
        {"CML", [](const std::string& s) { return pexalCML(s.data(), length(s)); }},
    };
    // Brings the original SMILES and the converted text to one comparable form. Drawing and format
    // drop out of the comparison, while stereocentres and double bond directions remain. It reads
    // through load and so needs the configured session.
    auto canonical = [](const std::string& text) {
        Molecule molecule;
        load(text, molecule);
        molecule.aromatize(AromaticityOptions());
        Array<char> out;
        ArrayOutput output(out);
        CanonicalSmilesSaver(output).saveMolecule(molecule);
        return std::string(out.ptr(), out.size());
    };
    inConfiguredSession([&] {
        for (const Case& c : cases)
            for (const char* smiles : inputs)
            {
                const std::string expected = canonical(smiles);
                // Here the converted text is read again, so the test covers both the drawing and
                // the way a reader derives stereo from it.
                EXPECT_EQ(canonical(resultText(c.convert(smiles))), expected) << c.name << " of " << smiles;
            }
    });
}

// Past 10,000 atoms a structure read without coordinates is written undrawn (the layout of
// so large a structure takes longer than a call should): zero coordinates, and its stereo
// in what each writer keeps without a drawing: the stereocentre in both, the cis-trans
// bond in CML only (a Molfile carries it in coordinates alone). A small one is drawn, and
// so is one of 6,000 atoms (the layout's memory is linear in the atoms).
TEST(ConversionMolecule, ALargeUndrawnStructureIsWrittenUndrawnWithItsStereo)
{
    // With the 8 atoms in front of it, the tail makes a structure of 12,008 atoms, past the limit
    // of 10,000. The medium one has 2000 * 3 = 6,000 and the small one 8 + 4 = 12.
    const std::string tail(12000, 'C');
    std::string medium;
    for (int i = 0; i < 2000; i++)
        medium += "OCC";
    const std::string large = "C[C@H](N)C(=O)O/C=C/" + tail;
    // The same structure as large but without the bond directions, which is what a reader gets
    // back from the undrawn Molfile.
    const std::string largeWithoutCisTrans = "C[C@H](N)C(=O)OC=C" + tail;
    const std::string small = "C[C@H](N)C(=O)O/C=C/CCCC";
    struct Case
    {
        const char* name;
        std::function<const char*(const std::string&)> convert;
        // Points to one of the local strings above, so the table must not outlive them.
        const std::string* largeReadBack;
    };
    const Case cases[] = {
        {"Molfile", [](const std::string& s) { return pexalMolfile(s.data(), length(s)); }, &largeWithoutCisTrans},
        {"CML", [](const std::string& s) { return pexalCML(s.data(), length(s)); }, &large},
    };
    auto canonical = [](const std::string& text) {
        Molecule molecule;
        load(text, molecule);
        molecule.aromatize(AromaticityOptions());
        Array<char> out;
        ArrayOutput output(out);
        CanonicalSmilesSaver(output).saveMolecule(molecule);
        return std::string(out.ptr(), out.size());
    };
    // Reads the text back and asks for coordinates. Zero coordinates count as none, which is how
    // an undrawn structure is recognized.
    auto drawn = [](const std::string& text) {
        Molecule molecule;
        load(text, molecule);
        return BaseMolecule::hasCoord(molecule);
    };
    inConfiguredSession([&] {
        for (const Case& c : cases)
        {
            const std::string largeText = resultText(c.convert(large));
            EXPECT_FALSE(drawn(largeText)) << c.name;
            // Compared inside EXPECT_TRUE and not with EXPECT_EQ, so a failure does not print two
            // strings of more than 12,000 characters.
            EXPECT_TRUE(canonical(largeText) == canonical(*c.largeReadBack)) << c.name;
            const std::string smallText = resultText(c.convert(small));
            EXPECT_TRUE(drawn(smallText)) << c.name;
            EXPECT_EQ(canonical(smallText), canonical(small)) << c.name;
            const std::string mediumText = resultText(c.convert(medium));
            EXPECT_TRUE(drawn(mediumText)) << c.name;
            EXPECT_EQ(canonical(mediumText), canonical(medium)) << c.name;
        }
    });
}

TEST(ConversionMolecule, LayoutsOfASessionShareItsRingDrawings)
{
    // A ring with a trans bond is drawn on the lattice: the session keeps its first drawing,
    // a repeat copies it, and both give the text of a layout without any kept drawings.
    const char* cases[] = {"C1CCCC/C=C/CCCCC1", "OC1CC/C=C/CCCCCC(C2CC/C=C/CCCCC2)CC1"};
    // Passing null in place of a memo makes this layout independent of the session's kept
    // drawings, so it can serve as the reference for both calls below.
    const Writer molfile = [](Molecule& m, Output& o) {
        layOutIfUndrawn(m, nullptr);
        MolfileSaver saver(o);
        currentSessionCore().context().setMolfileSaverOptions(saver);
        saver.saveMolecule(m);
    };
    for (const char* smiles : cases)
    {
        inConfiguredSession([&] {
            // A reference to the live memo and not a copy, so its size follows each conversion.
            const RingDrawingMemo& memo = currentSessionCore().context().ringDrawings();
            const std::string input(smiles);
            const std::string expected = written(input, molfile);
            // Taken after the reference text was made and right before the first call, so the
            // growth measured next belongs to that call alone.
            const size_t before = memo.size();
            EXPECT_EQ(resultText(pexalMolfile(input.data(), length(input))), expected) << smiles;
            const size_t kept = memo.size();
            EXPECT_GT(kept, before) << smiles;
            EXPECT_EQ(resultText(pexalMolfile(input.data(), length(input))), expected) << smiles;
            // The repeated call must find its rings in the memo: a size that grew again would mean
            // that the same ring was stored twice.
            EXPECT_EQ(memo.size(), kept) << smiles;
        });
    }
}
