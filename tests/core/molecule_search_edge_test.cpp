// Edge cases of the molecule searches: similarity bounds and scores, the exact-match hash,
// the highlighted target, the tautomer query gross, and the mass of a structure text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/buffer_scanner.h"
#include "core_test_support.h"
#include "formats/molecule_auto_loader.h"
#include "molecule/molecule.h"
#include "molecule_search_test_support.h"
#include "pexal_context.h"
#include "pexal_exact.h"
#include "session_registry.h"
#include "zolta_context.h"

using namespace velmor;
using namespace molecule_search_test;
using core_test_support::inNewSession;

namespace
{
    // The pointer is dereferenced unchecked, so this may run only while a session with a bound
    // context is current, which here means inside inNewSession.
    zolta::PexalContext& pexal()
    {
        return *zolta::currentSessionCore().boundPexalContext();
    }

    // Reads the text straight through the auto loader, without the session API, so the hash test
    // can use it outside inNewSession. The scanner and loader live only for this call; the caller
    // owns the molecule that comes back.
    std::unique_ptr<Molecule> load(const char* text)
    {
        auto molecule = std::make_unique<Molecule>();
        BufferScanner scanner(text);
        MoleculeAutoLoader loader(scanner);
        loader.loadMolecule(*molecule);
        return molecule;
    }

    // A SIM setup whose query has exactly `bits` similarity bits, from the NCI fixture.
    bool setupSimilarityWithBits(int bits, const char* metric)
    {
        // The setup that succeeds last stays the session's query. On true the caller can therefore
        // go on with a query of exactly the wanted bit count; on false an unrelated query may be
        // left behind, so the result has to be asserted.
        for (const std::string& smiles : nciSmiles(1000))
        {
            // Structures that cannot be set up are passed over, since only the bit count of a
            // working query matters here.
            if (pexalSetupMatch("SIM", smiles.c_str(), metric) != 1)
                continue;
            if (pexal().similarity.queryBits() == bits)
                return true;
        }
        return false;
    }

}

// With q query bits, t target bits and c shared bits the score is c / (q + t - c), so a bound s on
// the score turns into c = (q + t) x s / (1 + s). The test checks this conversion for targets
// larger than, equal to and smaller than the query.
TEST(MoleculeSearchEdge, TanimotoBitBoundsOfTheWorkedExample)
{
    inNewSession([] {
        configureSession();
        // The expected numbers below are computed for q = 30; another bit count would change all
        // of them.
        ASSERT_TRUE(setupSimilarityWithBits(30, "tanimoto"));
        ASSERT_EQ(pexalSimilaritySetMinMaxBounds(0.7f, 1.0f), 1);
        const int counts[] = {40, 30, 0};
        const int* lower = nullptr;
        const int* upper = nullptr;
        ASSERT_EQ(pexalSimilarityGetBitMinMaxBoundsArray(3, counts, &lower, &upper), 1);
        // 70 x 0.7 / 1.7 = 28.8 rounded up, 70 x 1 / 2 = 35.
        EXPECT_EQ(lower[0], 29);
        // The upper bound is not cut to what can really be shared: 35 exceeds the 30 bits of the
        // query.
        EXPECT_EQ(upper[0], 35);
        // For t = 30 the sum is 60: 60 x 0.7 / 1.7 = 24.7 is rounded up to 25, and 60 x 1 / 2 =
        // 30.
        EXPECT_EQ(lower[1], 25);
        EXPECT_EQ(upper[1], 30);
        // A target without bits still gets bounds from the query alone: 30 x 0.7 / 1.7 = 12.4
        // becomes 13, and 30 / 2 = 15. As no bit can be shared, such a target falls below the
        // lower bound.
        EXPECT_EQ(lower[2], 13);
        EXPECT_EQ(upper[2], 15);

        // The setter accepts a negative bottom and answers 1. The refusal comes only from the call
        // that computes the bounds, so a caller has to check both results.
        ASSERT_EQ(pexalSimilaritySetMinMaxBounds(-0.6f, 1.0f), 1);
        EXPECT_EQ(pexalSimilarityGetBitMinMaxBoundsArray(1, counts, &lower, &upper), -2);
        EXPECT_EQ(error(), "pexal similarity: bad lower bound: -0.600000");
    });
}

// Each metric turns score bounds into shared-bit bounds by its own formula. The rows are chosen so
// that the target's bit count matters in the first and drops out of the other two.
TEST(MoleculeSearchEdge, BitBoundsOfTheOtherMetrics)
{
    struct Case
    {
        const char* metric;
        float bottom;
        float top;
        int targetBits;
        int lower;
        int upper;
    };
    // q = 30: tversky 0.5/0.5 is the Dice coefficient, c >= 0.5 x (30 + t) x bottom / (1 - 0).
    const Case cases[] = {
        {"tversky", 0.5f, 1.0f, 50, 20, 40},
        {"tversky 1 0", 0.5f, 0.8f, 90, 15, 24},
        {"euclid-sub", 0.5f, 0.9f, 1000, 15, 27},
    };
    // Rows by number: the first gives 0.5 x 80 x 0.5 = 20 and 0.5 x 80 x 1 = 40. With weights 1
    // and 0 only the query counts, so 30 x 0.5 = 15 and 30 x 0.8 = 24 whatever the 90 target bits.
    // The euclid-sub row likewise gives 30 x 0.5 = 15 and 30 x 0.9 = 27 for 1000 target bits.
    for (const Case& c : cases)
    {
        // Every row gets a session of its own, so neither the metric nor the bounds of one row can
        // reach the next.
        inNewSession([&] {
            configureSession();
            ASSERT_TRUE(setupSimilarityWithBits(30, c.metric));
            ASSERT_EQ(pexalSimilaritySetMinMaxBounds(c.bottom, c.top), 1);
            const int* lower = nullptr;
            const int* upper = nullptr;
            ASSERT_EQ(pexalSimilarityGetBitMinMaxBoundsArray(1, &c.targetBits, &lower, &upper), 1);
            EXPECT_EQ(lower[0], c.lower) << c.metric;
            EXPECT_EQ(upper[0], c.upper) << c.metric;
        });
    }
}

// The similarity calls depend on the kind of the last setup. After a SUB setup each of the three
// answers -2 with the same message, even though its arguments are well formed.
TEST(MoleculeSearchEdge, SimilarityAccessorsNeedASimilaritySearch)
{
    inNewSession([] {
        configureSession();
        ASSERT_EQ(pexalSetupMatch("SUB", "CC", ""), 1);
        float score = 0;
        const int counts[] = {1};
        const int* lower = nullptr;
        const int* upper = nullptr;
        EXPECT_EQ(pexalSimilarityGetScore(&score), -2);
        EXPECT_EQ(error(), "zolta: Undefined search type");
        EXPECT_EQ(pexalSimilaritySetMinMaxBounds(0, 1), -2);
        EXPECT_EQ(error(), "zolta: Undefined search type");
        EXPECT_EQ(pexalSimilarityGetBitMinMaxBoundsArray(1, counts, &lower, &upper), -2);
        EXPECT_EQ(error(), "zolta: Undefined search type");
    });
}

// The bounds decide the answer for a stored target, while a text target is only scored. The same
// pair is therefore matched both ways in each row.
TEST(MoleculeSearchEdge, StoredSimilarityTargetAnswersByTheBounds)
{
    struct Case
    {
        const char* query;
        const char* target;
        bool setBounds;
        float bottom;
        float top;
        int expected;
    };
    // The two phenol spellings are the same structure, so their score is exactly 1: a top of 0.99
    // is enough to shut the target out. The phenol and dodecane pair stays below 0.9.
    const Case cases[] = {
        // Identical: score 1, inside bounds 1 and 1 because both are inclusive.
        {"c1ccccc1O", "Oc1ccccc1", true, 1.0f, 1.0f, 1},
        {"c1ccccc1O", "Oc1ccccc1", true, 0.0f, 0.99f, 0},
        {"c1ccccc1O", "CCCCCCCCCCCC", true, 0.9f, 1.0f, 0},
        // Before any bounds call every score is inside.
        {"c1ccccc1O", "CCCCCCCCCCCC", false, 0, 0, 1},
    };
    for (const Case& c : cases)
    {
        inNewSession([&] {
            configureSession();
            ASSERT_EQ(pexalSetupMatch("SIM", c.query, ""), 1) << error();
            // A row without bounds must skip the call altogether. Passing its zeros would set the
            // range 0 to 0, which is not the same as having no range.
            if (c.setBounds)
            {
                ASSERT_EQ(pexalSimilaritySetMinMaxBounds(c.bottom, c.top), 1);
            }
            EXPECT_EQ(matchStored(storedTarget(c.target)), c.expected) << c.query << " " << c.target;
            // A text target answers 1 whatever its score.
            EXPECT_EQ(matchText(c.target), 1);
        });
    }
}

// When neither side has a similarity bit, the Tanimoto quotient would be 0 / 0. The answers show
// that such a pair is treated like a score of 0: it passes a bottom of 0 and fails a bottom of
// 0.1.
TEST(MoleculeSearchEdge, EmptySimilarityPartsMeetOnlyAZeroBottom)
{
    struct Case
    {
        float bottom;
        int expected;
    };
    const Case cases[] = {{0.0f, 1}, {0.1f, 0}};
    for (const Case& c : cases)
    {
        inNewSession([&] {
            configureSession();
            const char* empty = nullptr;
            // Which of these small species yields no bits is found out at run time. The loop stops
            // at the first one, so that its setup is still the current query when the bounds are
            // set below.
            for (const char* candidate : {"[H][H]", "[He]", "[Ar]", "[Ne]"})
            {
                if (pexalSetupMatch("SIM", candidate, "") == 1 && pexal().similarity.queryBits() == 0)
                {
                    empty = candidate;
                    break;
                }
            }
            // Without a bitless query the rest would test an ordinary score, so the test stops
            // here.
            ASSERT_NE(empty, nullptr);
            ASSERT_EQ(pexalSimilaritySetMinMaxBounds(c.bottom, 1.0f), 1);
            // The query text itself is stored as the target, which makes both sides empty.
            EXPECT_EQ(matchStored(storedTarget(empty)), c.expected) << c.bottom;
        });
    }
}

// The score belongs to the last matched target, so it has to be seen going from 1 to 0 and not
// merely being 0.
TEST(MoleculeSearchEdge, ScoreOfATargetSharingNoBitIsZero)
{
    inNewSession([] {
        configureSession();
        ASSERT_EQ(pexalSetupMatch("SIM", "c1ccccc1O", ""), 1);
        // The start value lies outside the score range, so a call that answers 1 without writing
        // the score would be noticed.
        float score = -1;
        ASSERT_EQ(matchText("Oc1ccccc1"), 1);
        ASSERT_EQ(pexalSimilarityGetScore(&score), 1);
        EXPECT_FLOAT_EQ(score, 1.0f);
        const char* candidates[] = {"[Na+].[Cl-]", "[He]", "[H][H]"};
        bool tried = false;
        for (const char* target : candidates)
        {
            // Matching the identical structure first puts the score back to 1. A 0 read afterwards
            // can then come only from the candidate, not from an earlier match.
            ASSERT_EQ(matchText("Oc1ccccc1"), 1);
            ASSERT_EQ(matchText(target), 1);
            ASSERT_EQ(pexalSimilarityGetScore(&score), 1);
            tried = true;
            // A candidate that does share a bit proves nothing here, so the next one is tried; the
            // first zero score ends the test.
            if (score != 0)
                continue;
            EXPECT_FLOAT_EQ(score, 0.0f) << target;
            return;
        }
        EXPECT_TRUE(tried);
        // Reached only when every candidate scored above 0. The test then fails instead of passing
        // without having seen the case.
        ADD_FAILURE() << "no candidate shares no bit with the query";
    });
}

// The hash is a list of pairs, one entry for each distinct component with the number of its
// copies. Two spellings of one molecule must give the same list up to order.
TEST(MoleculeSearchEdge, HashCountsDistinctHeavyAtomComponents)
{
    struct Case
    {
        const char* molecule;
        const char* same;
        int entries;
        int firstCount;
    };
    // In the first row two ethanols fold into one entry with count 2. Hydrogens written as atoms
    // do not alter the result, so methane equals its spelling with four [H], and a molecule made
    // of hydrogen alone has no entry at all.
    const Case cases[] = {
        {"CCO.CCO", "OCC.OCC", 1, 2},
        {"CCO.c1ccccc1", "c1ccccc1.CCO", 2, 1},
        {"C", "[H]C([H])([H])[H]", 1, 1},
        {"CC(=O)O", "[H]OC(=O)C([H])([H])[H]", 1, 1},
        {"[H][H]", "[H][H].[H][H]", 0, 0},
        {"[Na+].[Cl-]", "[Cl-].[Na+]", 2, 1},
    };
    for (const Case& c : cases)
    {
        zolta::PexalHash first;
        zolta::PexalHash second;
        zolta::PexalExact::calculateHash(*load(c.molecule), first);
        zolta::PexalExact::calculateHash(*load(c.same), second);
        ASSERT_EQ(first.count, c.entries) << c.molecule;
        ASSERT_EQ(second.count, c.entries) << c.same;
        // An empty list has no first element to look at; the equal counts are the whole check for
        // such a row.
        if (c.entries == 0)
            continue;
        EXPECT_EQ(first.elements[0].count, c.firstCount) << c.molecule;
        // The entries may come in another order; their sum may not differ.
        unsigned firstSum = 0;
        // The sums are unsigned because adding hashes may overflow, which is defined to wrap for
        // unsigned values but is undefined for int.
        unsigned secondSum = 0;
        for (int i = 0; i < first.count; i++)
        {
            firstSum += static_cast<unsigned>(first.elements[i].hash);
            secondSum += static_cast<unsigned>(second.elements[i].hash);
        }
        EXPECT_EQ(firstSum, secondSum) << c.molecule << " vs " << c.same;
    }
    // Different skeletons, different hashes; entries in the order of first appearance.
    zolta::PexalHash mixed;
    zolta::PexalHash ethanol;
    zolta::PexalHash benzene;
    // The second ethanol is not adjacent to the first, yet it is counted in the same entry: three
    // components, two entries, with ethanol first because it appears first.
    zolta::PexalExact::calculateHash(*load("CCO.c1ccccc1.CCO"), mixed);
    zolta::PexalExact::calculateHash(*load("CCO"), ethanol);
    zolta::PexalExact::calculateHash(*load("c1ccccc1"), benzene);
    ASSERT_EQ(mixed.count, 2);
    EXPECT_EQ(mixed.elements[0].hash, ethanol.elements[0].hash);
    EXPECT_EQ(mixed.elements[0].count, 2);
    EXPECT_EQ(mixed.elements[1].hash, benzene.elements[0].hash);
    EXPECT_NE(ethanol.elements[0].hash, benzene.elements[0].hash);
}

// Query and target are written with alternating bonds. Highlighting mode 1 must leave the target's
// ring as it was read, with three double bonds, while mode 0 leaves it with six aromatic ones.
// Both matchers have to agree on this.
TEST(MoleculeSearchEdge, HighlightedTargetKeepsInputBondOrdersOnlyInHighlightingMode)
{
    struct Case
    {
        const char* options;
        int mode;
        int aromatic;
        int doubles;
    };
    // The Molfile writer spells aromatic rings in a Kekule form of its own, so the orders are
    // read from the written target itself.
    const Case cases[] = {{"", 1, 0, 3}, {"", 0, 6, 0}, {"TAU R*", 1, 0, 3}, {"TAU R*", 0, 6, 0}};
    for (const Case& c : cases)
    {
        inNewSession([&] {
            configureSession();
            ASSERT_EQ(pexalSetupMatch("SUB", "C1=CC=CC=C1", c.options), 1) << error();
            // The mode is set after the setup because parsing the options switches it off again.
            ASSERT_EQ(pexalSetHightlightingMode(c.mode), 1);
            ASSERT_EQ(matchText("C1=CC=CC=C1C"), 1);
            const char* molfile = pexalGetHightlightedMolecule();
            ASSERT_NE(molfile, nullptr) << error();
            EXPECT_NE(std::string(molfile).find("HILITE"), std::string::npos) << c.options;
            // Empty options are served by the substructure matcher and TAU options by the tautomer
            // matcher; each keeps its own target, so the right one has to be asked.
            Molecule& target = c.options[0] == 0 ? pexal().substructure.target() : pexal().tautomer.target();
            int aromatic = 0;
            int doubles = 0;
            for (int e = target.edgeBegin(); e != target.edgeEnd(); e = target.edgeNext(e))
            {
                // Bond order 4 stands for aromatic. The bond to the methyl group is single and
                // enters neither count, so the ring alone gives 6 and 0, or 0 and 3.
                aromatic += target.getBondOrder(e) == 4;
                doubles += target.getBondOrder(e) == 2;
            }
            EXPECT_EQ(aromatic, c.aromatic) << c.options << " mode " << c.mode;
            EXPECT_EQ(doubles, c.doubles) << c.options << " mode " << c.mode;
        });
    }
}

// A target read from SMILES has no coordinates and must come out with a drawing, whereas one read
// from a Molfile must keep the positions it came with.
TEST(MoleculeSearchEdge, HighlightedTargetIsDrawnOnlyWhenReadWithoutCoordinates)
{
    const std::string drawn = "\n  test\n\n"
                              "  2  1  0  0  0  0  0  0  0  0999 V2000\n"
                              "    3.0000    4.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                              "    4.0000    4.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
                              "  1  2  1  0  0  0  0\n"
                              "M  END\n";
    struct Case
    {
        const char* options;
        std::string target;
        bool keepsDrawing;
    };
    const Case cases[] = {
        {"", "C[C@H](N)c1ccccc1O", false},
        {"TAU R*", "CC(=O)c1ccccc1O", false},
        {"", drawn, true},
    };
    for (const Case& c : cases)
    {
        inNewSession([&] {
            configureSession();
            ASSERT_EQ(pexalSetupMatch("SUB", c.keepsDrawing ? "CO" : "Oc1ccccc1", c.options), 1) << error();
            ASSERT_EQ(matchText(c.target), 1);
            // The target is inspected only after this call, because the drawing is wanted for the
            // highlighted output.
            ASSERT_NE(pexalGetHightlightedMolecule(), nullptr) << error();
            Molecule& target = c.options[0] == 0 ? pexal().substructure.target() : pexal().tautomer.target();
            if (c.keepsDrawing)
            {
                // The x values 3 and 4 are those of the Molfile. Finding them unchanged shows that
                // the existing drawing was not replaced or shifted.
                EXPECT_FLOAT_EQ(target.getAtomXyz(0).x, 3.0f);
                EXPECT_FLOAT_EQ(target.getAtomXyz(1).x, 4.0f);
                return;
            }
            ASSERT_TRUE(BaseMolecule::hasCoord(target)) << c.target;
            // The stereocentre of the first target is drawn with a wedge of the new drawing.
            int wedges = 0;
            // Any direction other than 0 counts as a wedge. The first target has one stereocentre
            // and needs exactly one; the second has none, so a stray wedge there would fail.
            for (int e = target.edgeBegin(); e != target.edgeEnd(); e = target.edgeNext(e))
                wedges += target.getBondDirection(e) != 0;
            EXPECT_EQ(wedges, target.stereocenters.size() > 0 ? 1 : 0) << c.target;
            for (int e = target.edgeBegin(); e != target.edgeEnd(); e = target.edgeNext(e))
            {
                const Edge& edge = target.getEdge(e);
                const Vec3f a = target.getAtomXyz(edge.beg);
                const Vec3f b = target.getAtomXyz(edge.end);
                // A new drawing uses bonds of about unit length. The tolerance leaves room for
                // small distortions but catches atoms that were left on top of each other.
                EXPECT_NEAR(std::hypot(a.x - b.x, a.y - b.y), 1.0, 0.1) << c.target << " bond " << e;
            }
        });
    }
}

// Highlighting marks the atoms of the target that the query covers, and it is left behind on the
// matcher's target after the match.
TEST(MoleculeSearchEdge, OnlyATextTargetIsHighlighted)
{
    struct Case
    {
        const char* options;
    };
    const Case cases[] = {{""}, {"TAU R*"}};
    for (const Case& c : cases)
    {
        inNewSession([&] {
            configureSession();
            ASSERT_EQ(pexalSetupMatch("SUB", "Oc1ccccc1", c.options), 1);
            // The target as each match left it, asked for after the match.
            auto highlighted = [&c] {
                // The target is fetched anew at each call, so the count describes the most recent
                // match.
                Molecule& target = c.options[0] == 0 ? pexal().substructure.target() : pexal().tautomer.target();
                int count = 0;
                for (int v = target.vertexBegin(); v != target.vertexEnd(); v = target.vertexNext(v))
                    count += target.isAtomHighlighted(v);
                return count;
            };
            ASSERT_EQ(matchText("CCc1ccccc1O"), 1);
            // The query is phenol, so its six ring carbons and the oxygen are marked; the two
            // ethyl carbons of the target are not.
            EXPECT_EQ(highlighted(), 7) << c.options;
            if (c.options[0] != 0)
            {
                // The same structure matches as a stored target too, but no atom may be marked,
                // not even by leftovers of the text match before it. This is checked for the
                // tautomer matcher only.
                ASSERT_EQ(matchStored(storedTarget("CCc1ccccc1O")), 1);
                EXPECT_EQ(highlighted(), 0) << c.options;
            }
        });
    }
}

// The two queries are tautomers of each other, with the mobile hydrogen on oxygen in one and on
// nitrogen in the other.
TEST(MoleculeSearchEdge, ExactTautomerQueriesOfOneSkeletonShareTheirGross)
{
    inNewSession([] {
        configureSession();
        ASSERT_EQ(pexalSetupMatch("EXACT", "Oc1ccccn1", "TAU R*"), 1) << error();
        // Copied into a string before the second setup, so the comparison does not depend on how
        // long the returned text stays valid.
        const std::string hydroxypyridine = pexalTauGetQueryGross();
        ASSERT_EQ(pexalSetupMatch("EXACT", "O=C1C=CC=CN1", "TAU R*"), 1) << error();
        EXPECT_EQ(std::string(pexalTauGetQueryGross()), hydroxypyridine);
        // The tautomer gross lists heavy atoms only; the five hydrogens of C5H5NO do not appear.
        EXPECT_EQ(hydroxypyridine, "C5 N O");
    });
}

// The test does not state which targets match. It records the answers without the word and demands
// the same ones with it, for substructure and exact searches alike.
TEST(MoleculeSearchEdge, InchiWordChangesNothing)
{
    const char* const targets[] = {"Oc1ccccn1", "O=C1C=CC=CN1", "Oc1ccccc1", "CCO", "NC(=O)c1ccccn1"};
    for (const char* type : {"SUB", "EXACT"})
    {
        inNewSession([&] {
            configureSession();
            // One slot for each target; the array and both loops have to grow together with the
            // target list.
            int plain[5];
            ASSERT_EQ(pexalSetupMatch(type, "Oc1ccccn1", "TAU R*"), 1) << error();
            for (int i = 0; i < 5; i++)
                plain[i] = matchText(targets[i]);
            ASSERT_EQ(pexalSetupMatch(type, "Oc1ccccn1", "TAU INCHI R*"), 1) << error();
            for (int i = 0; i < 5; i++)
                EXPECT_EQ(matchText(targets[i]), plain[i]) << type << " " << targets[i];
        });
    }
}

// Null and empty specifiers mean the molecular weight, and the words are read without regard to
// case. The double and the float entry points must agree.
TEST(MoleculeSearchEdge, MassBySpecifier)
{
    struct Case
    {
        const char* specifier;
        double mass;
    };
    // Methane tells the masses apart: average atomic weights give 16.0425, while carbon-12 with
    // four hydrogen-1 gives 12 + 4 x 1.0078 = 16.0313. Its most abundant isotopic form is that
    // same one, so the last two rows are equal.
    const Case cases[] = {
        {nullptr, 16.0425},
        {"", 16.0425},
        {"molecular-weight", 16.0425},
        {"MONOISOTOPIC-MASS", 16.0313},
        {"most-abundant-mass", 16.0313},
    };
    for (const Case& c : cases)
    {
        inNewSession([&] {
            configureSession();
            double mass = 0;
            float single = 0;
            ASSERT_EQ(pexalMassD("C", 1, c.specifier, &mass), 1) << error();
            ASSERT_EQ(pexalMass("C", 1, c.specifier, &single), 1) << error();
            EXPECT_NEAR(mass, c.mass, 1e-3) << (c.specifier ? c.specifier : "(null)");
            EXPECT_NEAR(single, c.mass, 1e-3);
        });
    }
    inNewSession([] {
        configureSession();
        double mass = 0;
        // The specifier is matched as a whole word of the known set; an unknown one is an error
        // and does not fall back to the molecular weight.
        EXPECT_EQ(pexalMassD("C", 1, "average", &mass), -1);
        EXPECT_EQ(error(), "zolta: unknown mass specifier: average");
        // Here the specifier is fine and the structure is broken: the ring and the branch are
        // never closed.
        EXPECT_EQ(pexalMassD("C1CC(", 5, nullptr, &mass), -1);
        EXPECT_NE(error(), "");
    });
}

// Coordinates can come together with a stored target or in a later call, which then applies to the
// target matched last. The order of calls is what this test is about.
TEST(MoleculeSearchEdge, StoredCoordinatesReachTheLastStoredTarget)
{
    // Ethanol with 2D coordinates, so its compact form comes with a coordinates block.
    const char* molfile = "\n  test\n\n"
                          "  3  2  0  0  0  0  0  0  0  0999 V2000\n"
                          "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                          "    1.5000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                          "    2.2500    1.3000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
                          "  1  2  1  0\n"
                          "  2  3  1  0\n"
                          "M  END\n";
    inNewSession([&] {
        configureSession();
        ASSERT_EQ(pexalSetupMatch("SUB", "CO", ""), 1);
        const StoredTarget stored = storedTarget(molfile);
        // The remaining steps pass this block on, so an empty one would make them meaningless.
        ASSERT_FALSE(stored.xyz.empty());
        // Coordinates before any stored target have nothing to go to.
        EXPECT_EQ(pexalLoadTargetBinaryXyz(stored.xyz.data(), static_cast<int>(stored.xyz.size())), -2);

        // Matched without its coordinates first, so that the next call has something to add.
        ASSERT_EQ(matchStored(stored, false), 1);
        // One reference serves for the checks after both matches, since the matcher reuses its
        // target object.
        Molecule& target = pexal().substructure.target();
        EXPECT_FALSE(BaseMolecule::hasCoord(target));
        ASSERT_EQ(pexalLoadTargetBinaryXyz(stored.xyz.data(), static_cast<int>(stored.xyz.size())), 1) << error();
        EXPECT_TRUE(BaseMolecule::hasCoord(target));

        ASSERT_EQ(matchStored(stored, true), 1);
        EXPECT_TRUE(BaseMolecule::hasCoord(target));

        // An exact search with a tolerance compares the stored coordinates.
        ASSERT_EQ(pexalSetupMatch("EXACT", molfile, "ALL 0.1"), 1) << error();
        // The tolerance in the options is what makes an exact search ask for coordinates.
        EXPECT_EQ(pexalNeedCoords(), 1);
        EXPECT_EQ(matchStored(stored, true), 1);
        // An exact search takes coordinates only along with the target. Handing them over
        // afterwards is refused, although the same call worked for the substructure search.
        EXPECT_EQ(pexalLoadTargetBinaryXyz(stored.xyz.data(), static_cast<int>(stored.xyz.size())), -2);
        EXPECT_EQ(error(), "zolta: Invalid search type");
    });
}
