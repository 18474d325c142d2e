// CML read as a query: generic atoms, "mrvQueryProps" lists and properties, attribute
// constraints, query bonds and topology, judged by what the query matches.
#include <gtest/gtest.h>

#include <string>

#include "cml_test_support.h"
#include "formats_test_support.h"
#include "search/molecule_substructure_matcher.h"

using namespace velmor;
using namespace cml_test_support;
using formats_test_support::loadSmiles;

namespace
{
    // Pastes the attributes unchanged into the only atom of the document, so the caller does its
    // own quoting and has to name the elementType too. For example, elementType="R" becomes an
    // atom with id "a" and that one further attribute, wrapped by document().
    std::string oneAtom(const std::string& attributes)
    {
        return document("<atomArray><atom id=\"a\" " + attributes + "/></atomArray>");
    }

    // Gives both atoms the same element, carbon unless told otherwise, and joins them by the ids
    // "a" and "b" that atomRefs2 repeats. The bond attributes go in unchanged and nothing is
    // filled in, not even an order; the refusal test below relies on that to build a bond without
    // one.
    std::string twoAtoms(const std::string& bondAttributes, const char* element = "C")
    {
        return document(std::string("<atomArray><atom id=\"a\" elementType=\"") + element +
                        "\"/><atom id=\"b\" elementType=\"" + element + "\"/></atomArray><bondArray><bond atomRefs2=\"a b\" " +
                        bondAttributes + "/></bondArray>");
    }

    // One embedding anywhere in the target is enough, so a one-atom query may match a larger
    // molecule. A false result therefore means that no atom or bond of the target meets the query,
    // which is why the targets that must fail are chosen so that none of their atoms could fit.
    bool matches(QueryMolecule& query, const char* smiles)
    {
        Molecule target;
        loadSmiles(smiles, target);
        // The matcher is bound to the target first and is given the query before find() searches.
        // It is built anew on each call, so no search state passes from one case to the next.
        MoleculeSubstructureMatcher matcher(target);
        matcher.setQuery(query);
        return matcher.find();
    }
}

TEST(CmlQueryTest, QueriesMatchWhatTheirFeaturesAllow)
{
    // Many features come in pairs: one target that must match and one that must not. The first
    // shows a constraint that is too strict, the second a constraint that was dropped while
    // reading. A feature tested with a single row has only one of these two guards.
    const struct Case
    {
        const char* behaviour;
        // In "mrvQueryProps" the semicolon ends the first word, and properties are read after it.
        // "A;rb2" refuses CCCC because the ring bond count applies, while "A,rb2" is one word,
        // leaves only "not hydrogen" and matches the same chain.
        std::string input;
        // The counts follow from the SMILES. The carbon of ClC(Cl)Cl has three neighbours and so 4
        // - 3 = 1 hydrogen, that of ClC(Cl)(Cl)Cl has none. The oxygen of COC has two
        // substituents, that of CO one. An atom of C1CCCCC1 has two ring bonds, one of CCCC none.
        const char* target;
        bool match;
    } cases[] = {
        {"carbon labelled AH is any atom", oneAtom("elementType=\"C\" mrvPseudo=\"AH\""), "N", true},
        // Bracket atoms without hydrogens: a query atom that may be hydrogen makes the
        // matcher draw the implicit ones.
        {"carbon labelled QH is no carbon", oneAtom("elementType=\"C\" mrvPseudo=\"QH\""), "[C]", false},
        {"carbon labelled QH matches nitrogen", oneAtom("elementType=\"C\" mrvPseudo=\"QH\""), "N", true},
        {"carbon labelled X is a halogen", oneAtom("elementType=\"C\" mrvPseudo=\"X\""), "Br", true},
        {"carbon labelled X is no hydrogen", oneAtom("elementType=\"C\" mrvPseudo=\"X\""), "[H][H]", false},
        {"carbon labelled XH may be hydrogen", oneAtom("elementType=\"C\" mrvPseudo=\"XH\""), "[H][H]", true},
        {"carbon labelled M is a metal", oneAtom("elementType=\"C\" mrvPseudo=\"M\""), "[Na+]", true},
        {"carbon labelled M is no non-metal", oneAtom("elementType=\"C\" mrvPseudo=\"M\""), "O", false},
        {"carbon labelled Ar is a pseudo-atom, not argon", oneAtom("elementType=\"C\" mrvPseudo=\"Ar\""), "[Ar]", false},
        {"a list matches a member", oneAtom("elementType=\"N\" mrvQueryProps=\"L,N,O:\""), "O", true},
        {"a list matches no other element", oneAtom("elementType=\"N\" mrvQueryProps=\"L,N,O:\""), "C", false},
        {"a negated list matches outside it", oneAtom("elementType=\"N\" mrvQueryProps=\"L!N!O:\""), "C", true},
        {"a negated list refuses its members", oneAtom("elementType=\"N\" mrvQueryProps=\"L!N!O:\""), "[O]", false},
        {"A is no hydrogen", oneAtom("elementType=\"C\" mrvQueryProps=\"A\""), "N", true},
        {"A is not hydrogen itself", oneAtom("elementType=\"C\" mrvQueryProps=\"A\""), "[H][H]", false},
        {"Q is neither carbon nor hydrogen", oneAtom("elementType=\"C\" mrvQueryProps=\"Q\""), "C", false},
        {"Q matches oxygen", oneAtom("elementType=\"C\" mrvQueryProps=\"Q\""), "O", true},
        {"H1 asks for a hydrogen", oneAtom("elementType=\"C\" mrvQueryProps=\";H1\""), "ClC(Cl)(Cl)Cl", false},
        {"H1 is met by one hydrogen", oneAtom("elementType=\"C\" mrvQueryProps=\";H1\""), "ClC(Cl)Cl", true},
        {"H0 refuses hydrogens", oneAtom("elementType=\"C\" mrvQueryProps=\";H0\""), "ClC(Cl)Cl", false},
        {"a property in the first word is not read", oneAtom("elementType=\"C\" mrvQueryProps=\"H0\""), "ClC(Cl)Cl",
         false},
        {"rb2 asks for two ring bonds", oneAtom("elementType=\"C\" mrvQueryProps=\"A;rb2\""), "CCCC", false},
        {"rb2 is met in a ring", oneAtom("elementType=\"C\" mrvQueryProps=\"A;rb2\""), "C1CCCCC1", true},
        {"rb-1 is skipped", oneAtom("elementType=\"C\" mrvQueryProps=\"A;rb-1\""), "CCCC", true},
        {"A,rb2 is one word: NOT(H) alone", oneAtom("elementType=\"C\" mrvQueryProps=\"A,rb2\""), "CCCC", true},
        {"s1 asks for one substituent", oneAtom("elementType=\"O\" mrvQueryProps=\";s1\""), "COC", false},
        {"s1 is met by a terminal atom", oneAtom("elementType=\"O\" mrvQueryProps=\";s1\""), "CO", true},
        {"u1 asks for a multiple bond", oneAtom("elementType=\"C\" mrvQueryProps=\";u1\""), "CC", false},
        {"u1 is met by a double bond", oneAtom("elementType=\"C\" mrvQueryProps=\";u1\""), "C=C", true},
        {"a charge constraint", oneAtom("elementType=\"N\" formalCharge=\"1\""), "N", false},
        {"a charge constraint is met", oneAtom("elementType=\"N\" formalCharge=\"1\""), "[NH4+]", true},
        {"an isotope constraint", oneAtom("elementType=\"C\" isotope=\"13\""), "C", false},
        {"an isotope constraint is met", oneAtom("elementType=\"C\" isotope=\"13\""), "[13CH4]", true},
        {"an R-site is read", oneAtom("elementType=\"R\""), "C", true},
        {"a single bond", twoAtoms("order=\"1\""), "C=C", false},
        {"SA matches single bonds", twoAtoms("order=\"1\" queryType=\"SA\""), "CC", true},
        {"SA matches aromatic bonds", twoAtoms("order=\"1\" queryType=\"SA\""), "c1ccccc1", true},
        {"SA matches no double bond", twoAtoms("order=\"1\" queryType=\"SA\""), "C=C", false},
        {"SD matches double bonds", twoAtoms("order=\"1\" queryType=\"SD\""), "C=C", true},
        {"SD matches no aromatic bond", twoAtoms("order=\"1\" queryType=\"SD\""), "c1ccccc1", false},
        {"DA matches aromatic bonds", twoAtoms("order=\"2\" queryType=\"DA\""), "c1ccccc1", true},
        {"Any matches triple bonds", twoAtoms("order=\"1\" queryType=\"Any\""), "C#C", true},
        {"a ring bond", twoAtoms("order=\"A\" topology=\"ring\""), "c1ccccc1", true},
        {"a ring bond is no chain bond", twoAtoms("order=\"1\" topology=\"ring\""), "CC", false},
        {"a chain bond", twoAtoms("order=\"1\" topology=\"chain\""), "CC", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        // A new query for each case keeps the atoms and constraints of one document out of the
        // next.
        QueryMolecule query;
        // A query that failed to load says nothing about matching, so this stops the whole test
        // and the later cases do not run. A wrong match below is only recorded, and the loop goes
        // on.
        ASSERT_EQ(errorOf([&] { loadCmlQuery(c.input, query); }), "no error");
        EXPECT_EQ(matches(query, c.target), c.match);
    }
}

// Reading alone has to fail here, so no target is involved. The error text is compared, not just
// the fact of an error, which ties each input to the check that should reject it.
TEST(CmlQueryTest, RefusesBadQueryFeatures)
{
    const struct Case
    {
        const char* behaviour;
        std::string input;
        const char* error; // a trailing "*" matches any rest
    } cases[] = {
        {"a list without its colon", oneAtom("elementType=\"N\" mrvQueryProps=\"L,N,O\""), "scanner: *"},
        {"an unknown bond type", twoAtoms("order=\"1\" queryType=\"Dbl\""), "CML loader: unknown bond type: 1"},
        {"an unknown topology", twoAtoms("order=\"1\" topology=\"loop\""), "CML loader: unknown topology: loop"},
        {"a bond still needs its order", twoAtoms("queryType=\"SA\""), "CML loader: bond without an order"},
        {"a bad charge", oneAtom("elementType=\"N\" formalCharge=\"x\""), "CML loader: error parsing charge"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        QueryMolecule query;
        // A document that loads by mistake yields "no error", which differs from each expected
        // text, so it fails the comparison without a check of its own.
        const std::string error = errorOf([&] { loadCmlQuery(c.input, query); });
        const std::string expected = c.error;
        // For "scanner: *" the star is dropped and the first nine characters are compared, which
        // leaves the scanner free to word the rest. An error shorter than that is compared whole,
        // since substr stops at the end of the string. back() needs a non-empty string, so a row
        // must not have an empty error.
        if (expected.back() == '*')
            EXPECT_EQ(error.substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1)) << error;
        else
            EXPECT_EQ(error, expected);
    }
}
