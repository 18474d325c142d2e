// ZoltaPgPrecacheEstimate: the warm-up's size report of an index, summed section by section
// from the counts the warm-up reads, at 8150 payload bytes per block, and written in the
// unit the caller asked for. Free of server headers so that the figures can be tested alone.
#pragma once

#include <cstdint>

#include "base/array.h"
#include "base/exception.h"

namespace zolta
{
    class ZoltaPgPrecacheEstimate
    {
    public:
        // The server side's prefix: the unit is an argument of an SQL call.
        VELMOR_DECLARE_ERROR(Error, "zolta-postgres: ");

        struct Unit
        {
            const char* name;
            int shift;
        };

        // White-space separated words of B, KB, MB or GB in any case, the last one counts;
        // none means MB.
        static Unit parseUnit(const char* text);
        // A figure below one unit but above nothing shows as 1.
        static unsigned long long inUnit(unsigned long long bytes, const Unit& unit);

        ZoltaPgPrecacheEstimate(int structures, int sections, int dictionaryBlocks);

        // recordBytes: the lengths of the section's compact records, removed ones included;
        // fingerprintBlocks: its pages of fingerprint slices.
        void addSection(int structures, unsigned long long recordBytes, int fingerprintBlocks, int sectionBlocks);
        // The whole report, from "{" to "}", zero-terminated.
        void write(const Unit& unit, velmor::Array<char>& report) const;

    private:
        int _structures;
        int _sections;
        unsigned long long _dictionary;
        unsigned long long _indexMeta;
        unsigned long long _sectionMeta = 0;
        unsigned long long _records = 0;
        unsigned long long _bitCounts = 0;
        unsigned long long _fingerprints = 0;
        unsigned long long _total;
    };
}
