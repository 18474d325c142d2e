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
        std::string out;
        for (int k = 1; k <= 4; k++)
        {
            out += "<fragment id=\"" + std::to_string(k * 10) + "\">";
            for (int i = 1; i <= k; i++)
                out += "<n id=\"" + std::to_string(k * 10 + i) + "\" p=\"" + std::to_string(30 * i) + " " +
                       std::to_string(60 * k) + "\"/>";
            for (int i = 1; i < k; i++)
                out += "<b id=\"" + std::to_string(k * 10 + 5 + i) + "\" B=\"" + std::to_string(k * 10 + i) +
                       "\" E=\"" + std::to_string(k * 10 + i + 1) + "\"/>";
            out += "</fragment>";
        }
        return out;
    }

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
        int undefined;
    };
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
    for (bool binary : {false, true})
    {
        SCOPED_TRACE(binary);
        Reaction reaction;
        loadReaction(binary ? reactionDrawing().document() : readDataFile("reaction.cdxml"), binary, reaction);
        EXPECT_EQ(rsmiles(reaction), "C=O>>CO");
        EXPECT_EQ(reaction.meta().getMetaCount(ReactionArrowObject::CID), 1);
        // The text above the arrow is a condition.
        EXPECT_EQ(reaction.specialConditionsCount(), 1);
        EXPECT_EQ(reaction.meta().getMetaCount(SimpleTextObject::CID), 1);
    }
}

TEST(ReactionCdxmlLoader, AppliesEachBracketedGroupOnce)
{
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
        EXPECT_EQ(failureOf([&] { loadReaction(cdxmlPage(c.page), false, reaction); }), c.message);
    }
    QueryReaction query;
    const std::string text = readDataFile("reaction.cdxml");
    velmor::BufferScanner scanner(text.c_str());
    ReactionCdxmlLoader loader(scanner, false);
    EXPECT_EQ(failureOf([&] { loader.loadReaction(query); }),
              "reaction CDXML loader: query reactions are not supported: a CDX or CDXML drawing loads as a plain "
              "reaction");
}

TEST(ReactionCdxmlLoader, DrawingWithoutSchemeGivesUndefinedMolecules)
{
    Reaction reaction;
    loadReaction(cdxmlPage(fragments() + "<arrow id=\"60\" Head3D=\"30 0 0\" Tail3D=\"0 0 0\"/>"), false, reaction);
    EXPECT_EQ(reaction.undefinedCount(), 4);
    EXPECT_EQ(reaction.reactantsCount(), 0);
    EXPECT_EQ(reaction.meta().getMetaCount(ReactionArrowObject::CID), 1);
}
