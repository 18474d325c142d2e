/*
 * Builds a pattern graph whose atom and bond data sit in arrays parallel to the vertex and edge
 * indices of the base graph. The Morgan code is a stored snapshot, so calcMorganCode has to run
 * after the last atom or bond is added.
 */
#include "layout/pattern_layout.h"

#include <cstring>

#include "layout/morgan_code_builder.h"

using namespace velmor;

PatternLayout::PatternLayout() : _morgan_code(0), _fixed(false)
{
    // The lone terminator lets getName return a valid empty string before setName is called.
    _name.push(0);
}

PatternLayout::~PatternLayout() = default;

int PatternLayout::addAtom(float x, float y)
{
    const int v = addVertex();
    // Growing up to index v keeps _atoms[v] valid for whichever index addVertex returns.
    while (_atoms.size() <= v)
        _atoms.push(PatternAtom());
    _atoms[v].pos.set(x, y);
    return v;
}

int PatternLayout::addBond(int beg, int end, int type)
{
    const int e = addEdge(beg, end);
    while (_bonds.size() <= e)
        _bonds.push(PatternBond());
    _bonds[e].type = type;
    return e;
}

int PatternLayout::addOutlinePoint(float x, float y)
{
    _outline.push(Vec2f(x, y));
    return _outline.size() - 1;
}

void PatternLayout::calcMorganCode()
{
    Array<int> codes;
    MorganCodeBuilder::compute(*this, codes, MorganCodeBuilder::COEFFICIENT, MorganCodeBuilder::ITERATIONS);
    _morgan_code = MorganCodeBuilder::sum(*this, codes);
}

const PatternLayout::PatternAtom& PatternLayout::getAtom(int i) const
{
    return _atoms.at(i);
}

const PatternLayout::PatternBond& PatternLayout::getBond(int i) const
{
    return _bonds.at(i);
}

const char* PatternLayout::getName() const
{
    return _name.ptr();
}

void PatternLayout::setName(const char* name)
{
    _name.copy(name, static_cast<int>(std::strlen(name)) + 1);
}
