// TriangleLattice: a table of walk penalties over one point class of a triangular lattice
// inside a rectangle, as a bounds-checked view of a buffer that its owner (AnswerField)
// holds. Points outside the rectangle read the sink value 60000 (unreachable).
#pragma once

#include <cstdint>

#include "base/exception.h"

namespace velmor
{
    // Integer bounds of a lattice region.
    struct rectangle
    {
        int min_x;
        int max_x;
        int min_y;
        int max_y;
        bool empty;

        static rectangle make(int min_x, int max_x, int min_y, int max_y);
    };

    class TriangleLattice
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "triangle_lattice: ");

        static constexpr uint16_t UNREACHABLE = 60000;

        TriangleLattice();
        TriangleLattice(const rectangle& bounds, int shift, unsigned char* buffer);

        // Lays the row table and the cells out in buffer (cells are left uninitialised).
        void init(const rectangle& bounds, int shift, unsigned char* buffer);
        void init_void();

        // One 8-byte row pointer per x plus two bytes for at most a third of the cells.
        static long long getAllocationSize(const rectangle& bounds);

        // (x, y) must be valid; the sink for a point outside the bounds.
        uint16_t& getCell(int x, int y);
        uint16_t getCell(int x, int y) const;
        bool isValid(int x, int y) const;

        int getFirstValidX() const;
        bool isIncreaseForValidX(int x) const;
        int getFirstValidY(int x) const;
        bool isIncreaseForValidY(int y) const;
        void switchNextY(int& y) const;
        // The cells of column x in the walk order (y from getFirstValidY(x) in steps of 3),
        // for loops that run over whole columns; null and 0 outside the bounds.
        uint16_t* column(int x) const;
        int columnLength(int x) const;

        const rectangle& bounds() const
        {
            return _bounds;
        }
        bool isEmpty() const
        {
            return _bounds.empty;
        }

    private:
        uint16_t* _cellPtr(int x, int y) const;

        int _shift;
        // Row table inside the buffer; its entries are read through memcpy since rows of
        // consecutive lattices need not start on pointer alignment.
        unsigned char* _rows;
        uint16_t _sink;
        rectangle _bounds;
    };
}
