// Pathway layout per second over two-step pathways made from pairs of drug-like molecules
// (A -> B, then B -> A.B, the first step named): the layout alone over molecules that
// already have coordinates, and the whole build (InChIKeys, linking, fresh molecule
// layout) from the single-step reactions.
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "layout/drawing_units_options.h"
#include "reaction/reaction.h"
#include "reaction/schemes/pathway_layout.h"
#include "reaction/schemes/pathway_reaction.h"
#include "reaction/schemes/pathway_reaction_builder.h"

using namespace velmor;

namespace
{
    // Number of pathways each benchmark prepares and then cycles through. Each one takes two
    // molecules, so 400 loaded molecules are needed for all pairs to differ.
    constexpr size_t PAIRS = 200;

    const std::vector<std::unique_ptr<Molecule>>& molecules()
    {
        static const std::vector<std::unique_ptr<Molecule>> set = [] {
            std::vector<std::unique_ptr<Molecule>> loaded;
            // Asks for 450 SMILES where 400 are used, leaving room for 50 that fail to load.
            for (const std::string& smiles : bench_support::drugLikeSmiles(2 * PAIRS + 50))
            {
                auto mol = std::make_unique<Molecule>();
                try
                {
                    BufferScanner input(smiles.c_str());
                    SmilesLoader loader(input);
                    loader.loadMolecule(*mol);
                }
                catch (const Exception&)
                {
                    // A SMILES that fails to load leaves no gap, so later molecules move up and
                    // pairs are formed by position among the loaded ones.
                    continue;
                }
                loaded.push_back(std::move(mol));
            }
            return loaded;
        }();
        return set;
    }

    // The two single-step reactions of pair k.
    std::deque<Reaction> pairSteps(size_t k)
    {
        const auto& set = molecules();
        // Pair 0 takes molecules 0 and 1, pair 199 takes 398 and 399. With fewer than 400 loaded,
        // the remainder wraps round and reuses early ones; the set must not be empty, since its
        // size is the divisor.
        Molecule& a = *set[(2 * k) % set.size()];
        Molecule& b = *set[(2 * k + 1) % set.size()];
        Molecule both;
        // A and B are merged into one molecule, so the second step has a single product holding
        // both.
        both.clone(a, nullptr, nullptr);
        both.mergeWithMolecule(b, nullptr);
        std::deque<Reaction> steps(2);
        // The steps get copies, which leaves the shared set unchanged for other pairs. B goes in
        // twice, as product here and as reactant of the next step, and that is where the two steps
        // join.
        steps[0].addReactantCopy(a, nullptr, nullptr);
        steps[0].addProductCopy(b, nullptr, nullptr);
        steps[0].properties().insert("Name", "first step of the route, with a name long enough to wrap");
        steps[1].addReactantCopy(b, nullptr, nullptr);
        steps[1].addProductCopy(both, nullptr, nullptr);
        steps[1].properties().insert("Reaction Conditions", "Pd/C, H2, EtOH, 25 C");
        return steps;
    }

    std::unique_ptr<PathwayReaction> buildPair(size_t k)
    {
        std::deque<Reaction> steps = pairSteps(k);
        DrawingUnitsOptions units;
        PathwayReactionBuilder builder;
        return builder.buildPathwayReaction(steps, units);
    }

    void BM_PathwayLayoutOfLaidOutPathways(benchmark::State& state)
    {
        // Built before the loop, so that only the layout is timed.
        std::vector<std::unique_ptr<PathwayReaction>> pathways;
        for (size_t k = 0; k < PAIRS; k++)
            pathways.push_back(buildPair(k));
        const float margin = 50.0f / 72.0f;
        size_t next = 0;
        for (auto _ : state)
        {
            // After 200 iterations the same pathways come round again, so later passes lay out
            // pathways that were already laid out.
            PathwayLayout layout(*pathways[next], 1.0f, 0.36f, 7.0f, margin, true);
            layout.make();
            benchmark::DoNotOptimize(layout.trees().data());
            next = (next + 1) % pathways.size();
        }
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_PathwayLayoutOfLaidOutPathways);

    void BM_PathwayBuildFromStepReactions(benchmark::State& state)
    {
        // The reactions are prepared outside the timing and reused on every pass, so a build has
        // to leave its input steps usable.
        std::vector<std::deque<Reaction>> inputs;
        for (size_t k = 0; k < PAIRS; k++)
            inputs.push_back(pairSteps(k));
        size_t next = 0;
        for (auto _ : state)
        {
            // Fresh options and builder for each iteration keep builds independent; their
            // construction and the pathway's destruction are timed too.
            DrawingUnitsOptions units;
            PathwayReactionBuilder builder;
            std::unique_ptr<PathwayReaction> pathway = builder.buildPathwayReaction(inputs[next], units);
            benchmark::DoNotOptimize(pathway.get());
            next = (next + 1) % inputs.size();
        }
        // One iteration builds one pathway, so items per second are pathways per second.
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_PathwayBuildFromStepReactions);
}
