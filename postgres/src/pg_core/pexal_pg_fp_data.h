// PexalPgFpData: a prepared molecule: the record a section stores plus what the molecule
// shadow tables receive (mass, fragment total, component hashes, gross formula, counts).
#pragma once

#include <map>
#include <string>

#include "zolta_pg_fp_data.h"

namespace zolta
{
    class PexalPgFpData : public ZoltaPgFpData
    {
    public:
        // Counted elements, in the order of the shadow table's cnt_ columns.
        static constexpr int COUNTED_ELEMENTS = 6;

        float mass = 0;
        int fragments = 0;
        std::string gross;
        // ", " and a count, once per counted element.
        std::string countedElements;

        void addHash(uint32_t hash, int count)
        {
            _hashes[hash] += count;
        }
        // Ascending hash order.
        const std::map<uint32_t, int>& hashes() const
        {
            return _hashes;
        }

    private:
        std::map<uint32_t, int> _hashes;
    };
}
