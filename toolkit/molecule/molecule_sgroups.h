// MoleculeSGroups: the S-groups of one molecule in a pool with stable indices; a freed
// slot is reused only by a group of the same class. Owned by BaseMolecule.
#pragma once

#include "base/exception.h"
#include "base/non_copyable.h"
#include "base/ptr_reusable_pool.h"
#include "molecule/sgroup.h"

namespace velmor
{
    class MoleculeSGroups : public NonCopyable
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "molecule sgroups: ");

        MoleculeSGroups();
        ~MoleculeSGroups();

        // A new group of the class for the code (not validated: unknown codes give SGroup).
        int addSGroup(int code);
        // By type name, ignoring case; "Unknown SGroup type = %s" for a name not in the table.
        int addSGroup(const char* name);
        static PtrReusablePool<SGroup>::Factory poolFactory(int code);

        SGroup& getSGroup(int index);
        const SGroup& getSGroup(int index) const;
        // The n-th group (from 0, in index order) whose type is code.
        SGroup& getSGroup(int n, int code);

        int getSGroupCount() const;
        int getSGroupCount(int code) const;
        bool hasSGroup(int index) const;

        int begin() const;
        int next(int index) const;
        int end() const;

        void remove(int index);
        void clear();
        void clear(int code);

        bool isPolimer() const;
        void registerUnfoldedHydrogen(int atom, int hydrogen);
        // The lowest index whose group has this id, or -1.
        int findSGroupById(int id) const;

    private:
        PtrReusablePool<SGroup> _sgroups;
    };
}
