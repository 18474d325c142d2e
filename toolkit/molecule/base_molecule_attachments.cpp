// How a molecule connects to things outside its own atoms and bonds: attachment points of
// R-group fragments, R-site attachment orders, haptic bonds with their attachment groups,
// and the named attachment points of template atoms.
#include "molecule/base_molecule.h"

#include <cstring>

using namespace velmor;

namespace
{
    // The sizes are compared first, so memcmp runs only on two arrays of equal, non-zero length.
    // The comparison is byte for byte: case matters, and a terminating NUL counts as part of the
    // identifier.
    bool sameIdentifier(const Array<char>& a, const Array<char>& b)
    {
        return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.ptr(), b.ptr(), a.size()) == 0);
    }
}

// ---------------------------------------------------------------- R-group fragment attachment points

void BaseMolecule::addAttachmentPoint(int order, int atom)
{
    // Orders count from 1, while the lists in attachmentPointOrders count from 0, so order k lives
    // in list k - 1.
    if (order < 1)
        throw Error("attachment point order %d no allowed (should start from 1)", order);
    // The Molfile formats keep the orders of an atom as bits of one number.
    if (order > MAX_ATTACHMENT_ORDER)
        throw Error("attachment point order %d is not allowed (more than %d)", order, MAX_ATTACHMENT_ORDER);
    // Missing lists up to the wanted order are created empty. Adding order 3 to a molecule without
    // attachment points makes three lists, and attachmentPointCount() then gives 3 although orders
    // 1 and 2 hold no atom.
    while (attachmentPointOrders.size() < order)
        attachmentPointOrders.add();
    Array<int>& atoms = attachmentPointOrders[order - 1];
    // Room is asked for ahead of need, so that repeated pushes do not each have to grow the array:
    // with 3 atoms present, space for 10 is reserved.
    atoms.reserve(2 * atoms.size() + 4);
    atoms.push(atom);
    updateEditRevision();
}

// One order may be held by several atoms, and index picks among them from 0. An order or index
// past the end gives -1, so callers can count index up until they meet -1; only an order below 1
// throws.
int BaseMolecule::getAttachmentPoint(int order, int index) const
{
    if (order < 1)
        throw Error("attachment point order %d no allowed (should start from 1)", order);
    if (order > attachmentPointOrders.size())
        return -1;
    const Array<int>& atoms = attachmentPointOrders[order - 1];
    return (index >= 0 && index < atoms.size()) ? atoms[index] : -1;
}

// This is the highest order that has a list, not the number of attached atoms, since lists for
// lower orders may be empty.
int BaseMolecule::attachmentPointCount() const
{
    return attachmentPointOrders.size();
}

void BaseMolecule::removeAttachmentPoints()
{
    attachmentPointOrders.clear();
    updateEditRevision();
}

// Lists that become empty stay in place, because dropping one would shift the orders above it. The
// count from attachmentPointCount() therefore does not change here.
void BaseMolecule::removeAttachmentPointsFromAtom(int atom)
{
    for (int k = 0; k < attachmentPointOrders.size(); k++)
    {
        Array<int>& atoms = attachmentPointOrders[k];
        for (int j = 0; j < atoms.size(); j++)
        {
            if (atoms[j] == atom)
            {
                // The last atom fills the gap and the array shrinks by one: removing 5 from [5, 7,
                // 9] leaves [9, 7]. The sequence within an order is not kept, so an index used
                // earlier with getAttachmentPoint() may now name another atom.
                atoms[j] = atoms.top();
                atoms.pop();
                break;
            }
        }
    }
    updateEditRevision();
}

// ---------------------------------------------------------------- R-sites

void BaseMolecule::setRSiteAttachmentOrder(int atom, int neighbour, int order)
{
    // The outer array is indexed by atom and grows on demand: atom 4 needs at least 5 lists, and
    // those of the atoms in between are left empty.
    while (rsiteAttachmentOrders.size() < atom + 1)
        rsiteAttachmentOrders.add();
    Array<int>& orders = rsiteAttachmentOrders[atom];
    if (orders.size() < order + 1)
    {
        orders.reserve(2 * (order + 1) + 4);
        // Orders count from 0 here, unlike those of addAttachmentPoint(). Skipped places are
        // filled with -1, so setting order 2 on an empty list gives [-1, -1, neighbour], and
        // getRSiteAttachmentPointByOrder() reports the unset ones just as it reports an order past
        // the end.
        orders.expandFill(order + 1, -1);
    }
    orders[order] = neighbour;
    updateEditRevision();
}

int BaseMolecule::getRSiteAttachmentPointByOrder(int atom, int order) const
{
    if (atom < 0 || atom >= rsiteAttachmentOrders.size())
        return -1;
    const Array<int>& orders = rsiteAttachmentOrders[atom];
    if (order < 0 || order >= orders.size())
        return -1;
    return orders[order];
}

int BaseMolecule::countRSites()
{
    int count = 0;
    for (int i = vertexBegin(); i != vertexEnd(); i = vertexNext(i))
        if (isRSite(i))
            count++;
    return count;
}

// Bit k of the site's mask allows R-group k + 1, so a mask of binary 101 yields 1 and 3, in
// ascending order. The mask is unsigned, which makes the shift bring in zeros and end the loop; an
// empty mask leaves out empty.
void BaseMolecule::getAllowedRGroups(int atom, Array<int>& out)
{
    out.clear();
    unsigned bits = getRSiteBits(atom);
    for (int k = 0; bits != 0; k++, bits >>= 1)
        if (bits & 1u)
            out.push(k + 1);
}

int BaseMolecule::getSingleAllowedRGroup(int atom)
{
    const unsigned bits = getRSiteBits(atom);
    for (int k = 0; k < 32; k++)
    {
        if ((bits & (1u << k)) == 0)
            continue;
        // At the lowest set bit, the shifted mask equals 1 only if no higher bit is set. Binary
        // 100 gives 1 at k = 2 and returns group 3; binary 110 gives 3 at k = 1 and throws.
        if ((bits >> k) != 1u)
            throw Error("getSingleAllowedRGroup(): multiple r-groups defined on atom #%d", atom);
        return k + 1;
    }
    throw Error("getSingleAllowedRGroup(): no r-groups defined on atom #%d", atom);
}

// ---------------------------------------------------------------- haptic bonds, attachment groups

void BaseMolecule::_checkHapticEndpoint(const HapticBond::Endpoint& endpoint)
{
    // The index of an endpoint means an atom or an attachment group depending on its kind, so the
    // atom case must return before the group lookups below.
    if (endpoint.isAtom())
    {
        if (!hasVertex(endpoint.index))
            throw Error("haptic bond refers to a non-existent atom %d", endpoint.index);
        if (isTemplateAtom(endpoint.index))
            throw Error("a haptic bond cannot reach template atom %d", endpoint.index);
        return;
    }

    if (!attachmentGroups.hasGroup(endpoint.index))
        throw Error("haptic bond refers to a non-existent attachment group %d", endpoint.index);
    const std::vector<int>& atoms = attachmentGroups.group(endpoint.index).atoms();
    // A group without atoms would give the bond nothing to attach to, so it is refused before the
    // members are checked one by one.
    if (atoms.empty())
        throw Error("haptic bond refers to an empty attachment group %d", endpoint.index);
    for (int atom : atoms)
    {
        if (!hasVertex(atom))
            throw Error("attachment group %d holds a non-existent atom %d", endpoint.index, atom);
        if (isTemplateAtom(atom))
            throw Error("attachment group %d holds template atom %d", endpoint.index, atom);
    }
}

int BaseMolecule::addHapticBond(HapticBond::Endpoint first, HapticBond::Endpoint second, int type)
{
    if (type != HAPTIC_ATTACH_ALL && type != HAPTIC_ATTACH_ANY)
        throw Error("unknown haptic bond type %d", type);
    // With this pair ruled out, the else branch further down can rely on having exactly one atom
    // and one group.
    if (first.isGroup() && second.isGroup())
        throw Error("a haptic bond between two attachment groups is not allowed");

    // Both endpoints are checked before the group is looked up for the membership test. Nothing is
    // stored until every check has passed, so a throw leaves the molecule as it was.
    _checkHapticEndpoint(first);
    _checkHapticEndpoint(second);

    if (first.isAtom() && second.isAtom())
    {
        if (first.index == second.index)
            throw Error("a haptic bond needs two different atoms");
    }
    else
    {
        const HapticBond::Endpoint& atom = first.isAtom() ? first : second;
        const HapticBond::Endpoint& group = first.isAtom() ? second : first;
        if (attachmentGroups.group(group.index).hasAtom(atom.index))
            throw Error("atom %d is a member of the attachment group it would be bonded to", atom.index);
    }

    const int index = hapticBonds.add(first, second, type);
    invalidateComponents();
    updateEditRevision();
    return index;
}

void BaseMolecule::removeHapticBond(int index)
{
    hapticBonds.remove(index);
    invalidateComponents();
    updateEditRevision();
}

void BaseMolecule::removeAttachmentGroup(int index)
{
    attachmentGroups.removeGroup(index);
    hapticBonds.onGroupRemoved(index);
    invalidateComponents();
    updateEditRevision();
}

// Keeps the rule that addHapticBond() sets up: an atom bonded to a group may not also be a member
// of it. All bonds are checked before the new list is stored, so a throw leaves the old members in
// place.
void BaseMolecule::setAttachmentGroupAtoms(int index, const std::vector<int>& atoms)
{
    AttachmentGroup& group = attachmentGroups.group(index);

    for (int i = hapticBonds.begin(); i != hapticBonds.end(); i = hapticBonds.next(i))
    {
        const HapticBond& bond = hapticBonds.at(i);
        if (!bond.referencesGroup(index))
            continue;
        // The group can sit at either end of the bond, so the end that names it is found first and
        // the opposite one is compared with the new atoms.
        const bool groupAtBegin = bond.begin().isGroup() && bond.begin().index == index;
        const HapticBond::Endpoint& other = groupAtBegin ? bond.end() : bond.begin();
        if (!other.isAtom())
            continue;
        for (int atom : atoms)
            if (atom == other.index)
                throw Error("atom %d is bonded to the attachment group it would join", atom);
    }

    group.setAtoms(atoms);
    invalidateComponents();
    updateEditRevision();
}

// The centre is the plain, unweighted mean of the positions: atoms at (0, 0, 0), (2, 0, 0) and (1,
// 3, 0) give (1, 1, 0). An empty group gives the origin, which also avoids dividing by zero.
Vec3f BaseMolecule::attachmentGroupCentre(int index)
{
    const std::vector<int>& atoms = attachmentGroups.group(index).atoms();
    if (atoms.empty())
        return Vec3f(0, 0, 0);
    Vec3f sum(0, 0, 0);
    for (int atom : atoms)
        sum += getAtomXyz(atom);
    const float reciprocal = 1.0f / static_cast<float>(atoms.size());
    return Vec3f(sum.x * reciprocal, sum.y * reciprocal, sum.z * reciprocal);
}

// ---------------------------------------------------------------- template attachment points

int BaseMolecule::getTemplateAtomAttachmentPointsCount(int atom)
{
    // Attachment points are kept in two layers: templateAttachmentPoints holds the records, and
    // templateAttachmentIndex[atom] holds the slots of that atom's records. The index grows only
    // when a point is set, so an atom past its end has none.
    if (atom < 0 || atom >= templateAttachmentIndex.size())
        return 0;
    return templateAttachmentIndex[atom].size();
}

namespace
{
    // The slot held at position k of a template atom's set, or -1 past its count. Positions
    // are the set's pool slots; a free one below the count raises the pool's error.
    int pointSlotAt(ObjPool<int>& set, int k)
    {
        if (k < 0 || k >= set.size())
            return -1;
        return set.at(k);
    }
}

int BaseMolecule::getTemplateAtomAttachmentPoint(int atom, int k)
{
    if (atom < 0 || atom >= templateAttachmentIndex.size())
        return -1;
    // Two lookups are needed: position k gives a slot number, and the slot gives the record with
    // the destination atom.
    const int slot = pointSlotAt(templateAttachmentIndex[atom], k);
    if (slot < 0)
        return -1;
    return templateAttachmentPoints.at(slot).destination;
}

void BaseMolecule::getTemplateAtomAttachmentPointId(int atom, int k, Array<char>& out)
{
    const int slot =
        (atom >= 0 && atom < templateAttachmentIndex.size()) ? pointSlotAt(templateAttachmentIndex[atom], k) : -1;
    // There is no identifier to hand back for a missing point, so this throws where
    // getTemplateAtomAttachmentPoint() returns -1.
    if (slot < 0)
        throw Error("attachment point order %d is out of range", k);
    out.copy(templateAttachmentPoints.at(slot).id);
}

int BaseMolecule::getTemplateAtomAttachmentPointById(int atom, Array<char>& identifier)
{
    if (atom < 0 || atom >= templateAttachmentIndex.size())
        return -1;
    ObjPool<int>& set = templateAttachmentIndex[atom];
    for (int j = set.begin(); j != set.end(); j = set.next(j))
    {
        const TemplateAttPoint& point = templateAttachmentPoints.at(set.at(j));
        if (sameIdentifier(point.id, identifier))
            return point.destination;
    }
    return -1;
}

// Finds where the atom's set holds the given record slot. The result pairs that position with a
// reference to the set itself, not a copy, so a change made through it alters the molecule's own
// index.
std::optional<std::pair<int, std::reference_wrapper<ObjPool<int>>>> BaseMolecule::getTemplateAtomAttachmentPointIdxs(
    int atom, int pointSlot)
{
    if (atom < 0 || atom >= templateAttachmentIndex.size())
        return std::nullopt;
    ObjPool<int>& set = templateAttachmentIndex[atom];
    for (int j = set.begin(); j != set.end(); j = set.next(j))
        if (set.at(j) == pointSlot)
            return std::make_pair(j, std::ref(set));
    return std::nullopt;
}

// Adds a new record on each call, without looking for one with the same identifier;
// setTemplateAtomAttachmentDestination() is the one that searches first.
void BaseMolecule::setTemplateAtomAttachmentOrder(int atom, int destination, const char* identifier)
{
    const int slot = templateAttachmentPoints.add();
    TemplateAttPoint& point = templateAttachmentPoints.at(slot);
    point.templateAtom = atom;
    point.destination = destination;
    // The length includes the terminating NUL, so "Al" is stored as three bytes.
    point.id.copy(identifier, static_cast<int>(std::strlen(identifier)) + 1);

    while (templateAttachmentIndex.size() < atom + 1)
        templateAttachmentIndex.add();
    ObjPool<int>& set = templateAttachmentIndex[atom];
    set.at(set.add()) = slot;

    updateEditRevision();
}

void BaseMolecule::setTemplateAtomAttachmentDestination(int atom, int destination, Array<char>& identifier)
{
    if (atom >= 0 && atom < templateAttachmentIndex.size())
    {
        ObjPool<int>& set = templateAttachmentIndex[atom];
        for (int j = set.begin(); j != set.end(); j = set.next(j))
        {
            TemplateAttPoint& point = templateAttachmentPoints.at(set.at(j));
            if (sameIdentifier(point.id, identifier))
            {
                point.destination = destination;
                return;
            }
        }
    }
    // The identifier's own text, whether or not it carries its NUL.
    Array<char> text;
    // The text is completed in a copy, which leaves the caller's array unchanged while strlen() in
    // the call below still finds a NUL.
    text.copy(identifier);
    if (text.size() == 0 || text.top() != 0)
        text.push(0);
    setTemplateAtomAttachmentOrder(atom, destination, text.ptr());
}

// Redirects the first point that leads to oldDestination and stops there. The result tells whether
// one was found; the identifier is left as it is.
bool BaseMolecule::updateTemplateAtomAttachmentDestination(int atom, int oldDestination, int newDestination)
{
    if (atom < 0 || atom >= templateAttachmentIndex.size())
        return false;
    ObjPool<int>& set = templateAttachmentIndex[atom];
    for (int j = set.begin(); j != set.end(); j = set.next(j))
    {
        TemplateAttPoint& point = templateAttachmentPoints.at(set.at(j));
        if (point.destination == oldDestination)
        {
            point.destination = newDestination;
            return true;
        }
    }
    return false;
}
