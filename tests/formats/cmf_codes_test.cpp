// The CMF byte codes: the streams that CmfSaver writes for small molecules, what CmfLoader
// reads from hand-made walks, and the messages with which corrupt walks are refused.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/array.h"
#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "cmf_test_support.h"
#include "formats/cmf_loader.h"
#include "formats/cmf_saver.h"
#include "formats_test_support.h"
#include "molecule/element.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"

using namespace velmor;
using cmf_test_support::Bytes;
using cmf_test_support::cmfOf;
using cmf_test_support::errorOf;
using cmf_test_support::loadCmf;
using formats_test_support::loadSmiles;

namespace
{
    // Atoms as element[charge][isotope][Hcount], then bonds as begin-end:order with "r"
    // for ring bonds.
    std::string describe(Molecule& mol)
    {
        // Atoms and bonds appear in the molecule's own iteration order, so an expected string pins
        // the numbering as well as the structure. Charge and isotope are left out when 0, so a
        // plain carbon prints as "6".
        std::string out;
        for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
        {
            // The space goes in only once something has been written, so the string never starts
            // with a separator when there are atoms.
            out += (out.empty() ? "" : " ") + std::to_string(mol.getAtomNumber(i));
            if (mol.getAtomCharge(i) != 0)
                out += "q" + std::to_string(mol.getAtomCharge(i));
            if (mol.getAtomIsotope(i) != 0)
                out += "i" + std::to_string(mol.getAtomIsotope(i));
        }
        // The bar is written even when there are no atoms, which is why an empty molecule is
        // expected as " |".
        out += " |";
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
        {
            const Edge& edge = mol.getEdge(e);
            // The ends are printed as stored, not sorted, so "1-0:1" and "0-1:1" are different
            // results. The reversed bond case relies on this.
            out += " " + std::to_string(edge.beg) + "-" + std::to_string(edge.end) + ":" +
                   std::to_string(mol.getBondOrder(e)) + (mol.getBondTopology(e) == TOPOLOGY_RING ? "r" : "");
        }
        return out;
    }

    // The using-declaration makes the slot encoder callable from the test, so ring numbers can be
    // checked directly without building a molecule that has that many rings open at once.
    class SlotSaver : public CmfSaver
    {
    public:
        using CmfSaver::CmfSaver;
        using CmfSaver::_encodeCycleNumer;
    };
}

// A bond code joins the current atom to whatever follows it. In "branches", 132 remembers atom 1
// and 133 returns to it, so both the oxygen and the nitrogen bond to atom 1. In "kekule ring", 134
// straight after an atom opens slot 0 there, and 134 after a bond code closes the ring onto that
// atom, giving 5-0.
TEST(CmfCodesTest, WalksReadIntoAtomsAndBonds)
{
    // Where a value follows its code in a byte of its own, the byte is shifted to stay unsigned:
    // charge +9 is 235 then 137, which is 9 + 128, and isotope +4 is 170 then 104, which is 4 +
    // 100. Isotopes are relative to the element's default mass, so carbon gives 12 + 4 = 16. In
    // "ring slot 16" the prefix 150 adds 16 to the slot that 134 names. In "reversed bond" 221
    // follows the bond code and swaps the ends.
    struct Case
    {
        const char* name;
        Bytes input;
        const char* expected;
    } cases[] = {
        {"ethanol", {6, 121, 6, 121, 8, 224}, "6 6 8 | 0-1:1 1-2:1"},
        {"kekule ring", {6, 134, 124, 6, 122, 6, 124, 6, 122, 6, 124, 6, 122, 134, 224},
         "6 6 6 6 6 6 | 0-1:2r 1-2:1r 2-3:2r 3-4:1r 4-5:2r 5-0:1r"},
        {"branches", {6, 121, 6, 132, 121, 8, 133, 121, 7, 224}, "6 6 8 7 | 0-1:1 1-2:1 1-3:1"},
        {"components", {6, 156, 8, 224}, "6 8 |"},
        {"no end code", {6, 121, 6, 121, 8}, "6 6 8 | 0-1:1 1-2:1"},
        {"empty", {}, " |"},
        {"end code only", {224}, " |"},
        {"charge +9", {6, 235, 137, 224}, "6q9 |"},
        {"charge -5", {6, 151, 224}, "6q-5 |"},
        {"charge +8", {6, 164, 224}, "6q8 |"},
        {"isotope default", {6, 165, 224}, "6i12 |"},
        {"isotope +2", {6, 167, 224}, "6i14 |"},
        {"isotope -1", {6, 168, 224}, "6i11 |"},
        {"isotope +4", {6, 170, 104, 224}, "6i16 |"},
        {"ring slot 16", {6, 150, 134, 121, 6, 121, 6, 122, 150, 134, 224}, "6 6 6 | 0-1:1 1-2:1 2-0:1r"},
        {"aromatic", {6, 134, 131, 6, 131, 6, 131, 6, 131, 6, 131, 6, 131, 134, 224},
         "6 6 6 6 6 6 | 0-1:4r 1-2:4r 2-3:4r 3-4:4r 4-5:4r 5-0:4r"},
        {"reversed bond", {6, 121, 221, 8, 224}, "6 8 | 1-0:1"},
    };
    for (const Case& c : cases)
    {
        // A fresh molecule for each case keeps atom numbers starting at 0, as the expected strings
        // assume.
        Molecule mol;
        loadCmf(c.input, mol);
        EXPECT_EQ(describe(mol), c.expected) << c.name;
    }
}

// The modifier codes follow the atom they change and come before any branch or bond code. In the
// stereo cases 200 gives the centre its one implicit hydrogen, which together with the three drawn
// neighbours makes four substituents.
TEST(CmfCodesTest, AtomModifiersReadIntoTheMolecule)
{
    // The inverted form of a stereo code lies 9 above the plain one: 172 and 181 both read as type
    // 2 in group 1, and 180 and 189 both as type 4. Type and group therefore cannot tell the two
    // forms apart, and the comparison after the loop does that.
    struct Case
    {
        const char* name;
        Bytes input;
        int atom;
        int stereoType;
        int stereoGroup;
        int hydrogens;
        int radical;
    } cases[] = {
        // C-C(N)-O with an implicit hydrogen on the centre.
        {"and group 1 inverted", {6, 121, 6, 181, 200, 132, 121, 7, 133, 121, 8, 224}, 1, 2, 1, 1, 0},
        {"and group 1", {6, 121, 6, 172, 200, 132, 121, 7, 133, 121, 8, 224}, 1, 2, 1, 1, 0},
        {"or group 3", {6, 121, 6, 178, 200, 132, 121, 7, 133, 121, 8, 224}, 1, 3, 3, 1, 0},
        {"abs inverted", {6, 121, 6, 189, 200, 132, 121, 7, 133, 121, 8, 224}, 1, 4, 0, 1, 0},
        {"any", {6, 121, 6, 171, 200, 132, 121, 7, 133, 121, 8, 224}, 1, 1, 0, 1, 0},
        {"doublet", {6, 211, 202, 224}, 0, 0, 0, 3, 2},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        loadCmf(c.input, mol);
        EXPECT_EQ(mol.stereocenters.getType(c.atom), c.stereoType) << c.name;
        // Groups are compared just for types 2 and 3. For the other types the 0 in the table is a
        // filler and is not checked.
        if (c.stereoType > 1 && c.stereoType < 4)
        {
            EXPECT_EQ(mol.stereocenters.getGroup(c.atom), c.stereoGroup) << c.name;
        }
        EXPECT_EQ(mol.getImplicitH(c.atom), c.hydrogens) << c.name;
        EXPECT_EQ(mol.getAtomRadical(c.atom), c.radical) << c.name;
    }

    // The invert flag exchanges two pyramid slots.
    Molecule plain;
    Molecule inverted;
    // The two walks differ in one byte, 180 against 189, so a difference in the canonical SMILES
    // can come only from the invert flag.
    loadCmf({6, 121, 6, 180, 200, 132, 121, 7, 133, 121, 8, 224}, plain);
    loadCmf({6, 121, 6, 189, 200, 132, 121, 7, 133, 121, 8, 224}, inverted);
    EXPECT_NE(formats_test_support::canonicalSmiles(plain), formats_test_support::canonicalSmiles(inverted));
}

// The same byte can mean different things by position, and several cases turn on that. 134 after
// an atom opens a slot, so in "slot still open" the second 134 finds slot 0 held by atom 0. 134
// after a bond closes one, so in "closing onto a free slot" the pair 122, 134 frees slot 0 and the
// later 121, 134 finds nothing there.
TEST(CmfCodesTest, CorruptWalksFailWithTheLoadersMessages)
{
    // The extension cases give a count and then that many indices. After 237 come the atoms and
    // then the bonds: 2, 0, 0 names atom 0 twice, while 1, 0 lists one atom of two. After 230 the
    // bytes 1, 7 name atom 7 in a record that has one atom. In "extension string cut" the label
    // claims 5 characters and the stream ends after one.
    struct Case
    {
        const char* name;
        Bytes input;
        const char* expected;
    } cases[] = {
        {"slot still open", {6, 134, 121, 6, 134}, "CMF loader: cycle #0 already in use"},
        {"closing onto a free slot", {6, 134, 121, 6, 121, 6, 122, 134, 121, 134},
         "CMF loader: bad cycle number after bond symbol"},
        {"closing before any opening", {6, 121, 134}, "array: invalid index 0 (size=0)"},
        {"plus without slot", {6, 150, 121}, "CMF loader: CYCLES_PLUS symbol must be followed by a cycle number"},
        {"plus at the end", {6, 150}, "CMF loader: CYCLES_PLUS symbol must not be the last one"},
        {"end after a ring opening", {6, 134}, "CMF loader: cannot decode bond: code 134"},
        {"unknown bond", {6, 255}, "CMF loader: cannot decode bond: code 255"},
        {"nothing after the bond", {6, 121}, "CMF loader: nothing is after the bond code"},
        {"nothing after bond flags", {6, 121, 213}, "CMF loader: nothing is after the bond code"},
        {"pseudo without length", {119}, "CMF loader: pseudo-atom identifier must be followed by length"},
        {"empty pseudo", {119, 0}, "CMF loader: empty pseudo-atom"},
        {"pseudo cut short", {119, 3, 65, 66}, "CMF loader: pseudo-atom label is incomplete"},
        {"mass difference missing", {6, 170}, "CMF loader: expecting mass difference"},
        {"attachment missing", {6, 223}, "CMF loader: expected attachment index"},
        {"attachment order 0", {6, 223, 0, 224}, "CMF loader: attachment order 0 is out of range"},
        {"allene marker", {6, 190, 224}, "CMF loader: invalid molecule allene stereo marker"},
        {"extension cut short", {6, 225}, "CMF loader: _readExtSection: unexpected end of the stream"},
        {"extension code", {6, 225, 200}, "CMF loader: unexpected code: 200"},
        {"extension string cut", {6, 225, 227, 1, 0, 0, 5, 65}, "CMF loader: _readExtSection: unexpected end of the stream"},
        {"s-group atom beyond the record", {6, 225, 230, 1, 7, 0, 224}, "CMF loader: index 7 is out of range (1)"},
        {"saved order repeats", {6, 121, 8, 225, 237, 2, 0, 0, 1, 0, 224}, "CMF loader: atom 0 is listed twice in the saved order"},
        {"saved order leaves an atom out", {6, 121, 8, 225, 237, 1, 0, 1, 0, 224},
         "CMF loader: the saved order does not list every atom and bond"},
        {"saved order repeats a bond", {6, 121, 8, 121, 7, 225, 237, 3, 0, 1, 2, 2, 0, 0, 224},
         "CMF loader: bond 0 is listed twice in the saved order"},
        {"r-site order beyond atoms", {120, 1, 121, 6, 225, 231, 0, 5, 1, 224}, "CMF loader: index 5 is out of range (2)"},
        {"stack underflow", {6, 156, 156}, "array: stack underflow"},
        {"branch close underflow", {6, 133, 133}, "array: stack underflow"},
        {"no atom where one is due", {121}, "CMF loader: unexpected code 121 where an atom is due"},
        {"ring onto itself", {6, 134, 122, 134, 224}, "CMF loader: bond closes a ring onto its own atom"},
        {"huge ring slot", Bytes(5000, 150), "CMF loader: cycle number 65536 is out of range"},
    };
    // The loop variable is not const because one case has its input completed here.
    for (Case& c : cases)
    {
        // The walk must start with an atom, or the first 150 would be refused as a code where an
        // atom is due. Each 150 adds 16 to the slot number, so 4096 of them reach 65536. The 5000
        // in the input make the range check fire before the stream runs out, which would give the
        // message about CYCLES_PLUS being last.
        if (std::string(c.name) == "huge ring slot")
            c.input.insert(c.input.begin(), 6);
        Molecule mol;
        // The whole message is compared, numbers included, so a change of wording or of the
        // reported code or index in the loader fails here.
        EXPECT_EQ(errorOf([&] { loadCmf(c.input, mol); }), c.expected) << c.name;
    }
}

// A stream of no bytes loads without an error as an empty molecule, yet the same loader then
// refuses coordinates as if nothing had been loaded. A caller cannot follow an empty record with a
// coordinate block.
TEST(CmfCodesTest, LoadXyzNeedsALoadedMolecule)
{
    Array<char> empty;
    BufferScanner scanner(empty);
    CmfLoader loader(scanner);
    Molecule mol;
    loader.loadMolecule(mol);
    EXPECT_EQ(mol.vertexCount(), 0);
    Array<char> block;
    BufferScanner xyz(block);
    EXPECT_EQ(errorOf([&] { loader.loadXyz(xyz); }), "CMF loader: loadMolecule() must be called prior to loadXyz()");
}

// Ring bonds have codes of their own: a single bond is 121 in a chain and 122 in a ring. Of an
// atom's several continuations the last is written without a branch, so "CC(C)(C)C" has two pairs
// of 132 and 133 and then a bare 121. The double bond code also carries the configuration: 123 for
// none, 126 for F/C=C/F and 125 for F/C=C\F, with 128 for the trans bond in the eight-membered
// ring.
TEST(CmfCodesTest, SaverWritesTheCodesOfTheTable)
{
    // An empty molecule still gets its end code. In "[CH3]" the radical code 211 comes before the
    // hydrogen code 202, and in "[C-5]" the charge comes before the hydrogens. The order is part
    // of what is checked.
    struct Case
    {
        const char* smiles;
        Bytes expected;
    } cases[] = {
        {"", {224}},
        {"C.O", {6, 156, 8, 224}},
        {"CCO", {6, 121, 6, 121, 8, 224}},
        {"CC(C)(C)C", {6, 121, 6, 132, 121, 6, 133, 132, 121, 6, 133, 121, 6, 224}},
        {"C1CC1", {6, 134, 122, 6, 122, 6, 122, 134, 224}},
        {"c1ccccc1", {6, 134, 131, 6, 131, 6, 131, 6, 131, 6, 131, 6, 131, 134, 224}},
        {"C#N", {6, 129, 7, 224}},
        {"C=C", {6, 123, 6, 224}},
        {"F/C=C/F", {9, 121, 6, 126, 6, 121, 9, 224}},
        {"F/C=C\\F", {9, 121, 6, 125, 6, 121, 9, 224}},
        {"C1CC/C=C/CCC1", {6, 134, 122, 6, 122, 6, 122, 6, 122, 6, 128, 6, 122, 6, 122, 6, 122, 134, 224}},
        {"[CH3]", {6, 210 + 1, 202, 224}},
        // Bracket atoms state their hydrogen count and valence.
        {"[C-5]", {6, 151, 199, 192, 224}},
        {"*", {119, 1, '*', 224}},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        loadSmiles(c.smiles, mol);
        EXPECT_EQ(cmf_test_support::text(cmfOf(mol)), cmf_test_support::text(c.expected)) << c.smiles;
    }
}

// These atoms are built through the molecule's own calls, and no hydrogen count was set on them.
// So charge -5 is just 151 here, while "[C-5]" read from SMILES adds 199 and 192.
TEST(CmfCodesTest, SaverWritesRSitesPseudoAtomsAndValences)
{
    // Charges from -5 to +8 fit in one code, and beyond that 235 is followed by the charge plus
    // 128, so -128 is stored as 0. R-site bits up to 255 take one byte after 120. 256 switches to
    // 234 and a number in groups of seven bits, lowest first, where the top bit says that more
    // follows: 0x80, 0x02 is 0 + 2 * 128.
    struct Case
    {
        const char* name;
        std::function<void(Molecule&)> build;
        Bytes expected;
    } cases[] = {
        {"charge -5", [](Molecule& m) { m.setAtomCharge(m.addAtom(6), -5); }, {6, 151, 224}},
        {"charge +8", [](Molecule& m) { m.setAtomCharge(m.addAtom(6), 8); }, {6, 164, 224}},
        {"charge +9", [](Molecule& m) { m.setAtomCharge(m.addAtom(6), 9); }, {6, 235, 137, 224}},
        {"charge -128", [](Molecule& m) { m.setAtomCharge(m.addAtom(6), -128); }, {6, 235, 0, 224}},
        {"default isotope", [](Molecule& m) { m.setAtomIsotope(m.addAtom(6), 12); }, {6, 165, 224}},
        {"isotope +1", [](Molecule& m) { m.setAtomIsotope(m.addAtom(6), 13); }, {6, 166, 224}},
        {"isotope +2", [](Molecule& m) { m.setAtomIsotope(m.addAtom(6), 14); }, {6, 167, 224}},
        {"isotope +3", [](Molecule& m) { m.setAtomIsotope(m.addAtom(6), 15); }, {6, 170, 103, 224}},
        {"isotope -1", [](Molecule& m) { m.setAtomIsotope(m.addAtom(6), 11); }, {6, 168, 224}},
        {"isotope -2", [](Molecule& m) { m.setAtomIsotope(m.addAtom(6), 10); }, {6, 169, 224}},
        {"radical", [](Molecule& m) { m.setAtomRadical(m.addAtom(6), 3); }, {6, 212, 201, 224}},
        {"r-site bits 255", [](Molecule& m) { m.setRSiteBits(m.addAtom(Molecule::ELEM_RSITE), 255); }, {120, 255, 224}},
        {"r-site bits 256", [](Molecule& m) { m.setRSiteBits(m.addAtom(Molecule::ELEM_RSITE), 256); },
         {234, 0x80, 0x02, 224}},
        {"pseudo atom", [](Molecule& m) { m.setPseudoAtom(m.addAtom(Molecule::ELEM_PSEUDO), "Ab"); }, {119, 2, 65, 98, 224}},
        // No default isotope: the mass is stored as it is.
        {"r-site isotope", [](Molecule& m) { m.setAtomIsotope(m.addAtom(Molecule::ELEM_RSITE), 5); }, {120, 0, 170, 105, 224}},
        {"pseudo atom isotope", [](Molecule& m) {
             // A pseudo atom's mass counts from 0, so isotope 2 gets 167, the same code as carbon
             // 14, which is 2 above its default of 12.
             const int a = m.addAtom(Molecule::ELEM_PSEUDO);
             m.setPseudoAtom(a, "X");
             m.setAtomIsotope(a, 2);
         }, {119, 1, 'X', 167, 224}},
        {"pseudo atom of 255", [](Molecule& m) { m.setPseudoAtom(m.addAtom(Molecule::ELEM_PSEUDO), std::string(255, 'x').c_str()); },
         [] {
             // The lambda is called on the spot to build the longest label the single length byte
             // can describe: 119, the length 255, the 255 characters and the end code.
             Bytes b = {119, 255};
             b.insert(b.end(), 255, 'x');
             b.push_back(224);
             return b;
         }()},
        {"valence 7", [](Molecule& m) { m.setExplicitValence(m.addAtom(53), 7); }, {53, 206, 236, 7, 224}},
        {"attachment points", [](Molecule& m) {
             // Each attachment point is written as its own 223 followed by its order, so two
             // points on one atom give two pairs.
             const int a = m.addAtom(6);
             m.addAttachmentPoint(1, a);
             m.addAttachmentPoint(2, a);
         }, {6, 223, 1, 223, 2, 224}},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        c.build(mol);
        EXPECT_EQ(cmf_test_support::text(cmfOf(mol)), cmf_test_support::text(c.expected)) << c.name;
        // The loader applies a stored valence without marking it explicit, so it is not
        // written again.
        if (std::string(c.name) == "valence 7")
            continue;
        // Loading the bytes and saving them again must give the same bytes, which shows that the
        // loader keeps what the saver wrote, without comparing the molecules field by field.
        Molecule back;
        loadCmf(cmfOf(mol), back);
        EXPECT_EQ(cmf_test_support::text(cmfOf(back)), cmf_test_support::text(c.expected)) << c.name;
    }
}

// The saver must refuse a value that has no code instead of writing a record that reads back as
// something else. Most of the limits come from a one-byte field: charge 200 does not fit once 128
// is added, and carbon 300 is 288 above its default mass.
TEST(CmfCodesTest, WhatTheFormatCannotHoldFailsWithTheSaversMessage)
{
    struct Case
    {
        const char* name;
        std::function<void(Molecule&)> build;
        const char* expected;
    } cases[] = {
        {"dative bond", [](Molecule& m) { m.addBond(m.addAtom(7), m.addAtom(5), Molecule::BOND_DATIVE); },
         "CMF saver: bad bond order: 9"},
        {"hydrogen bond", [](Molecule& m) { m.addBond(m.addAtom(7), m.addAtom(1), Molecule::BOND_HYDROGEN); },
         "CMF saver: bad bond order: 10"},
        {"stereo group 5", [](Molecule& m) {
             // The "and" codes start at 172 and the "or" codes at 176, since "or" group 3 is 178.
             // That leaves room for four groups, and group 5 would land on the code of "or" group
             // 1.
             loadSmiles("C[C@H](N)O", m);
             m.stereocenters.setType(1, 2, 5);
         }, "CMF saver: stereogroup number 5 out of range"},
        {"implicit hydrogens 11", [](Molecule& m) { m.setImplicitH(m.addAtom(6), 11); },
         "CMF saver: implicit hydrogen count 11 out of range"},
        {"pseudo atom of 256", [](Molecule& m) { m.setPseudoAtom(m.addAtom(Molecule::ELEM_PSEUDO), std::string(256, 'x').c_str()); },
         "CMF saver: pseudo-atom labels 256 characters long are not supported (255 is the limit)"},
        {"charge 200", [](Molecule& m) { m.setAtomCharge(m.addAtom(6), 200); }, "CMF saver: unexpected atom charge: 200"},
        {"isotope far off", [](Molecule& m) { m.setAtomIsotope(m.addAtom(6), 300); }, "CMF saver: unexpected C isotope: 300"},
        {"template atom", [](Molecule& m) { m.addTemplateAtom("Ala"); }, "CMF saver: unexpected atom label"},
        {"r-site isotope far off", [](Molecule& m) { m.setAtomIsotope(m.addAtom(Molecule::ELEM_RSITE), 200); },
         "CMF saver: unexpected R-site isotope: 200"},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        c.build(mol);
        // The build step runs outside errorOf(), so the molecule itself must accept the value and
        // the refusal has to come from the saver.
        EXPECT_EQ(errorOf([&] { cmfOf(mol); }), c.expected) << c.name;
    }
}

// A slot is written as one 150 for each full sixteen and then 134 plus the remainder. Slot 35 is 2
// * 16 + 3, so it becomes 150, 150, 137, and slot 15 is the last that needs no prefix, as 149.
TEST(CmfCodesTest, RingSlotsAbove15TakeAPrefixPerSixteen)
{
    struct Case
    {
        int slot;
        Bytes expected;
    } cases[] = {
        {0, {134}},
        {15, {149}},
        {16, {150, 134}},
        {35, {150, 150, 137}},
    };
    for (const Case& c : cases)
    {
        Array<char> data;
        ArrayOutput out(data);
        SlotSaver saver(out);
        // The encoder writes straight to the output, so no molecule has to be saved first.
        saver._encodeCycleNumer(c.slot);
        EXPECT_EQ(cmf_test_support::bytesOf(data), c.expected) << c.slot;
    }
}

// Code 225 opens the section after the walk and before the end code. It is written when the
// molecule has groups or when the numbering is kept, so plain molecules pay nothing for it. Each
// group gives its kind, then its counted atoms, its counted bonds and the fields of that kind.
TEST(CmfCodesTest, ExtensionSectionCarriesSGroupsAndNumbering)
{
    struct Case
    {
        const char* name;
        std::function<void(Molecule&)> build;
        bool keepMapping;
        Bytes expected;
    } cases[] = {
        {"no groups", [](Molecule& m) { loadSmiles("CO", m); }, false, {6, 121, 8, 224}},
        {"group of another kind", [](Molecule& m) {
             loadSmiles("CO", m);
             // The saver has no entry for this kind, so the section is opened and left empty.
             m.sgroups.getSGroup(m.sgroups.addSGroup(SGroup::SG_TYPE_COP)).atoms.push(0);
         }, false, {6, 121, 8, 225, 224}},
        {"generic group", [](Molecule& m) {
             loadSmiles("CO", m);
             SGroup& g = m.sgroups.getSGroup(m.sgroups.addSGroup(SGroup::SG_TYPE_GEN));
             g.atoms.push(1);
             g.bonds.push(0);
         }, false, {6, 121, 8, 225, 230, 1, 1, 1, 0, 224}},
        {"data group flags", [](Molecule& m) {
             // The flags share one byte with the position: 0x53 holds the 3 of dasp_pos in its low
             // bits, and 0x10 and 0x40 for the two flags set here.
             loadSmiles("C", m);
             DataSGroup& d = static_cast<DataSGroup&>(m.sgroups.getSGroup(m.sgroups.addSGroup(SGroup::SG_TYPE_DAT)));
             d.atoms.push(0);
             d.field_name.readString("N", true);
             d.detached = true;
             d.display_units = true;
             d.dasp_pos.set(3);
         }, false, {6, 225, 226, 1, 0, 0, 0, 1, 'N', 0, 0, 0, 0, 0x53, 0, ' ', 224}},
        {"superatom", [](Molecule& m) {
             // Bond numbers in the vectors are stored one higher, so that -1, for no bond, becomes
             // 0: bonds 1 and -1 are written as 2 and 0.
             loadSmiles("CCO", m);
             Superatom& s = static_cast<Superatom&>(m.sgroups.getSGroup(m.sgroups.addSGroup(SGroup::SG_TYPE_SUP)));
             s.atoms.push(2);
             s.label.readString("OH", true);
             s.bond_vectors.push().bond = 1;
             s.bond_vectors.push().bond = -1;
         }, false, {6, 121, 6, 121, 8, 225, 227, 1, 2, 0, 2, 'O', 'H', 0, 5, 2, 0, 224}},
        {"repeating unit", [](Molecule& m) {
             loadSmiles("CC", m);
             RepeatingUnit& r = static_cast<RepeatingUnit&>(m.sgroups.getSGroup(m.sgroups.addSGroup(SGroup::SG_TYPE_SRU)));
             r.atoms.push(0);
             r.label.readString("n", true);
         }, false, {6, 121, 6, 225, 228, 1, 0, 0, 1, 'n', 0, 224}},
        {"multiple group", [](Molecule& m) {
             // After the two atoms and the empty bond list come the parent atoms, 1, 0, and then
             // the multiplier 2.
             loadSmiles("CC", m);
             MultipleGroup& g = static_cast<MultipleGroup&>(m.sgroups.getSGroup(m.sgroups.addSGroup(SGroup::SG_TYPE_MUL)));
             g.atoms.push(0);
             g.atoms.push(1);
             g.parent_atoms.push(0);
             g.multiplier.set(2);
         }, false, {6, 121, 6, 225, 229, 2, 0, 1, 0, 1, 0, 2, 224}},
        // Atom 0 is reached last: the walk starts at atom 0 but the stream order differs.
        {"mapping", [](Molecule& m) { loadSmiles("CO", m); }, true, {6, 121, 8, 225, 237, 2, 0, 1, 1, 0, 224}},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        c.build(mol);
        Array<char> data;
        ArrayOutput out(data);
        CmfSaver saver(out);
        // The flag must be set before saveMolecule(), which writes the numbering into the same
        // stream.
        saver.keep_mapping = c.keepMapping;
        saver.saveMolecule(mol);
        const Bytes bytes = cmf_test_support::bytesOf(data);
        EXPECT_EQ(cmf_test_support::text(bytes), cmf_test_support::text(c.expected)) << c.name;

        // What is read back writes the same bytes again.
        Molecule back;
        loadCmf(bytes, back);
        Array<char> again;
        ArrayOutput out2(again);
        CmfSaver saver2(out2);
        saver2.keep_mapping = c.keepMapping;
        saver2.saveMolecule(back);
        // A group the saver cannot write is gone after loading, so the second save has no reason
        // to open a section and its bytes are shorter. The load above still runs for this case, so
        // an empty section has to be readable.
        const bool otherKind = std::string(c.name) == "group of another kind";
        if (!otherKind)
        {
            EXPECT_EQ(cmf_test_support::text(cmf_test_support::bytesOf(again)), cmf_test_support::text(bytes)) << c.name;
        }
    }
}

// The last bytes mean different things by version. In version 1 the 1 after the empty bond list is
// the connectivity, and the label is not stored, so the loader supplies "n". In version 2 the same
// 1 is the length of the label "k", and the connectivity 3 follows it.
TEST(CmfCodesTest, FirstVersionRepeatingUnitGetsSubscriptN)
{
    struct Case
    {
        int version;
        Bytes input;
        const char* label;
        int connectivity;
    } cases[] = {
        {1, {6, 121, 6, 225, 228, 1, 0, 0, 1, 224}, "n", 1},
        {2, {6, 121, 6, 225, 228, 1, 0, 0, 1, 'k', 3, 224}, "k", 3},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        loadCmf(c.input, mol, c.version);
        // The assertion stops the case here, since begin() names no group when the loader made
        // none and the cast below needs a repeating unit.
        ASSERT_EQ(mol.sgroups.getSGroupCount(), 1);
        RepeatingUnit& unit = static_cast<RepeatingUnit&>(mol.sgroups.getSGroup(mol.sgroups.begin()));
        EXPECT_STREQ(unit.label.ptr(), c.label) << c.version;
        EXPECT_EQ(unit.connectivity.get(), c.connectivity) << c.version;
    }
}

TEST(CmfCodesTest, SavedNumberingIsRestored)
{
    // The walk writes the oxygen before the branch end, so stream order and numbering differ.
    Molecule mol;
    loadSmiles("C(C)(O)N", mol);
    Molecule shuffledMol;
    // The fixed seed gives the same shuffle on each run, so a failure can be repeated.
    std::mt19937 random(7);
    formats_test_support::shuffled(mol, shuffledMol, random);

    Array<char> data;
    ArrayOutput out(data);
    CmfSaver saver(out);
    saver.keep_mapping = true;
    saver.saveMolecule(shuffledMol);
    Molecule back;
    loadCmf(cmf_test_support::bytesOf(data), back);
    // Stops before the loops when the counts differ, because they index both molecules by the same
    // number.
    ASSERT_EQ(back.vertexCount(), shuffledMol.vertexCount());
    for (int i = 0; i < back.vertexCount(); i++)
        EXPECT_EQ(back.getAtomNumber(i), shuffledMol.getAtomNumber(i)) << i;
    for (int e = 0; e < back.edgeCount(); e++)
    {
        // The sum ignores which end comes first, but different pairs can share it, as 0-3 and 1-2
        // do. The lookup by both ends on the next line settles that the same pair has the same
        // bond number.
        EXPECT_EQ(back.getEdge(e).beg + back.getEdge(e).end, shuffledMol.getEdge(e).beg + shuffledMol.getEdge(e).end) << e;
        EXPECT_EQ(back.findEdgeIndex(shuffledMol.getEdge(e).beg, shuffledMol.getEdge(e).end), e) << e;
    }
}

// A hydrogen on two atoms (a bridge) as the one substituent of an imine nitrogen: whether the
// nitrogen's other place is a lone pair does not depend on which of the hydrogen's bonds came
// first, so the configuration reads back from the record written of it, and that record
// again as itself.
TEST(CmfCodesTest, ConfigurationOnABridgingHydrogenReadsBack)
{
    struct Case
    {
        const char* name;
        // C0-C1=N2 and the bridge N2-H3-Pb4; the H3-Pb4 bond first puts Pb4 before N2 among
        // the hydrogen's neighbours.
        bool bridgeBondFirst;
    };
    const Case cases[] = {{"nitrogen first", false}, {"lead first", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Molecule mol;
        // Atoms are numbered in this order whichever bond comes first: 0 and 1 are the carbons, 2
        // the nitrogen, 3 the hydrogen and 4 the lead.
        for (const int element : {6, 6, 7, 1, 82})
            mol.addAtom(element);
        if (c.bridgeBondFirst)
            mol.addBond(3, 4, 1);
        mol.addBond(0, 1, 1);
        // The bond's index is kept because it depends on the case: 1 when the nitrogen comes first
        // and 2 when the lead bond was added before it.
        const int imine = mol.addBond(1, 2, 2);
        mol.addBond(2, 3, 1);
        if (!c.bridgeBondFirst)
            mol.addBond(3, 4, 1);
        mol.cisTrans.setParity(imine, MoleculeCisTrans::CIS);
        // The parity has a meaning only relative to the substituents on both ends, so these must
        // be found before saving. A refusal here would make the rest of the case pointless.
        ASSERT_EQ(errorOf([&] { mol.restoreSubstituents(imine); }), "");

        const Bytes written = cmfOf(mol);
        Molecule back;
        ASSERT_EQ(errorOf([&] { loadCmf(written, back); }), "") << cmf_test_support::text(written);
        // Configured bonds are counted instead of looked up, since the loader numbers bonds by the
        // walk and the imine need not keep its index.
        int configured = 0;
        for (int e = back.edgeBegin(); e != back.edgeEnd(); e = back.edgeNext(e))
            configured += back.cisTrans.getParity(e) != 0;
        EXPECT_EQ(configured, 1);
        EXPECT_EQ(cmfOf(back), written);
    }
}
