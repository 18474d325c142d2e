// S-group search by property conditions, parent ordering, ancestor atoms and the tree of
// the parent hierarchy.
#include <algorithm>
#include <cstring>
#include <map>
#include <strings.h>

#include "base/buffer_scanner.h"
#include "base/tree.h"
#include "molecule/molecule_sgroups.h"

namespace velmor
{
    namespace
    {
        // Ties a property name, as a caller writes it in a condition, to its numeric code and to
        // the kind of value it takes. The kind decides how the value text is read and which
        // overload of findSGroups runs.
        struct PropertyRow
        {
            const char* name;
            int code;
            int kind;
        };

        // parseCondition scans these rows from the top and takes the first name that matches,
        // ignoring letter case. The kind in a row has to agree with the overload that accepts its
        // code: a string property marked PROPERTY_INT would be sent to the integer search and
        // rejected there with an error.
        const PropertyRow PROPERTIES[] = {
            {"SG_TYPE", MoleculeSGroups::SG_TYPE, MoleculeSGroups::PROPERTY_INT},
            {"SG_CLASS", MoleculeSGroups::SG_CLASS, MoleculeSGroups::PROPERTY_STRING},
            {"SG_LABEL", MoleculeSGroups::SG_LABEL, MoleculeSGroups::PROPERTY_STRING},
            {"SG_DISPLAY_OPTION", MoleculeSGroups::SG_DISPLAY_OPTION, MoleculeSGroups::PROPERTY_INT},
            {"SG_BRACKET_STYLE", MoleculeSGroups::SG_BRACKET_STYLE, MoleculeSGroups::PROPERTY_INT},
            {"SG_DATA", MoleculeSGroups::SG_DATA, MoleculeSGroups::PROPERTY_STRING},
            {"SG_DATA_NAME", MoleculeSGroups::SG_DATA_NAME, MoleculeSGroups::PROPERTY_STRING},
            {"SG_DATA_TYPE", MoleculeSGroups::SG_DATA_TYPE, MoleculeSGroups::PROPERTY_STRING},
            {"SG_DATA_DESCRIPTION", MoleculeSGroups::SG_DATA_DESCRIPTION, MoleculeSGroups::PROPERTY_STRING},
            {"SG_DATA_DISPLAY", MoleculeSGroups::SG_DATA_DISPLAY, MoleculeSGroups::PROPERTY_STRING},
            {"SG_DATA_LOCATION", MoleculeSGroups::SG_DATA_LOCATION, MoleculeSGroups::PROPERTY_STRING},
            {"SG_DATA_TAG", MoleculeSGroups::SG_DATA_TAG, MoleculeSGroups::PROPERTY_STRING},
            {"SG_QUERY_CODE", MoleculeSGroups::SG_QUERY_CODE, MoleculeSGroups::PROPERTY_STRING},
            {"SG_QUERY_OPER", MoleculeSGroups::SG_QUERY_OPER, MoleculeSGroups::PROPERTY_STRING},
            {"SG_PARENT", MoleculeSGroups::SG_PARENT, MoleculeSGroups::PROPERTY_INT},
            {"SG_CHILD", MoleculeSGroups::SG_CHILD, MoleculeSGroups::PROPERTY_INT},
            {"SG_ATOMS", MoleculeSGroups::SG_ATOMS, MoleculeSGroups::PROPERTY_INT_ARRAY},
            {"SG_BONDS", MoleculeSGroups::SG_BONDS, MoleculeSGroups::PROPERTY_INT_ARRAY},
        };

        const char* const CYCLE_MESSAGE = "SGroup parent hierarchy contains a cycle";

        // Whether value occurs anywhere in the text of field, letter case ignored.
        bool textHolds(const Array<char>& field, const char* value)
        {
            BufferScanner scanner(field);
            return scanner.findWordIgnoreCase(value);
        }

        // An unset field equals no value, not even 0, so a group that never had the property set
        // is not found by searching for a default.
        bool equalsNullable(const Nullable<int>& field, int value)
        {
            return field.hasValue() && field.get() == value;
        }

        // The text field a data-group property searches; null for the other properties.
        const Array<char>* dataField(const DataSGroup& group, int code)
        {
            switch (code)
            {
            case MoleculeSGroups::SG_DATA:
                return &group.field_data;
            case MoleculeSGroups::SG_DATA_NAME:
                return &group.field_name;
            case MoleculeSGroups::SG_DATA_TYPE:
                return &group.field_type;
            case MoleculeSGroups::SG_DATA_DESCRIPTION:
                return &group.field_info;
            case MoleculeSGroups::SG_QUERY_CODE:
                return &group.query_type;
            case MoleculeSGroups::SG_QUERY_OPER:
                return &group.query_op;
            // Display, location and tag have no text to search, so the string search deals with
            // them before it dereferences this result. A new text property needs its own case
            // above, or that dereference would hit null.
            default:
                return nullptr;
            }
        }

        // A boolean field written as one of two words: true for the first, false for the second.
        bool wordMatches(const char* value, bool field, const char* whenTrue, const char* whenFalse)
        {
            // With the pair "detached" and "attached", a group whose flag is false matches the
            // value "ATTACHED" and fails the value "detached".
            if (strcasecmp(value, whenTrue) == 0)
                return field;
            if (strcasecmp(value, whenFalse) == 0)
                return !field;
            // An unrecognised word matches neither state, so it finds no groups instead of falling
            // back to one of the two.
            return false;
        }
    }

    // Turns a textual condition into a code, a kind and one parsed value. Integers land in
    // intValue and index lists are appended to list; a string property leaves both alone, because
    // its caller passes the original text on.
    void MoleculeSGroups::parseCondition(const char* property, const char* value, int& code, int& kind,
                                         int& intValue, Array<int>& list)
    {
        const PropertyRow* row = nullptr;
        if (property != nullptr)
            for (const PropertyRow& candidate : PROPERTIES)
                if (strcasecmp(candidate.name, property) == 0)
                {
                    row = &candidate;
                    break;
                }
        if (row == nullptr)
            throw Error("unsupported condition property: %s", property != nullptr ? property : "(null)");

        // The outputs are set before the value is looked at, so the early returns below still hand
        // back a defined code, kind and integer.
        code = row->code;
        kind = row->kind;
        intValue = 0;

        // The type is marked as an integer property but is written as a name, so it has to be
        // translated before the general integer branch tries to read digits.
        if (code == SG_TYPE)
        {
            // An unknown name reads as the generic type.
            const int type = value != nullptr ? SGroup::getType(value) : -1;
            intValue = type >= 0 ? type : 0;
            return;
        }
        // Without a value the integer stays 0 and the list stays as the caller passed it.
        if (value == nullptr)
            return;

        if (kind == PROPERTY_INT)
        {
            BufferScanner scanner(value);
            intValue = scanner.readInt();
        }
        else if (kind == PROPERTY_INT_ARRAY)
        {
            // Any character that is neither digit nor sign ends a number: "1,2,3" and
            // "1 2 3" give the same list.
            BufferScanner scanner(value);
            while (!scanner.isEOF())
                list.push(scanner.readInt1());
        }
    }

    void MoleculeSGroups::findSGroups(const char* property, const char* value, Array<int>& result)
    {
        // Clearing comes before parsing, so a rejected property name leaves an empty result and
        // not the hits of an earlier search. The overloads called below only append, and a direct
        // caller of them must clear the array itself.
        result.clear();
        int code, kind, intValue;
        Array<int> list;
        parseCondition(property, value, code, kind, intValue, list);
        if (kind == PROPERTY_INT)
            findSGroups(code, intValue, result);
        else if (kind == PROPERTY_STRING)
            findSGroups(code, value, result);
        else
            findSGroups(code, list, result);
    }

    // Appends the pool indices of the groups whose integer property equals value. SG_CHILD runs
    // the other way round: value is a pool index, and at most one group, its parent, is added.
    void MoleculeSGroups::findSGroups(int code, int value, Array<int>& result)
    {
        if (code == SG_CHILD)
        {
            // The value names a group; the result is that group's parent.
            if (!hasSGroup(value))
                return;
            const int parentId = getSGroup(value).parent_id.get();
            if (parentId == 0)
                return;
            // The stored parent is a group id, not a pool index, so it is looked up first. An id
            // that no group carries adds nothing.
            const int parent = findSGroupById(parentId);
            if (parent >= 0)
                result.push(parent);
            return;
        }
        // The check stands before the loop, so an unsupported code is reported even when there are
        // no groups. It also leaves SG_PARENT as the one code that can reach the default branch of
        // the switch.
        if (code != SG_TYPE && code != SG_DISPLAY_OPTION && code != SG_BRACKET_STYLE && code != SG_PARENT)
            throw Error("Unknown or incomaptible value Sgroup property: %d", code);

        for (int i = begin(); i != end(); i = next(i))
        {
            const SGroup& group = _sgroups.at(i);
            bool match = false;
            switch (code)
            {
            case SG_TYPE:
                match = group.type == value;
                break;
            case SG_DISPLAY_OPTION:
                // The display option counts for superatoms only; a group of another class is
                // passed over even if its field holds the value.
                match = dynamic_cast<const Superatom*>(&group) != nullptr && equalsNullable(group.display_option, value);
                break;
            case SG_BRACKET_STYLE:
                match = equalsNullable(group.bracket_style, value);
                break;
            default:
                // The comparison is with the parent's id, not its pool index: a search for 3
                // returns the groups whose parent_id is 3, wherever that parent sits in the pool.
                match = equalsNullable(group.parent_id, value);
                break;
            }
            if (match)
                result.push(i);
        }
    }

    void MoleculeSGroups::findSGroups(int code, const char* value, Array<int>& result)
    {
        // The range test relies on the constants from SG_DATA to SG_QUERY_OPER being consecutive
        // and belonging to data groups. A constant of another sort placed between them would pass
        // here and get a null field from dataField.
        if (code != SG_CLASS && code != SG_LABEL && (code < SG_DATA || code > SG_QUERY_OPER))
            throw Error("Unknown or incomaptible value Sgroup property: %d", code);
        // The comparisons below use C string functions, which may not be given a null pointer.
        const char* text = value != nullptr ? value : "";

        for (int i = begin(); i != end(); i = next(i))
        {
            const SGroup& group = _sgroups.at(i);
            bool match = false;
            if (code == SG_LABEL)
                match = textHolds(group.label, text);
            else if (code == SG_CLASS)
            {
                const Superatom* superatom = dynamic_cast<const Superatom*>(&group);
                match = superatom != nullptr && textHolds(superatom->class_name, text);
            }
            else if (const DataSGroup* data = dynamic_cast<const DataSGroup*>(&group))
            {
                // Two flags are written as words and the tag is one character, compared exactly
                // with its letter case. What remains is a text field, searched for the value as a
                // part of it.
                if (code == SG_DATA_DISPLAY)
                    match = wordMatches(text, data->detached, "detached", "attached");
                else if (code == SG_DATA_LOCATION)
                    match = wordMatches(text, data->relative, "relative", "absolute");
                else if (code == SG_DATA_TAG)
                    match = data->tag.hasValue() && std::strlen(text) == 1 && text[0] == data->tag.get();
                else
                    match = textHolds(*dataField(*data, code), text);
            }
            if (match)
                result.push(i);
        }
    }

    // Appends the groups whose atom or bond list contains all the given indices. The group may
    // hold more than was asked for, so this is a containment test and not equality.
    void MoleculeSGroups::findSGroups(int code, Array<int>& values, Array<int>& result)
    {
        if (code != SG_ATOMS && code != SG_BONDS)
            throw Error("Unknown or incomaptible value Sgroup property: %d", code);
        for (int i = begin(); i != end(); i = next(i))
        {
            SGroup& group = _sgroups.at(i);
            if (_cmpIndices(code == SG_ATOMS ? group.atoms : group.getBonds(), values))
                result.push(i);
        }
    }

    // True when values is a subset of groupAtoms, whatever the order or repeats. With group atoms
    // 4, 7, 9 the values 9, 4 match and 4, 5 do not; an empty values list matches any group.
    bool MoleculeSGroups::_cmpIndices(Array<int>& groupAtoms, Array<int>& values)
    {
        for (int k = 0; k < values.size(); k++)
        {
            bool found = false;
            for (int j = 0; j < groupAtoms.size() && !found; j++)
                found = groupAtoms[j] == values[k];
            if (!found)
                return false;
        }
        return true;
    }

    // Lists the groups so that a parent comes before its children, numbered from 1, each with the
    // number of its parent or 0. It resolves parents to positions in pool order, derives depths
    // from them and sorts by depth. A cycle among the parents throws.
    std::vector<SGroupInfo> MoleculeSGroups::getOrderedSGroups()
    {
        std::vector<int> indices;
        // Pool indices can have gaps, so the work below uses dense positions 0 to count - 1, and
        // this map leads from a pool index back to its position.
        std::map<int, int> positionOfIndex;
        // -1 marks an id that several groups carry: it names no group.
        std::map<int, int> positionOfId;
        for (int i = begin(); i != end(); i = next(i))
        {
            const int position = static_cast<int>(indices.size());
            indices.push_back(i);
            positionOfIndex[i] = position;
            const int id = _sgroups.at(i).id;
            // Ids below 1 count as not given and are kept out of the map, so groups without ids do
            // not clash with one another.
            if (id <= 0)
                continue;
            auto found = positionOfId.find(id);
            if (found == positionOfId.end())
                positionOfId[id] = position;
            else
                found->second = -1;
        }
        const int count = static_cast<int>(indices.size());

        std::vector<int> parent(count, -1);
        for (int p = 0; p < count; p++)
        {
            const SGroup& group = _sgroups.at(indices[p]);
            // The parent index has priority. Only when it is unset or names no existing group is
            // the parent id tried.
            if (group.parent_index.hasValue())
            {
                auto found = positionOfIndex.find(group.parent_index.get());
                if (found != positionOfIndex.end())
                {
                    parent[p] = found->second;
                    continue;
                }
            }
            if (!group.parent_id.hasValue() || group.parent_id.get() < 1)
                continue;
            const int parentId = group.parent_id.get();
            auto byId = positionOfId.find(parentId);
            if (byId != positionOfId.end() && byId->second >= 0)
            {
                parent[p] = byId->second;
                continue;
            }
            // Groups made without file ids may name their parent by its 1-based pool index.
            auto byIndex = positionOfIndex.find(parentId - 1);
            // With parent_id 3 and no usable group of id 3, the group at pool index 2 is taken,
            // but only if its own id is 0. If that group has an id, the number was not meant as
            // its index and the child stays a root.
            if (byIndex != positionOfIndex.end() && _sgroups.at(parentId - 1).id == 0)
                parent[p] = byIndex->second;
        }

        // Depths by walking up each chain with an explicit stack; a record met again while
        // its chain is still open closes a cycle.
        enum
        {
            NOT_VISITED,
            IN_PROGRESS,
            DONE
        };
        std::vector<int> state(count, NOT_VISITED);
        std::vector<int> depth(count, 0);
        std::vector<int> chain;
        for (int start = 0; start < count; start++)
        {
            int p = start;
            // The walk ends at a root (-1), at a record whose depth is known, or at one still open
            // in this same walk. Finished records are not walked again, so the total work grows
            // linearly with the number of groups.
            while (p >= 0 && state[p] == NOT_VISITED)
            {
                state[p] = IN_PROGRESS;
                chain.push_back(p);
                p = parent[p];
            }
            if (p >= 0 && state[p] == IN_PROGRESS)
                throw Error("%s", CYCLE_MESSAGE);
            // The chain is popped from the ancestor end, so depths rise towards start. If 0 has
            // parent 2 and 2 has the root 1, the chain is 0, 2, 1 and the depths become 0 for 1, 1
            // for 2 and 2 for 0.
            int base = p >= 0 ? depth[p] + 1 : 0;
            while (!chain.empty())
            {
                const int q = chain.back();
                chain.pop_back();
                depth[q] = base++;
                state[q] = DONE;
            }
        }

        std::vector<int> order(count);
        for (int p = 0; p < count; p++)
            order[p] = p;
        // Stability keeps pool order among groups of equal depth, so the numbering is repeatable.
        std::stable_sort(order.begin(), order.end(), [&depth](int a, int b) { return depth[a] < depth[b]; });

        // The inverse of order: it gives the final 1-based number of a position, needed to
        // translate parent positions into the numbers that the result uses.
        std::vector<int> number(count, 0);
        for (int k = 0; k < count; k++)
            number[order[k]] = k + 1;

        std::vector<SGroupInfo> result;
        result.reserve(static_cast<size_t>(count));
        for (int k = 0; k < count; k++)
        {
            const int p = order[k];
            result.push_back(SGroupInfo{_sgroups.at(indices[p]), k + 1, parent[p] >= 0 ? number[parent[p]] : 0});
        }
        return result;
    }

    int MoleculeSGroups::_resolveParent(const SGroup& group) const
    {
        if (!group.parent_index.hasValue() || group.parent_index.get() < 0)
            return -1;
        const int index = group.parent_index.get();
        // A stored index whose group does not exist falls through to the parent id.
        if (hasSGroup(index))
            return index;
        // A parent id of 0 means "no parent"; looking it up would pick any group made
        // without an id.
        if (!group.parent_id.hasValue() || group.parent_id.get() <= 0)
            return -1;
        return findSGroupById(group.parent_id.get());
    }

    // Appends the atoms of all ancestors of the group, not just those of the direct parent, and
    // leaves out the group's own. Without an ancestor it returns false and does not touch atoms,
    // which is never cleared here.
    bool MoleculeSGroups::getParentAtoms(SGroup& group, Array<int>& atoms)
    {
        std::vector<int> ancestors;
        std::vector<bool> seen(static_cast<size_t>(end()), false);
        for (int p = _resolveParent(group); p >= 0; p = _resolveParent(_sgroups.at(p)))
        {
            // The starting group itself is not marked. A cycle that runs through it is noticed one
            // lap later, when its first ancestor turns up again; without this test the loop would
            // not end.
            if (seen[static_cast<size_t>(p)])
                throw Error("%s", CYCLE_MESSAGE);
            seen[static_cast<size_t>(p)] = true;
            ancestors.push_back(p);
        }
        if (ancestors.empty())
            return false;
        // Ancestors were collected from the nearest outwards and are emitted in reverse, outermost
        // first. For a parent 4 inside a group 1, the atoms of 1 come before those of 4, and an
        // atom held by both is listed twice.
        for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
        {
            const Array<int>& parentAtoms = _sgroups.at(*it).atoms;
            for (int k = 0; k < parentAtoms.size(); k++)
                atoms.push(parentAtoms[k]);
        }
        return true;
    }

    bool MoleculeSGroups::getParentAtoms(int index, Array<int>& atoms)
    {
        return getParentAtoms(getSGroup(index), atoms);
    }

    void MoleculeSGroups::buildTree(Tree& tree)
    {
        for (int i = begin(); i != end(); i = next(i))
        {
            const SGroup& group = _sgroups.at(i);
            // Groups without a parent index are filed under the key -1.
            const int parent = group.parent_index.hasValue() ? group.parent_index.get() : -1;
            Tree* node = tree.findNode(parent);
            if (node == nullptr)
                node = &tree.addChild(parent);
            node->addChild(i);
        }
    }
}
