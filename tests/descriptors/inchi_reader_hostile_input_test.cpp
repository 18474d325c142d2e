// InChI and AuxInfo readers on texts the library must not see (counts past its atom limit,
// AuxInfo the check cannot vouch for, texts without a structure), and on texts whose
// stereo no structure carries: what loads is written again and read back.

#include <gtest/gtest.h>

#include <string>

#include "base/buffer_scanner.h"
#include "base/string_output.h"
#include "descriptors/inchi_wrapper.h"
#include "formats/smiles_loader.h"
#include "formats/smiles_saver.h"
#include "molecule/molecule.h"

using namespace velmor;

// The leak check's suppression of the library's own kilobytes (__lsan_default_suppressions)
// is defined once for the whole program, in inchi_reader_fuzz_test.cpp.

namespace
{
    std::string errorOf(const char* text, bool aux)
    {
        InchiWrapper wrapper;
        Molecule mol;
        try
        {
            if (aux)
                wrapper.loadMoleculeFromAux(text, mol);
            else
                wrapper.loadMoleculeFromInchi(text, mol);
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "no error";
    }

    std::string inchiOf(Molecule& mol)
    {
        InchiWrapper wrapper;
        Array<char> text;
        wrapper.saveMoleculeIntoInchi(mol, text);
        return text.ptr();
    }

    std::string smilesOf(Molecule& mol)
    {
        std::string text;
        StringOutput out(text);
        SmilesSaver saver(out);
        saver.saveMolecule(mol);
        return text;
    }

    const char* const WRONG_INCHI = "inchi-wrapper: Wrong InChI format";
    const char* const WRONG_AUX = "inchi-wrapper: Velmor-InChI: Aux InChI loading failed: Wrong AuxInfo format. Code: 2.";
    const char* const EMPTY_AUX = "inchi-wrapper: Velmor-InChI: Aux InChI loading failed: Empty structure. Code: -1.";
}

TEST(InchiReaderHostileInput, RefusesTextsTheLibraryMustNotSee)
{
    struct Case
    {
        const char* text;
        bool aux;
        const char* message;
    };
    const Case cases[] = {
        // Counts that make the library allocate by them.
        {"InChI=1/C3000000000", false, WRONG_INCHI},
        {"InChI=1/6466688538I", false, WRONG_INCHI},
        {"InChI=1S/C1100H2202", false, WRONG_INCHI},
        {"InChI=1S/600C2H6/c2*1-2/h2*1-2H3", false, WRONG_INCHI},
        {"InChI=1S/CH4/h1H99999", false, WRONG_INCHI},
        // Main layers that do not fit the formula, on which the library reads stray memory:
        // a component without its connections, one whose connections miss an atom, a
        // layer written twice, layers out of order.
        {"InChI=1S/C2H6O/h3H,2H2,1H3", false, WRONG_INCHI},
        {"InChI=1S/C2H6O/c3/h3H,2H2,1H3", false, WRONG_INCHI},
        {"InChI=1S/C2H6O.CH4O/c1-2-3/h3H,2H2,1H3;2H,1H3", false, WRONG_INCHI},
        {"InChI=1S/C2H3F/c1-2-3;1-2/h2H,1H2", false, WRONG_INCHI},
        {"InChI=1S/42H3F/c2", false, WRONG_INCHI},
        // A layer with entries for more components than the formula has.
        {"InChI=1S/H2S/h2*1H2/i/hD", false, WRONG_INCHI},
        {"InChI=1S/H2O/h1H2;1H2", false, WRONG_INCHI},
        {"InChI=1S/C6H6/c6/c1-2--6-5-6-5-3-1/h,-6H", false, WRONG_INCHI},
        {"InChI=1S/C2H6O/c1-2-3/t2-/h3H,2H2,1H3", false, WRONG_INCHI},
        {"InChI=1S/C2H6O/c1-2-3/x1", false, WRONG_INCHI},
        // Zero copies of an entry.
        {"InChI=1S/2C2H4O2.Ca/c2*1-2(3)4;/h0*1H3,(H,3,4);/q;;+2/p-2", false, WRONG_INCHI},
        {"InChI=1S/2C2H4O2.Ca/c0*1-2(3)4;/h2*1H3,(H,3,4);/q;;+2/p-2", false, WRONG_INCHI},
        {"InChI=1S/2C2H4O2.Ca/c2*1-2(3)4;/h2*1H3,(H,3,4);/q0*;+2/p-2", false, WRONG_INCHI},
        // A reconnected layer, or any layer but a bare proton's, where the formula belongs.
        {"InChI=1S/rC2H4O2.Ca/c2*1-2(3)4;/h2*1H3,(H,4);/q;;+2/p-2", false, WRONG_INCHI},
        {"InChI=1S/c1-2-3", false, WRONG_INCHI},
        {"InChI=1S/p+1/c1", false, WRONG_INCHI},
        // A fixed-hydrogen part whose formula is not the main one's, or out of place.
        {"InChI=1S/C/f12O6/c7-1-2-3(8)4(9)5(10)6/s2(11)12-2/h2-11H,1H2/t2-,,34-,+5-,6?/m1/s1", false, WRONG_INCHI},
        {"InChI=1/C4H4N2O2/c7-3-1-2-5-4(8)6-3/h1-2H,(H2,5,6,7,8)/fC5H4N2O2/h5,7H,6H", false, WRONG_INCHI},
        {"InChI=1/C4H4N2O2/c7-3-1-2-5-4(8)6-3/h1-2H,(H2,5,6,7,8)/f/h5,7H,6H/c1", false, WRONG_INCHI},
        {"InChI=1/C2H6O/c1-2-3/h3H,2H2,1H3/rC2H6O/c1-2-3", false, WRONG_INCHI},
        // No structure.
        {"InChI=1S//", false, WRONG_INCHI},
        {"AuxInfo=//", true, EMPTY_AUX},
        {"AuxInfo=1/0/N:1/rA:0/rB:/rC:", true, EMPTY_AUX},
        {"AuxInfo=1/0/N:1", true, EMPTY_AUX},
        // An atom count far past the limit, and one just past it.
        {"AuxInfo=1/0/N:1/rA:6666666666666666665C/rB:/rC:;", true, WRONG_AUX},
        {"AuxInfo=1/0/rA:1024C/rB:/rC:;", true, WRONG_AUX},
        // Atoms, bonds or coordinates that do not add up.
        {"AuxInfo=1/0/N:1,2,3/rA:4CCO/rB:s1;s2;/rC:;;;", true, WRONG_AUX},
        {"AuxInfo=1/0/N:1,2,3/rA:3CCO/rB:s1;s2;s3;/rC:;;;", true, WRONG_AUX},
        {"AuxInfo=1/0/N:1,2,3/rA:3CCO/rB:s1;s2/rC:;;;", true, WRONG_AUX},
        {"AuxInfo=1/0/N:1,2,3/rA:3CCO/rB:s1;s3;/rC:;;;", true, WRONG_AUX},
        {"AuxInfo=1/0/N:1,2,3/rA:3CCO/rB:s1;s0;/rC:;;;", true, WRONG_AUX},
        {"AuxInfo=1/0/N:1,2,3/rA:3CCO/rB:s1;s1s1;/rC:;;;", true, WRONG_AUX},
        {"AuxInfo=1/0/N:1,2,3/rA:3CCO/rB:s1;x2;/rC:;;;", true, WRONG_AUX},
        {"AuxInfo=1/0/N:1,2,3/rA:3CCO/rB:s1;s2;/rC:;;", true, WRONG_AUX},
        {"AuxInfo=1/0/N:1,2,3/rA:3CCO/rB:s1;s2;/rC:1,2;;;", true, WRONG_AUX},
        {"AuxInfo=1/0/N:1,2,3/rA:3CCO/rB:s1;s2;/rC:1,2,x;;;", true, WRONG_AUX},
        {"AuxInfo=1/0/N:1,2,3/rA:3CCO/rB:s1;s2;/rC:1,2,1e99;;;", true, WRONG_AUX},
        {"AuxInfo=1/0/N:1,2,3/rA:3CCO/rB:s1;s2;", true, WRONG_AUX},
        {"AuxInfo=1/0/N:1,2,3/rB:s1;s2;/rA:3CCO/rC:;;;", true, WRONG_AUX},
        {"AuxInfo=1/0/N:1,2,3/rA:3CCO/rA:3CCO/rB:s1;s2;/rC:;;;", true, WRONG_AUX},
        {"AuxInfo=1/0/N:1,2,3/rA:3C*O/rB:s1;s2;/rC:;;;", true, WRONG_AUX},
        {"AuxInfo=1/0/N:1,2,3/rA:3C9999CO/rB:s1;s2;/rC:;;;", true, WRONG_AUX},
        {"AuxInfo=2/0/N:1,2,3/rA:3CCO/rB:s1;s2;/rC:;;;", true, WRONG_AUX},
        {"InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3", true, WRONG_AUX},
        // One atom with more neighbours than the library's record holds.
        {"AuxInfo=1/0/rA:22CCCCCCCCCCCCCCCCCCCCCC/rB:s1;s1;s1;s1;s1;s1;s1;s1;s1;s1;s1;s1;s1;s1;s1;s1;s1;s1;s1;s1;s1;"
         "/rC:;;;;;;;;;;;;;;;;;;;;;;",
         true, WRONG_AUX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.text, c.aux), c.message) << c.text;
}

TEST(InchiReaderHostileInput, ReadsTheLibrarysAuxInfoBack)
{
    struct Case
    {
        const char* aux;
        const char* inchi;
    };
    const Case cases[] = {
        {"AuxInfo=1/0/N:1,2,3/rA:3CCO/rB:s1;s2;/rC:0,-.5,0;1.25,.25,0;2.5,1,0;", "InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3"},
        {"AuxInfo=1/1/N:1,2,3,4,5,6/E:(5,6)/it:im/rA:7CC.eCNOOH/rB:s1;s2;s2;d3;s3;s2;/rC:;;;;;;;",
         "InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m0/s1"},
        {"AuxInfo=1/0/N:1,2,3,4/E:(1,2)(3,4)/rA:6CCCCHH/rB:;s1;s2d+3;s3;s4;/rC:;;;;;;",
         "InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3+"},
        {"AuxInfo=1/1/N:1;2/rA:2Cl-Na+/rB:;/rC:;;", "InChI=1S/ClH.Na/h1H;/q;+1/p-1"},
        {"AuxInfo=1/1/N:1/rA:1O1d/rB:/rC:;", "InChI=1S/H2O/h1H2/i/hD"},
        {"AuxInfo=1/0/N:1,2,3/rA:3C.i13CN/rB:s1;t2;/rC:;;;", "InChI=1S/C2H3N/c1-2-3/h1H3/i1+1"},
        {"AuxInfo=1/0/N:1/rA:1Fe+3/rB:/rC:1e2,-3.5E-1,0;", "InChI=1S/Fe/q+3"},
        // The flags digit is not only 0 or 1.
        {"AuxInfo=1/5/N:1;2/CRV:2.3;/rA:2Cd-Cl/rB:;/rC:;;", "InChI=1S/Cd.ClH/h;1H/q-1;"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.aux);
        InchiWrapper wrapper;
        Molecule mol;
        wrapper.loadMoleculeFromAux(c.aux, mol);
        EXPECT_EQ(inchiOf(mol), c.inchi);
    }
}

TEST(InchiReaderHostileInput, DropsParitiesThatNoCentreCarries)
{
    struct Case
    {
        const char* inchi;
        const char* written;
        int centres;
    };
    const Case cases[] = {
        // A tetrahedral parity on an sp2 carbon, and on an atom of an aromatic ring.
        {"InChI=1S/C2H3F/c1-2-3/h2H,1H2/t2-/m0/s1", "InChI=1S/C2H3F/c1-2-3/h2H,1H2", 0},
        {"InChI=1S/C6H4F2/c7-5-1-2-6(8)4-3-5/h1-4H/t5-/m0/s1", "InChI=1S/C6H4F2/c7-5-1-2-6(8)4-3-5/h1-4H", 0},
        // A real centre stays.
        {"InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m0/s1",
         "InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m0/s1", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.inchi);
        InchiWrapper wrapper;
        Molecule mol;
        wrapper.loadMoleculeFromInchi(c.inchi, mol);
        EXPECT_EQ(mol.stereocenters.size(), c.centres);
        EXPECT_EQ(inchiOf(mol), c.written);
        const std::string smiles = smilesOf(mol);
        Molecule back;
        BufferScanner scanner(smiles.c_str());
        SmilesLoader loader(scanner);
        EXPECT_NO_THROW(loader.loadMolecule(back)) << smiles;
    }
}

TEST(InchiReaderHostileInput, DropsUnknownParitiesOfAtomsWithTwoHydrogens)
{
    // Atom 6 is a CH2 carbon drawn with both hydrogens, its parity "?": no centre can hold
    // two alike hydrogens, and the either mark our SMILES would give it is unreadable.
    const char* aux = "AuxInfo=1/0/N:1,2,3,4,5,6,7,8,9,10,11,12/it:im/rA:17CC.oC.oC.eC.oC.?OOOOHOHHOHH/"
                      "rB:s1;s2;s3;s4;s5;s1;s3;s4;s5;s6;s2s6;s2;s3;s4;s5;s6;/"
                      "rC:0,-.5,0;1.25,.25,0;2.5,1,0;3.75,-.5,0;5,.25,0;6.25,1,0;7.5,-.5,0;8.75,.25,0;10,1,0;"
                      "11.25,-.5,0;12.5,.25,0;13.75,1,0;15,-.5,0;16.25,.25,0;17.5,1,0;18.75,-.5,0;20,.25,0;";
    InchiWrapper wrapper;
    Molecule mol;
    wrapper.loadMoleculeFromAux(aux, mol);
    EXPECT_EQ(mol.stereocenters.getType(5), 0);
    EXPECT_EQ(mol.stereocenters.size(), 4);
    const std::string smiles = smilesOf(mol);
    Molecule back;
    BufferScanner scanner(smiles.c_str());
    SmilesLoader loader(scanner);
    EXPECT_NO_THROW(loader.loadMolecule(back)) << smiles;
}

TEST(InchiReaderHostileInput, ReadsMultiComponentAndHydrogenOnlyTexts)
{
    const char* const texts[] = {
        "InChI=1S/C2H6O.CH4O/c1-2-3;1-2/h3H,2H2,1H3;2H,1H3",
        "InChI=1S/2C2H4O2.Ca/c2*1-2(3)4;/h2*1H3,(H,3,4);/q;;+2/p-2",
        "InChI=1S/C2H4O2.Na/c1-2(3)4;/h1H3,(H,3,4);/q;+1/p-1",
        "InChI=1S/2C2H6O/c2*1-2-3/h2*3H,2H2,1H3",
        "InChI=1S/H3N.H2O/h1H3;1H2",
        "InChI=1S/H2/h1H",
        // A hydrogen atom that is no terminal one is numbered after the heavy atoms.
        "InChI=1S/C4H9/c1-2-3-4-5/h2-3,5H,4H2,1H3/b3-2-",
        "InChI=1S/p+1",
        "InChI=1S/CH4/h1H4/i1+1D",
    };
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        InchiWrapper wrapper;
        Molecule mol;
        ASSERT_NO_THROW(wrapper.loadMoleculeFromInchi(text, mol));
        EXPECT_EQ(inchiOf(mol), text);
    }
}

TEST(InchiReaderHostileInput, WriterRefusesMoreHydrogensThanTheLibraryHolds)
{
    // The library overruns its record when it disconnects many hydrogens from a metal.
    InchiWrapper wrapper;
    Molecule mol;
    wrapper.loadMoleculeFromAux("AuxInfo=1/0/N:1/rA:1Fe60/rB:/rC:;", mol);
    std::string message = "no error";
    try
    {
        inchiOf(mol);
    }
    catch (const Exception& e)
    {
        message = e.message();
    }
    EXPECT_EQ(message, "inchi-wrapper: atom 0 has 60 hydrogens; InChI takes at most 20 neighbours");
}
