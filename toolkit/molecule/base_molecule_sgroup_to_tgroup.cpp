// BaseMolecule: a monomer drawn in full as a superatom becomes a template group of its own
// and one template atom in its place; the amino-acid terminus tests that name the attachment
// points the operation creates.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "graph/embedding_enumerator.h"
#include "graph/graph.h"
#include "molecule/base_molecule.h"
#include "molecule/base_molecule_edit_support.h"
#include "molecule/molecule_sgroups.h"
#include "molecule/molecule_tgroups.h"
#include "molecule/sgroup.h"

using namespace velmor;

namespace
{
    using edit_support::textOf;
    using edit_support::setText;

    // The match is exact and case-sensitive, and the stored text must end in a terminator because
    // strcmp reads up to it. A zero-size array matches nothing, not even an empty value.
    bool textIs(const Array<char>& text, const char* value)
    {
        return text.size() > 0 && std::strcmp(text.ptr(), value) == 0;
    }

    // Text counts as empty in two forms: an array with no elements, and one whose first character
    // is the terminator.
    bool textEmpty(const Array<char>& text)
    {
        return text.size() == 0 || text[0] == 0;
    }

    // A new attachment point of the group at atom, its bond leading out to leaving.
    void addSuperatomPoint(Superatom& group, int atom, int leaving, const char* id)
    {
        Superatom::_AttachmentPoint& point = group.attachment_points.at(group.attachment_points.add());
        point.atom = atom;
        point.leaving_atom = leaving;
        // The added 1 copies the terminator too, so "Al" is stored as three characters and can
        // later be read as a C string.
        point.id.copy(id, static_cast<int>(std::strlen(id)) + 1);
    }

    // The backbone N-C-C=O as a pattern: element per vertex, bond order per edge.
    struct BackboneContext
    {
        BaseMolecule* molecule;
        const int* elements;
        const int* orders;
    };

    // subVertex indexes the element table directly, which works because the pattern's vertices are
    // added to a fresh graph in the table's order.
    bool matchBackboneAtom(Graph&, Graph&, const int*, int subVertex, int superVertex, void* context)
    {
        auto& c = *static_cast<BackboneContext*>(context);
        if (c.molecule->getAtomNumber(superVertex) != c.elements[subVertex])
            return false;
        // The pattern's oxygen is written aliphatic.
        return c.elements[subVertex] != 8 || c.molecule->getAtomAromaticity(superVertex) != 1;
    }

    // Orders must be equal, so the pattern's double bond does not accept a bond stored with an
    // aromatic order. subEdge indexes the table in the order the pattern's edges were added.
    bool matchBackboneBond(Graph&, Graph&, int subEdge, int superEdge, void* context)
    {
        auto& c = *static_cast<BackboneContext*>(context);
        return c.molecule->getBondOrder(superEdge) == c.orders[subEdge];
    }

    // Whether atom is an image in the first embedding of the backbone among the group's atoms.
    bool inFirstBackbone(BaseMolecule& mol, const Superatom& group, int atom)
    {
        static const int elements[] = {7, 6, 6, 8};
        static const int orders[] = {1, 1, 2};
        Graph pattern;
        for (int i = 0; i < 4; i++)
            pattern.addVertex();
        pattern.addEdge(0, 1);
        pattern.addEdge(1, 2);
        // The edge order has to follow the orders table: the third edge, between vertices 2 and 3,
        // takes orders[2] = 2 and is the C=O bond.
        pattern.addEdge(2, 3);

        std::set<int> members(group.atoms.ptr(), group.atoms.ptr() + group.atoms.size());
        BackboneContext context{&mol, elements, orders};
        EmbeddingEnumerator enumerator(mol);
        enumerator.vertexMatchCallback = matchBackboneAtom;
        enumerator.edgeMatchCallback = matchBackboneBond;
        enumerator.embeddingCallback = nullptr;
        enumerator.userContext = &context;
        enumerator.setSubgraph(pattern);
        // Hiding every vertex outside the group keeps the search inside the monomer; otherwise a
        // neighbouring residue could supply part of the backbone.
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            if (members.count(v) == 0)
                enumerator.ignoreSupergraphVertex(v);
        // A zero result is taken to mean that an embedding was found, and only then is the mapping
        // read.
        if (enumerator.process() != 0)
            return false;
        const int* map = enumerator.getSubgraphMapping();
        for (int i = 0; i < 4; i++)
            if (map[i] == atom)
                return true;
        return false;
    }
}

// The cheap element test comes first, so the embedding search runs only for a nitrogen. A
// side-chain nitrogen gives false unless the first embedding happens to use it.
bool BaseMolecule::_isNTerminus(Superatom& group, int atom)
{
    return getAtomNumber(atom) == 7 && inFirstBackbone(*this, group, atom);
}

bool BaseMolecule::_isCTerminus(Superatom& group, int atom)
{
    return getAtomNumber(atom) == 6 && inFirstBackbone(*this, group, atom);
}

// Each call may repeat the backbone search, since no result is cached. An atom that fails both
// terminus tests, such as a side-chain sulfur, falls through to "Cx".
const char* BaseMolecule::_pointIdFor(Superatom& group, int atom)
{
    if (_isNTerminus(group, atom))
        return "Al";
    if (_isCTerminus(group, atom))
        return "Br";
    return "Cx";
}

// Reports the id for each attachment atom. If the group has no points yet, they are derived from
// its bonds and stored in the group as well, so this call can modify it and a later call then
// takes the plain reading path.
void BaseMolecule::_collectSuparatomAttachmentPoints(Superatom& group, std::unordered_map<int, std::string>& points)
{
    if (group.attachment_points.size() == 0)
    {
        std::set<int> members(group.atoms.ptr(), group.atoms.ptr() + group.atoms.size());
        for (int i = 0; i < group.bonds.size(); i++)
        {
            const int bond = group.bonds[i];
            // The bond list may hold an index that is no longer an edge; getEdge is reached only
            // for live ones.
            if (!hasEdge(bond))
                continue;
            const Edge& edge = getEdge(bond);
            int inner, outer;
            if (members.count(edge.beg) != 0)
                inner = edge.beg, outer = edge.end;
            else if (members.count(edge.end) != 0)
                inner = edge.end, outer = edge.beg;
            else
                continue;
            const char* id = _pointIdFor(group, inner);
            addSuperatomPoint(group, inner, outer, id);
            // emplace keeps the first entry for a key. An atom with two outward bonds therefore
            // gets two points in the group but a single id in the map.
            points.emplace(inner, id);
        }
        return;
    }
    for (int i = group.attachment_points.begin(); i != group.attachment_points.end();
         i = group.attachment_points.next(i))
    {
        const Superatom::_AttachmentPoint& point = group.attachment_points.at(i);
        points.emplace(point.atom, textOf(point.id));
    }
}

// Returns the index of the new template atom, or -1 on refusal, in which case the molecule and
// templateId are left as they were. On success the monomer's atoms are gone from this molecule and
// live on in the template group's fragment.
int BaseMolecule::_transformSGroupToTGroup(int sgroupIndex, int& templateId)
{
    // 1. Refusals, all before anything changes.
    if (!sgroups.hasSGroup(sgroupIndex))
        return -1;
    SGroup& base = sgroups.getSGroup(sgroupIndex);
    if (base.type != SGroup::SG_TYPE_SUP)
        return -1;
    Superatom& group = static_cast<Superatom&>(base);
    // The label becomes the template's name, so it cannot be empty. An "LGRP" superatom is a
    // leaving group that belongs to another monomer's template and is not converted by itself.
    if (textEmpty(group.label) || textIs(group.class_name, "LGRP"))
        return -1;

    std::set<int> members;
    for (int i = 0; i < group.atoms.size(); i++)
    {
        if (!hasVertex(group.atoms[i]))
            return -1;
        members.insert(group.atoms[i]);
    }
    // A bond that leaves the monomer and carries a direction stops the conversion. Directed bonds
    // wholly inside the monomer are no obstacle, because they go into the fragment.
    for (int i = 0; i < group.atoms.size(); i++)
    {
        const Vertex& vertex = getVertex(group.atoms[i]);
        for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
            if (members.count(vertex.neiVertex(k)) == 0 && getBondDirection(vertex.neiEdge(k)) != 0)
                return -1;
    }
    if (group.attachment_points.size() == 0 && group.bonds.size() == 0)
        return -1;

    // 2. The attachment table: attachment atom, partner, id.
    Array<int> attachmentAtoms;
    // The attachment atoms, partners and ids are parallel: entry e of each describes the same
    // point. A partner of -1 names no particular neighbour and is resolved when the bonds are
    // moved.
    Array<int> partners;
    std::vector<std::string> ids;
    Array<int> extraAtoms;
    // The set answers membership tests and drops duplicates, while extraAtoms keeps the order in
    // which the atoms are appended to the fragment.
    std::set<int> extra;
    if (group.attachment_points.size() > 0)
    {
        for (int i = group.attachment_points.begin(); i != group.attachment_points.end();
             i = group.attachment_points.next(i))
        {
            const Superatom::_AttachmentPoint& point = group.attachment_points.at(i);
            attachmentAtoms.push(point.atom);
            partners.push(point.leaving_atom);
            ids.push_back(textOf(point.id));
            // The table entry is already pushed at this point, so a point without a usable leaving
            // atom still takes part in the bond step; only the leaving-group lookup is skipped.
            if (point.leaving_atom < 0 || !hasVertex(point.leaving_atom))
                continue;
            Array<int> holders;
            Array<int> value;
            value.push(point.leaving_atom);
            sgroups.findSGroups(MoleculeSGroups::SG_ATOMS, value, holders);
            for (int h = 0; h < holders.size(); h++)
            {
                SGroup& holder = sgroups.getSGroup(holders[h]);
                if (holder.type != SGroup::SG_TYPE_SUP || !textIs(static_cast<Superatom&>(holder).class_name, "LGRP"))
                    continue;
                // The leaving atom moves into the fragment only if an "LGRP" superatom holds it
                // and it lies outside the monomer. An ordinary neighbour stays in the molecule.
                if (members.count(point.leaving_atom) == 0 && extra.insert(point.leaving_atom).second)
                    extraAtoms.push(point.leaving_atom);
            }
        }
    }
    else
    {
        // Without stored points, each bond to an outside atom makes one entry. An atom with two
        // outside neighbours gives two entries with the same id.
        for (int i = 0; i < group.atoms.size(); i++)
        {
            const int u = group.atoms[i];
            const Vertex& vertex = getVertex(u);
            for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
            {
                const int v = vertex.neiVertex(k);
                if (members.count(v) != 0)
                    continue;
                const char* id = _pointIdFor(group, u);
                // The point is also written to the group itself, before the fragment is made, so
                // that the copied superatom can be recognised later by its number of points.
                addSuperatomPoint(group, u, v, id);
                attachmentAtoms.push(u);
                partners.push(v);
                ids.push_back(id);
            }
        }
    }

    // 3.-4. The template group.
    if (textEmpty(group.class_name))
        setText(group.class_name, "CHEM");
    const int tgroupIndex = tgroups.addTGroup();
    TGroup& tgroup = tgroups.getTGroup(tgroupIndex);
    // Incremented before use: a caller that passes 4 gets a template with id 5 and finds 5 in its
    // variable, ready for the next call.
    templateId++;
    tgroup.template_id = templateId;
    tgroup.template_class.copy(group.class_name);
    tgroup.template_name.copy(group.label);
    tgroup.full_name.clear();
    tgroup.alias.clear();
    tgroup.comment.clear();
    if (!textEmpty(group.natreplace))
        tgroup.natreplace.copy(group.natreplace);
    tgroup.fragment = neu();
    BaseMolecule& fragment = *tgroup.fragment;

    // 5. The fragment: the monomer's atoms and the leaving atoms of its "LGRP" groups.
    Array<int> fragmentAtoms;
    fragmentAtoms.copy(group.atoms);
    for (int i = 0; i < extraAtoms.size(); i++)
        fragmentAtoms.push(extraAtoms[i]);
    Array<int> mapping;
    // mapping translates atom indices of this molecule into those of the fragment; the two
    // numberings must not be mixed in the steps below.
    fragment.makeSubmolecule(*this, fragmentAtoms, &mapping, OMIT_TGROUPS | OMIT_TEMPLATE_ATTACHMENT_POINTS);

    // 6. Keep the base superatom and the leaving groups only.
    {
        Array<int> mapped;
        for (int i = 0; i < group.atoms.size(); i++)
            mapped.push(mapping[group.atoms[i]]);
        Array<int> found;
        fragment.sgroups.findSGroups(MoleculeSGroups::SG_ATOMS, mapped, found);
        // Stays -1 when no copied superatom matches, and then the second pass below spares only
        // the "LGRP" groups.
        int baseIndex = -1;
        Array<int> removal;
        for (int i = 0; i < found.size(); i++)
        {
            SGroup& candidate = fragment.sgroups.getSGroup(found[i]);
            // The lookup can return groups that hold more than the monomer's atoms, so equal size
            // is required as well. For a monomer of 8 atoms, a superatom of 10 is removed.
            const bool sameSize = candidate.type == SGroup::SG_TYPE_SUP && candidate.atoms.size() == group.atoms.size();
            if (!sameSize)
            {
                removal.push(found[i]);
                continue;
            }
            Superatom& sup = static_cast<Superatom&>(candidate);
            // Same-sized superatoms are told apart by label and number of points. If several
            // agree, the last one found is kept.
            if (textOf(sup.label) == textOf(group.label) && sup.attachment_points.size() == group.attachment_points.size())
                baseIndex = found[i];
        }
        for (int i = 0; i < removal.size(); i++)
            fragment.removeSGroup(removal[i]);
        // The second pass covers groups that the atom lookup did not return. Indices are gathered
        // first and removed afterwards, so the pool is not changed while it is being walked.
        removal.clear();
        for (int i = fragment.sgroups.begin(); i != fragment.sgroups.end(); i = fragment.sgroups.next(i))
        {
            if (i == baseIndex)
                continue;
            SGroup& other = fragment.sgroups.getSGroup(i);
            if (other.type == SGroup::SG_TYPE_SUP && textIs(static_cast<Superatom&>(other).class_name, "LGRP"))
                continue;
            removal.push(i);
        }
        for (int i = 0; i < removal.size(); i++)
            fragment.removeSGroup(removal[i]);
    }

    // 7. The template atom.
    const int templateAtom = addTemplateAtom(tgroup.template_name.ptr());
    setTemplateAtomClass(templateAtom, tgroup.template_class.ptr());
    // -1 marks a monomer without a sequence number.
    setTemplateAtomSeqid(templateAtom, group.seqid.hasValue() ? group.seqid.get() : -1);
    setTemplateAtomDisplayOption(templateAtom, group.display_option.hasValue()
                                                   ? static_cast<DisplayOption>(group.display_option.get())
                                                   : DisplayOption::Undefined);
    // This is the position in tgroups, not template_id, and the two can differ.
    setTemplateAtomTemplateIndex(templateAtom, tgroupIndex);

    // 8. The bonds to the neighbours move to the template atom.
    std::set<int> connected;
    // Neighbours already joined to the template atom. An entry that is free to choose prefers one
    // that is not in here.
    for (int e = 0; e < attachmentAtoms.size(); e++)
    {
        const int a = attachmentAtoms[e];
        if (members.count(a) == 0)
            continue;
        // Gathered afresh for each entry, because earlier entries may have moved bonds away from
        // the same atom. Leaving atoms bound for the fragment are left out, so a point whose
        // partner is one of them makes no connection.
        Array<int> candidates;
        const Vertex& vertex = getVertex(a);
        for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
        {
            const int n = vertex.neiVertex(k);
            if (members.count(n) == 0 && extra.count(n) == 0)
                candidates.push(n);
        }
        int chosen = -1;
        for (int c = 0; c < candidates.size(); c++)
        {
            const int n = candidates[c];
            if (partners[e] != -1 && partners[e] != n)
                continue;
            // A neighbour already in use is passed over unless it is the last candidate. With
            // partner -1, candidates 7 and 9 and 7 already connected, 9 is chosen; if 7 is the
            // only candidate, it is taken again.
            if (connected.count(n) != 0 && c != candidates.size() - 1)
                continue;
            chosen = n;
            break;
        }
        if (chosen < 0)
            continue;
        // When two attachment atoms lead to the same neighbour, the second finds the edge in place
        // and does not create another; its attachment id is still recorded below.
        if (findEdgeIndex(chosen, templateAtom) == -1)
            flipBondWithDirection(chosen, a, templateAtom, -1);
        setTemplateAtomAttachmentOrder(templateAtom, chosen, ids[e].c_str());
        // If the neighbour is itself a template atom, its own attachment records still point at
        // the monomer's atom. They are redirected here, since that atom is about to be removed.
        if (isTemplateAtom(chosen) && chosen < templateAttachmentIndex.size())
        {
            ObjPool<int>& set = templateAttachmentIndex[chosen];
            for (int j = set.begin(); j != set.end(); j = set.next(j))
            {
                TemplateAttPoint& point = templateAttachmentPoints.at(set.at(j));
                if (point.destination == a)
                    point.destination = templateAtom;
            }
        }
        connected.insert(chosen);
    }

    // 9.-11. Placement, removal of the monomer, the fragment drawn around its origin.
    Vec2f centre;
    // The centre must be taken while the monomer's atoms still exist. It averages over the monomer
    // alone, so leaving atoms do not shift the template atom.
    getAtomsCenterPoint(group.atoms, centre);
    setAtomXyz(templateAtom, centre.x, centre.y, 0);
    // Removes the leaving atoms along with the monomer. This has to follow the fragment copy and
    // the bond moves, both of which read these atoms.
    removeAtoms(fragmentAtoms);
    // Only x and y are shifted, and z keeps its value. With the centre at (3, 2), an atom at (4,
    // 2.5) ends up at (1, 0.5).
    for (int v = fragment.vertexBegin(); v != fragment.vertexEnd(); v = fragment.vertexNext(v))
    {
        Vec3f& p = fragment.getAtomXyz(v);
        p.x -= centre.x;
        p.y -= centre.y;
    }
    return templateAtom;
}
