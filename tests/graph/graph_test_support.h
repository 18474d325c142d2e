// Helpers shared by the graph tests: a graph built from a vertex count and an edge list,
// edge lists of rings and paths, and the readers of neighbour lists, arrays and error
// messages that the table-driven checks compare against.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/array.h"
#include "base/exception.h"
#include "graph/graph.h"

namespace velmor
{
    namespace graph_testing
    {
        using Edges = std::vector<std::pair<int, int>>;

        // Adds vertexCount vertices, then the edges in list order (on an empty graph the
        // vertices are 0 .. vertexCount - 1 and edge i is edges[i]).
        inline void buildGraph(Graph& g, int vertexCount, const Edges& edges)
        {
            for (int i = 0; i < vertexCount; i++)
                g.addVertex();
            for (const auto& e : edges)
                g.addEdge(e.first, e.second);
        }

        // 0-1, 1-2, ..., (n-1)-0.
        inline Edges ring(int n)
        {
            Edges edges;
            for (int i = 0; i < n; i++)
                edges.push_back({i, (i + 1) % n});
            return edges;
        }

        // 0-1, 1-2, ..., (n-2)-(n-1).
        inline Edges path(int n)
        {
            Edges edges;
            for (int i = 0; i + 1 < n; i++)
                edges.push_back({i, i + 1});
            return edges;
        }

        // The neighbours of v in the order of its adjacency list.
        inline std::vector<int> neighbours(const Graph& g, int v)
        {
            std::vector<int> out;
            const Vertex& vertex = g.getVertex(v);
            for (int i : vertex.neighbors())
                out.push_back(vertex.neiVertex(i));
            return out;
        }

        inline std::vector<int> toVector(const Array<int>& a)
        {
            return std::vector<int>(a.ptr(), a.ptr() + a.size());
        }

        // The message of the Exception that action throws, or "<no exception>".
        inline std::string messageOf(const std::function<void()>& action)
        {
            try
            {
                action();
            }
            catch (const Exception& e)
            {
                return e.message();
            }
            return "<no exception>";
        }
    }
}
