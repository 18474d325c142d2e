/*
 * Joins separate reactions into one pathway by comparing the InChIKeys of what one step makes with
 * those of what another consumes. The passes depend on each other: _collectKeys records keys and
 * stores every reactant, _linkSteps connects steps and decides which stored molecule each product
 * uses, and _addSteps writes the steps from those decisions. They share _steps, _reactantKeys and
 * _moleculeIndex, the last translating a molecule number of an input reaction into a pathway
 * index. The finished pathway is laid out, given its base sides and moved out to the caller.
 */
#include "reaction/schemes/pathway_reaction_builder.h"

#include <algorithm>

#include "base/array.h"
#include "base/cancellation_handler.h"
#include "descriptors/inchi_wrapper.h"
#include "formats/reaction_auto_loader.h"
#include "layout/drawing_units_options.h"
#include "molecule/molecule.h"
#include "reaction/reaction.h"
#include "reaction/schemes/pathway_layout.h"
#include "reaction/schemes/pathway_reaction.h"

namespace velmor
{
    namespace
    {
        // The layout settings of a built pathway, in drawing units.
        constexpr float BOND_LENGTH = 1.0f;
        constexpr float TEXT_LINE_HEIGHT = 0.36f;
        constexpr float ARROW_LENGTH = 7.0f;

        void pollCancellation()
        {
            // No handler means the build cannot be cancelled. With one, the exception abandons the
            // build midway, and no pathway is returned.
            const std::shared_ptr<CancellationHandler>& handler = getCancellationHandler();
            if (handler && handler->isCancelled())
                throw PathwayReactionBuilder::Error("%s", handler->cancelledRequestMessage());
        }

        std::unique_ptr<BaseReaction> buildForAutoLoader(std::deque<Reaction>& reactions)
        {
            // Each call gets its own builder and default drawing units, so nothing carries over
            // from one load to the next.
            DrawingUnitsOptions units;
            PathwayReactionBuilder builder;
            return builder.buildPathwayReaction(reactions, units);
        }
    }

    PathwayReactionBuilder::PathwayReactionBuilder() : _pathway(std::make_unique<PathwayReaction>())
    {
    }

    PathwayReactionBuilder::~PathwayReactionBuilder() = default;

    void PathwayReactionBuilder::installAutoLoaderBuilder()
    {
        ReactionAutoLoader::setPathwayBuilder(&buildForAutoLoader);
    }

    std::unique_ptr<PathwayReaction> PathwayReactionBuilder::buildPathwayReaction(std::deque<Reaction>& reactions,
                                                                                  DrawingUnitsOptions& units)
    {
        // A finished build moves the pathway out and leaves this pointer null, so a fresh one is
        // needed here.
        if (!_pathway)
            _pathway = std::make_unique<PathwayReaction>();
        _collectKeys(reactions);
        _linkSteps(reactions);
        _addSteps();

        // The margin is the second length over the pixels per inch, taken as they are.
        const float margin = units.component_margin / static_cast<float>(units.ppi);
        PathwayLayout layout(*_pathway, BOND_LENGTH, TEXT_LINE_HEIGHT, ARROW_LENGTH, margin, true);
        layout.make();
        // Runs after the layout so that the base sides are copied from molecules that have already
        // been laid out.
        _pathway->copyRootSides();
        return std::move(_pathway);
    }

    void PathwayReactionBuilder::_collectKeys(std::deque<Reaction>& reactions)
    {
        _steps.clear();
        _reactantKeys.clear();
        _moleculeIndex.clear();
        InchiWrapper inchi;
        Array<char> text;
        Array<char> key;
        for (int i = 0; i < static_cast<int>(reactions.size()); i++)
        {
            pollCancellation();
            Reaction& rxn = reactions[i];
            // One node and one record are added per input reaction, even for one without
            // molecules, so that node i, record i and reaction i always mean the same step.
            _pathway->addReactionNode();
            _steps.emplace_back();
            StepRecord& record = _steps.back();
            const PropertiesMap& properties = rxn.properties();
            for (int p = 0; p < properties.size(); p++)
                record.properties.emplace_back(properties.key(p), properties.value(p));

            for (int g = rxn.begin(); g < rxn.end(); g = rxn.next(g))
            {
                const int side = rxn.getSideType(g);
                // Molecules in any other role, such as catalysts, get no key and do not enter the
                // pathway.
                if (side != BaseReaction::REACTANT && side != BaseReaction::PRODUCT)
                    continue;
                inchi.saveMoleculeIntoInchi(rxn.getMolecule(g), text);
                InchiWrapper::InChIKey(text.ptr(), key);
                const std::string inchiKey(key.ptr());
                if (side == BaseReaction::REACTANT)
                {
                    // Read before the push, so the first reactant has position 0. This is the
                    // position later used in reactantPrecursors and in the step's reactantIndexes.
                    const int position = static_cast<int>(record.reactantIndexes.size());
                    record.reactantIndexes.push_back(g);
                    // Reactants are stored at once, whereas products wait for _linkSteps, because
                    // a linked product reuses the consumer's reactant instead of getting its own
                    // copy.
                    const int molecule = _pathway->addMolecule(rxn.getBaseMolecule(g));
                    _moleculeIndex.emplace(std::make_pair(i, g), molecule);
                    // emplace keeps the first position when a step lists the same substance twice:
                    // reactants A, A, B give A position 0 and B position 2.
                    _reactantKeys[inchiKey].emplace(i, position);
                }
                else
                {
                    record.productKeys.push_back(inchiKey);
                    record.productIndexes.push_back(g);
                }
            }
        }
    }

    // Starts from the consumers of the first product and strikes out those that lack a later one.
    // If product X is used by step 1 at position 0 and step 2 at position 1, and product Y only by
    // step 2 at position 0, {1: [0], 2: [1]} shrinks to {2: [1, 0]}. A step without products gives
    // an empty map.
    std::map<int, std::vector<int>> PathwayReactionBuilder::_findSuccessors(int step) const
    {
        std::map<int, std::vector<int>> result;
        const std::vector<std::string>& keys = _steps[step].productKeys;
        for (size_t k = 0; k < keys.size(); k++)
        {
            const auto found = _reactantKeys.find(keys[k]);
            // One product that nobody consumes is enough to leave the step without a successor.
            if (found == _reactantKeys.end())
                return {};
            if (k == 0)
            {
                for (const auto& [consumer, position] : found->second)
                    result[consumer].push_back(position);
                continue;
            }
            for (auto it = result.begin(); it != result.end();)
            {
                const auto entry = found->second.find(it->first);
                if (entry == found->second.end())
                    it = result.erase(it);
                else
                {
                    it->second.push_back(entry->second);
                    ++it;
                }
            }
            if (result.empty())
                return {};
        }
        // A step that consumes its own products must not be linked to itself.
        result.erase(step);
        return result;
    }

    int PathwayReactionBuilder::_moleculeOf(int step, int molecule) const
    {
        // -1 means the pair was never registered; callers test for it before using the index.
        const auto found = _moleculeIndex.find(std::make_pair(step, molecule));
        return found == _moleculeIndex.end() ? -1 : found->second;
    }

    void PathwayReactionBuilder::_linkSteps(std::deque<Reaction>& reactions)
    {
        for (int i = 0; i < static_cast<int>(_steps.size()); i++)
        {
            pollCancellation();
            PathwayReaction::ReactionNode& node = _pathway->getReactionNode(i);
            int linked = -1;
            std::vector<int> positions;
            // Candidates come in ascending step number, and the first one that is free wins. Each
            // step therefore gets at most one successor, while a successor may have several
            // precursors.
            for (const auto& [j, candidate] : _findSuccessors(i))
            {
                if (node.successorReactionIdxs.size() > 0)
                    break;
                PathwayReaction::ReactionNode& successor = _pathway->getReactionNode(j);
                // A reactant position can be supplied by only one step. If steps 0 and 1 both make
                // what step 2 needs at position 0, step 0 gets the link and step 1 tries its next
                // candidate.
                const bool taken = std::any_of(candidate.begin(), candidate.end(), [&successor](int p) {
                    return successor.reactantPrecursors.find(p);
                });
                if (taken)
                    continue;
                node.successorReactionIdxs.push(j);
                successor.precursorReactionIdxs.push(i);
                // Two alike products of one step name the same reactant position.
                for (int p : candidate)
                    if (!successor.reactantPrecursors.find(p))
                        successor.reactantPrecursors.insert(p, i);
                linked = j;
                positions = candidate;
            }

            StepRecord& record = _steps[i];
            for (size_t k = 0; k < record.productIndexes.size(); k++)
            {
                const int f = record.productIndexes[k];
                int molecule = -1;
                // Goes from product k to the consumer's reactant position, from there to that
                // reactant's number in its input reaction, then to the pathway index. With linked
                // = 2, positions[0] = 1 and reactantIndexes[1] = 4, the pair looked up is (2, 4).
                if (linked >= 0)
                    molecule = _moleculeOf(linked, _steps[linked].reactantIndexes[positions[k]]);
                // Products of an unlinked step are shared with no one and get a copy of their own.
                if (molecule < 0)
                    molecule = _pathway->addMolecule(reactions[i].getBaseMolecule(f));
                _moleculeIndex.emplace(std::make_pair(i, f), molecule);
            }
        }
    }

    void PathwayReactionBuilder::_addSteps()
    {
        // Steps are added in input order to match the nodes made in _collectKeys. Both sides are
        // translated into pathway indexes here, which needs the product entries _linkSteps has
        // registered.
        for (int i = 0; i < static_cast<int>(_steps.size()); i++)
        {
            pollCancellation();
            const StepRecord& record = _steps[i];
            PathwayReaction::SimpleReaction& step = _pathway->addReaction().second;
            step.arrowIndex = -1;
            for (int g : record.reactantIndexes)
            {
                const int molecule = _moleculeOf(i, g);
                if (molecule >= 0)
                    step.reactantIndexes.push(molecule);
            }
            for (int g : record.productIndexes)
            {
                const int molecule = _moleculeOf(i, g);
                if (molecule >= 0)
                    step.productIndexes.push(molecule);
            }
            for (const auto& [name, value] : record.properties)
                step.properties.insert(name.c_str(), value);
        }
    }
}
