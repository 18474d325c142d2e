// Reaction conversions and the reaction check through the C API: each output is the one
// its toolkit writer gives for the reaction read with the session's options.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "formats/canonical_smiles_saver.h"
#include "formats/cml_reaction_saver.h"
#include "formats/reaction_auto_loader.h"
#include "formats/reaction_smiles_saver.h"
#include "formats/rxnfile_saver.h"
#include "formats/ycr_saver.h"
#include "molecule/molecule.h"
#include "output_layout.h"
#include "reaction/reaction.h"
#include "reaction_search_session.h"
#include "session_registry.h"
#include "zolta_context.h"
#include "zolta_core.h"
#include "../base/test_data.h"

using namespace reaction_search_session;
using namespace velmor;
using namespace zolta;

namespace
{
    // Checks each reaction call of the C API against a reference, which is either a text fixed in
    // the test or what the toolkit's own writer gives for the same input. The reference path runs
    // through written, which loads the input and hands the reaction to a writer callback. Loading
    // takes its options from the current session, so a reference must be built inside the same
    // session body as the call it is compared with. Tests of missing settings start from a bare
    // new session instead and set up just what the expected error needs.
    std::string fixtureText(const char* name)
    {
        std::ifstream in(std::string(testData("")) + "/reaction/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void load(const std::string& text, Reaction& reaction)
    {
        BufferScanner scanner(text.data(), length(text));
        ReactionAutoLoader loader(scanner);
        // The options come from the session of the calling thread and must be set before
        // loadReaction, which parses under them. Outside a session body the reference would be
        // read under other options than the conversion.
        currentSessionCore().context().setReactionLoaderOptions(loader);
        loader.loadReaction(reaction);
    }

    using Writer = std::function<void(Reaction&, Output&)>;

    // Loads the input afresh on each call, so a writer may change the reaction, for instance by
    // laying it out, without affecting another comparison. The result is built from pointer and
    // size, which keeps zero bytes of a binary form.
    std::string written(const std::string& input, const Writer& writer)
    {
        Reaction reaction;
        load(input, reaction);
        Array<char> text;
        ArrayOutput output(text);
        writer(reaction, output);
        return std::string(text.ptr(), text.size());
    }

    // A Rxnfile with 2D coordinates, written once by the toolkit.
    std::string rxnfileWithCoordinates(const std::string& smiles)
    {
        Reaction reaction;
        load(smiles, reaction);
        for (int i = reaction.begin(); i < reaction.end(); i = reaction.next(i))
        {
            Molecule& molecule = reaction.getMolecule(i);
            // Atoms zigzag along x, and each molecule is shifted by 4 per index: atom 1 of
            // molecule 1 lands at (5, 1). Molecules of up to four atoms numbered from 0 therefore
            // do not overlap; larger ones would.
            for (int atom = molecule.vertexBegin(); atom < molecule.vertexEnd(); atom = molecule.vertexNext(atom))
                molecule.setAtomXyz(atom, static_cast<float>(atom + 4 * i), static_cast<float>(atom % 2), 0.f);
        }
        Array<char> text;
        ArrayOutput output(text);
        RxnfileSaver saver(output);
        saver.saveReaction(reaction);
        return std::string(text.ptr(), text.size());
    }

    // Each line of the list is one reaction, while the two fixture files are added whole as
    // multi-line strings. The same load has to read both kinds.
    std::vector<std::string> inputs()
    {
        std::vector<std::string> all = readLines(std::string(testData("")) + "/core/reactions.rsmi");
        all.push_back(fixtureText("oxidation_v2000.rxn"));
        all.push_back(fixtureText("stereo_v3000.rxn"));
        return all;
    }
}

TEST(ConversionReaction, TextConversionsAreTheirWritersOutput)
{
    // Pairs an API call with the writer that must reproduce its output from the same input string.
    struct Case
    {
        const char* name;
        std::function<const char*(const std::string&)> convert;
        Writer writer;
    };
    const Case cases[] = {
        {"Rxnfile", [](const std::string& s) { return tovanRxnfile(s.data(), length(s)); },
         [](Reaction& r, Output& o) {
             // The reference needs the same layout step as the conversion: for a SMILES input,
             // which carries no coordinates, the two texts would otherwise differ.
             layOutIfUndrawn(r, nullptr);
             RxnfileSaver saver(o);
             // Session options such as the format mode change the Rxnfile text, so the reference
             // saver has to take them too. The CML and SMILES references use their savers as
             // constructed.
             currentSessionCore().context().setRxnfileSaverOptions(saver);
             saver.saveReaction(r);
         }},
        {"CML", [](const std::string& s) { return tovanRCML(s.data(), length(s)); },
         [](Reaction& r, Output& o) {
             layOutIfUndrawn(r, nullptr);
             ReactionCmlSaver(o).saveReaction(r);
         }},
        {"reaction SMILES", [](const std::string& s) { return tovanRSMILES(s.data(), length(s)); },
         [](Reaction& r, Output& o) { RSmilesSaver(o).saveReaction(r); }},
    };
    const std::vector<std::string> all = inputs();
    for (const Case& c : cases)
    {
        // One session body runs through the whole input list, so state left behind by one
        // conversion would show as a mismatch on a later input.
        inConfiguredSession([&] {
            for (const std::string& input : all)
                EXPECT_EQ(resultText(c.convert(input)), written(input, c.writer)) << c.name << " of " << input;
        });
    }
}

TEST(ConversionReaction, KnownOutputs)
{
    struct Case
    {
        std::function<const char*()> convert;
        const char* expected;
    };
    // The outputs equal the inputs, covering a plain reaction, atom map numbers and an agent
    // between the arrows. The number after each text is its exact character count, so it must
    // change along with the text.
    const Case cases[] = {
        {[] { return tovanRSMILES("OCC>>O=CC", 9); }, "OCC>>O=CC"},
        {[] { return tovanRSMILES("[CH3:1][OH:2]>>[CH2:1]=[O:2]", 28); }, "[CH3:1][OH:2]>>[CH2:1]=[O:2]"},
        {[] { return tovanRSMILES("CC>[Pt]>C=C", 11); }, "CC>[Pt]>C=C"},
    };
    for (const Case& c : cases)
        inConfiguredSession([&] { EXPECT_EQ(resultText(c.convert()), c.expected); });
}

TEST(ConversionReaction, RxnfileFollowsTheFormatMode)
{
    struct Case
    {
        const char* mode;
        const char* header;
    };
    // The line break in the first header matters: "$RXN" alone would also match the start of a
    // V3000 file.
    const Case cases[] = {{"2000", "$RXN\n"}, {"3000", "$RXN V3000"}};
    for (const Case& c : cases)
    {
        inConfiguredSession([&] {
            // The length 4 fits both mode strings; a mode of another length needs its own value
            // here. If the setting is refused, the assertion leaves this body before the header is
            // checked under the wrong mode.
            ASSERT_EQ(zoltaSetConfigBin("ct-format-mode", c.mode, 4), 1) << lastError();
            // Searching backwards from position 0 can match only at 0, so this is a test for a
            // prefix, and a missing header gives npos.
            EXPECT_EQ(resultText(tovanRxnfile("CCO>>CC=O", 9)).rfind(c.header, 0), 0u) << c.mode;
        });
    }
}

TEST(ConversionReaction, SerializedFormNeedsCoordinatesOnlyWhenAsked)
{
    struct Case
    {
        bool rxnfile;
        int saveXyz;
        bool succeeds;
    };
    // Only SMILES input combined with a request for coordinates fails; unlike the Rxnfile
    // conversion, this call does not draw the reaction first.
    const Case cases[] = {
        {false, 0, true},
        {false, 1, false},
        {true, 0, true},
        {true, 1, true},
    };
    for (const Case& c : cases)
    {
        inConfiguredSession([&] {
            // Must be built inside the session body, because rxnfileWithCoordinates loads its
            // SMILES with the session's options.
            const std::string input = c.rxnfile ? rxnfileWithCoordinates("CCO>>CC=O") : std::string("CCO>>CC=O");
            int size = -1;
            const char* bytes = tovanICR(input.data(), length(input), c.saveXyz, &size);
            if (!c.succeeds)
            {
                EXPECT_EQ(bytes, nullptr);
                EXPECT_EQ(lastError(), "zolta: reaction has no XYZ");
                // Leaves only the lambda; the loop goes on with the next case.
                return;
            }
            ASSERT_NE(bytes, nullptr) << lastError();
            const std::string expected = written(input, [&](Reaction& r, Output& o) {
                YcrSaver saver(o);
                // Must follow the flag given to the call, or the reference would hold a different
                // set of data.
                saver.write_coordinates = c.saveXyz != 0;
                saver.saveReaction(r);
            });
            EXPECT_EQ(std::string(bytes, size), expected);
            // The comparison above would still pass if call and saver changed their format
            // together; this pins the leading bytes independently.
            EXPECT_EQ(std::string(bytes, 3), "YR2");
        });
    }
}

TEST(ConversionReaction, FingerprintTypesFillTheirParts)
{
    // Reactants' extra + ordinary part, products' part, then the two similarity parts.
    const int sub = 3 + 8 * ORD_SIZE;
    const int sim = 8 * SIM_SIZE;
    struct Case
    {
        const char* type;
        bool subParts;
        bool simParts;
    };
    // A null type has to fill the same parts as "sim". Both flags are checked in each row, so a
    // part that was not asked for must stay zero.
    const Case cases[] = {
        {"full", true, true},
        {"sim", false, true},
        {nullptr, false, true},
        {"sub", true, false},
    };
    for (const Case& c : cases)
    {
        inConfiguredSession([&] {
            int size = 0;
            const char* bytes = tovanFingerprint("Oc1ccccc1C(=O)O.CO>>COC(=O)c1ccccc1O", 36, c.type, &size);
            ASSERT_NE(bytes, nullptr) << lastError();
            // This equals 2 * sub + 2 * sim, the two 3-byte extras giving the 6. It is an
            // assertion because the offsets read below rely on the buffer being that long.
            ASSERT_EQ(size, 16 * (ORD_SIZE + SIM_SIZE) + 6);
            // One nonzero byte is enough to count as filled, so this shows which parts are written
            // but not that their bits are right.
            auto filled = [&](int offset, int count) {
                for (int i = offset; i < offset + count; i++)
                    if (bytes[i] != 0)
                        return true;
                return false;
            };
            const char* type = c.type == nullptr ? "(null)" : c.type;
            EXPECT_EQ(filled(0, sub), c.subParts) << type;
            EXPECT_EQ(filled(sub, sub), c.subParts) << type;
            EXPECT_EQ(filled(2 * sub, sim), c.simParts) << type;
            EXPECT_EQ(filled(2 * sub + sim, sim), c.simParts) << type;
        });
    }
}

TEST(ConversionReaction, FingerprintFailures)
{
    inConfiguredSession([] {
        int size = 0;
        EXPECT_EQ(tovanFingerprint("CCO>>CC=O", 9, "sub-tau", &size), nullptr);
        EXPECT_EQ(lastError(), "fingerprint builder: unknown molecule fingerprint type: sub-tau");
    });
    // A bare session gets its context and loader flags by hand, so that the call reaches the
    // fingerprint settings, which nothing here has set.
    core_test_support::inNewSession([] {
        installReaders();
        zoltaSetContext(0);
        // Even a value of 0 counts as set. An unset option can raise an error of its own, as the
        // context guard test shows, and would hide the one expected here.
        for (const char* flag : LOADER_FLAGS)
            zoltaSetConfigInt(flag, 0);
        int size = 0;
        EXPECT_EQ(tovanFingerprint("CCO>>CC=O", 9, "full", &size), nullptr);
        EXPECT_EQ(lastError(), "zolta: Fingerprint settings not ready");
    });
}

TEST(ConversionReaction, CheckGivesTheConsistencyMessage)
{
    struct Case
    {
        const char* input;
        const char* message;
    };
    // The faults sit on different sides of the arrow: a carbon with five neighbours among the
    // reactants, an oxygen with three among the products. A null message stands for a consistent
    // reaction.
    const Case cases[] = {
        {"CCO>>CC=O", nullptr},
        {"C(C)(C)(C)(C)C>>CC", "element: bad valence on C having 5 drawn bonds, charge 0, and 0 radical electrons"},
        {"CC>>O(C)(C)C", "element: bad valence on O having 3 drawn bonds, charge 0, and 0 radical electrons"},
    };
    for (const Case& c : cases)
    {
        inConfiguredSession([&] {
            const std::string input = c.input;
            const char* message = tovanCheckReaction(input.data(), length(input));
            // A failed check is a result and not an error of the call, so the session's error text
            // stays empty in every row.
            EXPECT_EQ(lastError(), "") << c.input;
            if (c.message == nullptr)
            {
                // The message is streamed only when the expectation fails, that is, when it is not
                // null.
                EXPECT_EQ(message, nullptr) << c.input << ": " << message;
            }
            else
            {
                EXPECT_EQ(resultText(message), c.message) << c.input;
            }
        });
    }
}

TEST(ConversionReaction, CheckReportsTheContextGuardAsItsResult)
{
    struct Case
    {
        bool bindContext;
        const char* message;
    };
    // The rows fix the order of the guards: the missing context is reported first, and only once
    // it is bound does the unset option show.
    const Case cases[] = {
        {false, "zolta: context not set INTERNAL ERROR"},
        {true, "zolta: treat_x_as_pseudoatom option not set INTERNAL ERROR"},
    };
    for (const Case& c : cases)
    {
        core_test_support::inNewSession([&] {
            installReaders();
            if (c.bindContext)
                zoltaSetContext(0);
            EXPECT_EQ(resultText(tovanCheckReaction("CC>>CC", 6)), c.message);
            EXPECT_EQ(lastError(), "");
        });
    }
}

TEST(ConversionReaction, UnreadableInputFailsEveryConversion)
{
    struct Case
    {
        const char* name;
        std::function<const char*()> convert;
    };
    // Two of the lambdas hold a reference to this variable, so it must be declared before the
    // table and outlive it.
    int size = 0;
    // Ring bond 1 is opened in "C1CC" and never closed, so the input fails while it is being read,
    // before any writer is involved.
    const Case cases[] = {
        {"Rxnfile", [] { return tovanRxnfile("C1CC>>C", 7); }},
        {"CML", [] { return tovanRCML("C1CC>>C", 7); }},
        {"reaction SMILES", [] { return tovanRSMILES("C1CC>>C", 7); }},
        {"ICR", [&] { return tovanICR("C1CC>>C", 7, 0, &size); }},
        {"fingerprint", [&] { return tovanFingerprint("C1CC>>C", 7, "sim", &size); }},
    };
    for (const Case& c : cases)
    {
        inConfiguredSession([&] {
            EXPECT_EQ(c.convert(), nullptr) << c.name;
            EXPECT_FALSE(lastError().empty()) << c.name;
            // The next call starts with an empty error text.
            EXPECT_NE(tovanRSMILES("C>>C", 4), nullptr);
            EXPECT_EQ(lastError(), "");
        });
    }
}

// A reaction read without coordinates is drawn before a coordinate format is written, so
// that the cis-trans bonds and stereocentres of its molecules reach any reader of the text.
TEST(ConversionReaction, CoordinateFormatsOfAnUndrawnReactionKeepItsStereo)
{
    // Holds a trans and a cis double bond, one stereocentre, and a double bond without marks whose
    // unspecified geometry must also survive the drawing.
    const std::string input = "F/C=C/Cl.C[C@H](N)C(=O)O>>F/C=C\\Cl.CC=CC";
    struct Case
    {
        const char* name;
        std::function<const char*(const std::string&)> convert;
    };
    const Case cases[] = {
        {"Rxnfile", [](const std::string& s) { return tovanRxnfile(s.data(), length(s)); }},
        {"CML", [](const std::string& s) { return tovanRCML(s.data(), length(s)); }},
    };
    // Canonical SMILES make the comparison independent of atom numbering, but the molecules must
    // still come back in the same order.
    auto canonicalMolecules = [](const std::string& text) {
        Reaction reaction;
        load(text, reaction);
        std::vector<std::string> all;
        for (int i = reaction.begin(); i < reaction.end(); i = reaction.next(i))
        {
            Molecule& molecule = reaction.getMolecule(i);
            Array<char> out;
            ArrayOutput output(out);
            CanonicalSmilesSaver(output).saveMolecule(molecule);
            all.emplace_back(out.ptr(), out.size());
        }
        return all;
    };
    inConfiguredSession([&] {
        const std::vector<std::string> expected = canonicalMolecules(input);
        for (const Case& c : cases)
            EXPECT_EQ(canonicalMolecules(resultText(c.convert(input))), expected) << c.name;
    });
}
