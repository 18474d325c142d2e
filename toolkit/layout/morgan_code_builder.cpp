/*
 * Computes a number per vertex from graph connectivity by repeatedly mixing in the neighbours'
 * numbers, then adds them up for a whole graph. Arithmetic runs on uint32_t, where wrapping is
 * well defined, and toSigned converts the results back to int.
 */
#include "layout/morgan_code_builder.h"

#include <cstdint>
#include <vector>

#include "graph/graph.h"

using namespace velmor;

namespace
{
    // Two's-complement reading of a wrapped value, without implementation-defined casts.
    int toSigned(uint32_t value)
    {
        if (value <= 0x7FFFFFFFu)
            return static_cast<int>(value);
        // For 0xFFFFFFFF the complement is 0 and the result -1; for 0x80000000 it is -2147483647 -
        // 1, so no step overflows.
        return -static_cast<int>(~value) - 1;
    }
}

int MorganCodeBuilder::wrapAdd(int a, int b)
{
    return toSigned(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int MorganCodeBuilder::wrapSub(int a, int b)
{
    return toSigned(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

void MorganCodeBuilder::compute(const Graph& graph, Array<int>& codes, int coefficient, int iterations)
{
    const int end = graph.vertexEnd();
    std::vector<uint32_t> current(end, 0);
    std::vector<uint32_t> next(end, 0);
    for (int v = graph.vertexBegin(); v != end; v = graph.vertexNext(v))
        current[v] = static_cast<uint32_t>(graph.getVertex(v).degree());

    const uint32_t factor = static_cast<uint32_t>(coefficient);
    for (int it = 0; it < iterations; it++)
    {
        for (int v = graph.vertexBegin(); v != end; v = graph.vertexNext(v))
        {
            const Vertex& vertex = graph.getVertex(v);
            uint32_t value = factor * current[v];
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                value += current[vertex.neiVertex(i)];
            // Writing to a second buffer makes each round read only the previous round's values,
            // whatever the vertex order. A three-vertex path with coefficient 3 goes from degrees
            // 1, 2, 1 to 5, 8, 5.
            next[v] = value;
        }
        current.swap(next);
    }

    codes.clear();
    codes.resize(end);
    for (int v = 0; v < end; v++)
        codes[v] = toSigned(current[v]);
}

int MorganCodeBuilder::sum(const Graph& graph, const Array<int>& codes)
{
    uint32_t total = 0;
    for (int v = graph.vertexBegin(); v != graph.vertexEnd(); v = graph.vertexNext(v))
        total += static_cast<uint32_t>(codes.at(v));
    return toSigned(total);
}
