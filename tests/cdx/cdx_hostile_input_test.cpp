// The CDX and CDXML loaders under hostile input: truncated, deeply nested, oversized and
// garbage drawings, and values of the wrong kind, each give the loader's or the reader's
// own error, naming the object and the property where there is one, or load; never a
// standard library or container failure, a crash or an unbounded run. Each input goes
// through the molecule and reaction loaders, called directly and through the format
// detecting loaders that the cartridge reads with.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cdx_builder.h"
#include "cdx_loader_support.h"
#include "formats/molecule_auto_loader.h"
#include "formats/reaction_auto_loader.h"
#include "molecule/molecule.h"
#include "reaction/reaction.h"

using namespace velmor;
using namespace cdx_test;

namespace
{
    // Every way in: "" or the fault of the first that fails to refuse cleanly.
    std::string faultOfAnyLoader(const std::string& input, bool binary)
    {
        // The two auto loaders below reach the CDX readers through slots that must be filled
        // before they run. The helper fills them behind a static flag, so calling it for each
        // input costs nothing after the first time.
        installAutoLoaderReaders();
        // The format detectors want a whole CDX file.
        const std::string file = binary ? std::string("VjCD0100\x04\x03\x02\x01", 12) + std::string(10, '\0') + input
                                        : input;
        // The direct loads get the input as it stands, while the auto loads get it, when binary,
        // behind a header of 12 + 10 = 22 bytes, by which the format is detected. Each lambda
        // makes its own target object, so what a refused load leaves half filled cannot reach the
        // next one.
        const std::function<void()> loads[] = {
            [&] {
                Molecule mol;
                loadMolecule(input, binary, mol, true);
            },
            [&] {
                Reaction reaction;
                loadReaction(input, binary, reaction);
            },
            [&] {
                // The length comes from the string and not from a terminator, so zero bytes inside
                // garbage or binary input stay part of what is read.
                BufferScanner scanner(file.data(), static_cast<int>(file.size()));
                MoleculeAutoLoader loader(scanner);
                Molecule mol;
                loader.loadMolecule(mol);
            },
            [&] {
                BufferScanner scanner(file.data(), static_cast<int>(file.size()));
                ReactionAutoLoader loader(scanner);
                loader.loadReaction(false);
            },
        };
        // The loop stops at the first fault, so the loaders after it are not tried on that input
        // until the fault is gone.
        for (const auto& load : loads)
        {
            // An empty result stands for a clean load as well as for a proper refusal. Which of
            // the two an input must give is checked separately, through the message in its table
            // row.
            const std::string fault = refusalFault(load);
            if (!fault.empty())
                return fault;
        }
        return "";
    }

    // Both arguments are attribute text spliced into the tags. The node text goes to node 3 alone,
    // and the bond text has to bring its own B and E, since the bond is written with nothing but
    // its id. The ids 3, 4 and 5 are the ones that the expected messages name.
    std::string twoNodes(const std::string& node, const std::string& bond)
    {
        return cdxmlPage("<fragment id=\"2\"><n id=\"3\" p=\"0 0\" " + node + "/><n id=\"4\" p=\"14 0\"/><b id=\"5\" " +
                         bond + "/></fragment>");
    }

    // Writes open depth times, then inside, then close depth times, so the tags balance when the
    // two match. Depth 2 with "<group>" gives "<group><group></group></group>". The text of each
    // level is the same, so an id in it is repeated at every level.
    std::string nested(const std::string& open, const std::string& close, int depth, const std::string& inside = "")
    {
        std::string text;
        for (int i = 0; i < depth; i++)
            text += open;
        text += inside;
        for (int i = 0; i < depth; i++)
            text += close;
        return text;
    }

    // A binary document whose page holds objects nested depth deep.
    std::string deepBinary(int depth)
    {
        // Group ids count up from 10, clear of the page's id 1. The innermost group lies depth + 1
        // levels below the root object: 99 groups put it at level 100, which still loads, and 100
        // groups put it at 101, which is refused as deeper than 100.
        CdxBuilder d;
        d.begin("CDXML", 0).begin("page", 1);
        for (int i = 0; i < depth; i++)
            d.begin("group", static_cast<uint32_t>(10 + i));
        for (int i = 0; i < depth; i++)
            d.end();
        d.end().end();
        return d.document();
    }

    // The callback runs while bond 5 is still open, so the properties it adds belong to the bond
    // and follow B and E. An empty callback leaves a plain bond. Node and bond ids match those of
    // twoNodes, so messages from both forms name the same objects.
    std::string binaryBond(const std::function<void(CdxBuilder&)>& bond)
    {
        CdxBuilder d;
        d.begin("CDXML", 0).begin("page", 1).begin("fragment", 2);
        d.begin("n", 3).point("p", 0, 0).end().begin("n", 4).point("p", 14, 0).end();
        d.begin("b", 5).u32("B", 3).u32("E", 4);
        bond(d);
        d.end().end().end().end();
        return d.document();
    }

    // The bytes depend on nothing but size and seed, so a failing garbage case can be run again
    // exactly.
    std::string garbage(size_t size, uint32_t seed)
    {
        std::string bytes(size, '\0');
        for (char& c : bytes)
        {
            // The unsigned product wraps modulo 2^32, which is well defined and is the generator's
            // modulus. The top byte is taken because the low bits of such a sequence repeat after
            // short periods.
            seed = seed * 1664525u + 1013904223u;
            c = static_cast<char>(seed >> 24);
        }
        return bytes;
    }

    // A null message means that the wording is not pinned down and that a clean load or any proper
    // refusal will do. Binary inputs are given without the file header, which faultOfAnyLoader
    // adds where it is needed. The anonymous namespace keeps this type apart from the different
    // Case of the property value tests.
    struct Case
    {
        const char* name;
        std::string input;
        bool binary;
        // The molecule loader's message ("" for a load), compared in full.
        const char* message;
    };
}

TEST(CdxHostileInput, RefusesWithItsOwnErrorOrLoads)
{
    // Nodes take the ids 10 to 20009 and bonds 100001 to 119999, so the two ranges do not meet.
    // Bond i joins nodes 9 + i and 10 + i: the first joins 10 and 11, the last 20008 and 20009.
    // Node positions are 14 apart along x.
    const std::string chain = [] {
        std::string text = "<fragment id=\"1\">";
        for (int i = 0; i < 20000; i++)
            text += "<n id=\"" + std::to_string(10 + i) + "\" p=\"" + std::to_string(i * 14) + " 0\"/>";
        for (int i = 1; i < 20000; i++)
            text += "<b id=\"" + std::to_string(100000 + i) + "\" B=\"" + std::to_string(9 + i) + "\" E=\"" +
                    std::to_string(10 + i) + "\"/>";
        return text + "</fragment>";
    }();
    // The two rows that call replace build the same text twice, once to edit and once to find the
    // offset. The lengths 6 and 7 are those of id="3" and p="0 0", so they must change with the
    // text that twoNodes writes.
    const Case cases[] = {
        // Values of the wrong kind, named by object and property.
        {"bond order that is no order", twoNodes("", "B=\"3\" E=\"4\" Order=\"x\""), false,
         "CDXML loader: bond 5, Order: 'x' is not a bond order"},
        {"bond end naming no node", twoNodes("", "B=\"3\" E=\"9\""), false,
         "CDXML loader: bond 5, E: 9 names no node of the drawing"},
        {"bond end with a tail", twoNodes("", "B=\"3x\" E=\"4\""), false,
         "CDXML loader: bond 5, B: '3x' is not an object id"},
        {"node id that is no number", twoNodes("", "B=\"3\" E=\"4\"").replace(
                                          twoNodes("", "B=\"3\" E=\"4\"").find("id=\"3\""), 6, "id=\"x5\""),
         false, "CDXML loader: node, id: 'x5' is not an object id"},
        {"position that is no number", twoNodes("", "B=\"3\" E=\"4\"").replace(
                                           twoNodes("", "B=\"3\" E=\"4\"").find("p=\"0 0\""), 7, "p=\"0 foo\""),
         false, "CDXML loader: node 3, p: 'foo' is not a number"},
        {"charge with a tail", twoNodes("Charge=\"1+\"", "B=\"3\" E=\"4\""), false,
         "CDXML loader: node 3, Charge: '1+' is not a whole number"},
        {"node type that is no type", twoNodes("NodeType=\"Atom\"", "B=\"3\" E=\"4\""), false,
         "CDXML loader: node 3, NodeType: 'Atom' is not a node type"},
        {"control bytes in a value", twoNodes("Charge=\"&#1;&#127;\\\"", "B=\"3\" E=\"4\""), false,
         "CDXML loader: node 3, Charge: '\\x01\\x7f\\x5c' is not a whole number"},
        {"long value", twoNodes("Isotope=\"" + std::string(5000, '7') + "\"", "B=\"3\" E=\"4\""), false,
         "CDXML loader: node 3, Isotope: '7777777777777777777777777777777777777777...' is not a whole number from "
         "-2147483648 to 2147483647"},
        {"repeat count with a tail", cdxmlPage("<bracketedgroup id=\"20\" BracketUsage=\"MultipleGroup\" "
                                               "RepeatCount=\"2x\"/>"),
         false, "CDXML loader: bracketed group 20, RepeatCount: '2x' is not a whole number"},
        {"binary bond display outside its values", binaryBond([](CdxBuilder& b) { b.i16("Display", 15); }), true,
         "CDXML loader: bond 5, Display: CDX property: Display: 15 is none of its values"},
        {"binary id list with a bad count", [] {
             // The value claims two ids of four bytes, which with the two-byte count need 2 + 2 *
             // 4 = 10 bytes. It carries 2 + 4 + 3 = 9, one short, and the message gives both
             // sizes.
             CdxBuilder d;
             d.begin("CDXML", 0).begin("page", 1).begin("fragment", 2).begin("n", 3).i16("NodeType", 10);
             d.raw("Attachments", CdxBuilder::le(2, 2) + CdxBuilder::le(4, 4) + "xyz").end().end().end().end();
             return d.document();
         }(),
         true, "CDXML loader: node 3, Attachments: CDX property: property 1074: 2 ids need 10 bytes, the file gives 9"},
        {"bond from a node to itself", twoNodes("", "B=\"3\" E=\"3\""), false,
         "CDXML loader: bond 5 joins an atom to itself"},
        {"two bonds between the same nodes",
         cdxmlPage("<fragment id=\"2\"><n id=\"3\"/><n id=\"4\"/><b id=\"5\" B=\"3\" E=\"4\"/>"
                   "<b id=\"6\" B=\"4\" E=\"3\" Order=\"2\"/></fragment>"),
         false, "CDXML loader: bond 6 joins the atoms that bond 5 joins"},
        // Drawings that read.
        {"multiple group over a whole molecule",
         cdxmlPage("<fragment id=\"2\"><n id=\"3\"/><n id=\"4\"/><b id=\"5\" B=\"3\" E=\"4\"/></fragment>"
                   "<bracketedgroup id=\"20\" BracketUsage=\"MultipleGroup\" BracketedObjectIDs=\"3 4\" "
                   "RepeatCount=\"3\"/>"),
         false, ""},
        {"a chain of 20000 atoms", cdxmlPage(chain), false, ""},
        {"a label of a megabyte", cdxmlPage("<fragment id=\"2\"><n id=\"3\"><t id=\"4\"><s>" +
                                            std::string(1 << 20, 'Q') + "</s></t></n></fragment>"),
         false, ""},
        // Truncated, nested, garbage.
        {"empty text", "", false, "CDXML reader: XML parsing error: Error=XML_ERROR_EMPTY_DOCUMENT ErrorID=13 (0xd) "
                                  "Line number=0"},
        {"text cut inside a tag", twoNodes("", "B=\"3\" E=\"4\"").substr(0, 80), false, nullptr},
        {"groups nested 100 deep", cdxmlPage(nested("<group id=\"7\">", "</group>", 100)), false,
         "CDXML reader: XML parsing error: Error=XML_ELEMENT_DEPTH_EXCEEDED ErrorID=18 (0x12) Line number=2: Element "
         "nesting is too deep."},
        {"binary groups nested 99 deep", deepBinary(99), true, ""},
        {"binary groups nested 100 deep", deepBinary(100), true, "CDX element: objects are nested deeper than 100"},
        {"groups nested 100000 deep", cdxmlPage(nested("<group>", "</group>", 100000)), false, nullptr},
        {"fragments inside nodes 45 deep",
         cdxmlPage(nested("<fragment id=\"8\"><n id=\"9\" NodeType=\"Fragment\">", "</n></fragment>", 45)), false,
         ""},
        {"an entity defined in the document", "<?xml version=\"1.0\"?><!DOCTYPE CDXML [<!ENTITY a \"aaaa\">]>"
                                              "<CDXML><page id=\"1\"><t id=\"2\"><s>&a;</s></t></page></CDXML>",
         false, nullptr},
        {"binary header alone", "", true, "CDX element: a document of 0 bytes is too short to hold an object"},
        {"binary objects nested 100000 deep", deepBinary(100000), true, nullptr},
        {"binary cut in the middle", binaryBond([](CdxBuilder&) {}).substr(0, 40), true, nullptr},
        {"binary garbage", garbage(4096, 7), true, nullptr},
        {"text garbage", "<CDXML" + garbage(4096, 9), false, nullptr},
    };
    for (const Case& c : cases)
    {
        // Adds the row's name to each failure reported inside this iteration, as the assertions
        // themselves don't print it.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(faultOfAnyLoader(c.input, c.binary), "");
        // This test has to come before the comparison, because a std::string must not be compared
        // with a null pointer.
        if (c.message == nullptr)
            continue;
        Molecule mol;
        // The molecule loader is run once more, directly and with the same arguments as the first
        // load above, since faultOfAnyLoader drops the text of a proper refusal. failureOf gives
        // "" on success, so a row with an empty message demands that the drawing loads.
        EXPECT_EQ(failureOf([&] { loadMolecule(c.input, c.binary, mol, true); }), c.message);
    }
}
