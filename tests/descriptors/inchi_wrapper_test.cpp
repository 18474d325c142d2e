// InChI adapter: InChI and InChIKey texts of simple molecules, read-back of InChI texts,
// option handling, refused inputs, and stability of molecule -> InChI -> molecule -> InChI.

#include <gtest/gtest.h>
#include <inchi_api.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "../formats/formats_test_support.h"
#include "base/buffer_scanner.h"
#include "descriptors/inchi_wrapper.h"
#include "formats/molecule_auto_loader.h"
#include "formats/sdf_loader.h"
#include "molecule/molecule.h"
#include "../base/test_data.h"

using namespace velmor;
using formats_test_support::loadSmiles;

namespace
{
    // A fresh wrapper for each call keeps options and texts of earlier calls out of the result.
    // Null options and an empty string are not the same:
    // WritesEnhancedStereoWithoutChangingTheCallersOptions shows the difference. Errors go through
    // to the caller, which the refusal tests rely on.
    std::string inchiOf(Molecule& mol, const char* options = nullptr)
    {
        InchiWrapper wrapper;
        Array<char> text;
        wrapper.saveMoleculeIntoInchi(mol, text, options);
        // The return value is a std::string, so the characters are copied before the local array
        // goes away.
        return text.ptr();
    }

    std::string inchiOfSmiles(const std::string& smiles)
    {
        Molecule mol;
        loadSmiles(smiles, mol);
        return inchiOf(mol);
    }

    std::string keyOf(const std::string& inchi)
    {
        Array<char> key;
        InchiWrapper::InChIKey(inchi.c_str(), key);
        return key.ptr();
    }

    // Gives the error's message, or "no error" when a key was made, so a missing failure shows up
    // as a plain text mismatch in the caller's EXPECT_EQ.
    std::string keyError(const char* inchi)
    {
        try
        {
            Array<char> key;
            InchiWrapper::InChIKey(inchi, key);
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "no error";
    }

    // Binary mode keeps the line ends as they are on disk. A file that cannot be opened gives an
    // empty string and no error, so the caller has to check for that.
    std::string readFile(const char* name)
    {
        std::ifstream in(std::string(testData("")) + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The first centre's type after reading inchi, or 0 when it has none.
    int firstCentreType(const char* inchi)
    {
        InchiWrapper wrapper;
        Molecule mol;
        wrapper.loadMoleculeFromInchi(inchi, mol);
        if (mol.stereocenters.size() == 0)
            return 0;
        // begin() is a position in the collection, not an atom; getAtomIndex turns it into the
        // atom index that getType takes. This needs at least one centre, hence the return above.
        return mol.stereocenters.getType(mol.stereocenters.getAtomIndex(mol.stereocenters.begin()));
    }
}

// The key is made from the InChI just written, so a wrong InChI normally fails both checks of its
// row. Pairs of rows carry the meaning: aromatic and Kekule benzene must give one text, while the
// two butenes share the first key block (IAQRGUVFOMOMEM) and differ in the second. The salt's key
// ends in M rather than N because its InChI has /p-1.
TEST(InchiWrapper, WritesInchiAndKeyOfSimpleMolecules)
{
    struct Case
    {
        const char* smiles;
        const char* inchi;
        const char* key;
    };
    const Case cases[] = {
        {"CCO", "InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3", "LFQSCWFLJHTTHZ-UHFFFAOYSA-N"},
        {"C", "InChI=1S/CH4/h1H4", "VNWKTOKETHGBQD-UHFFFAOYSA-N"},
        {"O", "InChI=1S/H2O/h1H2", "XLYOFNOQVPJJNP-UHFFFAOYSA-N"},
        {"N", "InChI=1S/H3N/h1H3", "QGZKDVFQNNGYKY-UHFFFAOYSA-N"},
        {"C=C", "InChI=1S/C2H4/c1-2/h1-2H2", "VGGSQFUCUMXWEO-UHFFFAOYSA-N"},
        {"CCC", "InChI=1S/C3H8/c1-3-2/h3H2,1-2H3", "ATUOYWHBWRKTHZ-UHFFFAOYSA-N"},
        {"c1ccccc1", "InChI=1S/C6H6/c1-2-4-6-5-3-1/h1-6H", "UHOVQNZJYSORNB-UHFFFAOYSA-N"},
        {"C1=CC=CC=C1", "InChI=1S/C6H6/c1-2-4-6-5-3-1/h1-6H", "UHOVQNZJYSORNB-UHFFFAOYSA-N"},
        {"CC(=O)O", "InChI=1S/C2H4O2/c1-2(3)4/h1H3,(H,3,4)", "QTBSBXVTEAMEQO-UHFFFAOYSA-N"},
        {"C/C=C/C", "InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3+", "IAQRGUVFOMOMEM-ONEGZZNKSA-N"},
        {"C/C=C\\C", "InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3-", "IAQRGUVFOMOMEM-ARJAWSKDSA-N"},
        {"C[C@@H](C(=O)O)N", "InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m0/s1",
         "QNAYBMKLOCPYGJ-REOHCLBHSA-N"},
        {"[Na+].[Cl-]", "InChI=1S/ClH.Na/h1H;/q;+1/p-1", "FAPWRFPIFSIZLT-UHFFFAOYSA-M"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.smiles);
        const std::string inchi = inchiOfSmiles(c.smiles);
        EXPECT_EQ(inchi, c.inchi);
        EXPECT_EQ(keyOf(inchi), c.key);
    }
}

TEST(InchiWrapper, NamesTheLinkedLibrary)
{
    // Only the version phrase is searched for, so the text around it may vary. The expected InChI
    // texts in these tests depend on the library's version, and this check tells a changed library
    // from a changed adapter.
    EXPECT_NE(std::string(InchiWrapper::version()).find("Software v. 1.03"), std::string::npos);
}

TEST(InchiWrapper, RefusesWhatTheLibraryCannotTake)
{
    struct Case
    {
        const char* name;
        // A plain function pointer: the lambdas in the table convert to it only as long as they
        // capture nothing.
        void (*build)(Molecule& mol);
        const char* options;
        const char* message;
    };
    const Case cases[] = {
        {"pseudo atom",
         [](Molecule& mol) {
             const int c = mol.addAtom(6);
             const int p = mol.addAtom(Molecule::ELEM_PSEUDO);
             mol.setPseudoAtom(p, "Boc");
             mol.addBond(c, p, 1);
         },
         nullptr, "inchi-wrapper: Molecule with pseudoatom (Boc) cannot be converted into InChI"},
        {"R-site",
         [](Molecule& mol) {
             const int c = mol.addAtom(6);
             const int r = mol.addAtom(Molecule::ELEM_RSITE);
             mol.addBond(c, r, 1);
         },
         nullptr, "inchi-wrapper: Molecule with RGroups cannot be converted into InChI"},
        {"unknown option", [](Molecule& mol) { loadSmiles("CCO", mol); }, "-Bogus",
         "inchi-wrapper: Velmor-InChI: Unrecognized option: \"Bogus\"."},
        {"option word without its dash", [](Molecule& mol) { loadSmiles("CCO", mol); }, "-SNon garbage",
         "inchi-wrapper: Velmor-InChI: Unrecognized option: \"garbage\"."},
        {"more than 20 neighbours",
         [](Molecule& mol) {
             // The centre is added first and so gets index 0, the "atom 0" of the expected
             // message. The 21 fluorines are one more than the 20 neighbours allowed.
             const int centre = mol.addAtom(6);
             for (int i = 0; i < 21; i++)
                 mol.addBond(centre, mol.addAtom(9), 1);
         },
         nullptr, "inchi-wrapper: atom 0 has 21 neighbours; InChI takes at most 20"},
        {"template name over 5 bytes",
         [](Molecule& mol) {
             // "Glycine" has 7 characters, two more than the 5 an element name may have.
             const int c = mol.addAtom(6);
             const int t = mol.addTemplateAtom("Glycine");
             mol.addBond(c, t, 1);
         },
         nullptr, "inchi-wrapper: element name Glycine is too long for InChI (at most 5 characters)"},
        {"aromatic ring without a Kekule structure",
         [](Molecule& mol) {
             // Five ring atoms cannot be paired off by double bonds: two bonds cover four atoms
             // and one is left over, with no charge or hydrogen set here to account for it.
             for (int i = 0; i < 5; i++)
                 mol.addAtom(6);
             // The remainder closes the ring: for i = 4 the bond goes from atom 4 to atom 0. Order
             // 4 is the aromatic bond.
             for (int i = 0; i < 5; i++)
                 mol.addBond(i, (i + 1) % 5, 4);
         },
         nullptr, "inchi-wrapper: cannot find a Kekule structure for the aromatic bonds"},
        // The library keeps a mass within 100 of the element's; beyond that it writes an
        // AuxInfo it refuses itself.
        {"isotope far from the element's mass",
         [](Molecule& mol) {
             mol.addAtom(6);
             // Carbon's mass is about 12, so 163 is some 151 away, well outside the 100 the
             // library keeps.
             mol.setAtomIsotope(0, 163);
         },
         nullptr, "inchi-wrapper: isotope 163 of atom 0 is too far from the mass of C for InChI"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Molecule mol;
        // Building stays outside the try block, so an error thrown while the molecule is put
        // together fails the test and is not taken for the refusal under test.
        c.build(mol);
        std::string message = "no error";
        try
        {
            inchiOf(mol, c.options);
        }
        catch (const Exception& e)
        {
            message = e.message();
        }
        EXPECT_EQ(message, c.message);
    }
}

TEST(InchiWrapper, RefusesTooManyAtomsBeforeFillingRecords)
{
    Molecule mol;
    // One atom past the limit: 32767 + 1 = 32768, the number in the expected message. 32767 is
    // also the largest value of a 16-bit short, the type the atom count has in the library's
    // records.
    for (int i = 0; i < InchiWrapper::MAX_ATOMS + 1; i++)
        mol.addAtom(6);
    std::string message = "no error";
    try
    {
        inchiOf(mol);
    }
    catch (const Exception& e)
    {
        message = e.message();
    }
    EXPECT_EQ(message, "inchi-wrapper: Molecule with 32768 atoms cannot be converted into InChI (at most 32767)");
}

TEST(InchiWrapper, PassesOnTheLibraryRefusalOfLargeMolecules)
{
    Molecule mol;
    // 1100 atoms are far below the wrapper's own limit of 32767, so the molecule reaches the
    // library, and the refusal that comes back is the library's.
    for (int i = 0; i < 1100; i++)
        mol.addAtom(6);
    try
    {
        inchiOf(mol);
        // Reached only when no error was thrown. FAIL() records the failure and returns from the
        // test.
        FAIL() << "no error";
    }
    catch (const InchiWrapper::Error& e)
    {
        // rfind with position 0 can match only at the start, so this tests for a prefix. The rest
        // of the message is the library's wording and is left open.
        EXPECT_EQ(std::string(e.message()).rfind("inchi-wrapper: Velmor-InChI: InChI generation failed: ", 0), 0u)
            << e.message();
    }
}

TEST(InchiWrapper, FailsOnEmptyKeyInputAndBadPrefix)
{
    struct Case
    {
        const char* inchi;
        const char* message;
    };
    // Empty input and text without the InChI prefix are told apart by their messages; neither may
    // give a key.
    const Case cases[] = {
        {"", "inchi-wrapper: INCHIKEY_EMPTY_INPUT"},
        {"CCO", "inchi-wrapper: INCHIKEY_INVALID_INCHI_PREFIX"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyError(c.inchi), c.message) << c.inchi;
}

TEST(InchiWrapper, StoresOptionsWithSlashes)
{
    struct Case
    {
        const char* given;
        const char* stored;
    };
    // Each option's leading dash becomes a slash, also for the second option of a list: "-SNon
    // -FixedH" is stored as "/SNon /FixedH". A slash already there stays.
    const Case cases[] = {
        {"-SNon", "/SNon"},
        {"/SNon", "/SNon"},
        {"-SNon -FixedH", "/SNon /FixedH"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        InchiWrapper wrapper;
        wrapper.setOptions(c.given);
        EXPECT_STREQ(wrapper.options(), c.stored) << c.given;
    }
    // A wrapper whose options were never set has a default. The empty string in the table above
    // replaces that default with nothing, so setting "" differs from not setting options.
    InchiWrapper wrapper;
    EXPECT_STREQ(wrapper.options(), "/WarnOnEmptyStructure");
}

TEST(InchiWrapper, WritesEnhancedStereoWithoutChangingTheCallersOptions)
{
    struct Case
    {
        int type;
        const char* callOptions;
        const char* expectedLayer;
    };
    // Centre types 2, 3 and 4 come out as /s3, /s2 and /s1. The last row differs from the first
    // only in its call options: an empty string counts as options given by the caller, so the
    // centre's type no longer picks the layer and type 2 is written as /s1.
    const Case cases[] = {
        {2, nullptr, "/s3"},
        {3, nullptr, "/s2"},
        {4, nullptr, "/s1"},
        {2, "", "/s1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        Molecule mol;
        loadSmiles("C[C@@H](C(=O)O)N", mol);
        const int atom = mol.stereocenters.getAtomIndex(mol.stereocenters.begin());
        // The SMILES gives the centre its place and handedness; only its type is changed here, so
        // the rows differ in the /s layer they ask for.
        mol.stereocenters.setType(atom, c.type, 1);
        InchiWrapper wrapper;
        wrapper.setOptions("-SNon");
        // The second call must replace the first and not add to it. Were SNon still in force,
        // stereo would be left out and no /s layer could be found below.
        wrapper.setOptions("");
        Array<char> text;
        wrapper.saveMoleculeIntoInchi(mol, text, c.callOptions);
        EXPECT_NE(std::string(text.ptr()).find(c.expectedLayer), std::string::npos) << text.ptr();
        // Whatever option the centre's type called for during the save must not stay in the
        // wrapper, or it would affect the next molecule.
        EXPECT_STREQ(wrapper.options(), "");
    }
}

TEST(InchiWrapper, ReadsRelativeAndRacemicCentresBack)
{
    struct Case
    {
        const char* inchi;
        int type;
    };
    // The reverse of the mapping the writer test checks: /s1, /s2 and /s3 come back as types 4, 3
    // and 2. The last text has no /t layer, so no centre is made and firstCentreType returns 0.
    const Case cases[] = {
        {"InChI=1/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m0/s1", 4},
        {"InChI=1/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/s2", 3},
        {"InChI=1/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/s3", 2},
        {"InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(firstCentreType(c.inchi), c.type) << c.inchi;
}

TEST(InchiWrapper, ReadsInchiBackToTheSameStructure)
{
    struct Case
    {
        const char* inchi;
        int atoms;
        int bonds;
    };
    // Counts are of atoms in the loaded molecule, not of heavy atoms. Butene has 4 carbons plus
    // the 2 hydrogens on its double bond, giving 6 atoms and 5 bonds; alanine has 6 heavy atoms
    // plus the one on its centre, giving 7 and 6. Deuterium is an atom of its own too, so HDO has
    // 2 atoms and 1 bond.
    const Case cases[] = {
        {"InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3", 3, 2},
        {"InChI=1S/C6H6/c1-2-4-6-5-3-1/h1-6H", 6, 6},
        // The library gives the hydrogens of stereo atoms as atoms of their own.
        {"InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3+", 6, 5},
        {"InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3-", 6, 5},
        {"InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m0/s1", 7, 6},
        {"InChI=1S/ClH.Na/h1H;/q;+1/p-1", 2, 0},
        {"InChI=1S/CH4/h1H4/i1+1", 1, 0},
        {"InChI=1S/H2O/h1H2/i/hD", 2, 1},
        {"InChI=1S/2H2O/h2*1H2", 2, 0},
        {"InChI=1S/CH4/h1H4", 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.inchi);
        InchiWrapper wrapper;
        Molecule mol;
        wrapper.loadMoleculeFromInchi(c.inchi, mol);
        EXPECT_EQ(mol.vertexCount(), c.atoms);
        EXPECT_EQ(mol.edgeCount(), c.bonds);
        EXPECT_EQ(inchiOf(mol), c.inchi);
    }
}

TEST(InchiWrapper, ReadsAuxInfoBack)
{
    Molecule mol;
    // A molecule with a double bond configuration, so the comparison at the end also shows that
    // the AuxInfo carries stereo and not just the atoms and bonds.
    loadSmiles("C/C=C/C", mol);
    InchiWrapper wrapper;
    Array<char> text;
    wrapper.saveMoleculeIntoInchi(mol, text);
    // The AuxInfo belongs to the save just made. It is copied into a string because the same
    // wrapper goes on to read it back.
    const std::string aux = wrapper.auxInfo();
    ASSERT_EQ(aux.rfind("AuxInfo=", 0), 0u) << aux;
    Molecule back;
    wrapper.loadMoleculeFromAux(aux.c_str(), back);
    EXPECT_EQ(inchiOf(back), text.ptr());
}

TEST(InchiWrapper, RefusesMalformedInchiText)
{
    struct Case
    {
        const char* inchi;
        const char* message;
    };
    // The last two rows name atoms that do not exist: C2H6O has three heavy atoms, but the texts
    // refer to atom 123 and to a centre at atom 4. Two others have a dot where a component or a
    // slash should follow.
    const Case cases[] = {
        {"InChI=1S/", "inchi-wrapper: Wrong InChI format"},
        {"nonsense", "inchi-wrapper: Wrong InChI format"},
        // Texts on which the library itself reads stray memory.
        {"InChI=1S/ClH.", "inchi-wrapper: Wrong InChI format"},
        {"InChI=1S/C6H6.c1-2-4-6-5-3-1/h1-6H", "inchi-wrapper: Wrong InChI format"},
        {"InChI=1S/C2H6O/c123/h3H,22,1H3", "inchi-wrapper: Wrong InChI format"},
        {"InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3/t4-", "inchi-wrapper: Wrong InChI format"},
    };
    for (const Case& c : cases)
    {
        InchiWrapper wrapper;
        Molecule mol;
        std::string message = "no error";
        try
        {
            wrapper.loadMoleculeFromInchi(c.inchi, mol);
        }
        catch (const Exception& e)
        {
            message = e.message();
        }
        EXPECT_EQ(message, c.message) << c.inchi;
    }
}

TEST(InchiWrapper, AutoLoaderReadsInchiOnceInstalled)
{
    // Has to come before the loaders below are used. It is a static call that nothing here undoes,
    // so the reader stays installed for tests that run later in the same process.
    InchiWrapper::installAutoLoaderReader();
    struct Case
    {
        const char* input;
        const char* inchi;
    };
    // The second input has a word after a space: the reader takes the InChI up to the space and
    // ignores the rest.
    const Case cases[] = {
        {"InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3", "InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3"},
        {"InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3+ trailing", "InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3+"},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        MoleculeAutoLoader loader(c.input);
        loader.loadMolecule(mol);
        EXPECT_EQ(inchiOf(mol), c.inchi);
    }
}

TEST(InchiWrapper, RoundTripIsStableOverNciRecords)
{
    const std::string sdf = readFile("nci-200.sdf");
    // readFile gives an empty string for a missing file, so this reports the real cause instead of
    // a count of 0 at the end.
    ASSERT_FALSE(sdf.empty());
    BufferScanner scanner(sdf.data(), static_cast<int>(sdf.size()));
    SdfLoader records(scanner);
    int written = 0;
    while (!records.isEOF())
    {
        records.readNext();
        // Pointer and size are passed together, so the copy does not depend on a terminating zero
        // in the record's data.
        const std::string text(records.data.ptr(), records.data.size());
        Molecule mol;
        try
        {
            formats_test_support::loadMolfile(text, mol, true);
        }
        catch (const Exception&)
        {
            // A record the Molfile loader refuses is no matter for this test and is passed over;
            // the count at the end limits how many may be.
            continue;
        }
        std::string first;
        // Only the wrapper's own error lets a record be skipped. Another kind of exception leaves
        // the test and fails it.
        try
        {
            first = inchiOf(mol);
        }
        catch (const InchiWrapper::Error&)
        {
            // Structures the library refuses have nothing to round-trip.
            continue;
        }
        SCOPED_TRACE(first);
        InchiWrapper wrapper;
        Molecule back;
        // Outside any try block on purpose: a text the wrapper has just written must load, so an
        // error here is a failure and not a reason to skip.
        wrapper.loadMoleculeFromInchi(first.c_str(), back);
        EXPECT_EQ(inchiOf(back), first);
        written++;
    }
    // Skipped records fail nothing by themselves, so without this floor the test would pass even
    // if every record were refused. At least 151 must make the whole trip.
    EXPECT_GT(written, 150);
}

// Leaves the library's conversion out: the records generateInchiInput fills are handed straight to
// parseInchiOutput as if the library had returned them. This checks that the two agree on
// neighbour order and parity sign, which a trip through InChI text could hide behind renumbering.
TEST(InchiWrapper, StereoRecordsReadBackToTheSamePyramid)
{
    struct Case
    {
        const char* smiles;
    };
    // Each pair holds mirror images, so code that lost the parity sign would fail one of the two.
    // The first pair has an implicit hydrogen at the centre, the second has four drawn neighbours.
    const Case cases[] = {
        {"C[C@@H](N)O"},
        {"C[C@H](N)O"},
        {"C[C@@](F)(N)O"},
        {"C[C@](F)(N)O"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.smiles);
        Molecule mol;
        loadSmiles(c.smiles, mol);
        ASSERT_EQ(mol.stereocenters.size(), 1);
        const int centre = mol.stereocenters.getAtomIndex(mol.stereocenters.begin());

        InchiWrapper wrapper;
        tagINCHI_Input input{};
        Array<inchi_Atom> atoms;
        Array<inchi_Stereo0D> stereo;
        wrapper.generateInchiInput(mol, input, atoms, stereo, nullptr);
        InchiOutput view;
        // The view only points into the two arrays, so they must stay alive and keep their size
        // until parseInchiOutput returns.
        view.atoms = atoms.ptr();
        view.stereo = stereo.ptr();
        view.atomCount = static_cast<short>(atoms.size());
        view.stereoCount = static_cast<short>(stereo.size());
        Molecule back;
        wrapper.parseInchiOutput(view, back);

        // The centre is looked up by its original index, which works because the records keep the
        // molecule's atom order. Stopping here avoids asking for the pyramid of a centre that is
        // not there.
        ASSERT_TRUE(back.stereocenters.exists(centre));
        const int* expected = mol.stereocenters.getPyramid(centre);
        const int* got = back.stereocenters.getPyramid(centre);
        // Entries are compared place by place, which is stricter than equal handedness: an even
        // permutation of the same neighbours would fail as well.
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(got[k], expected[k]) << k;
        EXPECT_EQ(back.stereocenters.getType(centre), 4);
    }
}

// The wrapper's texts are those of its last call, also when the next call fails or reads a
// text back, and whatever molecule came before.
TEST(InchiWrapper, KeepsTheTextsOfTheLastCall)
{
    struct Case
    {
        const char* first;
        const char* second;
        const char* secondOptions;
        bool secondFails;
    };
    const Case cases[] = {
        {"CCO", "c1ccccc1", nullptr, false},
        {"c1ccccc1", "CCO", "-FixedH", false},
        // A refused option leaves the log and AuxInfo of the call before.
        {"CCO", "CCN", "-Bogus", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.second);
        Molecule first;
        Molecule second;
        loadSmiles(c.first, first);
        loadSmiles(c.second, second);
        // This wrapper makes a single call and so supplies the expected texts, free of any earlier
        // molecule.
        InchiWrapper alone;
        Array<char> text;
        // When the second call is to fail, the texts that should remain are those of the first
        // molecule written without options; otherwise they are those of the second molecule with
        // its options.
        alone.saveMoleculeIntoInchi(c.secondFails ? first : second, text, c.secondFails ? nullptr : c.secondOptions);
        const std::string log = alone.log();
        const std::string aux = alone.auxInfo();

        InchiWrapper wrapper;
        wrapper.saveMoleculeIntoInchi(first, text);
        if (c.secondFails)
            EXPECT_THROW(wrapper.saveMoleculeIntoInchi(second, text, c.secondOptions), InchiWrapper::Error);
        else
            wrapper.saveMoleculeIntoInchi(second, text, c.secondOptions);
        EXPECT_EQ(wrapper.log(), log);
        EXPECT_EQ(wrapper.auxInfo(), aux);

        // Reading a text back replaces the log but keeps the AuxInfo of the last InChI made.
        Molecule back;
        // Uses an unrelated molecule, so an AuxInfo replaced by the read would differ from the
        // expected one.
        wrapper.loadMoleculeFromInchi("InChI=1S/CH4/h1H4", back);
        EXPECT_EQ(wrapper.auxInfo(), aux);
        EXPECT_EQ(std::string(wrapper.warning()), "");
    }
}

// Aromatic systems whose Kekule structures the toolkit's aromaticity model would not perceive
// as aromatic again (a perimidine, porphyrin dications): they get the InChI of a Kekule
// structure, the same one a Molfile of that structure gives.
TEST(InchiWrapper, WritesInchiOfAromaticSystemsEveryKekuleStructureOfWhichIsNonAromatic)
{
    struct Case
    {
        const char* smiles;
        // For the large rings only the formula is compared. The slash that ends it matters:
        // without it a longer formula with the same beginning would match too.
        const char* prefix;
    };
    const Case cases[] = {
        {"Cc1nc2cccc3cccc([nH]1)c23", "InChI=1S/C12H10N2/c1-8-13-10-6-2-4-9-5-3-7-11(14-8)12(9)10/h2-7H,1H3,(H,13,14)"},
        {"[S-]c1nc2cccc3cccc([nH]1)c32", "InChI=1S/C11H8N2S/c14-11-12-8-5-1-3-7-4-2-6-9(13-11)10(7)8/h1-6H,(H2,12,13,14)/p-1"},
        {"C=Cc1c(C)c2cc3[nH+]c(cc4[nH+]c(cc5[nH]c(cc1[nH]2)c(C)c5C=C)c(C)c4CCC(=O)[O-])c(CCC(=O)[O-])c3C",
         "InChI=1S/C34H34N4O4/"},
        {"Cc1cc2cc3[nH+]c(cc3C)cc3[nH]c(cc4[nH+]c(cc1[nH]2)c(C)c4CCC(=O)[O-])c(CCC(=O)[O-])c3C",
         "InChI=1S/C30H30N4O4/"},
    };
    for (const Case& c : cases)
    {
        std::string inchi;
        try
        {
            inchi = inchiOfSmiles(c.smiles);
        }
        catch (const Exception& e)
        {
            // The message takes the place of the InChI, so the comparison below fails and prints
            // it, and the remaining rows still run.
            inchi = e.message();
        }
        // Compares only the first strlen(prefix) characters. A text shorter than the prefix gives
        // a nonzero result, so an empty or cut-off InChI fails.
        EXPECT_EQ(inchi.compare(0, std::strlen(c.prefix), c.prefix), 0) << c.smiles << ": " << inchi;
    }
}
