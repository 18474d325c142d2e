// The ring templates of the smart layout: the compiled-in table in search order, each text
// read by the Molfile reader with its counts, elements and bond kinds, and the template
// search on component graphs (crown ether, cyclodecane as "Ring10", cubane, no match).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/buffer_scanner.h"
#include "formats/molfile_loader.h"
#include "layout/molecule_layout.h"
#include "layout/molecule_layout_graph_smart.h"
#include "layout/pattern_layout_finder.h"
#include "layout/smart_template_table.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"
#include "smart_test_component.h"

using namespace velmor;
using layout_test::fromSmiles;

namespace
{
    // One expected table entry. The any_bonds field is a switch and not a count: with 8 the test
    // expects as many any-bonds as the template has bonds, with 0 it expects none. The name must
    // equal the one stored in the template text.
    struct Template
    {
        const char* name;
        int atoms;
        int bonds;
        int oxygens;
        // 0: plain bonds of order 1 and 2, 8: every bond an any-bond.
        int any_bonds;
        int double_bonds;
    };

    // Entry i is compared with table entry i, so the order matters as much as the content. A new
    // template needs a row at the same position here, and the list size of 45 and possibly the
    // first or last name in the thread test change with it.
    const Template TEMPLATES[] = {
        {"12-Crown-4.mol", 12, 12, 4, 0, 0},     {"1293.mol", 7, 8, 0, 0, 1},
        {"13-Crown-4.mol", 13, 13, 4, 0, 0},     {"14-Crown-4.mol", 14, 14, 4, 0, 0},
        {"15-Crown-5.mol", 15, 15, 5, 0, 0},     {"16-Crown-5.mol", 16, 16, 5, 0, 0},
        {"17-Crown-5.mol", 17, 17, 5, 0, 0},     {"18-Crown-6.mol", 18, 18, 6, 0, 0},
        {"20-Crown-6.mol", 20, 20, 6, 0, 0},     {"21-Crown-7.mol", 21, 21, 7, 0, 0},
        {"24-Crown-8.mol", 24, 24, 8, 0, 0},     {"27-Crown-9.mol", 27, 27, 9, 0, 0},
        {"30-Crown-10.mol", 30, 30, 10, 0, 0},   {"adamantane.mol", 10, 12, 0, 0, 0},
        {"aw00196.mol", 7, 8, 0, 0, 0},          {"big-ring-correct.mol", 20, 20, 0, 0, 4},
        {"big_semicube.mol", 10, 12, 0, 0, 0},   {"btb12419.mol", 12, 17, 0, 0, 0},
        {"cd00846.mol", 10, 12, 0, 0, 0},        {"complexring1.mol", 49, 56, 0, 0, 0},
        {"complexring2.mol", 56, 64, 0, 0, 0},   {"complexring3.mol", 42, 48, 0, 0, 0},
        {"complexring4.mol", 80, 104, 0, 0, 0},  {"complexring5.mol", 70, 91, 0, 0, 0},
        {"complexring6.mol", 100, 130, 0, 0, 0}, {"complexring7.mol", 50, 65, 0, 0, 0},
        {"cube.mol", 8, 12, 0, 8, 0},            {"highvalence.mol", 7, 11, 0, 0, 0},
        {"krabe.mol", 9, 10, 0, 0, 0},           {"krabe2.mol", 8, 9, 0, 0, 0},
        {"Ring10", 10, 10, 0, 0, 0},             {"Ring11", 11, 11, 0, 0, 0},
        {"Ring12", 12, 12, 0, 0, 0},             {"Ring13", 13, 13, 0, 0, 0},
        {"Ring14", 14, 14, 0, 0, 0},             {"Ring15", 15, 15, 0, 0, 0},
        {"Ring16", 16, 16, 0, 0, 0},             {"Ring18", 18, 18, 0, 0, 0},
        {"Ring20", 20, 20, 0, 0, 0},             {"Ring21", 21, 21, 0, 0, 0},
        {"s13133.mol", 14, 17, 0, 0, 2},         {"sphere.mol", 60, 90, 0, 8, 0},
        {"sphere2.mol", 80, 210, 0, 0, 0},       {"sphere_mod1.mol", 68, 100, 0, 8, 0},
        {"superstar.mol", 70, 105, 0, 8, 0},
    };

    using Component = layout_test::SmartComponent;

    // Tells whether two atoms without a bond between them lie about the given distance apart in
    // the drawing plane; z is ignored.
    bool hasNonBondedPairAt(Molecule& mol, float distance)
    {
        for (int a = mol.vertexBegin(); a != mol.vertexEnd(); a = mol.vertexNext(a))
            for (int b = mol.vertexNext(a); b != mol.vertexEnd(); b = mol.vertexNext(b))
            {
                // In a drawing with unit bonds each bonded pair would match a distance of 1, so
                // bonded pairs have to be passed over.
                if (mol.findEdgeIndex(a, b) >= 0)
                    continue;
                const Vec3f& p = mol.getAtomXyz(a);
                const Vec3f& q = mol.getAtomXyz(b);
                if (std::fabs(Vec2f::dist(Vec2f(p.x, p.y), Vec2f(q.x, q.y)) - distance) < 0.02f)
                    return true;
            }
        return false;
    }
}

TEST(SmartTemplates, TableHoldsEveryTemplateInSearchOrderAndEachReads)
{
    const int count = (int)(sizeof(TEMPLATES) / sizeof(TEMPLATES[0]));
    // The loop below reads the table up to count, so a different size has to end the test first.
    ASSERT_EQ(smart_templates::count(), count);
    for (int i = 0; i < count; i++)
    {
        const Template& t = TEMPLATES[i];
        QueryMolecule query;
        BufferScanner scanner(smart_templates::text(i));
        MolfileLoader loader(scanner);
        ASSERT_NO_THROW(loader.loadQueryMolecule(query)) << t.name;
        // An empty name array has no text to measure, so strlen is called only when the size is
        // above 0.
        EXPECT_EQ(std::string(query.name.ptr(), query.name.size() > 0 ? strlen(query.name.ptr()) : 0), t.name);
        EXPECT_EQ(query.vertexCount(), t.atoms) << t.name;
        EXPECT_EQ(query.edgeCount(), t.bonds) << t.name;
        int oxygens = 0, carbons = 0;
        for (int a = query.vertexBegin(); a != query.vertexEnd(); a = query.vertexNext(a))
        {
            oxygens += query.getAtomNumber(a) == 8 ? 1 : 0;
            carbons += query.getAtomNumber(a) == 6 ? 1 : 0;
        }
        EXPECT_EQ(oxygens, t.oxygens) << t.name;
        // Together with the oxygen count this rules out a third element: the two sums must use up
        // all atoms.
        EXPECT_EQ(carbons + oxygens, t.atoms) << t.name;
        const std::string text = smart_templates::text(i);
        int any = 0, doubles = 0;
        // The search finds the line break after "V2000", and adding 1 gives the start of the first
        // atom line. Each atom line takes 70 bytes, 69 characters and the line break, so twelve
        // atoms skip 840 bytes to reach the first bond line. The texts must keep this fixed width.
        const size_t bond_block = text.find('\n', text.find("V2000")) + 1 + (size_t)t.atoms * 70;
        for (size_t line = bond_block; line < text.size() && text.compare(line, 6, "M  END") != 0;
             line = text.find('\n', line) + 1)
        {
            // A bond line starts with three fields of three characters: two atom numbers and the
            // order. The order is therefore at offset 6, and stoi skips its leading blanks. "  1
            // 2  1" reads as 1.
            const int order = std::stoi(text.substr(line + 6, 3));
            any += order == 8 ? 1 : 0;
            doubles += order == 2 ? 1 : 0;
        }
        EXPECT_EQ(any, t.any_bonds == 8 ? t.bonds : 0) << t.name;
        EXPECT_EQ(doubles, t.double_bonds) << t.name;
    }
}

TEST(SmartTemplates, ListIsFilledOnceAlsoFromSeveralThreads)
{
    std::vector<const void*> seen(4);
    std::vector<std::thread> threads;
    // Each thread writes only its own element of seen, so no lock is needed. The index k is
    // captured by value because the loop changes it while threads run.
    for (int k = 0; k < 4; k++)
        threads.emplace_back([&seen, k]() { seen[k] = &PatternLayoutFinder::templates(); });
    for (std::thread& t : threads)
        t.join();
    const auto& list = PatternLayoutFinder::templates();
    // Equal addresses show that all callers got the same list object and not copies of it. The
    // joins above make the written pointers visible here.
    for (const void* p : seen)
        EXPECT_EQ(p, &list);
    ASSERT_EQ(list.size(), 45u);
    EXPECT_EQ(std::string(list.front()->query_molecule.name.ptr()), "12-Crown-4.mol");
    EXPECT_EQ(std::string(list.back()->query_molecule.name.ptr()), "superstar.mol");
}

TEST(SmartTemplates, ComponentsAreDrawnFromTheFirstMatchingTemplate)
{
    struct Case
    {
        const char* name;
        const char* smiles;
        bool found;
        // Ring drawings have unit bonds; the cage drawings only a median bond of 1.
        bool unit_bonds;
    };
    // Cyclodecane can only meet "Ring10", the one template with ten atoms and ten bonds. The two
    // refused rings of ten have the same size and differ in a single bond order or element.
    // Cyclohexane has six atoms, while the smallest template has seven.
    const Case cases[] = {
        {"18-crown-6", "C1COCCOCCOCCOCCOCCO1", true, true},
        {"cyclodecane", "C1CCCCCCCCC1", true, true},
        {"cyclodecene: the template's single bonds refuse a double bond", "C1=CCCCCCCCC1", false, false},
        {"aza ring of ten: the carbon query refuses the nitrogen", "C1CCCCNCCCC1", false, false},
        {"cubane: any-bonds match", "C12C3C4C1C5C2C3C45", true, false},
        {"cyclohexane: no template of its size", "C1CCCCC1", false, false},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        fromSmiles(c.smiles, mol);
        Component component(mol);
        EXPECT_EQ(PatternLayoutFinder::tryToFindPattern(component.graph), c.found) << c.name;
        MoleculeLayoutGraphSmart& g = component.graph;
        // The comparison works in both directions: after a match each vertex is marked as drawn,
        // and after a failed search none may be.
        for (int v = g.vertexBegin(); v != g.vertexEnd(); v = g.vertexNext(v))
            EXPECT_EQ(g.getVertexType(v) == LAYOUT_DRAWN, c.found) << c.name;
        if (!c.found)
            continue;
        for (int e = g.edgeBegin(); e != g.edgeEnd(); e = g.edgeNext(e))
            EXPECT_EQ(g.getEdgeType(e), LAYOUT_DRAWN) << c.name;
        EXPECT_EQ(g.firstVertexIdx(), 0) << c.name;
        // The unit_bonds flag is part of the loop condition, so for cubane the loop ends before
        // its first pass.
        for (int e = g.edgeBegin(); e != g.edgeEnd() && c.unit_bonds; e = g.edgeNext(e))
        {
            const Edge& edge = g.getEdge(e);
            EXPECT_NEAR(Vec2f::dist(g.getPos(edge.beg), g.getPos(edge.end)), 1.0f, 0.01f) << c.name;
        }
    }
}

TEST(SmartTemplates, CrownEtherTemplateAtomZeroLandsAtTheOrigin)
{
    Molecule mol;
    // This is the crown ether of the cases above, written from an oxygen so that vertex 0 is an
    // oxygen and not a carbon.
    fromSmiles("O1CCOCCOCCOCCOCCOCC1", mol);
    Component component(mol);
    ASSERT_TRUE(PatternLayoutFinder::tryToFindPattern(component.graph));
    const Vec2f& p = component.graph.getPos(0);
    EXPECT_NEAR(p.x, 0.0f, 1e-6);
    EXPECT_NEAR(p.y, 0.0f, 1e-6);
}

TEST(SmartTemplates, CyclodecaneIsDrawnAsTheOutlineOfTwoFusedHexagons)
{
    Molecule mol;
    fromSmiles("C1CCCCCCCCC1", mol);
    // The second argument selects the smart layout; with false, as below, the same ring is drawn
    // without its template.
    MoleculeLayout layout(mol, true);
    layout.make();
    // The two atoms where the naphthalene's central bond would be are one bond apart; a
    // regular decagon has no such pair.
    EXPECT_TRUE(hasNonBondedPairAt(mol, 1.0f));

    // make() writes the coordinates into the molecule it was given, so the second drawing gets its
    // own molecule.
    Molecule decane;
    fromSmiles("C1CCCCCCCCC1", decane);
    MoleculeLayout simple(decane, false);
    simple.make();
    // In a regular decagon with unit sides the closest atoms without a bond are second neighbours,
    // about 1.90 apart, well outside the tolerance of 0.02.
    EXPECT_FALSE(hasNonBondedPairAt(decane, 1.0f));
}
