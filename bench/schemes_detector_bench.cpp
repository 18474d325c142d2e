// Multi-step reaction detection per second: 2,000 drawings A + B -> C, each made of three
// consecutive molecules of the shared drug-like set laid out side by side with a plus sign
// between A and B and an arrow before C. One item is one drawing classified and built as a
// single-step reaction by a fresh detector; the layout is done once, outside the timing.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/vec3f.h"
#include "bench_support.h"
#include "layout/drawing_units_options.h"
#include "layout/molecule_layout.h"
#include "molecule/meta_data_storage.h"
#include "molecule/meta_object.h"
#include "reaction/reaction.h"
#include "reaction/schemes/reaction_multistep_detector.h"

using namespace velmor;

namespace
{
    constexpr size_t DRAWINGS = 2000;

    // Moves the molecule so that its box starts at x and is centred on y = 0; returns the
    // right edge.
    float placeAt(Molecule& mol, float x)
    {
        Rect2f box;
        mol.getBoundingBox(box);
        mol.offsetCoordinates(Vec3f(x - box.left(), -box.center().y, 0));
        return x + box.width();
    }

    std::vector<std::unique_ptr<Molecule>> buildDrawings()
    {
        // Three molecules per drawing, with room for the records that fail to load or lay out.
        std::vector<std::unique_ptr<Molecule>> set;
        for (const std::string& smiles : bench_support::drugLikeSmiles(DRAWINGS * 3 + 300))
        {
            auto mol = std::make_unique<Molecule>();
            try
            {
                BufferScanner input(smiles.c_str());
                SmilesLoader loader(input);
                loader.loadMolecule(*mol);
                MoleculeLayout layout(*mol, false);
                layout.make();
            }
            catch (const Exception&)
            {
                continue;
            }
            set.push_back(std::move(mol));
        }
        std::vector<std::unique_ptr<Molecule>> drawings;
        for (size_t i = 0; i + 2 < set.size() && drawings.size() < DRAWINGS; i += 3)
        {
            auto drawing = std::make_unique<Molecule>();
            float x = placeAt(*set[i], 0);
            drawing->mergeWithMolecule(*set[i], nullptr, 0);
            drawing->meta().addMetaObject(std::make_unique<ReactionPlusObject>(Vec2f(x + 1.5f, 0)));
            x = placeAt(*set[i + 1], x + 3);
            drawing->mergeWithMolecule(*set[i + 1], nullptr, 0);
            drawing->meta().addMetaObject(
                std::make_unique<ReactionArrowObject>(ReactionArrowObject::OPEN_ANGLE, Vec2f(x + 1, 0), Vec2f(x + 5, 0)));
            placeAt(*set[i + 2], x + 6);
            drawing->mergeWithMolecule(*set[i + 2], nullptr, 0);
            drawings.push_back(std::move(drawing));
        }
        return drawings;
    }

    const std::vector<std::unique_ptr<Molecule>>& drawings()
    {
        static const std::vector<std::unique_ptr<Molecule>> set = buildDrawings();
        return set;
    }
}

static void BM_MultistepDetection(benchmark::State& state)
{
    const auto& set = drawings();
    const DrawingUnitsOptions options;
    int64_t reactants = 0;
    int64_t products = 0;
    for (auto _ : state)
    {
        for (const auto& drawing : set)
        {
            ReactionMultistepDetector detector(*drawing, options);
            detector.classifyDrawing();
            Reaction reaction;
            reaction.meta().clone(drawing->meta());
            detector.buildSingleStepReaction(reaction);
            reactants += reaction.reactantsCount();
            products += reaction.productsCount();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(set.size()));
    state.counters["drawings"] = static_cast<double>(set.size());
    state.counters["reactants_per_drawing"] =
        static_cast<double>(reactants) / static_cast<double>(state.iterations() * set.size());
    state.counters["products_per_drawing"] =
        static_cast<double>(products) / static_cast<double>(state.iterations() * set.size());
}
BENCHMARK(BM_MultistepDetection)->Unit(benchmark::kMillisecond);
