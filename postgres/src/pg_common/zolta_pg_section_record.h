// ZoltaPgSectionRecord: what a section reads from a prepared structure when it stores it
// (heap row, screening bits, bit count, compact and coordinate records) and writes back
// (its numbers and generation). The server side's prepared record implements it.
#pragma once

#include <cstdint>

#include "base/array.h"

namespace zolta
{
    class ZoltaPgSectionRecord
    {
    public:
        virtual ~ZoltaPgSectionRecord() = default;

        // Set fingerprint bits: from begin() while not end(), stepping with next(),
        // getBit(i) is the i-th set bit number, ascending.
        virtual int begin() = 0;
        virtual int end() = 0;
        virtual int next(int i) = 0;
        virtual int getBit(int i) = 0;
        // The same bits as one ascending array, when the record keeps them so (count is
        // then their number); null otherwise, and the iteration above is used.
        virtual const int* bitArray(int& count)
        {
            count = 0;
            return nullptr;
        }

        virtual uint32_t heapBlock() const = 0;
        virtual uint16_t heapOffset() const = 0;
        virtual uint16_t bitCount() const = 0;
        virtual const velmor::Array<char>& cmf() const = 0;
        virtual const velmor::Array<char>& xyz() const = 0;

        virtual void setSectionNumber(int section) = 0;
        virtual void setStructureNumber(int structure) = 0;
        // How many structures the slot held before this one (see ZoltaPgMapEntry).
        virtual void setGeneration(int generation) = 0;
    };
}
