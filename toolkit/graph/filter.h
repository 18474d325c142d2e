// Filter: a predicate over vertex or edge indices. It either compares the entries of a
// caller's int array with one value, or keeps its own array of hidden/visible marks.
// Subgraph extraction, spanning trees, enumerations and atom removal take one.
#pragma once

#include "base/array.h"
#include "base/exception.h"

namespace velmor
{
    class Graph;

    class Filter
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "filter: ");

        enum
        {
            EQ = 1,
            NEQ = 2,
            LESS = 3,
            MORE = 4
        };

        Filter();
        // The array is not copied: it must outlive the filter.
        Filter(const int* filter, int type, int value);
        ~Filter();

        Filter(const Filter&) = delete;
        Filter& operator=(const Filter&) = delete;

        void init(const int* filter, int type, int value);
        void initAll(int size);
        void initNone(int size);

        void hide(int i);
        void unhide(int i);

        bool valid(int i) const;

        int count(const Graph& graph) const;
        void collectGraphVertices(const Graph& graph, Array<int>& indices) const;
        void collectGraphEdges(const Graph& graph, Array<int>& indices) const;

        void clear();

    private:
        const int* _filter;
        Array<int> _own;
        int _value;
        int _type;
    };
}
