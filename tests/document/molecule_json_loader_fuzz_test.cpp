// Robustness: every prefix of a few editor JSON documents and thousands of random byte
// changes (fixed seed) load or fail with the toolkit's own errors, as plain molecules and
// as queries; nothing crashes and no other exception escapes.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "json_loader_test_support.h"

using namespace velmor;
using namespace json_loader_test;

namespace
{
    // The three documents cover different ground: R-groups, haptic bonds and S-groups; query atoms
    // and bonds; and drawing objects such as arrows, texts and images. The static is built on the
    // first call, and later calls return the same strings.
    const std::vector<std::string>& seeds()
    {
        static const std::vector<std::string> documents = {
            R"({"root":{"nodes":[{"$ref":"mol0"},{"$ref":"mol1"},{"$ref":"rg1"}],"connections":[
                {"type":"haptic","endpoint1":{"moleculeId":"mol0","attachmentGroupId":"0"},
                 "endpoint2":{"moleculeId":"mol1","atomId":"0"}}]},
              "mol0":{"type":"molecule","atoms":[{"label":"C","location":[0,0,0]},{"label":"C","location":[1,0,0]},
                {"label":"C","location":[0.5,0.8,0]},{"type":"rg-label","$refs":["rg-1"],"location":[2,0,0],
                 "attachmentOrder":[{"attachmentAtom":1,"attachmentId":0}]}],
                "bonds":[{"type":1,"atoms":[0,1],"stereo":1},{"type":2,"atoms":[1,2]},{"type":1,"atoms":[2,0]},
                 {"type":1,"atoms":[1,3]}],
                "attachmentGroups":[{"id":"0","atoms":[0,1,2]}],
                "sgroups":[{"type":"MUL","atoms":[2],"mul":2},{"type":"DAT","atoms":[0],"fieldName":"n","x":1}],
                "highlight":[{"entityType":"atoms","items":[0]}],"properties":[{"key":"k","value":"v"}],
                "stereoFlagPosition":{"x":1,"y":2}},
              "mol1":{"type":"molecule","atoms":[{"label":"Fe","charge":2,"stereoLabel":"or1"}]},
              "rg1":{"type":"rgroup","rlogic":{"range":"1-3,>5","ifthen":0},"fragments":[{"atoms":[{"label":"O"}]}]}})",
            R"({"root":{"nodes":[{"$ref":"mol0"}]},"mol0":{"type":"molecule","atoms":[
                {"label":"A","charge":1,"ringBondCount":-2,"substitutionCount":2,"hCount":3},
                {"type":"atom-list","elements":["N","O","Pol"],"notList":true,"unsaturatedAtom":true},
                {"label":"C","queryProperties":{"aromaticity":"aromatic","ringSize":6,"chirality":"clockwise"}},
                {"label":"C","queryProperties":{"customQuery":"[#6;R2]"},"implicitHCount":1}],
                "bonds":[{"type":5,"atoms":[0,1],"topology":1},{"customQuery":"~","atoms":[1,2]},
                 {"type":8,"atoms":[2,3],"stereo":3}],
                "sgroups":[{"type":"queryComponent","atoms":[0,1]},
                 {"type":"SUP","atoms":[3],"name":"X","attachmentPoints":[{"attachmentAtom":3,"leavingAtom":2}]},
                 {"type":"COP","atoms":[0],"subtype":"ALT","connectivity":"EU"}]}})",
            R"({"dov_version":"2.0.0","root":{"nodes":[{"$ref":"mol0"},{"$ref":"mol1"},
                {"type":"arrow","data":{"mode":"failed","pos":[{"x":0,"y":0},{"x":1,"y":0}]}},
                {"type":"plus","location":[1,2,0]},{"type":"simpleObject","data":{"mode":"line","pos":[{},{"x":1}]}},
                {"type":"text","data":{"content":"{\"blocks\":[{\"text\":\"ab\",\"inlineStyleRanges\":[{\"offset\":0,\"length\":1,\"style\":\"BOLD\"}]}]}",
                  "position":{"x":1,"y":2},"pos":[{"x":1,"y":2},{"x":1,"y":0},{"x":4,"y":0},{"x":4,"y":2}]}},
                {"type":"text","boundingBox":{"x":0,"y":2,"width":3,"height":2},"font":{"size":12,"color":"#00ff00"},
                  "paragraphs":[{"alignment":"center","parts":[{"text":"ab","bold":true},{"text":"c"}],"lineStarts":[0]}]},
                {"type":"image","format":"image/svg+xml","boundingBox":{"x":0,"y":10,"width":5,"height":10},"data":"PHN2Zy8+"},
                {"type":"multi-tailed-arrow","data":{"head":{"position":{"x":5,"y":0}},
                  "spine":{"pos":[{"x":4,"y":1},{"x":4,"y":-1}]},"tails":{"pos":[{"x":3,"y":1},{"x":3,"y":-1}]}}}],
              "annotation":{"extended":{"a":[1,{"b":null}]}},
              "connections":[{"connectionType":"single","annotation":{"text":"t"},
                "endpoint1":{"moleculeId":"mol0","atomId":"0"},"endpoint2":{"moleculeId":"mol1","atomId":"0"}}]},
              "mol0":{"type":"molecule","atoms":[{"label":"O","location":[0,0,0]}]},
              "mol1":{"type":"molecule","atoms":[{"label":"N","location":[1,0,0]}]}})",
        };
        return documents;
    }

    // Loads one text twice, each time into a new molecule, so a half-finished load cannot
    // influence the next one. Only the toolkit's exception type is swallowed; a standard library
    // exception would leave this function and fail the test.
    void loadBoth(const std::string& json)
    {
        for (bool query : {false, true})
        {
            Options o;
            o.query = query;
            // The third seed holds arrow nodes, so arrows are allowed for all loads here.
            o.allowArrows = true;
            try
            {
                if (query)
                {
                    QueryMolecule mol;
                    load(json, mol, o);
                }
                else
                {
                    Molecule mol;
                    load(json, mol, o);
                }
            }
            catch (Exception&)
            {
                // Refusing the input with the toolkit's own error is the expected outcome.
            }
        }
    }
}

TEST(MoleculeJsonLoaderFuzz, SeedsLoad)
{
    for (const std::string& seed : seeds())
    {
        // A query molecule is the target because the second seed uses query-only features, such as
        // an atom list, that a plain molecule refuses. This test supports the two below: if a seed
        // were itself refused, its altered copies would tend to stop at the same error and leave
        // the later reading steps untested.
        QueryMolecule query;
        Options o;
        o.query = true;
        o.allowArrows = true;
        EXPECT_NO_THROW(load(seed, query, o));
    }
}

TEST(MoleculeJsonLoaderFuzz, TruncatedDocumentsEndInErrorsOnly)
{
    for (const std::string& seed : seeds())
    {
        // Lengths run from 0 to one less than the full size, so the blank text is included and the
        // complete document is left to SeedsLoad.
        for (size_t length = 0; length < seed.size(); length++)
            loadBoth(seed.substr(0, length));
    }
}

TEST(MoleculeJsonLoaderFuzz, MutatedDocumentsEndInErrorsOnly)
{
    // The generator is shared by all seeds, so changing a seed, the round count or the order of
    // draws also changes the texts that follow. The engine's sequence is fixed by the C++ standard
    // but the distributions are not, so a failing text may differ between standard libraries.
    std::mt19937 random(42);
    const char alphabet[] = "{}[]\",:0123456789-+.eE truefalsnul\\abcdxyz";
    for (const std::string& seed : seeds())
    {
        std::uniform_int_distribution<size_t> position(0, seed.size() - 1);
        // The array size counts the closing zero character, so the last usable index is the size
        // minus 2. For "ab" the size is 3 and the last index is 1. This keeps zero bytes out of
        // the altered texts.
        std::uniform_int_distribution<size_t> symbol(0, sizeof(alphabet) - 2);
        std::uniform_int_distribution<int> edits(1, 4);
        for (int round = 0; round < 1500; round++)
        {
            // Each round starts again from the unchanged seed, so a text is at most four edits
            // away from it.
            std::string text = seed;
            for (int k = edits(random); k > 0; k--)
            {
                // The position was drawn for the length of the seed, but earlier edits may have
                // shortened the text. After one erase in a seed of 1000 characters, a drawn 999
                // wraps to 0 instead of pointing past the end. With at most four edits the text
                // cannot become empty, so the remainder is defined.
                const size_t at = position(random) % text.size();
                // One of three edits with about equal chance: replace a character, erase one, or
                // insert one. A replacement may draw the character already there and change
                // nothing.
                switch (random() % 3)
                {
                case 0:
                    text[at] = alphabet[symbol(random)];
                    break;
                case 1:
                    text.erase(at, 1);
                    break;
                default:
                    text.insert(at, 1, alphabet[symbol(random)]);
                    break;
                }
            }
            loadBoth(text);
        }
    }
}
