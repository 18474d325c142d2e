// The view of a detection that the editor JSON writer reads: detected reactions with the
// parts their components play step by step, the catalysts of those steps, and the numbered
// mixtures of joined pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/drawing_units_options.h"
#include "reaction/reaction.h"
#include "reaction/schemes/reaction_multistep_detector.h"
#include "scheme_drawing.h"

using namespace velmor;
using scheme_test::buildDetectedReaction;
using scheme_test::Drawing;

namespace
{
    using Detector = ReactionMultistepDetector;

    // A component by its atom count, which tells the molecules of these drawings apart.
    int atomsOf(const Detector& detector, int component)
    {
        int n = 0;
        for (int m : detector.reactionComponents()[static_cast<size_t>(component)].members)
            if (detector.objects()[static_cast<size_t>(m)].molecule)
                n += detector.objects()[static_cast<size_t>(m)].molecule->vertexCount();
        return n;
    }

    // "members a,b,c; step s: role/atoms ..." per detected reaction, joined by " | ".
    std::string describe(const Detector& detector)
    {
        std::string out;
        for (const DetectedReaction& reaction : detector.detectedReactions())
        {
            if (!out.empty())
                out += " | ";
            out += "members";
            for (size_t k = 0; k < reaction.members.size(); k++)
                out += (k ? "," : " ") + std::to_string(atomsOf(detector, reaction.members[k]));
            for (const auto& [step, pairs] : reaction.steps)
            {
                out += "; step " + std::to_string(step) + ":";
                for (const auto& [role, c] : pairs)
                    out += " " + std::to_string(role) + "/" + std::to_string(atomsOf(detector, c));
            }
        }
        return out;
    }

    std::string mixturesOf(const Detector& detector)
    {
        std::string out;
        for (const auto& [index, mixture] : detector.mixtures())
        {
            out += (out.empty() ? "" : " ") + std::to_string(index) + "#" + std::to_string(mixture.number) + ":";
            for (size_t k = 0; k < mixture.sourceIndexes.size(); k++)
                out += (k ? "," : "") + std::to_string(mixture.sourceIndexes[k]);
        }
        return out;
    }
}

TEST(DetectorLink, DetectedReactionsCatalystsAndMixtures)
{
    struct Case
    {
        const char* name;
        Drawing drawing;
        std::string reactions;
        std::string mixtures;
    };
    std::vector<Case> cases;
    {
        // The catalyst joins through the step of the non-catalyst components.
        Case c{"A + B -> C with a catalyst over the arrow", {},
               "members 5,6,1; step 0: 1/5 2/6 16/1", ""};
        c.drawing.add("CCO", 0, 0).add("CN", 6, 0).add("CCCCCC", 17, 0).add("[Pt]", 11, 1.2f);
        c.drawing.plus(Vec2f(3, 0)).arrow(Vec2f(9, 0), Vec2f(13, 0));
        cases.push_back(std::move(c));
    }
    {
        Case c{"two unrelated reactions", {}, "members 3,4; step 0: 1/3 2/4 | members 5,6; step 1: 1/5 2/6", ""};
        c.drawing.add("CCO", 0, 0).add("CCCC", 10, 0).arrow(Vec2f(3, 0), Vec2f(7, 0));
        c.drawing.add("CCCCC", 0, -20).add("CCCCCC", 10, -20).arrow(Vec2f(3, -20), Vec2f(7, -20));
        cases.push_back(std::move(c));
    }
    {
        // B is listed once, with its part in both steps.
        Case c{"A -> B -> C", {}, "members 3,4,5; step 0: 1/3 2/4; step 1: 1/4 2/5", ""};
        c.drawing.add("CCO", 0, 0).add("CCCC", 10, 0).add("CCCCC", 20, 0);
        c.drawing.arrow(Vec2f(3, 0), Vec2f(7, 0)).arrow(Vec2f(13, 0), Vec2f(17, 0));
        cases.push_back(std::move(c));
    }
    {
        // Joined into the piece that was drawn second: its own index comes first.
        Case c{"a salt as reactant", {}, "members 2,3; step 0: 1/2 2/3", "0#0:1,0"};
        c.drawing.add("[Na+]", 0, 0).add("[Cl-]", 1.2f, 0).add("CCO", 10, 0).arrow(Vec2f(3.5f, 0), Vec2f(7, 0));
        cases.push_back(std::move(c));
    }
    {
        // Numbered by object index: the product's salt comes after the reactant's.
        Case c{"two salts", {}, "members 2,2; step 0: 1/2 2/2", "0#0:1,0 1#1:2,3"};
        c.drawing.add("[Na+]", 0, 0).add("[Cl-]", 1.2f, 0).add("[K+]", 9.3f, 0).add("[Br-]", 10.5f, 0);
        c.drawing.arrow(Vec2f(3.5f, 0), Vec2f(7, 0));
        cases.push_back(std::move(c));
    }
    {
        // Nothing has a role: no reaction, and an undefined salt is no mixture.
        Case c{"no arrows", {}, "", ""};
        c.drawing.add("[Na+]", 0, 0).add("[Cl-]", 1.2f, 0).add("CCO", 10, 0);
        cases.push_back(std::move(c));
    }

    for (Case& c : cases)
    {
        DrawingUnitsOptions options;
        Detector detector(*c.drawing.molecule, options);
        const int result = detector.classifyDrawing();
        Reaction reaction;
        buildDetectedReaction(detector, result, c.drawing, reaction);
        detector.linkCatalystsAndConditions();
        EXPECT_EQ(describe(detector), c.reactions) << c.name;
        EXPECT_EQ(mixturesOf(detector), c.mixtures) << c.name;
    }
}
