// RGroup and MoleculeRGroups: the numbered R-group definitions of a molecule (alternative
// fragments for its R-sites, occurrence ranges, if-then and rest-H logic), numbered from 1.
#pragma once

#include "base/array.h"
#include "base/exception.h"
#include "base/non_copyable.h"
#include "base/ptr_array.h"
#include "base/ptr_reusable_pool.h"

namespace velmor
{
    class BaseMolecule;
    class Output;

    class RGroup : public NonCopyable
    {
    public:
        // The packed high bound that stands for "no upper bound".
        static constexpr int OCCURRENCE_UNBOUNDED = 65535;

        RGroup();
        ~RGroup();

        // A new fragment made through factory (BaseMolecule::poolFactoryLike of the owner).
        BaseMolecule& addFragment(const PtrReusablePool<BaseMolecule>::Factory& factory);
        void clear();
        // Copies the logic fields and replaces the fragments by clones of other's.
        void copy(RGroup& other);

        bool occurrenceSatisfied(int count) const;
        // Appends the ranges of a text such as "1,3-5,>7".
        void readOccurrence(const char* text);
        void writeOccurrence(Output& output) const;

        static int packOccurrence(int low, int high);
        static int occurrenceLow(int packed);
        static int occurrenceHigh(int packed);

        PtrReusablePool<BaseMolecule> fragments;
        // Number of an R-group that must be present with this one; 0 = none.
        int if_then;
        // Non-zero: unsubstituted R-sites of this group carry hydrogen.
        int rest_h;
        // Inclusive ranges, each (low << 16) | high; empty = any count.
        Array<int> occurrence;
    };

    class MoleculeRGroups : public NonCopyable
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "molecule rgroups: ");

        MoleculeRGroups();
        ~MoleculeRGroups();

        // R-group n (from 1), growing the list with empty R-groups as needed.
        RGroup& getRGroup(int n);
        // R-group n of the existing list (1..count).
        const RGroup& getRGroup(int n) const;
        int getRGroupCount() const;
        void clear();
        // Replaces each R-group here by a copy of the same-numbered one of other that has fragments.
        void copyRGroupsFromMolecule(MoleculeRGroups& other);

    private:
        PtrArray<RGroup> _rgroups;
    };
}
