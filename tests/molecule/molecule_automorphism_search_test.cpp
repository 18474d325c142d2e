// Symmetry classes, canonical order and stereo validity of the molecule automorphism search.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "base/cancellation_handler.h"
#include "molecule/molecule.h"
#include "molecule/molecule_automorphism_search.h"
#include "mini_smiles.h"

using namespace velmor;

namespace
{
    // Orbits by trying every permutation that keeps atom labels, hydrogens and bonds.
    std::vector<int> bruteForceOrbits(Molecule& mol)
    {
        // Atom indices are used directly as 0 to n-1, so the molecule must have no holes. The loop
        // visits n! permutations, which only works for small inputs: the largest symmetry case has
        // 8 atoms and costs 40320 rounds.
        const int n = mol.vertexCount();
        std::vector<int> perm(n);
        // The permutation has to start sorted, because next_permutation returns false once it
        // wraps round to the sorted order. Any other start would skip permutations.
        std::iota(perm.begin(), perm.end(), 0);
        std::vector<int> orbit(n);
        std::iota(orbit.begin(), orbit.end(), 0);
        do
        {
            bool ok = true;
            for (int v = 0; v < n && ok; v++)
                ok = mol.getAtomNumber(v) == mol.getAtomNumber(perm[v]) &&
                     mol.getAtomCharge(v) == mol.getAtomCharge(perm[v]) &&
                     mol.getImplicitH(v) == mol.getImplicitH(perm[v]);
            for (int e = mol.edgeBegin(); e != mol.edgeEnd() && ok; e = mol.edgeNext(e))
            {
                // A negative index means the image atoms share no bond. Checking bonds in this one
                // direction is enough: a permutation sends distinct bonds to distinct bonds, so
                // when all of them land on bonds, the non-bonded pairs must land on non-bonded
                // pairs too.
                const int image = mol.findEdgeIndex(perm[mol.getEdge(e).beg], perm[mol.getEdge(e).end]);
                ok = image >= 0 && mol.getBondOrder(image) == mol.getBondOrder(e);
            }
            // The identity passes the test, so orbit[v] never exceeds v and the representative
            // chain below can only descend and must end. For CC(C)C the atoms 0, 2 and 3 all get
            // 0, while atom 1 keeps 1.
            if (ok)
                for (int v = 0; v < n; v++)
                    orbit[v] = std::min(orbit[v], perm[v]);
        } while (std::next_permutation(perm.begin(), perm.end()));
        // Orbit representatives: the smallest image ever seen, closed transitively.
        for (int v = 0; v < n; v++)
            while (orbit[orbit[v]] != orbit[v])
                orbit[v] = orbit[orbit[v]];
        return orbit;
    }

    // A text that depends only on the labelled structure when written in canonical order.
    std::string canonicalText(Molecule& mol)
    {
        // The order is requested before process() and read after it. The text is then built purely
        // from places in that order, so two numberings of one structure give equal texts exactly
        // when the canonical order does not depend on the input.
        MoleculeAutomorphismSearch search;
        search.want_canonical_order = true;
        search.process(mol);
        Array<int> order;
        search.getCanonicalOrder(order);
        // This is the inverse of order: order[i] names the atom at place i, position[atom] gives
        // its place. It is sized by vertexEnd() because it is indexed by atom index.
        std::vector<int> position(mol.vertexEnd(), -1);
        for (int i = 0; i < order.size(); i++)
            position[order[i]] = i;
        std::string text;
        for (int i = 0; i < order.size(); i++)
            text += std::to_string(mol.getAtomNumber(order[i])) + "h" + std::to_string(mol.getImplicitH(order[i])) +
                    "q" + std::to_string(mol.getAtomCharge(order[i])) + " ";
        std::vector<std::string> bonds;
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
        {
            // The smaller place goes first, since the stored direction of a bond depends on how it
            // was added, and permuted() deliberately turns bonds around.
            int a = position[mol.getEdge(e).beg];
            int b = position[mol.getEdge(e).end];
            if (a > b)
                std::swap(a, b);
            bonds.push_back(std::to_string(a) + "-" + std::to_string(b) + ":" + std::to_string(mol.getBondOrder(e)));
        }
        // Bonds are collected in edge index order, which changes with the input, so they are
        // sorted. The sort is by text, putting "10-11" before "2-3"; that is harmless because both
        // compared texts are sorted the same way.
        std::sort(bonds.begin(), bonds.end());
        for (const std::string& b : bonds)
            text += b + " ";
        return text;
    }

    // The same molecule with atoms and bonds added in shuffled order.
    void permuted(Molecule& source, Molecule& out, std::mt19937& random)
    {
        // Only atom numbers, charges, bonds with their orders and set hydrogen counts are carried
        // over. Isotopes, radicals and stereo are not, so a source that has them would come out as
        // a different molecule.
        std::vector<int> atoms;
        for (int v = source.vertexBegin(); v != source.vertexEnd(); v = source.vertexNext(v))
            atoms.push_back(v);
        std::shuffle(atoms.begin(), atoms.end(), random);
        out.clear();
        // Maps a source atom index to its index in the new molecule. It must be complete before
        // the bonds are added, as they look up both ends here.
        std::vector<int> map(source.vertexEnd(), -1);
        for (int v : atoms)
        {
            map[v] = out.addAtom(source.getAtomNumber(v));
            if (source.getAtomCharge(v) != 0)
                out.setAtomCharge(map[v], source.getAtomCharge(v));
        }
        std::vector<int> bonds;
        for (int e = source.edgeBegin(); e != source.edgeEnd(); e = source.edgeNext(e))
            bonds.push_back(e);
        std::shuffle(bonds.begin(), bonds.end(), random);
        // The ends are passed in swapped order, so bond direction is varied along with atom and
        // bond numbering.
        for (int e : bonds)
            out.addBond(map[source.getEdge(e).end], map[source.getEdge(e).beg], source.getBondOrder(e));
        // Set hydrogen counts go in last, because a charge edit forgets a count that was set
        // earlier. Atoms without a set count are left for the new molecule to work out.
        for (int v : atoms)
            if (source.isImplicitHSet(v))
                out.setImplicitH(map[v], source.getImplicitH(v));
    }

    // Kept small for the factorial search. Bond orders and charges matter as well as the skeleton:
    // in CC(=O)O the two oxygens fall in separate classes, and in NC(=[NH2+])N only the two
    // uncharged nitrogens are equivalent.
    const char* const symmetryCases[] = {
        "CC(C)C",         "C1CCCCC1",       "CC(=O)O",      "C1=CC=CC=C1", "OC1CCC(O)CC1",
        "CC(C)(C)N",      "C1CC1C1CC1",     "NC(=[NH2+])N", "CCOCC",       "C1CC2CC1C2",
    };
}

TEST(MoleculeAutomorphismSearchTest, SymmetryClassesMatchBruteForce)
{
    for (const char* smiles : symmetryCases)
    {
        Molecule mol;
        test::readMiniSmiles(smiles, mol);
        MoleculeAutomorphismSearch search;
        search.process(mol);
        Array<int> ranks;
        search.getCanonicalOrbitRanks(ranks);
        const std::vector<int> orbits = bruteForceOrbits(mol);
        // Rank values and orbit representatives are different numberings, so only the partitions
        // are compared. Looking at every pair catches both a class that was split and two classes
        // that were merged.
        for (int x = 0; x < mol.vertexCount(); x++)
            for (int y = 0; y < mol.vertexCount(); y++)
                EXPECT_EQ(orbits[x] == orbits[y], ranks[x] == ranks[y]) << smiles << " atoms " << x << ", " << y;
    }
}

TEST(MoleculeAutomorphismSearchTest, CanonicalOrderIgnoresInputOrder)
{
    // Fused, bridged and spiro rings, charges and two identical components are included, since
    // symmetric structures offer many equally good starting points that must still end in one
    // text.
    const char* const cases[] = {
        "CC(C)CC1=CC=C(C=C1)C(C)C(=O)O", "C1=CC=C2C=CC=CC2=C1", "OC1CCC(O)CC1", "CC(=O)NC1=CC=C(O)C=C1",
        "C1CC2CCC1CC2",                  "C[N+](C)(C)CC([O-])=O", "CCOCC.CCOCC", "C1CCC2(CC1)CCCC2",
    };
    // The generator is seeded with a constant and shared by all the cases, so a failing round
    // comes up again on a rerun, but adding or reordering cases changes the shuffles of the later
    // ones.
    std::mt19937 random(12345);
    for (const char* smiles : cases)
    {
        Molecule mol;
        test::readMiniSmiles(smiles, mol);
        const std::string expected = canonicalText(mol);
        for (int round = 0; round < 20; round++)
        {
            Molecule shuffled;
            permuted(mol, shuffled, random);
            EXPECT_EQ(expected, canonicalText(shuffled)) << smiles << " round " << round;
        }
    }
}

namespace
{
    // One row of the stereo table. centreInvalid runs parallel to centres and bondInvalid to
    // cisTrans, so each pair must have equal lengths; the test indexes them together without a
    // bounds check.
    struct StereoCase
    {
        const char* name;
        const char* smiles;
        // Centres: atom and three or four pyramid atoms (-1 for the implicit hydrogen).
        std::vector<std::vector<int>> centres;
        // Cis-trans bonds: beg, end and the four substituents.
        std::vector<std::vector<int>> cisTrans;
        std::vector<bool> centreInvalid;
        std::vector<bool> bondInvalid;
    };

    // Must run after the molecule has been read, because the rows refer to atom indices of the
    // finished structure.
    void addStereo(Molecule& mol, const StereoCase& c, int type = MoleculeStereocenters::ATOM_ABS, int group = 0)
    {
        for (const auto& centre : c.centres)
        {
            // Five entries are read from every row, so a centre with three neighbours still needs
            // the trailing -1 for its hydrogen.
            const int pyramid[4] = {centre[1], centre[2], centre[3], centre[4]};
            mol.stereocenters.add(mol, centre[0], type, group, pyramid);
        }
        for (const auto& bond : c.cisTrans)
        {
            // The first two substituents belong to the beg atom and the last two to the end atom.
            // In CC=C(C)C the row {1, 2, 0, -1, 3, 4} gives atom 1 a methyl and a hydrogen, and
            // atom 2 the methyls 3 and 4.
            const int substituents[4] = {bond[2], bond[3], bond[4], bond[5]};
            mol.cisTrans.add(mol.findEdgeIndex(bond[0], bond[1]), substituents, 1);
        }
    }

    // A centre or bond loses its meaning when two substituents on it are interchangeable. The
    // 1,4-dimethylcyclohexane row is the exception to watch: the two ring arms at atom 1 match as
    // a plain graph, yet both centres are expected to stay valid, since the centre across the ring
    // tells cis from trans.
    const StereoCase stereoCases[] = {
        {"two methyls on the centre", "CC(C)O", {{1, 0, 2, 3, -1}}, {}, {true}, {}},
        {"two ethyls on the centre", "CCC(O)CC", {{2, 1, 3, 4, -1}}, {}, {true}, {}},
        {"2-butanol", "CC(O)CC", {{1, 0, 2, 3, -1}}, {}, {false}, {}},
        {"1,4-dimethylcyclohexane", "CC1CCC(C)CC1", {{1, 0, 2, 7, -1}, {4, 3, 5, 6, -1}}, {}, {false, false}, {}},
        {"2-butene", "CC=CC", {}, {{1, 2, 0, -1, 3, -1}}, {}, {false}},
        {"2-methyl-2-butene", "CC=C(C)C", {}, {{1, 2, 0, -1, 3, 4}}, {}, {true}},
        {"3-methyl-3-hexene-like symmetric ends", "CCC(CC)=CC", {}, {{2, 5, 1, 3, 6, -1}}, {}, {true}},
    };
}

TEST(MoleculeAutomorphismSearchTest, StereoValidity)
{
    for (const StereoCase& c : stereoCases)
    {
        Molecule mol;
        test::readMiniSmiles(c.smiles, mol);
        addStereo(mol, c);
        MoleculeAutomorphismSearch search;
        // Both flags are set before process(), whose verdicts are queried afterwards by atom index
        // and by bond index.
        search.mark_invalid_stereocenters = true;
        search.mark_invalid_cis_trans = true;
        search.process(mol);
        for (size_t i = 0; i < c.centres.size(); i++)
            EXPECT_EQ(c.centreInvalid[i], search.stereocenterIsInvalid(c.centres[i][0])) << c.name << " centre " << i;
        for (size_t i = 0; i < c.cisTrans.size(); i++)
            EXPECT_EQ(c.bondInvalid[i], search.cisTransBondIsInvalid(mol.findEdgeIndex(c.cisTrans[i][0], c.cisTrans[i][1])))
                << c.name << " bond " << i;
        // Atoms without a centre and bonds without a parity answer false.
        EXPECT_FALSE(search.stereocenterIsInvalid(0)) << c.name;
    }
}

TEST(MoleculeAutomorphismSearchTest, WithoutStereoNothingIsInvalid)
{
    // The isobutane centre has three equal methyls but no stereocentre is registered on it, so
    // nothing may be reported. The bond query must also answer false although cis-trans marking
    // was never switched on.
    Molecule mol;
    test::readMiniSmiles("CC(C)C", mol);
    MoleculeAutomorphismSearch search;
    search.mark_invalid_stereocenters = true;
    search.process(mol);
    for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
        EXPECT_FALSE(search.stereocenterIsInvalid(v));
    for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
        EXPECT_FALSE(search.cisTransBondIsInvalid(e));
}

TEST(MoleculeAutomorphismSearchTest, CisTransCandidates)
{
    // kept tells whether the candidate should still be in the list after the search.
    struct Case
    {
        const char* smiles;
        int beg;
        int end;
        bool kept;
    };
    const Case cases[] = {
        {"CC=CC", 1, 2, true},       // could carry a configuration
        {"C=C(C)C", 0, 1, false},    // a CH2 end: not a geometric stereo bond
        {"CC=C(C)C", 1, 2, false},   // two equal methyls on one end: found invalid
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        test::readMiniSmiles(c.smiles, mol);
        MoleculeAutomorphismSearch search;
        // The candidate list is both input and output: bonds are pushed before process(), and
        // those that cannot carry a configuration are gone from it afterwards.
        search.cis_trans_candidates.push(mol.findEdgeIndex(c.beg, c.end));
        search.process(mol);
        EXPECT_EQ(c.kept ? 1 : 0, search.cis_trans_candidates.size()) << c.smiles;
        // The molecule itself must come back without a parity even for a kept bond, as the parity
        // given to a candidate during the search is only temporary.
        EXPECT_EQ(0, mol.cisTrans.getParity(mol.findEdgeIndex(c.beg, c.end))) << c.smiles;
    }

    Molecule mol;
    test::readMiniSmiles("CC=CC", mol);
    // The same 2-butene bond that was kept above, this time with a parity already stored. That
    // makes it an illegal candidate.
    const int substituents[4] = {0, -1, 3, -1};
    mol.cisTrans.add(1, substituents, 2);
    MoleculeAutomorphismSearch search;
    search.cis_trans_candidates.push(1);
    try
    {
        search.process(mol);
        FAIL() << "no error";
    }
    catch (const MoleculeAutomorphismSearch::Error& e)
    {
        EXPECT_STREQ("Molecule automorphism search: Possible cis-trans check allowed only for non cis-trans bonds",
                     e.message());
    }
    // The rejection must leave the existing parity of 2 in place rather than clearing or
    // overwriting it.
    EXPECT_EQ(2, mol.cisTrans.getParity(1));
}

TEST(MoleculeAutomorphismSearchTest, SymmetricComponentsStayApartWithoutCanonicalOrder)
{
    // Atoms 0 and 2, and likewise 1 and 3, are equivalent by swapping the two methanols. As
    // want_canonical_order is left at its default here, the ranks are expected to keep the
    // components distinct.
    Molecule mol;
    test::readMiniSmiles("CO.CO", mol);
    MoleculeAutomorphismSearch search;
    search.process(mol);
    Array<int> ranks;
    search.getCanonicalOrbitRanks(ranks);
    EXPECT_NE(ranks[0], ranks[2]);
    EXPECT_NE(ranks[1], ranks[3]);
}

namespace
{
    // Reports cancellation from the given poll on.
    class CountingHandler : public CancellationHandler
    {
    public:
        explicit CountingHandler(int allowed) : _allowed(allowed)
        {
        }
        bool isCancelled() override
        {
            // The poll is counted before the comparison, so with 0 allowed the very first poll
            // cancels, and with 3 allowed the fourth does. Once true, the answer stays true.
            polls++;
            return polls > _allowed;
        }
        const char* cancelledRequestMessage() override
        {
            return "request cancelled";
        }
        int polls = 0;

    private:
        int _allowed;
    };

    // Holds the stereo state in iteration order, so two snapshots are only comparable when taken
    // from the same molecule with its atoms and bonds unchanged.
    struct StereoSnapshot
    {
        std::vector<int> types;
        std::vector<int> groups;
        std::vector<int> parities;
        bool operator==(const StereoSnapshot& o) const
        {
            return types == o.types && groups == o.groups && parities == o.parities;
        }
    };

    StereoSnapshot snapshot(Molecule& mol)
    {
        StereoSnapshot s;
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
        {
            s.types.push_back(mol.stereocenters.getType(v));
            // The group is asked for only where a centre exists; -100 marks the other atoms, so a
            // centre that appears or vanishes also shows up as a difference.
            s.groups.push_back(mol.stereocenters.exists(v) ? mol.stereocenters.getGroup(v) : -100);
        }
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
            s.parities.push_back(mol.cisTrans.getParity(e));
        return s;
    }
}

TEST(MoleculeAutomorphismSearchTest, TimeOutRestoresStereo)
{
    // Two and-group centres with equivalent ethyl groups need detection searches, during
    // which the other group member is retyped; a candidate bond gets a temporary parity.
    const char* smiles = "CCC(O)(CC)CCC(O)(CC)CC.CC=CC";
    int timeouts = 0;
    bool completed = false;
    // Each round allows one more poll than the last, so the search is interrupted at each
    // successive poll until a round runs to the end. The limit of 200 stops the loop if that never
    // happens.
    for (int allowed = 0; allowed < 200 && !completed; allowed++)
    {
        Molecule mol;
        test::readMiniSmiles(smiles, mol);
        // Centre 2 has neighbours 1, 3, 4 and 6, with the ethyls starting at 1 and 4; centre 8 has
        // 7, 9, 10 and 12, with the ethyls starting at 10 and 12. Editing the SMILES means
        // renumbering these and the candidate bond 15-16.
        const int p1[4] = {1, 3, 4, 6};
        const int p2[4] = {7, 9, 10, 12};
        mol.stereocenters.add(mol, 2, MoleculeStereocenters::ATOM_AND, 1, p1);
        mol.stereocenters.add(mol, 8, MoleculeStereocenters::ATOM_AND, 1, p2);
        const StereoSnapshot before = snapshot(mol);

        // A new handler each round starts its poll count at zero again, and the scope object
        // confines it to this round.
        auto handler = std::make_shared<CountingHandler>(allowed);
        ScopedCancellationHandler scope(handler);
        MoleculeAutomorphismSearch search;
        search.mark_invalid_stereocenters = true;
        search.want_canonical_order = true;
        search.cis_trans_candidates.push(mol.findEdgeIndex(15, 16));
        try
        {
            search.process(mol);
            completed = true;
        }
        catch (const MoleculeAutomorphismSearch::TimeoutException& e)
        {
            // The time-out can surface from the molecule level search or from the general search,
            // each with its own prefix. Both count as interruptions.
            EXPECT_STREQ("Molecule automorphism search timeout: request cancelled", e.message());
            timeouts++;
        }
        catch (const AutomorphismSearch::TimeoutException& e)
        {
            EXPECT_STREQ("automorphism search timeout: request cancelled", e.message());
            timeouts++;
        }
        EXPECT_TRUE(before == snapshot(mol)) << "allowed polls " << allowed;
    }
    // Completion shows the sweep covered every poll of the search, and more than one time-out
    // shows it was really stopped at different depths.
    EXPECT_TRUE(completed);
    EXPECT_GT(timeouts, 1);
}

TEST(MoleculeAutomorphismSearchTest, TimeOutStopsALongChainAndRestoresStereo)
{
    // A chain long enough that the search of the whole molecule takes seconds, with a
    // cis-trans bond in the middle that the detection retests; unoptimised builds use a
    // shorter one.
#ifdef NDEBUG
    const int length = 1000000;
#else
    const int length = 200000;
#endif
    struct Case
    {
        const char* name;
        bool detection;
    };
    const Case cases[] = {{"canonical order only", false}, {"with stereo detection", true}};
    // Built once and shared by both cases, so stereo left changed by the first would also spoil
    // the start of the second.
    Molecule mol;
    for (int i = 0; i < length; i++)
        mol.addAtom(6);
    for (int i = 0; i + 1 < length; i++)
        mol.addBond(i, i + 1, i == length / 2 ? 2 : 1);
    const int middle = length / 2;
    // The double bond joins middle and middle + 1, so their outer chain neighbours are middle - 1
    // and middle + 2, and each end has one implicit hydrogen.
    const int substituents[4] = {middle - 1, -1, middle + 2, -1};
    mol.cisTrans.add(mol.findEdgeIndex(middle, middle + 1), substituents, 1);
    const StereoSnapshot before = snapshot(mol);
    for (const Case& tc : cases)
    {
        SCOPED_TRACE(tc.name);
        // Created inside the loop so that each case gets its own time limit rather than an already
        // expired one.
        auto handler = std::make_shared<TimeoutCancellationHandler>(2);
        ScopedCancellationHandler scope(handler);
        // The clock is past the time-out before the search starts.
        while (!handler->isCancelled())
        {
        }
        MoleculeAutomorphismSearch search;
        search.want_canonical_order = true;
        search.mark_invalid_cis_trans = tc.detection;
        bool timedOut = false;
        try
        {
            search.process(mol);
        }
        catch (const MoleculeAutomorphismSearch::TimeoutException&)
        {
            timedOut = true;
        }
        catch (const AutomorphismSearch::TimeoutException&)
        {
            timedOut = true;
        }
        // Finishing normally counts as a failure here: the limit has already passed, so the search
        // must notice it and throw instead of working through the chain.
        EXPECT_TRUE(timedOut);
        EXPECT_TRUE(before == snapshot(mol));
    }
}
