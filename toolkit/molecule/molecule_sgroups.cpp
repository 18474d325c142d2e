/*
 * Stores S-groups in a pool and finds them by index, type or id. Adding a group maps its type code
 * to a factory for the matching class, then records the code on the new object. Lookups by type or
 * id are linear walks with begin, next and end, so their cost grows with the number of groups.
 * Indexed access checks that the slot is occupied and throws otherwise.
 */
#include "molecule/molecule_sgroups.h"

#include <memory>
#include <typeindex>

namespace velmor
{
    namespace
    {
        template <typename T> std::unique_ptr<SGroup> createGroup(const void* /*context*/)
        {
            return std::make_unique<T>();
        }

        template <typename T> PtrReusablePool<SGroup>::Factory factoryOf()
        {
            // Pairs the creator with the type of the class it makes, which is the key for reusing
            // a freed slot. The creator ignores its context, hence the null.
            return PtrReusablePool<SGroup>::Factory{std::type_index(typeid(T)), &createGroup<T>, nullptr};
        }
    }

    MoleculeSGroups::MoleculeSGroups() = default;

    // The pool deletes its groups; resetting them into spares first would be wasted.
    MoleculeSGroups::~MoleculeSGroups() = default;

    PtrReusablePool<SGroup>::Factory MoleculeSGroups::poolFactory(int code)
    {
        // A type with its own class needs a case here; otherwise its groups are created as plain
        // SGroup and lack the fields of that class.
        switch (code)
        {
        case SGroup::SG_TYPE_DAT:
            return factoryOf<DataSGroup>();
        case SGroup::SG_TYPE_SUP:
            return factoryOf<Superatom>();
        case SGroup::SG_TYPE_SRU:
            return factoryOf<RepeatingUnit>();
        case SGroup::SG_TYPE_MUL:
            return factoryOf<MultipleGroup>();
        case SGroup::SG_TYPE_COP:
            return factoryOf<CopolymerGroup>();
        default:
            return factoryOf<SGroup>();
        }
    }

    int MoleculeSGroups::addSGroup(int code)
    {
        const int index = _sgroups.add_t(poolFactory(code));
        // The class alone does not identify the type, since several codes can share plain SGroup,
        // so the code is stored explicitly.
        _sgroups.at(index).type = code;
        return index;
    }

    int MoleculeSGroups::addSGroup(const char* name)
    {
        const int code = SGroup::getType(name);
        // A negative code means the name was not recognized. The null check keeps a null pointer
        // away from %s.
        if (code < 0)
            throw Error("Unknown SGroup type = %s", name != nullptr ? name : "(null)");
        return addSGroup(code);
    }

    SGroup& MoleculeSGroups::getSGroup(int index)
    {
        if (!hasSGroup(index))
            throw Error("Sgroup with index %d is not found", index);
        return _sgroups.at(index);
    }

    const SGroup& MoleculeSGroups::getSGroup(int index) const
    {
        if (!hasSGroup(index))
            throw Error("Sgroup with index %d is not found", index);
        return _sgroups.at(index);
    }

    SGroup& MoleculeSGroups::getSGroup(int n, int code)
    {
        // Counts matches, not slots: with types DAT, SUP, DAT at indices 0 to 2, n = 1 and DAT
        // give the group at index 2. A negative n, or one past the last match, ends in the throw.
        int seen = 0;
        for (int i = begin(); i != end(); i = next(i))
        {
            SGroup& group = _sgroups.at(i);
            if (group.type != code)
                continue;
            if (seen == n)
                return group;
            seen++;
        }
        throw Error("Sgroup index %d or type %d wrong", n, code);
    }

    int MoleculeSGroups::getSGroupCount() const
    {
        return _sgroups.count();
    }

    int MoleculeSGroups::getSGroupCount(int code) const
    {
        int result = 0;
        for (int i = begin(); i != end(); i = next(i))
            if (_sgroups.at(i).type == code)
                result++;
        return result;
    }

    bool MoleculeSGroups::hasSGroup(int index) const
    {
        return _sgroups.hasElement(index);
    }

    int MoleculeSGroups::begin() const
    {
        return _sgroups.begin();
    }

    int MoleculeSGroups::next(int index) const
    {
        return _sgroups.next(index);
    }

    int MoleculeSGroups::end() const
    {
        return _sgroups.end();
    }

    void MoleculeSGroups::remove(int index)
    {
        _sgroups.remove(index);
    }

    void MoleculeSGroups::clear()
    {
        _sgroups.clear();
    }

    void MoleculeSGroups::clear(int code)
    {
        // Removes while walking, which relies on indices staying put and on next accepting an
        // index that was just freed.
        for (int i = begin(); i != end(); i = next(i))
            if (_sgroups.at(i).type == code)
                remove(i);
    }

    bool MoleculeSGroups::isPolimer() const
    {
        // One repeating unit is enough; other types, including SG_TYPE_COP, do not count.
        for (int i = begin(); i != end(); i = next(i))
            if (_sgroups.at(i).type == SGroup::SG_TYPE_SRU)
                return true;
        return false;
    }

    void MoleculeSGroups::registerUnfoldedHydrogen(int atom, int hydrogen)
    {
        for (int i = begin(); i != end(); i = next(i))
        {
            SGroup& group = _sgroups.at(i);
            // Each group that holds the atom gets the hydrogen, so nested groups stay consistent:
            // [4, 7] with atom 7 and hydrogen 12 becomes [4, 7, 12].
            for (int k = 0; k < group.atoms.size(); k++)
                if (group.atoms[k] == atom)
                {
                    // Leaving the scan right after the push adds the hydrogen once per group, even
                    // if the atom is listed twice, and avoids walking over the grown array.
                    group.atoms.push(hydrogen);
                    break;
                }
        }
    }

    int MoleculeSGroups::findSGroupById(int id) const
    {
        // Ids are not checked for uniqueness here; with duplicates, the first in index order wins.
        for (int i = begin(); i != end(); i = next(i))
            if (_sgroups.at(i).id == id)
                return i;
        return -1;
    }
}
