// The view of a detection that the editor JSON writer reads: the reaction components that
// steps link, collected into detected reactions with the catalysts of their steps, and the
// joined components made of several drawn pieces (mixtures), numbered.
#include <unordered_map>
#include <vector>

#include "reaction/base_reaction.h"
#include "reaction/schemes/reaction_multistep_detector.h"

namespace velmor
{
    // Gathers the records connected through successors, predecessors and shared catalysts into one
    // detected reaction each, using a depth-first walk with an explicit stack. Mixtures are
    // collected on the way and numbered at the end.
    void ReactionMultistepDetector::linkCatalystsAndConditions()
    {
        const size_t count = _reactionComponents.size();
        // Maps a step to its catalysts, so that the walk can reach them from the other records of
        // that step.
        std::unordered_map<int, std::vector<int>> catalystSteps;
        for (size_t c = 0; c < count; c++)
        {
            const ReactionComponent& record = _reactionComponents[c];
            if (record.role != BaseReaction::CATALYST)
                continue;
            for (const auto& [role, step] : record.roleSteps)
            {
                // A record whose main role is catalyst must have that role in each of its steps;
                // otherwise the detection is given up with an error.
                if (role != BaseReaction::CATALYST)
                    throw Error("Catalyst can't be a reactant or product in other reactions");
                catalystSteps[step].push_back(static_cast<int>(c));
            }
        }

        std::vector<bool> visited(count, false);
        std::vector<int> stack;
        for (size_t a = 0; a < count; a++)
        {
            const ReactionComponent& start = _reactionComponents[a];
            if (start.role == BaseReaction::UNDEFINED)
                continue;
            // This comes before the visited check, so that records already reached from an earlier
            // start still register their mixtures.
            for (int m : start.members)
            {
                const std::vector<uint64_t>& sources = _joinedComponents.at(static_cast<size_t>(m)).sourceIndexes;
                if (sources.size() > 1)
                    _mixtures[m].sourceIndexes = sources;
            }
            if (visited[a])
                continue;

            DetectedReaction detected;
            visited[a] = true;
            stack.push_back(static_cast<int>(a));
            const auto push = [&](int index) {
                // Indexes outside the records are ignored. Marking on push rather than on pop
                // keeps a record from being stacked twice.
                if (index < 0 || static_cast<size_t>(index) >= count || visited[static_cast<size_t>(index)])
                    return;
                visited[static_cast<size_t>(index)] = true;
                stack.push_back(index);
            };
            while (!stack.empty())
            {
                _pollCancellation();
                const int m = stack.back();
                stack.pop_back();
                const ReactionComponent& record = _reactionComponents[static_cast<size_t>(m)];
                for (const auto& [role, step] : record.roleSteps)
                {
                    detected.steps[step].emplace_back(role, m);
                    // A catalyst is entered under its own step but does not pull in the step's
                    // other catalysts; the records it acts on do that.
                    if (record.role == BaseReaction::CATALYST)
                        continue;
                    const auto catalysts = catalystSteps.find(step);
                    if (catalysts != catalystSteps.end())
                        for (int k : catalysts->second)
                            push(k);
                }
                detected.members.push_back(m);
                for (int s : record.successors)
                    push(s);
                for (int p : record.predecessors)
                    push(p);
            }
            _detectedReactions.push_back(std::move(detected));
        }

        // Numbers start at 0 and follow the iteration order of _mixtures.
        int number = 0;
        for (auto& entry : _mixtures)
            entry.second.number = number++;
    }
}
