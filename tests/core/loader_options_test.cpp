// Options copied from a context into the loaders and writers before they run.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "formats/molecule_auto_loader.h"
#include "formats/molfile_saver.h"
#include "formats/reaction_auto_loader.h"
#include "formats/rxnfile_saver.h"
#include "formats/smiles_loader.h"
#include "zolta_context.h"

using namespace zolta;
using namespace velmor;

namespace
{
    // Gives each flag that the loader option copies below need the same value, so a test can
    // afterwards take away a single one.
    void setAllLoaderFlags(ZoltaContext& context, bool value)
    {
        context.treat_x_as_pseudoatom.set(value);
        context.ignore_closing_bond_direction_mismatch.set(value);
        context.ignore_stereocenter_errors.set(value);
        context.stereochemistry_bidirectional_mode.set(value);
        context.stereochemistry_detect_haworth_projection.set(value);
        context.ignore_cistrans_errors.set(value);
        context.ignore_bad_valence.set(value);
    }
}

TEST(LoaderOptions, CopiesEveryLoaderSwitch)
{
    // Both values are tried because a loader default that happened to equal one of them would pass
    // without any copying.
    for (bool value : {true, false})
    {
        ZoltaContext context(0);
        setAllLoaderFlags(context, value);

        BufferScanner scanner("C");
        MoleculeAutoLoader molecules(scanner);
        // Starting from the opposite value proves that setLoaderOptions writes the switch rather
        // than leaving it alone.
        molecules.treat_x_as_pseudoatom = !value;
        context.setLoaderOptions(molecules);
        EXPECT_EQ(molecules.treat_x_as_pseudoatom, value);
        EXPECT_EQ(molecules.ignore_closing_bond_direction_mismatch, value);
        EXPECT_EQ(molecules.stereocenters_options.ignore_errors, value);
        EXPECT_EQ(molecules.stereocenters_options.bidirectional_mode, value);
        EXPECT_EQ(molecules.stereocenters_options.detect_haworth_projection, value);
        EXPECT_EQ(molecules.ignore_cistrans_errors, value);
        EXPECT_EQ(molecules.ignore_bad_valence, value);

        BufferScanner reactionScanner("C>>C");
        ReactionAutoLoader reactions(reactionScanner);
        // The reaction and SMILES loaders have their own copy functions, so they are checked
        // separately, here on a selection of the switches.
        context.setReactionLoaderOptions(reactions);
        EXPECT_EQ(reactions.treat_x_as_pseudoatom, value);
        EXPECT_EQ(reactions.stereocenters_options.detect_haworth_projection, value);
        EXPECT_EQ(reactions.ignore_bad_valence, value);

        BufferScanner smilesScanner("C");
        SmilesLoader smiles(smilesScanner);
        context.setSmilesLoaderOptions(smiles);
        EXPECT_EQ(smiles.ignore_closing_bond_direction_mismatch, value);
        EXPECT_EQ(smiles.stereocenters_options.bidirectional_mode, value);
        EXPECT_EQ(smiles.ignore_cistrans_errors, value);
    }
}

// A missing flag has to raise an exception while options are being copied, before any text is
// loaded.
TEST(LoaderOptions, UnsetFlagFailsAtTheCopy)
{
    struct Case
    {
        std::function<void(ZoltaContext&)> unset;
        const char* message;
    };
    // The two ways of unsetting differ in the message. Assigning a fresh Nullable also replaces
    // the flag's name, giving "<Undefined>", whereas reset() keeps the name, so the error can say
    // which flag is missing.
    const Case cases[] = {
        {[](ZoltaContext& c) { c.treat_x_as_pseudoatom = Nullable<bool>(); }, "\"<Undefined>\" variable was not set"},
        {[](ZoltaContext& c) { c.reset(); }, "\"treat-x-as-pseudoatom\" variable was not set"},
    };
    for (const Case& c : cases)
    {
        ZoltaContext context(0);
        // With all flags set first, the failure can only come from what the case unsets.
        setAllLoaderFlags(context, true);
        c.unset(context);
        BufferScanner scanner("C");
        MoleculeAutoLoader loader(scanner);
        // Stays empty if nothing is thrown, and the search for a non-empty message then fails the
        // test.
        std::string failure;
        try
        {
            context.setLoaderOptions(loader);
        }
        catch (const Exception& e)
        {
            failure = e.message();
        }
        EXPECT_NE(failure.find(c.message), std::string::npos) << failure;
    }
}

// The same missing flag that stops setLoaderOptions must not stop the SMILES variant. Making that
// variant read the pseudoatom flag would break callers that never set it.
TEST(LoaderOptions, SmilesLoaderDoesNotNeedThePseudoatomFlag)
{
    ZoltaContext context(0);
    setAllLoaderFlags(context, true);
    context.treat_x_as_pseudoatom = Nullable<bool>();
    BufferScanner scanner("C");
    SmilesLoader loader(scanner);
    EXPECT_NO_THROW(context.setSmilesLoaderOptions(loader));
}

TEST(LoaderOptions, WritersTakeModeAndDateFromWhetherTheFlagWasSet)
{
    struct Case
    {
        int mode;
        int dateFlag; // -1 never set
        bool omitDate;
    };
    // Omitting the date depends on whether the flag was ever set, not on its value: unset gives
    // true, while both 0 and 1 give false.
    const Case cases[] = {
        {0, -1, true},
        {1, 0, false},
        {2, 1, false},
    };
    for (const Case& c : cases)
    {
        ZoltaContext context(0);
        context.ct_format_mode = c.mode;
        // A dateFlag of -1 skips the assignment, which leaves the flag in its unset state.
        if (c.dateFlag >= 0)
            context.ct_format_save_date.set(c.dateFlag != 0);
        // The savers need an output to be constructed, but nothing is written; only their option
        // fields are inspected.
        Array<char> buffer;
        ArrayOutput output(buffer);
        MolfileSaver molfile(output);
        context.setMolfileSaverOptions(molfile);
        EXPECT_EQ(molfile.format_mode, c.mode);
        EXPECT_EQ(molfile.omit_date, c.omitDate);
        RxnfileSaver rxnfile(output);
        context.setRxnfileSaverOptions(rxnfile);
        EXPECT_EQ(rxnfile.mode, c.mode);
        EXPECT_EQ(rxnfile.omit_date, c.omitDate);
    }
}
