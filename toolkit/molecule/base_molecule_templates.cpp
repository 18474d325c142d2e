// Template atoms (monomers standing for whole fragments), atom aliases and the lookup of
// a molecule's template groups by name and class.
#include "molecule/base_molecule.h"

#include <stdexcept>

#include "molecule/dov_text_helpers.h"

using namespace velmor;

// Resolves an atom to its record in two steps: the atom gives an occurrence index, and the index
// selects the record in the pool. The atom must be a template atom. Setters change the record
// through the returned reference.
BaseMolecule::_TemplateOccurrence& BaseMolecule::_occurrence(int atom)
{
    return templateOccurrences.at(getTemplateAtomOccurrence(atom));
}

const BaseMolecule::_TemplateOccurrence& BaseMolecule::_occurrence(int atom) const
{
    return templateOccurrences.at(getTemplateAtomOccurrence(atom));
}

// ---------------------------------------------------------------- accessors

const char* BaseMolecule::getTemplateAtom(int atom)
{
    const _TemplateOccurrence& occurrence = _occurrence(atom);
    // A negative index marks a name that was never set. A missing name is an error, while a
    // missing class is reported as null by getTemplateAtomClass().
    if (occurrence.nameIdx < 0)
        throw Error("template atom string is zero");
    return templateNames.at(occurrence.nameIdx);
}

const char* BaseMolecule::getTemplateAtomClass(int atom)
{
    const _TemplateOccurrence& occurrence = _occurrence(atom);
    if (occurrence.classIdx < 0)
        return nullptr;
    return templateClasses.at(occurrence.classIdx);
}

const char* BaseMolecule::getTemplateAtomSeqName(int atom)
{
    const _TemplateOccurrence& occurrence = _occurrence(atom);
    // An empty array is turned into null, so callers must test the result before using it as a
    // string.
    return occurrence.seqName.size() > 0 ? occurrence.seqName.ptr() : nullptr;
}

int BaseMolecule::getTemplateAtomSeqid(int atom)
{
    return _occurrence(atom).seqId;
}

int BaseMolecule::getTemplateAtomTemplateIndex(int atom)
{
    return _occurrence(atom).templateIdx;
}

DisplayOption BaseMolecule::getTemplateAtomDisplayOption(int atom)
{
    return _occurrence(atom).displayOption;
}

const Transformation& BaseMolecule::getTemplateAtomTransform(int atom)
{
    return _occurrence(atom).transform;
}

// Points only this atom at the added name; another occurrence that holds the old index keeps its
// name. Use renameTemplateAtom() to change the stored entry itself.
void BaseMolecule::setTemplateAtomName(int atom, const char* name)
{
    _TemplateOccurrence& occurrence = _occurrence(atom);
    occurrence.nameIdx = templateNames.add(name);
    updateEditRevision();
}

void BaseMolecule::renameTemplateAtom(int atom, const char* name)
{
    _TemplateOccurrence& occurrence = _occurrence(atom);
    if (occurrence.nameIdx < 0)
        occurrence.nameIdx = templateNames.add(name);
    else
        templateNames.set(occurrence.nameIdx, name);
    // The entry was overwritten in place, so the new name shows for every occurrence with the same
    // index. If atoms 3 and 8 both hold index 2, renaming atom 3 renames atom 8 as well.
    updateEditRevision();
}

void BaseMolecule::setTemplateAtomClass(int atom, const char* templateClass)
{
    _TemplateOccurrence& occurrence = _occurrence(atom);
    occurrence.classIdx = templateClasses.add(templateClass);
    updateEditRevision();
}

void BaseMolecule::setTemplateAtomSeqName(int atom, const char* seqName)
{
    _occurrence(atom).seqName.readString(seqName, true);
    updateEditRevision();
}

void BaseMolecule::setTemplateAtomSeqid(int atom, int seqId)
{
    _occurrence(atom).seqId = seqId;
    updateEditRevision();
}

void BaseMolecule::setTemplateAtomTemplateIndex(int atom, int templateIndex)
{
    _occurrence(atom).templateIdx = templateIndex;
    updateEditRevision();
}

void BaseMolecule::setTemplateAtomDisplayOption(int atom, DisplayOption option)
{
    _occurrence(atom).displayOption = option;
    updateEditRevision();
}

void BaseMolecule::setTemplateAtomTransform(int atom, const Transformation& transform)
{
    _occurrence(atom).transform = transform;
    updateEditRevision();
}

bool BaseMolecule::hasTemplateAtomAnnotation(int atom) const
{
    return templateAtomAnnotations.count(atom) > 0;
}

const DovObjectAnnotation& BaseMolecule::getTemplateAtomAnnotation(int atom) const
{
    auto found = templateAtomAnnotations.find(atom);
    // Looked up with find() because a const method can't use the inserting operator[]. A missing
    // entry throws std::out_of_range rather than Error, so ask hasTemplateAtomAnnotation() first
    // when the annotation is optional.
    if (found == templateAtomAnnotations.end())
        throw std::out_of_range("invalid map<K, T> key");
    return found->second;
}

void BaseMolecule::setTemplateAtomAnnotation(int atom, const DovObjectAnnotation& annotation)
{
    // Inserts the annotation or replaces the one already stored for the atom.
    templateAtomAnnotations[atom] = annotation;
}

void BaseMolecule::setBondAnnotation(int bond, const DovObjectAnnotation& annotation)
{
    bondAnnotations[bond] = annotation;
}

bool BaseMolecule::isValidTemplateOccurrence(int i) const
{
    // Occurrences live in a pool, where an index below the end may be vacant, so validity is asked
    // of the pool and not judged by range.
    return templateOccurrences.hasElement(i);
}

bool BaseMolecule::isValidTemplateAttachmentPoint(int i) const
{
    return templateAttachmentPoints.hasElement(i);
}

// ---------------------------------------------------------------- aliases

const char* BaseMolecule::getAlias(int atom) const
{
    // Meant for atoms that have an alias; isAlias() answers that beforehand.
    return aliases.at(atom).ptr();
}

bool BaseMolecule::isAlias(int atom) const
{
    return aliases.find(atom);
}

void BaseMolecule::setAlias(int atom, const char* alias)
{
    // An existing alias has its text overwritten in place; a map entry is inserted only for an
    // atom without one.
    Array<char>* text = aliases.findValue(atom);
    if (text == nullptr)
        text = &aliases.insert(atom);
    text->readString(alias, true);
}

void BaseMolecule::removeAlias(int atom)
{
    aliases.remove(atom);
}

// ---------------------------------------------------------------- counting and lookup

int BaseMolecule::countTemplateAtoms()
{
    int count = 0;
    for (int i = vertexBegin(); i != vertexEnd(); i = vertexNext(i))
        if (isTemplateAtom(i))
            count++;
    return count;
}

int BaseMolecule::getExpandedMonomerCount() const
{
    int count = 0;
    // The template test must stay first: the short circuit keeps _occurrence() from being called
    // for ordinary atoms, which have no occurrence record.
    for (int i = vertexBegin(); i != vertexEnd(); i = vertexNext(i))
        if (isTemplateAtom(i) && _occurrence(i).displayOption == DisplayOption::Expanded)
            count++;
    return count;
}

// Rebuilds the map from scratch. Its values are references to the groups in tgroups, so the map
// must not be used after those groups are removed or the molecule is gone.
void BaseMolecule::getTemplatesMap(MonomerTemplatesMap& map)
{
    map.clear();
    for (int i = tgroups.begin(); i != tgroups.end(); i = tgroups.next(i))
    {
        TGroup& group = tgroups.getTGroup(i);
        const std::string groupClass = charArrayText(group.template_class);
        const std::string groupName = charArrayText(group.template_name);
        // emplace keeps the group already stored under a key.
        if (!groupName.empty())
        {
            // The class is part of the key, so equal names in different classes stay apart. A
            // group named Ala with alias A and class AA is found under both (Ala, AA) and (A, AA).
            // If a later group produces a key already taken, the earlier group stays.
            map.emplace(MonomerTemplateKey(groupName, groupClass), std::ref(group));
            const std::string alias = charArrayText(group.alias);
            if (!alias.empty())
                map.emplace(MonomerTemplateKey(alias, groupClass), std::ref(group));
        }
        else
            map.emplace(MonomerTemplateKey(tgroupAlias(group), groupClass), std::ref(group));
    }
}

// Collects the aliases of unresolved groups into a comma-separated text and returns whether there
// are any. It reads the molecule passed in, not this one. The text is cleared first, so a query
// molecule yields an empty text and false.
bool BaseMolecule::getUnresolvedTemplatesList(BaseMolecule& mol, std::string& text)
{
    text.clear();
    if (mol.isQueryMolecule())
        return false;
    for (int i = mol.tgroups.begin(); i != mol.tgroups.end(); i = mol.tgroups.next(i))
    {
        TGroup& group = mol.tgroups.getTGroup(i);
        const std::string alias = charArrayText(group.alias);
        // Unresolved groups without an alias are left out, so false doesn't prove that every group
        // is resolved.
        if (!group.unresolved || alias.empty())
            continue;
        // The separator goes in front of each alias but the first, which gives A,B with no
        // trailing comma.
        if (!text.empty())
            text += ",";
        text += alias;
    }
    return !text.empty();
}
