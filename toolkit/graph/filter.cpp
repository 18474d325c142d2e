/*
 * Tests a vertex or edge index by comparing its entry in an int array with one value. All queries
 * go through _filter, which points either to a caller's array or to _own, so valid does the same
 * work for both. hide and unhide write only to _own and need initAll or initNone first. Until one
 * of the init methods has run, and after clear, the queries throw.
 */
#include "graph/filter.h"

#include "graph/graph.h"

using namespace velmor;

Filter::Filter() : _filter(nullptr), _value(0), _type(0)
{
}

Filter::Filter(const int* filter, int type, int value) : _filter(filter), _value(value), _type(type)
{
}

Filter::~Filter() = default;

void Filter::init(const int* filter, int type, int value)
{
    _filter = filter;
    _type = type;
    _value = value;
    _own.clear();
}

void Filter::initAll(int size)
{
    // Zeros tested with EQ 0 let every index pass. initNone keeps the same zeros and turns the
    // test to NEQ, so nothing passes.
    _own.resize(size);
    for (int i = 0; i < size; i++)
        _own[i] = 0;
    _filter = _own.ptr();
    _type = EQ;
    _value = 0;
}

void Filter::initNone(int size)
{
    initAll(size);
    _type = NEQ;
}

void Filter::hide(int i)
{
    if (_own.size() < 1)
        throw Error("can not hide() without initAll() or initNone()");
    // What a mark means depends on the test: 1 hides under EQ 0, while 0 hides under NEQ 0. unhide
    // writes the opposite values.
    if (_type == EQ && _value == 0)
        _own.at(i) = 1;
    else if (_type == NEQ && _value == 0)
        _own.at(i) = 0;
    else
        throw Error("not implemented");
}

void Filter::unhide(int i)
{
    if (_own.size() < 1)
        throw Error("can not hide() without initAll() or initNone()");
    if (_type == EQ && _value == 0)
        _own.at(i) = 0;
    else if (_type == NEQ && _value == 0)
        _own.at(i) = 1;
    else
        throw Error("not implemented");
}

bool Filter::valid(int i) const
{
    if (_filter == nullptr)
        throw Error("uninitialized");

    // The index is not checked against the array's length, which is unknown for a caller's array.
    switch (_type)
    {
    case EQ:
        return _filter[i] == _value;
    case NEQ:
        return _filter[i] != _value;
    case LESS:
        return _filter[i] < _value;
    case MORE:
        return _filter[i] > _value;
    default:
        throw Error("unknown filter type %d", _type);
    }
}

int Filter::count(const Graph& graph) const
{
    if (_filter == nullptr)
        throw Error("uninitialized");
    int result = 0;
    for (int i = graph.vertexBegin(); i != graph.vertexEnd(); i = graph.vertexNext(i))
        if (valid(i))
            result++;
    return result;
}

void Filter::collectGraphVertices(const Graph& graph, Array<int>& indices) const
{
    if (_filter == nullptr)
        throw Error("uninitialized");
    indices.clear();
    for (int i = graph.vertexBegin(); i != graph.vertexEnd(); i = graph.vertexNext(i))
        if (valid(i))
            indices.push(i);
}

void Filter::collectGraphEdges(const Graph& graph, Array<int>& indices) const
{
    if (_filter == nullptr)
        throw Error("uninitialized");
    indices.clear();
    for (int i = graph.edgeBegin(); i != graph.edgeEnd(); i = graph.edgeNext(i))
        if (valid(i))
            indices.push(i);
}

void Filter::clear()
{
    _filter = nullptr;
    _own.clear();
    _value = 0;
    _type = 0;
}
