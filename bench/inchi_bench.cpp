// InChIKeys per second on drug-like molecules (a sample of the ZINC 50k file), one core:
// through the adapter (molecule to InChI to key), and the bare library calls on the same
// input records prepared beforehand, so that the adapter's own share can be read off; the
// same for the InChI texts alone, the adapter's input preparation alone (on a Kekule copy, as it
// was done before, and in place, as it is done now) and its record filling alone.

#include <benchmark/benchmark.h>
#include <inchi_api.h>

#include <memory>
#include <vector>

#include "base/array.h"
#include "bench_support.h"
#include "descriptors/inchi_wrapper.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "molecule/molecule_kekule_scope.h"

using namespace velmor;

namespace
{
    constexpr size_t SAMPLE = 2000;

    struct Prepared
    {
        inchi_Input input{};
        Array<inchi_Atom> atoms;
        Array<inchi_Stereo0D> stereo;
    };

    const std::vector<std::unique_ptr<Molecule>>& sample()
    {
        static std::vector<std::unique_ptr<Molecule>> molecules;
        if (molecules.empty())
        {
            auto all = bench_support::loadDrugLikeSet([](Molecule&) {});
            for (auto& mol : all)
            {
                if (molecules.size() == SAMPLE)
                    break;
                InchiWrapper wrapper;
                Array<char> inchi;
                try
                {
                    wrapper.saveMoleculeIntoInchi(*mol, inchi);
                }
                catch (const Exception&)
                {
                    continue;
                }
                molecules.push_back(std::move(mol));
            }
        }
        return molecules;
    }

    void InchiKeysThroughAdapter(benchmark::State& state)
    {
        const auto& molecules = sample();
        int64_t count = 0;
        for (auto _ : state)
        {
            for (const auto& mol : molecules)
            {
                InchiWrapper wrapper;
                Array<char> inchi;
                Array<char> key;
                wrapper.saveMoleculeIntoInchi(*mol, inchi);
                InchiWrapper::InChIKey(inchi.ptr(), key);
                benchmark::DoNotOptimize(key.ptr());
            }
            count += static_cast<int64_t>(molecules.size());
        }
        state.SetItemsProcessed(count);
    }

    // The adapter's own work before the library call: the Kekule copy and the records.
    void InchiAdapterInputOnly(benchmark::State& state)
    {
        const auto& molecules = sample();
        int64_t count = 0;
        for (auto _ : state)
        {
            for (const auto& mol : molecules)
            {
                InchiWrapper wrapper;
                Molecule kekule;
                kekule.clone(*mol, nullptr, nullptr);
                AromaticityOptions options;
                options.method = 1;
                options.unique_dearomatization = true;
                try
                {
                    kekule.dearomatize(options);
                }
                catch (const Exception&)
                {
                }
                Prepared record;
                wrapper.generateInchiInput(kekule, record.input, record.atoms, record.stereo, nullptr);
                benchmark::DoNotOptimize(record.atoms.ptr());
            }
            count += static_cast<int64_t>(molecules.size());
        }
        state.SetItemsProcessed(count);
    }

    // The adapter's own work before the library call as it is done now: the Kekule structure
    // written into the molecule itself, the records, and the molecule put back.
    void InchiAdapterInputInPlace(benchmark::State& state)
    {
        const auto& molecules = sample();
        int64_t count = 0;
        InchiWrapper wrapper;
        MoleculeKekuleScope scope;
        Prepared record;
        for (auto _ : state)
        {
            for (const auto& mol : molecules)
            {
                AromaticityOptions options;
                options.method = 1;
                options.unique_dearomatization = true;
                try
                {
                    scope.apply(*mol, options);
                }
                catch (const Exception&)
                {
                }
                wrapper.generateInchiInput(*mol, record.input, record.atoms, record.stereo, nullptr);
                scope.restore();
                benchmark::DoNotOptimize(record.atoms.ptr());
            }
            count += static_cast<int64_t>(molecules.size());
        }
        state.SetItemsProcessed(count);
    }

    // The record filling alone, on Kekule copies made beforehand: the part of the input
    // preparation that is the adapter's own rather than the dearomatizer's.
    void InchiAdapterRecordsOnly(benchmark::State& state)
    {
        const auto& molecules = sample();
        std::vector<std::unique_ptr<Molecule>> kekule;
        for (const auto& mol : molecules)
        {
            auto copy = std::make_unique<Molecule>();
            copy->clone(*mol, nullptr, nullptr);
            AromaticityOptions options;
            options.method = 1;
            options.unique_dearomatization = true;
            try
            {
                copy->dearomatize(options);
            }
            catch (const Exception&)
            {
            }
            kekule.push_back(std::move(copy));
        }
        int64_t count = 0;
        InchiWrapper wrapper;
        for (auto _ : state)
        {
            for (const auto& mol : kekule)
            {
                Prepared record;
                wrapper.generateInchiInput(*mol, record.input, record.atoms, record.stereo, nullptr);
                benchmark::DoNotOptimize(record.atoms.ptr());
            }
            count += static_cast<int64_t>(kekule.size());
        }
        state.SetItemsProcessed(count);
    }

    void InchiKeysBareLibraryCalls(benchmark::State& state)
    {
        const auto& molecules = sample();
        // The records the adapter hands the library, built once outside the timing (on the
        // Kekule form the adapter would make).
        std::vector<std::unique_ptr<Prepared>> records;
        std::vector<std::unique_ptr<InchiWrapper>> wrappers;
        for (const auto& mol : molecules)
        {
            Molecule kekule;
            kekule.clone(*mol, nullptr, nullptr);
            AromaticityOptions options;
            options.method = 1;
            options.unique_dearomatization = true;
            try
            {
                kekule.dearomatize(options);
            }
            catch (const Exception&)
            {
            }
            auto record = std::make_unique<Prepared>();
            auto wrapper = std::make_unique<InchiWrapper>();
            wrapper->generateInchiInput(kekule, record->input, record->atoms, record->stereo, nullptr);
            records.push_back(std::move(record));
            wrappers.push_back(std::move(wrapper));
        }
        int64_t count = 0;
        for (auto _ : state)
        {
            for (auto& record : records)
            {
                inchi_Output output{};
                GetINCHI(&record->input, &output);
                char key[28] = {0};
                GetINCHIKeyFromINCHI(output.szInChI, 0, 0, key, nullptr, nullptr);
                benchmark::DoNotOptimize(key);
                FreeINCHI(&output);
            }
            count += static_cast<int64_t>(records.size());
        }
        state.SetItemsProcessed(count);
    }
    // The same without the keys: one wrapper for all calls, as a task would use it.
    void InchiTextsThroughAdapter(benchmark::State& state)
    {
        const auto& molecules = sample();
        int64_t count = 0;
        InchiWrapper wrapper;
        for (auto _ : state)
        {
            for (const auto& mol : molecules)
            {
                Array<char> inchi;
                wrapper.saveMoleculeIntoInchi(*mol, inchi);
            }
            count += static_cast<int64_t>(molecules.size());
        }
        state.SetItemsProcessed(count);
    }
    void InchiTextsBareLibraryCalls(benchmark::State& state)
    {
        const auto& molecules = sample();
        std::vector<std::unique_ptr<Prepared>> records;
        std::vector<std::unique_ptr<InchiWrapper>> wrappers;
        for (const auto& mol : molecules)
        {
            Molecule kekule;
            kekule.clone(*mol, nullptr, nullptr);
            AromaticityOptions options;
            options.method = 1;
            options.unique_dearomatization = true;
            try
            {
                kekule.dearomatize(options);
            }
            catch (const Exception&)
            {
            }
            auto record = std::make_unique<Prepared>();
            auto wrapper = std::make_unique<InchiWrapper>();
            wrapper->generateInchiInput(kekule, record->input, record->atoms, record->stereo, nullptr);
            records.push_back(std::move(record));
            wrappers.push_back(std::move(wrapper));
        }
        int64_t count = 0;
        for (auto _ : state)
        {
            for (auto& record : records)
            {
                inchi_Output output{};
                GetINCHI(&record->input, &output);
                FreeINCHI(&output);
            }
            count += static_cast<int64_t>(records.size());
        }
        state.SetItemsProcessed(count);
    }
}

BENCHMARK(InchiTextsThroughAdapter)->Unit(benchmark::kMillisecond);
BENCHMARK(InchiTextsBareLibraryCalls)->Unit(benchmark::kMillisecond);

BENCHMARK(InchiKeysThroughAdapter)->Unit(benchmark::kMillisecond);
BENCHMARK(InchiAdapterInputOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(InchiAdapterInputInPlace)->Unit(benchmark::kMillisecond);
BENCHMARK(InchiAdapterRecordsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(InchiKeysBareLibraryCalls)->Unit(benchmark::kMillisecond);
