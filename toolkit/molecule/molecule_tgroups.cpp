/*
 * Holds the monomer templates of a molecule: their texts, their flags and a fragment structure
 * that each template owns, in a pool addressed by index. A template is filled in through the index
 * that addTGroup returns, or copied from another molecule, where copy takes the texts first and
 * then clones the fragment. The class text of a fragment's superatoms separates leaving groups
 * from the rest, and both getBaseStructure and cmp depend on that split. Resetting and copying go
 * through the fields by hand, so a new field has to be added to both _resetOwn and copyTexts.
 */
#include "molecule/molecule_tgroups.h"

#include <cstring>
#include <strings.h>

#include "molecule/base_molecule.h"
#include "molecule/sgroup.h"

namespace velmor
{
    namespace
    {
        const char* const LEAVING_GROUP_CLASS = "LGRP";

        void copyText(Array<char>& target, const Array<char>& source)
        {
            target.copy(source);
        }

        // Replaces the whole list with copies of the texts. The target is emptied before the
        // source is read, so the two must not be the same list; copyTexts ensures that with its
        // self check.
        void copyTextList(PtrArray<Array<char>>& target, const PtrArray<Array<char>>& source)
        {
            target.clear();
            for (int i = 0; i < source.size(); i++)
                target.add().copy(source.at(i));
        }

        // Length of a stored text; a text stored without its terminator ends at the array's end.
        int textLength(const Array<char>& text)
        {
            // strnlen is bounded by the array size, so the scan cannot run past a text that has no
            // terminator.
            return text.size() > 0 ? static_cast<int>(strnlen(text.ptr(), static_cast<size_t>(text.size()))) : 0;
        }

        // A non-empty stored text equal to name as a whole.
        bool sameText(const Array<char>& text, const char* name)
        {
            // Lengths are compared before bytes, so a prefix does not match: "Al" is not "Ala".
            // Case counts here, and an empty text matches nothing, not even an empty name.
            const int length = textLength(text);
            return length > 0 && std::strlen(name) == static_cast<size_t>(length) &&
                   std::memcmp(text.ptr(), name, static_cast<size_t>(length)) == 0;
        }

        // The text search of S-group conditions: the value anywhere in the text, case ignored.
        bool containsIgnoringCase(const Array<char>& text, const char* value)
        {
            const int length = static_cast<int>(std::strlen(value));
            const int size = textLength(text);
            // Tries each start at which the whole value still fits. For "MyLgrp1" and "LGRP" the
            // starts run from 0 to 3 and the match is found at 2; a text shorter than the value
            // skips the loop.
            for (int start = 0; start + length <= size; start++)
                if (strncasecmp(text.ptr() + start, value, length) == 0)
                    return true;
            return false;
        }

        bool isLeavingGroup(const SGroup& group)
        {
            // The type test must come first: only a group of superatom type may be cast to
            // Superatom to read its class_name.
            return group.type == SGroup::SG_TYPE_SUP &&
                   isLeavingGroupClass(static_cast<const Superatom&>(group).class_name);
        }

        // Non-hydrogen atoms in the fragment's groups other than leaving groups, and the
        // number of leaving groups.
        void countFragment(BaseMolecule& fragment, int& baseAtoms, int& leavingGroups)
        {
            // Both outputs are reset here, so callers may pass uninitialised variables.
            baseAtoms = 0;
            leavingGroups = 0;
            MoleculeSGroups& groups = fragment.sgroups;
            for (int i = groups.begin(); i != groups.end(); i = groups.next(i))
            {
                const SGroup& group = groups.getSGroup(i);
                if (isLeavingGroup(group))
                {
                    leavingGroups++;
                    continue;
                }
                // Groups of any type count here, not just superatoms. Atoms are counted per group,
                // so an atom listed in two groups adds two, and atoms outside all groups add
                // nothing.
                for (int k = 0; k < group.atoms.size(); k++)
                    if (fragment.getAtomNumber(group.atoms[k]) != 1)
                        baseAtoms++;
            }
        }
    }

    bool isLeavingGroupClass(const Array<char>& className)
    {
        return containsIgnoringCase(className, LEAVING_GROUP_CLASS);
    }

    // ---------------------------------------------------------------- TGroup

    TGroup::TGroup()
    {
        // The number and the flags have no initialisers in the class, so a new template gets its
        // defined starting values here.
        _resetOwn();
    }

    // Defined here rather than in the header, where BaseMolecule is only declared: destroying the
    // unique_ptr fragment needs the complete type.
    TGroup::~TGroup() = default;

    void TGroup::_resetOwn()
    {
        template_class.clear();
        template_name.clear();
        full_name.clear();
        alias.clear();
        comment.clear();
        natreplace.clear();
        text_id.clear();
        template_id = -1;
        unresolved = false;
        idt_alias_base.clear();
        ambiguous = false;
        mixture = false;
        option_ids.clear();
        option_ratios.clear();
        has_helm_alias = false;
        helm_alias.clear();
        modification_types.clear();
        axolabs_alias.clear();
        biln_alias.clear();
        fragment.reset();
    }

    void TGroup::reuse()
    {
        _resetOwn();
    }

    void TGroup::copyTexts(const TGroup& other)
    {
        // Without this check a self copy would lose option_ids and modification_types, because
        // copyTextList clears its target before reading the source.
        if (&other == this)
            return;
        copyText(template_class, other.template_class);
        copyText(template_name, other.template_name);
        copyText(full_name, other.full_name);
        copyText(alias, other.alias);
        copyText(comment, other.comment);
        copyText(natreplace, other.natreplace);
        copyText(text_id, other.text_id);
        template_id = other.template_id;
        unresolved = other.unresolved;
        copyText(idt_alias_base, other.idt_alias_base);
        ambiguous = other.ambiguous;
        mixture = other.mixture;
        copyTextList(option_ids, other.option_ids);
        option_ratios.copy(other.option_ratios);
        has_helm_alias = other.has_helm_alias;
        copyText(helm_alias, other.helm_alias);
        copyTextList(modification_types, other.modification_types);
        copyText(axolabs_alias, other.axolabs_alias);
        copyText(biln_alias, other.biln_alias);
    }

    void TGroup::copy(const TGroup& other)
    {
        if (&other == this)
            return;
        copyTexts(other);
        if (other.ambiguous || !other.fragment)
            return;
        // The clone is completed in a local pointer and moved in last, so if cloning throws, the
        // fragment held before is still in place, though the texts have already been replaced.
        std::unique_ptr<BaseMolecule> copy = other.fragment->neu();
        copy->clone(*other.fragment, nullptr, nullptr);
        fragment = std::move(copy);
    }

    std::unique_ptr<BaseMolecule> TGroup::getBaseStructure() const
    {
        if (!fragment)
            return nullptr;
        std::unique_ptr<BaseMolecule> result;
        MoleculeSGroups& groups = fragment->sgroups;
        for (int i = groups.begin(); i != groups.end(); i = groups.next(i))
        {
            const SGroup& group = groups.getSGroup(i);
            // Unlike countFragment, this accepts superatoms only; groups of other types are passed
            // over along with the leaving groups.
            if (group.type != SGroup::SG_TYPE_SUP || isLeavingGroup(group))
                continue;
            std::unique_ptr<BaseMolecule> structure = fragment->neu();
            structure->makeSubmolecule(*fragment, group.atoms, nullptr,
                                       BaseMolecule::OMIT_STEREOCENTERS | BaseMolecule::OMIT_TGROUPS |
                                           BaseMolecule::OMIT_TEMPLATE_ATTACHMENT_POINTS);
            // Each match replaces the one before, so the last in group order wins. With a base
            // superatom, a leaving group and a second base superatom, the result is the second
            // base. The caller owns it.
            result = std::move(structure);
        }
        return result;
    }

    // Follows the usual comparison convention: a negative result puts a ahead of b, a positive one
    // puts it after. The criteria are tried in turn, and a later one matters only when the earlier
    // ones tie.
    int TGroup::cmp(TGroup& a, TGroup& b)
    {
        // Missing fragments have to be dealt with first, because countFragment below takes both
        // fragments by reference.
        if (!a.fragment)
            return -1;
        if (!b.fragment)
            return 1;
        // Resolved templates go ahead of unresolved ones whatever their size; the ambiguous flag
        // is weighed the same way next.
        if (a.unresolved && !b.unresolved)
            return 1;
        if (b.unresolved && !a.unresolved)
            return -1;
        if (a.ambiguous && !b.ambiguous)
            return 1;
        if (b.ambiguous && !a.ambiguous)
            return -1;

        int atomsA, leavingA, atomsB, leavingB;
        // Larger structures come first: with 12 heavy atoms in a and 8 in b the result is 8 - 12 =
        // -4, so a leads. On equal atoms, the template with more leaving groups leads.
        countFragment(*a.fragment, atomsA, leavingA);
        countFragment(*b.fragment, atomsB, leavingB);
        if (atomsA != atomsB)
            return atomsB - atomsA;
        if (leavingA != leavingB)
            return leavingB - leavingA;
        // Here the order turns round and the shorter alias leads: lengths 1 and 3 give -2, which
        // puts a first.
        const int aliasA = textLength(a.alias);
        const int aliasB = textLength(b.alias);
        if (aliasA != aliasB)
            return aliasA - aliasB;
        const bool bIsAminoAcid = textLength(b.template_class) >= 2 && std::strncmp(b.template_class.ptr(), "AA", 2) == 0;
        return bIsAminoAcid ? 1 : -1;
    }

    // ---------------------------------------------------------------- MoleculeTGroups

    MoleculeTGroups::MoleculeTGroups() = default;

    MoleculeTGroups::~MoleculeTGroups() = default;

    int MoleculeTGroups::addTGroup()
    {
        return _tgroups.add();
    }

    TGroup& MoleculeTGroups::getTGroup(int index)
    {
        return _tgroups.at(index);
    }

    const TGroup& MoleculeTGroups::getTGroup(int index) const
    {
        return _tgroups.at(index);
    }

    int MoleculeTGroups::getTGroupCount() const
    {
        return _tgroups.count();
    }

    // begin, next and end walk the occupied indices. Indices stay stable, so after a remove they
    // can have gaps, and a loop from 0 to getTGroupCount() would not be a substitute.
    int MoleculeTGroups::begin() const
    {
        return _tgroups.begin();
    }

    int MoleculeTGroups::next(int index) const
    {
        return _tgroups.next(index);
    }

    int MoleculeTGroups::end() const
    {
        return _tgroups.end();
    }

    void MoleculeTGroups::remove(int index)
    {
        _tgroups.remove(index);
    }

    void MoleculeTGroups::clear()
    {
        _tgroups.clear();
    }

    void MoleculeTGroups::copyTGroupsFromMolecule(MoleculeTGroups& other)
    {
        // Copying from itself would add to the very pool the loop is walking.
        if (&other == this)
            return;
        for (int i = other.begin(); i != other.end(); i = other.next(i))
        {
            // The copy gets whatever index this pool hands out, so an index into other must not be
            // used to find its copy here.
            const int index = addTGroup();
            _tgroups.at(index).copy(other._tgroups.at(i));
        }
    }

    int MoleculeTGroups::findTGroup(const char* name) const
    {
        if (name == nullptr)
            return -1;
        for (int i = begin(); i != end(); i = next(i))
        {
            const TGroup& group = _tgroups.at(i);
            // Name and alias are tested together for each template, so an alias match at a lower
            // index beats a template name match at a higher one.
            if (sameText(group.template_name, name) || sameText(group.alias, name))
                return i;
        }
        return -1;
    }
}
