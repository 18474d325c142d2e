// ZoltaPgFpData: the server side's copy of one prepared structure (heap row, screening
// bits, bit count, compact and coordinate records), which a section stores and the
// shadow tables receive; with only its bits filled it is a scan's query fingerprint.
#pragma once

#include <cstdint>

#include "base/array.h"
#include "pg_common/zolta_pg_section_record.h"

namespace zolta
{
    class ZoltaPgFpData : public ZoltaPgSectionRecord
    {
    public:
        ZoltaPgFpData() = default;
        ~ZoltaPgFpData() override = default;

        ZoltaPgFpData(const ZoltaPgFpData&) = delete;
        ZoltaPgFpData& operator=(const ZoltaPgFpData&) = delete;

        int begin() override
        {
            return 0;
        }
        int end() override
        {
            return _bits.size();
        }
        int next(int i) override
        {
            return i + 1;
        }
        int getBit(int i) override
        {
            return _bits[i];
        }
        const int* bitArray(int& count) override
        {
            count = _bits.size();
            return _bits.ptr();
        }

        uint32_t heapBlock() const override
        {
            return _heapBlock;
        }
        uint16_t heapOffset() const override
        {
            return _heapOffset;
        }
        uint16_t bitCount() const override
        {
            return _bitCount;
        }
        const velmor::Array<char>& cmf() const override
        {
            return _cmf;
        }
        const velmor::Array<char>& xyz() const override
        {
            return _xyz;
        }

        void setSectionNumber(int section) override
        {
            _sectionNumber = section;
        }
        void setStructureNumber(int structure) override
        {
            _structureNumber = structure;
        }
        void setGeneration(int generation) override
        {
            _generation = generation;
        }
        int sectionNumber() const
        {
            return _sectionNumber;
        }
        // The block of the structure's name in the shadow tables.
        uint32_t shadowBlock() const;
        int structureNumber() const
        {
            return _structureNumber;
        }

        void setHeapTid(uint32_t block, uint16_t offset)
        {
            _heapBlock = block;
            _heapOffset = offset;
        }
        void setBitCount(uint16_t count)
        {
            _bitCount = count;
        }
        void setCmf(const char* bytes, int length);
        void setXyz(const char* bytes, int length);
        // Bit i is bit i mod 8 of byte i div 8, the least significant bit first.
        void setFingerprint(const char* bytes, int nbits);

    private:
        uint32_t _heapBlock = 0;
        uint16_t _heapOffset = 0;
        int _sectionNumber = 0;
        int _structureNumber = 0;
        int _generation = 0;
        uint16_t _bitCount = 0;
        velmor::Array<char> _cmf;
        velmor::Array<char> _xyz;
        velmor::Array<int> _bits;
    };
}
