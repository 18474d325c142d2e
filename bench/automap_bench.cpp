// Atom-to-atom mapping speed on reactions paired from drug-like molecules (the ZINC 50k
// file), one core: reactants A and B, products B and A with their atoms renumbered, mapped
// in DISCARD mode under a 2-second time-out per reaction as the cartridge runs it. The
// counters report the slowest reaction and how many ran out of time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "base/cancellation_handler.h"
#include "base/exception.h"
#include "bench_support.h"
#include "molecule/molecule.h"
#include "reaction/reaction.h"
#include "reaction/reaction_automapper.h"

using namespace velmor;

namespace
{
    // Builds a fixed set of reactions once, then maps a fresh copy of each in every benchmark
    // iteration. Molecules are taken in pairs, and shuffled copies of them become the products in
    // swapped order, so the mapper can rely on neither atom numbers nor molecule positions. One
    // iteration is a pass over the whole set, while the slowest time is tracked per reaction.
    const int REACTIONS = 400;

    void renumbered(Molecule& source, Molecule& out, std::mt19937& random)
    {
        Array<int> atoms;
        for (int a = source.vertexBegin(); a != source.vertexEnd(); a = source.vertexNext(a))
            atoms.push(a);
        // The fixed seed repeats the same shuffles from run to run, but std::shuffle may give
        // another order under a different standard library.
        std::shuffle(atoms.ptr(), atoms.ptr() + atoms.size(), random);
        out.makeSubmolecule(source, atoms, nullptr);
    }

    const std::vector<std::unique_ptr<Reaction>>& reactions()
    {
        static std::vector<std::unique_ptr<Reaction>> set = [] {
            std::vector<std::unique_ptr<Molecule>> molecules = bench_support::loadDrugLikeSet([](Molecule&) {});
            std::vector<std::unique_ptr<Reaction>> out;
            std::mt19937 random(42);
            // Each step consumes two molecules, so 400 reactions need 800 of them. A smaller set
            // gives fewer reactions, and an odd last molecule is left out.
            for (size_t i = 0; i + 1 < molecules.size() && static_cast<int>(out.size()) < REACTIONS; i += 2)
            {
                auto rxn = std::make_unique<Reaction>();
                rxn->addReactantCopy(*molecules[i], nullptr, nullptr);
                rxn->addReactantCopy(*molecules[i + 1], nullptr, nullptr);
                Molecule a;
                Molecule b;
                renumbered(*molecules[i + 1], b, random);
                renumbered(*molecules[i], a, random);
                rxn->addProductCopy(b, nullptr, nullptr);
                rxn->addProductCopy(a, nullptr, nullptr);
                out.push_back(std::move(rxn));
            }
            return out;
        }();
        return set;
    }

    void BM_Automap(benchmark::State& state)
    {
        const auto& set = reactions();
        int64_t count = 0;
        double slowestMs = 0;
        int timedOut = 0;
        for (auto _ : state)
        {
            for (const auto& source : set)
            {
                Reaction rxn;
                // Mapping changes the reaction, so each pass starts from an unmapped copy. The
                // copy is made before the clock starts: it counts in the benchmark's own time but
                // not in slowest_ms.
                rxn.clone(*source, nullptr, nullptr, nullptr);
                const auto start = std::chrono::steady_clock::now();
                try
                {
                    // The guard is local to the try block, so each reaction gets its own 2,000 ms
                    // allowance.
                    ScopedCancellationHandler guard(std::make_shared<TimeoutCancellationHandler>(2000));
                    ReactionAutomapper mapper(rxn);
                    mapper.automap(ReactionAutomapper::AAM_REGEN_DISCARD);
                }
                catch (const Exception&)
                {
                    timedOut++;
                }
                // Measured after the catch, so a reaction that was cut off still counts towards
                // the slowest time.
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                slowestMs = std::max(slowestMs, ms);
            }
            count += static_cast<int64_t>(set.size());
        }
        state.SetItemsProcessed(count);
        state.counters["slowest_ms"] = slowestMs;
        state.counters["timed_out"] = timedOut;
    }
}

BENCHMARK(BM_Automap)->Unit(benchmark::kMillisecond);
