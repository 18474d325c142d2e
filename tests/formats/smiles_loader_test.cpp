// SMILES molecule syntax: counts, charges, isotopes, hydrogens, aromaticity, ring
// closures, polymers and the exact error texts of malformed input.

#include <gtest/gtest.h>

#include <string>

#include "base/buffer_scanner.h"
#include "formats/smiles_loader.h"
#include "molecule/element.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    // Returns the message of the exception that the load raises, or an empty string when the text
    // loads, so a row that expects "" states that the text is accepted. The catch takes the base
    // Exception, so errors of the element table and of the scanner come through as well, with
    // their own prefixes instead of "SMILES loader:".
    std::string loadError(const char* smiles, bool ignore_mismatch = false)
    {
        try
        {
            BufferScanner scanner(smiles);
            SmilesLoader loader(scanner);
            loader.ignore_closing_bond_direction_mismatch = ignore_mismatch;
            Molecule mol;
            loader.loadMolecule(mol);
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "";
    }

    // Unlike loadError, this lets an exception escape, so a refused text fails the calling test
    // before a partly read molecule can be compared.
    void load(const char* smiles, Molecule& mol)
    {
        BufferScanner scanner(smiles);
        SmilesLoader loader(scanner);
        loader.loadMolecule(mol);
    }

    // Counts the bonds of order 4, the value that stands for an aromatic bond here. Two benzene
    // rings joined by '-' give 12 out of 13 bonds, because the joining bond has order 1.
    int aromaticBonds(Molecule& mol)
    {
        int n = 0;
        for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
            n += mol.getBondOrder(b) == 4;
        return n;
    }
}

TEST(SmilesLoaderSyntax, ReadsCountsChargesIsotopesAndHydrogens)
{
    // One text with the totals for the molecule and the properties of a single atom. Atom indices
    // start at 0 and follow the text, so in "C(.C)C" atom 2 is the last carbon. It is bonded to
    // atom 0, while the dot leaves atom 1 alone, hence three atoms but one bond.
    struct Case
    {
        const char* smiles;
        int atoms;
        int bonds;
        int aromatic_bonds;
        int atom;    // atom checked below
        int element;
        int charge;
        int isotope;
        // Compared for most elements only; in the rows for elements 5, 14 and 52 the 0 is a filler
        // that the loop below skips.
        int implicit_h;
    };
    // Several rows differ from a neighbour in one detail. "C" is filled up to 4 hydrogens, but
    // "[C]" gets 0, since a bracket atom has just the hydrogens it states. Digits after the symbol
    // are an isotope, so "[C13]" has isotope 13 and "[H2]" is a single hydrogen of isotope 2, not
    // two atoms. In "[C+-]" the later sign wins and gives -1, not a sum of 0, whereas repeated
    // signs add up, as "[O---]" gives -3. Lower-case "cc" has no ring, so its bond is not aromatic
    // and its atoms have 3 hydrogens.
    const Case cases[] = {
        {"C", 1, 0, 0, 0, 6, 0, 0, 4},
        {"[C]", 1, 0, 0, 0, 6, 0, 0, 0},
        {"C1CC1", 3, 3, 0, 0, 6, 0, 0, 2},
        {"C%10CC%10", 3, 3, 0, 0, 6, 0, 0, 2},
        {"C%(123)CC%(123)", 3, 3, 0, 0, 6, 0, 0, 2},
        {"c1ccccc1", 6, 6, 6, 0, 6, 0, 0, 1},
        {"c1ccccc1-c1ccccc1", 12, 13, 12, 0, 6, 0, 0, 1},
        {"c1ccc2ccccc2c1", 10, 11, 11, 3, 6, 0, 0, 0},
        {"cc", 2, 1, 0, 0, 6, 0, 0, 3},
        {"[nH]1cccc1", 5, 5, 5, 0, 7, 0, 0, 1},
        {"[2H]", 1, 0, 0, 0, 1, 0, 2, 0},
        {"[H2]", 1, 0, 0, 0, 1, 0, 2, 0},
        {"[CH4]", 1, 0, 0, 0, 6, 0, 0, 4},
        {"[C13]", 1, 0, 0, 0, 6, 0, 13, 0},
        {"[13CH3]C", 2, 1, 0, 0, 6, 0, 13, 3},
        {"[C+-]", 1, 0, 0, 0, 6, -1, 0, 0},
        {"[N++]", 1, 0, 0, 0, 7, 2, 0, 0},
        {"[N+2]", 1, 0, 0, 0, 7, 2, 0, 0},
        {"[O---]", 1, 0, 0, 0, 8, -3, 0, 0},
        {"[NH4+]", 1, 0, 0, 0, 7, 1, 0, 4},
        {"CC.CC", 4, 2, 0, 1, 6, 0, 0, 3},
        {"C(.C)C", 3, 1, 0, 2, 6, 0, 0, 3},
        {"ClCBr", 3, 2, 0, 0, 17, 0, 0, 0},
        {"[Cn]", 1, 0, 0, 0, 112, 0, 0, 0},
        {"[Nh]", 1, 0, 0, 0, 113, 0, 0, 0},
        {"F[C@TB12](Cl)(Br)I", 5, 4, 0, 1, 6, 0, 0, 0},
        {"C=1CCCC=1", 5, 5, 0, 0, 6, 0, 0, 1},
        {"C{abc}C", 2, 1, 0, 0, 6, 0, 0, 3},
        {"CC |ha:0|", 2, 1, 0, 0, 6, 0, 0, 3},
        {"CC|hb:0|", 2, 1, 0, 0, 6, 0, 0, 3},
        {"b1ccccc1", 6, 6, 6, 0, 5, 0, 0, 0},
        {"c1cc[si]cc1", 6, 6, 6, 3, 14, 0, 0, 0},
        {"c1cc[te]c1", 5, 5, 5, 3, 52, 0, 0, 0},
        // The largest numbers an atom holds; leading zeros are no digits too many.
        {"[999C]", 1, 0, 0, 0, 6, 0, 999, 0},
        {"[000000000000013C]", 1, 0, 0, 0, 6, 0, 13, 0},
        {"[C+99]", 1, 0, 0, 0, 6, 99, 0, 0},
        {"[C-99]", 1, 0, 0, 0, 6, -99, 0, 0},
        {"[CH99]", 1, 0, 0, 0, 6, 0, 0, 99},
    };
    for (const Case& c : cases)
    {
        // Adds the SMILES to the report of a failed check in this pass, as the line number alone
        // would not tell which row failed.
        SCOPED_TRACE(c.smiles);
        Molecule mol;
        load(c.smiles, mol);
        EXPECT_EQ(c.atoms, mol.vertexCount());
        EXPECT_EQ(c.bonds, mol.edgeCount());
        EXPECT_EQ(c.aromatic_bonds, aromaticBonds(mol));
        EXPECT_EQ(c.element, mol.getAtomNumber(c.atom));
        EXPECT_EQ(c.charge, mol.getAtomCharge(c.atom));
        EXPECT_EQ(c.isotope, mol.getAtomIsotope(c.atom));
        if (c.element != 5 && c.element != 14 && c.element != 52)
        {
            EXPECT_EQ(c.implicit_h, mol.getImplicitH(c.atom));
        }
    }
}

// Every element symbol, bare where the organic subset allows it and in brackets, gives the
// element that the element table names, and a letter that names none is refused as the
// table refuses it.
TEST(SmilesLoaderSyntax, ReadsEveryElementSymbolAsTheElementTableDoes)
{
    for (int element = 1; element <= 118; element++)
    {
        const std::string symbol = Element::toString(element);
        struct Case
        {
            std::string smiles;
        };
        // The symbol is tried alone, with a charge straight after it, and between two carbons, so
        // it must end correctly before ']' and '+' and must not depend on being the first atom.
        const Case cases[] = {{"[" + symbol + "]"}, {"[" + symbol + "+]"}, {"C[" + symbol + "]C"}};
        for (const Case& c : cases)
        {
            Molecule mol;
            load(c.smiles.c_str(), mol);
            // A lone atom is the first vertex; in the "C[X]C" form the element is the second one,
            // after the leading carbon.
            const int atom = mol.vertexCount() == 1 ? mol.vertexBegin() : mol.vertexNext(mol.vertexBegin());
            EXPECT_EQ(element, mol.getAtomNumber(atom)) << c.smiles;
        }
    }
    struct Refused
    {
        const char* smiles;
        const char* message;
    };
    const Refused refused[] = {
        {"[J]", "element: fromString(): element J not supported"},
        {"[Q]", "element: fromString(): element Q not supported"},
    };
    // loadError returns a std::string, so this compares characters and not pointers.
    for (const Refused& c : refused)
        EXPECT_EQ(c.message, loadError(c.smiles)) << c.smiles;
}

// Pins the index and the direction of ring bonds. A ring opened by a bare digit gets its bond at
// the closure, running from the closing atom to the opening one: in "C1CC1" it is bond 2, from 2
// to 0. A bond symbol at the opening makes it run from the opening atom instead. If the closure
// has no symbol, the bond also keeps its place at the opening, so "C=1CCCC1" has it as bond 0; if
// the closure repeats the symbol, it moves there and becomes bond 4.
TEST(SmilesLoaderSyntax, PlacesRingBondsInTextOrder)
{
    struct Case
    {
        const char* smiles;
        int bond;
        int begin;
        int end;
        int order;
    };
    // In the two-ring text, the chain bonds 0-1, 1-2 and 2-3 take indices 0 to 2, the closure of
    // ring 1 takes 3, chain bond 3-4 takes 4 and the closure of ring 2 takes 5. Checking bond 4
    // between the two closures shows that the chain bond stays in its text position.
    const Case cases[] = {
        {"C1CC1", 2, 2, 0, 1},
        {"C=1CCCC1", 0, 0, 4, 2},
        {"C=1CCCC=1", 4, 0, 4, 2},
        {"C/1CCCC\\1", 4, 0, 4, 1},
        {"C1CCCC=1", 4, 4, 0, 2},
        // Two ring bonds moved to their closures, the second past the first.
        {"C=1C=2CC=1C=2", 3, 0, 3, 2},
        {"C=1C=2CC=1C=2", 4, 3, 4, 1},
        {"C=1C=2CC=1C=2", 5, 1, 4, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.smiles);
        Molecule mol;
        load(c.smiles, mol);
        const Edge& edge = mol.getEdge(c.bond);
        EXPECT_EQ(c.begin, edge.beg);
        EXPECT_EQ(c.end, edge.end);
        EXPECT_EQ(c.order, mol.getBondOrder(c.bond));
    }
}

// Compares whole messages, so any change in wording or prefix breaks a row. The order in which the
// loader makes its checks matters too, since a text reports just the first error it meets.
TEST(SmilesLoaderSyntax, RefusesMalformedInputWithItsMessage)
{
    struct Case
    {
        const char* smiles;
        const char* message;
    };
    // "[b2]" is the one row that must load, hence its empty message. "C/1CCCC/1" is refused
    // although both slashes look alike, because the direction is read from opposite ends of the
    // bond; the matching pair is "C/1CCCC\1", which loads in the test above. The size limits sit
    // one past values that are accepted earlier: 999 and 1000 for an isotope, 99 and 100 for a
    // charge or a hydrogen count. 2147483648 is one more than a signed 32-bit integer holds, so it
    // must be caught before it wraps.
    const Case cases[] = {
        {"C%(123456)CC", "SMILES loader: cycle number is too large"},
        {"C%(12CC", "SMILES loader: invalid extended cycle number"},
        {"C%()CC", "SMILES loader: invalid extended cycle number"},
        {"C0CC0", "SMILES loader: cycle number 0 is not allowed"},
        {"C=1CCCC-1", "SMILES loader: cycle 1: closing bond description - does not match pending bond description ="},
        {"C/1CCCC/1", "SMILES loader: cycle 1: closing bond direction does not match pending bond direction"},
        {"CC)C", "SMILES loader: unexpected ')'"},
        {"(C)", "SMILES loader: probably misplaced '('"},
        {"CC=", "SMILES loader: unexpected end of input"},
        {"C1CC", "SMILES loader: cycle 1 not closed"},
        {"C=1CC", "SMILES loader: probably pending bond 0 not closed"},
        {"C(", "SMILES loader: unclosed branch"},
        {"C(((C", "SMILES loader: unclosed branch"},
        {"CC(C", "SMILES loader: unclosed branch"},
        {"CC(C)(C", "SMILES loader: unclosed branch"},
        {"C[CH", "SMILES loader: '[' without a ']'"},
        {"[]", "SMILES loader: empty atom?"},
        {"[b2]", ""},
        {"[t]", "SMILES loader: invalid character within atom description: 't'"},
        {"[e]", "SMILES loader: unrecognized lowercase symbol: e"},
        {"[C;N]", "SMILES loader: ';' is allowed only for query molecules with smarts_mode"},
        {"[C,N]", "SMILES loader: ',' is allowed only for query molecules with smarts_mode"},
        {"[C&N]", "SMILES loader: '&' is allowed only for query molecules with smarts_mode"},
        {"[CN]", "SMILES loader: two element labels for one atom"},
        {"[#6]", "SMILES loader: '#6' atom representation allowed only for query molecules"},
        {"[#G9]", "SMILES loader: Unknown group 9"},
        {"[#G1]", "SMILES loader: atom without a label"},
        {"[R]", "SMILES loader: atom without a label"},
        {"H", "SMILES loader: atom without a label"},
        {"[A]", "SMILES loader: 'A' specifier is allowed only for query molecules"},
        {"[CX3]", "SMILES loader: 'X' specifier is allowed only for query molecules"},
        {"[a]", "SMILES loader: 'a' specifier is allowed only for query molecules"},
        {"[C!N]", "SMILES loader: '!' is allowed only with smarts_mode queries"},
        {"[C$(CC)]", "SMILES loader: $( notation can be used only with smarts_mode"},
        {"[C$C]", "SMILES loader: '$' must be followed by '('"},
        {"[C:?1]", "SMILES loader: ignorable AAM numbers are allowed only for queries"},
        {"[C:]", "scanner: readUnsigned(): no digits"},
        {"[C@?]", "SMILES loader: @? can be used only with smarts_mode"},
        {"[Q]", "element: fromString(): element Q not supported"},
        {"C@C", "SMILES loader: '@' ring bond is allowed only for queries"},
        {"C~C", "SMILES loader: '~' any bond is allowed only for queries"},
        {"C/\\C", "SMILES loader: Specificiation of both cis- and trans- bond restriction is not supported yet."},
        {"C?C", "SMILES loader: Character #63 is unexpected during bond parsing"},
        {"C;C", "SMILES loader: ';' is allowed only with smarts_mode queries"},
        {"C!C", "SMILES loader: '!' is allowed only with smarts_mode queries"},
        {"C{-}CC", "SMILES loader: polymer not closed"},
        {"CC{+n}", "SMILES loader: misplaced polymer ending"},
        {"C{-}C{-}", "SMILES loader: nested polymers not allowed"},
        {"C{-", "SMILES loader: unclosed curly brace"},
        {"C{+r}", "SMILES loader: ring repeating units not supported"},
        {"C1C{-}CC1C{+n}", "SMILES loader: internal: unknown bond going from sgroup"},
        // Numbers that do not fit are refused, not cut to fewer digits.
        {"[2147483648C]", "SMILES loader: isotope is too large (more than 999)"},
        {"[1000C]", "SMILES loader: isotope is too large (more than 999)"},
        {"[C+100]", "SMILES loader: charge is too large (more than 99)"},
        {"[C-100]", "SMILES loader: charge is too large (more than 99)"},
        {"[CH100]", "SMILES loader: hydrogen count is too large (more than 99)"},
        {"[C:2147483648]", "SMILES loader: atom map number is too large (more than 2147483647)"},
        {"[R100]", "SMILES loader: R-group number is too large (more than 99)"},
        {"[#G100]", "SMILES loader: element group number is too large (more than 99)"},
        {"*C{-}C{+nn=1001}*", "SMILES loader: polymer repetition count is too large (more than 1000)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.smiles);
        EXPECT_EQ(std::string(c.message), loadError(c.smiles));
    }
}

// The same two texts are refused in the table above with the flag off. Just the absence of an
// error is checked, not which of the two conflicting bond descriptions is kept.
TEST(SmilesLoaderSyntax, ClosingBondMismatchIsAcceptedWhenAsked)
{
    EXPECT_EQ("", loadError("C=1CCCC-1", true));
    EXPECT_EQ("", loadError("C/1CCCC/1", true));
}

TEST(SmilesLoaderSyntax, ReadsNameMapNumbersAndRSites)
{
    Molecule mol;
    load("CC name text", mol);
    // The name starts after the first space and keeps the spaces inside it.
    EXPECT_STREQ("name text", mol.name.ptr());

    Molecule rsite;
    load("[*:3]CC", rsite);
    EXPECT_TRUE(rsite.isRSite(0));
    // R-site numbers count from 1 but bits from 0, so site 3 sets bit 2, the value 4.
    EXPECT_EQ(1u << 2, rsite.getRSiteBits(0));
    // The number after the colon went to the R-site, so no map number may remain; on the carbon of
    // "[CH3:3]" the same suffix is a map number.
    EXPECT_EQ(0, rsite.aamArray[0]);

    Molecule mapped;
    load("[CH3:3]CC", mapped);
    EXPECT_EQ(3, mapped.aamArray[0]);

    Molecule star;
    load("*C", star);
    // Brackets decide what a star becomes: bare it is a pseudo atom labelled "*", while "[*]"
    // below is an R-site even without a number.
    EXPECT_TRUE(star.isPseudoAtom(0));
    EXPECT_STREQ("*", star.getPseudoAtom(0));

    Molecule bracket_star;
    load("[*]C", bracket_star);
    EXPECT_TRUE(bracket_star.isRSite(0));

    // As SMARTS, "[*:n]" is an R-site too, but a star among other constraints is a mapped
    // atom that keeps them (the SMARTS writer gives "[*;!#6:4]" for a mapped Q atom).
    struct Case
    {
        const char* smarts;
        bool rsite;
        int aam;
        bool carbon; // whether the first atom may still be a carbon
    } cases[] = {{"[*:3]C", true, 0, true}, {"[*;!#6:4]C", false, 4, false}, {"[*;R:2]C", false, 2, true}};
    for (const Case& c : cases)
    {
        BufferScanner scanner(c.smarts);
        SmilesLoader loader(scanner);
        QueryMolecule query;
        loader.loadSMARTS(query);
        EXPECT_EQ(c.rsite, query.isRSite(0)) << c.smarts;
        EXPECT_EQ(c.aam, query.aamArray[0]) << c.smarts;
        // The "!#6" constraint must rule carbon out, which shows it was kept beside the star. The
        // "R" constraint says nothing about the element, so carbon stays possible there.
        EXPECT_EQ(c.carbon, query.possibleAtomNumber(0, 6)) << c.smarts;
    }
}

// Both loads share one loader and one scanner, as the point is what the loader itself carries
// over. If one open branch were still counted, the ')' of the second text would close it and the
// load would wrongly pass.
TEST(SmilesLoaderSyntax, LoaderIsReusableAfterAFailedLoad)
{
    // The unbalanced branch of the first text, refused, must not leave its balance behind,
    // so the stray ')' of the second text is refused too.
    BufferScanner scanner("C(C|x|C)C");
    SmilesLoader loader(scanner);
    loader.inside_reaction = true;
    Molecule first;
    EXPECT_THROW(loader.loadMolecule(first), SmilesLoader::Error);
    // Offset 6 is the carbon after the second '|', so the second load starts at "C)C".
    scanner.seek(6, SEEK_SET);
    Molecule second;
    EXPECT_THROW(loader.loadMolecule(second), SmilesLoader::Error);
}

// "{-}" follows the first atom of the repeating unit and "{+n}" its last, so "*C{-}CC{+n}*" has a
// group of 3 atoms between two stars.
TEST(SmilesLoaderSyntax, TurnsCurlyBracesIntoPolymerGroups)
{
    struct Case
    {
        const char* smiles;
        int atoms;
        int group_atoms;
        int kind;
    };
    // An open end gets an extra atom: "C{-}CC{+n}" writes 3 atoms but yields 5, the same as with
    // explicit stars. A repetition count expands the unit, so in "*C{-}C{+nn=3}*" 2 atoms times 3
    // give a group of 6, plus 2 stars makes 8, and the group kind changes from 3 to 4.
    const Case cases[] = {
        {"*C{-}CC{+n}*", 5, 3, 3},
        {"C{-}CC{+n}", 5, 3, 3},
        {"*C{-}C{+nn=3}*", 8, 6, 4},
        {"C{-}C{+n}(O)C", 5, 3, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.smiles);
        Molecule mol;
        load(c.smiles, mol);
        EXPECT_EQ(c.atoms, mol.vertexCount());
        // An ASSERT rather than an EXPECT, because the next line fetches the first group and needs
        // one to exist.
        ASSERT_EQ(1, mol.sgroups.getSGroupCount());
        SGroup& group = mol.sgroups.getSGroup(mol.sgroups.begin());
        EXPECT_EQ(c.kind, group.type);
        EXPECT_EQ(c.group_atoms, group.atoms.size());
    }
}

// Sets every flag used here to true, so that an option the loader does not carry shows up as false
// when read back.
TEST(SmilesLoaderSyntax, OptionsRoundTripThroughTheLoader)
{
    BufferScanner scanner("C");
    SmilesLoader loader(scanner);
    LoaderOptions options;
    options.stereocenters_options.ignore_errors = true;
    options.stereocenters_options.bidirectional_mode = true;
    options.stereocenters_options.detect_haworth_projection = true;
    options.valence_mode = ValenceMode::BIOVIA_2017;
    options.ignore_bad_valence = true;
    options.assume_chiral_flag = true;
    options.tolerate_query_features = true;
    options.skip_3d_stereocenters = true;
    options.treat_x_as_pseudoatom = true;
    loader.setOptions(options);
    const LoaderOptions back = loader.getOptions();
    EXPECT_TRUE(back.stereocenters_options.ignore_errors);
    EXPECT_TRUE(back.stereocenters_options.bidirectional_mode);
    EXPECT_TRUE(back.stereocenters_options.detect_haworth_projection);
    EXPECT_EQ(ValenceMode::BIOVIA_2017, back.valence_mode);
    EXPECT_TRUE(back.ignore_bad_valence);
    EXPECT_TRUE(back.assume_chiral_flag);
    // These three were set to true above and still come back false: the SMILES loader does not
    // hand them back, and a caller cannot use getOptions to recover them.
    EXPECT_FALSE(back.tolerate_query_features);
    EXPECT_FALSE(back.skip_3d_stereocenters);
    EXPECT_FALSE(back.treat_x_as_pseudoatom);

    // Default options differ from the values set above, so the matching results for bad valence
    // and valence mode cannot come from defaults.
    const LoaderOptions defaults;
    EXPECT_FALSE(defaults.ignore_bad_valence);
    EXPECT_EQ(ValenceMode::DEFAULT, defaults.valence_mode);
}
