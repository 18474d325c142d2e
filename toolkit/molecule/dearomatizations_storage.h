// DearomatizationsStorage: the Kekule structures of every aromatic group of one molecule,
// packed as bit sets (bit k set: the group's k-th bond is double). Filled by the
// Dearomatizer, read by the dearomatization routines and edited by DearomatizationMatcher.
#pragma once

#include "base/array.h"
#include "molecule/dearomatization_exceptions.h"

namespace velmor
{
    // Where one group's bonds and structures lie in the storage's flat arrays.
    struct DearomatizationGroupInfo
    {
        int bondCount;
        int bondOffset;
        int structureCount;
        int structureOffset; // in bytes
    };

    class DearomatizationsStorage
    {
    public:
        VELMOR_ERROR_CLASS(Error, DearomatizationException, "Dearomatization storage: ");

        enum
        {
            PARAMS_NO_DEAROMATIZATIONS = 0,
            PARAMS_SAVE_ALL_DEAROMATIZATIONS = 2
        };

        DearomatizationsStorage();

        DearomatizationsStorage(const DearomatizationsStorage&) = delete;
        DearomatizationsStorage& operator=(const DearomatizationsStorage&) = delete;

        // Empties bonds, group records and structures; mode 0.
        void clear();
        // Empties the structure bytes; every group keeps its bonds and has no structure.
        void clearStructures();
        // Replaces the group records by count zeroed ones.
        void setGroupCount(int count);
        int getGroupCount() const;

        int getMode() const;
        void setMode(int mode);

        DearomatizationGroupInfo& getGroup(int group);
        const DearomatizationGroupInfo& getGroup(int group) const;
        Array<int>& getAromaticBonds();
        const Array<int>& getAromaticBonds() const;

        int getGroupBondCount(int group) const;
        const int* getGroupBonds(int group) const;
        int getGroupDearomatizationCount(int group) const;
        // Bytes of one structure of the group: bitGetSize(bond count).
        int getGroupStructureSize(int group) const;

        // Appends a structure of getGroupStructureSize(group) bytes. The group's structures
        // must be the last block of the structure bytes (or the group has none yet).
        void addGroupDearomatization(int group, const unsigned char* bits);
        // Structure j of the group, or null when it would lie beyond the structure bytes.
        // The bytes are writable: the matcher edits structures in place.
        unsigned char* getGroupDearomatization(int group, int j);
        const unsigned char* getGroupDearomatization(int group, int j) const;

    private:
        Array<int> _aromaticBonds;
        Array<DearomatizationGroupInfo> _groups;
        Array<unsigned char> _structures;
        unsigned char _mode;
    };
}
