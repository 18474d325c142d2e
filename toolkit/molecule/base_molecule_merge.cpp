// Copying and merging of BaseMolecule: every copy, clone and submolecule operation ends
// in _mergeWithSubmolecule_Sub, which carries the attached structures across the atom and
// bond mappings before the subclass copies its own atom and bond records.
#include "molecule/base_molecule.h"

#include <algorithm>

#include "graph/filter.h"
#include "molecule/dov_monomer_shape.h"

using namespace velmor;

namespace
{
    // Grows only: an array that is already long enough keeps its length and its values.
    void extendWithZeros(Array<int>& array, int size)
    {
        const int old = array.size();
        if (old >= size)
            return;
        array.resize(size);
        std::fill(array.ptr() + old, array.ptr() + size, 0);
    }

    // Sets the merge's bond mapping for the subclass hook and clears it on every way out.
    class EdgeMappingScope
    {
    public:
        // The previous pointer is saved and put back, so merges can nest. The slot holds the
        // address of the mapping, which must outlive the scope.
        EdgeMappingScope(const Array<int>*& slot, const Array<int>& mapping) : _slot(slot), _saved(slot)
        {
            _slot = &mapping;
        }
        ~EdgeMappingScope()
        {
            _slot = _saved;
        }
        EdgeMappingScope(const EdgeMappingScope&) = delete;
        EdgeMappingScope& operator=(const EdgeMappingScope&) = delete;

    private:
        const Array<int>*& _slot;
        const Array<int>* _saved;
    };
}

// The graph is merged first because this fills both mappings, from source index to index here, on
// which the later steps depend. A caller who passes no mapping gets the same merge with a local
// one. Atom properties follow last, by the same atom mapping.
void BaseMolecule::mergeWithSubmolecule(BaseMolecule& source, const Array<int>& vertices, const Array<int>* edges,
                                        Array<int>* mapping, int skipFlags)
{
    Array<int> localMapping;
    Array<int>& atomMapping = mapping != nullptr ? *mapping : localMapping;
    Array<int> bondMapping;

    _mergeWithSubgraph(source, vertices, edges, &atomMapping, &bondMapping);
    _mergeWithSubmolecule_Sub(source, vertices, edges, atomMapping, bondMapping, skipFlags);
    copyProperties(source, atomMapping);
}

// A null edge list is passed on along with the full list of atoms, so the whole source is merged
// and not a chosen set of its bonds.
void BaseMolecule::mergeWithMolecule(BaseMolecule& source, Array<int>* mapping, int skipFlags)
{
    Array<int> vertices;
    for (int i = source.vertexBegin(); i != source.vertexEnd(); i = source.vertexNext(i))
        vertices.push(i);
    mergeWithSubmolecule(source, vertices, nullptr, mapping, skipFlags);
}

// This molecule is emptied before source is read, so source must be a different molecule. The same
// holds for the overloads below and for clone.
void BaseMolecule::makeSubmolecule(BaseMolecule& source, const Array<int>& vertices, Array<int>* mapping,
                                   int skipFlags)
{
    clear();
    mergeWithSubmolecule(source, vertices, nullptr, mapping, skipFlags);
}

void BaseMolecule::makeSubmolecule(BaseMolecule& source, const Filter& filter, Array<int>* vertices,
                                   Array<int>* mapping, int skipFlags)
{
    Array<int> localVertices;
    Array<int>& list = vertices != nullptr ? *vertices : localVertices;
    // The caller's list, if given, receives the atoms that passed the filter, in the order in
    // which they are merged.
    filter.collectGraphVertices(source, list);
    clear();
    mergeWithSubmolecule(source, list, nullptr, mapping, skipFlags);
}

void BaseMolecule::makeEdgeSubmolecule(BaseMolecule& source, const Array<int>& vertices, const Array<int>& edges,
                                       Array<int>* mapping, int skipFlags)
{
    clear();
    mergeWithSubmolecule(source, vertices, &edges, mapping, skipFlags);
}

namespace
{
    // The parts of a clone that the merge does not carry: monomer shapes, template
    // occurrences with their two string pools, and the molecule annotation.
    void copyCloneExtras(BaseMolecule& target, BaseMolecule& source)
    {
        // Shapes are copied as objects of their own, so the two molecules share none; null entries
        // are passed over.
        for (int i = 0; i < source.monomerShapes.size(); i++)
        {
            DovMonomerShape* shape = source.monomerShapes.getPtr(i);
            if (shape != nullptr)
                target.monomerShapes.add(std::make_unique<DovMonomerShape>(*shape));
        }

        // Occurrences keep their slots: the pool must be dense, and a hole raises the
        // pool's "access to unused element" error.
        for (int k = 0; k < source.templateOccurrences.size(); k++)
        {
            const BaseMolecule::_TemplateOccurrence& occurrence = source.templateOccurrences.at(k);
            // The copy gets the same slot number only if the target's pool was empty at the start;
            // the same goes for the two string pools below, into which the occurrences point by
            // index.
            const int added = target.templateOccurrences.add();
            target.templateOccurrences.at(added) = occurrence;
        }

        // Name and class indices of the occurrences stay valid only for dense pools; a
        // removed entry raises the pool's error.
        for (int k = 0; k < source.templateNames.end(); k++)
            target.templateNames.add(source.templateNames.at(k));
        for (int k = 0; k < source.templateClasses.end(); k++)
            target.templateClasses.add(source.templateClasses.at(k));

        if (source.moleculeAnnotation.has_value())
        {
            target.moleculeAnnotation.emplace();
            target.moleculeAnnotation->copy(*source.moleculeAnnotation);
        }
    }
}

// Makes a compact copy: atoms are merged one after another into an emptied molecule, so holes in
// the source's numbering are not kept as such. Callers that hold source indices need mapping, or
// clone_KeepIndices instead. atomList, if given, is overwritten with the source's atoms.
void BaseMolecule::clone(BaseMolecule& source, Array<int>* atomList, Array<int>* mapping, int skipFlags)
{
    Array<int> localList;
    Array<int>& list = atomList != nullptr ? *atomList : localList;

    list.clear();
    for (int i = source.vertexBegin(); i != source.vertexEnd(); i = source.vertexNext(i))
        list.push(i);

    clear();
    mergeWithSubmolecule(source, list, nullptr, mapping, skipFlags);

    metaData.clone(source.metaData);
    name.copy(source.name);
    sourceFormat = source.sourceFormat;
    copyCloneExtras(*this, source);
}

void BaseMolecule::clone_KeepIndices(BaseMolecule& source, int skipFlags)
{
    Array<int> mapping;
    Array<int> atomList;
    // Indices stay the same and holes are marked -1: with atoms 0 and 2 in use the mapping is 0,
    // -1, 2. The merge below then treats the holes as atoms that were not copied.
    mapping.expandFill(source.vertexEnd(), -1);
    for (int i = source.vertexBegin(); i != source.vertexEnd(); i = source.vertexNext(i))
    {
        atomList.push(i);
        mapping[i] = i;
    }

    Array<int> bondMapping;
    bondMapping.expandFill(source.edgeEnd(), -1);
    for (int e = source.edgeBegin(); e != source.edgeEnd(); e = source.edgeNext(e))
        bondMapping[e] = e;

    // The graph must exist before the merge step, which sizes its arrays by vertexEnd and edgeEnd
    // and writes to the mapped indices. Unlike mergeWithSubmolecule, no atoms are added, so the
    // mappings above can be written down in advance.
    _cloneGraph_KeepIndices(source);
    metaData.clone(source.metaData);
    _mergeWithSubmolecule_Sub(source, atomList, nullptr, mapping, bondMapping, skipFlags);

    name.copy(source.name);
    sourceFormat = source.sourceFormat;
    copyProperties(source, mapping);
    copyCloneExtras(*this, source);
}

// Carries what hangs on atoms and bonds from source to this molecule. The graph must already
// contain the new atoms and bonds, and both mappings must cover the source's index range, with -1
// for what was not copied. The skipFlags leave out single steps. Atoms that were here before the
// merge are not in the mappings.
void BaseMolecule::_mergeWithSubmolecule_Sub(BaseMolecule& source, const Array<int>& vertices,
                                             const Array<int>* edges, Array<int>& mapping, Array<int>& bondMapping,
                                             int skipFlags)
{
    // 1. Coordinates.
    const int oldXyz = xyz.size();
    if (oldXyz < vertexEnd())
    {
        // Slots for new atoms start at the origin, so those that get no coordinates below still
        // hold a defined value.
        xyz.resize(vertexEnd());
        for (int i = oldXyz; i < xyz.size(); i++)
            xyz[i] = Vec3f(0, 0, 0);
    }
    if (skipFlags & OMIT_XYZ)
    {
        for (int i = 0; i < xyz.size(); i++)
            xyz[i] = Vec3f(0, 0, 0);
    }
    else
    {
        if (vertexCount() == 0)
            haveXyz = source.haveXyz;
        else
            haveXyz = haveXyz || source.haveXyz;
        for (int i = source.vertexBegin(); i != source.vertexEnd(); i = source.vertexNext(i))
            if (mapping[i] >= 0)
                xyz[mapping[i]] = source.xyz[i];
    }

    // 2-3. CIP labels. A label that the target already holds for an index wins: the map
    // refuses the second insertion and that entry is skipped.
    for (int i = source.atomCipLabels.begin(); i != source.atomCipLabels.end(); i = source.atomCipLabels.next(i))
    {
        try
        {
            const int atom = source.atomCipLabels.key(i);
            // A key outside the mapping raises an error that is caught below too, so such a label
            // is skipped and the rest still go through.
            const int target = mapping.at(atom);
            if (target < 0)
                continue;
            // The label goes first: if it is refused, the error skips the next line as well, and
            // the display flag keeps matching the label that stayed.
            atomCipLabels.insert(target, source.atomCipLabels.value(i));
            showAtomCip.insert(target, source.getShowAtomCIP(atom));
        }
        catch (const Exception&)
        {
        }
    }
    for (int i = source.bondCipLabels.begin(); i != source.bondCipLabels.end(); i = source.bondCipLabels.next(i))
    {
        try
        {
            const int target = bondMapping.at(source.bondCipLabels.key(i));
            if (target < 0)
                continue;
            bondCipLabels.insert(target, source.bondCipLabels.value(i));
        }
        catch (const Exception&)
        {
        }
    }

    // 4. Per-atom and per-bond arrays cover the new slots.
    extendWithZeros(aamArray, vertexEnd());
    extendWithZeros(inversionArray, vertexEnd());
    extendWithZeros(exactChangeArray, vertexEnd());
    // Bond arrays go by edgeEnd, atom arrays by vertexEnd. Both are ends of index ranges, not
    // counts, so holes are covered as well.
    extendWithZeros(reactingCenterArray, edgeEnd());
    extendWithZeros(bondDirections, edgeEnd());

    // 5. Atom data. Empty flag arrays and maps mark nothing: their lookups are skipped.
    const bool atomSelection = source.selectedAtoms.size() > 0;
    const bool atomHighlighting = source.highlightedAtoms.size() > 0;
    const bool atomAnnotations = !source.templateAtomAnnotations.empty();
    for (int i = source.vertexBegin(); i != source.vertexEnd(); i = source.vertexNext(i))
    {
        // In a partial copy, atoms outside the chosen set have no target and are passed over.
        const int target = mapping[i];
        if (target < 0)
            continue;
        aamArray[target] = source.aamArray[i];
        inversionArray[target] = source.inversionArray[i];
        exactChangeArray[target] = source.exactChangeArray[i];
        if (atomSelection && source.isAtomSelected(i))
            selectAtom(target);
        if (atomHighlighting && source.isAtomHighlighted(i))
            highlightAtom(target);
        if (atomAnnotations)
        {
            auto annotation = source.templateAtomAnnotations.find(i);
            if (annotation != source.templateAtomAnnotations.end())
                templateAtomAnnotations[target] = annotation->second;
        }
    }

    // 6. Bond data.
    const bool bondSelection = source.selectedBonds.size() > 0;
    const bool bondHighlighting = source.highlightedBonds.size() > 0;
    const bool bondAnnotationsPresent = !source.bondAnnotations.empty();
    for (int e = source.edgeBegin(); e != source.edgeEnd(); e = source.edgeNext(e))
    {
        const int target = bondMapping[e];
        if (target < 0)
            continue;
        reactingCenterArray[target] = source.reactingCenterArray[e];
        bondDirections[target] = source.getBondDirection(e);
        if (bondSelection && source.isBondSelected(e))
            selectBond(target);
        if (bondHighlighting && source.isBondHighlighted(e))
            highlightBond(target);
        if (bondAnnotationsPresent)
        {
            auto annotation = source.bondAnnotations.find(e);
            if (annotation != source.bondAnnotations.end())
                bondAnnotations[target] = annotation->second;
        }
    }

    // 7. R-groups and R-site attachment orders.
    if (!(skipFlags & OMIT_RGROUPS))
    {
        // The R-groups are taken over from the source as a whole, not just those that the copied
        // R-sites refer to; copyUsedRGroupsFrom is the narrower way.
        rgroups.copyRGroupsFromMolecule(source.rgroups);
        for (int k = 0; k < vertices.size(); k++)
        {
            const int v = vertices[k];
            if (!source.isRSite(v) || mapping[v] == -1 || v >= source.rsiteAttachmentOrders.size())
                continue;
            const Array<int>* orders = source.rsiteAttachmentOrders.getPtr(v);
            if (orders == nullptr)
                continue;
            for (int j = 0; j < orders->size(); j++)
            {
                // The position j is kept when a neighbour was not copied: with orders 5 and 7 and
                // atom 5 left out, the copy of 7 is still set at position 1.
                const int a = (*orders)[j];
                if (a >= 0 && a < mapping.size() && mapping[a] >= 0)
                    setRSiteAttachmentOrder(mapping[v], mapping[a], j);
            }
        }
    }

    // 8. Attachment points of R-group fragments.
    if (!(skipFlags & OMIT_ATTACHMENT_POINTS))
    {
        for (int order = 1; order <= source.attachmentPointCount(); order++)
        {
            int atom;
            // Several atoms can share one order, so they are read by a running number until -1
            // ends the list.
            for (int j = 0; (atom = source.getAttachmentPoint(order, j)) != -1; j++)
                if (mapping[atom] != -1)
                    addAttachmentPoint(order, mapping[atom]);
        }
    }

    // 9. Template groups.
    if (!(skipFlags & OMIT_TGROUPS))
        tgroups.copyTGroupsFromMolecule(source.tgroups);

    // 10. Template-atom attachment points.
    if (!(skipFlags & OMIT_TEMPLATE_ATTACHMENT_POINTS))
    {
        Array<char> identifier;
        for (int k = 0; k < vertices.size(); k++)
        {
            const int v = vertices[k];
            if (!source.isTemplateAtom(v))
                continue;
            const int count = source.getTemplateAtomAttachmentPointsCount(v);
            for (int j = 0; j < count; j++)
            {
                // A point is carried over only if the atom it leads to was copied too; otherwise
                // the new template atom would refer to nothing.
                const int d = source.getTemplateAtomAttachmentPoint(v, j);
                if (d == -1 || mapping[d] == -1)
                    continue;
                source.getTemplateAtomAttachmentPointId(v, j, identifier);
                setTemplateAtomAttachmentOrder(mapping[v], mapping[d], identifier.ptr());
            }
        }
    }

    // 11. S-groups.
    mergeSGroupsWithSubmolecule(source, mapping, bondMapping);

    // 12-13. Attachment groups and haptic bonds.
    Array<int> groupMapping;
    // Without attachment groups each group maps to -1, so the haptic bond step still gets a
    // mapping of full length, in which no group has a copy.
    if (skipFlags & OMIT_ATTACHMENT_GROUPS)
        groupMapping.expandFill(source.attachmentGroups.end(), -1);
    else
        attachmentGroups.mergeWithSubmolecule(source.attachmentGroups, mapping, groupMapping);
    if (!(skipFlags & OMIT_HAPTIC_BONDS))
        hapticBonds.mergeWithSubmolecule(source.hapticBonds, mapping, groupMapping);

    // 14. Highlighting through the mapping (nothing to carry without highlighted atoms or bonds).
    if (source.highlightedAtoms.size() > 0 || source.highlightedBonds.size() > 0)
        highlightSubmolecule(source, mapping.ptr(), false);

    // 15. Aliases.
    for (int k = 0; k < vertices.size(); k++)
    {
        const int v = vertices[k];
        if (source.isAlias(v))
            setAlias(mapping[v], source.getAlias(v));
    }

    // 16. The subclass's own atom and bond records.
    {
        // The bond mapping reaches the subclass through a member, as the hook has no parameter for
        // it. It is set just for this call.
        EdgeMappingScope scope(_mergeBondMapping, bondMapping);
        _mergeWithSubmolecule(source, vertices, edges, mapping, skipFlags);
    }

    // 17-19. Stereo stores over the copied atoms and bonds.
    if (skipFlags & OMIT_STEREOCENTERS)
        stereocenters.clear();
    else
        buildOnSubmoleculeStereocenters(source, mapping.ptr());

    // The cis-trans store is built after the subclass hook because it is handed this molecule
    // itself and so needs the copied bond records in place.
    if (skipFlags & OMIT_CIS_TRANS)
        cisTrans.clear();
    else
        cisTrans.buildOnSubmolecule(*this, source, mapping.ptr(), &bondMapping);

    buildOnSubmoleculeAlleneStereo(source, mapping.ptr());

    // 20-21.
    _postMergeWithSubmolecule(source, vertices, edges, mapping, skipFlags);
    updateEditRevision();
}

// Copies the atom properties through the mapping; atoms that were not copied are skipped. The
// mapping must reach as far as the highest atom that has properties in source.
void BaseMolecule::copyProperties(BaseMolecule& source, const Array<int>& mapping)
{
    for (int i = source.atomProperties.begin(); i != source.atomProperties.end(); i = source.atomProperties.next(i))
    {
        const int target = mapping[source.atomProperties.key(i)];
        if (target < 0)
            continue;
        // A target atom that has a property map already gets the source's copied into it; a new
        // map is inserted only where there is none.
        PropertiesMap* map = atomProperties.findValue(target);
        if (map == nullptr)
            map = &atomProperties.insert(target);
        map->copy(source.atomProperties.value(i));
    }
}

void BaseMolecule::copyUsedRGroupsFrom(BaseMolecule& source)
{
    // A set, because several R-sites may name the same R-group, which is then copied once.
    RedBlackSet<int> used;
    for (int i = vertexBegin(); i != vertexEnd(); i = vertexNext(i))
    {
        if (!isRSite(i))
            continue;
        // Bit k stands for R-group k + 1, so the value 5, with bits 0 and 2 set, adds R1 and R3.
        const unsigned bits = getRSiteBits(i);
        for (int k = 0; k < 32; k++)
            if (bits & (1u << k))
                used.find_or_insert(k + 1);
    }

    for (int i = used.begin(); i != used.end(); i = used.next(i))
    {
        const int n = used.key(i);
        // Numbers that the source has no group for are passed over, and a group without fragments
        // does not overwrite the one here.
        if (n < 1 || n > source.rgroups.getRGroupCount())
            continue;
        RGroup& sourceGroup = source.rgroups.getRGroup(n);
        if (sourceGroup.fragments.size() > 0)
            rgroups.getRGroup(n).copy(sourceGroup);
    }

    // Atoms and their neighbours are taken under the same index in both molecules, with no mapping
    // in between. The method therefore needs a molecule that shares the source's numbering, such
    // as one made by clone_KeepIndices.
    for (int j = vertexBegin(); j != vertexEnd(); j = vertexNext(j))
    {
        if (!isRSite(j) || j >= source.rsiteAttachmentOrders.size())
            continue;
        const Array<int>* orders = source.rsiteAttachmentOrders.getPtr(j);
        if (orders == nullptr)
            continue;
        for (int k = 0; k < orders->size(); k++)
            if ((*orders)[k] >= 0)
                setRSiteAttachmentOrder(j, (*orders)[k], k);
    }
}

// For callers with an atom mapping only: the bond mapping is derived from it, starting at -1 for
// each bond so that bonds without a counterpart count as not copied.
void BaseMolecule::mergeSGroupsWithSubmolecule(BaseMolecule& source, Array<int>& mapping)
{
    Array<int> bondMapping;
    bondMapping.expandFill(source.edgeEnd(), -1);
    buildEdgeMapping(source, &mapping, &bondMapping);
    mergeSGroupsWithSubmolecule(source, mapping, bondMapping);
}

namespace
{
    void copyDataSGroup(DataSGroup& target, const DataSGroup& source)
    {
        target.detached = source.detached;
        target.relative = source.relative;
        target.display_units = source.display_units;
        // Optional values are set only where the source has them, so an unset value stays unset in
        // the copy and does not turn into a default.
        if (source.display_pos.hasValue())
            target.display_pos.set(source.display_pos.get());
        if (source.displayed_chars.hasValue())
            target.displayed_chars.set(source.displayed_chars.get());
        if (source.tag.hasValue())
            target.tag.set(source.tag.get());
        if (source.dasp_pos.hasValue())
            target.dasp_pos.set(source.dasp_pos.get());
        target.field_info.copy(source.field_info);
        target.field_type.copy(source.field_type);
        target.field_name.copy(source.field_name);
        target.query_type.copy(source.query_type);
        target.query_op.copy(source.query_op);
        target.field_data.copy(source.field_data);
        target.natreplace.copy(source.natreplace);
    }

    void copySuperatom(Superatom& target, Superatom& source, const Array<int>& mapping, const Array<int>& bondMapping)
    {
        for (int i = 0; i < source.bond_vectors.size(); i++)
        {
            const Superatom::_BondVector& vector = source.bond_vectors[i];
            // A bond vector means nothing without its bond, so it is dropped when the bond was not
            // copied.
            if (vector.bond < 0 || vector.bond >= bondMapping.size() || bondMapping[vector.bond] < 0)
                continue;
            Superatom::_BondVector& copy = target.bond_vectors.push();
            copy.bond = bondMapping[vector.bond];
            copy.dir = vector.dir;
        }
        target.class_name.copy(source.class_name);
        target.natreplace.copy(source.natreplace);
        if (source.display_option.hasValue())
            target.display_option.set(source.display_option.get());

        for (int i = source.attachment_points.begin(); i != source.attachment_points.end();
             i = source.attachment_points.next(i))
        {
            const Superatom::_AttachmentPoint& point = source.attachment_points.at(i);
            const int added = target.attachment_points.add();
            Superatom::_AttachmentPoint& copy = target.attachment_points.at(added);
            // Attachment points are kept even if their atoms were not copied; the index then
            // becomes -1. For leaving_atom this is the value that _processMonomerAttachmentPoints
            // reads as no leaving atom. Negative indices in the source pass through unchanged.
            copy.atom = point.atom >= 0 ? mapping[point.atom] : point.atom;
            copy.leaving_atom = point.leaving_atom >= 0 ? mapping[point.leaving_atom] : point.leaving_atom;
            copy.id.copy(point.id);
        }

        if (source.display_anchor.hasValue())
            target.display_anchor.set(source.display_anchor.get());
    }
}

// Adds a copy of each source S-group that still has something to hold on to in this molecule, then
// joins the copies into the same parent and child tree. The base part of a group is merged by
// _mergeSGroupWithSubmolecule, which also decides whether it is kept; the type's own fields follow
// in the switch.
void BaseMolecule::mergeSGroupsWithSubmolecule(BaseMolecule& source, Array<int>& mapping, Array<int>& bondMapping)
{
    // A request serves the one merge it was made for.
    const SGroupMergeRequest request = _sgroupMergeRequest;
    // Reset before any work is done, so an error further down cannot leave the request behind for
    // the next merge.
    _sgroupMergeRequest = SGroupMergeRequest();

    // The source's groups are listed first: when source is this molecule the loop below
    // must not visit the groups it adds.
    Array<int> sourceGroups;
    for (int s = source.sgroups.begin(); s != source.sgroups.end(); s = source.sgroups.next(s))
        sourceGroups.push(s);

    // Source S-group slot -> slot of its copy, for every group that was kept, else -1.
    Array<int> localCopies;
    // A caller that asks for the table gets it filled in place, and whatever it held before is
    // dropped.
    Array<int>& copies = request.copies != nullptr ? *request.copies : localCopies;
    copies.clear();
    copies.expandFill(source.sgroups.end(), -1);
    Array<int> added;

    auto isStandIn = [&](int s, const SGroup& sourceGroup) {
        // A slot past the end of standIns counts as not flagged, so the array may be shorter than
        // the source's slot range.
        if (request.standIns == nullptr || s >= request.standIns->size() || (*request.standIns)[s] == 0)
            return false;
        // Only a group whose copy would be kept: one with a copied atom.
        for (int i = 0; i < sourceGroup.atoms.size(); i++)
            if (mapping[sourceGroup.atoms[i]] >= 0)
                return true;
        return false;
    };

    for (int k = 0; k < sourceGroups.size(); k++)
    {
        const int s = sourceGroups[k];
        SGroup& sourceGroup = source.sgroups.getSGroup(s);
        // The copy is added before it is known whether it will be kept, since the merge needs a
        // group to write to. A refused one is removed again below, and its entry in copies stays
        // -1.
        const int t = sgroups.addSGroup(sourceGroup.type);
        SGroup& group = sgroups.getSGroup(t);

        // For the moment this is still a slot number of the source. It cannot be translated yet,
        // because a parent may come later in the list than its child.
        group.parent_index = sourceGroup.parent_index;
        group.id = sourceGroup.id;
        group.external_index = sourceGroup.external_index;
        group.parent_id = sourceGroup.parent_id;
        if (isStandIn(s, sourceGroup))
        {
            // A flagged group gets its type, subtype and identifiers but no atoms, bonds or label.
            // It still enters copies and added, so its parent link is translated and its children
            // find it.
            group.subtype = sourceGroup.subtype;
            updateEditRevision();
            copies[s] = t;
            added.push(t);
            continue;
        }
        group.label.copy(sourceGroup.label);

        // A false result means that the group is not to be kept here; the type's own fields are
        // then not copied.
        if (!_mergeSGroupWithSubmolecule(group, sourceGroup, source, mapping, bondMapping))
        {
            sgroups.remove(t);
            continue;
        }

        copies[s] = t;
        added.push(t);

        switch (sourceGroup.type)
        {
        case SGroup::SG_TYPE_DAT:
            copyDataSGroup(static_cast<DataSGroup&>(group), static_cast<DataSGroup&>(sourceGroup));
            break;
        case SGroup::SG_TYPE_SUP:
            copySuperatom(static_cast<Superatom&>(group), static_cast<Superatom&>(sourceGroup), mapping, bondMapping);
            break;
        case SGroup::SG_TYPE_SRU: {
            RepeatingUnit& unit = static_cast<RepeatingUnit&>(sourceGroup);
            if (unit.connectivity.hasValue())
                static_cast<RepeatingUnit&>(group).connectivity.set(unit.connectivity.get());
            break;
        }
        case SGroup::SG_TYPE_MUL: {
            MultipleGroup& sourceMultiple = static_cast<MultipleGroup&>(sourceGroup);
            MultipleGroup& multiple = static_cast<MultipleGroup&>(group);
            if (sourceMultiple.multiplier.hasValue())
                multiple.multiplier.set(sourceMultiple.multiplier.get());
            for (int i = 0; i < sourceMultiple.parent_atoms.size(); i++)
            {
                // Parent atoms that were not copied are left out, so the list in the copy can be
                // shorter than in the source.
                const int atom = sourceMultiple.parent_atoms[i];
                if (atom >= 0 && atom < mapping.size() && mapping[atom] >= 0)
                    multiple.parent_atoms.push(mapping[atom]);
            }
            break;
        }
        // The other types carry over nothing beyond what the base merge has copied.
        default:
            break;
        }
    }

    // The copies' parent indices still name source groups: they follow their parents to
    // the parents' copies, and a parent that was not copied is gone (-1). Groups that
    // were here before the merge keep their parents.
    for (int k = 0; k < added.size(); k++)
    {
        SGroup& group = sgroups.getSGroup(added[k]);
        if (!group.parent_index.hasValue() || group.parent_index.get() < 0)
            continue;
        // If groups 2 and 5 of the source were copied to slots 7 and 8 and 5 had parent 2, the
        // copy in slot 8 now gets parent 7. A parent number beyond the table becomes -1.
        const int parent = group.parent_index.get();
        group.parent_index.set(parent < copies.size() ? copies[parent] : -1);
    }
}

// Gathers sets of atoms that belong together although no bond need join them: one set for each
// S-group, then what the query components and the haptic bonds add. Sets are appended to groups,
// so what the caller put there stays.
void BaseMolecule::collectExternalNeighbors(Graph::VertexGroups& groups)
{
    for (int i = sgroups.begin(); i != sgroups.end(); i = sgroups.next(i))
    {
        const SGroup& group = sgroups.getSGroup(i);
        // The set is added before its atoms are known, so an S-group without atoms contributes an
        // empty set.
        groups.emplace_back();
        for (int k = 0; k < group.atoms.size(); k++)
            groups.back().insert(group.atoms[k]);
    }
    _collectComponentNeighbors(groups);
    hapticBonds.collectConnectivitySets(attachmentGroups, groups);
}
