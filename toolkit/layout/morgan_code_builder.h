// MorganCodeBuilder: the extended-connectivity vertex codes with which the layout ranks
// rings and finds ring patterns (layout graphs, cycles and the pattern library share it).
#pragma once

#include "base/array.h"

namespace velmor
{
    class Graph;

    class MorganCodeBuilder
    {
    public:
        // The constants every layout step uses.
        static const int COEFFICIENT = 3;
        static const int ITERATIONS = 7;

        // codes is indexed by vertex slot; entries of free slots are 0. The codes wrap
        // modulo 2^32 (large cages overflow), computed without signed overflow.
        static void compute(const Graph& graph, Array<int>& codes, int coefficient, int iterations);

        // Sum of the codes of the used vertices, wrapping the same way.
        static int sum(const Graph& graph, const Array<int>& codes);

        // a + b and a - b wrapping modulo 2^32.
        static int wrapAdd(int a, int b);
        static int wrapSub(int a, int b);
    };
}
