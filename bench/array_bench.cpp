// Throughput of the toolkit's Array: push with growth, and bounds-checked reads.
#include <benchmark/benchmark.h>

#include "base/array.h"

namespace
{
    // Fills an int Array by pushes in one benchmark and sums a prefilled one in the other, at
    // 1,024 and 65,536 elements. Items are elements, hence the multiplication by n.
    void BM_ArrayPush(benchmark::State& state)
    {
        const int n = static_cast<int>(state.range(0));
        velmor::Array<int> a;
        for (auto _ : state)
        {
            a.clear();
            for (int i = 0; i < n; i++)
                a.push(i);
            benchmark::DoNotOptimize(a.ptr());
        }
        state.SetItemsProcessed(state.iterations() * n);
    }
    BENCHMARK(BM_ArrayPush)->Arg(1 << 10)->Arg(1 << 16);

    void BM_ArrayCheckedRead(benchmark::State& state)
    {
        const int n = static_cast<int>(state.range(0));
        velmor::Array<int> a;
        for (int i = 0; i < n; i++)
            a.push(i);
        for (auto _ : state)
        {
            // For n = 65536 the sum is 2,147,450,880, which just fits a 32-bit long; a larger size
            // could overflow there.
            long sum = 0;
            for (int i = 0; i < n; i++)
                sum += a[i];
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * n);
    }
    BENCHMARK(BM_ArrayCheckedRead)->Arg(1 << 10)->Arg(1 << 16);
}
