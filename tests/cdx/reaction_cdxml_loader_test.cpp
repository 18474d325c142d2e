// ReactionCdxmlLoader: the sides that the reaction steps give each element, intermediates
// between steps, conditions above arrows, bracketed groups applied once, and the errors.
#include <gtest/gtest.h>

#include "cdx_drawings.h"
#include "cdx_loader_support.h"
#include "molecule/meta_object.h"
#include "molecule/sgroup.h"
#include "reaction/query_reaction.h"

using namespace velmor;
using namespace cdx_test;

namespace
{
    // Fragments 10, 20, 30 and 40: C, CC, CCC and CCCC.
    std::string fragments()
    {
        // Ids follow from k, so tests can name atoms directly: fragment 30 holds nodes 31, 32 and
        // 33 and bonds 36 and 37. Fragments, nodes and bonds therefore never share an id within a
        // page.
        std::string out;
        for (int k = 1; k <= 4; k++)
        {
            out += "<fragment id=\"" + std::to_string(k * 10) + "\">";
            // Nodes of one chain stand 30 apart in x, and each chain has its own row, 60 below the
            // previous one, so no two atoms coincide.
            for (int i = 1; i <= k; i++)
                out += "<n id=\"" + std::to_string(k * 10 + i) + "\" p=\"" + std::to_string(30 * i) + " " +
                       std::to_string(60 * k) + "\"/>";
            // A chain of k nodes has k - 1 bonds, each from node i to node i + 1. For k = 1 the
            // loop does not run and fragment 10 stays a lone carbon.
            for (int i = 1; i < k; i++)
                out += "<b id=\"" + std::to_string(k * 10 + 5 + i) + "\" B=\"" + std::to_string(k * 10 + i) +
                       "\" E=\"" + std::to_string(k * 10 + i + 1) + "\"/>";
            out += "</fragment>";
        }
        return out;
    }

    // Both arguments are lists of object ids separated by spaces, as in "10 77". The step id is 90
    // in each call, even when a case joins several steps, and the error messages below cite that
    // number.
    std::string step(const char* reactants, const char* products)
    {
        return std::string("<step id=\"90\" ReactionStepReactants=\"") + reactants + "\" ReactionStepProducts=\"" +
               products + "\"/>";
    }
}

TEST(ReactionCdxmlLoader, StepsGiveEachElementItsSide)
{
    struct Case
    {
        const char* name;
        std::string steps;
        const char* reactants;
        const char* products;
        const char* intermediates;
        // Counts the fragments that no step names. All four are drawn in every case, so "one step"
        // with 10 and 20 leaves 30 and 40, which makes 2.
        int undefined;
    };
    // A fragment that is a product of one step and a reactant of another becomes an intermediate,
    // whichever step comes first in the scheme. One used twice on the same side, such as 20 in "B
    // to C and B to D", is listed once. The unknown id 77 is skipped without an error and changes
    // no count.
    const Case cases[] = {
        {"one step", step("10", "20"), "C", "CC", "", 2},
        {"A to B, then B to C", step("10", "20") + step("20", "30"), "C", "CCC", "CC", 1},
        {"B to C and B to D", step("20", "30") + step("20", "40"), "CC", "CCC.CCCC", "", 1},
        {"intermediate named again as a reactant", step("10", "20") + step("20", "30") + step("20", "40"), "C",
         "CCC.CCCC", "CC", 0},
        {"product of a later step used earlier", step("20", "30") + step("10", "20"), "C", "CCC", "CC", 1},
        {"unknown id", step("10 77", "20"), "C", "CC", "", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reaction reaction;
        loadReaction(cdxmlPage(fragments() + "<scheme id=\"80\">" + c.steps + "</scheme>"), false, reaction);
        // The begin and next methods come in as member pointers, so one walk serves all three
        // sides. Molecules are joined with dots in the order of the walk, and a side without
        // molecules gives an empty string, which the cases use for "none".
        auto side = [&](int (BaseReaction::*begin)(), int (BaseReaction::*next)(int)) {
            std::string out;
            for (int i = (reaction.*begin)(); i != reaction.sideEnd(); i = (reaction.*next)(i))
                out += (out.empty() ? "" : ".") + cansmiles(reaction.getMolecule(i));
            return out;
        };
        EXPECT_EQ(side(&BaseReaction::reactantBegin, &BaseReaction::reactantNext), c.reactants);
        EXPECT_EQ(side(&BaseReaction::productBegin, &BaseReaction::productNext), c.products);
        EXPECT_EQ(side(&BaseReaction::intermediateBegin, &BaseReaction::intermediateNext), c.intermediates);
        EXPECT_EQ(reaction.undefinedCount(), c.undefined);
    }
}

TEST(ReactionCdxmlLoader, TheReactionDrawingReadsTheSameFromBothEncodings)
{
    // The binary pass builds its document in memory and the text pass reads the data file. Both
    // must meet the same expectations, so a change to one drawing has to be repeated in the other.
    for (bool binary : {false, true})
    {
        SCOPED_TRACE(binary);
        Reaction reaction;
        loadReaction(binary ? reactionDrawing().document() : readDataFile("reaction.cdxml"), binary, reaction);
        EXPECT_EQ(rsmiles(reaction), "C=O>>CO");
        EXPECT_EQ(reaction.meta().getMetaCount(ReactionArrowObject::CID), 1);
        // The text above the arrow is a condition.
        EXPECT_EQ(reaction.specialConditionsCount(), 1);
        // Being a condition does not remove a text from the drawing: the meta objects still hold
        // one text object beside the arrow.
        EXPECT_EQ(reaction.meta().getMetaCount(SimpleTextObject::CID), 1);
    }
}

TEST(ReactionCdxmlLoader, AppliesEachBracketedGroupOnce)
{
    // The group encloses only atom 12, the middle of the chain 11-12-13. Its two brackets cut
    // bonds 14 and 15, and both name 12 as the inner atom, which ties the group to fragment 10.
    // Fragment 20 gives the reaction a second molecule, so the count below also shows that loading
    // several molecules does not repeat the group.
    const std::string page = "<fragment id=\"10\"><n id=\"11\" p=\"0 0\"/><n id=\"12\" p=\"30 0\"/><n id=\"13\" p=\"60 0\"/>"
                             "<b id=\"14\" B=\"11\" E=\"12\"/><b id=\"15\" B=\"12\" E=\"13\"/></fragment>"
                             "<fragment id=\"20\"><n id=\"21\" p=\"0 60\"/></fragment>"
                             "<bracketedgroup id=\"30\" BracketUsage=\"SRU\" BracketedObjectIDs=\"12\" SRULabel=\"n\">"
                             "<bracketattachment id=\"31\"><crossingbond id=\"32\" BondID=\"14\" InnerAtomID=\"12\"/>"
                             "</bracketattachment><bracketattachment id=\"33\">"
                             "<crossingbond id=\"34\" BondID=\"15\" InnerAtomID=\"12\"/></bracketattachment>"
                             "</bracketedgroup><scheme id=\"80\">" +
                             step("10", "20") + "</scheme>";
    Reaction reaction;
    loadReaction(cdxmlPage(page), false, reaction);
    // Fragment 10 is the only reactant of the step, so the first reactant is the molecule that
    // carries the group.
    BaseMolecule& reactant = reaction.getBaseMolecule(reaction.reactantBegin());
    EXPECT_EQ(reactant.sgroups.getSGroupCount(SGroup::SG_TYPE_SRU), 1);
}

TEST(ReactionCdxmlLoader, RefusesWithItsMessages)
{
    struct Case
    {
        const char* name;
        std::string page;
        const char* message;
    };
    // Object 5 is a text and not a fragment, so a step that names it finds no atoms, and the
    // message tells which side it was on. The bracket errors cite the attachment, 51, and neither
    // the group 50 nor the crossing bond 52. In contrast to an unknown number, an id that is not a
    // number at all stops the load, and the message gives the step, the attribute and the text.
    const Case cases[] = {
        {"empty reactant", "<t id=\"5\" p=\"0 0\"><s>A</s></t>" + fragments() + "<scheme id=\"80\">" + step("5", "20") +
                               "</scheme>",
         "reaction CDXML loader: Empty reactant: 5"},
        {"empty product", "<t id=\"5\" p=\"0 0\"><s>A</s></t>" + fragments() + "<scheme id=\"80\">" + step("10", "5") +
                              "</scheme>",
         "reaction CDXML loader: Empty product: 5"},
        {"crossing bond without atom or bond",
         fragments() + "<bracketedgroup id=\"50\"><bracketattachment id=\"51\"><crossingbond id=\"52\"/>"
                       "</bracketattachment></bracketedgroup>",
         "reaction CDXML loader: No atoms or bonds within the bracket 51"},
        {"crossing bond into no molecule",
         fragments() + "<bracketedgroup id=\"50\"><bracketattachment id=\"51\"><crossingbond id=\"52\" "
                       "InnerAtomID=\"11\"/></bracketattachment></bracketedgroup>",
         "reaction CDXML loader: Couldn't find the molecule with atoms matching the bracket 51"},
        {"step id that is not a number", fragments() + "<scheme id=\"80\">" + step("x", "20") + "</scheme>",
         "reaction CDXML loader: step 90, ReactionStepReactants: 'x' is not an object id"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reaction reaction;
        // Messages are compared whole, prefix included, so rewording one in the loader means
        // changing its row here.
        EXPECT_EQ(failureOf([&] { loadReaction(cdxmlPage(c.page), false, reaction); }), c.message);
    }
    // The query case drives the loader itself, because the helper used above is called with a
    // plain Reaction. The drawing is the valid one from the data file, so only the type of the
    // target can cause the refusal.
    QueryReaction query;
    // The scanner gets a pointer into this string, so the string is kept in a variable that
    // outlives the load.
    const std::string text = readDataFile("reaction.cdxml");
    velmor::BufferScanner scanner(text.c_str());
    ReactionCdxmlLoader loader(scanner, false);
    EXPECT_EQ(failureOf([&] { loader.loadReaction(query); }),
              "reaction CDXML loader: query reactions are not supported: a CDX or CDXML drawing loads as a plain "
              "reaction");
}

// Sides come from scheme steps alone. An arrow is kept as a meta object, but its position does not
// turn the fragments around it into reactants or products.
TEST(ReactionCdxmlLoader, DrawingWithoutSchemeGivesUndefinedMolecules)
{
    Reaction reaction;
    loadReaction(cdxmlPage(fragments() + "<arrow id=\"60\" Head3D=\"30 0 0\" Tail3D=\"0 0 0\"/>"), false, reaction);
    EXPECT_EQ(reaction.undefinedCount(), 4);
    EXPECT_EQ(reaction.reactantsCount(), 0);
    EXPECT_EQ(reaction.meta().getMetaCount(ReactionArrowObject::CID), 1);
}

namespace
{
    // A benzene ring of nodes first, first + 1, ... first + 5 (bonds first + 50 ...) at x,
    // with extra nodes and bonds behind it.
    std::string benzene(int first, int x, const std::string& extra = "")
    {
        // Offsets of the six corners, starting at the top and going round: (0, 0), (26, 15), (26,
        // 45) and so on. Neighbours are about 30 apart, since 26 and 15 give the root of 901.
        static const int dx[] = {0, 26, 26, 0, -26, -26};
        static const int dy[] = {0, 15, 45, 60, 45, 15};
        std::string text;
        for (int i = 0; i < 6; i++)
            text += "<n id=\"" + std::to_string(first + i) + "\" p=\"" + std::to_string(x + dx[i]) + " " +
                    std::to_string(100 + dy[i]) + "\"/>";
        // The modulo closes the ring: for first = 101 the last bond is 156, from node 106 back to
        // 101. Ring bonds take first + 50 to first + 55, so ids in extra must stay clear of these
        // and of the nodes. Order 1.5 marks the bonds aromatic, which is why the expected texts
        // have lower-case carbons.
        for (int i = 0; i < 6; i++)
            text += "<b id=\"" + std::to_string(first + 50 + i) + "\" B=\"" + std::to_string(first + i) + "\" E=\"" +
                    std::to_string(first + (i + 1) % 6) + "\" Order=\"1.5\"/>";
        return text + extra;
    }

    // Phenylboronic acid (fragment 10) and bromobenzene (20) to biphenyl (30), with
    // each ring carbon of the reactants mapped to its carbon in the product.
    std::string suzukiCoupling(const std::string& atomMap)
    {
        // Boron 107 hangs on ring atom 101 and carries the oxygens 108 and 109. Its bonds start at
        // 160, past the ring bonds 151 to 156.
        const std::string boronicAcid =
            "<fragment id=\"10\">" +
            benzene(101, 100,
                    "<n id=\"107\" p=\"100 70\" Element=\"5\"/><n id=\"108\" p=\"74 55\" Element=\"8\"/>"
                    "<n id=\"109\" p=\"126 55\" Element=\"8\"/><b id=\"160\" B=\"101\" E=\"107\"/>"
                    "<b id=\"161\" B=\"107\" E=\"108\"/><b id=\"162\" B=\"107\" E=\"109\"/>") +
            "</fragment>";
        const std::string bromobenzene =
            "<fragment id=\"20\">" +
            benzene(201, 200, "<n id=\"207\" p=\"200 70\" Element=\"35\"/><b id=\"260\" B=\"201\" E=\"207\"/>") +
            "</fragment>";
        // Ring 301 takes the place of the acid's ring and ring 401 that of the bromide's. Bond 500
        // is the new link between them, drawn between the carbons that lost boron and bromine.
        const std::string biphenyl = "<fragment id=\"30\">" + benzene(301, 300) + benzene(401, 360) +
                                     "<b id=\"500\" B=\"301\" E=\"401\"/></fragment>";
        return cdxmlPage(boronicAcid + bromobenzene + biphenyl + "<scheme id=\"80\"><step id=\"90\" "
                         "ReactionStepReactants=\"10 20\" ReactionStepProducts=\"30\" ReactionStepAtomMap=\"" +
                         atomMap + "\"/></scheme>");
    }

    // Interleaves the two rings: the list starts "101 301 201 401 102 302 202 402". Pairs are
    // numbered in list order, so the acid's ring gets the odd numbers 1 to 11 and the bromide's
    // ring the even numbers 2 to 12. The list ends in a space, which the loader has to accept.
    std::string ringPairs()
    {
        std::string pairs;
        for (int i = 0; i < 6; i++)
            pairs += std::to_string(101 + i) + " " + std::to_string(301 + i) + " " + std::to_string(201 + i) + " " +
                     std::to_string(401 + i) + " ";
        return pairs;
    }
}

TEST(ReactionCdxmlLoader, StepAtomMapNumbersTheMappedAtoms)
{
    Reaction reaction;
    loadReaction(suzukiCoupling(ringPairs()), false, reaction);
    const std::string text = rsmiles(reaction);
    // The product repeats the numbers of both rings: atom 101 has number 1 and so has 301, while
    // 201 and 401 share number 2.
    EXPECT_EQ(text, "[c:1]1(B(O)O)[cH:11][cH:9][cH:7][cH:5][cH:3]1.[c:2]1(Br)[cH:12][cH:10][cH:8][cH:6][cH:4]1>>"
                    "[c:1]1(-[c:2]2[cH:12][cH:10][cH:8][cH:6][cH:4]2)[cH:11][cH:9][cH:7][cH:5][cH:3]1");
    // Each mapped pair shares its number; the boron, oxygens and bromine have none.
    int mapped = 0;
    for (int i = reaction.begin(); i != reaction.end(); i = reaction.next(i))
    {
        BaseMolecule& mol = reaction.getBaseMolecule(i);
        for (int atom = mol.vertexBegin(); atom != mol.vertexEnd(); atom = mol.vertexNext(atom))
        {
            const int number = reaction.getAAM(i, atom);
            // Number 0 means unmapped. The equality checks both directions at once: each carbon
            // has a number and no other element has one.
            EXPECT_EQ(number != 0, mol.getAtomNumber(atom) == 6);
            mapped += number != 0;
        }
    }
    // Twelve pairs give 24 numbered atoms: six in each reactant and twelve in the product.
    EXPECT_EQ(mapped, 24);
}

TEST(ReactionCdxmlLoader, StepAtomMapsReadTheSameFromBothEncodings)
{
    // The drawing of tests/data/cdx/reaction with its carbons and its oxygens mapped.
    std::string text = readDataFile("reaction.cdxml");
    const std::string step = "ReactionStepObjectsAboveArrow=\"12\"";
    // Stops here if the data file no longer has this attribute, because replace() with npos as its
    // position would throw and hide the cause.
    ASSERT_NE(text.find(step), std::string::npos);
    // Puts the map behind an attribute the step already has, so the data file itself stays without
    // a map for the other test.
    text.replace(text.find(step), step.size(), step + " ReactionStepAtomMap=\"3 9 4 10\"");

    // Uses the ids that the text's map refers to: 3 and 4 in the reactant, 9 and 10 in the
    // product. Only the reaction SMILES is compared, so the arrow and the condition text can be
    // left out. Nodes without an Element read as carbon, and bond 11 without an Order as single.
    // Every begin() needs its end(), which is why some lines close two levels.
    CdxBuilder d;
    d.begin("CDXML", 0).begin("page", 1);
    d.begin("fragment", 2).begin("n", 3).point("p", 100, 100).end();
    d.begin("n", 4).point("p", 126, 100).i16("Element", 8).end();
    d.begin("b", 5).u32("B", 3).u32("E", 4).i16("Order", 2).end().end();
    d.begin("fragment", 8).begin("n", 9).point("p", 230, 100).end();
    d.begin("n", 10).point("p", 256, 100).i16("Element", 8).end();
    d.begin("b", 11).u32("B", 9).u32("E", 10).end().end();
    d.begin("scheme", 13).begin("step", 14).ids("ReactionStepReactants", {2}).ids("ReactionStepProducts", {8});
    d.ids("ReactionStepAtomMap", {3, 9, 4, 10}).end().end();
    d.end().end();

    for (bool binary : {false, true})
    {
        SCOPED_TRACE(binary);
        Reaction reaction;
        loadReaction(binary ? d.document() : text, binary, reaction);
        // The first pair, 3 and 9, gives number 1 to the carbons, and the second, 4 and 10, gives
        // number 2 to the oxygens.
        EXPECT_EQ(rsmiles(reaction), "[CH2:1]=[O:2]>>[CH3:1][OH:2]");
    }
}

TEST(ReactionCdxmlLoader, StepAtomMapsFollowAnAtomThroughIntermediates)
{
    struct Case
    {
        const char* name;
        std::string steps;
        const char* smiles;
    };
    auto mappedStep = [](const char* reactants, const char* products, const char* map) {
        return std::string("<step id=\"90\" ReactionStepReactants=\"") + reactants + "\" ReactionStepProducts=\"" +
               products + "\" ReactionStepAtomMap=\"" + map + "\"/>";
    };
    // In the first case the pair 11 21 gets number 1, and 21 31 in the next step passes the same
    // number on to 31. The pair 22 32 starts number 2. The intermediate CC is written to the right
    // of the arrows, in front of the product. In the second case each pair is dropped without an
    // error: 99 does not exist, 21 and 22 lie in one molecule, and 41 belongs to a fragment that
    // no step names.
    const Case cases[] = {
        {"A to B to C", mappedStep("10", "20", "11 21") + mappedStep("20", "30", "21 31 22 32"),
         "[CH4:1]>>[CH3:1][CH3:2].[CH3:1][CH2:2]C"},
        {"atoms of no reactant or product, and of one molecule", mappedStep("10", "20", "11 99 21 22 11 41"),
         "C>>CC"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reaction reaction;
        loadReaction(cdxmlPage(fragments() + "<scheme id=\"80\">" + c.steps + "</scheme>"), false, reaction);
        EXPECT_EQ(rsmiles(reaction), c.smiles);
    }
    // Three ids cannot form pairs, so the whole map is refused with an error, while a well-formed
    // pair that leads nowhere is only skipped.
    Reaction reaction;
    EXPECT_EQ(failureOf([&] {
                  loadReaction(cdxmlPage(fragments() + "<scheme id=\"80\">" + mappedStep("10", "20", "11 21 12") +
                                         "</scheme>"),
                               false, reaction);
              }),
              "reaction CDXML loader: step 90, ReactionStepAtomMap: '11 21 12' is not a list of pairs of atom ids");
}
