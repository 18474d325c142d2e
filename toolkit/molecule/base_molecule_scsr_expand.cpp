// Template expansion to the full structure: every template atom is replaced by a placed
// copy of its template's fragment, whose base superatom stays as an S-group of the
// molecule and takes over the template atom's connections.
#include "molecule/base_molecule.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "molecule/base_molecule_edit_support.h"
#include "molecule/fragment_placement.h"
#include "molecule/molecule_tgroups.h"
#include "molecule/sgroup.h"

using namespace velmor;

namespace
{
    using edit_support::containsAtom;
    using edit_support::pollCancellation;

    bool hasTGroupAt(const MoleculeTGroups& tgroups, int index)
    {
        for (int i = tgroups.begin(); i != tgroups.end(); i = tgroups.next(i))
            if (i == index)
                return true;
        return false;
    }

    // One attachment point of the base superatom that the template atom is connected by.
    struct UsedPoint
    {
        int connected;   // the atom outside the template atom
        int attachment;  // fragment atom
        int leaving;     // fragment atom or -1
        const Array<char>* id; // the point's, in the fragment
        int partner = -1; // when connected is a template atom: its record of this connection
        int ordinal = 0;  // of the point among the base superatom's points
    };

    // What the expansion needs to know of a template's fragment: its base superatom,
    // its leaving groups and its atoms. Every template atom of the template reads the same.
    struct FragmentPlan
    {
        int base = -1;
        Array<int> leavingGroups;
        Array<int> vertices;
    };

    void planFragment(BaseMolecule& f, FragmentPlan& plan)
    {
        for (int s = f.sgroups.begin(); s != f.sgroups.end(); s = f.sgroups.next(s))
        {
            SGroup& group = f.sgroups.getSGroup(s);
            if (group.type != SGroup::SG_TYPE_SUP)
                continue;
            if (isLeavingGroupClass(static_cast<Superatom&>(group).class_name))
            {
                plan.leavingGroups.push(s);
                continue;
            }
            if (plan.base != -1)
                throw BaseMolecule::Error(
                    "transformTGroupToSGroup(): wrong template structure found (more then one base SGroup detected)");
            plan.base = s;
        }
        // A base superatom without atoms would not survive the merge and could take no
        // connections: it counts as missing.
        if (plan.base == -1 || f.sgroups.getSGroup(plan.base).atoms.size() == 0)
            throw BaseMolecule::Error("transformTGroupToSGroup(): wrong template structure found (no base SGroup detected)");
        for (int i = f.vertexBegin(); i != f.vertexEnd(); i = f.vertexNext(i))
            plan.vertices.push(i);
    }

    // Arrays one expansion of a template atom fills; the expansion of every template atom
    // keeps them from one to the next.
    struct ExpansionScratch
    {
        Array<int> mapping;
        Array<int> bondMapping;
        Array<int> toRemove;
        Array<int> baseAtoms;
        std::vector<UsedPoint> used;
        Array<char> replaced;   // per leaving group of the fragment
        Array<char> standIns;   // per fragment S-group slot
        Array<int> copies;      // fragment S-group slot -> slot of its copy
    };

    std::string idText(const Array<char>& id)
    {
        return std::string(id.ptr(), strnlen(id.ptr(), static_cast<size_t>(id.size())));
    }

    // The record of template atom t that stands for the connection which templateAtom
    // records under id. Two monomers may be joined twice (a cyclic dipeptide, a cross-link
    // beside a backbone link): each connection records both ends in turn, so the k-th of
    // templateAtom's records naming t pairs with the k-th of t's records naming
    // templateAtom. -1 when t records no connection to templateAtom.
    int pairedRecord(BaseMolecule& mol, int templateAtom, const Array<char>& id, int t)
    {
        auto recordsNaming = [&mol](int atom, int destination) {
            std::vector<int> records;
            if (atom < 0 || atom >= mol.templateAttachmentIndex.size())
                return records;
            ObjPool<int>& slots = mol.templateAttachmentIndex.at(atom);
            for (int j = slots.begin(); j != slots.end(); j = slots.next(j))
            {
                const int slot = slots.at(j);
                if (mol.templateAttachmentPoints.hasElement(slot) &&
                    mol.templateAttachmentPoints.at(slot).destination == destination)
                    records.push_back(slot);
            }
            return records;
        };
        const std::vector<int> own = recordsNaming(templateAtom, t);
        const std::vector<int> theirs = recordsNaming(t, templateAtom);
        if (theirs.empty())
            return -1;
        const std::string name = idText(id);
        for (size_t k = 0; k < own.size() && k < theirs.size(); k++)
            if (idText(mol.templateAttachmentPoints.at(own[k]).id) == name)
                return theirs[k];
        return theirs.front();
    }

    // Expanding template atoms one after another, each removal of atoms or bonds would walk
    // the whole molecule and its groups again; the expansion of all of them removes once, at
    // its end. Until then the atoms to remove stay in place, bonded to nothing they keep.
    struct TemplateExpansion
    {
        Array<int> leavingBonds; // bonds of attachment atoms to their leaving atoms
        Array<int> toRemove;
        std::vector<char> pending;  // per atom slot: in toRemove
        std::vector<int> redrawn;   // centres whose wedges are drawn again at the end
        // Template atom -> the groups that held it when the expansion began.
        std::unordered_map<int, std::vector<int>> groupsAround;
        // Per template: the template groups stay as they are until the expansion ends.
        std::unordered_map<const TGroup*, FragmentPlan> plans;
        ExpansionScratch scratch;
        // The template group slots and the groups found by name, as long as the groups
        // stay the same (a fragment holding template groups of its own adds to them).
        int tgroupsEnd = -1;
        int tgroupsCount = -1;
        std::vector<char> tgroupAt;
        std::unordered_map<std::string, int> tgroupByName;

        int groupOf(const MoleculeTGroups& tgroups, int own, const char* name)
        {
            if (tgroups.end() != tgroupsEnd || tgroups.getTGroupCount() != tgroupsCount)
            {
                tgroupsEnd = tgroups.end();
                tgroupsCount = tgroups.getTGroupCount();
                tgroupAt.assign(static_cast<size_t>(std::max(tgroupsEnd, 0)), 0);
                for (int i = tgroups.begin(); i != tgroups.end(); i = tgroups.next(i))
                    if (i >= 0 && i < tgroupsEnd)
                        tgroupAt[static_cast<size_t>(i)] = 1;
                tgroupByName.clear();
            }
            if (own >= 0 && own < tgroupsEnd && tgroupAt[static_cast<size_t>(own)] != 0)
                return own;
            if (name == nullptr)
                return -1;
            auto found = tgroupByName.find(name);
            if (found == tgroupByName.end())
                found = tgroupByName.emplace(name, tgroups.findTGroup(name)).first;
            return found->second;
        }

        bool isPending(int atom) const
        {
            return atom >= 0 && static_cast<size_t>(atom) < pending.size() && pending[static_cast<size_t>(atom)] != 0;
        }

        void removeLater(int atom)
        {
            if (atom < 0 || isPending(atom))
                return;
            if (static_cast<size_t>(atom) >= pending.size())
                pending.resize(static_cast<size_t>(atom) + 1, 0);
            pending[static_cast<size_t>(atom)] = 1;
            toRemove.push(atom);
        }
    };

    // The expansion of every template atom under way in this thread, and its molecule:
    // the single expansions it makes leave their removals to it.
    thread_local TemplateExpansion* activeExpansion = nullptr;
    thread_local const BaseMolecule* activeMolecule = nullptr;

    class ExpansionScope
    {
    public:
        ExpansionScope(const BaseMolecule& mol, TemplateExpansion& expansion)
            : _expansion(activeExpansion), _molecule(activeMolecule)
        {
            activeExpansion = &expansion;
            activeMolecule = &mol;
        }
        ~ExpansionScope()
        {
            activeExpansion = _expansion;
            activeMolecule = _molecule;
        }
        ExpansionScope(const ExpansionScope&) = delete;
        ExpansionScope& operator=(const ExpansionScope&) = delete;

    private:
        TemplateExpansion* _expansion;
        const BaseMolecule* _molecule;
    };
}

namespace
{
    // The pyramid of a centre with one neighbour put in place of another, or false when
    // the centre has none or the pyramid does not hold the old neighbour.
    bool replacedPyramid(MoleculeStereocenters& stereocenters, int atom, int from, int to, int pyramid[4])
    {
        if (!stereocenters.exists(atom) || !stereocenters.isTetrahydral(atom))
            return false;
        const int* current = stereocenters.getPyramid(atom);
        bool found = false;
        for (int k = 0; k < 4; k++)
        {
            pyramid[k] = current[k] == from ? to : current[k];
            found = found || current[k] == from;
        }
        return found;
    }

    // Within an expansion of every template atom: the bond from t to the template atom is
    // handed to the attachment atom c, whose bond to its leaving atom l stays until the
    // expansion removes all such bonds at its end (it is added to leavingBonds). Both centres take the new neighbour in the old one's
    // place. False (nothing changed) where the general bond flip must do the work: a drawn
    // leaving bond, a leaving atom that stays, or a double bond with a geometry at c.
    bool handOverBond(BaseMolecule& mol, int t, int templateAtom, int c, int l, const Array<int>& leaving,
                       Array<int>& leavingBonds)
    {
        if (l < 0 || !containsAtom(leaving, l))
            return false;
        const int kept = mol.findEdgeIndex(t, templateAtom);
        const int dropped = mol.findEdgeIndex(c, l);
        if (kept < 0 || dropped < 0 || mol.getBondDirection(dropped) != 0 || mol.findEdgeIndex(t, c) != -1)
            return false;
        const Vertex& vertex = mol.getVertex(c);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            if (mol.cisTrans.getParity(vertex.neiEdge(i)) != 0)
                return false;

        int atC[4];
        int atT[4];
        const bool centreC = replacedPyramid(mol.stereocenters, c, l, t, atC);
        const bool centreT = replacedPyramid(mol.stereocenters, t, templateAtom, c, atT);
        mol.cisTrans.flipBond(mol, t, templateAtom, c);
        mol.moveEdgeEnd(kept, templateAtom, c);
        if (centreC)
            std::copy(atC, atC + 4, mol.stereocenters.getPyramid(c));
        if (centreT)
            std::copy(atT, atT + 4, mol.stereocenters.getPyramid(t));
        leavingBonds.push(dropped);
        mol.updateEditRevision();
        return true;
    }
}

int BaseMolecule::transformSCSRtoFullCTAB()
{
    Array<int> templateAtoms;
    for (int i = vertexBegin(); i != vertexEnd(); i = vertexNext(i))
        if (isTemplateAtom(i))
            templateAtoms.push(i);
    if (templateAtoms.size() == 0)
        return 0;

    TemplateExpansion batch;
    for (int s = sgroups.begin(); s != sgroups.end(); s = sgroups.next(s))
    {
        const SGroup& group = sgroups.getSGroup(s);
        for (int k = 0; k < group.atoms.size(); k++)
        {
            const int atom = group.atoms[k];
            if (hasVertex(atom) && isTemplateAtom(atom))
            {
                std::vector<int>& holders = batch.groupsAround[atom];
                if (holders.empty() || holders.back() != s)
                    holders.push_back(s);
            }
        }
    }

    {
        ExpansionScope scope(*this, batch);
        for (int k = 0; k < templateAtoms.size(); k++)
        {
            pollCancellation();
            _transformTGroupToSGroup(templateAtoms[k], -1);
        }
    }
    // The leaving bonds go first, as they would one by one: their attachment atoms lose
    // a bond, not a hydrogen-bearing neighbour.
    if (batch.leavingBonds.size() > 0)
        removeBonds(batch.leavingBonds);
    if (batch.toRemove.size() > 0)
        removeAtoms(batch.toRemove);
    int drawn = -1;
    for (int atom : batch.redrawn)
        if (hasVertex(atom) && stereocenters.exists(atom))
            stereocenters.markBond(*this, atom, drawn);

    tgroups.clear();
    templateAttachmentPoints.clear();
    templateAttachmentIndex.clear();
    return 0;
}

int BaseMolecule::_transformTGroupToSGroup(int templateAtom, int groupIndex)
{
    TemplateExpansion* batch = activeMolecule == this ? activeExpansion : nullptr;
    if (groupIndex == -1)
    {
        // The atom's own template index names its group exactly; the name alone may be
        // shared by templates of different classes.
        const int own = getTemplateAtomTemplateIndex(templateAtom);
        if (batch != nullptr)
            groupIndex = batch->groupOf(tgroups, own, getTemplateAtom(templateAtom));
        else if (hasTGroupAt(tgroups, own))
            groupIndex = own;
        else
            groupIndex = tgroups.findTGroup(getTemplateAtom(templateAtom));
        // A monomer that the molecule has no template of cannot be drawn in full.
        if (groupIndex < 0)
        {
            const char* name = getTemplateAtom(templateAtom);
            throw Error("monomer %s has no template", name != nullptr ? name : "");
        }
    }
    TGroup& tgroup = tgroups.getTGroup(groupIndex);

    if (tgroup.ambiguous)
        throw Error("Ambiguous monomer cannot be transform to SGroup.");
    if (!tgroup.fragment)
        throw Error("transformTGroupToSGroup(): wrong template structure found (no base SGroup detected)");

    // The fragment is merged as it is and placed atom by atom: a placed copy of it for
    // every template atom would cost more than the merge.
    BaseMolecule& f = *tgroup.fragment;

    FragmentPlan ownPlan;
    FragmentPlan* plan = &ownPlan;
    if (batch != nullptr)
    {
        auto found = batch->plans.find(&tgroup);
        if (found == batch->plans.end())
        {
            planFragment(f, ownPlan);
            found = batch->plans.emplace(&tgroup, std::move(ownPlan)).first;
        }
        plan = &found->second;
    }
    else
        planFragment(f, ownPlan);
    const Array<int>& leavingGroups = plan->leavingGroups;
    Superatom& fragmentBase = static_cast<Superatom&>(f.sgroups.getSGroup(plan->base));

    ExpansionScratch ownScratch;
    ExpansionScratch& scratch = batch != nullptr ? batch->scratch : ownScratch;
    std::vector<UsedPoint>& used = scratch.used;
    used.clear();
    int ordinal = 0;
    for (int p = fragmentBase.attachment_points.begin(); p != fragmentBase.attachment_points.end();
         p = fragmentBase.attachment_points.next(p), ordinal++)
    {
        Superatom::_AttachmentPoint& point = fragmentBase.attachment_points.at(p);
        const int connected = getTemplateAtomAttachmentPointById(templateAtom, point.id);
        // A record naming an atom that is gone (or the template atom itself) connects nothing.
        if (connected < 0 || connected == templateAtom || !hasVertex(connected) ||
            (batch != nullptr && batch->isPending(connected)))
            continue;
        used.emplace_back();
        UsedPoint& entry = used.back();
        entry.connected = connected;
        entry.attachment = point.atom;
        entry.leaving = point.leaving_atom;
        entry.id = &point.id;
        entry.ordinal = ordinal;
    }
    // Paired before any record changes.
    for (UsedPoint& entry : used)
        if (isTemplateAtom(entry.connected))
            entry.partner = pairedRecord(*this, templateAtom, *entry.id, entry.connected);

    // The leaving groups that the connections replace go, with all their atoms; their
    // copies are merged as stand-ins, which go with the atoms.
    Array<char>& replaced = scratch.replaced;
    replaced.clear();
    replaced.expandFill(leavingGroups.size(), 0);
    Array<char>& standIns = scratch.standIns;
    standIns.clear();
    standIns.expandFill(f.sgroups.end(), 0);
    for (int k = 0; k < leavingGroups.size(); k++)
    {
        const SGroup& group = f.sgroups.getSGroup(leavingGroups[k]);
        for (const UsedPoint& point : used)
            if (point.leaving >= 0 && containsAtom(group.atoms, point.leaving))
                replaced[k] = 1;
        standIns[leavingGroups[k]] = replaced[k];
    }

    Array<int>& mapping = scratch.mapping;
    {
        const Array<int>& vertices = plan->vertices;
        Array<int>& bondMapping = scratch.bondMapping;
        _mergeWithSubgraph(f, vertices, nullptr, &mapping, &bondMapping);
        {
            _sgroupMergeRequest.standIns = &standIns;
            _sgroupMergeRequest.copies = &scratch.copies;
            struct Withdrawn
            {
                SGroupMergeRequest& request;
                ~Withdrawn()
                {
                    request = SGroupMergeRequest();
                }
            } withdrawn{_sgroupMergeRequest};
            _mergeWithSubmolecule_Sub(f, vertices, nullptr, mapping, bondMapping, 0);
        }
        copyProperties(f, mapping);

        const Vec3f& position = getAtomXyz(templateAtom);
        const FragmentPlacement placement(f, getTemplateAtomTransform(templateAtom), Vec2f(position.x, position.y));
        for (int i = f.vertexBegin(); i != f.vertexEnd(); i = f.vertexNext(i))
            if (mapping[i] >= 0)
                getAtomXyz(mapping[i]) = placement.place(f.getAtomXyz(i));
        if (placement.mirrors())
            for (int e = f.edgeBegin(); e != f.edgeEnd(); e = f.edgeNext(e))
            {
                const int bond = e < bondMapping.size() ? bondMapping[e] : -1;
                const int direction = f.getBondDirection(e);
                if (bond >= 0 && placement.direction(direction) != direction)
                    setBondDirection(bond, placement.direction(direction));
            }
    }
    auto mapped = [&mapping](int atom) { return (atom >= 0 && atom < mapping.size()) ? mapping[atom] : -1; };

    Array<int>& toRemove = scratch.toRemove;
    toRemove.clear();
    for (int k = 0; k < leavingGroups.size(); k++)
    {
        const SGroup& group = f.sgroups.getSGroup(leavingGroups[k]);
        // The whole leaving group goes: an explicit hydrogen of a hydroxyl must not stay
        // behind as a loose atom.
        if (replaced[k] != 0)
            for (int j = 0; j < group.atoms.size(); j++)
                if (mapped(group.atoms[j]) >= 0 && !containsAtom(toRemove, mapped(group.atoms[j])))
                    toRemove.push(mapped(group.atoms[j]));
    }

    Array<int>& baseAtoms = scratch.baseAtoms;
    baseAtoms.clear();
    for (int j = 0; j < fragmentBase.atoms.size(); j++)
        if (mapped(fragmentBase.atoms[j]) >= 0)
            baseAtoms.push(mapped(fragmentBase.atoms[j]));

    // The merged base is the copy of the fragment's base.
    const int mergedBase = plan->base < scratch.copies.size() ? scratch.copies[plan->base] : -1;
    if (mergedBase == -1 || !sgroups.hasSGroup(mergedBase))
        throw Error("transformTGroupToSGroup(): wrong template structure found (no base SGroup detected)");
    Superatom& merged = static_cast<Superatom&>(sgroups.getSGroup(mergedBase));
    // The copies of the points that take a connection lose their leaving atoms, which go.
    {
        size_t next = 0;
        int k = 0;
        for (int p = merged.attachment_points.begin(); p != merged.attachment_points.end() && next < used.size();
             p = merged.attachment_points.next(p), k++)
            if (used[next].ordinal == k)
            {
                merged.attachment_points.at(p).leaving_atom = -1;
                next++;
            }
    }

    merged.seqid.set(getTemplateAtomSeqid(templateAtom));
    merged.natreplace.copy(tgroup.natreplace);
    merged.display_option.set(static_cast<int>(getTemplateAtomDisplayOption(templateAtom)));

    for (UsedPoint& point : used)
    {
        const int t = point.connected;
        const int c = mapped(point.attachment);
        const int l = mapped(point.leaving);
        if (c < 0)
            continue;

        if (findEdgeIndex(t, templateAtom) != -1)
        {
            if (!(batch != nullptr && handOverBond(*this, t, templateAtom, c, l, toRemove, batch->leavingBonds)))
                flipBondWithDirection(t, templateAtom, c, l);
        }
        else if (findEdgeIndex(t, c) == -1 && (!isTemplateAtom(t) || point.partner >= 0))
        {
            // No bond of its own: a second connection to the same monomer (whose one bond
            // an earlier point has taken), or a plain atom recorded as connected without a
            // bond, whose record is the only trace of the connection. The new bond takes
            // the leaving atom's place at the attachment atom.
            int pyramid[4];
            const bool centre = replacedPyramid(stereocenters, c, l, t, pyramid);
            addBond(t, c, 1);
            if (centre)
                std::copy(pyramid, pyramid + 4, stereocenters.getPyramid(c));
            const int leavingBond = l >= 0 ? findEdgeIndex(c, l) : -1;
            if (leavingBond >= 0)
            {
                if (batch != nullptr)
                    batch->leavingBonds.push(leavingBond);
                else
                    removeBond(leavingBond);
            }
        }

        if (isTemplateAtom(t))
        {
            if (point.partner >= 0)
                templateAttachmentPoints.at(point.partner).destination = c;
            else
                updateTemplateAtomAttachmentDestination(t, templateAtom, c);
        }

        const int bond = findEdgeIndex(t, c);
        if (bond != -1 && !containsAtom(merged.bonds, bond))
            merged.bonds.push(bond);
    }

    // Groups around the monomer (a repeating unit, a multiple group) keep covering it.
    auto cover = [&baseAtoms](SGroup& group) {
        for (int j = 0; j < baseAtoms.size(); j++)
            group.atoms.push(baseAtoms[j]);
    };
    if (batch != nullptr)
    {
        auto holders = batch->groupsAround.find(templateAtom);
        if (holders != batch->groupsAround.end())
            for (int s : holders->second)
                cover(sgroups.getSGroup(s));
    }
    else
        for (int s = sgroups.begin(); s != sgroups.end(); s = sgroups.next(s))
        {
            SGroup& group = sgroups.getSGroup(s);
            if (containsAtom(group.atoms, templateAtom))
                cover(group);
        }

    toRemove.push(templateAtom);
    if (batch != nullptr)
    {
        for (int k = 0; k < toRemove.size(); k++)
            batch->removeLater(toRemove[k]);
        for (const UsedPoint& point : used)
        {
            batch->redrawn.push_back(point.connected);
            batch->redrawn.push_back(mapped(point.attachment));
        }
        return 0;
    }
    removeAtoms(toRemove);

    // A centre that took a new neighbour keeps its configuration, but its wedge was drawn
    // towards the atom that left, which lies elsewhere: drawn again, the wedge tells the
    // same configuration from the new position.
    for (const UsedPoint& point : used)
    {
        const int ends[] = {point.connected, mapped(point.attachment)};
        for (int atom : ends)
            if (atom >= 0 && hasVertex(atom) && stereocenters.exists(atom))
                stereocenters.markBond(*this, atom);
    }
    return 0;
}
