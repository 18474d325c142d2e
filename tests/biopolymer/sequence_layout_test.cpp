/*
 * Tests how template atoms are sorted into rows of a sequence and how a grid of rows and columns
 * becomes coordinates. A small chain builder turns named monomers and links into a molecule, runs
 * the extraction and returns the rows as text, so most cases compare one string. Extraction also
 * fills the map of directions, which is checked on its own. Placement is tested apart from
 * extraction, with hand-made grids on plain atoms.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "base/vec3f.h"
#include "molecule/sequence_layout.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    // The name serves as template name, as key for links and as text in the rows, so it has to be
    // unique within a chain: a repeated name would lead links to the later atom only.
    struct Monomer
    {
        const char* name;
        const char* monomerClass;
    };

    // A bond between two monomers through the named points; toPoint null: the second
    // monomer has no point towards the first.
    struct Link
    {
        const char* from;
        const char* fromPoint;
        const char* to;
        const char* toPoint;
    };

    // Template atoms in the order given, named so that rows read as names.
    class Chain
    {
    public:
        // Atoms are added before links, so links may name monomers in any order. An unknown name
        // makes at() throw instead of quietly creating an entry for atom 0.
        Chain(const std::vector<Monomer>& monomers, const std::vector<Link>& links)
        {
            for (const Monomer& m : monomers)
            {
                const int atom = mol.addTemplateAtom(m.name);
                mol.setTemplateAtomClass(atom, m.monomerClass);
                _atoms[m.name] = atom;
            }
            for (const Link& link : links)
            {
                const int a = _atoms.at(link.from);
                const int b = _atoms.at(link.to);
                mol.addBond(a, b, 1);
                // Each end of a bond has its own attachment name, set from that atom's side. The
                // names decide the rows: Br on one monomer and Al on the next make the second
                // follow the first.
                mol.setTemplateAtomAttachmentOrder(a, b, link.fromPoint);
                if (link.toPoint != nullptr)
                    mol.setTemplateAtomAttachmentOrder(b, a, link.toPoint);
            }
        }

        int atom(const char* name) const
        {
            return _atoms.at(name);
        }

        // "[Ala Gly Ser] [Tyr]": the rows of the layout by monomer name.
        std::string rows()
        {
            SequenceLayout layout(mol);
            // Starts with a row that is not empty, to show that extraction replaces old content.
            // If 99 were kept, it would turn up as an atom number the molecule does not have.
            std::vector<std::deque<int>> result = {{99}};
            layout.sequenceExtract(result);
            std::string text;
            for (const std::deque<int>& row : result)
            {
                std::string line;
                for (int atom : row)
                    line += (line.empty() ? "" : " ") + std::string(mol.getTemplateAtom(atom));
                // A row without monomers still prints as "[]", which keeps it distinct from having
                // no rows at all, printed as "".
                text += (text.empty() ? "[" : " [") + line + "]";
            }
            return text;
        }

        // Public because some tests add plain atoms, further attachment names or coordinates after
        // the chain is built.
        Molecule mol;

    private:
        std::map<std::string, int> _atoms;
    };
}

TEST(SequenceLayoutTest, PeptideChainIsOneRowInAnyAtomOrder)
{
    std::vector<Monomer> monomers = {{"Ala", "AA"}, {"Gly", "AA"}, {"Ser", "AA"}};
    const std::vector<Link> links = {{"Ala", "Br", "Gly", "Al"}, {"Gly", "Br", "Ser", "Al"}};
    // next_permutation visits every order only when it starts from the sorted one; three monomers
    // give 3! = 6 chains. Names are compared as strings, since comparing the char pointers would
    // order them by address.
    std::sort(monomers.begin(), monomers.end(),
              [](const Monomer& a, const Monomer& b) { return std::string(a.name) < b.name; });
    do
    {
        Chain chain(monomers, links);
        EXPECT_EQ("[Ala Gly Ser]", chain.rows()) << "first atom " << monomers[0].name << ", then " << monomers[1].name;
    } while (std::next_permutation(monomers.begin(), monomers.end(),
                                   [](const Monomer& a, const Monomer& b) { return std::string(a.name) < b.name; }));
}

TEST(SequenceLayoutTest, SortsMonomersIntoRows)
{
    struct Case
    {
        const char* what;
        std::vector<Monomer> monomers;
        std::vector<Link> links;
        const char* rows;
    };
    // Atom numbers follow the monomer lists, so the lists decide where a row starts. In the first
    // cross-link case Cys1 is atom 0, yet Gly stands before it, because Cys1 reaches Gly through
    // Al and the row also grows to the left. In the two-chain case Gly is atom 0, which puts [Ala
    // Gly] first although Ala is atom 2.
    const Case cases[] = {
        {"no template atoms", {}, {}, ""},
        {"one monomer", {{"Ala", "AA"}}, {}, "[Ala]"},
        {"a cross-link through Cx starts a row once the main chain is complete",
         {{"Cys1", "AA"}, {"Cys2", "AA"}, {"Ala", "AA"}, {"Gly", "AA"}},
         {{"Cys1", "Br", "Ala", "Al"}, {"Cys1", "Cx", "Cys2", "Cx"}, {"Gly", "Br", "Cys1", "Al"}},
         "[Gly Cys1 Ala] [Cys2]"},
        {"the side chain's own chain grows in its row",
         {{"Lys", "AA"}, {"Ala", "AA"}, {"Gly", "AA"}, {"Ser", "AA"}},
         {{"Lys", "Br", "Ala", "Al"}, {"Lys", "Cx", "Gly", "Al"}, {"Gly", "Br", "Ser", "Al"}},
         "[Lys Ala] [Gly Ser]"},
        {"an RNA chain alternates sugars and phosphates; bases are in no row",
         {{"R1", "SUGAR"}, {"A", "BASE"}, {"P1", "PHOSPHATE"}, {"R2", "SUGAR"}, {"C", "BASE"}},
         {{"R1", "Cx", "A", "Al"}, {"R1", "Br", "P1", "Al"}, {"P1", "Br", "R2", "Al"}, {"R2", "Cx", "C", "Al"}},
         "[R1 P1 R2]"},
        {"a base alone leaves an empty row", {{"A", "BASE"}}, {}, "[]"},
        {"an amino acid joined to a sugar: the sugar begins a new row",
         {{"Ala", "AA"}, {"R", "SUGAR"}},
         {{"Ala", "Br", "R", "Al"}},
         "[Ala] [R]"},
        {"a chemical monomer on a peptide begins a new row",
         {{"Ala", "AA"}, {"Gly", "AA"}, {"Peg", "CHEM"}},
         {{"Ala", "Br", "Gly", "Al"}, {"Gly", "Br", "Peg", "Al"}},
         "[Ala Gly] [Peg]"},
        {"nucleotide classes chain with sugars and phosphates",
         {{"N1", "RNA"}, {"P", "PHOSPHATE"}, {"N2", "MODRNA"}},
         {{"N1", "Br", "P", "Al"}, {"P", "Br", "N2", "Al"}},
         "[N1 P N2]"},
        {"two disconnected chains: the one holding the smallest index first",
         {{"Gly", "AA"}, {"Tyr", "AA"}, {"Ala", "AA"}, {"Ser", "AA"}},
         {{"Ala", "Br", "Gly", "Al"}, {"Tyr", "Br", "Ser", "Al"}},
         "[Ala Gly] [Tyr Ser]"},
        {"a link that comes back through a branch point is a branch",
         {{"Ala", "AA"}, {"Gly", "AA"}},
         {{"Ala", "Br", "Gly", "Qx"}},
         "[Ala] [Gly]"},
        {"a link without a way back is a branch",
         {{"Ala", "AA"}, {"Gly", "AA"}},
         {{"Ala", "Br", "Gly", nullptr}},
         "[Ala] [Gly]"},
        {"a linker is in no row but its neighbours are reached through it",
         {{"Ala", "AA"}, {"L", "LINKER"}, {"Gly", "AA"}},
         {{"Ala", "Br", "L", "Al"}, {"L", "Br", "Gly", "Al"}},
         "[Ala] [Gly]"},
    };
    for (const Case& c : cases)
    {
        Chain chain(c.monomers, c.links);
        EXPECT_EQ(c.rows, chain.rows()) << c.what;
    }
}

TEST(SequenceLayoutTest, IgnoresPlainAtomsAndPointsToThem)
{
    Chain chain({{"Ala", "AA"}, {"Gly", "AA"}}, {{"Ala", "Br", "Gly", "Al"}});
    const int carbon = chain.mol.addAtom(6);
    chain.mol.addBond(chain.atom("Gly"), carbon, 1);
    // Br is the name that would continue the row to the right. Only the fact that the carbon is
    // not a template atom keeps it out.
    chain.mol.setTemplateAtomAttachmentOrder(chain.atom("Gly"), carbon, "Br");
    EXPECT_EQ("[Ala Gly]", chain.rows());
}

// Branches of equal direction leave the queue in the heap's order, not in the order they
// were found: four side chains on A0..A3 come out as B0, B2, B1, B3.
TEST(SequenceLayoutTest, BranchesOfEqualDirectionFollowTheHeapOrder)
{
    Chain chain({{"A0", "AA"},
                 {"A1", "AA"},
                 {"A2", "AA"},
                 {"A3", "AA"},
                 {"B0", "AA"},
                 {"B1", "AA"},
                 {"B2", "AA"},
                 {"B3", "AA"}},
                {{"A0", "Br", "A1", "Al"},
                 {"A1", "Br", "A2", "Al"},
                 {"A2", "Br", "A3", "Al"},
                 {"A0", "Cx", "B0", "Al"},
                 {"A1", "Cx", "B1", "Al"},
                 {"A2", "Cx", "B2", "Al"},
                 {"A3", "Cx", "B3", "Al"}});
    // The text depends on how the queue treats equal entries. Another queue with the same
    // priorities may give a different order here and still sort every other case correctly.
    EXPECT_EQ("[A0 A1 A2 A3] [B0] [B2] [B1] [B3]", chain.rows());
}

TEST(SequenceLayoutTest, DirectionsMapKeepsTheFirstNeighbourOfEachDirection)
{
    // Directions are numbered from the first letter of the name: A is 0, B is 1, C is 2, D is 3.
    Chain chain({{"Ala", "AA"}, {"Gly", "AA"}, {"Ser", "AA"}},
                {{"Ala", "Br", "Gly", "Al"}, {"Gly", "Br", "Ser", "Al"}, {"Ala", "Cx", "Ser", "Dx"}});
    // This second name for the same neighbour also gives direction 1, which Gly already holds for
    // Ala. Gly must stay, while Ser keeps direction 2 from Cx.
    chain.mol.setTemplateAtomAttachmentOrder(chain.atom("Ala"), chain.atom("Ser"), "Brx");
    // A lower-case name gives a direction of 32 and more; an empty name none.
    chain.mol.setTemplateAtomAttachmentOrder(chain.atom("Gly"), chain.atom("Ser"), "bx");
    chain.mol.setTemplateAtomAttachmentOrder(chain.atom("Gly"), chain.atom("Ala"), "");
    SequenceLayout layout(chain.mol);
    // The map is filled by sequenceExtract, so it has to be read after that call.
    EXPECT_TRUE(layout.directionsMap().empty());
    std::vector<std::deque<int>> rows;
    layout.sequenceExtract(rows);
    const std::vector<std::map<int, int>>& directions = layout.directionsMap();
    ASSERT_EQ(3u, directions.size());
    const int ala = chain.atom("Ala");
    const int gly = chain.atom("Gly");
    const int ser = chain.atom("Ser");
    EXPECT_EQ((std::map<int, int>{{1, gly}, {2, ser}}), directions[ala]);
    // Lower-case b is 98 and A is 65, so "bx" gives 33. Ser therefore appears twice, under 1 and
    // 33, and the empty name adds nothing beside the 0 for Ala.
    EXPECT_EQ((std::map<int, int>{{0, ala}, {1, ser}, {33, ser}}), directions[gly]);
    EXPECT_EQ((std::map<int, int>{{0, gly}, {3, ala}}), directions[ser]);

    Molecule empty;
    SequenceLayout none(empty);
    // The vector still holds the rows of the first molecule, so this also shows that an empty
    // molecule clears it.
    none.sequenceExtract(rows);
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(none.directionsMap().empty());
}

TEST(SequenceLayoutTest, PlacesTheGridOnTheLattice)
{
    struct Case
    {
        // Outer key is the row, inner key the column, and the value is the atom number.
        std::map<int, std::map<int, int>> grid;
        // Per atom 0..3: the expected (x, y); atoms outside the grid stay at (9, 9).
        std::vector<std::pair<float, float>> positions;
    };
    // The origin is the first row and the first column found, with a step of 1.5 and rows going
    // down. In the third case row -2 and column 4 are the origin: atom 3 in column 7 gets x = 3 *
    // 1.5 = 4.5, and atom 0 at row 3, column 2 gets (-2 * 1.5, -5 * 1.5) = (-3, -7.5).
    const Case cases[] = {
        {{{0, {{0, 0}, {1, 1}}}, {1, {{0, 2}}}}, {{0, 0}, {1.5f, 0}, {0, -1.5f}, {9, 9}}},
        {{{5, {{3, 0}}}}, {{0, 0}, {9, 9}, {9, 9}, {9, 9}}},
        {{{-2, {{4, 1}, {7, 3}}}, {3, {{2, 0}}}}, {{-3, -7.5f}, {0, 0}, {9, 9}, {4.5f, 0}}},
        {{}, {{9, 9}, {9, 9}, {9, 9}, {9, 9}}},
        // An empty first row: the next row gives the first column.
        {{{0, {}}, {1, {{2, 0}, {3, 1}}}}, {{0, -1.5f}, {1.5f, -1.5f}, {9, 9}, {9, 9}}},
        // Numbers that name no atom are passed over.
        {{{0, {{0, 2}, {1, 42}, {2, -1}}}}, {{9, 9}, {9, 9}, {0, 0}, {9, 9}}},
    };
    for (size_t k = 0; k < sizeof(cases) / sizeof(cases[0]); k++)
    {
        const Case& c = cases[k];
        Molecule mol;
        // All atoms start at z = 1, so a placed atom can be told from an untouched one by z as
        // well.
        for (int i = 0; i < 4; i++)
            mol.setAtomXyz(mol.addAtom(6), Vec3f(9, 9, 1));
        SequenceLayout layout(mol);
        std::map<int, std::map<int, int>> grid = c.grid;
        layout.calculateCoordinates(grid);
        for (int i = 0; i < 4; i++)
        {
            const Vec3f& xyz = mol.getAtomXyz(i);
            EXPECT_FLOAT_EQ(c.positions[i].first, xyz.x) << "case " << k << " atom " << i;
            EXPECT_FLOAT_EQ(c.positions[i].second, xyz.y) << "case " << k << " atom " << i;
            // An expected x of 9 means that the atom is not in the grid and must keep z = 1; a
            // placed atom must be moved to z = 0. No placed atom may therefore be expected at x =
            // 9.
            EXPECT_FLOAT_EQ(c.positions[i].first == 9 ? 1.0f : 0.0f, xyz.z) << "case " << k << " atom " << i;
        }
    }
}

TEST(SequenceLayoutTest, MakeOnANewLayoutMovesNothing)
{
    Chain chain({{"Ala", "AA"}, {"Gly", "AA"}}, {{"Ala", "Br", "Gly", "Al"}});
    chain.mol.setAtomXyz(0, Vec3f(3, 4, 5));
    chain.mol.setAtomXyz(1, Vec3f(-1, 2, 0));
    SequenceLayout layout(chain.mol);
    // Called without an extraction before it. The z of 5 would become 0 if the atom were placed on
    // the lattice.
    layout.make();
    EXPECT_FLOAT_EQ(3, chain.mol.getAtomXyz(0).x);
    EXPECT_FLOAT_EQ(5, chain.mol.getAtomXyz(0).z);
    EXPECT_FLOAT_EQ(-1, chain.mol.getAtomXyz(1).x);
    EXPECT_FLOAT_EQ(2, chain.mol.getAtomXyz(1).y);
}
