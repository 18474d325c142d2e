// The CML molecule reader: the XML library's handling of white space, the elements and
// attributes read in plain mode, stereochemistry, and the reader's errors.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <functional>
#include <string>

#include "cml_test_support.h"
#include "formats_test_support.h"
#include "molecule/molecule_cis_trans.h"

using namespace velmor;
using namespace cml_test_support;
using formats_test_support::canonicalSmiles;
using formats_test_support::loadSmiles;

namespace
{
    // Pastes both arguments into the tag as they are, without escaping. The attributes follow the
    // element name directly, so they have to begin with a blank. With empty inner text and
    // attributes given, this makes the array form, where one attribute lists the values of all
    // atoms.
    std::string atoms(const std::string& inner, const std::string& attributes = "")
    {
        return "<atomArray" + attributes + ">" + inner + "</atomArray>";
    }

    // The counterpart of atoms() for the bond list. A document needs the atoms first, so the cases
    // append this to the result of atoms().
    std::string bonds(const std::string& inner)
    {
        return "<bondArray>" + inner + "</bondArray>";
    }

    // Two carbon atoms without a bond between them, used where a case is about what surrounds the
    // atoms and just needs a valid molecule.
    const std::string ethane = atoms("<atom id=\"a1\" elementType=\"C\"/><atom id=\"a2\" elementType=\"C\"/>");

    // Gives -1 when the radical cannot be determined, so a case fails on the number and not on an
    // exception.
    int radicalOf(Molecule& mol, int atom)
    {
        return mol.getAtomRadical_NoThrow(atom, -1);
    }
}

// The reader visits element children only; it also relies on white space between
// elements never becoming a node of its own, which this checks of the library itself.
TEST(CmlLoaderTest, WhiteSpaceBetweenElementsIsNoNode)
{
    // The three texts put white space before the first child, after the last one, and between two
    // siblings, with blanks, tabs and both kinds of line end.
    const char* cases[] = {"<a>\n    <b/>\n</a>", "<a> \t\r\n<b/> </a>", "<a>\n<b/>\n<c/>\n</a>"};
    for (const char* text : cases)
    {
        SCOPED_TRACE(text);
        // The white space mode is spelled out, because the result depends on it and the check
        // means nothing for another mode.
        tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
        ASSERT_EQ(doc.Parse(text), tinyxml2::XML_SUCCESS);
        // FirstChild returns a node of whatever kind, unlike FirstChildElement, so a white space
        // node ahead of b would be found here and fail the test.
        const tinyxml2::XMLNode* first = doc.FirstChildElement("a")->FirstChild();
        ASSERT_NE(first, nullptr);
        // ToElement gives null for a node that is no element, so this has to stop the test before
        // the name is read through the pointer.
        ASSERT_NE(first->ToElement(), nullptr);
        EXPECT_STREQ(first->ToElement()->Name(), "b");
        // Walks on to the last sibling, which covers the white space behind the first element and
        // before the closing tag.
        for (const tinyxml2::XMLNode* node = first; node != nullptr; node = node->NextSibling())
            EXPECT_EQ(node->ToText(), nullptr);
    }
}

TEST(CmlLoaderTest, ReadsTheElementsAndAttributes)
{
    // A table of documents that must load without error, each with its own check of the molecule.
    // Several cases give the same fact twice with different values, so that the result shows which
    // source the reader prefers: isotope 13 against 14, or x of 1 against 4.
    const struct Case
    {
        // Printed through SCOPED_TRACE when a check fails, so it should name the rule and not just
        // the input.
        const char* behaviour;
        std::string input;
        // Indices in the checks are those of the loaded molecule, where star atoms and their bonds
        // do not count. In the case with a star and a cis-trans mark, the double bond stands third
        // in the text but is bond 1, since the first bond listed leads to the star. An ASSERT in a
        // check leaves only that function, not the whole test.
        std::function<void(Molecule&)> check;
    } cases[] = {
        {"a molecule without children is empty but named", document("", " title=\"t\""),
         [](Molecule& m) {
             // No atoms, yet the title still has to arrive as the name, so an empty molecule must
             // not end the reading before its attributes are looked at.
             EXPECT_EQ(m.vertexCount(), 0);
             EXPECT_STREQ(m.name.ptr(), "t");
         }},
        {"a document without a molecule gives an empty molecule", "<cml><other/></cml>",
         [](Molecule& m) { EXPECT_EQ(m.vertexCount(), 0); }},
        {"element kinds: element, R-site, pseudo-atom, star",
         document(atoms("<atom id=\"a\" elementType=\"Rb\"/><atom id=\"b\" elementType=\"R1\"/>"
                        "<atom id=\"c\" elementType=\"Ph\"/><atom id=\"d\" elementType=\"*\"/>") +
                  bonds("<bond atomRefs2=\"a d\" order=\"1\"/><bond atomRefs2=\"a c\" order=\"1\"/>")),
         [](Molecule& m) {
             // Four atoms are listed but the star makes none, so three remain. Asserted because
             // the lines below use indices up to 2.
             ASSERT_EQ(m.vertexCount(), 3);
             // Rubidium, number 37, starts with the same letter as an R-site and must still be
             // recognised as an element.
             EXPECT_EQ(m.getAtomNumber(0), 37);
             EXPECT_TRUE(m.isRSite(1));
             EXPECT_STREQ(m.getPseudoAtom(2), "Ph");
             // The bond from a to the star goes with its atom and raises no error; the bond from a
             // to c stays.
             EXPECT_EQ(m.edgeCount(), 1);
         }},
        {"carbon with a pseudo label is a pseudo-atom, with a generic label stays carbon",
         document(atoms("<atom id=\"a\" elementType=\"C\" mrvPseudo=\"Ar\"/>"
                        "<atom id=\"b\" elementType=\"C\" mrvPseudo=\"AH\"/>")),
         [](Molecule& m) {
             // The label Ar replaces the carbon although the element type says C, while AH in the
             // next line leaves atom 1 a carbon, number 6.
             EXPECT_STREQ(m.getPseudoAtom(0), "Ar");
             EXPECT_EQ(m.getAtomNumber(1), 6);
         }},
        {"per atom, isotope wins over isotopeNumber",
         document(atoms("<atom id=\"a\" elementType=\"C\" isotope=\"13\" isotopeNumber=\"14\"/>")),
         [](Molecule& m) { EXPECT_EQ(m.getAtomIsotope(0), 13); }},
        {"in the array form isotopeNumber wins",
         document(atoms("", " atomID=\"a\" elementType=\"C\" isotope=\"13\" isotopeNumber=\"14\"")),
         [](Molecule& m) { EXPECT_EQ(m.getAtomIsotope(0), 14); }},
        {"the 2D pair wins over the 3D triple",
         document(atoms("<atom id=\"a\" elementType=\"C\" x2=\"1\" y2=\"2\" x3=\"4\" y3=\"5\" z3=\"6\"/>")),
         [](Molecule& m) {
             // x is 1 from x2 and not 4 from x3, and z is 0 and not 6, so no part of the 3D triple
             // is mixed in.
             EXPECT_FLOAT_EQ(m.getAtomXyz(0).x, 1);
             EXPECT_FLOAT_EQ(m.getAtomXyz(0).z, 0);
         }},
        {"an incomplete 2D pair gives way to the 3D triple",
         document(atoms("<atom id=\"a\" elementType=\"C\" x2=\"1\" x3=\"4\" y3=\"5\" z3=\"6\"/>")),
         [](Molecule& m) {
             // With y2 absent the pair is not used at all: x is 4 from x3, not 1 from the lone x2.
             EXPECT_FLOAT_EQ(m.getAtomXyz(0).x, 4);
             EXPECT_FLOAT_EQ(m.getAtomXyz(0).z, 6);
         }},
        {"a longer list appends atoms with empty ids",
         document(atoms("", " atomID=\"a b c\" elementType=\"C N O S\" x2=\"1 2 3 4\" y2=\"0 0 0 0\"")),
         [](Molecule& m) {
             // The id list has three entries and the other lists four. The fourth atom is still
             // created, as sulphur, number 16, and takes the fourth coordinate, so the id list
             // does not limit the count.
             ASSERT_EQ(m.vertexCount(), 4);
             EXPECT_EQ(m.getAtomNumber(3), 16);
             EXPECT_FLOAT_EQ(m.getAtomXyz(3).x, 4);
         }},
        {"a repeated id updates its atom",
         document(atoms("<atom id=\"a\" elementType=\"C\"/><atom id=\"a\" elementType=\"N\" formalCharge=\"1\"/>")),
         [](Molecule& m) {
             // The second entry with id a makes no new atom but overwrites the first: carbon
             // becomes nitrogen, number 7, and gets the charge of +1.
             ASSERT_EQ(m.vertexCount(), 1);
             EXPECT_EQ(m.getAtomNumber(0), 7);
             EXPECT_EQ(m.getAtomCharge(0), 1);
         }},
        {"radical words, and the word wins over the multiplicity",
         document(atoms("<atom id=\"a\" elementType=\"C\" radical=\"triplet\"/>"
                        "<atom id=\"b\" elementType=\"C\" spinMultiplicity=\"2\" radical=\"divalent1\"/>"
                        "<atom id=\"c\" elementType=\"C\" spinMultiplicity=\"2\"/>")),
         [](Molecule& m) {
             // The word triplet reads as 3 without a multiplicity beside it.
             EXPECT_EQ(radicalOf(m, 0), 3);
             // The word gives 1 although the multiplicity beside it says 2; the third atom has no
             // word and keeps its multiplicity of 2.
             EXPECT_EQ(radicalOf(m, 1), 1);
             EXPECT_EQ(radicalOf(m, 2), 2);
         }},
        {"the hydrogen count includes drawn hydrogens",
         document(atoms("<atom id=\"a\" elementType=\"C\" hydrogenCount=\"1\"/><atom id=\"h\" elementType=\"H\"/>") +
                  bonds("<bond atomRefs2=\"a h\" order=\"1\"/>")),
         [](Molecule& m) { EXPECT_EQ(m.getImplicitH(0), 0); }},
        {"an attachment point mask of 5 is orders 1 and 3",
         document(atoms("<atom id=\"a\" elementType=\"C\" attachmentPoint=\"5\"/>")),
         [](Molecule& m) {
             // The mask is read bit by bit: 5 = 1 + 4 sets the first and third bits, so atom 0 is
             // the attachment point of orders 1 and 3, and order 2 has none and gives -1. The
             // second argument counts the points within one order.
             EXPECT_EQ(m.getAttachmentPoint(1, 0), 0);
             EXPECT_EQ(m.getAttachmentPoint(2, 0), -1);
             EXPECT_EQ(m.getAttachmentPoint(3, 0), 0);
         }},
        {"an order of 1.5 reads as 1, letters as their order",
         document(atoms("<atom id=\"a\" elementType=\"C\"/><atom id=\"b\" elementType=\"C\"/>"
                        "<atom id=\"c\" elementType=\"C\"/>") +
                  bonds("<bond atomRefs2=\"a b\" order=\"1.5\"/><bond atomRefs2=\"b c\" order=\"D\"/>")),
         [](Molecule& m) {
             // The fraction is dropped without an error, so 1.5 gives a single bond; the letter D
             // of the second bond gives 2.
             EXPECT_EQ(m.getBondOrder(0), 1);
             EXPECT_EQ(m.getBondOrder(1), 2);
         }},
        {"zero-order and dative bonds",
         document(atoms("<atom id=\"a\" elementType=\"N\"/><atom id=\"b\" elementType=\"B\"/>"
                        "<atom id=\"c\" elementType=\"C\"/>") +
                  bonds("<bond atomRefs2=\"a b\" order=\"9\"/><bond atomRefs2=\"b c\" order=\"0\"/>")),
         [](Molecule& m) {
             // The number 9 in the text is turned into the toolkit's dative constant, while 0 is a
             // legal order that is stored as it stands and not taken for an absent one.
             EXPECT_EQ(m.getBondOrder(0), Molecule::BOND_DATIVE);
             EXPECT_EQ(m.getBondOrder(1), 0);
         }},
        {"a leading comment hides no atom",
         document(atoms("<!-- first --><atom id=\"a\" elementType=\"C\"/><atom id=\"b\" elementType=\"O\"/>") +
                  bonds("<!-- bonds --><bond atomRefs2=\"a b\" order=\"1\"/>")),
         [](Molecule& m) {
             // The comment is the first child node of both arrays. A reader that looked at the
             // first node alone and found no element would take the arrays for empty, so both
             // counts are checked.
             EXPECT_EQ(m.vertexCount(), 2);
             EXPECT_EQ(m.edgeCount(), 1);
         }},
        {"leading text hides no atom", document(atoms("text<atom id=\"a\" elementType=\"C\"/>")),
         [](Molecule& m) { EXPECT_EQ(m.vertexCount(), 1); }},
        {"reaction attributes",
         document(atoms("<atom id=\"a\" elementType=\"C\" mrvMap=\"3\" reactionStereo=\"Inv\" exactChange=\"1\"/>"
                        "<atom id=\"b\" elementType=\"C\" mrvAlias=\"0\"/>") +
                  bonds("<bond atomRefs2=\"a b\" order=\"1\" mrvReactingCenter=\"-1\"/>")),
         [](Molecule& m) {
             // The attributes for reactions land in the arrays of the molecule, indexed by atom or
             // bond.
             EXPECT_EQ(m.getAAMArray()[0], 3);
             // The word Inv is stored as the number 1.
             EXPECT_EQ(m.getInversionArray()[0], 1);
             EXPECT_EQ(m.getExactChangeArray()[0], 1);
             // Negative values are legal for a reacting centre, so -1 must come through as a value
             // and not as an error.
             EXPECT_EQ(m.getReactingCenterArray()[0], -1);
             // An alias given as 0 counts as no alias.
             EXPECT_FALSE(m.isAlias(1));
         }},
        {"a valence that is no number is ignored",
         document(atoms("<atom id=\"a\" elementType=\"C\" mrvValence=\"x\"/>")),
         [](Molecule& m) { EXPECT_FALSE(m.isExplicitValenceSet(0)); }},
        // Written by position the mark would fall on the bond after the dropped one.
        {"a cis-trans mark lands on its bond after a bond to a star atom",
         document(atoms("<atom id=\"a0\" elementType=\"Cl\"/><atom id=\"a1\" elementType=\"C\"/>"
                        "<atom id=\"a2\" elementType=\"C\"/><atom id=\"a3\" elementType=\"Cl\"/>"
                        "<atom id=\"s\" elementType=\"*\"/>") +
                  bonds("<bond atomRefs2=\"a1 s\" order=\"1\"/><bond atomRefs2=\"a0 a1\" order=\"1\"/>"
                        "<bond atomRefs2=\"a1 a2\" order=\"2\"><bondStereo atomRefs4=\"a0 a1 a2 a3\">T</bondStereo>"
                        "</bond><bond atomRefs2=\"a2 a3\" order=\"1\"/>")),
         [](Molecule& m) { EXPECT_EQ(m.cisTrans.getParity(1), MoleculeCisTrans::TRANS); }},
        {"cis-trans references from the other end",
         document(atoms("<atom id=\"a0\" elementType=\"Cl\"/><atom id=\"a1\" elementType=\"C\"/>"
                        "<atom id=\"a2\" elementType=\"C\"/><atom id=\"a3\" elementType=\"Cl\"/>") +
                  bonds("<bond atomRefs2=\"a0 a1\" order=\"1\"/><bond atomRefs2=\"a1 a2\" order=\"2\">"
                        "<bondStereo atomRefs4=\"a3 a2 a1 a0\">C</bondStereo></bond>"
                        "<bond atomRefs2=\"a2 a3\" order=\"1\"/>")),
         [](Molecule& m) { EXPECT_EQ(canonicalSmiles(m), "Cl/C=C\\Cl"); }},
        {"an ignored cis-trans bond",
         document(atoms("<atom id=\"a0\" elementType=\"Cl\"/><atom id=\"a1\" elementType=\"C\"/>"
                        "<atom id=\"a2\" elementType=\"C\"/><atom id=\"a3\" elementType=\"Cl\"/>") +
                  bonds("<bond atomRefs2=\"a0 a1\" order=\"1\"/><bond atomRefs2=\"a1 a2\" order=\"2\">"
                        "<bondStereo convention=\"MDL\" conventionValue=\"3\"/></bond>"
                        "<bond atomRefs2=\"a2 a3\" order=\"1\"/>")),
         [](Molecule& m) { EXPECT_TRUE(m.cisTrans.isIgnored(1)); }},
        {"a parity of -1 is the mirror image",
         document(atoms("<atom id=\"a0\" elementType=\"C\"/><atom id=\"a1\" elementType=\"C\">"
                        "<atomParity atomRefs4=\"a3 a2 a0 a1\">-1</atomParity></atom>"
                        "<atom id=\"a2\" elementType=\"N\"/><atom id=\"a3\" elementType=\"O\"/>") +
                  bonds("<bond atomRefs2=\"a0 a1\" order=\"1\"/><bond atomRefs2=\"a1 a2\" order=\"1\"/>"
                        "<bond atomRefs2=\"a1 a3\" order=\"1\"/>")),
         [](Molecule& m) {
             // The references a3 a2 a0 a1 are oxygen, nitrogen, carbon and the centre itself,
             // which takes the fourth place because its hydrogen is not drawn. Parity -1 in that
             // order is the @@ form; the next case uses the same order with parity 1 and expects
             // the @ form, so the two together fix the sign.
             Molecule source;
             loadSmiles("C[C@@H](N)O", source);
             // Compares two canonical forms, so the check does not depend on the way the canonical
             // SMILES happens to be written.
             EXPECT_EQ(canonicalSmiles(m), canonicalSmiles(source));
         }},
        {"parities win over wedges, which stay on the bonds",
         document(atoms("<atom id=\"a0\" elementType=\"C\" x2=\"0\" y2=\"0\"/>"
                        "<atom id=\"a1\" elementType=\"C\" x2=\"1\" y2=\"0\">"
                        "<atomParity atomRefs4=\"a3 a2 a0 a1\">1</atomParity></atom>"
                        "<atom id=\"a2\" elementType=\"N\" x2=\"1.5\" y2=\"1\"/>"
                        "<atom id=\"a3\" elementType=\"O\" x2=\"1.5\" y2=\"-1\"/>") +
                  bonds("<bond atomRefs2=\"a1 a0\" order=\"1\"><bondStereo>W</bondStereo></bond>"
                        "<bond atomRefs2=\"a1 a2\" order=\"1\"/><bond atomRefs2=\"a1 a3\" order=\"1\"/>")),
         [](Molecule& m) {
             // The centre has a parity and a wedge at the same time, and the expected SMILES
             // follows from the parity of 1.
             Molecule source;
             loadSmiles("C[C@H](N)O", source);
             EXPECT_EQ(canonicalSmiles(m), canonicalSmiles(source));
             // The wedge does not decide the stereo here, but it must not be lost either: bond 0
             // keeps its direction.
             EXPECT_EQ(m.getBondDirection(0), 1);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        // A new molecule for each case, so nothing from the case before can satisfy a check.
        Molecule mol;
        const std::string error = errorOf([&] { loadCml(c.input, mol); });
        // Ends the whole test on the first document that fails to load, because the check would
        // otherwise read atoms that may not exist.
        ASSERT_EQ(error, "no error");
        c.check(mol);
    }
}

// Runs a table of documents against the exact text of the error. The prefix shows where a refusal
// comes from: most texts are the reader's own, but a bad coordinate is reported by the scanner and
// an R-group reference on a carbon by the molecule, and both reach the caller unchanged.
TEST(CmlLoaderTest, RefusesMalformedDocuments)
{
    // Two atoms without a bond, so that a case about a bad bond can add that bond alone.
    const std::string cc = "<atom id=\"a\" elementType=\"C\"/><atom id=\"b\" elementType=\"C\"/>";
    // A chain of four carbons for the cis-trans cases; a1 and a2 are the ends of the middle bond,
    // a0 and a3 its substituents.
    const std::string ethene = "<atom id=\"a0\" elementType=\"C\"/><atom id=\"a1\" elementType=\"C\"/>"
                               "<atom id=\"a2\" elementType=\"C\"/><atom id=\"a3\" elementType=\"C\"/>";
    // The two outer bonds. Each case appends the middle bond behind them, so it has index 2, which
    // is the number in the message about a non cis-trans bond.
    const std::string etheneBonds = "<bond atomRefs2=\"a0 a1\" order=\"1\"/><bond atomRefs2=\"a2 a3\" order=\"1\"/>";
    // Seventy S-groups inside each other, six more than the 64 levels named in the expected
    // message. All are closed again, so the text is well formed and the refusal comes from the
    // reader's own limit, not from the XML library.
    std::string deep;
    for (int i = 0; i < 70; i++)
        deep += "<molecule role=\"GenericSgroup\">";
    for (int i = 0; i < 70; i++)
        deep += "</molecule>";
    // Numbers in the expected texts are atom and bond indices from 0 in the order of the document,
    // so reordering the atoms or bonds of a case changes its message.
    const struct Case
    {
        // Some rules behind the cases: an isotope of 99999999999 does not fit an int and is
        // refused, not wrapped. A coordinate of 1e86 is a valid double but far above the float
        // limit of about 3.4e38. One hydrogen counted against two drawn would leave 1 - 2 = -1
        // implicit ones.
        const char* behaviour;
        // The full document text. Cases about the outer structure write the root element
        // themselves instead of calling document(), since the place of an element decides the
        // result: an R-group without number behind the finished document loads, the same element
        // beside the molecule inside the root is refused.
        std::string input;
        const char* error; // a trailing "*" matches any rest
    } cases[] = {
        {"an unclosed element", "<molecule><atomArray></molecule>", "CML loader: XML parsing error: *"},
        {"text that is no XML", "<molecule", "CML loader: XML parsing error: *"},
        {"an atom without id", document(atoms("<atom elementType=\"C\"/>")), "CML loader: atom without an id"},
        {"an atom without element", document(atoms("<atom id=\"a\"/>")), "CML loader: atom without an elementType"},
        {"query features in plain mode", document(atoms("<atom id=\"a\" elementType=\"C\" mrvQueryProps=\"A\"/>")),
         "CML loader: 'query features' are allowed only for queries"},
        {"a bad isotope", document(atoms("<atom id=\"a\" elementType=\"C\" isotope=\"x\"/>")),
         "CML loader: error parsing isotope"},
        {"a bad charge", document(atoms("<atom id=\"a\" elementType=\"C\" formalCharge=\"+\"/>")),
         "CML loader: error parsing charge"},
        {"a bad spin multiplicity", document(atoms("<atom id=\"a\" elementType=\"C\" spinMultiplicity=\"q\"/>")),
         "CML loader: error parsing spin multiplicity"},
        {"a spin multiplicity beyond the radical codes",
         document(atoms("<atom id=\"a\" elementType=\"C\" spinMultiplicity=\"7\"/>")),
         "CML loader: error parsing spin multiplicity"},
        {"a bad hydrogen count", document(atoms("<atom id=\"a\" elementType=\"C\" hydrogenCount=\"h\"/>")),
         "CML loader: error parsing hydrogen count"},
        {"a negative hydrogen count", document(atoms("<atom id=\"a\" elementType=\"C\" hydrogenCount=\"-1\"/>")),
         "CML loader: negative hydrogen count"},
        {"a count too large for an int", document(atoms("<atom id=\"a\" elementType=\"C\" isotope=\"99999999999\"/>")),
         "CML loader: error parsing isotope"},
        {"a bad R-group reference", document(atoms("<atom id=\"a\" elementType=\"R\" rgroupRef=\"r\"/>")),
         "CML loader: error parsing R-group reference"},
        {"an R-group reference on an element", document(atoms("<atom id=\"a\" elementType=\"C\" rgroupRef=\"1\"/>")),
         "molecule: allowRGroupOnRSite(): atom #0 is not an r-site"},
        {"a bad attachment point", document(atoms("<atom id=\"a\" elementType=\"C\" attachmentPoint=\"x\"/>")),
         "CML loader: error parsing Attachment point"},
        {"a bad map number", document(atoms("<atom id=\"a\" elementType=\"C\" mrvMap=\"m\"/>")),
         "CML loader: error parsing atom-atom mapping"},
        {"a bad exact change", document(atoms("<atom id=\"a\" elementType=\"C\" exactChange=\"e\"/>")),
         "CML loader: error parsing atom exact change flag"},
        {"a bad coordinate", document(atoms("<atom id=\"a\" elementType=\"C\" x2=\"q\" y2=\"0\"/>")), "scanner: *"},
        {"a coordinate beyond the float range", document(atoms("<atom id=\"a\" elementType=\"C\" x3=\"0\" y3=\"0\" z3=\"1e86\"/>")),
         "CML loader: coordinate 1e86 is out of range"},
        {"a bond to an unknown atom", document(atoms(cc) + bonds("<bond atomRefs2=\"a z\" order=\"1\"/>")),
         "CML loader: atom id z cannot be found"},
        {"a bond with one end", document(atoms(cc) + bonds("<bond atomRefs2=\"a\" order=\"1\"/>")),
         "CML loader: atom id  cannot be found"},
        {"a bond without ends", document(atoms(cc) + bonds("<bond order=\"1\"/>")), "CML loader: bond without atomRefs2"},
        {"a bond without order", document(atoms(cc) + bonds("<bond atomRefs2=\"a b\"/>")),
         "CML loader: bond without an order"},
        {"an order of X", document(atoms(cc) + bonds("<bond atomRefs2=\"a b\" order=\"X\"/>")),
         "CML loader: error parsing order"},
        {"an order no molecule holds", document(atoms(cc) + bonds("<bond atomRefs2=\"a b\" order=\"57\"/>")),
         "CML loader: error parsing order"},
        {"a query bond in plain mode", document(atoms(cc) + bonds("<bond atomRefs2=\"a b\" order=\"1\" topology=\"ring\"/>")),
         "CML loader: 'query type' bonds are allowed only for queries"},
        {"a bad reacting centre", document(atoms(cc) + bonds("<bond atomRefs2=\"a b\" order=\"1\" mrvReactingCenter=\"r\"/>")),
         "CML loader: error parsing reacting center flag"},
        {"more drawn hydrogens than the count",
         document(atoms("<atom id=\"a\" elementType=\"C\" hydrogenCount=\"1\"/><atom id=\"h\" elementType=\"H\"/>"
                        "<atom id=\"i\" elementType=\"H\"/>") +
                  bonds("<bond atomRefs2=\"a h\" order=\"1\"/><bond atomRefs2=\"a i\" order=\"1\"/>")),
         "CML loader: hydrogenCount on atom 0 is less than the number of explicit hydrogens"},
        {"a bad parity", document(atoms("<atom id=\"a\" elementType=\"C\"><atomParity>x</atomParity></atom>")),
         "CML loader: error parsing atomParity"},
        {"a parity naming an unknown atom",
         document(atoms("<atom id=\"a\" elementType=\"C\"><atomParity atomRefs4=\"a b c d\">1</atomParity></atom>")),
         "CML loader: atom id b cannot be found"},
        {"a parity on a double-bonded carbon",
         document(atoms("<atom id=\"a\" elementType=\"C\"/><atom id=\"b\" elementType=\"C\"><atomParity "
                        "atomRefs4=\"a c d b\">1</atomParity></atom><atom id=\"c\" elementType=\"N\"/>"
                        "<atom id=\"d\" elementType=\"C\"/>") +
                  bonds("<bond atomRefs2=\"a b\" order=\"1\"/><bond atomRefs2=\"b c\" order=\"2\"/>"
                        "<bond atomRefs2=\"b d\" order=\"1\"/>")),
         "CML loader: chirality not possible on atom #1"},
        {"a wedge that makes no sense",
         document(atoms("<atom id=\"a\" elementType=\"C\" x2=\"0\" y2=\"0\"/><atom id=\"b\" elementType=\"C\" x2=\"1\" y2=\"0\"/>") +
                  bonds("<bond atomRefs2=\"a b\" order=\"1\"><bondStereo>W</bondStereo></bond>")),
         "CML loader: direction of bond #0 makes no sense"},
        {"a bad convention value",
         document(atoms(ethene) + bonds(etheneBonds + "<bond atomRefs2=\"a1 a2\" order=\"2\"><bondStereo convention=\"MDL\" "
                                                     "conventionValue=\"v\"/></bond>")),
         "CML loader: error conventionValue attribute"},
        {"cis-trans on a single bond",
         document(atoms(ethene) + bonds(etheneBonds + "<bond atomRefs2=\"a1 a2\" order=\"1\"><bondStereo>C</bondStereo></bond>")),
         "CML loader: cis-trans notation on a non cis-trans bond #2"},
        {"cis-trans references off the bond",
         document(atoms(ethene) + bonds(etheneBonds + "<bond atomRefs2=\"a1 a2\" order=\"2\"><bondStereo "
                                                     "atomRefs4=\"a0 a1 a3 a2\">C</bondStereo></bond>")),
         "CML loader: atomRefs4 in bondStereo do not match the bond ends"},
        {"cis-trans references off the substituents",
         document(atoms(ethene) + bonds(etheneBonds + "<bond atomRefs2=\"a1 a2\" order=\"2\"><bondStereo "
                                                     "atomRefs4=\"a3 a1 a2 a0\">C</bondStereo></bond>")),
         "CML loader: atomRefs4 in bondStereo do not match the substituents"},
        {"a molecule wrapped in a list is an S-group without role",
         "<cml><moleculeList><molecule>" + atoms(cc) + "</molecule></moleculeList></cml>",
         "CML loader: Sgroup without type"},
        {"S-groups nested too deep", document(ethane + deep), "CML loader: S-groups are nested more than 64 levels deep"},
        {"an R-group without number", document(ethane) + "<Rgroup/>", "no error"},
        {"an R-group without number beside the molecule", "<cml><molecule/><Rgroup/></cml>",
         "CML loader: Rgroup without ID"},
        {"an R-group number beyond the R-sites", "<cml><molecule/><Rgroup rgroupID=\"100000000\"/></cml>",
         "CML loader: invalid R-group number: 100000000"},
        {"elements nested deeper than the library reads", [] {
             // An initializer cannot hold a loop, so the text is built by a lambda that is called
             // on the spot.
             std::string text;
             // A thousand opening tags; the expected text is the reader's wrapper for errors of
             // the XML library, so the refusal has to come while parsing, before a molecule is
             // looked for.
             for (int i = 0; i < 1000; i++)
                 text += "<a>";
             return text;
         }(), "CML loader: XML parsing error: *"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        // Given to the loader and then dropped: the cases look at the message alone, not at what a
        // refused load leaves in the molecule.
        Molecule mol;
        const std::string error = errorOf([&] { loadCml(c.input, mol); });
        const std::string expected = c.error;
        // With a trailing star only the text before it is compared, since the rest comes from a
        // library or repeats input. For "scanner: *" that is the first 9 characters. An error
        // shorter than that gives a shorter substring and fails normally, and the whole error is
        // printed. The expectations do not stop the loop, so one run reports each failing case.
        if (!expected.empty() && expected.back() == '*')
            EXPECT_EQ(error.substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1)) << error;
        else
            EXPECT_EQ(error, expected);
    }
}
