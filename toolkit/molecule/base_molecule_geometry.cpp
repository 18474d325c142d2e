// The 2D extent of a molecule's drawing: plain and label-aware bounding boxes, the
// convex outline of the atoms, and a shift of all coordinates.
//
// Boxes and the hull read the atoms that exist: the coordinate array keeps the entries of
// removed atoms, which must not widen the drawing.
#include "molecule/base_molecule.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "molecule/element.h"

using namespace velmor;

namespace
{
    // A charge with this value adds no width to the label.
    constexpr int CHARGE_UNKNOWN = -100;

    // Length of v in Roman numerals: the width of an explicit-valence label "(IV)".
    int romanLength(int v)
    {
        // Entry d is the number of letters for the digit d: 4 is "IV" with two, 8 is "VIII" with
        // four. Hundreds, tens and units follow the same pattern, so one table serves them; 14
        // gives 1 + 2 = 3, as in "XIV".
        static const int digitLength[] = {0, 1, 2, 3, 2, 1, 2, 3, 4, 2};
        int length = 0;
        while (v >= 1000)
        {
            length++;
            v -= 1000;
        }
        length += digitLength[(v / 100) % 10];
        length += digitLength[(v / 10) % 10];
        length += digitLength[v % 10];
        return length;
    }

    // Hydrides of these elements are written with the hydrogen first, as in H2O or HCl, unlike CH4
    // or NH3.
    bool hydrogenGoesLeftWhenAlone(int element)
    {
        switch (element)
        {
        case 8:  // O
        case 9:  // F
        case 16: // S
        case 17: // Cl
        case 34: // Se
        case 35: // Br
        case 53: // I
            return true;
        default:
            return false;
        }
    }
}

// ---------------------------------------------------------------- plain boxes

void BaseMolecule::getBoundingBox(Vec2f& min, Vec2f& max) const
{
    // Without atoms min and max keep the caller's values, which is why the Rect2f overload presets
    // them to zero.
    bool first = true;
    for (int i = vertexBegin(); i != vertexEnd(); i = vertexNext(i))
    {
        const Vec3f& p = xyz[i];
        if (first)
        {
            min.set(p.x, p.y);
            max.set(p.x, p.y);
            first = false;
            continue;
        }
        min.set(std::min(min.x, p.x), std::min(min.y, p.y));
        max.set(std::max(max.x, p.x), std::max(max.y, p.y));
    }
}

void BaseMolecule::getBoundingBox(Rect2f& box) const
{
    Vec2f min(0, 0);
    Vec2f max(0, 0);
    getBoundingBox(min, max);
    box = Rect2f(min, max);
}

void BaseMolecule::getBoundingBox(Rect2f& box, const Vec2f& minSize) const
{
    getBoundingBox(box);
    if (minSize.x > box.width() || minSize.y > box.height())
    {
        // The box grows about its centre, and only in the direction that is too small: a 4 by 1
        // box with a minimum of 2 by 2 becomes 4 by 2.
        const Vec2f centre = box.center();
        const float halfWidth = std::max(minSize.x / 2, box.width() / 2);
        const float halfHeight = std::max(minSize.y / 2, box.height() / 2);
        box = Rect2f(Vec2f(centre.x - halfWidth, centre.y - halfHeight),
                     Vec2f(centre.x + halfWidth, centre.y + halfHeight));
    }
}

// ---------------------------------------------------------------- label-aware boxes

bool BaseMolecule::_isPlainCarbon(int atom)
{
    return getAtomNumber(atom) == 6 && getAtomCharge(atom) == 0 && getAtomIsotope(atom) == 0 &&
           getAtomRadical_NoThrow(atom, 0) == 0 && getExplicitValence(atom) <= 0;
}

int BaseMolecule::_atomSymbolLength(int atom)
{
    const int element = isRSite(atom) ? 0 : getAtomNumber(atom);
    // A negative atom number has no symbol and counts as zero characters.
    if (element < 0)
        return 0;
    return static_cast<int>(std::strlen(Element::toString(element)));
}

void BaseMolecule::getAtomBoundingBox(int atom, float fontSize, LABEL_MODE mode, Vec2f& min, Vec2f& max)
{
    const Vec3f& position = getAtomXyz(atom);
    const float x = position.x;
    const float y = position.y;
    min.set(x, y);
    max.set(x, y);
    // Without a usable font size the label takes no room, and the box stays the single point of
    // the atom.
    if (fontSize <= 1e-6f)
        return;

    // One character is taken as h wide and a label as 2h high. At font size 1 a two-letter symbol
    // covers 1.4 by 1.4, centred on the atom.
    const float h = fontSize * 0.7f;

    if (isPseudoAtom(atom) || isTemplateAtom(atom))
    {
        const char* label = isPseudoAtom(atom) ? getPseudoAtom(atom) : getTemplateAtom(atom);
        const float n = static_cast<float>(std::strlen(label));
        min.set(x - n * h / 2, y - h);
        max.set(x + n * h / 2, y + h);
        return;
    }

    const Vertex& vertex = getVertex(atom);
    const int degree = vertex.degree();

    bool counts;
    switch (mode)
    {
    case LABEL_MODE_ISOLATED:
        counts = degree == 0;
        break;
    case LABEL_MODE_ALL:
        counts = true;
        break;
    default: {
        // Isolated atoms and those that are not plain carbon show a label in the remaining modes.
        // A carbon at a chain end shows one unless the mode is LABEL_MODE_HETERO.
        if (degree == 0 || !_isPlainCarbon(atom))
            counts = true;
        else if (degree == 1)
            counts = mode != LABEL_MODE_HETERO;
        else if (degree == 2)
        {
            const int i1 = vertex.neiBegin();
            const int i2 = vertex.neiNext(i1);
            counts = false;
            if (getBondOrder(vertex.neiEdge(i1)) == getBondOrder(vertex.neiEdge(i2)))
            {
                Vec2f u1(x - xyz[vertex.neiVertex(i1)].x, y - xyz[vertex.neiVertex(i1)].y);
                Vec2f u2(x - xyz[vertex.neiVertex(i2)].x, y - xyz[vertex.neiVertex(i2)].y);
                u1.normalize();
                u2.normalize();
                // The unit vectors point from the two neighbours to the atom, so a straight chain
                // gives -1. Below -0.97 the bonds are within about 14 degrees of a line; with
                // equal bond orders the carbon would be invisible as a corner, so its symbol
                // counts.
                counts = static_cast<double>(Vec2f::dot(u1, u2)) < -0.97;
            }
        }
        else
            counts = false;
        break;
    }
    }
    if (!counts)
        return;

    const float n = static_cast<float>(_atomSymbolLength(atom));
    min.set(x - n * h / 2, y - h);
    max.set(x + n * h / 2, y + h);

    const int element = getAtomNumber(atom);
    const int isotope = getAtomIsotope(atom);
    // Isotope digits stand to the left, one h each: carbon 13 adds 2h. Hydrogen with isotope 2 or
    // 3 adds nothing.
    if (isotope > 0 && !(element == 1 && (isotope == 2 || isotope == 3)))
        min.x -= static_cast<float>(isotope < 10 ? 1 : (isotope < 100 ? 2 : 3)) * h;

    const int valence = getExplicitValence(atom);
    if (valence > 0)
        max.x += static_cast<float>(romanLength(valence)) * h;

    const int charge = getAtomCharge(atom);
    if (charge != 0 && charge != CHARGE_UNKNOWN)
    {
        // A single charge needs just its sign, 2 to 9 a digit and the sign, and larger ones two
        // digits and the sign.
        const int q = std::abs(charge);
        max.x += static_cast<float>(q == 1 ? 1 : (q <= 9 ? 2 : 3)) * h;
    }

    if (isQueryMolecule() || isRSite(atom))
        return;
    const int hydrogens = getImplicitH(atom, true);
    if (hydrogens <= 0)
        return;
    // One hydrogen is the letter alone; more take a letter and one digit, as in "H2".
    const float width = hydrogens == 1 ? h : 2 * h;

    bool left;
    if (degree == 0)
        left = hydrogenGoesLeftWhenAlone(element);
    else
    {
        float right = 0;
        float leftMost = 0;
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const Vec3f& other = xyz[vertex.neiVertex(i)];
            Vec2f direction(other.x - x, other.y - y);
            direction.normalize();
            if (direction.x > 0)
                right = std::max(right, direction.x);
            else
                leftMost = std::max(leftMost, std::fabs(direction.x));
        }
        // A side loses score once a bond leans clearly towards it, by more than 0.49 of its
        // length. With both sides free, 0.3 beats 0.2 and the hydrogens go right. A single bond
        // pointing straight right lowers that side to -0.7, so they go left.
        const float leftScore = leftMost > 0.49f ? 0.2f - leftMost : 0.2f;
        const float rightScore = right > 0.49f ? 0.3f - right : 0.3f;
        left = leftScore > rightScore;
    }
    if (left)
        min.x -= width;
    else
        max.x += width;
}

void BaseMolecule::getBoundingBox(float fontSize, LABEL_MODE mode, Vec2f& min, Vec2f& max)
{
    bool first = true;
    for (int i = vertexBegin(); i != vertexEnd(); i = vertexNext(i))
    {
        Vec2f atomMin;
        Vec2f atomMax;
        getAtomBoundingBox(i, fontSize, mode, atomMin, atomMax);
        // The first atom sets the box, so values the caller left in min and max do not widen it.
        if (first)
        {
            min = atomMin;
            max = atomMax;
            first = false;
            continue;
        }
        min.set(std::min(min.x, atomMin.x), std::min(min.y, atomMin.y));
        max.set(std::max(max.x, atomMax.x), std::max(max.y, atomMax.y));
    }
}

void BaseMolecule::getBoundingBox(float fontSize, LABEL_MODE mode, Rect2f& box)
{
    Vec2f min(0, 0);
    Vec2f max(0, 0);
    getBoundingBox(fontSize, mode, min, max);
    box = Rect2f(min, max);
}

// ---------------------------------------------------------------- hull, shift

std::vector<Vec2f> BaseMolecule::getConvexHull(const Vec2f& minSize) const
{
    std::vector<Vec2f> points;
    for (int i = vertexBegin(); i != vertexEnd(); i = vertexNext(i))
        points.emplace_back(xyz[i].x, xyz[i].y);

    // Fewer than three atoms span no area, so the corners of their box are returned instead. This
    // is the one case where minSize has an effect.
    if (points.size() < 3)
    {
        Rect2f box;
        getBoundingBox(box, minSize);
        return {Vec2f(box.left(), box.top()), Vec2f(box.right(), box.top()), Vec2f(box.right(), box.bottom()),
                Vec2f(box.left(), box.bottom())};
    }

    std::sort(points.begin(), points.end(),
              [](const Vec2f& a, const Vec2f& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });

    // Monotone chain; collinear points are dropped (cross <= 0).
    std::vector<Vec2f> hull(2 * points.size());
    // k is the number of points on the chain so far. Going back over points in the second loop
    // closes the outline, and k can pass points.size(), hence the doubled buffer.
    size_t k = 0;
    for (size_t i = 0; i < points.size(); i++)
    {
        while (k >= 2 && hull[k - 2].relativeCross(hull[k - 1], points[i]) <= 0)
            k--;
        hull[k++] = points[i];
    }
    // The second chain must not pop the last point of the first one, so popping starts only when a
    // point beyond it has been added.
    const size_t lowerEnd = k + 1;
    for (size_t i = points.size() - 1; i-- > 0;)
    {
        while (k >= lowerEnd && hull[k - 2].relativeCross(hull[k - 1], points[i]) <= 0)
            k--;
        hull[k++] = points[i];
    }
    // The closing point repeats the starting one and is cut off. Three or more atoms in a straight
    // line leave just the two end points.
    hull.resize(k - 1);
    return hull;
}

void BaseMolecule::offsetCoordinates(const Vec3f& offset)
{
    // The whole array is shifted, including entries of removed atoms, which the boxes and the hull
    // do not read.
    for (int i = 0; i < xyz.size(); i++)
        xyz[i] += offset;
}
