// The molecule and reaction auto loaders reach the CDX readers through their slots: binary
// files behind their header, plain or base64, and CDXML texts, in auto mode and with the
// hint "cdxml".
#include <gtest/gtest.h>

#include "base/base64.h"
#include "cdx_drawings.h"
#include "cdx_loader_support.h"
#include "formats/molecule_auto_loader.h"
#include "formats/reaction_auto_loader.h"
#include "reaction/query_reaction.h"
#include <cstring>

using namespace velmor;
using namespace cdx_test;

namespace
{
    // Loads a molecule through format detection and returns its canonical SMILES, so inputs in
    // different encodings can be compared by one string. An empty hint leaves the choice of format
    // to the loader.
    std::string autoMolecule(const std::string& input, const std::string& hint)
    {
        installAutoLoaderReaders();
        // The length is passed explicitly because binary CDX contains zero bytes, and a C string
        // would end at the first of them.
        BufferScanner scanner(input.data(), static_cast<int>(input.size()));
        MoleculeAutoLoader loader(scanner);
        loader.input_format = hint;
        Molecule mol;
        loader.loadMolecule(mol);
        return cansmiles(mol);
    }

    // The reaction counterpart of autoMolecule. It always asks for a plain reaction (false), which
    // is why asReaction() can be used on the result, and why the query cases below build their
    // loader themselves.
    std::string autoReaction(const std::string& input, const std::string& hint)
    {
        installAutoLoaderReaders();
        BufferScanner scanner(input.data(), static_cast<int>(input.size()));
        ReactionAutoLoader loader(scanner);
        loader.input_format = hint;
        std::unique_ptr<BaseReaction> reaction = loader.loadReaction(false);
        return rsmiles(reaction->asReaction());
    }

    std::string base64(const std::string& bytes)
    {
        Array<char> out;
        Base64::encode(bytes.data(), static_cast<int>(bytes.size()), out);
        // The string is built from the array's own size, so it does not depend on a terminating
        // zero.
        return std::string(out.ptr(), static_cast<size_t>(out.size()));
    }
}

TEST(CdxAutoLoaders, ReadBinaryAndTextDrawings)
{
    const std::string binary = ethanolDrawing().file();
    const std::string text = readDataFile("ethanol.cdxml");
    struct Case
    {
        const char* name;
        std::string input;
        const char* hint;
    };
    // Each row carries the same ethanol drawing and must give "CCO". The "cdxml" hint has to be
    // accepted for binary input as well as for text, and base64 has to be recognised both with and
    // without the "base64::" prefix.
    const Case cases[] = {
        {"binary", binary, ""},
        {"binary with the hint", binary, "cdxml"},
        {"binary in base64", base64(binary), ""},
        {"binary in base64 with its prefix", "base64::" + base64(binary), ""},
        {"text", text, ""},
        {"text with the hint", text, "cdxml"},
        {"text with the MIME type", text, "chemical/x-cdxml"},
    };
    for (const Case& c : cases)
    {
        // A failure is labelled with the case name, since the input itself may be binary and
        // unreadable in a log.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(autoMolecule(c.input, c.hint), "CCO");
    }
}

TEST(CdxAutoLoaders, ReadReactionsInBothForms)
{
    struct Case
    {
        const char* name;
        std::string input;
        const char* hint;
    };
    // The binary rows come from the builder and the text rows from the data file, so equal results
    // also show that the two encodings describe the same reaction.
    const Case cases[] = {
        {"binary", reactionDrawing().file(), ""},
        {"binary with the hint", reactionDrawing().file(), "cdxml"},
        {"text", readDataFile("reaction.cdxml"), ""},
        {"text with the hint", readDataFile("reaction.cdxml"), "cdxml"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(autoReaction(c.input, c.hint), "C=O>>CO");
    }
}

TEST(CdxAutoLoaders, RefuseWhatTheDrawingCannotBe)
{
    // Needed here because the two query cases create their loaders directly, without the helpers
    // that install the readers.
    installAutoLoaderReaders();
    struct Case
    {
        const char* name;
        std::function<void()> load;
        const char* message;
    };
    const std::string scheme = readDataFile("reaction.cdxml");
    // Twelve signature bytes with neither the ten header bytes nor the document that
    // CdxBuilder::file() puts after them.
    const std::string shortFile = std::string("VjCD0100\x04\x03\x02\x01", 12);
    // The lambdas capture the strings above by reference, which holds because they run in the loop
    // below, within the same scope. In the row "hint without a drawing" the input is a readable
    // reaction SMILES, so the refusal comes from the hint, which rules out falling back to another
    // format.
    const Case cases[] = {
        {"reaction as a molecule", [&] { autoMolecule(scheme, ""); }, "CDXML loader: Not a molecule. Found 1 arrows."},
        {"header alone", [&] { autoMolecule(shortFile, ""); }, "CDX element: "},
        {"text query reaction",
         [&] {
             BufferScanner scanner(scheme.c_str());
             ReactionAutoLoader loader(scanner);
             loader.loadReaction(true);
         },
         "reaction auto loader: CDXML queries not supported yet"},
        {"binary query reaction",
         [&] {
             const std::string file = reactionDrawing().file();
             BufferScanner scanner(file.data(), static_cast<int>(file.size()));
             ReactionAutoLoader loader(scanner);
             loader.loadReaction(true);
         },
         "reaction auto loader: CDX queries not supported yet"},
        {"hint without a drawing", [&] { autoReaction("CC>>CCO", "cdxml"); },
         "reaction auto loader: expected 'CDXML' tag for CDXML format but not found"},
        {"bad value", [&] { autoMolecule(cdxmlPage("<fragment id=\"2\"><n id=\"x\"/></fragment>"), ""); },
         "CDXML loader: node, id: 'x' is not an object id"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string message = failureOf(c.load);
        // Only the beginning of the message is compared, so a row may give just a stable prefix:
        // "CDX element: " checks 13 characters and leaves the rest open. The full message is
        // printed on a mismatch.
        EXPECT_EQ(message.substr(0, std::strlen(c.message)), c.message) << message;
    }
}
