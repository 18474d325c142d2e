// Multi-step reaction detection per second: 2,000 drawings A + B -> C, each made of three
// consecutive molecules of the shared drug-like set laid out side by side with a plus sign
// between A and B and an arrow before C. One item is one drawing classified and built as a
// single-step reaction by a fresh detector; the layout is done once, outside the timing.
// The pathway figure does the same for drawings of A above B joined into C by a
// multi-tailed arrow, built as a pathway reaction (steps, tree and step texts).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/vec3f.h"
#include "graph/filter.h"
#include "bench_support.h"
#include "layout/drawing_units_options.h"
#include "layout/molecule_layout.h"
#include "molecule/meta_data_storage.h"
#include "molecule/meta_object.h"
#include "reaction/reaction.h"
#include "reaction/schemes/pathway_reaction.h"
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

    // Moves the molecule so that its box starts at x and is centred on y; returns the box.
    Rect2f placeAt(Molecule& mol, float x, float y)
    {
        Rect2f box;
        mol.getBoundingBox(box);
        mol.offsetCoordinates(Vec3f(x - box.left(), y - box.center().y, 0));
        mol.getBoundingBox(box);
        return box;
    }

    std::vector<std::unique_ptr<Molecule>> buildPathwayDrawings()
    {
        std::vector<std::unique_ptr<Molecule>> pathways;
        for (const auto& flat : drawings())
        {
            // Take the three molecules of a flat drawing apart again.
            std::vector<std::unique_ptr<Molecule>> parts;
            const int n = flat->countComponents();
            for (int c = 0; c < n && parts.size() < 3; c++)
            {
                Filter filter(flat->getDecomposition().ptr(), Filter::EQ, c);
                auto part = std::make_unique<Molecule>();
                part->makeSubmolecule(*flat, filter, nullptr, nullptr);
                parts.push_back(std::move(part));
            }
            if (parts.size() < 3)
                continue;
            Rect2f a;
            Rect2f b;
            parts[0]->getBoundingBox(a);
            parts[1]->getBoundingBox(b);
            // Far enough apart that the two reactants are never taken for one.
            const float h = std::max(a.height(), b.height()) / 2 + 2.5f;
            a = placeAt(*parts[0], 0, h);
            b = placeAt(*parts[1], 0, -h);
            const float tailX = std::max(a.right(), b.right()) + 1;
            const Vec2f head(tailX + 4, 0);
            placeAt(*parts[2], head.x + 1, 0);
            auto drawing = std::make_unique<Molecule>();
            for (auto& part : parts)
                drawing->mergeWithMolecule(*part, nullptr, 0);
            Array<Vec2f> tails;
            tails.push(Vec2f(tailX, h));
            tails.push(Vec2f(tailX, -h));
            drawing->meta().addMetaObject(std::make_unique<ReactionMultitailArrowObject>(
                head, tails, Vec2f(tailX + 1, h), Vec2f(tailX + 1, -h)));
            pathways.push_back(std::move(drawing));
        }
        return pathways;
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

static void BM_PathwayFromDrawing(benchmark::State& state)
{
    static const std::vector<std::unique_ptr<Molecule>> set = buildPathwayDrawings();
    const DrawingUnitsOptions options;
    int64_t steps = 0;
    for (auto _ : state)
    {
        for (const auto& drawing : set)
        {
            ReactionMultistepDetector detector(*drawing, options);
            if (detector.classifyDrawing() != ReactionMultistepDetector::PATHWAY)
                continue;
            PathwayReaction pathway;
            pathway.meta().clone(drawing->meta());
            detector.buildPathwayReaction(pathway);
            pathway.copyRootSides();
            steps += pathway.getReactionCount();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(set.size()));
    state.counters["drawings"] = static_cast<double>(set.size());
    state.counters["steps_per_drawing"] =
        static_cast<double>(steps) / static_cast<double>(state.iterations() * set.size());
}
BENCHMARK(BM_PathwayFromDrawing)->Unit(benchmark::kMillisecond);
