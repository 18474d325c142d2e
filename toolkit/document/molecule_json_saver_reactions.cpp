// The reaction scheme objects of a drawing: one "reaction" + n member per detected reaction,
// naming its groups of molecules and, step by step, its reactants, products, agents and
// condition texts.
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "document/molecule_json_saver.h"
#include "reaction/base_reaction.h"
#include "reaction/schemes/reaction_multistep_detector.h"

namespace velmor
{
    namespace
    {
        // The name of a member (a joined component): the drawn component it is, or the
        // mixture it makes; empty when it has neither.
        std::string memberName(int member, const std::vector<DrawingComponent>& joined,
                               const std::map<int, Mixture>& mixtures)
        {
            // The index comes from a reaction component, so it is checked before use. A member out
            // of range gets an empty name, which the callers take as a sign to leave it out.
            if (member < 0 || static_cast<size_t>(member) >= joined.size())
                return std::string();
            const std::vector<uint64_t>& sources = joined[static_cast<size_t>(member)].sourceIndexes;
            // Several sources mean a mixture, which is looked up by the member index but named by
            // its own number. Member 4 with sources 1 and 3 and mixture number 0 becomes
            // "complexMol0", the id saveMetaData gives that mixture.
            if (sources.size() >= 2)
            {
                const auto mixture = mixtures.find(member);
                // A joined component without a mixture entry gets no name, as none of its single
                // sources would stand for the whole.
                if (mixture == mixtures.end())
                    return std::string();
                return "complexMol" + std::to_string(mixture->second.number);
            }
            if (sources.size() == 1)
                return "mol" + std::to_string(sources.front());
            return std::string();
        }

        // Works one level above memberName: a component with several members is named as a group
        // by its own index, one with a single member takes the name of that member. Component 3
        // with members 0 and 2 gives "group3"; with member 0 alone, whose only source is 5, it
        // gives "mol5".
        std::string componentName(int index, const std::vector<ReactionComponent>& components,
                                  const std::vector<DrawingComponent>& joined, const std::map<int, Mixture>& mixtures)
        {
            if (index < 0 || static_cast<size_t>(index) >= components.size())
                return std::string();
            const ReactionComponent& component = components[static_cast<size_t>(index)];
            if (component.members.size() >= 2)
                return "group" + std::to_string(index);
            if (component.members.size() == 1)
                return memberName(component.members.front(), joined, mixtures);
            return std::string();
        }

        void writeNames(JsonWriter& writer, const char* key, const std::vector<std::string>& names)
        {
            // With no names the key is left out too, so a step without agents has no "agents"
            // member.
            if (names.empty())
                return;
            writer.Key(key);
            writer.StartArray();
            for (const std::string& name : names)
                writer.String(name);
            writer.EndArray();
        }
    }

    // Adds its members to the object the caller has open and writes nothing when no detector is
    // set. The number in the key is the position of the reaction in the detector's list.
    void MoleculeJsonSaver::saveDetectedReactions(JsonWriter& writer)
    {
        if (_detector == nullptr)
            return;
        const std::vector<DetectedReaction>& reactions = _detector->detectedReactions();
        for (size_t n = 0; n < reactions.size(); n++)
        {
            _pollCancellation();
            writer.Key(("reaction" + std::to_string(n)).c_str());
            writer.StartObject();
            // All these lists come from the same detector because they refer to each other by
            // index; lists from different runs would not fit together.
            saveDetectedReaction(writer, reactions[n], _detector->reactionComponents(), _detector->joinedComponents(),
                                 _detector->mixtures(), _detector->stepConditions());
            writer.EndObject();
        }
    }

    // Follows two levels of indexes: reaction.members point into components, and the members of a
    // component point into joined. The groups are written first, then the steps, which name those
    // groups by the same "group" + index.
    void MoleculeJsonSaver::saveDetectedReaction(JsonWriter& writer, const DetectedReaction& reaction,
                                                 const std::vector<ReactionComponent>& components,
                                                 const std::vector<DrawingComponent>& joined,
                                                 const std::map<int, Mixture>& mixtures,
                                                 const std::map<int, std::vector<int>>& stepConditions)
    {
        writer.Key("type");
        writer.String("reaction");

        // A pass of its own finds out whether there is a group at all, so that "reactionGroups" is
        // not written as an empty array.
        bool grouped = false;
        for (int c : reaction.members)
        {
            const size_t k = static_cast<size_t>(c);
            // Testing c for its sign as well as the cast value against the size keeps a bad index
            // from being read.
            if (c >= 0 && k < components.size() && components[k].members.size() >= 2)
                grouped = true;
        }
        if (grouped)
        {
            writer.Key("reactionGroups");
            writer.StartArray();
            for (int c : reaction.members)
            {
                if (c < 0 || static_cast<size_t>(c) >= components.size())
                    continue;
                const ReactionComponent& component = components[static_cast<size_t>(c)];
                if (component.members.size() < 2)
                    continue;
                writer.StartObject();
                writer.Key("id");
                writer.String("group" + std::to_string(c));
                writer.Key("components");
                writer.StartArray();
                for (int m : component.members)
                {
                    const std::string name = memberName(m, joined, mixtures);
                    // Members without a name are dropped, so the list can be shorter than the
                    // component's member list.
                    if (!name.empty())
                        writer.String(name);
                }
                writer.EndArray();
                if (!component.pluses.empty())
                {
                    writer.Key("pluses");
                    writer.StartArray();
                    for (int p : component.pluses)
                        writer.String("plus" + std::to_string(p));
                    writer.EndArray();
                }
                writer.EndObject();
            }
            writer.EndArray();
        }

        writer.Key("steps");
        writer.StartArray();
        for (const auto& [step, pairs] : reaction.steps)
        {
            std::vector<std::string> reactants;
            std::vector<std::string> products;
            std::vector<std::string> agents;
            // Sorts the names of the step by role and keeps their order within each role.
            // Components without a name and roles other than these three are left out.
            for (const auto& [role, c] : pairs)
            {
                const std::string name = componentName(c, components, joined, mixtures);
                if (name.empty())
                    continue;
                if (role == BaseReaction::REACTANT)
                    reactants.push_back(name);
                else if (role == BaseReaction::PRODUCT)
                    products.push_back(name);
                else if (role == BaseReaction::CATALYST)
                    agents.push_back(name);
            }
            writer.StartObject();
            writer.Key("arrow");
            // The step number serves as arrow number and must follow the counting of saveMetaData,
            // where multi-tailed arrows come after the plain ones. The same number finds the
            // conditions of the step below.
            writer.String("arrow" + std::to_string(step));
            writeNames(writer, "reactants", reactants);
            if (!products.empty())
            {
                // "product" keeps the single name that readers expect; a step with several
                // products also lists all of them, so that none is lost.
                writer.Key("product");
                // With products mol2 and mol5, "product" is mol2 and "products" lists both; with
                // mol2 alone only "product" is written.
                writer.String(products.front());
                if (products.size() > 1)
                    writeNames(writer, "products", products);
            }
            writeNames(writer, "agents", agents);
            const auto conditions = stepConditions.find(step);
            // A step without an entry and one with an empty list are treated alike: no
            // "conditions" key.
            if (conditions != stepConditions.end() && !conditions->second.empty())
            {
                writer.Key("conditions");
                writer.StartArray();
                // These are the numbers of the text counter in saveMetaData, so text0 is the first
                // text object in the storage.
                for (int t : conditions->second)
                    writer.String("text" + std::to_string(t));
                writer.EndArray();
            }
            writer.EndObject();
        }
        writer.EndArray();
    }
}
