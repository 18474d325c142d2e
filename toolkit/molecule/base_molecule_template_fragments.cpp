// BaseMolecule: two steps of the full-structure-to-template conversion: chain-order sequence
// ids of template atoms, and superatoms recording matched occurrences of a template.
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "graph/dfs_walk.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule_sgroups.h"
#include "molecule/molecule_tgroups.h"
#include "molecule/sgroup.h"

using namespace velmor;

namespace
{
    // The length passed on includes the terminating zero, so the array holds a complete C string
    // for the attachment point lookups.
    Array<char> pointId(const char* id)
    {
        Array<char> out;
        out.copy(id, static_cast<int>(std::strlen(id)) + 1);
        return out;
    }
}

// Numbers the template atoms 1, 2, 3 and so on in the order a depth-first walk meets them. The
// walk runs on a copy because cross-link bonds are cut first and this molecule must keep them. The
// copy keeps the indices, so an index from the walk names the same atom here.
void BaseMolecule::_fillTemplateSeqIds()
{
    std::unique_ptr<BaseMolecule> copy = neu();
    copy->clone_KeepIndices(*this);

    Array<char> al = pointId("Al");
    Array<char> br = pointId("Br");
    Array<char> cx = pointId("Cx");

    const int slots = vertexEnd();
    Array<int> ranks;
    Array<int> ignored;
    ranks.resize(slots);
    ignored.resize(slots);
    bool anyTemplate = false;
    // Each slot gets a value, including index gaps. Only template atoms are cleared from the
    // ignored list below, and default ranks are 0 or more, so the -2 and -1 set below stay
    // distinct from them.
    for (int v = 0; v < slots; v++)
    {
        ranks[v] = v;
        ignored[v] = 1;
    }
    for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
    {
        if (!isTemplateAtom(v))
            continue;
        anyTemplate = true;
        ignored[v] = 0;
        const int a = getTemplateAtomAttachmentPointById(v, al);
        const int b = getTemplateAtomAttachmentPointById(v, br);
        if (a == -1)
            ranks[v] = -2; // a chain start
        else if (hasVertex(a) && !isTemplateAtom(a) && b != -1)
            ranks[v] = -1;
        // Cross-links do not carry the walk from one chain into another.
        const int c = getTemplateAtomAttachmentPointById(v, cx);
        // When two atoms name each other under Cx, the second one visited finds the bond already
        // gone, hence the check for -1.
        if (c >= 0 && copy->hasVertex(c))
        {
            const int bond = copy->findEdgeIndex(v, c);
            if (bond != -1)
                copy->removeEdge(bond);
        }
    }
    if (!anyTemplate)
        return;

    DfsWalk walk(*copy);
    walk.ignored_vertices = ignored.ptr();
    walk.vertex_ranks = ranks.ptr();
    walk.walk();

    const Array<DfsWalk::SeqElem>& sequence = walk.getSequence();
    std::set<int> seen;
    int seqId = 0;
    for (int i = 0; i < sequence.size(); i++)
    {
        const DfsWalk::SeqElem& step = sequence[i];
        // A closure step leads back to an atom already reached, so it must not count as a second
        // visit. Steps with a negative parent edge have no edge to test.
        if (step.parent_edge >= 0 && walk.isClosure(step.parent_edge))
            continue;
        if (!seen.insert(step.idx).second)
            throw Error("unexpected branch");
        // The counter isn't reset between chains: a chain of three followed by one of two gives 1
        // to 3, then 4 and 5.
        setTemplateAtomSeqid(step.idx, ++seqId);
    }
}

// Records one matched occurrence of a template as a superatom and returns its index. The mapping
// goes from template atom index to atom index in this molecule. The template checks all come
// before the group is added, so a rejected template leaves no half-built group behind.
int BaseMolecule::_createSGroupFromFragment(Array<int>& atoms, const TGroup& tgroup, Array<int>& mapping)
{
    if (tgroup.fragment == nullptr)
        throw Error("_createSGroupFromFragment(): wrong template structure found (no base SGroup detected)");
    std::unique_ptr<BaseMolecule> fragment = tgroup.fragment->neu();
    fragment->clone_KeepIndices(*tgroup.fragment);

    Array<int> leaving;
    fragment->sgroups.findSGroups(MoleculeSGroups::SG_CLASS, "LGRP", leaving);
    std::set<int> leavingGroups(leaving.ptr(), leaving.ptr() + leaving.size());
    int baseIndex = -1;
    int baseCount = 0;
    for (int i = fragment->sgroups.begin(); i != fragment->sgroups.end(); i = fragment->sgroups.next(i))
    {
        // Leaving groups are S-groups of the template too; without this skip a template with one
        // base and two leaving groups would count three bases.
        if (leavingGroups.count(i) != 0)
            continue;
        baseIndex = i;
        baseCount++;
    }
    if (baseCount == 0)
        throw Error("_createSGroupFromFragment(): wrong template structure found (no base SGroup detected)");
    if (baseCount > 1)
        throw Error("_createSGroupFromFragment(): wrong template structure found (more then one base SGroup detected)");
    // The type has to be checked before the cast to Superatom below.
    if (fragment->sgroups.getSGroup(baseIndex).type != SGroup::SG_TYPE_SUP)
        throw Error("_createSGroupFromFragment(): wrong template structure found (base SGroup is not Superatom type)");
    Superatom& base = static_cast<Superatom&>(fragment->sgroups.getSGroup(baseIndex));

    struct Point
    {
        int atom;
        int leaving;
        std::string id;
    };
    std::vector<Point> points;
    for (int i = base.attachment_points.begin(); i != base.attachment_points.end(); i = base.attachment_points.next(i))
    {
        const Superatom::_AttachmentPoint& ap = base.attachment_points.at(i);
        points.push_back({ap.atom, ap.leaving_atom, ap.id.size() > 0 ? std::string(ap.id.ptr()) : std::string()});
    }

    const int index = sgroups.addSGroup("SUP");
    Superatom& group = static_cast<Superatom&>(sgroups.getSGroup(index));
    group.atoms.copy(atoms);
    group.label.copy(tgroup.template_name);
    group.class_name.copy(tgroup.template_class);
    group.natreplace.copy(tgroup.natreplace);

    std::set<int> members(atoms.ptr(), atoms.ptr() + atoms.size());
    for (int i = 0; i < atoms.size(); i++)
    {
        const int m = atoms[i];
        const Vertex& vertex = getVertex(m);
        for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
        {
            const int x = vertex.neiVertex(k);
            // A bond between two members lies inside the group; only bonds that leave it can match
            // an attachment point.
            if (members.count(x) != 0)
                continue;
            const int bond = vertex.neiEdge(k);
            for (const Point& p : points)
            {
                if (p.atom < 0 || p.atom >= mapping.size() || mapping[p.atom] != m)
                    continue;
                if (p.leaving < 0 || !fragment->hasVertex(p.leaving))
                    continue;
                const int templateBond = fragment->findEdgeIndex(p.atom, p.leaving);
                // The crossing bond must have the order of the template's bond to the leaving
                // atom. If template atom 4 maps to 17 and holds leaving atom 9 by a single bond, a
                // single bond from 17 to outside atom 23 yields a point with atom 17 and leaving
                // atom 23; a double bond doesn't match.
                if (templateBond == -1 || fragment->getBondOrder(templateBond) != getBondOrder(bond))
                    continue;
                group.bonds.push(bond);
                Superatom::_AttachmentPoint& ap = group.attachment_points.at(group.attachment_points.add());
                ap.atom = m;
                ap.leaving_atom = x;
                ap.id.copy(p.id.c_str(), static_cast<int>(p.id.size()) + 1);
            }
        }
    }
    return index;
}
