/*
 * Reads a prepared molecule from the core into a PexalPgFpData and later writes it as one row of
 * the shadow table and one hash row per entry of its hash list. The base class looks after the
 * main shadow table, and this class adds the hash table and its row writer beside it. The tables
 * have to be created or opened before rows are inserted, since that sets the hash table's name and
 * opens its writer.
 */
#include "pexal_pg_build_engine.h"

#include <cstdlib>

#include "pexal_pg_fp_data.h"
#include "pg_common/zolta_pg_common.h"
#include "zolta_pg_shadow_table.h"

namespace zolta
{
    namespace
    {
        constexpr const char* SHADOW_INSERT_COLUMNS =
            "(b_id, tid_map, mass, fragments, gross, cnt_C, cnt_N, cnt_O, cnt_P, cnt_S, cnt_H)";
        // One letter per column above, in the same order: t for a row pointer, f for a float, i
        // for an integer, s for text. insertShadowRows has to add its values in this order too.
        constexpr const char* SHADOW_KINDS = "ttfisiiiiii";
        constexpr const char* HASH_INSERT_COLUMNS = "(b_id, ex_hash, f_count)";
        constexpr const char* HASH_KINDS = "tii";

        // The counted-elements text is ", " and a count six times; a missing count is 0.
        void readCounts(const std::string& text, int (&counts)[PexalPgFpData::COUNTED_ELEMENTS])
        {
            const char* p = text.c_str();
            for (int& count : counts)
            {
                while (*p == ',' || *p == ' ')
                    p++;
                char* end = nullptr;
                // At the end of the text strtol converts nothing, returns 0 and sets end to p, so
                // ", 6, 1" yields 6, 1, 0, 0, 0, 0.
                count = static_cast<int>(std::strtol(p, &end, 10));
                p = end != nullptr ? end : p;
            }
        }
    }

    PexalPgBuildEngine::PexalPgBuildEngine(unsigned int index, unsigned int owner)
        : ZoltaPgBuildEngine(index, owner, false, {ZoltaPgShadowTable::MOLECULE_COLUMNS, SHADOW_INSERT_COLUMNS, SHADOW_KINDS})
    {
    }

    std::unique_ptr<ZoltaPgFpData> PexalPgBuildEngine::_newFpData() const
    {
        return std::make_unique<PexalPgFpData>();
    }

    // Returns false as soon as one of the two core steps fails; data may be partly filled by then
    // and does not describe a whole molecule.
    bool PexalPgBuildEngine::_readPreparedInfo(int* id, ZoltaPgFpData& data, int fingerprintBits)
    {
        PexalPgFpData& molecule = static_cast<PexalPgFpData&>(data);
        const char* cmf = nullptr;
        int cmfLength = 0;
        const char* xyz = nullptr;
        int xyzLength = 0;
        const char* gross = nullptr;
        const char* counted = nullptr;
        const char* fingerprint = nullptr;
        int fingerprintLength = 0;
        const char* simHex = nullptr;
        float mass = 0;
        int simBits = 0;
        if (!_warnedStep("molecule build engine: error while prepare record", [&] {
                core().pexalIndexReadPreparedMolecule(id, &cmf, &cmfLength, &xyz, &xyzLength, &gross, &counted,
                                                      &fingerprint, &fingerprintLength, &simHex, &mass, &simBits);
            }))
            return false;
        molecule.gross = gross != nullptr ? gross : "";
        molecule.countedElements = counted != nullptr ? counted : "";

        int fragments = 0;
        if (!_warnedStep("molecule build engine: error while calculating hash for a record", [&] {
                int entries = 0;
                int unused = 0;
                // With index -1 the call gives the number of entries in its third argument; with
                // an index from 0 the same argument carries that entry's count, and the fourth its
                // hash.
                core().pexalGetHash(true, -1, entries, unused);
                for (int i = 0; i < entries; i++)
                {
                    int count = 0;
                    int hash = 0;
                    core().pexalGetHash(true, i, count, hash);
                    molecule.addHash(static_cast<uint32_t>(hash), count);
                    fragments += count;
                }
            }))
            return false;

        molecule.fragments = fragments;
        molecule.setCmf(cmf, cmfLength);
        molecule.setXyz(xyz, xyzLength);
        const int available = fingerprintLength * 8;
        // The smaller number of bits wins, so that no bit past the core's bytes is asked for: 64
        // bytes hold 512 bits, so fingerprintBits of 500 takes 500 and 600 takes 512.
        molecule.setFingerprint(fingerprint, fingerprintBits < available ? fingerprintBits : available);
        molecule.mass = mass;
        molecule.setBitCount(static_cast<uint16_t>(simBits));
        return true;
    }

    ZoltaPgShadowTables PexalPgBuildEngine::createShadowTables(const char* extensionSchema)
    {
        ZoltaPgShadowTables tables = ZoltaPgBuildEngine::createShadowTables(extensionSchema);
        tables.hash = ZoltaPgShadowTable::create(_index, extensionSchema, "shadow", "hash",
                                                 ZoltaPgShadowTable::HASH_COLUMNS, _hashTable);
        _hashRows.open(_hashTable.ptr(), HASH_INSERT_COLUMNS, HASH_KINDS, _owner, tables.hash);
        return tables;
    }

    void PexalPgBuildEngine::openShadowTables(const ZoltaPgShadowTables& tables)
    {
        ZoltaPgBuildEngine::openShadowTables(tables);
        // The writer and createShadowIndexes take the table by name, so the name is made from
        // tables.hash first.
        ZoltaPgShadowTable::qualifiedName(tables.hash, _hashTable);
        _hashRows.open(_hashTable.ptr(), HASH_INSERT_COLUMNS, HASH_KINDS, _owner);
    }

    void PexalPgBuildEngine::insertShadowRows(const ZoltaPgFpData& data)
    {
        const PexalPgFpData& molecule = static_cast<const PexalPgFpData&>(data);
        int counts[PexalPgFpData::COUNTED_ELEMENTS] = {};
        readCounts(molecule.countedElements, counts);

        // Both tables name the molecule by this pair, so its section, generation and slot must be
        // set before. The block part packs the generation above 15 section bits: section 3 in
        // generation 2 gives 3 + 65536 = 65539.
        const uint32_t section = molecule.shadowBlock();
        const uint32_t structure = static_cast<uint32_t>(molecule.structureNumber());
        _shadowRows.beginRow();
        _shadowRows.addTid(section, structure);
        _shadowRows.addTid(molecule.heapBlock(), molecule.heapOffset());
        _shadowRows.addFloat(molecule.mass);
        _shadowRows.addInt(molecule.fragments);
        _shadowRows.addText(molecule.gross.c_str());
        for (int count : counts)
            _shadowRows.addInt(count);
        _shadowRows.endRow();

        for (const auto& entry : molecule.hashes())
        {
            _hashRows.beginRow();
            _hashRows.addTid(section, structure);
            // The hash was made unsigned for addHash; the cast back restores the signed value, so
            // 4294967295 is stored as -1.
            _hashRows.addInt(static_cast<int>(entry.first));
            _hashRows.addInt(entry.second);
            _hashRows.endRow();
        }
    }

    void PexalPgBuildEngine::flushShadowRows()
    {
        ZoltaPgBuildEngine::flushShadowRows();
        _hashRows.flush();
    }

    void PexalPgBuildEngine::closeShadowRows()
    {
        ZoltaPgBuildEngine::closeShadowRows();
        _hashRows.close();
    }

    void PexalPgBuildEngine::createShadowIndexes()
    {
        ZoltaPgShadowTable::createIndex(_shadowTable.ptr(), "mass");
        ZoltaPgShadowTable::createIndex(_shadowTable.ptr(), "b_id");
        ZoltaPgShadowTable::createIndex(_hashTable.ptr(), "ex_hash");
    }
}
