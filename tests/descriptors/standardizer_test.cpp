// Standardization: the option words, one before/after case per option on a molecule, the
// order in which steps run and fail, and the query standardizer's tree rewrites and
// refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "descriptors/molecule_standardizer.h"
#include "descriptors/standardize_options.h"
#include "formats/smiles_loader.h"
#include "molecule/element.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    // The index in this array is the option's position, the number that switchedOn prints and that
    // the expected strings below use: "clear-charges" stands at 27 and "clear-isotopes" at 35. The
    // order therefore has to follow StandardizeOptions exactly, and a word put in the middle
    // shifts every later number. The underscore in "clear-unusual_valence" is part of the word.
    const char* const ALL_WORDS[] = {"standardize-stereo",
                                     "standardize-charges",
                                     "center-molecule",
                                     "remove-single-atom-fragments",
                                     "keep-smallest-fragment",
                                     "keep-largest-fragment",
                                     "remove-largest-fragment",
                                     "make-non-h-atoms-c-atoms",
                                     "make-non-h-atoms-a-atoms",
                                     "make-non-c-h-atoms-q-atoms",
                                     "make-all-bonds-single",
                                     "clear-coordinates",
                                     "fix-coordinate-dimension",
                                     "straighten-triple-bonds",
                                     "straighten-allenes",
                                     "clear-molecule",
                                     "remove-molecule",
                                     "clear-stereo",
                                     "clear-enhanced-stereo",
                                     "clear-unknown-stereo",
                                     "clear-unknown-atom-stereo",
                                     "clear-unknown-cis-trans-bond-stereo",
                                     "clear-cis-trans-bond-stereo",
                                     "set-stereo-from-coordinates",
                                     "reposition-stereo-bonds",
                                     "reposition-axial-stereo-bonds",
                                     "fix-direction-of-wedge-bonds",
                                     "clear-charges",
                                     "clear-pi-bonds",
                                     "clear-highlight-colors",
                                     "clear-query-info",
                                     "clear-atom-labels",
                                     "clear-bond-labels",
                                     "neutralize-bonded-zwitterions",
                                     "clear-unusual_valence",
                                     "clear-isotopes",
                                     "clear-dative-bonds",
                                     "clear-hydrogen-bonds",
                                     "localize-markush-r-atoms-on-rings",
                                     "create-coordination-bonds",
                                     "create-hydrogen-bonds",
                                     "remove-extra-stereo-bonds",
                                     "standardize-stereo-mark-undefined"};

    // The positions switched on, as "3 17".
    std::string switchedOn(const StandardizeOptions& options)
    {
        std::string out;
        // Positions come out in ascending order, so the result does not show the order of the
        // words in the text. "standardize-stereo-mark-undefined standardize-stereo" gives "0 42".
        for (int i = 0; i < StandardizeOptions::OPTION_COUNT; i++)
            if (*options.option(i))
                out += (out.empty() ? "" : " ") + std::to_string(i);
        return out;
    }

    // Starts from fresh options on each call, so the result is due to this one text. A text with
    // no known word gives an empty string, not an error.
    std::string parsedPositions(const char* text)
    {
        StandardizeOptions options;
        options.parseFromString(text);
        return switchedOn(options);
    }

    void loadSmiles(const std::string& smiles, Molecule& mol)
    {
        BufferScanner scanner(smiles.c_str());
        SmilesLoader loader(scanner);
        loader.loadMolecule(mol);
    }

    // Reads the text as SMARTS, which gives each atom and bond a constraint tree instead of a
    // fixed element or order. The trees function further down prints what this builds.
    void loadSmarts(const std::string& smarts, QueryMolecule& query)
    {
        BufferScanner scanner(smarts.c_str());
        SmilesLoader loader(scanner);
        loader.loadSMARTS(query);
    }

    // ---- what the cases look at

    // Element, charge and isotope of each atom: "N+1 O-1 C^13".
    std::string atoms(Molecule& mol)
    {
        std::string out;
        // Atom indices are not printed, so after a fragment is removed the survivors simply close
        // up: "CC.CCO.CN" reduced to its largest fragment reads "C C O".
        for (int v : mol.vertices())
        {
            if (!out.empty())
                out += " ";
            const int number = mol.getAtomNumber(v);
            // Numbers outside 1 to 118 have no element symbol and are printed raw. The atom
            // labelled _R1 in the make-non-h-atoms-c-atoms case shows up this way as "#121".
            out += number > 0 && number <= 118 ? Element::toString(number) : "#" + std::to_string(number);
            // std::to_string writes a minus sign but no plus, so the plus is added by hand: 1
            // becomes "+1" and -1 stays "-1". A neutral atom gets no suffix.
            if (mol.getAtomCharge(v) != 0)
                out += (mol.getAtomCharge(v) > 0 ? "+" : "") + std::to_string(mol.getAtomCharge(v));
            if (mol.getAtomIsotope(v) != 0)
                out += "^" + std::to_string(mol.getAtomIsotope(v));
        }
        return out;
    }

    // Orders are printed as raw numbers in edge order. Special bonds have numbers too: the
    // create-coordination-bonds case expects 9 and the create-hydrogen-bonds cases expect 0. A
    // molecule left without bonds gives an empty string.
    std::string bondOrders(Molecule& mol)
    {
        std::string out;
        for (int b : mol.edges())
            out += (out.empty() ? "" : " ") + std::to_string(mol.getBondOrder(b));
        return out;
    }

    std::string coordinates(Molecule& mol)
    {
        std::string out;
        char text[64];
        for (int v : mol.vertices())
        {
            const Vec3f& p = mol.getAtomXyz(v);
            // Two decimals hide float noise in the size of a coordinate but not in its sign: a
            // result such as -0.001 would print as "-0.00" and not match an expected "0.00". The
            // buffer is ample for the small values used here; snprintf would cut a longer text
            // short.
            std::snprintf(text, sizeof(text), "%s(%.2f,%.2f,%.2f)", out.empty() ? "" : " ", p.x, p.y, p.z);
            out += text;
        }
        return out;
    }

    // Stereocentres as atom:type, then drawn directions and cis-trans parities of the
    // bonds that have one: "c1:4 d0:1 p1:2".
    std::string stereo(Molecule& mol)
    {
        std::string out;
        auto add = [&out](char kind, int index, int value) {
            out +=
                (out.empty() ? "" : " ") + std::string(1, kind) + std::to_string(index) + ":" + std::to_string(value);
        };
        // Existence is tested, not the type, so a centre that lost its type still prints as
        // "c1:0", while a removed centre prints nothing. The cases use this to tell
        // clear-enhanced-stereo, which leaves "c1:0", from clear-stereo, which leaves nothing.
        for (int v : mol.vertices())
            if (mol.stereocenters.exists(v))
                add('c', v, mol.stereocenters.getType(v));
        // Unlike centres, bonds with value 0 are skipped here and in the parity loop below, so a
        // cleared bond and one that was never marked look the same.
        for (int b : mol.edges())
            if (mol.getBondDirection(b) != 0)
                add('d', b, mol.getBondDirection(b));
        for (int b : mol.edges())
            if (mol.cisTrans.getParity(b) != 0)
                add('p', b, mol.cisTrans.getParity(b));
        return out;
    }

    std::string highlighting(Molecule& mol)
    {
        return std::to_string(mol.countHighlightedAtoms()) + " atoms " + std::to_string(mol.countHighlightedBonds()) +
               " bonds";
    }

    // Each atom reads as valence, "h", implicit hydrogens, with a leading "v" if its valence was
    // set explicitly. An atom without one reports -1, so a plain methyl carbon gives "-1h3". The
    // -1 passed to getImplicitH_NoThrow is the answer when no hydrogen count is valid, which
    // yields "v0h-1" instead of an exception.
    std::string valences(Molecule& mol)
    {
        std::string out;
        for (int v : mol.vertices())
            out += (out.empty() ? "" : " ") + std::string(mol.isExplicitValenceSet(v) ? "v" : "") +
                   std::to_string(mol.getExplicitValence(v)) + "h" + std::to_string(mol.getImplicitH_NoThrow(v, -1));
        return out;
    }

    // ---- preparations

    void place(Molecule& mol, const std::vector<Vec3f>& points)
    {
        // Point i goes to atom i, so the points have to be listed in the order in which the SMILES
        // names its atoms.
        for (size_t i = 0; i < points.size(); i++)
            mol.setAtomXyz(static_cast<int>(i), points[i]);
        // The flag is raised for an empty list too, as happens with the last entry of the kept
        // table; that entry looks at atoms, not at coordinates.
        mol.haveXyz = true;
    }

    // A stereocentre of type any on atom 1 and an either-direction wedge on bond 0.
    void unknownStereo(Molecule& mol)
    {
        // Both cases using this load "C[C@H](N)O", where atom 1 is already a centre, so the call
        // replaces the configuration that was read. The two marks set here separate the options:
        // clear-unknown-stereo removes the bond mark as well, while clear-unknown-atom-stereo
        // leaves "d0:3".
        mol.stereocenters.setType(1, 1, 0);
        mol.setBondDirection(0, 3);
    }

    // 2D drawing of CC(N)O around atom 1 with a wedge from atom 1 to the nitrogen.
    void wedgedCentre(Molecule& mol)
    {
        // Atom 1 sits at the origin with its three neighbours about 1.5 away and 120 degrees
        // apart, so the wedge is what gives the flat drawing its configuration.
        place(mol, {Vec3f(-1.3f, -0.75f, 0), Vec3f(0, 0, 0), Vec3f(0, 1.5f, 0), Vec3f(1.3f, -0.75f, 0)});
        const int bond = mol.findEdgeIndex(1, 2);
        // A wedge is read from the begin atom of its bond, so the bond has to start at the centre
        // before it gets a direction.
        if (mol.getEdge(bond).beg != 1)
            mol.flipBond(2, 1, 1);
        // The bond is looked up again instead of reusing the index from above, so the line stays
        // right even if flipping gives the bond another index.
        mol.setBondDirection(mol.findEdgeIndex(1, 2), 1);
    }

    // A straight allene drawn with a configuration on its centre and no wedge.
    void allene(Molecule& mol)
    {
        // Atoms 1, 2 and 3 lie on the x axis and the two methyl carbons on opposite sides of it,
        // one above and one below.
        place(mol, {Vec3f(-0.7f, 1, 0), Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(2, 0, 0), Vec3f(2.7f, -1, 0)});
        int left = 0;
        int right = 0;
        int substituents[4];
        bool plainHydrogens[4];
        // possibleCenter fills left, right and substituents, which the add call below needs. A
        // failed ASSERT returns from this helper alone; the case then carries on without a
        // configuration and is judged by its own expectations.
        ASSERT_TRUE(MoleculeAlleneStereo::possibleCenter(mol, 2, left, right, substituents, plainHydrogens));
        // The stereo function does not print allene configurations, so the expected "d0:2 d3:2"
        // consists purely of wedges that the step draws from what is stored here.
        mol.alleneStereo.add(2, left, right, substituents, 1);
    }

    // One row of the step tables. The observe function picks the aspect of the molecule that is
    // compared, so a row says nothing about changes elsewhere, and fails decides whether expected
    // is read as an observation or as an error text.
    struct MoleculeCase
    {
        const char* options;
        const char* smiles;
        std::function<void(Molecule&)> prepare; // may be empty
        std::string (*observe)(Molecule&);
        const char* expected; // the observation after the step, or the error message
        bool fails;
    };

    // Each row gets its own molecule and options, so rows can be added, removed or reordered
    // freely. An exception other than MoleculeStandardizer::Error is not caught here and surfaces
    // as a failure of the whole test.
    void runMoleculeCase(const MoleculeCase& c)
    {
        Molecule mol;
        loadSmiles(c.smiles, mol);
        if (c.prepare)
            c.prepare(mol);
        StandardizeOptions options;
        options.parseFromString(c.options);
        // Taken after prepare, so the failure message shows the molecule as the step received it,
        // not as the SMILES gave it.
        const std::string before = c.observe(mol);
        try
        {
            EXPECT_TRUE(mol.standardize(options));
            // Reached when nothing was thrown, so a row that expected an error is reported here.
            // The catch block holds the mirror check for a row that should have succeeded.
            EXPECT_FALSE(c.fails) << c.options << " on " << c.smiles << " did not fail";
            EXPECT_EQ(c.expected, c.observe(mol)) << c.options << " on " << c.smiles << " (before: " << before << ")";
        }
        catch (const MoleculeStandardizer::Error& e)
        {
            EXPECT_TRUE(c.fails) << c.options << " on " << c.smiles << ": " << e.what();
            // The rows leave out the exception's prefix, which is put back here, and the whole
            // message is compared, not just a part of it.
            EXPECT_EQ(std::string("Molecule Standardizer: ") + c.expected, e.what()) << c.options;
        }
    }

    // Messages are compared in full, so near twins have to stay separate: ONLY_QUERY and
    // ONLY_QUERY_ASKED differ by a final question mark, and NO_COORDINATES is the beginning of
    // TOO_FEW.
    const char* const ONLY_QUERY = "This option is available only for QueryMolecule object";
    const char* const ONLY_QUERY_ASKED = "This option is available only for QueryMolecule object?";
    const char* const NOT_USED = "This option is not used for Velmor";
    const char* const NOT_FOR_QUERY = "This option is not available for QueryMolecule object";
    const char* const NO_COORDINATES = "Atoms coordinates are not defined";
    const char* const TOO_FEW = "Atoms coordinates are not defined or too few atoms";
}

// ---------------------------------------------------------------- option words

TEST(StandardizeOptions, EveryOptionWordSwitchesOnItsOwnPosition)
{
    // The loop below indexes ALL_WORDS up to OPTION_COUNT, so a new option needs both a new word
    // in the array and a new number here.
    ASSERT_EQ(43, static_cast<int>(sizeof(ALL_WORDS) / sizeof(ALL_WORDS[0])));
    for (int i = 0; i < StandardizeOptions::OPTION_COUNT; i++)
    {
        // Comparing with the bare number proves two things at once: the word sets its own
        // position, and it sets no other. The line after it checks the way back from position to
        // word.
        EXPECT_EQ(std::to_string(i), parsedPositions(ALL_WORDS[i])) << ALL_WORDS[i];
        EXPECT_STREQ(ALL_WORDS[i], StandardizeOptions::optionWord(i));
    }
}

// A word has to match as a whole between white space. A comma or semicolon becomes part of the
// word and makes it unknown, and neither "clear" nor "clear-charges-and-more" matches anything.
// Unknown words are skipped without ending the parse, so "unknown-word clear-molecule" still gives
// 15. Whole-word matching matters because "standardize-stereo" (0) is also the beginning of
// "standardize-stereo-mark-undefined" (42).
TEST(StandardizeOptions, ParsesWhiteSpaceSeparatedWordsIgnoringCase)
{
    struct Case
    {
        const char* text;
        // Written as switchedOn prints them: ascending, separated by one space, and empty when no
        // word was recognized.
        const char* positions;
    } cases[] = {
        {"", ""},
        {"   \t\n ", ""},
        {"  CLEAR-charges\tClear-Isotopes\n", "27 35"},
        {"clear-unusual_valence", "34"},
        {"clear-unusual-valence", ""},
        {"clear-stereo", "17"},
        {"clear-stereo clear-stereo", "17"},
        {"clear-charges,clear-isotopes", ""},
        {"clear-charges;", ""},
        {"clear", ""},
        {"clear-charges-and-more", ""},
        {"unknown-word clear-molecule", "15"},
        {"standardize-stereo-mark-undefined standardize-stereo", "0 42"},
        {"\vcenter-molecule\f\rremove-molecule", "2 16"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.positions, parsedPositions(c.text)) << '"' << c.text << '"';
}

// Parsing adds to the options and does not reset them, so several texts can be combined on one
// object. An empty text is no reset either; starting over takes a new object.
TEST(StandardizeOptions, ParsingKeepsOptionsAlreadyOn)
{
    StandardizeOptions options;
    EXPECT_EQ("", switchedOn(options));
    options.parseFromString("clear-isotopes");
    options.parseFromString("clear-charges");
    EXPECT_EQ("27 35", switchedOn(options));
    options.parseFromString("");
    EXPECT_EQ("27 35", switchedOn(options));
}

// ---------------------------------------------------------------- molecule steps

TEST(MoleculeStandardizer, EachOptionChangesTheMoleculeAsItsStepSays)
{
    // Most rows switch on a single option, so the observation shows that step alone. Where a step
    // has a precondition, such as coordinates, a second row without it gives the error message.
    const MoleculeCase cases[] = {
        {"standardize-stereo", "CC(N)O", {}, stereo, "c1:1", false},
        // A centre is added wherever one could be drawn: the symmetry test judges only the
        // centres that exist, and the one of a symmetric atom loses its type.
        {"standardize-stereo", "CC(C)O", {}, stereo, "c1:1", false},
        {"standardize-stereo", "C[C@H](C)O", {}, stereo, "c1:0", false},
        {"standardize-stereo", "CC=CC", {}, stereo, "d1:3", false},
        {"standardize-charges", "CN(=O)=O", {}, atoms, "C N+1 O-1 O", false},
        {"standardize-charges", "CN(=O)=O", {}, bondOrders, "1 1 2", false},
        {"standardize-charges", "[F+]", {}, atoms, "F-1", false},
        {"standardize-charges", "C[N](C)(C)C", {}, atoms, "C N+1 C C C", false},
        // An N-oxide: the terminal oxygen takes the negative charge.
        {"standardize-charges", "CN(C)(C)O", {}, atoms, "C N+1 C C O-1", false},
        {"standardize-charges", "Cn1ccccc1", {}, atoms, "C N+1 C C C C C", false},
        {"standardize-charges", "CN(C)=C", {}, atoms, "C N+1 C C", false},
        {"standardize-charges", "CO(C)C.COC.CS(C)=C", {}, atoms, "C O+1 C C C O C C S+1 C C", false},
        {"center-molecule", "CCO",
         [](Molecule& m) {
             // The expected result shows that the middle of the bounding box goes to the origin,
             // not the mean of the atoms. The box runs from (0,0,0) to (2,4,1), so (1,2,0.5) is
             // subtracted and atom 0 lands on (-1,-2,-0.5). The mean would be about
             // (1.33,1.33,0.33).
             place(m, {Vec3f(0, 0, 0), Vec3f(2, 0, 1), Vec3f(2, 4, 0)});
         },
         coordinates, "(-1.00,-2.00,-0.50) (1.00,-2.00,0.50) (1.00,2.00,-0.50)", false},
        {"remove-single-atom-fragments", "CC.[Cl-].[H]", {}, atoms, "C C H", false},
        {"keep-smallest-fragment", "CCO.C.CN", {}, atoms, "C", false},
        {"keep-largest-fragment", "CC.CCO.CN", {}, atoms, "C C O", false},
        {"keep-largest-fragment", "CC.CO", {}, atoms, "C C", false},
        {"keep-largest-fragment", "CCO", {}, atoms, "C C O", false},
        {"remove-largest-fragment", "CN.CCO", {}, atoms, "C N", false},
        {"make-non-h-atoms-c-atoms", "[NH3+]CO[2H].*C |$;;;;_R1;$|", {}, atoms, "C C C H^2 #121 C", false},
        {"make-non-h-atoms-a-atoms", "CCO", {}, atoms, ONLY_QUERY, true},
        {"make-non-c-h-atoms-q-atoms", "CCO", {}, atoms, ONLY_QUERY, true},
        {"make-all-bonds-single", "c1ccccc1C=CC#N", {}, bondOrders, "1 1 1 1 1 1 1 1 1 1", false},
        {"clear-coordinates", "CO",
         [](Molecule& m) {
             place(m, {Vec3f(1, 2, 3), Vec3f(-1, 0, 0)});
         },
         coordinates, "(0.00,0.00,0.00) (0.00,0.00,0.00)", false},
        {"fix-coordinate-dimension", "CCO", {}, atoms, NOT_USED, true},
        {"straighten-triple-bonds", "CC#CC",
         [](Molecule& m) {
             // Atom 1, at one end of the triple bond, is 0.5 above the line through the other
             // three. The step brings it down to (1,0,0) and leaves the others in place.
             place(m, {Vec3f(0, 0, 0), Vec3f(1, 0.5f, 0), Vec3f(2, 0, 0), Vec3f(3, 0, 0)});
         },
         coordinates, "(0.00,0.00,0.00) (1.00,0.00,0.00) (2.00,0.00,0.00) (3.00,0.00,0.00)", false},
        {"straighten-triple-bonds", "CC#CC", {}, coordinates, TOO_FEW, true},
        {"straighten-allenes", "CC=C=CC",
         [](Molecule& m) {
             // A zigzag drawing in which the middle atom of the allene is the one that moves: from
             // (2,1,0) to (2,0,0), halfway between its neighbours at x = 1 and x = 3. The outer
             // carbons keep their places.
             place(m, {Vec3f(0, 1, 0), Vec3f(1, 0, 0), Vec3f(2, 1, 0), Vec3f(3, 0, 0), Vec3f(4, 1, 0)});
         },
         coordinates, "(0.00,1.00,0.00) (1.00,0.00,0.00) (2.00,0.00,0.00) (3.00,0.00,0.00) (4.00,1.00,0.00)", false},
        {"clear-molecule", "CCO.N", {}, atoms, "", false},
        {"remove-molecule", "CCO", {}, atoms, "Not implemented yet", true},
        {"clear-stereo", "F/C=C/F.C[C@H](N)O", {}, stereo, "", false},
        {"clear-enhanced-stereo", "C[C@H](N)O", {}, stereo, "c1:0", false},
        {"clear-unknown-stereo", "C[C@H](N)O", unknownStereo, stereo, "c1:0", false},
        {"clear-unknown-atom-stereo", "C[C@H](N)O", unknownStereo, stereo, "c1:0 d0:3", false},
        {"clear-unknown-cis-trans-bond-stereo", "F/C=C/F.CC=CC", [](Molecule& m) { m.setBondDirection(5, 3); }, stereo,
         "p1:2", false},
        // Without cis-trans data the step does nothing.
        {"clear-unknown-cis-trans-bond-stereo", "CC=CC",
         [](Molecule& m)
         {
             m.cisTrans.clear();
             // Bond 1 is the double bond itself. In the row before, bond 5 is the single bond that
             // follows the double bond of the second fragment.
             m.setBondDirection(1, 3);
         },
         stereo, "d1:3", false},
        {"clear-cis-trans-bond-stereo", "F/C=C/F", {}, stereo, "d1:3", false},
        {"set-stereo-from-coordinates", "CC(N)O", wedgedCentre, stereo, "c1:4 d1:1", false},
        {"set-stereo-from-coordinates", "CC(N)O", {}, stereo, NO_COORDINATES, true},
        {"reposition-stereo-bonds", "CC(N)O",
         [](Molecule& m)
         {
             // The order of these three calls matters. The configuration is read from the wedge,
             // so buildFromBonds has to run before the directions are cleared. Afterwards the
             // centre is known but undrawn, and the step has to choose a bond itself: the expected
             // wedge is on bond 2, not on bond 1 where the helper drew it.
             wedgedCentre(m);
             m.stereocenters.buildFromBonds(m, StereocentersOptions(), nullptr);
             m.clearBondDirections();
         },
         stereo, "c1:4 d2:1", false},
        {"reposition-stereo-bonds", "C[C@H](N)O", {}, stereo, NO_COORDINATES, true},
        {"reposition-axial-stereo-bonds", "CC=C=CC", allene, stereo, "d0:2 d3:2", false},
        {"reposition-axial-stereo-bonds", "CC=C=CC", {}, stereo, NO_COORDINATES, true},
        {"fix-direction-of-wedge-bonds", "CCO", [](Molecule& m) { m.setBondDirection(0, 1); }, stereo, "", false},
        {"clear-charges", "[NH4+].[Cl-]", {}, atoms, "N Cl", false},
        {"clear-pi-bonds", "C=C", {}, atoms, NOT_USED, true},
        {"clear-highlight-colors", "CCO",
         [](Molecule& m)
         {
             // One atom and one bond are marked, so the observation before the step is "1 atoms 1
             // bonds" and a step that cleared just one kind would be noticed.
             m.highlightAtom(1);
             m.highlightBond(0);
         },
         highlighting, "0 atoms 0 bonds", false},
        {"clear-query-info", "CCO", {}, atoms, NOT_USED, true},
        {"clear-atom-labels", "CCO", {}, atoms, ONLY_QUERY_ASKED, true},
        {"clear-bond-labels", "CCO", {}, atoms, ONLY_QUERY_ASKED, true},
        {"neutralize-bonded-zwitterions", "[CH2+][O-]", {}, atoms, "C O", false},
        {"neutralize-bonded-zwitterions", "[CH2+][O-]", {}, bondOrders, "2", false},
        {"neutralize-bonded-zwitterions", "[C-]#[O+]", {}, atoms, "C-1 O+1", false},
        {"neutralize-bonded-zwitterions", "c1cc[n+]([O-])cc1", {}, atoms, "C C C N O C C", false},
        // The explicit valence becomes 0 and stays explicit, which leaves the atom no valid
        // hydrogen count; atoms without an explicit valence are not touched.
        {"clear-unusual_valence", "CC", [](Molecule& m) { m.setExplicitValence(0, 2); }, valences, "v0h-1 -1h3", false},
        {"clear-isotopes", "[13CH4].[2H]O", {}, atoms, "C H O", false},
        {"clear-dative-bonds", "N.[Fe]", [](Molecule& m) { m.addBond(0, 1, Molecule::BOND_DATIVE); }, bondOrders, "",
         false},
        {"clear-hydrogen-bonds", "[H]O.O", [](Molecule& m) { m.addBond(0, 2, Molecule::BOND_HYDROGEN); }, bondOrders,
         "1", false},
        {"localize-markush-r-atoms-on-rings", "CCO", {}, atoms, ONLY_QUERY_ASKED, true},
        {"create-coordination-bonds", "CO(C)[Fe]", {}, bondOrders, "1 1 9", false},
        {"create-coordination-bonds", "C[NH2][Fe]", {}, bondOrders, "1 1", false},
        {"create-hydrogen-bonds", "O[H]O", {}, bondOrders, "0 1", false},
        {"create-hydrogen-bonds", "[BH2]1[H][BH2][H]1", {}, bondOrders, "0 1 0 1", false},
        {"remove-extra-stereo-bonds", "CCO",
         [](Molecule& m)
         {
             // The middle carbon of CCO has two hydrogens and cannot be a stereocentre, so the
             // wedge on bond 0 is superfluous. The coordinates are there because the step refuses
             // a molecule without them, as the next row shows.
             place(m, {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(2, 1, 0)});
             m.setBondDirection(0, 1);
         },
         stereo, "", false},
        {"remove-extra-stereo-bonds", "CCO", {}, stereo, NO_COORDINATES, true},
        {"standardize-stereo-mark-undefined", "CC(N)O", {}, stereo, "c1:1", false},
        {"standardize-stereo-mark-undefined", "CC(C)O", {}, stereo, "", false},
        {"standardize-stereo-mark-undefined", "C[C@H](N)O", {}, stereo, "c1:4", false},
    };
    for (const MoleculeCase& c : cases)
        runMoleculeCase(c);
}

// The SMILES has a centre, a charge and a second fragment, so many of the steps would leave a
// trace if they ran by mistake. The three observations are joined so that one comparison covers
// them all.
TEST(MoleculeStandardizer, NoOptionLeavesTheMoleculeUnchanged)
{
    Molecule mol;
    loadSmiles("C[C@H](N)O.[Na+]", mol);
    const std::string before = atoms(mol) + "|" + bondOrders(mol) + "|" + stereo(mol);
    StandardizeOptions none;
    EXPECT_TRUE(mol.standardize(none));
    EXPECT_EQ(before, atoms(mol) + "|" + bondOrders(mol) + "|" + stereo(mol));
}

// Steps run in their position order whatever the order of the words; a failing step keeps
// what the earlier ones did.
TEST(MoleculeStandardizer, StepsRunInPositionOrderAndAFailureKeepsEarlierSteps)
{
    // The words are mostly given against their position order, so that running them in text order
    // would give another outcome. An option's position is its index in ALL_WORDS.
    const MoleculeCase cases[] = {
        {"fix-coordinate-dimension center-molecule", "CC",
         [](Molecule& m) {
             place(m, {Vec3f(2, 2, 0), Vec3f(4, 2, 0)});
         },
         coordinates, NOT_USED, true},
        {"straighten-triple-bonds clear-coordinates", "CC#CC",
         [](Molecule& m) {
             // clear-coordinates (11) runs before straighten-triple-bonds (13), so the second step
             // finds zeros and refuses, although the drawing was complete at the start.
             place(m, {Vec3f(0, 0, 0), Vec3f(1, 0.5f, 0), Vec3f(2, 0, 0), Vec3f(3, 0, 0)});
         },
         coordinates, TOO_FEW, true},
        {"reposition-stereo-bonds clear-molecule", "CC",
         [](Molecule& m) {
             // clear-molecule (15) empties the molecule before reposition-stereo-bonds (24) looks
             // for coordinates, hence the error in spite of the two points placed here.
             place(m, {Vec3f(2, 2, 0), Vec3f(4, 2, 0)});
         },
         atoms, NO_COORDINATES, true},
        // Charges are standardized before they are cleared.
        {"clear-charges standardize-charges", "CN(=O)=O", {}, atoms, "C N O O", false},
        // The largest fragment goes before the remaining atoms become carbons.
        {"make-non-h-atoms-c-atoms remove-largest-fragment", "CCO.N", {}, atoms, "C", false},
    };
    for (const MoleculeCase& c : cases)
        runMoleculeCase(c);

    // What the failing runs kept.
    struct Kept
    {
        const char* options;
        const char* smiles;
        std::vector<Vec3f> points;
        std::string (*observe)(Molecule&);
        const char* expected;
    } kept[] = {
        {"center-molecule fix-coordinate-dimension",
         "CC",
         {Vec3f(2, 2, 0), Vec3f(4, 2, 0)},
         coordinates,
         "(-1.00,0.00,0.00) (1.00,0.00,0.00)"},
        {"clear-coordinates straighten-triple-bonds",
         "CC#CC",
         {Vec3f(0, 0, 0), Vec3f(1, 0.5f, 0), Vec3f(2, 0, 0), Vec3f(3, 0, 0)},
         coordinates,
         "(0.00,0.00,0.00) (0.00,0.00,0.00) (0.00,0.00,0.00) (0.00,0.00,0.00)"},
        {"clear-molecule reposition-stereo-bonds", "CC", {Vec3f(2, 2, 0), Vec3f(4, 2, 0)}, atoms, ""},
        {"clear-charges clear-isotopes remove-molecule", "[13CH3][N+](C)(C)C", {}, atoms, "C^13 N+1 C C C"},
    };
    for (const Kept& k : kept)
    {
        Molecule mol;
        loadSmiles(k.smiles, mol);
        place(mol, k.points);
        StandardizeOptions options;
        options.parseFromString(k.options);
        // EXPECT_THROW catches the exception, so the molecule can still be examined on the next
        // line. runMoleculeCase does not observe the molecule after an error, which is why these
        // entries have their own loop.
        EXPECT_THROW(mol.standardize(options), MoleculeStandardizer::Error) << k.options;
        EXPECT_EQ(k.expected, k.observe(mol)) << k.options;
    }
}

TEST(MoleculeStandardizer, CoordinatesWithinAThousandthOfTheOriginCountAsNone)
{
    Molecule mol;
    loadSmiles("CC", mol);
    // place raises haveXyz, so the refusal depends on the values, not on the flag. Each component
    // is below 0.001 in size, yet the second point is about 0.00134 from the origin, so a bound on
    // the full distance would have accepted it as a coordinate.
    place(mol, {Vec3f(0.0005f, 0, 0), Vec3f(0, -0.00099f, 0.0009f)});
    StandardizeOptions options;
    options.parseFromString("center-molecule");
    // Written out instead of using EXPECT_THROW because the message is checked too. ADD_FAILURE is
    // reached when nothing was thrown.
    try
    {
        mol.standardize(options);
        ADD_FAILURE() << "centred without coordinates";
    }
    catch (const MoleculeStandardizer::Error& e)
    {
        EXPECT_STREQ("Molecule Standardizer: Atoms coordinates are not defined", e.what());
    }
}

// The revision has to grow even when no option is on and nothing in the molecule changes. By how
// much is left open.
TEST(MoleculeStandardizer, StandardizeBumpsTheEditRevision)
{
    Molecule mol;
    loadSmiles("CC", mol);
    const int revision = mol.getEditRevision();
    StandardizeOptions none;
    mol.standardize(none);
    EXPECT_GT(mol.getEditRevision(), revision);
}

// ---------------------------------------------------------------- query molecules

namespace
{
    using QAtom = QueryMolecule::Atom;
    using QBond = QueryMolecule::Bond;
    using Node = QueryMolecule::Node;

    // The value is passed in because atom and bond nodes keep it in different members, min_value
    // and value, while this function sees just the common Node. A leaf type without a case of its
    // own prints as "op", its type number and the value, so an unexpected constraint shows up in
    // the comparison instead of vanishing.
    std::string leafText(const Node& node, int value)
    {
        switch (node.type)
        {
        case QueryMolecule::OP_ATOM_ELEMENT:
            return Element::toString(value);
        case QueryMolecule::OP_ATOM_CHARGE:
            return "chg" + std::to_string(value);
        case QueryMolecule::OP_ATOM_ISOTOPE:
            return "iso" + std::to_string(value);
        case QueryMolecule::OP_ATOM_VALENCE:
            return "val" + std::to_string(value);
        case QueryMolecule::OP_BOND_ORDER:
            return "order" + std::to_string(value);
        case QueryMolecule::OP_ATOM_AROMATICITY:
            return value == 1 ? "arom" : "aliph";
        case QueryMolecule::OP_BOND_ANY:
            return "any";
        default:
            return "op" + std::to_string(node.type) + "=" + std::to_string(value);
        }
    }

    // A constraint tree as text: "and(N,chg0)", "or(C,O)", "not(H)", "*" for no constraint.
    template <typename Tree> std::string treeText(const Tree& tree, int (*value)(const Tree&))
    {
        // One walk serves atom and bond trees; the value function, handed down through the
        // recursion, supplies the part that differs. Children are printed in stored order and
        // nothing is simplified, so an expected string depends on where a step inserts its leaf,
        // and an AND with one child left still reads "and(C)".
        switch (tree.type)
        {
        case QueryMolecule::OP_NONE:
            return "*";
        case QueryMolecule::OP_AND:
        case QueryMolecule::OP_OR:
        case QueryMolecule::OP_NOT:
        {
            std::string out = tree.type == QueryMolecule::OP_AND  ? "and("
                              : tree.type == QueryMolecule::OP_OR ? "or("
                                                                  : "not(";
            for (int i = 0; i < tree.children.size(); i++)
                out += (i > 0 ? "," : "") + treeText(*tree.child(i), value);
            return out + ")";
        }
        default:
            return leafText(tree, value(tree));
        }
    }

    // Just min_value is shown; whatever else an atom leaf holds does not appear in the text.
    int atomValue(const QAtom& atom)
    {
        return atom.min_value;
    }

    int bondValue(const QBond& bond)
    {
        return bond.value;
    }

    // Every atom tree, then every bond tree: "C and(N,chg0) | order1".
    std::string trees(QueryMolecule& query)
    {
        std::string out;
        for (int v : query.vertices())
            out += (out.empty() ? "" : " ") + treeText<QAtom>(query.getAtom(v), atomValue);
        // The bar is written even without atoms or bonds, so an emptied query reads " |", as the
        // clear-molecule case expects.
        out += " |";
        for (int b : query.edges())
            out += " " + treeText<QBond>(query.getBond(b), bondValue);
        return out;
    }

    // The counterpart of MoleculeCase for queries. There is no observe function because the text
    // from trees is compared in every row.
    struct QueryCase
    {
        const char* options;
        const char* smarts;
        std::function<void(QueryMolecule&)> prepare; // may be empty
        const char* expected;                        // trees after the step, or the error message
        bool fails;
    };

    void runQueryCase(const QueryCase& c)
    {
        QueryMolecule query;
        loadSmarts(c.smarts, query);
        if (c.prepare)
            c.prepare(query);
        // Used twice: in the message of a failed comparison, and after an error as the state the
        // query must still have.
        const std::string before = trees(query);
        StandardizeOptions options;
        options.parseFromString(c.options);
        try
        {
            EXPECT_TRUE(query.standardize(options));
            EXPECT_FALSE(c.fails) << c.options << " on " << c.smarts << " did not fail";
            EXPECT_EQ(c.expected, trees(query)) << c.options << " on " << c.smarts << " (before: " << before << ")";
        }
        catch (const MoleculeStandardizer::Error& e)
        {
            EXPECT_TRUE(c.fails) << c.options << " on " << c.smarts << ": " << e.what();
            EXPECT_EQ(std::string("Molecule Standardizer: ") + c.expected, e.what()) << c.options;
            // These refusals come before any step changes the query.
            EXPECT_EQ(before, trees(query)) << c.options;
        }
    }

    // Adds a valence leaf to the atom's tree, as a Molfile valence field gives one.
    void addValence(QueryMolecule& query, int atom, int valence)
    {
        // releaseAtom hands over the atom's present tree, und joins it with the new leaf, and
        // resetAtom puts the result back, so the constraints from the SMARTS stay in force beside
        // the valence.
        query.resetAtom(atom, QAtom::und(query.releaseAtom(atom),
                                         std::make_unique<QAtom>(QueryMolecule::OP_ATOM_VALENCE, valence)));
    }
}

TEST(QueryStandardizer, RefusesTheOptionsAPlainMoleculeNeeds)
{
    // Every row ends in an error, and runQueryCase also checks that the trees are as before. The
    // last two options do work on queries, but a query read from SMARTS has no coordinates for
    // them.
    const QueryCase cases[] = {
        {"standardize-stereo", "CC", {}, NOT_FOR_QUERY, true},
        {"standardize-charges", "C[N+](C)(C)C", {}, NOT_FOR_QUERY, true},
        // Position 1 comes before centring.
        {"standardize-charges center-molecule", "CC", {}, NOT_FOR_QUERY, true},
        {"neutralize-bonded-zwitterions", "[C+][O-]", {}, NOT_FOR_QUERY, true},
        {"standardize-stereo-mark-undefined", "CC(N)O", {}, NOT_FOR_QUERY, true},
        {"fix-coordinate-dimension", "CC", {}, NOT_USED, true},
        {"clear-pi-bonds", "C=C", {}, NOT_USED, true},
        {"clear-query-info", "CC", {}, NOT_USED, true},
        {"remove-molecule", "CC", {}, "Not implemented yet", true},
        {"clear-atom-labels", "CC", {}, ONLY_QUERY_ASKED, true},
        {"clear-bond-labels", "CC", {}, ONLY_QUERY_ASKED, true},
        {"center-molecule", "CC", {}, NO_COORDINATES, true},
        {"straighten-triple-bonds", "CC#CC", {}, TOO_FEW, true},
    };
    for (const QueryCase& c : cases)
        runQueryCase(c);
}

// A test of its own because runQueryCase compares trees, which do not show coordinates and so
// could not reveal that the centring was done.
TEST(QueryStandardizer, CentringRunsBeforeALaterRefusal)
{
    QueryMolecule query;
    loadSmarts("CC", query);
    query.setAtomXyz(0, 2, 2, 0);
    query.setAtomXyz(1, 4, 2, 0);
    StandardizeOptions options;
    // center-molecule is at position 2 and neutralize-bonded-zwitterions at 33, so the atoms have
    // been moved by the time the second step refuses.
    options.parseFromString("center-molecule neutralize-bonded-zwitterions");
    EXPECT_THROW(query.standardize(options), MoleculeStandardizer::Error);
    // The atoms are at x = 2 and x = 4 with y = 2 for both, so the middle is (3,2) and atom 0 ends
    // at (-1,0).
    EXPECT_FLOAT_EQ(-1, query.getAtomXyz(0).x);
    EXPECT_FLOAT_EQ(0, query.getAtomXyz(0).y);
}

TEST(QueryStandardizer, RewritesTheConstraintTreesOfAtomsAndBonds)
{
    // The expected trees depend on how the SMARTS is written: "C" gives and(C,aliph), "[#6]" a
    // bare C, and "*" gives not(H). In "[+,O]-[N+,O]" the second atom keeps its OR after
    // clear-charges because "N+" still has its element and aromaticity once the charge is gone,
    // while "+" has nothing left.
    const QueryCase cases[] = {
        // The new tree replaces the old one with every other constraint; hydrogens and
        // carbons stay as they are.
        {"make-non-h-atoms-c-atoms", "*-[N+;R]-[#1]-[#6]", {}, "C C H C | order1 order1 order1", false},
        {"make-non-h-atoms-a-atoms", "[C+]-[#1]-*", {}, "not(H) H not(H) | order1 order1", false},
        {"make-non-c-h-atoms-q-atoms",
         "[N+]-[#6]-[#1]-*",
         {},
         "and(not(H),not(C)) C H and(not(H),not(C)) | order1 order1 order1",
         false},
        {"make-all-bonds-single",
         "C~C:C-C=C",
         {},
         "and(C,aliph) and(C,aliph) and(C,aliph) and(C,aliph) and(C,aliph) | order1 order1 order1 order1",
         false},
        {"clear-charges",
         "[N+]-[O-]-C",
         {},
         "and(N,aliph,chg0) and(O,aliph,chg0) and(C,aliph,chg0) | order1 order1",
         false},
        // An alternative that loses its only constraint makes the whole OR unconstrained:
        // the query must not be narrowed to the other alternatives.
        {"clear-charges", "[+,O]-[N+,O]", {}, "chg0 and(or(and(N,aliph),and(O,aliph)),chg0) | order1", false},
        // Old isotope leaves go, so the query can still match.
        {"clear-isotopes", "[13C]-C", {}, "and(C,aliph,iso0) and(C,aliph,iso0) | order1", false},
        {"clear-isotopes",
         "[13C,N]-[13#6,15#7]",
         {},
         "and(or(and(C,aliph),and(N,aliph)),iso0) and(or(and(C),and(N)),iso0) | order1",
         false},
        // Valence leaves go and no valence-0 leaf takes their place.
        {"clear-unusual_valence", "N-C-O",
         [](QueryMolecule& q)
         {
             // The valence joins the nitrogen's own constraints, so removing it leaves
             // and(N,aliph), the tree the SMARTS gave.
             addValence(q, 0, 5);
             // Here the carbon's tree is replaced altogether by "valence 3 or oxygen". Without its
             // valence the first alternative accepts any atom, so the whole OR does too, and the
             // expected text for this atom is "*" and not O.
             q.resetAtom(1, QAtom::oder(std::make_unique<QAtom>(QueryMolecule::OP_ATOM_VALENCE, 3),
                                        std::make_unique<QAtom>(QueryMolecule::OP_ATOM_ELEMENT, 8)));
         },
         "and(N,aliph) * and(O,aliph) | order1 order1", false},
        {"remove-single-atom-fragments", "C.*.[#1].N-C", {}, "H and(N,aliph) and(C,aliph) | order1", false},
        {"keep-largest-fragment", "C.N-C", {}, "and(N,aliph) and(C,aliph) | order1", false},
        {"clear-molecule", "CC", {}, " |", false},
        {"clear-dative-bonds", "N-[Fe].N-[Fe]",
         [](QueryMolecule& q) { q.resetBond(0, std::make_unique<QBond>(QueryMolecule::OP_BOND_ORDER, 9, 0)); },
         "and(N,aliph) Fe and(N,aliph) Fe | order1", false},
        // A query cannot tell the donor's valence, so every candidate bond is converted.
        // The any-atom of SMARTS fixes no element, and an any-bond no order: neither is a
        // candidate.
        {"create-coordination-bonds",
         "N-[Fe].C-[Fe].*-[Fe].N~[Fe]",
         {},
         "and(N,aliph) Fe and(C,aliph) Fe not(H) Fe and(N,aliph) Fe | order9 order9 order1 any",
         false},
        {"create-hydrogen-bonds", "[#8]-[#1]-[#8]", {}, "O H O | order0 order1", false},
        // No effect on a query, and no error.
        {"localize-markush-r-atoms-on-rings remove-extra-stereo-bonds",
         "C-N",
         {},
         "and(C,aliph) and(N,aliph) | order1",
         false},
    };
    for (const QueryCase& c : cases)
        runQueryCase(c);
}
