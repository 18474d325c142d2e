// BaseMolecule: display symbols, small atom and bond hash codes, attachment orders of an
// atom, 2D geometry helpers and the forwarding members to the stereo stores.

#include "molecule/base_molecule.h"

#include <cmath>
#include <cstdio>

#include "graph/crc32.h"
#include "molecule/element.h"
#include "molecule/sgroup.h"

using namespace velmor;

// The label comes from the first kind that fits: pseudo atom, template atom, R-site, then plain
// element. The trailing true keeps a terminating zero in the array, so its size is one more than
// the visible length.
void BaseMolecule::getAtomSymbol(int atom, Array<char>& symbol)
{
    // Needed even though most branches overwrite the text: an element number of -1 writes nothing,
    // and the caller's old content would then pass the size test at the end.
    symbol.clear();
    if (isPseudoAtom(atom))
        symbol.readString(getPseudoAtom(atom), true);
    else if (isTemplateAtom(atom))
        symbol.readString(getTemplateAtom(atom), true);
    else if (isRSite(atom))
    {
        Array<int> rgroups;
        getAllowedRGroups(atom, rgroups);
        if (rgroups.size() == 0)
            symbol.readString("R", true);
        else
        {
            char text[24];
            for (int i = 0; i < rgroups.size(); i++)
            {
                // Only the first id goes without a comma, so allowed groups 1 and 3 give "R1,R3".
                // The buffer is refilled for each id and has room for any int.
                std::snprintf(text, sizeof(text), i == 0 ? "R%d" : ",R%d", rgroups[i]);
                symbol.appendString(text, true);
            }
        }
    }
    else
    {
        const int number = getAtomNumber(atom);
        // A query atom without a single element is labelled by the query molecule itself.
        if (number != -1)
            symbol.readString(Element::toString(number), true);
    }

    // Size 0 means nothing was written and size 1 means only the terminator, as an empty pseudo
    // atom name leaves. Both become "*".
    if (symbol.size() <= 1)
        symbol.readString("*", true);
}

// Named atoms are tested before the element number is read, and their checksum may turn negative
// in the cast to int. R-sites share 0 whatever groups they allow, so equal codes do not prove
// equal atoms.
int BaseMolecule::atomCode(int atom)
{
    if (isPseudoAtom(atom))
        return static_cast<int>(CRC32::get(getPseudoAtom(atom)));
    if (isTemplateAtom(atom))
        return static_cast<int>(CRC32::get(getTemplateAtom(atom)));
    if (isRSite(atom))
        return 0;
    return getAtomNumber(atom);
}

// The order alone is the code, so a cis and a trans double bond get the same value.
int BaseMolecule::bondCode(int bond)
{
    return getBondOrder(bond);
}

// Orders count from 1 and come out ascending: an atom attached at orders 1 and 3 gives 1, 3. An
// atom listed twice under one order is pushed twice.
void BaseMolecule::getAttachmentIndicesForAtom(int atom, Array<int>& orders) const
{
    orders.clear();
    const int count = attachmentPointCount();
    for (int k = 1; k <= count; k++)
    {
        int position;
        // One order may have several atoms; j walks through them until -1 ends the list.
        for (int j = 0; (position = getAttachmentPoint(k, j)) != -1; j++)
        {
            if (position == atom)
                orders.push(k);
        }
    }
}

int BaseMolecule::countSGroups()
{
    return sgroups.getSGroupCount();
}

// Unweighted mean of x and y, with z left out. An atom listed twice counts twice.
void BaseMolecule::getAtomsCenterPoint(const Array<int>& atoms, Vec2f& point) const
{
    point = Vec2f(0, 0);
    // An empty list keeps the origin set above and avoids the division by zero below.
    if (atoms.size() == 0)
        return;
    float sumX = 0, sumY = 0;
    for (int i = 0; i < atoms.size(); i++)
    {
        const Vec3f& p = getAtomXyz(atoms[i]);
        sumX += p.x;
        sumY += p.y;
    }
    const float inverse = 1.0f / atoms.size();
    point = Vec2f(sumX * inverse, sumY * inverse);
}

void BaseMolecule::getAtomsCenterPoint(Vec2f& point) const
{
    Array<int> atoms;
    for (int i = vertexBegin(); i != vertexEnd(); i = vertexNext(i))
        atoms.push(i);
    getAtomsCenterPoint(atoms, point);
}

void BaseMolecule::getSGroupAtomsCenterPoint(SGroup& sgroup, Vec2f& point) const
{
    getAtomsCenterPoint(sgroup.atoms, point);
}

// Shifts the whole drawing without changing its shape or z: with the centre at (1, 2) and a target
// of (4, 0), every atom moves by (3, -2).
void BaseMolecule::setAtomsCenterPoint(const Vec2f& point)
{
    Vec2f centre;
    getAtomsCenterPoint(centre);
    const float dx = point.x - centre.x;
    const float dy = point.y - centre.y;
    for (int i = vertexBegin(); i != vertexEnd(); i = vertexNext(i))
    {
        Vec3f& p = getAtomXyz(i);
        p.x += dx;
        p.y += dy;
    }
}

// The centre stays fixed: with centre x 2 and factor 3, an atom at x 4 goes to (4 - 2) * 3 + 2 =
// 8. The centre has no z, so depth is scaled about zero.
void BaseMolecule::scale(const Vec2f& centre, float factor)
{
    for (int i = vertexBegin(); i != vertexEnd(); i = vertexNext(i))
    {
        Vec3f& p = getAtomXyz(i);
        p.x = (p.x - centre.x) * factor + centre.x;
        p.y = (p.y - centre.y) * factor + centre.y;
        p.z = p.z * factor;
    }
}

// Lengths are measured in the xy plane, so a bond along z counts as 0. A molecule without bonds
// also gives 0, which a caller must rule out before dividing by the result.
float BaseMolecule::getBondsMeanLength() const
{
    double sum = 0;
    int count = 0;
    for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
    {
        const Edge& edge = getEdge(e);
        const Vec3f& a = getAtomXyz(edge.beg);
        const Vec3f& b = getAtomXyz(edge.end);
        const double dx = static_cast<double>(a.x) - b.x;
        const double dy = static_cast<double>(a.y) - b.y;
        sum += std::sqrt(dx * dx + dy * dy);
        count++;
    }
    return count == 0 ? 0.0f : static_cast<float>(sum / count);
}

// ---------------------------------------------------------------- stereo forwarding

void BaseMolecule::addStereocenters(int atom, int type, int group, const int pyramid[4])
{
    stereocenters.add(*this, atom, type, group, pyramid);
}

void BaseMolecule::addStereocenters(int atom, int type, int group, bool inverse)
{
    stereocenters.add(*this, atom, type, group, inverse);
}

void BaseMolecule::addStereocentersIgnoreBad(int atom, int type, int group, bool inverse)
{
    stereocenters.add_ignore(*this, atom, type, group, inverse);
}

const int* BaseMolecule::getPyramidStereocenters(int atom) const
{
    return stereocenters.getPyramid(atom);
}

bool BaseMolecule::isPossibleStereocenter(int atom, bool* possibleImplicitH, bool* possibleLonePair)
{
    return stereocenters.isPossibleStereocenter(*this, atom, possibleImplicitH, possibleLonePair);
}

// Looks only at atoms that have a stereocentre record, and stops at the first hit. The loop index
// is a position in the store, hence the translation to an atom index.
bool BaseMolecule::hasAtropoStereoBonds()
{
    for (int i = stereocenters.begin(); i != stereocenters.end(); i = stereocenters.next(i))
    {
        if (stereocenters.hasAtropoStereoBonds(*this, stereocenters.getAtomIndex(i)))
            return true;
    }
    return false;
}

// The cis-trans store keeps no reference to its molecule, so this and the following forwarders
// pass it in on each call.
bool BaseMolecule::registerBondAndSubstituentsCisTrans(int bond)
{
    return cisTrans.registerBondAndSubstituents(*this, bond);
}

void BaseMolecule::registerUnfoldedHydrogenCisTrans(int atom, int hydrogen)
{
    cisTrans.registerUnfoldedHydrogen(*this, atom, hydrogen);
}

void BaseMolecule::restoreSubstituents(int bond)
{
    cisTrans.restoreSubstituents(*this, bond);
}

// The caller's array needs room for four ints, two for each end of the bond.
void BaseMolecule::getSubstituents_All(int bond, int* substituents)
{
    cisTrans.getSubstituents_All(*this, bond, substituents);
}

bool BaseMolecule::convertableToImplicitHydrogenCisTrans(int atom)
{
    return cisTrans.convertableToImplicitHydrogen(*this, atom);
}

void BaseMolecule::validateCisTrans()
{
    cisTrans.validate(*this);
}
