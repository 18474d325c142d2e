// Resonance in substructure search: which target atoms form pi-systems, and whether an
// embedding's demanded charges, valences and bond orders fit some distribution of a
// system's electrons.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "formats/smiles_loader.h"
#include "graph/embedding_enumerator.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "search/molecule_pi_systems_matcher.h"
#include "search/query_molecule.h"

#include "../base/error_text.h"

using namespace velmor;
using error_text::messageOf;

namespace
{
    using Atom = QueryMolecule::Atom;
    using Bond = QueryMolecule::Bond;

    // Atom indices follow the order of atoms in the SMILES, and the index sets and mappings in the
    // tests below depend on that. For "CC(=O)[O-]", 0 is the methyl, 1 the carboxyl carbon, 2 the
    // oxygen drawn double and 3 the one drawn charged.
    std::unique_ptr<Molecule> target(const std::string& smiles)
    {
        auto molecule = std::make_unique<Molecule>();
        BufferScanner scanner(smiles.c_str());
        SmilesLoader(scanner).loadMolecule(*molecule);
        // Must run before a matcher is built: a ring written in Kekule form then reaches the
        // matcher with aromatic bonds, as the phenolate cases expect.
        molecule->aromatize(AromaticityOptions());
        return molecule;
    }

    std::unique_ptr<QueryMolecule> smartsQuery(const std::string& smarts)
    {
        auto query = std::make_unique<QueryMolecule>();
        BufferScanner scanner(smarts.c_str());
        SmilesLoader(scanner).loadSMARTS(*query);
        return query;
    }

    // C=C-C with a doublet radical on the last carbon, which has no hydrogens: an odd
    // number of pi electrons.
    std::unique_ptr<Molecule> radicalChain()
    {
        // Two electrons from the double bond plus one from the radical make three, so they cannot
        // be split into pairs.
        auto molecule = std::make_unique<Molecule>();
        for (int i = 0; i < 3; i++)
            molecule->addAtom(6);
        molecule->addBond(0, 1, 2);
        molecule->addBond(1, 2, 1);
        molecule->setAtomRadical(2, 2);
        molecule->setImplicitH(2, 0);
        return molecule;
    }

    // A bare search that, like the substructure matcher with resonance switched on, skips
    // the charge and bond-order tests inside pi-systems and leaves them to acceptEmbedding.
    struct ResonanceSearch
    {
        // Both are references, so the query and the target must outlive the search.
        QueryMolecule& query;
        Molecule& target;
        // Stays null when resonance is off; the three callbacks read that as "test charges and
        // bond orders exactly as drawn".
        std::unique_ptr<MoleculePiSystemsMatcher> matcher;
        // Counts embeddings and is not reset by run(), so each object is meant for a single run.
        int accepted = 0;

        ResonanceSearch(QueryMolecule& q, Molecule& t, bool resonance) : query(q), target(t)
        {
            if (resonance)
                matcher = std::make_unique<MoleculePiSystemsMatcher>(t);
        }

        // The element has to match everywhere, since resonance moves electrons and not nuclei.
        // Only the charge test is waived, and only for target atoms inside a pi-system, where the
        // drawn charge is just one of several possible placements.
        static bool matchAtoms(Graph& sub, Graph& super, const int*, int subVertex, int superVertex, void* context)
        {
            auto& q = static_cast<QueryMolecule&>(sub);
            auto& t = static_cast<Molecule&>(super);
            auto* search = static_cast<ResonanceSearch*>(context);
            if (!q.possibleAtomNumber(subVertex, t.getAtomNumber(superVertex)))
                return false;
            return (search->matcher && search->matcher->atomInPiSystem(superVertex)) ||
                   q.possibleAtomCharge(subVertex, t.getAtomCharge(superVertex));
        }

        // Bonds inside a pi-system pass whatever their order, because the double bond may sit
        // elsewhere in another resonance form. Outside one, order and topology are checked
        // together as a pair, so a query bond that constrains either is judged on the target's
        // actual values.
        static bool matchBonds(Graph& sub, Graph& super, int subEdge, int superEdge, void* context)
        {
            auto& q = static_cast<QueryMolecule&>(sub);
            auto& t = static_cast<Molecule&>(super);
            auto* search = static_cast<ResonanceSearch*>(context);
            return (search->matcher && search->matcher->bondInPiSystem(superEdge)) ||
                   q.getBond(subEdge).possibleValuePair(QueryMolecule::OP_BOND_ORDER, t.getBondOrder(superEdge),
                                                        QueryMolecule::OP_BOND_TOPOLOGY,
                                                        t.getBondTopology(superEdge));
        }

        // Reached once atoms and bonds have passed the looser tests above. With a matcher present,
        // this is where the waived charges and orders are finally judged, for the embedding as a
        // whole: a carboxylate query asking for a positive oxygen gets this far and is turned down
        // here.
        static int embedding(Graph& sub, Graph&, int* subMap, int*, void* context)
        {
            auto* search = static_cast<ResonanceSearch*>(context);
            if (!search->matcher || search->matcher->acceptEmbedding(static_cast<QueryMolecule&>(sub), subMap))
                search->accepted++;
            // Returned for accepted and rejected embeddings alike so that enumeration goes on; the
            // expected counts of 2 need it to continue past the first hit.
            return 1;
        }

        int run()
        {
            EmbeddingEnumerator enumerator(target);
            enumerator.vertexMatchCallback = matchAtoms;
            enumerator.edgeMatchCallback = matchBonds;
            enumerator.embeddingCallback = embedding;
            // The callbacks are static and cast this pointer back to the search, so it has to be
            // set before process() runs.
            enumerator.userContext = this;
            enumerator.setSubgraph(query);
            enumerator.process();
            return accepted;
        }
    };

    // O(+)-C=C-O(+) with neither hydrogens nor radicals on the oxygens: their octets need
    // more electron pairs than the system holds, so no electron count localizes.
    std::unique_ptr<Molecule> electronPoorChain()
    {
        auto molecule = std::make_unique<Molecule>();
        const int atoms[4] = {8, 6, 6, 8};
        for (int number : atoms)
            molecule->addAtom(number);
        molecule->addBond(0, 1, 1);
        molecule->addBond(1, 2, 2);
        molecule->addBond(2, 3, 1);
        for (int oxygen : {0, 3})
        {
            // Charge, hydrogens and radicals are all set explicitly, so the electron shortage does
            // not depend on values the molecule would otherwise work out for itself.
            molecule->setAtomCharge(oxygen, 1);
            molecule->setImplicitH(oxygen, 0);
            molecule->setAtomRadical(oxygen, 0);
        }
        return molecule;
    }
}

// Gathers the atoms the matcher places in a system and compares them as a set, so an atom wrongly
// included fails as surely as one left out.
TEST(PiSystemsMatcherTest, FindsChargedAcyclicConjugatedSystems)
{
    struct Case
    {
        const char* name;
        const char* target;
        // Target atom indices across all systems together. The two carboxylates give 0 to 2 and 5
        // to 7, with the CH2 atoms 3 and 4 between them in neither.
        std::set<int> inSystems;
    };
    const Case cases[] = {
        {"neutral acid", "CC(=O)O", {}},
        {"neutral diene", "C=CC=C", {}},
        {"carboxylate", "CC(=O)[O-]", {1, 2, 3}},
        {"amidinium", "CC(N)=[NH2+]", {1, 2, 3}},
        {"allyl cation", "C=C[CH2+]", {0, 1, 2}},
        {"vacant orbital of boron", "C=CB(C)C", {0, 1, 2}},
        {"lone charged atom", "C[O-]", {}},
        {"phenolate drawn in Kekule form: ring atoms never join", "[O-]C1=CC=CC=C1", {}},
        {"aromatic phenolate", "[O-]c1ccccc1", {}},
        {"benzoate keeps its carboxylate", "[O-]C(=O)c1ccccc1", {0, 1, 2}},
        {"two carboxylates", "[O-]C(=O)CCC(=O)[O-]", {0, 1, 2, 5, 6, 7}},
        {"radical", "C=C[CH2]", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto molecule = target(c.target);
        MoleculePiSystemsMatcher matcher(*molecule);
        std::set<int> found;
        for (int v = molecule->vertexBegin(); v != molecule->vertexEnd(); v = molecule->vertexNext(v))
            if (matcher.atomInPiSystem(v))
                found.insert(v);
        EXPECT_EQ(c.inSystems, found);
        for (int e = molecule->edgeBegin(); e != molecule->edgeEnd(); e = molecule->edgeNext(e))
        {
            const Edge& edge = molecule->getEdge(e);
            // A bond should belong to a system exactly when both its ends do. Comparing with the
            // merged set is enough here because no case has a bond joining two separate systems.
            EXPECT_EQ(c.inSystems.count(edge.beg) != 0 && c.inSystems.count(edge.end) != 0, matcher.bondInPiSystem(e))
                << "bond " << e;
        }
    }
}

// Runs the same query with and without the matcher. For the carboxylate, the drawn form gives one
// embedding; resonance adds a second with the two oxygens swapped. The neutral acid has no
// pi-system, so its count stays at 1.
TEST(PiSystemsMatcherTest, ResonanceSearchFindsEveryPlacementOfTheCharge)
{
    struct Case
    {
        const char* name;
        const char* target;
        const char* query;
        int asDrawn;
        int withResonance;
    };
    const Case cases[] = {
        {"carboxylate", "CC(=O)[O-]", "[#6][#6](=[#8])[#8-]", 1, 2},
        {"amidinium", "CC(N)=[NH2+]", "[#6][#6](=[#7+])[#7]", 1, 2},
        {"allyl cation", "C=C[CH2+]", "[#6+][#6]=[#6]", 1, 2},
        {"carboxylate oxygen asked positive", "CC(=O)[O-]", "[#6][#6](=[#8])[#8+]", 0, 0},
        {"neutral acid has no resonance", "CC(=O)O", "[#6][#6](=[#8])[#8]", 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto molecule = target(c.target);
        auto query = smartsQuery(c.query);
        EXPECT_EQ(c.asDrawn, ResonanceSearch(*query, *molecule, false).run());
        EXPECT_EQ(c.withResonance, ResonanceSearch(*query, *molecule, true).run());
    }
}

// Hands ready-made mappings straight to acceptEmbedding, so its verdict is tested without the
// enumerator or the looser atom and bond tests.
TEST(PiSystemsMatcherTest, AcceptsEmbeddingsThatFitSomeResonanceForm)
{
    struct Case
    {
        const char* name;
        const char* target;
        const char* query;
        // Entry i is the target atom for query atom i. With {0, 1, 3, 2}, the query's third atom
        // lands on the oxygen drawn charged, so the charge and the double bond have to trade
        // places for the embedding to fit.
        std::vector<int> mapping;
        bool accepted;
    };
    // An atom written without a charge demands none: the neutral amidine query fits although one
    // nitrogen carries the charge. An explicit +0 does demand it: with atom 2 held double, atom 3
    // must be negative, so [O+0] fails. For [Ov2] on atom 3, two bonds are needed there, which
    // pushes the charge to atom 2; [Ov3] asks for more than a double bond can give.
    const Case cases[] = {
        {"carboxylate as drawn", "CC(=O)[O-]", "CC(=O)[O-]", {0, 1, 2, 3}, true},
        {"carboxylate charge on the other oxygen", "CC(=O)[O-]", "CC(=O)[O-]", {0, 1, 3, 2}, true},
        {"carboxylate oxygen asked positive", "CC(=O)[O-]", "CC(=O)[O+]", {0, 1, 2, 3}, false},
        {"both carboxylate oxygens neutral", "CC(=O)[O-]", "CC(=O)[O+0]", {0, 1, 2, 3}, false},
        {"both carboxylate oxygens double", "CC(=O)[O-]", "CC(=O)=O", {0, 1, 2, 3}, false},
        {"triple bond to a carboxylate oxygen", "CC(=O)[O-]", "CC(#O)[O-]", {0, 1, 2, 3}, false},
        {"single-or-double bonds in either placement", "CC(=O)[O-]", "CC(-,=O)-,=[O-]", {0, 1, 3, 2}, true},
        {"any bonds", "CC(=O)[O-]", "CC(~O)~O", {0, 1, 3, 2}, true},
        {"valence that moves the double bond", "CC(=O)[O-]", "CC(-,=O)-,=[Ov2]", {0, 1, 2, 3}, true},
        {"valence beyond a double bond", "CC(=O)[O-]", "CC(-,=O)-,=[Ov3]", {0, 1, 2, 3}, false},
        {"query atom outside every system", "CC(=O)[O-]", "[CH3]", {0}, true},
        {"amidinium charge on the drawn amine", "CC(N)=[NH2+]", "CC(=[N+])N", {0, 1, 2, 3}, true},
        {"neutral amidine query", "CC(N)=[NH2+]", "CC(=N)N", {0, 1, 2, 3}, true},
        {"amidinium with two positive nitrogens", "CC(N)=[NH2+]", "CC(=[N+])[N+]", {0, 1, 2, 3}, false},
        {"allyl cation charge moved", "C=C[CH2+]", "[C+]C=C", {0, 1, 2}, true},
        {"allyl cation asked anionic", "C=C[CH2+]", "[C-]C=C", {0, 1, 2}, false},
        {"oxygen cations with too few electrons for their octets", "", "[#8]~[#6]", {0, 1}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto molecule = *c.target != 0 ? target(c.target) : electronPoorChain();
        auto query = smartsQuery(c.query);
        // The mapping is passed as a bare pointer with no length, so a row of the wrong size has
        // to stop the test before the call.
        ASSERT_EQ(query->vertexCount(), static_cast<int>(c.mapping.size()));
        MoleculePiSystemsMatcher matcher(*molecule);
        EXPECT_EQ(c.accepted, matcher.acceptEmbedding(*query, c.mapping.data()));
    }
}

// One matcher serves the whole sequence. Accepted and rejected embeddings alternate and the charge
// switches oxygens between calls, so a charge or bond order left fixed by one call would change a
// later verdict: a minus kept on atom 3 would spoil the third row, which wants it on atom 2.
TEST(PiSystemsMatcherTest, FixesOfOneEmbeddingDoNotCarryOverToTheNext)
{
    auto molecule = target("CC(=O)[O-]");
    MoleculePiSystemsMatcher matcher(*molecule);
    auto charged = smartsQuery("CC(=O)[O-]");
    auto positive = smartsQuery("CC(=O)[O+]");
    struct Case
    {
        // Borrowed from the two unique_ptrs above, which live until the end of the test.
        QueryMolecule* query;
        std::vector<int> mapping;
        bool accepted;
    };
    const Case cases[] = {
        {charged.get(), {0, 1, 2, 3}, true},  {positive.get(), {0, 1, 2, 3}, false},
        {charged.get(), {0, 1, 3, 2}, true},  {charged.get(), {0, 1, 2, 3}, true},
        {positive.get(), {0, 1, 3, 2}, false}, {charged.get(), {0, 1, 3, 2}, true},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].accepted, matcher.acceptEmbedding(*cases[i].query, cases[i].mapping.data()));
    }
}

TEST(PiSystemsMatcherTest, RefusesDemandsItCannotExpress)
{
    // The condition tree is built by hand: element 8 and (charge -1 or 0). It leaves two charges
    // open, so there is no single value to fix on the atom.
    auto chargeRange = [] {
        auto query = smartsQuery("CC(=O)O");
        query->resetAtom(3, Atom::und(std::make_unique<Atom>(QueryMolecule::OP_ATOM_ELEMENT, 8),
                                      Atom::oder(std::make_unique<Atom>(QueryMolecule::OP_ATOM_CHARGE, -1),
                                                 std::make_unique<Atom>(QueryMolecule::OP_ATOM_CHARGE, 0))));
        return query;
    };
    auto valenceLeaf = [] {
        auto query = smartsQuery("CC(=O)O");
        query->resetAtom(3, Atom::und(std::make_unique<Atom>(QueryMolecule::OP_ATOM_ELEMENT, 8),
                                      std::make_unique<Atom>(QueryMolecule::OP_ATOM_VALENCE, 2)));
        return query;
    };
    struct Case
    {
        const char* name;
        // A builder rather than a finished query, so each query is made inside the loop, under the
        // trace that names its case.
        std::function<std::unique_ptr<QueryMolecule>()> query;
        const char* error;
    };
    // The texts are compared in full. "Single or double" is missing from the refused bond pairs
    // because the matcher can express it, as the -,= rows of the acceptance test show.
    const Case cases[] = {
        {"single or triple", [] { return smartsQuery("CC(=O)-,#O"); },
         "Pi-system matcher: Unsupported bond order specified (can be single or triple)"},
        {"double or triple", [] { return smartsQuery("CC(=O)=,#O"); },
         "Pi-system matcher: Unsupported bond order specified (can be double or triple)"},
        {"charge range", chargeRange, "Pi-system matcher: Unsupported atom charge specified"},
        {"valence leaf without a sure valence", valenceLeaf, "Pi-system matcher: Unsupported atom charge specified"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto molecule = target("CC(=O)[O-]");
        MoleculePiSystemsMatcher matcher(*molecule);
        auto query = c.query();
        const std::vector<int> mapping = {0, 1, 2, 3};
        // Only acceptEmbedding is wrapped: the demands are refused when an embedding is judged,
        // while building the matcher and the query must succeed.
        EXPECT_EQ(c.error, messageOf([&] { matcher.acceptEmbedding(*query, mapping.data()); }));
    }
}

TEST(PiSystemsMatcherTest, OddElectronCountFailsWhenFirstTouched)
{
    auto molecule = radicalChain();
    // Construction has to succeed even though the system's electron count is odd, since the count
    // is examined only once an embedding touches the system.
    MoleculePiSystemsMatcher matcher(*molecule);
    ASSERT_TRUE(matcher.atomInPiSystem(2));

    auto outside = smartsQuery("[#1]");
    // -1 marks a query atom with no target atom. Such an embedding touches no system, so it is
    // accepted and the odd count stays unnoticed.
    const std::vector<int> unmapped = {-1};
    EXPECT_TRUE(matcher.acceptEmbedding(*outside, unmapped.data()));

    auto query = smartsQuery("C=CC");
    const std::vector<int> mapping = {0, 1, 2};
    EXPECT_EQ("Pi-system matcher: Electrons number must be even",
              messageOf([&] { matcher.acceptEmbedding(*query, mapping.data()); }));
    // The system keeps no electron counts: later embeddings touching it are rejected.
    bool accepted = true;
    // The flag starts as true, so the false checked below can only come from the call returning
    // normally; the empty message confirms that nothing was thrown this time.
    EXPECT_EQ("", messageOf([&] { accepted = matcher.acceptEmbedding(*query, mapping.data()); }));
    EXPECT_FALSE(accepted);
}

TEST(PiSystemsMatcherTest, AtomsAddedToTheTargetLaterBelongToNoSystem)
{
    // The substructure search may unfold hydrogens into the target after construction.
    auto molecule = target("CC(=O)[O-]");
    // Has to be built before the hydrogens are unfolded, so that the matcher later meets atom and
    // bond indices that did not exist when it looked for systems.
    MoleculePiSystemsMatcher matcher(*molecule);
    molecule->unfoldHydrogens(nullptr);
    // Takes the highest index as an added atom; the two assertions confirm that it is a hydrogen
    // and is bonded to the methyl carbon, atom 0.
    const int hydrogen = molecule->vertexEnd() - 1;
    ASSERT_EQ(1, molecule->getAtomNumber(hydrogen));
    const int bond = molecule->findEdgeIndex(0, hydrogen);
    ASSERT_NE(-1, bond);
    // Indices newer than the matcher must get a plain "no", while those it already knew, such as
    // atom 3, keep their answer.
    EXPECT_FALSE(matcher.atomInPiSystem(hydrogen));
    EXPECT_FALSE(matcher.bondInPiSystem(bond));
    EXPECT_TRUE(matcher.atomInPiSystem(3));

    auto query = smartsQuery("[#1][#6][#6](=O)[O-]");
    // Mixes a new atom with the old system and also swaps the oxygens: =O goes to atom 3 and [O-]
    // to atom 2. Accepting it therefore takes both skipping the hydrogen and finding the other
    // resonance form.
    const std::vector<int> mapping = {hydrogen, 0, 1, 3, 2};
    EXPECT_TRUE(matcher.acceptEmbedding(*query, mapping.data()));
}
