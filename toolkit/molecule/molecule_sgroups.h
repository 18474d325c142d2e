// MoleculeSGroups: the S-groups of one molecule in a pool with stable indices; a freed
// slot is reused only by a group of the same class. Owned by BaseMolecule.
#pragma once

#include <vector>

#include "base/array.h"
#include "base/exception.h"
#include "base/non_copyable.h"
#include "base/ptr_reusable_pool.h"
#include "molecule/sgroup.h"
#include "molecule/sgroup_info.h"

namespace velmor
{
    class Tree;

    class MoleculeSGroups : public NonCopyable
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "molecule sgroups: ");

        // Properties of the search conditions (findSGroups, parseCondition).
        enum
        {
            SG_TYPE = 1,
            SG_CLASS,
            SG_LABEL,
            SG_DISPLAY_OPTION,
            SG_BRACKET_STYLE,
            SG_DATA,
            SG_DATA_NAME,
            SG_DATA_TYPE,
            SG_DATA_DESCRIPTION,
            SG_DATA_DISPLAY,
            SG_DATA_LOCATION,
            SG_DATA_TAG,
            SG_QUERY_CODE,
            SG_QUERY_OPER,
            SG_PARENT,
            SG_CHILD,
            SG_ATOMS,
            SG_BONDS
        };

        // The kind of a property's value.
        enum
        {
            PROPERTY_INT = 0,
            PROPERTY_STRING = 2,
            PROPERTY_INT_ARRAY = 3
        };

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

        // Empties result and fills it with the indices of the groups that match the
        // condition (property name ignoring case), in increasing index order.
        void findSGroups(const char* property, const char* value, Array<int>& result);
        // Translates a condition into its property code, value kind, integer value and
        // integer list (appended to list).
        static void parseCondition(const char* property, const char* value, int& code, int& kind, int& intValue,
                                   Array<int>& list);
        // The coded forms append to result, in increasing index order.
        void findSGroups(int code, int value, Array<int>& result);
        void findSGroups(int code, const char* value, Array<int>& result);
        void findSGroups(int code, Array<int>& values, Array<int>& result);

        // Every group, parents before children; "SGroup parent hierarchy contains a cycle"
        // when the parent links loop.
        std::vector<SGroupInfo> getOrderedSGroups();
        // Appends the atoms of the group's ancestors, the outermost first; false when the
        // group has no resolvable parent.
        bool getParentAtoms(SGroup& group, Array<int>& atoms);
        bool getParentAtoms(int index, Array<int>& atoms);
        // Adds the hierarchy under tree: each group (labelled with its index) below the
        // node of its parent index, groups without a parent below the node labelled -1.
        void buildTree(Tree& tree);

    private:
        // True when every element of values occurs in groupAtoms.
        bool _cmpIndices(Array<int>& groupAtoms, Array<int>& values);
        // The group a parent reference of group names, or -1 (getParentAtoms' rule).
        int _resolveParent(const SGroup& group) const;

        PtrReusablePool<SGroup> _sgroups;
    };
}
