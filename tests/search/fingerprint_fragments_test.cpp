// Which fragments set which kinds of bits: ring and tree sizes for the sim part, the
// fragment hash against the graph layer's subgraph hash, hydrogens left out, and the
// cancellation poll once per fragment.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/cancellation_handler.h"
#include "fingerprint_test_support.h"
#include "graph/subgraph_hash.h"
#include "molecule/aromaticity_options.h"
#include "../base/test_data.h"

using namespace velmor;
using namespace fingerprint_test_support;

namespace
{
    // One call of the fragment observer, reduced to sizes and switches. The two counts are enough
    // to tell a ring from a tree later, so the atom and bond lists themselves are not kept.
    struct Seen
    {
        int vertices;
        int edges;
        bool atoms;
        bool bonds;
    };

    // Runs the builder with an observer that adds one record per call. The same fragment can
    // appear several times, once for each setting of the atom and bond code switches, so the
    // length of the result is not a number of fragments.
    std::vector<Seen> variantsOf(BaseMolecule& mol, const MoleculeFingerprintParameters& p, const char* type)
    {
        std::vector<Seen> seen;
        MoleculeFingerprintBuilder builder(mol, p);
        builder.parseFingerprintType(type, false);
        builder.cb_fragment = [&seen](BaseMolecule&, const Array<int>& v, const Array<int>& e, bool atoms, bool bonds,
                                      unsigned) { seen.push_back({v.size(), e.size(), atoms, bonds}); };
        builder.process();
        return seen;
    }

    // Tells the two shapes apart by counting: a connected fragment with as many bonds as atoms
    // holds exactly one cycle, while a tree has one bond fewer. Six atoms with six bonds is a
    // ring, six atoms with five bonds a chain. The result is 0 when no fragment of the wanted
    // shape was reported.
    int largestFragment(const std::vector<Seen>& seen, bool ring)
    {
        int largest = 0;
        for (const Seen& s : seen)
            if ((s.vertices == s.edges) == ring && s.vertices > largest)
                largest = s.vertices;
        return largest;
    }

    // Counts down polls and then reports cancellation.
    class CountdownHandler : public CancellationHandler
    {
    public:
        explicit CountdownHandler(int polls) : _polls(polls)
        {
        }
        bool isCancelled() override
        {
            polled++;
            // The decrement comes before the test, so a start value of 5 lets five polls pass (4
            // down to 0) and the sixth, at -1, cancels. A start value of 0 cancels on the first
            // poll.
            return --_polls < 0;
        }
        const char* cancelledRequestMessage() override
        {
            return "stopped by test";
        }
        // Counts the polls made, including one that cancels, independently of the remaining
        // allowance in _polls.
        int polled = 0;

    private:
        int _polls;
    };
}

TEST(FingerprintFragments, SimBitsComeFromSmallRingsAndTrees)
{
    struct Case
    {
        const char* smiles;
        bool ring;
        int largestSim; // largest fragment that sets sim bits (ord and sim both off: none)
        int largestOrd;
    };
    // Rings and trees have separate limits. The ord part takes rings up to 8 atoms and trees up to
    // 7, so cyclononane reports no ring at all and gives 0, while nonane still gives its pieces of
    // 7 atoms.
    const Case cases[] = {
        {"C1CCCCC1", true, 6, 6},
        {"C1CCCCCC1", true, 0, 7},
        {"C1CCCCCCC1", true, 0, 8},
        {"C1CCCCCCCC1", true, 0, 0},
        {"CCCCC", false, 5, 5},
        {"CCCCCC", false, 5, 6},
        {"CCCCCCCCC", false, 5, 7},
    };
    for (const Case& c : cases)
    {
        auto mol = molecule(c.smiles);
        // The sizes follow the ext switch in the order ord, any, tau, sim; a size of 0 leaves that
        // part out.
        const MoleculeFingerprintParameters simOnly = parameters(false, 0, 0, 0, 4);
        const MoleculeFingerprintParameters ordOnly = parameters(false, 4, 0, 0, 0);
        // With only the sim part wanted the sizes stop at 6 ring atoms and 5 tree atoms.
        EXPECT_EQ(largestFragment(variantsOf(*mol, simOnly, "sim"), c.ring), c.largestSim) << c.smiles;
        // Asking for "full" must not raise the limits: with ord, any and tau sized 0, the larger
        // fragments would have no part to go to.
        EXPECT_EQ(largestFragment(variantsOf(*mol, simOnly, "full"), c.ring), c.largestSim) << c.smiles;
        EXPECT_EQ(largestFragment(variantsOf(*mol, ordOnly, "sub"), c.ring), c.largestOrd) << c.smiles;
    }
}

TEST(FingerprintFragments, ASecondRunGivesTheSameBits)
{
    // The ord tally and the recent seeds belong to one run: kept, they doubled the ord counts
    // and left out bits of the cleared parts.
    const char* smiles[] = {"c1ccccc1CC(=O)O", "CC(C)(C)c1ccc(O)cc1", "C1CC2CCC1CC2"};
    const MoleculeFingerprintParameters p = parameters(true, 25, 15, 10, 8);
    for (const char* text : smiles)
    {
        auto mol = molecule(text);
        AromaticityOptions options;
        mol->aromatize(options);
        MoleculeFingerprintBuilder builder(*mol, p);
        builder.process();
        // Kept as text before the second run, because get() gives access to the builder's own
        // bytes and process() writes them again.
        const std::string first = hex(builder.get(), p.fingerprintSize());
        builder.process();
        EXPECT_EQ(hex(builder.get(), p.fingerprintSize()), first) << text;
    }
}

TEST(FingerprintFragments, HydrogensTakePartInNoFragment)
{
    struct Case
    {
        const char* plain;
        const char* explicitH;
    };
    const Case cases[] = {
        {"C", "[H]C([H])([H])[H]"},
        {"CO", "[H]OC([H])([H])[H]"},
        {"c1ccccc1", "[H]c1c([H])c([H])c([H])c([H])c1[H]"},
    };
    // If hydrogens counted as atoms, the explicit methane would add H atoms and C-H pairs to its
    // fragments, and its bits would differ from those of the plain form, which has a single
    // carbon.
    const MoleculeFingerprintParameters p = parameters(false, 4, 2, 2, 2);
    for (const Case& c : cases)
    {
        auto plain = molecule(c.plain);
        auto withH = molecule(c.explicitH);
        MoleculeFingerprintBuilder a(*plain, p);
        a.parseFingerprintType("sub", false);
        a.process();
        MoleculeFingerprintBuilder b(*withH, p);
        b.parseFingerprintType("sub", false);
        b.process();
        EXPECT_EQ(hex(a.get(), p.fingerprintSize()), hex(b.get(), p.fingerprintSize())) << c.plain;
    }
}

TEST(FingerprintFragments, FragmentHashesEqualTheSubgraphHash)
{
    // Every fragment hash the builder reports, checked against the graph layer's hash over
    // the same codes, for molecules of the NCI set (plain and aromatized).
    std::ifstream in(std::string(testData("")) + "/nci-5k.smi");
    ASSERT_TRUE(in.good());
    std::string line;
    int checked = 0;
    for (int index = 0; std::getline(in, line) && index < 300; index++)
    {
        if (index % 10 != 0)
            continue;
        for (bool aromatize : {false, true})
        {
            std::unique_ptr<Molecule> mol;
            try
            {
                mol = molecule(line.substr(0, line.find('\t')));
                if (aromatize)
                {
                    AromaticityOptions options;
                    mol->aromatize(options);
                }
            }
            catch (const Exception&)
            {
                // A line that cannot be read or aromatized is passed over; the count at the end
                // keeps the test from passing when too much was skipped.
                continue;
            }
            Array<int> atomCodes, zeroAtoms, bondCodes, zeroBonds;
            // The arrays are indexed by atom and bond index, so they reach to vertexEnd() and
            // edgeEnd() rather than to the counts. They are filled after aromatizing, since that
            // changes the bonds the codes are taken from.
            atomCodes.expandFill(mol->vertexEnd(), 0);
            zeroAtoms.expandFill(mol->vertexEnd(), 0);
            bondCodes.expandFill(mol->edgeEnd(), 0);
            zeroBonds.expandFill(mol->edgeEnd(), 0);
            for (int a = mol->vertexBegin(); a != mol->vertexEnd(); a = mol->vertexNext(a))
                atomCodes[a] = mol->atomCode(a);
            for (int b = mol->edgeBegin(); b != mol->edgeEnd(); b = mol->edgeNext(b))
                bondCodes[b] = mol->bondCode(b);
            SubgraphHash reference(*mol);

            const MoleculeFingerprintParameters p = parameters(false, 4, 4, 0, 4);
            MoleculeFingerprintBuilder builder(*mol, p);
            builder.cb_fragment = [&](BaseMolecule&, const Array<int>& v, const Array<int>& e, bool atoms, bool bonds,
                                      unsigned hash) {
                // A switch that is off is imitated by giving all atoms or bonds the same code, 0,
                // so that only the shape of the fragment enters the hash.
                reference.vertex_codes = atoms ? &atomCodes : &zeroAtoms;
                reference.edge_codes = bonds ? &bondCodes : &zeroBonds;
                // Half the number of bonds, rounded up: 0 for a single atom, 1 for one bond, 3 for
                // five or six bonds. It depends on the fragment, so it is set again before each
                // getHash call.
                reference.max_iterations = (e.size() + 1) / 2;
                EXPECT_EQ(hash, reference.getHash(v, e));
                checked++;
            };
            builder.process();
        }
    }
    // The comparisons sit inside the observer, so without this a run that reported no fragments
    // would pass.
    EXPECT_GT(checked, 1000);
}

TEST(FingerprintFragments, CancellationIsPolledOncePerFragment)
{
    struct Case
    {
        int polls;
        bool cancelled;
    };
    // Propane: three atoms, two pairs and the three-atom chain are six fragments.
    const Case cases[] = {{0, true}, {5, true}, {6, false}, {100, false}};
    for (const Case& c : cases)
    {
        auto mol = molecule("CCC");
        auto handler = std::make_shared<CountdownHandler>(c.polls);
        const MoleculeFingerprintParameters p = parameters(false, 1, 1, 0, 1);
        // Held by pointer because the builder has to be constructed inside the handler's scope and
        // used after that scope has closed.
        std::unique_ptr<MoleculeFingerprintBuilder> builder;
        {
            ScopedCancellationHandler scope(handler);
            builder = std::make_unique<MoleculeFingerprintBuilder>(*mol, p);
        }
        // The handler taken at construction is polled even though the thread's slot is empty now.
        std::string message;
        try
        {
            builder->process();
        }
        catch (const Exception& e)
        {
            message = e.message();
        }
        // With 5 allowed polls the sixth fragment's poll stops the run; with 6 the run finishes,
        // having polled exactly six times.
        if (c.cancelled)
            EXPECT_EQ(message, "fingerprint builder: Fingerprint calculation has been cancelled: stopped by test")
                << c.polls;
        else
        {
            EXPECT_EQ(message, "") << c.polls;
            EXPECT_EQ(handler->polled, 6);
        }
    }
}
