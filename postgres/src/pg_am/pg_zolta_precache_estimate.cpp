/*
 * Turns the counts of an index into cache sizes by arithmetic alone. The constructor sets the
 * parts that do not depend on a section's content, addSection has to run once for each section,
 * and write prints the sums. Sums stay in bytes until they are printed, so rounding to the unit
 * never builds up from section to section.
 */
#include "pg_zolta_precache_estimate.h"

#include <strings.h>

#include "base/array_output.h"
#include "pg_core/zolta_pg_index_layout.h"

namespace zolta
{
    namespace
    {
        // Payload bytes of one block: the estimates count payloads, not pages.
        constexpr unsigned long long BLOCK_BYTES = 8150;
        // Compact records held by one bin block.
        constexpr unsigned long long BIN_RECORD_BYTES = 8140;
        constexpr int OFFSETS_PER_BLOCK = 2000;
        constexpr int MAP_ENTRIES = 400;
        constexpr int COUNTS_PER_BLOCK = 4000;

        // The shift is the power of two of the unit: 10 divides by 1024. parseUnit takes element 2
        // as its default, so the order of the entries matters.
        constexpr ZoltaPgPrecacheEstimate::Unit UNITS[] = {{"B", 0}, {"KB", 10}, {"MB", 20}, {"GB", 30}};

        // Compares with fixed characters, so neither the locale nor a negative char value affects
        // the result, as they could with isspace.
        bool isBlank(char c)
        {
            return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
        }
    }

    ZoltaPgPrecacheEstimate::Unit ZoltaPgPrecacheEstimate::parseUnit(const char* text)
    {
        Unit unit = UNITS[2];
        velmor::Array<char> word;
        const char* p = text == nullptr ? "" : text;
        for (;;)
        {
            // Blanks are skipped before the test for the end, so null, empty, all-blank and
            // trailing-blank texts all finish here with the last unit found, or MB.
            while (isBlank(*p))
                p++;
            if (*p == 0)
                return unit;
            word.clear();
            while (*p != 0 && !isBlank(*p))
                word.push(*p++);
            word.push(0);
            bool known = false;
            for (const Unit& candidate : UNITS)
                if (strcasecmp(word.ptr(), candidate.name) == 0)
                {
                    // A later word overwrites an earlier one: "kb GB" gives GB. A bad word still
                    // fails after a good one, so "kb x" throws and names x.
                    unit = candidate;
                    known = true;
                }
            if (!known)
                throw Error("unknown parameter: %s", word.ptr());
        }
    }

    unsigned long long ZoltaPgPrecacheEstimate::inUnit(unsigned long long bytes, const Unit& unit)
    {
        // The shift rounds down: 8150 bytes are 7 in KB. In MB they would be 0 and are shown as 1,
        // while 0 bytes stay 0.
        const unsigned long long value = bytes >> unit.shift;
        return value == 0 && bytes > 0 ? 1 : value;
    }

    // The metapage and configuration block, and the section-offset blocks in use; the
    // fixed blocks and the dictionary's always count towards the index's size.
    ZoltaPgPrecacheEstimate::ZoltaPgPrecacheEstimate(int structures, int sections, int dictionaryBlocks)
        : _structures(structures), _sections(sections),
          _dictionary(static_cast<unsigned long long>(dictionaryBlocks) * BLOCK_BYTES),
          _indexMeta(static_cast<unsigned long long>(sections / OFFSETS_PER_BLOCK + 1) * BLOCK_BYTES + 2 * BLOCK_BYTES),
          _total((ZoltaPgIndexLayout::FIRST_SECTION_BLOCK + static_cast<unsigned long long>(dictionaryBlocks)) *
                 BLOCK_BYTES)
    {
    }

    // Per section: its bins of compact records, its map blocks with the metadata and
    // structure-bitset blocks, its bit-count blocks and fingerprint pages; even an empty
    // section has one bin, one map and one bit-count block.
    void ZoltaPgPrecacheEstimate::addSection(int structures, unsigned long long recordBytes, int fingerprintBlocks,
                                             int sectionBlocks)
    {
        // 20000 record bytes make 20000 / 8140 + 1 = 3 bins, counted as 24450 bytes.
        _records += (recordBytes / BIN_RECORD_BYTES + 1) * BLOCK_BYTES;
        // 1000 structures take 1000 / 400 + 1 = 3 map blocks, with the two others 5 blocks or
        // 40750 bytes. An exact multiple counts one more: 400 structures give 2 map blocks, 399
        // give 1.
        _sectionMeta += static_cast<unsigned long long>(structures / MAP_ENTRIES + 1) * BLOCK_BYTES + 2 * BLOCK_BYTES;
        _bitCounts += static_cast<unsigned long long>(structures / COUNTS_PER_BLOCK + 1) * BLOCK_BYTES;
        // Widened before the multiplication: 300000 blocks of 8150 bytes already exceed a 32-bit
        // int.
        _fingerprints += static_cast<unsigned long long>(fingerprintBlocks) * BLOCK_BYTES;
        // Comes from the section's real page count, not from the parts above, so the index size
        // and the cache total may differ.
        _total += static_cast<unsigned long long>(sectionBlocks) * BLOCK_BYTES;
    }

    void ZoltaPgPrecacheEstimate::write(const Unit& unit, velmor::Array<char>& report) const
    {
        velmor::ArrayOutput out(report);
        out.printf("{\n");
        out.printf("structures_number : %d,\n", _structures);
        out.printf("blocks_number : %d,\n", _sections);
        out.printf("size_in : '%s',\n", unit.name);
        out.printf("dict_cache_size : %llu,\n", inUnit(_dictionary, unit));
        out.printf("index_metapages_size : %llu,\n", inUnit(_indexMeta, unit));
        out.printf("block_metapages_size : %llu,\n", inUnit(_sectionMeta, unit));
        out.printf("cmf_cache_size : %llu,\n", inUnit(_records, unit));
        out.printf("sim_cache_size : %llu,\n", inUnit(_bitCounts, unit));
        out.printf("fp_cache_size : %llu,\n", inUnit(_fingerprints, unit));
        // Added up in bytes before the conversion, so the printed parts need not sum to it: six
        // parts of 8150 bytes each show as 1 in MB, and so does their total.
        out.printf("total_cache_size : %llu\n",
                   inUnit(_indexMeta + _dictionary + _sectionMeta + _records + _bitCounts + _fingerprints, unit));
        out.printf("total_index_size : %llu\n", inUnit(_total, unit));
        out.printf("}");
        report.push(0);
    }
}
