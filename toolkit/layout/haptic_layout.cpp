/*
 * Turns the molecule's haptic bonds and connected components into the links and bodies that the
 * placement search works on. A bond becomes a link if both ends resolve to atoms of one body each,
 * the two bodies differ and neither is fixed. Bodies store their points and bonds under local
 * indices, so overlaps can be measured without going back to the molecule. The position helpers
 * average an end's atoms in the body's own frame and then apply its placement, which leaves the
 * input coordinates untouched.
 */
#include "layout/haptic_layout.h"

#include <algorithm>

#include "molecule/base_molecule.h"

using namespace velmor;

HapticLayout::HapticLayout(const BaseMolecule& molecule, float bondLength, float multiplier)
    : _molecule(&molecule), _bondLength(bondLength), _multiplier(multiplier)
{
}

const HapticLayout::Endpoint& HapticLayout::_ownEnd(const Link& link, int body)
{
    // A link joins two different bodies, so testing one end decides. For a body on neither end
    // this returns first and _partnerEnd returns second, so the body has to belong to the link.
    return link.second.body == body ? link.second : link.first;
}

const HapticLayout::Endpoint& HapticLayout::_partnerEnd(const Link& link, int body)
{
    return link.second.body == body ? link.first : link.second;
}

void HapticLayout::_collectLinks(const Array<int>& bodyOfAtom, const Array<int>& fixedBodies)
{
    _links.clear();
    const MoleculeHapticBonds& bonds = _molecule->hapticBonds;
    for (int i = bonds.begin(); i != bonds.end(); i = bonds.next(i))
    {
        const HapticBond& bond = bonds.at(i);
        // ATTACH=ANY bonds reach one unknown atom of a set; there is nothing to lay out.
        if (bond.type() != BaseMolecule::HAPTIC_ATTACH_ALL)
            continue;
        Link link;
        if (!_resolveEndpoint(bond.begin(), bodyOfAtom, link.first) ||
            !_resolveEndpoint(bond.end(), bodyOfAtom, link.second))
            continue;
        // Bodies are known only after both ends resolve, so this test cannot move up. A bond
        // inside one body is dropped because the body moves as a rigid whole and no placement
        // could change that length.
        if (link.first.body == link.second.body || fixedBodies.at(link.first.body) != 0 ||
            fixedBodies.at(link.second.body) != 0)
            continue;
        link.viaGroup = link.first.isGroup || link.second.isGroup;
        _links.push_back(std::move(link));
    }
}

// Fills out with the end's atoms, body, outside neighbours and ring bonds. On false it may be half
// filled, so the caller has to discard it.
bool HapticLayout::_resolveEndpoint(const HapticBond::Endpoint& end, const Array<int>& bodyOfAtom,
                                    Endpoint& out) const
{
    out = Endpoint();
    out.isGroup = end.isGroup();
    out.index = end.index;
    if (out.isGroup)
    {
        const MoleculeAttachmentGroups& groups = _molecule->attachmentGroups;
        if (out.index < 0 || out.index >= groups.end() || !groups.hasGroup(out.index))
            return false;
        out.atoms = groups.group(out.index).atoms();
    }
    else
        out.atoms.push_back(out.index);
    if (out.atoms.empty())
        return false;
    for (int atom : out.atoms)
    {
        if (atom < 0 || atom >= bodyOfAtom.size() || atom >= _molecule->vertexEnd() || !_molecule->hasVertex(atom))
            return false;
        const int body = bodyOfAtom[atom];
        // All atoms of the end must share one body: a group with atoms in bodies 2 and 3 is
        // rejected, since no single placement could move it.
        if (body == -1 || (out.body != -1 && out.body != body))
            return false;
        out.body = body;
    }
    for (int atom : out.atoms)
    {
        const Vertex& vertex = _molecule->getVertex(atom);
        for (int n = vertex.neiBegin(); n != vertex.neiEnd(); n = vertex.neiNext(n))
        {
            const int other = vertex.neiVertex(n);
            if (std::find(out.atoms.begin(), out.atoms.end(), other) != out.atoms.end())
                continue;
            if (std::find(out.neighbours.begin(), out.neighbours.end(), other) == out.neighbours.end())
                out.neighbours.push_back(other);
        }
    }
    if (out.isGroup)
        out.ringBonds = _ringBonds(out.atoms);
    return true;
}

std::vector<HapticLayout::AtomPair> HapticLayout::_ringBonds(const std::vector<int>& atoms) const
{
    std::vector<AtomPair> pairs;
    if (atoms.size() < 3)
        return pairs;
    for (int a : atoms)
    {
        const Vertex& vertex = _molecule->getVertex(a);
        int inside = 0;
        for (int n = vertex.neiBegin(); n != vertex.neiEnd(); n = vertex.neiNext(n))
        {
            const int b = vertex.neiVertex(n);
            if (std::find(atoms.begin(), atoms.end(), b) == atoms.end())
                continue;
            inside++;
            // Each bond is met from both of its atoms; the index order stores it once.
            if (a < b)
                pairs.push_back({a, b});
        }
        // In a simple ring each atom has exactly two neighbours inside the group, so an open chain
        // or a fused system gives no ring bonds.
        if (inside != 2)
            return {};
    }
    // Every atom having two ring neighbours still allows several separate rings: walk one.
    const int start = atoms[0];
    // The walk never steps straight back, and the step that returns to the start is not counted. A
    // ring of three therefore closes with steps at 2. Two separate triangles also close at 2, but
    // six atoms require 5, so they are refused.
    int previous = -1;
    int current = start;
    int steps = 0;
    bool closed = false;
    for (;;)
    {
        int other = -1;
        for (const AtomPair& p : pairs)
        {
            const int candidate = p.first == current ? p.second : (p.second == current ? p.first : -1);
            if (candidate >= 0 && candidate != previous)
            {
                other = candidate;
                break;
            }
        }
        if (other < 0)
            break;
        if (other == start)
        {
            closed = true;
            break;
        }
        if (++steps == static_cast<int>(atoms.size()))
            break;
        previous = current;
        current = other;
    }
    if (!closed || steps != static_cast<int>(atoms.size()) - 1)
        return {};
    return pairs;
}

bool HapticLayout::_sameEndpoint(const Endpoint& a, const Endpoint& b)
{
    // The index alone is ambiguous, because atom 3 and group 3 are different ends.
    return a.isGroup == b.isGroup && a.index == b.index;
}

void HapticLayout::_buildBodies(int bodyCount, const Array<int>& bodyOfAtom, const Array<Vec2f>& coordinates)
{
    _bodies.assign(std::max(bodyCount, 0), HapticBody());
    std::vector<int> local(bodyOfAtom.size(), -1);
    for (int i = 0; i < bodyOfAtom.size(); i++)
    {
        const int c = bodyOfAtom[i];
        if (c < 0 || c >= bodyCount)
            continue;
        // The local index is the point's position in its body: if atoms 4 and 9 are the first two
        // of a body, they become 0 and 1, and the bonds below refer to them that way.
        local[i] = static_cast<int>(_bodies[c].points.size());
        _bodies[c].points.push_back(coordinates.at(i));
    }
    for (int e = _molecule->edgeBegin(); e != _molecule->edgeEnd(); e = _molecule->edgeNext(e))
    {
        const Edge& edge = _molecule->getEdge(e);
        if (edge.beg >= bodyOfAtom.size() || edge.end >= bodyOfAtom.size())
            continue;
        const int c = bodyOfAtom[edge.beg];
        if (c < 0 || bodyOfAtom[edge.end] != c || c >= bodyCount)
            continue;
        _bodies[c].bonds.push_back({local[edge.beg], local[edge.end]});
    }
    for (HapticBody& body : _bodies)
    {
        if (body.points.empty())
            continue;
        // Centre and radius describe a circle around all points of the body, which _cost uses to
        // rule out distant pairs early.
        Vec2f sum;
        for (const Vec2f& p : body.points)
            sum += p;
        body.centre = sum * (1.0f / static_cast<float>(body.points.size()));
        for (const Vec2f& p : body.points)
            body.radius = std::max(body.radius, Vec2f::dist(body.centre, p));
    }
}

Vec2f HapticLayout::_endpointPos(const Endpoint& end, const Array<Vec2f>& coordinates)
{
    if (end.atoms.empty())
        return Vec2f();
    Vec2f sum;
    for (int atom : end.atoms)
        sum += coordinates.at(atom);
    return sum * (1.0f / static_cast<float>(end.atoms.size()));
}

Vec2f HapticLayout::_placedEndpointPos(const Endpoint& end, const Array<Vec2f>& coordinates,
                                       const Array<Placement>& placements)
{
    return placements.at(end.body).apply(_endpointPos(end, coordinates));
}

float HapticLayout::_lengthOf(const Link& link) const
{
    // This is the nominal length, before any stretch: with a bond length of 1 and a multiplier of
    // 1.5, a link with a group at either end gets 1.5 and an atom-to-atom link gets 1.
    return link.viaGroup ? _bondLength * _multiplier : _bondLength * 1.0f;
}
