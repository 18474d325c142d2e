// The editor JSON reader under hostile input, the way the cartridge reads a row: through
// the format-detecting molecule loader (plain and query) and the reaction loader.
// Truncated, deeply nested, oversized and garbage documents, values of the wrong JSON type
// and references to atoms, nodes and monomers that do not exist each give the reader's
// own error (or load), never a container's or a standard library failure.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "../base/error_text.h"
#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "document/molecule_json_loader.h"
#include "document/reaction_json_loader.h"
#include "formats/molecule_auto_loader.h"
#include "formats/reaction_auto_loader.h"
#include "molecule/molecule.h"
#include "reaction/base_reaction.h"
#include "search/query_molecule.h"

using namespace velmor;
using error_text::repeated;

namespace
{
    // The content follows a comma, so it must hold at least one member and must not begin with a
    // comma itself. CARBON + R"(,"bonds":[...])" fits: the atoms come first and each further
    // member brings its own comma.
    std::string oneNode(const std::string& content)
    {
        return R"({"root":{"nodes":[{"$ref":"mol0"}]},"mol0":{"type":"molecule",)" + content + "}}";
    }

    const std::string CARBON = R"("atoms":[{"label":"C","location":[0,0,0]}])";

    // Puts the node second in the list, behind a valid one-carbon molecule, so a complaint can
    // only come from the node. The version goes straight after the opening brace and must end with
    // its own comma, as "dov_version":"2.0.0", does; left empty, it adds nothing.
    std::string withNode(const std::string& node, const std::string& version = "")
    {
        return "{" + version + R"("root":{"nodes":[{"$ref":"mol0"},)" + node + R"(]},"mol0":{"type":"molecule",)" +
               CARBON + "}}";
    }

    // The content lands inside a JSON string, so its quotes must arrive escaped: {\"blocks\":[5]}
    // is read first as a string and then as a document of its own. Plain words such as hello need
    // no escapes.
    std::string text(const std::string& content)
    {
        return withNode(R"({"type":"text","data":{"content":")" + content + R"(","position":{"x":0,"y":0}}})");
    }



    // Looks for the fragments anywhere in the message, because a loader may put its own prefix in
    // front, as "molecule auto loader: SMILES loader: " does. The empty message of a successful
    // load matches none of them.
    bool internalFailure(const std::string& message)
    {
        for (const char* text : {"NOT A TOOLKIT ERROR", "ptr reusable pool", "ptr array:", "array: ", "pool: ",
                                 "json: internal check failed"})
            if (message.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Returns the error text of one load, or an empty string when it succeeds. Loader and target
    // live inside the lambda, so each call starts from a fresh molecule and nothing carries over
    // from a refused input.
    std::string asMolecule(const std::string& input, bool query)
    {
        MoleculeJsonLoader::installAutoLoaderReader();
        return error_text::outcomeOf([&] {
            BufferScanner scanner(input.data(), static_cast<int>(input.size()));
            MoleculeAutoLoader loader(scanner);
            if (query)
            {
                QueryMolecule mol;
                loader.loadQueryMolecule(mol);
            }
            else
            {
                Molecule mol;
                loader.loadMolecule(mol);
            }
        });
    }

    std::string asReaction(const std::string& input)
    {
        ReactionJsonLoader::installAutoLoaderReader();
        return error_text::outcomeOf([&] {
            BufferScanner scanner(input.data(), static_cast<int>(input.size()));
            ReactionAutoLoader loader(scanner);
            // The reaction loader is told the format, whereas asMolecule sets no hint and leaves
            // the format to detection.
            loader.input_format = "dov";
            loader.loadReaction(false);
        });
    }

    // The input is a std::string because many inputs are put together at run time. A null message
    // means the exact text is not compared; the check for internal failures still applies.
    struct Case
    {
        const char* name;
        std::string input;
        // The molecule loader's message, in full ("" for a load).
        const char* message;
    };
}

TEST(EditorJsonHostileInput, RefusesWithItsOwnErrorOrLoads)
{
    // Where an input breaks two rules, the expected text shows which check comes first: the
    // customQuery bond is refused as a query feature before its missing atom 2 matters, and the
    // bond with type "1" fails on that type before its atoms 0 and 0 are seen as a self-bond. The
    // truncated, the 300 deep and the garbage inputs are not taken as JSON at all; detection ends
    // at the SMILES loader, which stops at the opening brace, hence its message.
    const Case cases[] = {
        // References to what is not there.
        {"bond to a missing atom", oneNode(CARBON + R"(,"bonds":[{"type":1,"atoms":[0,5]}])"),
         "molecule json loader: bond 0 refers to a non-existent atom 5"},
        {"bond to a negative atom", oneNode(CARBON + R"(,"bonds":[{"type":1,"atoms":[-3,0]}])"),
         "molecule json loader: bond 0 refers to a non-existent atom -3"},
        {"query bond to a missing atom", oneNode(CARBON + R"(,"bonds":[{"customQuery":"~","atoms":[0,2]}])"),
         "molecule json loader: customQuery is allowed only for queries"},
        {"bond of an atom to itself", oneNode(CARBON + R"(,"bonds":[{"type":1,"atoms":[0,0]}])"),
         "molecule json loader: bond 0 joins atom 0 to itself"},
        {"the same bond twice",
         oneNode(R"("atoms":[{"label":"C"},{"label":"O"}],"bonds":[{"type":1,"atoms":[0,1]},{"type":2,"atoms":[1,0]}])"),
         "molecule json loader: bond 1 joins atoms 1 and 0, which an earlier bond joins"},
        {"S-group over a missing atom", oneNode(CARBON + R"(,"sgroups":[{"type":"MUL","atoms":[3],"mul":2}])"),
         "molecule json loader: S-group atom 3 is out of range"},
        {"highlight of a missing bond", oneNode(CARBON + R"(,"highlight":[{"entityType":"bonds","items":[9]}])"),
         "molecule json loader: highlighted bond 9 is out of range"},
        {"reference to a missing node", R"({"root":{"nodes":[{"$ref":"mol7"}]}})",
         "molecule json loader: node reference 'mol7' names no member of the document"},
        {"connection to a missing atom",
         R"({"root":{"nodes":[{"$ref":"mol0"},{"$ref":"mol1"}],"connections":[{"connectionType":"single",
             "endpoint1":{"moleculeId":"mol0","atomId":"5"},"endpoint2":{"moleculeId":"mol1","atomId":"0"}}]},
             "mol0":{"type":"molecule","atoms":[{"label":"C"}]},"mol1":{"type":"molecule","atoms":[{"label":"C"}]}})",
         "molecule json loader: Invalid endpoint"},
        {"monomer of a missing template",
         R"({"root":{"nodes":[{"$ref":"monomer0"}]},"monomer0":{"type":"monomer","id":"0","seqid":1,
             "position":{"x":0,"y":0},"alias":"A","templateId":"nope"}})",
         ""},
        // Drawing objects of the wrong shape.
        {"text blocks that are no objects", text(R"({\"blocks\":[5]})"),
         "molecule json loader: SimpleTextObject: 'blocks' is not an object"},
        {"text block text that is no string", text(R"({\"blocks\":[{\"text\":5}]})"),
         "molecule json loader: SimpleTextObject: 'text' is not a string"},
        {"text whose content is no document", text("hello"), ""},
        {"text style size without a number",
         text(R"({\"blocks\":[{\"text\":\"ab\",\"inlineStyleRanges\":[{\"offset\":0,\"length\":1,)"
              R"(\"style\":\"CUSTOM_FONT_SIZE_xxpx\"}]}]})"),
         "molecule json loader: a 'text' node holds a number that does not read (stoi)"},
        {"text colour beyond its range",
         withNode(R"({"type":"text","boundingBox":{"x":0,"y":0,"width":1,"height":1},"font":{"color":"#1ffffffff"}})",
                  R"("dov_version":"2.0.0",)"),
         "molecule json loader: a 'text' node holds a number that does not read (stoul)"},
        {"text box that is no object", withNode(R"({"type":"text","boundingBox":5})", R"("dov_version":"2.0.0",)"),
         "molecule json loader: SimpleTextObject: 'boundingBox' is not an object"},
        {"image of an unknown format", withNode(R"({"type":"image","format":"image/gif","data":""})"),
         "molecule json loader: Unsupported image format: image/gif"},
        {"arrow with one point", withNode(R"({"type":"arrow","data":{"pos":[{"x":0,"y":0}]}})"),
         "molecule json loader: 'pos' of an arrow must hold two points"},
        // Values of the wrong JSON type.
        {"atoms that are no array", oneNode(R"("atoms":{"label":"C"})"),
         "molecule json loader: 'atoms' must be an array, got object"},
        {"an atom that is no object", oneNode(R"("atoms":[7])"),
         "molecule json loader: an atom must be an object, got number"},
        {"label that is no string", oneNode(R"("atoms":[{"label":6}])"),
         "molecule json loader: 'label' must be a string, got number"},
        {"location of strings", oneNode(R"("atoms":[{"label":"C","location":["a","b","c"]}])"),
         "molecule json loader: 'location' must be a number, got string"},
        {"bond atoms that are no numbers", oneNode(CARBON + R"(,"bonds":[{"type":1,"atoms":["0","1"]}])"),
         "molecule json loader: 'atoms' must be an integer, got string"},
        {"bond type that is no number", oneNode(CARBON + R"(,"bonds":[{"type":"1","atoms":[0,0]}])"),
         "molecule json loader: 'type' must be an integer, got string"},
        {"nodes that are no array", R"({"root":{"nodes":{"$ref":"mol0"}}})",
         "molecule json loader: 'nodes' must be an array, got object"},
        {"transformation flip that is no flip",
         R"({"root":{"nodes":[{"$ref":"monomer0"}]},"monomer0":{"type":"monomer","id":"0","seqid":1,
             "position":{"x":0,"y":0},"alias":"A","templateId":"A","transformation":{"flip":"Horizontal"}}})",
         "molecule json loader: Transformation: Invalid flip value: Horizontal"},
        // Truncated, nested, oversized, garbage.
        {"document cut short", oneNode(CARBON).substr(0, 50),
         "molecule auto loader: SMILES loader: invalid character within atom description: '{'"},
        {"values nested 300 deep", oneNode(CARBON + R"(,"x":)" + repeated("[", 300) + repeated("]", 300)),
         "molecule auto loader: SMILES loader: invalid character within atom description: '{'"},
        {"a chain of 20000 atoms", [] {
             // Called on the spot to build the text: atom i lies at x = i and is bonded to atom i
             // - 1, which gives 20000 atoms and 19999 bonds in one unbranched chain. Its expected
             // message is empty, so size alone must not make the plain loader refuse it.
             std::string atoms;
             std::string bonds;
             for (int i = 0; i < 20000; i++)
             {
                 atoms += std::string(i ? "," : "") + R"({"label":"C","location":[)" + std::to_string(i) + ",0,0]}";
                 // The first bond is made at i = 1, so its separating commas start at i = 2, one
                 // step later than those of the atoms.
                 if (i > 0)
                     bonds += std::string(i > 1 ? "," : "") + R"({"type":1,"atoms":[)" + std::to_string(i - 1) + "," +
                              std::to_string(i) + "]}";
             }
             return oneNode(R"("atoms":[)" + atoms + R"(],"bonds":[)" + bonds + "]");
         }(),
         ""},
        {"a label of a megabyte", oneNode(R"("atoms":[{"label":")" + std::string(1 << 20, 'Q') + R"("}])"),
         nullptr},
        {"garbage behind a brace", "{\x01\x02\xff garbage",
         "molecule auto loader: SMILES loader: invalid character within atom description: '{'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both targets must stay clear of internal failures, but only the plain one has a fixed
        // outcome: the query loader may accept what the plain one refuses, such as a customQuery
        // bond or a 'Q' label.
        for (bool query : {false, true})
        {
            const std::string message = asMolecule(c.input, query);
            // Checked apart from the exact text, so that it also covers the query runs and the
            // case whose message is null.
            EXPECT_FALSE(internalFailure(message)) << message;
            if (!query && c.message != nullptr)
            {
                EXPECT_EQ(message, c.message);
            }
        }
        // The same molecule inputs go through the reaction loader. Whether it loads or refuses
        // them is left open; only the kind of error is tested.
        const std::string reaction = asReaction(c.input);
        EXPECT_FALSE(internalFailure(reaction)) << reaction;
    }
}
