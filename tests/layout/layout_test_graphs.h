// Small drawn layout graphs shared by the layout tests.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

#include "layout/molecule_layout_graph_simple.h"

namespace layout_test
{
    // Adds drawn vertices at the given points and drawn edges between the given pairs.
    inline void draw(velmor::MoleculeLayoutGraph& graph, const std::vector<velmor::Vec2f>& points,
                     const std::vector<std::pair<int, int>>& edges, int type = velmor::LAYOUT_BOUNDARY)
    {
        for (size_t i = 0; i < points.size(); i++)
        {
            const int v = graph.addLayoutVertex(static_cast<int>(i), type);
            graph.getPos(v) = points[i];
        }
        for (size_t i = 0; i < edges.size(); i++)
            graph.addLayoutEdge(edges[i].first, edges[i].second, static_cast<int>(i), type);
    }

    // Regular n-gon of unit sides, counter-clockwise, vertex 0 at the bottom left.
    inline std::vector<velmor::Vec2f> polygon(int n, velmor::Vec2f shift = velmor::Vec2f())
    {
        const double pi = 3.14159265358979323846;
        const double radius = 0.5 / std::sin(pi / n);
        std::vector<velmor::Vec2f> points;
        for (int i = 0; i < n; i++)
        {
            const double angle = -pi / 2 - pi / n + 2 * pi * i / n;
            points.emplace_back(static_cast<float>(radius * std::cos(angle)) + shift.x,
                                static_cast<float>(radius * std::sin(angle)) + shift.y);
        }
        return points;
    }

    inline std::vector<std::pair<int, int>> ring(int n)
    {
        std::vector<std::pair<int, int>> edges;
        for (int i = 0; i < n; i++)
            edges.emplace_back(i, (i + 1) % n);
        return edges;
    }
}
