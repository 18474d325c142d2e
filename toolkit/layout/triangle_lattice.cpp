/*
 * Stores 16-bit values for the points of a rectangle where shift + y - x is divisible by 3. The
 * caller's buffer holds a table of one pointer per x, followed by the cells column by column; it
 * must have the size getAllocationSize gives and outlive its use here. init lays this out before
 * cells can be reached, and lookups then go through the column pointer to every third y.
 */
#include "layout/triangle_lattice.h"

#include <cstring>

using namespace velmor;

namespace
{
    int mod3(int v)
    {
        // % keeps the sign of its left operand, so -1 would give -1; the correction makes it 2.
        return ((v % 3) + 3) % 3;
    }
}

rectangle rectangle::make(int min_x, int max_x, int min_y, int max_y)
{
    rectangle r;
    r.min_x = min_x;
    r.max_x = max_x;
    r.min_y = min_y;
    r.max_y = max_y;
    r.empty = max_x < min_x || max_y < min_y;
    return r;
}

TriangleLattice::TriangleLattice() : _shift(0), _rows(nullptr), _sink(UNREACHABLE)
{
    _bounds = rectangle::make(0, -1, 0, -1);
}

TriangleLattice::TriangleLattice(const rectangle& bounds, int shift, unsigned char* buffer) : TriangleLattice()
{
    init(bounds, shift, buffer);
}

long long TriangleLattice::getAllocationSize(const rectangle& bounds)
{
    if (bounds.empty)
        return 0;
    const long long w = (long long)bounds.max_x - bounds.min_x + 1;
    const long long h = (long long)bounds.max_y - bounds.min_y + 1;
    // The cell count is a third of the area rounded up: a 3 by 3 rectangle takes 24 + 6 = 30
    // bytes.
    return 8 * (w - 1) + 8 + 2 * ((h * w + 2) / 3);
}

void TriangleLattice::init(const rectangle& bounds, int shift, unsigned char* buffer)
{
    _shift = shift;
    _bounds = bounds;
    _rows = nullptr;
    if (bounds.empty)
        return;
    _rows = buffer;
    const int w = bounds.max_x - bounds.min_x + 1;
    uint16_t* cells = reinterpret_cast<uint16_t*>(buffer + 8 * (size_t)w);
    for (int x = bounds.min_x; x <= bounds.max_x; x++)
    {
        std::memcpy(_rows + 8 * (size_t)(x - bounds.min_x), &cells, sizeof(cells));
        const int y0 = getFirstValidY(x);
        // Valid y values are 3 apart: from y0 = 2 to max_y = 7 there are (7 - 2) / 3 + 1 = 2,
        // namely 2 and 5. A column with none takes no space.
        if (y0 <= bounds.max_y)
            cells += (bounds.max_y - y0) / 3 + 1;
    }
    // The class of a third of the points never holds more than the size reserved for it.
    const long long used = (long long)(reinterpret_cast<unsigned char*>(cells) - buffer);
    if (used > getAllocationSize(bounds))
        throw Error("%s", "cell table overflow");
}

void TriangleLattice::init_void()
{
    _shift = 0;
    _rows = nullptr;
    _bounds = rectangle::make(0, -1, 0, -1);
}

// Null for points outside the rectangle and for those of another class, whose index would
// otherwise round down onto a valid cell.
uint16_t* TriangleLattice::_cellPtr(int x, int y) const
{
    if (_bounds.empty || x < _bounds.min_x || x > _bounds.max_x || y < _bounds.min_y || y > _bounds.max_y ||
        !isValid(x, y))
        return nullptr;
    uint16_t* row;
    std::memcpy(&row, _rows + 8 * (size_t)(x - _bounds.min_x), sizeof(row));
    return row + (y - getFirstValidY(x)) / 3;
}

uint16_t* TriangleLattice::column(int x) const
{
    if (_bounds.empty || x < _bounds.min_x || x > _bounds.max_x)
        return nullptr;
    uint16_t* row;
    std::memcpy(&row, _rows + 8 * (size_t)(x - _bounds.min_x), sizeof(row));
    return row;
}

int TriangleLattice::columnLength(int x) const
{
    if (_bounds.empty || x < _bounds.min_x || x > _bounds.max_x)
        return 0;
    const int y0 = getFirstValidY(x);
    return y0 <= _bounds.max_y ? (_bounds.max_y - y0) / 3 + 1 : 0;
}

uint16_t& TriangleLattice::getCell(int x, int y)
{
    uint16_t* cell = _cellPtr(x, y);
    if (cell == nullptr)
    {
        // A write through the sink must never stick.
        _sink = UNREACHABLE;
        return _sink;
    }
    return *cell;
}

uint16_t TriangleLattice::getCell(int x, int y) const
{
    const uint16_t* cell = _cellPtr(x, y);
    return cell == nullptr ? UNREACHABLE : *cell;
}

bool TriangleLattice::isValid(int x, int y) const
{
    return mod3(_shift + y - x) == 0;
}

int TriangleLattice::getFirstValidX() const
{
    return _bounds.min_x;
}

bool TriangleLattice::isIncreaseForValidX(int x) const
{
    // Tests the upper end only, so a walk has to start at getFirstValidX().
    return !_bounds.empty && x <= _bounds.max_x;
}

int TriangleLattice::getFirstValidY(int x) const
{
    // y ≡ x - shift (mod 3)
    return _bounds.min_y + mod3(x - _shift - _bounds.min_y);
}

bool TriangleLattice::isIncreaseForValidY(int y) const
{
    return !_bounds.empty && y <= _bounds.max_y;
}

void TriangleLattice::switchNextY(int& y) const
{
    y += 3;
}
