// MoleculeCdxmlLoader: hand-written CDXML drawings and their binary twins, written by the
// test byte builder, load as the same molecule; node, bond, stereo and bracket rules; the
// loader's errors.
#include <gtest/gtest.h>

#include "cdx_builder.h"
#include "cdx_drawings.h"
#include "cdx_loader_support.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"
#include "search/query_molecule.h"
#include "cdx/base_cdx_element.h"
#include "cdx/cdxml_reader.h"
#include "molecule/molecule_rgroups.h"
#include "molecule/meta_object.h"
#include <cstdio>
#include <cstring>

using namespace velmor;
using namespace cdx_test;

namespace
{
    // A fragment of nodes and bonds written both ways: each node is (id, x, y, element,
    // extra CDXML attributes, extra binary properties).
    struct Node
    {
        // Bonds name this id in begin and end, and both writers put it out unchanged.
        uint32_t id;
        // The CDXML side writes these through std::to_string, so with six decimals, while the
        // binary side hands the doubles to point().
        double x, y;
        // Atomic number; 6 is the default that both writers leave out, so a carbon node carries no
        // Element property at all.
        int element;
        // Pasted into the tag unescaped, so it must already be well-formed XML attributes. If it
        // sets Element itself, the element field has to stay 6, or the tag would carry Element
        // twice and the XML would not parse.
        std::string attributes;
        // Must write the same properties as the attributes string, since nothing checks that the
        // two agree. A null function means that there is nothing extra to write.
        std::function<void(CdxBuilder&)> binary;
        // CDXML child elements (a label, say); the binary lambda writes their twins.
        std::string children = "";
    };

    // begin and end hold node ids, not positions in the node list. The bond order is written only
    // if attributes and binary give one.
    struct Bond
    {
        uint32_t id, begin, end;
        std::string attributes;
        std::function<void(CdxBuilder&)> binary;
    };

    // One drawing with two writers, so that a test can load the same nodes and bonds through
    // either encoding and compare the results. A change to what one writer puts out needs the same
    // change in the other.
    struct Drawing2
    {
        std::vector<Node> nodes;
        std::vector<Bond> bonds;

        std::string cdxml() const
        {
            std::string text = "<fragment id=\"100\">";
            for (const Node& n : nodes)
            {
                text += "<n id=\"" + std::to_string(n.id) + "\" p=\"" + std::to_string(n.x) + " " +
                        std::to_string(n.y) + "\"";
                // Leaving out carbon also tests that a node without Element loads as carbon, and
                // keeps the tag free for an Element given in attributes.
                if (n.element != 6)
                    text += " Element=\"" + std::to_string(n.element) + "\"";
                text += " " + n.attributes + ">" + n.children + "</n>";
            }
            for (const Bond& b : bonds)
                text += "<b id=\"" + std::to_string(b.id) + "\" B=\"" + std::to_string(b.begin) + "\" E=\"" +
                        std::to_string(b.end) + "\" " + b.attributes + "/>";
            return cdxmlPage(text + "</fragment>");
        }

        // Mirrors cdxml() step by step: the same fragment id 100, the same order of nodes and
        // bonds, and the same rule for carbon.
        std::string cdx() const
        {
            CdxBuilder d;
            d.begin("CDXML", 0).begin("page", 1).begin("fragment", 100);
            for (const Node& n : nodes)
            {
                d.begin("n", n.id).point("p", n.x, n.y);
                if (n.element != 6)
                    d.i16("Element", static_cast<int16_t>(n.element));
                // The lambda runs after the node's own properties because it may open a child
                // object, as label() does. Whatever it opens it must also close, since the end()
                // below is meant to close the node. The test for null is needed because calling an
                // empty std::function throws.
                if (n.binary)
                    n.binary(d);
                d.end();
            }
            for (const Bond& b : bonds)
            {
                d.begin("b", b.id).u32("B", b.begin).u32("E", b.end);
                if (b.binary)
                    b.binary(d);
                d.end();
            }
            // Closes the fragment, the page and the document, in that order.
            d.end().end().end();
            return d.document();
        }
    };

    // Builds a zigzag of carbons with ids from 1 and bonds with ids from 51. chain(3) gives atoms
    // at (100,100), (126,85) and (152,100), with bond 51 joining 1 to 2 and bond 52 joining 2 to
    // 3. From 51 atoms on, node ids would run into the bond ids.
    Drawing2 chain(int atoms)
    {
        Drawing2 d;
        for (int i = 0; i < atoms; i++)
            d.nodes.push_back({static_cast<uint32_t>(i + 1), 100.0 + 26 * i, i % 2 ? 85.0 : 100.0, 6, "", nullptr});
        for (int i = 1; i < atoms; i++)
            d.bonds.push_back({static_cast<uint32_t>(50 + i), static_cast<uint32_t>(i), static_cast<uint32_t>(i + 1), "",
                               nullptr});
        return d;
    }
}

TEST(MoleculeCdxmlLoader, LoadsTheHandWrittenDrawingsAsTheirBinaryTwins)
{
    // The name is both the trace label and the base name of the data file, and build makes the
    // binary twin of that file.
    struct Case
    {
        const char* name;
        CdxBuilder (*build)();
        const char* smiles;
    };
    const Case cases[] = {
        {"ethanol", ethanolDrawing, "CCO"},
        {"ions", ionsDrawing, "[13CH3].[NH4+].[Cl-]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string text = readDataFile(std::string(c.name) + ".cdxml");
        // Stops the whole test on an empty text, so that an unreadable data file is not mistaken
        // for a loader failure.
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(cansmilesOf(text, false), c.smiles);
        EXPECT_EQ(cansmilesOf(c.build().document(), true), c.smiles);
    }
}

TEST(MoleculeCdxmlLoader, BinaryRadicalsAndRepeatingUnitsMatchTheirCdxml)
{
    Molecule fromText, fromBinary;
    loadMolecule(readDataFile("ions.cdxml"), false, fromText);
    loadMolecule(ionsDrawing().document(), true, fromBinary);
    // The loop below uses atom indexes of one molecule in the other, which only works if both have
    // the same number of atoms.
    ASSERT_EQ(fromText.vertexCount(), fromBinary.vertexCount());
    for (int atom = fromText.vertexBegin(); atom != fromText.vertexEnd(); atom = fromText.vertexNext(atom))
        EXPECT_EQ(fromText.getAtomRadical(atom), fromBinary.getAtomRadical(atom));
    // Pins a real value, because the loop above would also pass if both loads had lost every
    // radical.
    EXPECT_EQ(fromText.getAtomRadical(1), 2);

    Molecule polymerText, polymerBinary;
    loadMolecule(readDataFile("polymer.cdxml"), false, polymerText);
    loadMolecule(polymerDrawing().document(), true, polymerBinary);
    for (Molecule* mol : {&polymerText, &polymerBinary})
    {
        // Asserted rather than expected, because getSGroup(0) and the cast below need a repeating
        // unit to be there.
        ASSERT_EQ(mol->sgroups.getSGroupCount(SGroup::SG_TYPE_SRU), 1);
        const auto& unit = static_cast<RepeatingUnit&>(mol->sgroups.getSGroup(0, SGroup::SG_TYPE_SRU));
        EXPECT_EQ(unit.atoms.size(), 2);
        EXPECT_STREQ(unit.label.ptr(), "n");
        EXPECT_EQ(unit.connectivity.get(), RepeatingUnit::HEAD_TO_TAIL);
    }
}

namespace
{
    // Returns a writer for a node's binary field that adds a text child to the node. The lambda
    // holds its own copies of id and text, so it can run long after this call. The 3 and 10 of the
    // style run also appear as font and size in labelXml().
    std::function<void(CdxBuilder&)> label(uint32_t id, const std::string& text)
    {
        return [id, text](CdxBuilder& d) { d.begin("t", id).text({{0, 3, 0, 10, 0}}, text).end(); };
    }

    // The CDXML twin of label(), meant for a node's children field. A test passes the same id and
    // text to both. The text is not escaped, so it must not contain characters such as < or &.
    std::string labelXml(uint32_t id, const std::string& text)
    {
        return "<t id=\"" + std::to_string(id) + "\"><s font=\"3\" size=\"10\">" + text + "</s></t>";
    }

    // Takes the drawing by value and returns the changed copy, so calls can be nested around a
    // fresh chain(). The three fields are replaced, not added to. The index counts from 0 and is
    // not checked: in a chain, index 1 is the node with id 2.
    Drawing2 withNode(Drawing2 d, size_t index, const std::string& attributes, std::function<void(CdxBuilder&)> binary,
                      const std::string& children = "")
    {
        d.nodes[index].attributes = attributes;
        d.nodes[index].binary = std::move(binary);
        d.nodes[index].children = children;
        return d;
    }

    // Works like withNode(), but for a bond. Replacing the strings drops what was there before, so
    // on a ring() bond the new attributes would have to give the order again.
    Drawing2 withBond(Drawing2 d, size_t index, const std::string& attributes, std::function<void(CdxBuilder&)> binary)
    {
        d.bonds[index].attributes = attributes;
        d.bonds[index].binary = std::move(binary);
        return d;
    }

    Drawing2 ring()
    {
        Drawing2 d;
        const double xs[] = {100, 126, 126, 100, 74, 74};
        const double ys[] = {85, 100, 130, 145, 130, 100};
        for (int i = 0; i < 6; i++)
            d.nodes.push_back({static_cast<uint32_t>(i + 1), xs[i], ys[i], 6, "", nullptr});
        // The modulo closes the ring: i = 4 joins atom 5 to 6, and i = 5 joins atom 6 back to 1.
        // The aromatic order is 1.5 in CDXML and 128 in the binary form.
        for (int i = 0; i < 6; i++)
            d.bonds.push_back({static_cast<uint32_t>(20 + i), static_cast<uint32_t>(i + 1),
                               static_cast<uint32_t>((i + 1) % 6 + 1), "Order=\"1.5\"",
                               [](CdxBuilder& b) { b.i16("Order", 128); }});
        return d;
    }

    // Draws a carbon with F, Cl and Br, whose fourth neighbour is an implied hydrogen. Only the
    // bond to F has a display style, given as a CDXML name and as its binary code. That bond
    // begins at the carbon, so a style that is narrow at the begin end points at the centre, and
    // WedgeEnd does not.
    Drawing2 stereocentre(const std::string& display, int16_t code)
    {
        Drawing2 d;
        d.nodes = {{1, 100, 100, 6, "", nullptr},
                   {2, 126, 85, 9, "", nullptr},
                   {3, 74, 85, 17, "", nullptr},
                   {4, 100, 130, 35, "", nullptr}};
        d.bonds = {{11, 1, 2, "Display=\"" + display + "\"", [code](CdxBuilder& b) { b.i16("Display", code); }},
                   {12, 1, 3, "", nullptr},
                   {13, 1, 4, "", nullptr}};
        return d;
    }

    // The geometry comes from the coordinates alone, as no bond states it. Atoms 1 and 4 lie on
    // opposite sides of the line through atoms 2 and 3, which makes the bond trans. Moving either
    // end atom across that line would change the expected SMILES.
    Drawing2 butene()
    {
        Drawing2 d;
        d.nodes = {{1, 74, 85, 6, "", nullptr}, {2, 100, 100, 6, "", nullptr}, {3, 126, 85, 6, "", nullptr},
                   {4, 152, 100, 6, "", nullptr}};
        d.bonds = {{11, 1, 2, "", nullptr},
                   {12, 2, 3, "Order=\"2\"", [](CdxBuilder& b) { b.i16("Order", 2); }},
                   {13, 3, 4, "", nullptr}};
        return d;
    }
}

TEST(MoleculeCdxmlLoader, ReadsNodesBondsAndStereoTheSameFromBothEncodings)
{
    struct Case
    {
        const char* name;
        Drawing2 drawing;
        const char* smiles;
    };
    // Some values differ between the encodings: a triple bond is Order 3 in CDXML but 4 in binary,
    // and a doublet radical is the byte 2. In the case where an element keeps its label, only the
    // CDXML side has the OH label, and both sides must still give CO.
    const Case cases[] = {
        {"plain chain", chain(3), "CCC"},
        {"aromatic ring", ring(), "c1ccccc1"},
        {"double bond", withBond(chain(2), 0, "Order=\"2\"", [](CdxBuilder& b) { b.i16("Order", 2); }), "C=C"},
        {"triple bond", withBond(chain(2), 0, "Order=\"3\"", [](CdxBuilder& b) { b.i16("Order", 4); }), "C#C"},
        {"charge and isotope",
         withNode(chain(2), 1, "Charge=\"-1\" Isotope=\"13\"",
                  [](CdxBuilder& b) { b.i8("Charge", -1).i16("Isotope", 13); }),
         "C[13CH2-]"},
        {"hydrogen count", withNode(chain(2), 1, "NumHydrogens=\"1\"", [](CdxBuilder& b) { b.u16("NumHydrogens", 1); }),
         "C[CH]"},
        {"radical", withNode(chain(2), 1, "Radical=\"Doublet\"", [](CdxBuilder& b) { b.bytes("Radical", {2}); }),
         "C[CH2]"},
        {"label is an element", withNode(chain(2), 1, "", label(90, "Cl"), labelXml(90, "Cl")), "CCl"},
        {"methyl label stays carbon", withNode(chain(2), 1, "", label(90, "CH3"), labelXml(90, "CH3")), "CC"},
        {"other label is a pseudo atom", withNode(chain(2), 1, "", label(90, "OMe"), labelXml(90, "OMe")), "C*"},
        {"R label is an R-site", withNode(chain(2), 1, "", label(90, "R1"), labelXml(90, "R1")), "C%91.[*:1]%91"},
        {"element keeps its label", withNode(chain(2), 1, "Element=\"8\"", [](CdxBuilder& b) { b.i16("Element", 8); },
                                             labelXml(90, "OH")),
         "CO"},
        {"wedge makes a stereocentre", stereocentre("WedgeBegin", 6), "F[C@H](Cl)Br"},
        {"hash makes the other one", stereocentre("Hash", 2), "F[C@@H](Cl)Br"},
        {"wedge drawn from the end", stereocentre("WedgeEnd", 7), "FC(Cl)Br"},
        {"double bond geometry", butene(), "C/C=C/C"},
        {"ids above two to the 31st", [] {
             // 3000000000 fits an unsigned 32-bit integer but not a signed one, whose largest
             // value is 2147483647. The node and the bond's begin have to change together, or the
             // bond would name a node that does not exist.
             Drawing2 d = chain(2);
             d.nodes[0].id = 3000000000u;
             d.bonds[0].begin = 3000000000u;
             return d;
         }(),
         "CC"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cansmilesOf(c.drawing.cdxml(), false), c.smiles);
        EXPECT_EQ(cansmilesOf(c.drawing.cdx(), true), c.smiles);
    }
}

// The SMILES of a pseudo atom shows only a star, so the label text is checked on the atom itself.
// Index 1 is the second node of the chain, the one that carries the label.
TEST(MoleculeCdxmlLoader, KeepsLabelsOfPseudoAtomsAndRSites)
{
    Molecule pseudo;
    loadMolecule(withNode(chain(2), 1, "", label(90, "OMe"), labelXml(90, "OMe")).cdx(), true, pseudo);
    EXPECT_STREQ(pseudo.getPseudoAtom(1), "OMe");
    Molecule rsite;
    loadMolecule(withNode(chain(2), 1, "", label(90, "R2"), labelXml(90, "R2")).cdxml(), false, rsite);
    EXPECT_TRUE(rsite.isRSite(1));
    EXPECT_EQ(rsite.getSingleAllowedRGroup(1), 2);
}

TEST(MoleculeCdxmlLoader, ExpandsAMultipleGroupIntoChainedCopies)
{
    // C-[C-O]3-C: the unit drawn once inside the brackets, repeated to three units.
    const std::string page = "<fragment id=\"100\"><n id=\"1\" p=\"0 0\"/><n id=\"2\" p=\"30 0\"/>"
                             "<n id=\"3\" p=\"60 0\" Element=\"8\"/><n id=\"4\" p=\"90 0\"/>"
                             "<b id=\"11\" B=\"1\" E=\"2\"/><b id=\"12\" B=\"2\" E=\"3\"/>"
                             "<b id=\"13\" B=\"3\" E=\"4\"/></fragment>"
                             "<bracketedgroup id=\"20\" BracketUsage=\"MultipleGroup\" BracketedObjectIDs=\"2 3\" "
                             "RepeatCount=\"%s\"/>";
    struct Case
    {
        const char* count;
        const char* smiles;
        int atoms;
    };
    // Three repeats of the two-atom unit give 6 group atoms, and the two outside carbons make the
    // chain of 8 in COCOCOCC. A count of 1 leaves the drawing as it is, and a count written with
    // decimals reads as the whole number.
    const Case cases[] = {{"3", "COCOCOCC", 6}, {"1", "CCOC", 2}, {"3.000000", "COCOCOCC", 6}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        char text[1024];
        // The page serves as the format string, so the %s of RepeatCount must remain its only
        // percent sign. A page that outgrew the buffer would be cut short without an error.
        std::snprintf(text, sizeof(text), page.c_str(), c.count);
        Molecule mol;
        loadMolecule(cdxmlPage(text), false, mol);
        ASSERT_EQ(mol.sgroups.getSGroupCount(SGroup::SG_TYPE_MUL), 1);
        const auto& group = static_cast<MultipleGroup&>(mol.sgroups.getSGroup(0, SGroup::SG_TYPE_MUL));
        // atoms counts all the copies, while parent_atoms below counts only the unit as drawn,
        // which is 2 atoms whatever the count.
        EXPECT_EQ(group.atoms.size(), c.atoms);
        EXPECT_EQ(group.parent_atoms.size(), 2);
        // The group is removed first, so that the SMILES depends only on the expanded atoms and
        // bonds.
        mol.sgroups.clear(SGroup::SG_TYPE_MUL);
        EXPECT_EQ(cansmiles(mol), c.smiles);
    }
}

TEST(MoleculeCdxmlLoader, NicknameWithNestedFragmentBecomesAnAbbreviation)
{
    // C-[OMe], the nickname holding O-C behind a connection point.
    const std::string page =
        "<fragment id=\"100\"><n id=\"1\" p=\"0 0\"/>"
        "<n id=\"2\" p=\"30 0\" NodeType=\"Nickname\"><fragment id=\"200\">"
        "<n id=\"21\" p=\"30 0\" Element=\"8\"/><n id=\"22\" p=\"60 0\"/>"
        "<n id=\"23\" p=\"0 0\" NodeType=\"ExternalConnectionPoint\"/>"
        "<b id=\"31\" B=\"21\" E=\"22\"/><b id=\"32\" B=\"23\" E=\"21\"/></fragment>"
        "<t id=\"40\"><s>OMe</s></t></n>"
        "<b id=\"11\" B=\"1\" E=\"2\"/></fragment>";
    Molecule mol;
    loadMolecule(cdxmlPage(page), false, mol);
    // Atom 1, the oxygen and the inner carbon are the only atoms left. The nickname node and the
    // connection point disappear, and bond 11 ends on the oxygen, the atom that the connection
    // point was bonded to.
    EXPECT_EQ(cansmiles(mol), "COC");
    ASSERT_EQ(mol.sgroups.getSGroupCount(SGroup::SG_TYPE_SUP), 1);
    const auto& superatom = static_cast<Superatom&>(mol.sgroups.getSGroup(0, SGroup::SG_TYPE_SUP));
    EXPECT_STREQ(superatom.label.ptr(), "OMe");
    // The oxygen and carbon of the nested fragment; the outside carbon is not part of the
    // abbreviation.
    EXPECT_EQ(superatom.atoms.size(), 2);
    EXPECT_EQ(superatom.attachment_points.size(), 1);
}

TEST(MoleculeCdxmlLoader, BondToAnAttachmentNodeIsHaptic)
{
    struct Case
    {
        const char* type;
        int hapticType;
    };
    for (const Case& c : {Case{"MultiAttachment", 1009}, Case{"VariableAttachment", 1010}})
    {
        SCOPED_TRACE(c.type);
        const std::string page = std::string("<fragment id=\"100\"><n id=\"1\" p=\"0 0\"/><n id=\"2\" p=\"30 0\"/>"
                                             "<n id=\"3\" p=\"15 20\" NodeType=\"") +
                                 c.type +
                                 "\" Attachments=\"1 2\"/><n id=\"4\" p=\"15 50\" Element=\"26\"/>"
                                 "<b id=\"11\" B=\"1\" E=\"2\"/><b id=\"12\" B=\"4\" E=\"3\"/></fragment>";
        Molecule mol;
        loadMolecule(cdxmlPage(page), false, mol);
        // Four nodes and two bonds are drawn. The attachment node does not become an atom, and the
        // bond from the iron to it is counted under hapticBonds, which leaves three atoms and one
        // ordinary edge.
        EXPECT_EQ(mol.vertexCount(), 3);
        EXPECT_EQ(mol.edgeCount(), 1);
        ASSERT_EQ(mol.hapticBonds.count(), 1);
        EXPECT_EQ(mol.hapticBonds.at(mol.hapticBonds.begin()).type(), c.hapticType);
    }
}

TEST(MoleculeCdxmlLoader, RefusesBadDrawingsWithItsMessages)
{
    // The three %s slots take extra attributes for node 1, extra attributes for bond 11, and page
    // content after the fragment, in that order. Each case normally fills one slot, so that the
    // message can be traced to it.
    const std::string twoAtoms = "<fragment id=\"100\"><n id=\"1\" p=\"0 0\" %s/><n id=\"2\" p=\"30 0\"/>"
                                 "<b id=\"11\" B=\"1\" E=\"2\" %s/></fragment>%s";
    // An empty message marks a drawing that has to load without an error.
    struct Case
    {
        const char* node;
        const char* bond;
        const char* after;
        const char* message;
    };
    // Bracketing node 2 alone crosses only bond 11, which is refused. The case with the empty
    // message adds bond 203 from node 2 to another fragment, so the group crosses two bonds, and
    // its count of 1000 is the largest allowed. In the list "12 -3" the complaint is about the
    // malformed -3, although no node 12 exists either.
    const Case cases[] = {
        {"Element=\"200\"", "", "", "CDXML loader: element number 200 is out of range (1 to 118)"},
        {"Element=\"0\"", "", "", "CDXML loader: element number 0 is out of range (1 to 118)"},
        {"Isotope=\"5000\"", "", "", "CDXML loader: isotope 5000 is out of range (0 to 999)"},
        {"Isotope=\"-1\"", "", "", "CDXML loader: isotope -1 is out of range (0 to 999)"},
        {"xyz=\"1\"", "", "", "CDXML loader: Not enough coordinates"},
        {"NodeType=\"Atom\"", "", "", "CDXML loader: node 1, NodeType: 'Atom' is not a node type"},
        {"Charge=\"x\"", "", "", "CDXML loader: node 1, Charge: 'x' is not a whole number"},
        {"Charge=\"99999999999\"", "", "",
         "CDXML loader: node 1, Charge: '99999999999' is not a whole number from -2147483648 to 2147483647"},
        {"NodeType=\"MultiAttachment\" Attachments=\"12 -3\"", "", "",
         "CDXML loader: Attachments: '-3' is not an object id"},
        {"NodeType=\"MultiAttachment\" Attachments=\"12345678901\"", "", "",
         "CDXML loader: Attachments: '12345678901' is not an object id"},
        {"NodeType=\"MultiAttachment\"", "", "", "CDXML loader: attachment node 1 has no Attachments property"},
        {"NodeType=\"MultiAttachment\" Attachments=\"7\"", "", "",
         "CDXML loader: attachment node 1 is attached to node 7, which is not an atom"},
        {"EnhancedStereoType=\"Absolute\"", "", "",
         "CDXML loader: stereo type specified for atom #0, but the bond directions does not say that it is a "
         "stereocenter"},
        {"", "Order=\"7\"", "", "CDXML loader: bond 11, Order: '7' is not a bond order"},
        {"", "BS=\"Q\"", "", "CDXML loader: bond 11, BS: 'Q' is not a bond CIP letter (U, N, E, Z)"},
        {"", "",
         "<bracketedgroup id=\"20\" BracketUsage=\"MultipleGroup\" BracketedObjectIDs=\"2\" RepeatCount=\"2\"/>",
         "CDXML loader: bracketed group 20: a multiple group crosses one bond; its unit repeats between two crossing "
         "bonds, or stands apart with none"},
        {"", "",
         "<bracketedgroup id=\"20\" BracketUsage=\"MultipleGroup\" BracketedObjectIDs=\"2\" RepeatCount=\"100000\"/>",
         "CDXML loader: repeat count 100000 is out of range (1 to 1000)"},
        {"", "",
         "<bracketedgroup id=\"20\" BracketUsage=\"MultipleGroup\" BracketedObjectIDs=\"2\" RepeatCount=\"1000\"/>"
         "<fragment id=\"200\"><n id=\"201\"/><n id=\"202\"/><b id=\"203\" B=\"2\" E=\"201\"/></fragment>",
         ""},
        {"", "", "<bracketedgroup id=\"20\" BracketUsage=\"SRU\" PolymerRepeatPattern=\"Sideways\"/>",
         "CDXML loader: bracketed group 20, PolymerRepeatPattern: 'Sideways' is not a repeat pattern (HeadToTail, "
         "HeadToHead, EitherUnknown)"},
        {"", "", "<graphic id=\"30\" BoundingBox=\"1 2 3\"/>", "CDXML loader: Not enought coordinates for text bounding box"},
        {"", "", "<altgroup id=\"30\"><fragment id=\"31\"><n id=\"32\"/></fragment><t id=\"33\"><s>Rx</s></t></altgroup>",
         "CDXML loader: alternative group 30: the title 'Rx' is not R and an R-group number"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        char text[2048];
        std::snprintf(text, sizeof(text), twoAtoms.c_str(), c.node, c.bond, c.after);
        Molecule mol;
        // The whole message is compared, letter for letter, so any rewording in the loader has to
        // be repeated in the table.
        EXPECT_EQ(failureOf([&] { loadMolecule(cdxmlPage(text), false, mol); }), c.message);
    }
}

TEST(MoleculeCdxmlLoader, RefusesDocumentsAndTargetsItCannotRead)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool query;
        const char* message;
    };
    // The arrow is refused here because a scheme stands beside it; without a scheme an arrow loads
    // as a drawing object, as a later test shows. The messages need only be the beginning of what
    // the loader reports.
    const Case cases[] = {
        {"unclosed XML", "<CDXML><page>", false, "CDXML reader: XML parsing error"},
        {"page box of three numbers", cdxmlPage("", " BoundingBox=\"1 2 3\""), false,
         "CDXML loader: Not enought coordinates for atom position"},
        {"arrows beside a scheme",
         cdxmlPage("<arrow id=\"5\" Head3D=\"1 1 0\" Tail3D=\"0 0 0\"/><scheme id=\"6\"/>"), false,
         "CDXML loader: Not a molecule. Found 1 arrows."},
        {"query target", cdxmlPage("<fragment id=\"2\"><n id=\"3\"/></fragment>"), true,
         "CDXML loader: Queries not supported"},
        {"bond to a node that is not there", cdxmlPage("<fragment id=\"2\"><n id=\"3\"/><b id=\"4\" B=\"3\" E=\"9\"/></fragment>"),
         false, "CDXML loader: bond 4, E: 9 names no node of the drawing"},
        {"deep but bounded nesting", [] {
             // Opens 90 nested groups with ids 10 to 99 and then closes them all. The drawing
             // holds no atoms; the point is that this depth still loads without an error.
             std::string deep;
             for (int i = 0; i < 90; i++)
                 deep += "<group id=\"" + std::to_string(i + 10) + "\">";
             for (int i = 0; i < 90; i++)
                 deep += "</group>";
             return cdxmlPage(deep);
         }(),
         false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Molecule mol;
        QueryMolecule query;
        const std::string message = failureOf([&] {
            if (c.query)
                loadMolecule(c.text, false, query);
            else
                loadMolecule(c.text, false, mol);
        });
        // An expected success needs its own branch, because the prefix comparison below would
        // accept any message when the expected text has length zero.
        if (*c.message == '\0')
            EXPECT_EQ(message, "");
        else
            EXPECT_EQ(message.substr(0, std::strlen(c.message)), c.message);
    }
}

// The counterpart of the refused query target above: a page with only a text note loads into a
// query molecule, whereas one with a node is refused.
TEST(MoleculeCdxmlLoader, LoadsADrawingWithoutNodesIntoAQueryMolecule)
{
    QueryMolecule query;
    EXPECT_EQ(failureOf([&] { loadMolecule(cdxmlPage("<t id=\"3\"><s>note</s></t>"), false, query); }), "");
    EXPECT_EQ(query.vertexCount(), 0);
}

TEST(MoleculeCdxmlLoader, ArrowsWithoutASchemeStayAsDrawingObjects)
{
    Molecule mol;
    loadMolecule(cdxmlPage("<arrow id=\"5\" Head3D=\"30 0 0\" Tail3D=\"0 0 0\"/>"), false, mol);
    EXPECT_EQ(mol.meta().getMetaCount(ReactionArrowObject::CID), 1);
}

TEST(MoleculeCdxmlLoader, PositionsStartFromTheDocumentBox)
{
    struct Case
    {
        const char* root;
        const char* point;
        float x, y, z;
    };
    // Coordinates are divided by 30 and y and z change sign, so p = (150, 75) becomes (5, -2.5).
    // With the box, its smaller corner (30, 15) is subtracted first: (150 - 30) / 30 = 4 and (75 -
    // 15) / 30 = 2, giving (4, -2). The box lists its larger corner first, which checks that the
    // order of the corners does not matter.
    const Case cases[] = {
        {"", "p=\"150 75\"", 5, -2.5f, 0},
        {" BoundingBox=\"300 300 30 15\"", "p=\"150 75\"", 4, -2, 0},
        {"", "xyz=\"30 30 30\"", 1, -1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.point);
        Molecule mol;
        loadMolecule(cdxmlPage(std::string("<fragment id=\"2\"><n id=\"3\" ") + c.point + "/></fragment>", c.root), false,
                     mol);
        const Vec3f& position = mol.getAtomXyz(0);
        EXPECT_FLOAT_EQ(position.x, c.x);
        EXPECT_FLOAT_EQ(position.y, c.y);
        EXPECT_FLOAT_EQ(position.z, c.z);
    }
}

TEST(MoleculeCdxmlLoader, AlternativeGroupLoadsItsFirstFragmentAsAnRGroup)
{
    Molecule mol;
    loadMolecule(cdxmlPage("<altgroup id=\"5\"><t id=\"6\"><s>R2</s></t><t id=\"7\"><s>R3</s></t>"
                           "<fragment id=\"8\"><n id=\"9\" Element=\"8\"/></fragment>"
                           "<fragment id=\"10\"><n id=\"11\" Element=\"7\"/><n id=\"12\"/></fragment></altgroup>"),
                 false, mol);
    // The group number comes from the first title, R2, and the second title, R3, makes no group.
    // The count is 2 because R-groups are numbered from 1, so group 1 exists but stays empty.
    ASSERT_EQ(mol.rgroups.getRGroupCount(), 2);
    EXPECT_EQ(mol.rgroups.getRGroup(1).fragments.size(), 0);
    ASSERT_EQ(mol.rgroups.getRGroup(2).fragments.size(), 1);
    BaseMolecule& fragment = mol.rgroups.getRGroup(2).fragments.at(mol.rgroups.getRGroup(2).fragments.begin());
    // The first fragment has one oxygen and the second a nitrogen and a carbon, so the atom count
    // and the element show which of them was loaded.
    EXPECT_EQ(fragment.vertexCount(), 1);
    EXPECT_EQ(fragment.getAtomNumber(0), 8);
}

TEST(MoleculeCdxmlLoader, LoadsOneElementOfADocumentAlone)
{
    const std::string text = readDataFile("reaction.cdxml");
    BufferScanner scanner(text.c_str());
    std::unique_ptr<CDXReader> reader = CDXMLReader::create(scanner);
    // The reader has to parse before its root element is asked for.
    reader->parse();
    std::unique_ptr<BaseCDXElement> root = reader->rootElement();
    std::unique_ptr<BaseCDXElement> page = root->firstChildElement();
    // The page need not be the first child of the root, so the siblings are searched by name. The
    // search also ends at an element that is not valid, which the assertion below turns into a
    // failure.
    while (page->isValid() && page->name() != "page")
        page = page->nextSiblingElement();
    ASSERT_TRUE(page->isValid());
    // Relies on the data file having the wanted fragment as the first child of its page.
    std::unique_ptr<BaseCDXElement> fragment = page->firstChildElement();
    MoleculeCdxmlLoader loader(scanner, false);
    Molecule mol;
    loader.loadMoleculeFromElement(mol, *fragment);
    EXPECT_EQ(cansmiles(mol), "C=O");
    // The loader keeps a map from node ids in the drawing to atom indexes: node 4 became atom 1.
    EXPECT_EQ(loader.atomIdMap().at(4), 1);
}

TEST(MoleculeCdxmlLoader, CapsTheAtomsAMultipleGroupMakes)
{
    // A unit of 250 atoms between two outside atoms, repeated a thousand times.
    std::string page = "<fragment id=\"1\"><n id=\"2\"/><n id=\"3\"/>";
    std::string ids;
    // Makes nodes 10 to 259 and lists their ids for the brackets.
    for (int i = 0; i < 250; i++)
    {
        page += "<n id=\"" + std::to_string(10 + i) + "\"/>";
        ids += " " + std::to_string(10 + i);
    }
    // These two bonds join the first and last atoms of the unit to the outside atoms. Both are
    // needed, because a multiple group that crosses just one bond is refused with a different
    // message.
    page += "<b id=\"5000\" B=\"2\" E=\"10\"/><b id=\"5001\" B=\"259\" E=\"3\"/>";
    // Links the unit into a chain with 249 bonds; the last one, 6248, joins nodes 258 and 259.
    for (int i = 0; i + 1 < 250; i++)
        page += "<b id=\"" + std::to_string(6000 + i) + "\" B=\"" + std::to_string(10 + i) + "\" E=\"" +
                std::to_string(11 + i) + "\"/>";
    page += "</fragment><bracketedgroup id=\"4\" BracketUsage=\"MultipleGroup\" RepeatCount=\"1000\" "
            "BracketedObjectIDs=\"" + ids + "\"/>";
    // The count of 1000 is itself within range, but 250 atoms times 1000 would be 250000, which is
    // over the limit of 200000 atoms.
    Molecule mol;
    EXPECT_EQ(failureOf([&] { loadMolecule(cdxmlPage(page), false, mol); }),
              "CDXML loader: a multiple group would make more than 200000 atoms");
}

TEST(MoleculeCdxmlLoader, CopiesAMultipleGroupThatCrossesNoBond)
{
    // Two HCl drawn once in brackets with the multiplier 2: the unit stands beside itself.
    Molecule mol;
    loadMolecule(cdxmlPage("<fragment id=\"100\"><n id=\"1\" p=\"0 0\" Element=\"17\"/></fragment>"
                           "<fragment id=\"101\"><n id=\"2\" p=\"60 0\"/><n id=\"3\" p=\"90 0\" Element=\"8\"/>"
                           "<b id=\"4\" B=\"2\" E=\"3\"/></fragment>"
                           "<bracketedgroup id=\"20\" BracketUsage=\"MultipleGroup\" BracketedObjectIDs=\"1\" "
                           "RepeatCount=\"2\"/>"),
                 false, mol);
    ASSERT_EQ(mol.sgroups.getSGroupCount(SGroup::SG_TYPE_MUL), 1);
    const auto& group = static_cast<MultipleGroup&>(mol.sgroups.getSGroup(0, SGroup::SG_TYPE_MUL));
    // The chlorine is present twice, with one drawn parent atom. The methanol fragment is outside
    // the brackets and appears once in the SMILES below.
    EXPECT_EQ(group.atoms.size(), 2);
    EXPECT_EQ(group.parent_atoms.size(), 1);
    mol.sgroups.clear(SGroup::SG_TYPE_MUL);
    EXPECT_EQ(cansmiles(mol), "Cl.Cl.CO");
}

TEST(MoleculeCdxmlLoader, ElementListNodesReadTheSameFromBothEncodings)
{
    // An element list of N and O (and its NOT form) on the second atom of a chain; the list
    // is kept in the node, the atom made as the node's element.
    struct Case
    {
        const char* name;
        const char* list;
        std::string bytes;
    };
    // The binary list is a 16-bit count followed by 16-bit element numbers. The excluded form
    // stores 0xFFFE, which is -2 as a signed value, so the sign carries the NOT and the size is
    // still two.
    const Case cases[] = {
        {"list", "7 8", CdxBuilder::le(2, 2) + CdxBuilder::le(7, 2) + CdxBuilder::le(8, 2)},
        {"excluded list", "NOT 7 8", CdxBuilder::le(0xFFFE, 2) + CdxBuilder::le(7, 2) + CdxBuilder::le(8, 2)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A named copy for the lambda to capture, so that the drawing holds its own bytes.
        const std::string bytes = c.bytes;
        const Drawing2 drawing = withNode(chain(2), 1, std::string("NodeType=\"ElementList\" ElementList=\"") + c.list + "\"",
                                          [bytes](CdxBuilder& b) { b.i16("NodeType", 2).raw("ElementList", bytes); });
        // The load runs inside failureOf() so that an error from the binary path is reported as a
        // message instead of ending the test. The node has no Element, which is why the atom is a
        // carbon and the SMILES is CC.
        EXPECT_EQ(failureOf([&] { EXPECT_EQ(cansmilesOf(drawing.cdx(), true), "CC"); }), "");
        EXPECT_EQ(cansmilesOf(drawing.cdxml(), false), "CC");
    }
}

TEST(MoleculeCdxmlLoader, RGroupLabelsBeyondTheMoleculesRGroupsArePseudoAtoms)
{
    struct Case
    {
        const char* label;
        bool rsite;
    };
    // R32 is the last label that becomes an R-site; R33 is just past it and R0 just below the
    // first. R99999999999 does not fit in 32 bits and must become a pseudo atom too, not an error
    // or a wrapped number.
    const Case cases[] = {{"R32", true}, {"R33", false}, {"R102", false}, {"R0", false}, {"R99999999999", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const Drawing2 drawing = withNode(chain(2), 1, "", label(90, c.label), labelXml(90, c.label));
        for (bool binary : {false, true})
        {
            Molecule mol;
            EXPECT_EQ(failureOf([&] { loadMolecule(binary ? drawing.cdx() : drawing.cdxml(), binary, mol); }), "");
            // The checks below read atom 1, so the test stops if the labelled node was not loaded.
            ASSERT_EQ(mol.vertexCount(), 2);
            EXPECT_EQ(mol.isRSite(1), c.rsite);
            // The number is fixed at 32 because R32 is the only R-site case; another one would
            // need its own expected number in the table.
            if (c.rsite)
                EXPECT_EQ(mol.getSingleAllowedRGroup(1), 32);
            else
            {
                ASSERT_TRUE(mol.isPseudoAtom(1));
                EXPECT_STREQ(mol.getPseudoAtom(1), c.label);
            }
        }
    }

    // The definition of such an R-group has no place in the molecule; the rest still reads.
    Molecule mol;
    EXPECT_EQ(failureOf([&] {
                  loadMolecule(cdxmlPage("<fragment id=\"1\"><n id=\"2\" p=\"0 0\"><t id=\"3\"><s>R102</s></t></n>"
                                         "</fragment><altgroup id=\"5\"><t id=\"6\"><s>R102</s></t>"
                                         "<fragment id=\"8\"><n id=\"9\" Element=\"8\"/></fragment></altgroup>"),
                               false, mol);
              }),
              "");
    // No R-group is made from the R102 definition, and its oxygen is not added to the molecule
    // either. The one atom left is the labelled node, kept as a pseudo atom.
    EXPECT_EQ(mol.rgroups.getRGroupCount(), 0);
    ASSERT_EQ(mol.vertexCount(), 1);
    EXPECT_STREQ(mol.getPseudoAtom(0), "R102");
}
