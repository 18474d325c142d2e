// SkewSymmetricFlowFinder: maximum flow from the source to its mirror (the sink) in a
// SkewSymmetricNetwork, by augmenting paths that respect the mirror symmetry, so that
// every arc ends with the same flow as its mirror. Used by the constrained b-matching finder.
#pragma once

#include "base/array.h"
#include "base/exception.h"

namespace velmor
{
    class SkewSymmetricNetwork;

    class SkewSymmetricFlowFinder
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "SkewSymmetricFlowFinder: ");

        explicit SkewSymmetricFlowFinder(const SkewSymmetricNetwork& network);

        SkewSymmetricFlowFinder(const SkewSymmetricFlowFinder&) = delete;
        SkewSymmetricFlowFinder& operator=(const SkewSymmetricFlowFinder&) = delete;

        void process();

        int getArcValue(int arc) const;

    private:
        // One vertex of the path under search, the neighbour position to try next and the
        // arc that led to it.
        struct SearchFrame
        {
            int vertex;
            int position;
            int arcIn;
        };

        bool _findPath();
        int _residual(int arc, int fromVertex) const;
        void _augment();
        void _checkFlow() const;

        Array<int> _flow;       // by arc
        Array<int> _mirrorArcs; // by arc
        Array<int> _marks;      // by arc: 1 used forwards on the path, -1 backwards, 0 not used
        Array<int> _visited;    // by vertex
        int _sink;
        const SkewSymmetricNetwork& _network;

        Array<int> _path; // vertices, source first
        // The depth-first path search runs on this explicit stack so that long paths do not
        // grow the call stack.
        Array<SearchFrame> _search;
    };
}
