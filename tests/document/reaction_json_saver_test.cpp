// Reactions written as editor JSON drawings: the plain drawing, the detected reactions of
// scheme output, and drawings that read back as the reaction written.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/json_writer.h"
#include "document/molecule_json_saver.h"
#include "formats/reaction_smiles_loader.h"
#include "reaction/schemes/multistep_detector_records.h"
#include "reaction_json_test_support.h"

using namespace velmor;
using namespace reaction_json_test;

namespace
{
    // The reaction is filled in place and handed over to the caller. A read error is not caught
    // here, so it fails the calling test.
    std::unique_ptr<Reaction> fromRsmiles(const char* text)
    {
        auto rxn = std::make_unique<Reaction>();
        BufferScanner scanner(text);
        RSmilesLoader loader(scanner);
        loader.loadReaction(*rxn);
        return rxn;
    }

    // Writes the value again with rapidjson's plain Writer, which adds no whitespace, so a
    // comparison does not depend on how the saver spaces its output. Members keep their document
    // order, so an expected string must list them in the order the saver writes them.
    std::string compact(const rapidjson::Value& value)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        value.Accept(writer);
        return buffer.GetString();
    }

    // The "type" (and "id" when present) of every root node, in order.
    std::string rootNodes(const rapidjson::Document& document)
    {
        std::string out;
        for (const rapidjson::Value& node : document["root"]["nodes"].GetArray())
        {
            out += out.empty() ? "" : " ";
            // A node that refers to a top-level object gives that object's name, such as mol0. An
            // object drawn in place gives its type, with any id after a #, so an arrow with the id
            // arrow0 becomes arrow#arrow0.
            if (node.HasMember("$ref"))
                out += node["$ref"].GetString();
            else
                out += std::string(node["type"].GetString()) + (node.HasMember("id") ? "#" + std::string(node["id"].GetString()) : "");
        }
        return out;
    }
}

TEST(ReactionJsonSaver, WritesTheDrawingAndItsDetectedReactions)
{
    struct Case
    {
        const char* name;
        const char* rsmiles;
        bool schemeOutput;
        std::string nodes;
        // "reaction0" compact, or "" when absent.
        std::string reaction;
    };
    // Arrows and pluses are expected to carry ids only with scheme output, where the steps and
    // groups refer to them. A single reactant is named directly as mol0, while two joined by a
    // plus go through group0, which lists mol0, mol1 and plus0.
    const std::vector<Case> cases = {
        {"A>>B plain", "CCO>>CC=O", false, "mol0 mol1 arrow", ""},
        {"A>>B with scheme output", "CCO>>CC=O", true, "mol0 mol1 reaction0 arrow#arrow0",
         R"({"type":"reaction","steps":[{"arrow":"arrow0","reactants":["mol0"],"product":"mol1"}]})"},
        {"A.B>>C plain", "CCO.CN>>CCOCN", false, "mol0 mol1 mol2 plus arrow", ""},
        {"A.B>>C with scheme output", "CCO.CN>>CCOCN", true, "mol0 mol1 mol2 reaction0 plus#plus0 arrow#arrow0",
         R"({"type":"reaction","reactionGroups":[{"id":"group0","components":["mol0","mol1"],"pluses":["plus0"]}],)"
         R"("steps":[{"arrow":"arrow0","reactants":["group0"],"product":"mol2"}]})"},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<Reaction> rxn = fromRsmiles(c.rsmiles);
        const std::string text = save(*rxn, c.schemeOutput);
        const rapidjson::Document document = parse(text);
        // rootNodes looks up root and nodes without checking, and rapidjson asserts on a missing
        // member, so a text that did not parse must stop the test here.
        ASSERT_TRUE(document.IsObject()) << c.name << ": " << text;
        EXPECT_EQ(rootNodes(document), c.nodes) << c.name;
        if (c.reaction.empty())
        {
            EXPECT_FALSE(document.HasMember("reaction0")) << c.name;
        }
        else
        {
            ASSERT_TRUE(document.HasMember("reaction0")) << c.name << ": " << text;
            EXPECT_EQ(compact(document["reaction0"]), c.reaction) << c.name;
        }
        // The caller's reaction is left as it was.
        EXPECT_EQ(rxn->meta().metaData().size(), 0) << c.name;
    }
}

// Goes from text to reaction and back twice. The first saved text need not equal the fixture; what
// must hold is that the second reaction has the same sides and counts as the first.
TEST(ReactionJsonSaver, WrittenReactionsReadBack)
{
    struct Case
    {
        const char* fixture;
        Target target;
        bool schemeOutput;
    };
    const std::vector<Case> cases = {
        {"sum_with_condition.json", Target::PLAIN, false}, {"sum_with_condition.json", Target::PLAIN, true},
        {"two_steps.json", Target::PLAIN, true},           {"query.json", Target::QUERY, false},
        {"query.json", Target::QUERY, true},               {"pathway.json", Target::PATHWAY, true},
    };
    for (const Case& c : cases)
    {
        const std::string name = std::string(c.fixture) + (c.schemeOutput ? " with scheme output" : "");
        std::unique_ptr<BaseReaction> first = make(c.target);
        load(fixture(c.fixture), *first);
        const std::string text = save(*first, c.schemeOutput);
        std::unique_ptr<BaseReaction> second = make(c.target);
        load(text, *second);
        EXPECT_EQ(sides(*second), sides(*first)) << name;
        EXPECT_EQ(second->reactionBlocksCount(), first->reactionBlocksCount()) << name;
        EXPECT_EQ(second->specialConditionsCount(), first->specialConditionsCount()) << name;
        EXPECT_EQ(second->reactionsCount(), first->reactionsCount()) << name;
        // A second round gives the same text.
        EXPECT_EQ(save(*second, c.schemeOutput), text) << name;
    }
}

TEST(ReactionJsonSaver, PathwayStepsAndConditionsInTheSchemeObjects)
{
    PathwayReaction pathway;
    load(fixture("pathway.json"), pathway);
    const rapidjson::Document document = parse(save(pathway, true));
    ASSERT_TRUE(document.HasMember("reaction0"));
    // The two steps are linked through molecule C, so both belong in reaction0 and no second
    // object may appear.
    EXPECT_FALSE(document.HasMember("reaction1"));
    // The plain arrow is step 0 and the multi-tailed arrow step 1, named after them. The
    // pathway keeps D, C, A, B in that order (a step's product before its reactants).
    EXPECT_EQ(compact(document["reaction0"]["steps"]),
              R"([{"arrow":"arrow0","reactants":["mol1"],"product":"mol0"},)"
              R"({"arrow":"arrow1","reactants":["mol2","mol3"],"product":"mol1"}])");
}

// Feeds hand-built detector records straight to saveDetectedReaction, so no drawing is needed.
// Names are resolved in stages: a step part gives a component, the component's members index
// joined, and sourceIndexes there give the molecule number.
TEST(ReactionJsonSaver, DetectedReactionObjectNamesEveryPart)
{
    // Components: 0 a mixture of two drawn pieces, 1 a group of two molecules joined by plus
    // 0, 2 and 3 products, 4 an agent; a step with two products lists both.
    std::vector<DrawingComponent> joined(5);
    // This entry takes up two drawn pieces, so later source numbers run one ahead of the joined
    // index: component 2 has member 3, whose source index is 4, and is written as mol4.
    joined[0].sourceIndexes = {0, 1};
    joined[1].sourceIndexes = {2};
    joined[2].sourceIndexes = {3};
    joined[3].sourceIndexes = {4};
    joined[4].sourceIndexes = {5};
    std::map<int, Mixture> mixtures;
    mixtures[0].number = 0;
    mixtures[0].sourceIndexes = {0, 1};
    std::vector<ReactionComponent> components(5);
    components[0].members = {0};
    components[1].members = {1, 2};
    components[1].pluses = {0};
    components[2].members = {3};
    components[3].members = {4};
    components[4].members = {};
    DetectedReaction reaction;
    reaction.members = {0, 1, 2, 3};
    // The map key is the arrow number, so keys 0 and 3 give arrow0 and arrow3 with the gap kept.
    // Component 1 has two members and is written as group1; components 2 and 3 have one each and
    // go by their molecule's name.
    reaction.steps[0] = {{BaseReaction::REACTANT, 0}, {BaseReaction::REACTANT, 1}, {BaseReaction::PRODUCT, 2},
                         {BaseReaction::PRODUCT, 3}, {BaseReaction::CATALYST, 4}, {BaseReaction::UNDEFINED, 0}};
    reaction.steps[3] = {{BaseReaction::CATALYST, 2}};
    std::map<int, std::vector<int>> conditions;
    conditions[0] = {0, 2};
    // An empty list must leave the conditions member out of the step for arrow3, not write an
    // empty array.
    conditions[3] = {};

    rapidjson::StringBuffer buffer;
    std::unique_ptr<JsonWriter> writer = JsonWriter::createJsonWriter(false);
    writer->Reset(buffer);
    // saveDetectedReaction writes only the members, so the braces around them have to come from
    // here.
    writer->StartObject();
    MoleculeJsonSaver::saveDetectedReaction(*writer, reaction, components, joined, mixtures, conditions);
    writer->EndObject();
    // The agent of component 4 has no members and so no name; an undefined part is left out.
    EXPECT_EQ(std::string(buffer.GetString()),
              R"({"type":"reaction","reactionGroups":[{"id":"group1","components":["mol2","mol3"],"pluses":["plus0"]}],)"
              R"("steps":[{"arrow":"arrow0","reactants":["complexMol0","group1"],"product":"mol4",)"
              R"("products":["mol4","mol5"],"conditions":["text0","text2"]},)"
              R"({"arrow":"arrow3","agents":["mol4"]}]})");
}
