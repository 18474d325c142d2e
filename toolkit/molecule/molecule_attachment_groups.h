// AttachmentGroup and MoleculeAttachmentGroups: atom sets that a haptic bond reaches
// together (for example a ring bound to a metal), in a pool with stable indices.
#pragma once

#include <vector>

#include "base/array.h"
#include "base/exception.h"
#include "base/non_copyable.h"
#include "base/ptr_reusable_pool.h"
#include "base/reusable.h"

namespace velmor
{
    class BaseMolecule;

    class AttachmentGroup : public Reusable
    {
    public:
        AttachmentGroup();
        ~AttachmentGroup() override;

        void reuse() override;

        // Distinct atoms in insertion order.
        const std::vector<int>& atoms() const;
        int anchorAtom() const;
        void setAnchorAtom(int atom);
        void addAtom(int atom);
        bool hasAtom(int atom) const;
        // Replaces the atoms, dropping repeats (first occurrence kept).
        void setAtoms(const std::vector<int>& atoms);
        // All-or-nothing: false (nothing changed) when an atom is beyond mapping or maps below 0.
        bool remapAtoms(const Array<int>& mapping);
        void remapAnchorAtom(const Array<int>& mapping);

    private:
        void _reset();

        std::vector<int> _atoms;
        int _anchor_atom;
    };

    class MoleculeAttachmentGroups : public NonCopyable
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "molecule attachment groups: ");

        MoleculeAttachmentGroups();
        ~MoleculeAttachmentGroups();

        int addGroup();
        AttachmentGroup& group(int index);
        const AttachmentGroup& group(int index) const;
        bool hasGroup(int index) const;
        int groupCount() const;
        bool isEmpty() const;
        int begin() const;
        int next(int index) const;
        int end() const;
        void clear();

        // Copies source's groups through atomMapping; groupMapping: source index -> new index or -1.
        void mergeWithSubmolecule(const MoleculeAttachmentGroups& source, const Array<int>& atomMapping,
                                  Array<int>& groupMapping);
        // Remaps every group; a group that lost any atom is removed and listed in removedGroups.
        void onAtomsRemoved(const Array<int>& atomMapping, Array<int>& removedGroups);

    private:
        // Reached through BaseMolecule, which also drops the haptic bonds to the group.
        friend class BaseMolecule;
        void removeGroup(int index);
        void _check(int index) const;

        PtrReusablePool<AttachmentGroup> _groups;
    };
}
