// HapticBond and MoleculeHapticBonds: multi-centre bonds whose ends are single atoms or
// attachment groups. They live beside the molecule graph, not in it.
#pragma once

#include <cstdint>
#include <list>
#include <unordered_set>
#include <vector>

#include "base/array.h"
#include "base/exception.h"
#include "base/non_copyable.h"
#include "base/ptr_reusable_pool.h"
#include "base/reusable.h"

namespace velmor
{
    class MoleculeAttachmentGroups;

    class HapticBond : public Reusable
    {
    public:
        struct Endpoint
        {
            enum : uint8_t
            {
                ATOM = 0,
                GROUP = 1
            };

            static Endpoint forAtom(int atom);
            static Endpoint forGroup(int group);

            bool isAtom() const;
            bool isGroup() const;

            uint8_t kind;
            int index;
        };

        HapticBond();
        ~HapticBond() override;

        void reuse() override;

        const Endpoint& begin() const;
        const Endpoint& end() const;
        int type() const;

        bool referencesGroup(int group) const;
        // All-or-nothing remapping of the atom (group) ends; the other kind is untouched.
        bool remapAtoms(const Array<int>& mapping);
        bool remapGroups(const Array<int>& mapping);

    private:
        friend class MoleculeHapticBonds;
        void _reset();
        bool _remap(uint8_t kind, const Array<int>& mapping);

        Endpoint _begin;
        Endpoint _end;
        int _type;
    };

    class MoleculeHapticBonds : public NonCopyable
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "molecule haptic bonds: ");

        // Atom sets joined through haptic bonds (the shape of Graph::VertexGroups).
        using ConnectivitySets = std::list<std::unordered_set<int>>;

        MoleculeHapticBonds();
        ~MoleculeHapticBonds();

        // Stores the bond as given; the molecule validates it first.
        int add(HapticBond::Endpoint begin, HapticBond::Endpoint end, int type);
        HapticBond& at(int index);
        const HapticBond& at(int index) const;
        bool has(int index) const;
        int count() const;
        bool isEmpty() const;
        int begin() const;
        int next(int index) const;
        int end() const;
        void clear();
        void remove(int index);

        // The atoms of the begin end followed by those of the end end.
        void collectVertices(int index, const MoleculeAttachmentGroups& groups, std::vector<int>& atoms) const;
        int firstAtom(int index, const MoleculeAttachmentGroups& groups) const;
        int lastAtom(int index, const MoleculeAttachmentGroups& groups) const;
        void collectConnectivitySets(const MoleculeAttachmentGroups& groups, ConnectivitySets& sets) const;
        bool referencesAtom(int atom) const;

        // A copied bond survives only when both its ends map.
        void mergeWithSubmolecule(const MoleculeHapticBonds& source, const Array<int>& atomMapping,
                                  const Array<int>& groupMapping);
        void onAtomsRemoved(const Array<int>& atomMapping);
        void onGroupRemoved(int group);

    private:
        void _check(int index) const;
        static void _appendEndAtoms(const HapticBond::Endpoint& end, const MoleculeAttachmentGroups& groups,
                                    std::vector<int>& atoms);

        PtrReusablePool<HapticBond> _bonds;
    };
}
