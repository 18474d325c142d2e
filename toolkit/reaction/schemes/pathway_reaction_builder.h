// PathwayReactionBuilder: turns separate single-step reactions (the records of an RD file,
// the steps of a scheme from another format) into one PathwayReaction. The same substance
// on both sides of different steps is recognised by its InChIKey; a step whose products
// another step consumes is linked to it and the two share the molecule. The pathway is then
// laid out and handed to the caller.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/exception.h"

namespace velmor
{
    class PathwayReaction;
    class Reaction;
    struct DrawingUnitsOptions;

    class PathwayReactionBuilder
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "pathway reaction builder: ");

        PathwayReactionBuilder();
        ~PathwayReactionBuilder();

        PathwayReactionBuilder(const PathwayReactionBuilder&) = delete;
        PathwayReactionBuilder& operator=(const PathwayReactionBuilder&) = delete;

        // Builds, lays out and returns the pathway; the builder is used for one build.
        std::unique_ptr<PathwayReaction> buildPathwayReaction(std::deque<Reaction>& reactions,
                                                              DrawingUnitsOptions& units);

        // Lets ReactionAutoLoader turn the records of an RD file into one pathway (it
        // cannot include this area).
        static void installAutoLoaderBuilder();

    private:
        struct StepRecord
        {
            std::vector<std::string> productKeys;
            std::vector<int> productIndexes;
            std::vector<int> reactantIndexes;
            std::vector<std::pair<std::string, std::string>> properties;
        };

        void _collectKeys(std::deque<Reaction>& reactions);
        // Steps that use every product of step as a reactant -> the positions of those
        // reactants, one per product in product order.
        std::map<int, std::vector<int>> _findSuccessors(int step) const;
        void _linkSteps(std::deque<Reaction>& reactions);
        void _addSteps();
        int _moleculeOf(int step, int molecule) const;

        std::vector<StepRecord> _steps;
        // InChIKey -> (step -> reactant position of the substance in that step).
        std::unordered_map<std::string, std::map<int, int>> _reactantKeys;
        std::unique_ptr<PathwayReaction> _pathway;
        // (step, molecule index within its input reaction) -> pathway molecule.
        std::map<std::pair<int, int>, int> _moleculeIndex;
    };
}
