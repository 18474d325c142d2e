/*
 * Arranges drawn molecules and blank items in rows at one common bond length. The caller fills
 * rows through newLine(), then calls prepare(), scaleMoleculesSize(), calcContentSize() and
 * process() in that order, because the later steps read what the earlier ones stored: the scale
 * factor, the scaled item sizes, the row heights. process() moves nothing itself; it hands each
 * item and its position to cb_process, which can call adjustMol() to scale and shift the atoms.
 */
#include "layout/metalayout.h"

#include <algorithm>

#include "molecule/base_molecule.h"
#include "molecule/sgroup.h"

using namespace velmor;

void Metalayout::LayoutItem::clear()
{
    type = 0;
    id = 0;
    fragment = false;
    vertical_alignment = 0;
    min = max = scaled_size = min_scaled_size = Vec2f();
}

void Metalayout::LayoutLine::clear()
{
    items.clear();
    height = top_height = bottom_height = width = offset = 0;
}

Metalayout::Metalayout()
    : context(nullptr), cb_process(nullptr), cb_getMol(nullptr), horizontal_interval_factor(0.5f),
      vertical_interval_factor(0.8f), bond_length(1.0f), _average_bond_length(1.0f), _scale_factor(1.0f),
      _lines_in_use(0)
{
}

Metalayout::~Metalayout() = default;

void Metalayout::clear()
{
    // Only the count is reset. The row objects stay in the pool with their old items and sizes,
    // which is why newLine() has to clear a row before handing it out.
    _lines_in_use = 0;
}

bool Metalayout::isEmpty() const
{
    return _lines_in_use == 0;
}

Metalayout::LayoutLine& Metalayout::newLine()
{
    if (_lines_in_use == _lines.size())
        _lines.add(std::unique_ptr<LayoutLine>(new LayoutLine()));
    LayoutLine& line = _lines[_lines_in_use++];
    line.clear();
    return line;
}

Metalayout::LayoutLine& Metalayout::getLine(int index)
{
    return _lines.at(index);
}

// Averages over the bonds of all molecules together, so a large molecule weighs more than a small
// one: a total length of 6.0 over 4 bonds gives 1.5. Without a single bond it falls back to the
// mean distance from an atom to its nearest neighbour, and without any such pair to 1.0.
float Metalayout::_getAverageBondLength()
{
    int bonds = 0;
    float length = 0;
    for (int i = 0; i < _lines_in_use; i++)
        for (const auto& item : _lines[i].items)
            if (item->fragment)
            {
                BaseMolecule& mol = cb_getMol(item->id, context);
                bonds += mol.edgeCount();
                length += getTotalMoleculeBondLength(mol);
            }
    if (bonds > 0)
        return length / bonds;
    int atoms = 0;
    float dist = 0;
    for (int i = 0; i < _lines_in_use; i++)
        for (const auto& item : _lines[i].items)
            if (item->fragment)
            {
                BaseMolecule& mol = cb_getMol(item->id, context);
                // A lone atom has no neighbour; counting it would add a distance of 0 and pull the
                // average down.
                if (mol.vertexCount() > 1)
                {
                    atoms += mol.vertexCount();
                    dist += getTotalMoleculeClosestDist(mol);
                }
            }
    if (atoms > 0)
        return dist / atoms;
    return 1.0f;
}

void Metalayout::prepare()
{
    _average_bond_length = _getAverageBondLength();
    // Guards the division below: atoms lying on one another would give a tiny length and a huge
    // scale.
    if (static_cast<double>(_average_bond_length) < 1e-4)
        throw Error("%s", "average bond length is too small");
    _scale_factor = bond_length / _average_bond_length;
}

void Metalayout::scaleMoleculesSize()
{
    for (int i = 0; i < _lines_in_use; i++)
        for (auto& item : _lines[i].items)
            if (item->fragment)
            {
                // With a factor of 0.5 a box of 4 by 0 becomes 2 by 0; min_scaled_size then raises
                // a side that is too small. Items that are not fragments keep the scaled_size they
                // were given.
                item->scaled_size = (item->max - item->min) * _scale_factor;
                item->scaled_size.x = std::max(item->scaled_size.x, item->min_scaled_size.x);
                item->scaled_size.y = std::max(item->scaled_size.y, item->min_scaled_size.y);
            }
}

void Metalayout::calcContentSize()
{
    _content_size = Vec2f();
    for (int i = 0; i < _lines_in_use; i++)
    {
        LayoutLine& line = _lines[i];
        for (const auto& item : line.items)
        {
            line.width += item->scaled_size.x;
            if (item->vertical_alignment == 0)
                line.height = std::max(line.height, item->scaled_size.y);
            else if (item->vertical_alignment == 1)
                line.top_height = std::max(line.top_height, item->scaled_size.y);
            else if (item->vertical_alignment == 2)
                line.bottom_height = std::max(line.bottom_height, item->scaled_size.y);
        }
        // One gap between neighbouring items: three items of width 2 at bond length 1 and factor
        // 0.5 give 6 + 2 * 0.5 = 7.
        line.width += bond_length * horizontal_interval_factor * (static_cast<int>(line.items.size()) - 1);
        _content_size.x = std::max(_content_size.x, line.width);
        _content_size.y += line.height;
    }
    _content_size.y += bond_length * vertical_interval_factor * (_lines_in_use - 1);
}

void Metalayout::process()
{
    float y = 0;
    for (int i = 0; i < _lines_in_use; i++)
    {
        LayoutLine& line = _lines[i];
        float x = line.offset;
        for (auto& item : line.items)
        {
            Vec2f position(x, y);
            if (item->vertical_alignment == 1)
                position.y = y + 0.5f * line.top_height + horizontal_interval_factor;
            else if (item->vertical_alignment == 2)
                position.y = y - 0.5f * (line.bottom_height + bond_length);
            cb_process(*item, position, context);
            x += item->scaled_size.x;
        }
        // Rows go downwards: after a row of height 2, at bond length 1 and factor 0.8, the next
        // one starts 2.8 lower.
        y -= vertical_interval_factor * bond_length + line.height;
    }
}

void Metalayout::adjustMol(BaseMolecule& molecule, const Vec2f& min, const Vec2f& position) const
{
    MoleculeSGroups& sgroups = molecule.sgroups;
    // The centres have to be taken before the atoms move, or the shift of each data label could
    // not be computed afterwards.
    std::vector<std::pair<int, Vec2f>> centres;
    for (int i = sgroups.begin(); i != sgroups.end(); i = sgroups.next(i))
    {
        SGroup& g = sgroups.getSGroup(i);
        if (g.type != SGroup::SG_TYPE_DAT || static_cast<DataSGroup&>(g).relative)
            continue;
        Vec2f c;
        molecule.getSGroupAtomsCenterPoint(g, c);
        centres.push_back({i, c});
    }
    for (int a = molecule.vertexBegin(); a != molecule.vertexEnd(); a = molecule.vertexNext(a))
    {
        // The corner min lands exactly on position, and the rest follows at the scale set by
        // prepare().
        const Vec3f& p = molecule.getAtomXyz(a);
        molecule.setAtomXyz(a, (p.x - min.x) * _scale_factor + position.x, (p.y - min.y) * _scale_factor + position.y,
                            0);
    }
    for (const auto& entry : centres)
    {
        DataSGroup& g = static_cast<DataSGroup&>(sgroups.getSGroup(entry.first));
        if (!g.display_pos.hasValue())
            continue;
        Vec2f c;
        molecule.getSGroupAtomsCenterPoint(g, c);
        // The label moves by as much as the centre did, and its distance from the centre is not
        // scaled: a centre going from (2, 0) to (5, 1) adds (3, 1).
        g.display_pos.set(g.display_pos.get() + (c - entry.second));
    }
}

void Metalayout::getBoundRect(Vec2f& min, Vec2f& max, BaseMolecule& molecule)
{
    min = max = Vec2f();
    bool first = true;
    for (int a = molecule.vertexBegin(); a != molecule.vertexEnd(); a = molecule.vertexNext(a))
    {
        const Vec3f& p = molecule.getAtomXyz(a);
        // The first atom seeds both corners, since starting from the origin would pull (0, 0) into
        // the box. Without atoms the box stays zero.
        if (first)
        {
            min.set(p.x, p.y);
            max = min;
            first = false;
            continue;
        }
        min.set(std::min(min.x, p.x), std::min(min.y, p.y));
        max.set(std::max(max.x, p.x), std::max(max.y, p.y));
    }
}

float Metalayout::getTotalMoleculeBondLength(BaseMolecule& molecule)
{
    float sum = 0;
    for (int b = molecule.edgeBegin(); b != molecule.edgeEnd(); b = molecule.edgeNext(b))
    {
        const Edge& e = molecule.getEdge(b);
        const Vec3f& p = molecule.getAtomXyz(e.beg);
        const Vec3f& q = molecule.getAtomXyz(e.end);
        sum += Vec2f::dist(Vec2f(p.x, p.y), Vec2f(q.x, q.y));
    }
    return sum;
}

// Visits each pair once and updates both ends, so the time grows with the square of the atom
// count. Atoms at x = 0, 1 and 3 have nearest distances 1, 1 and 2, which sum to 4. A single atom
// yields 0.
float Metalayout::getTotalMoleculeClosestDist(BaseMolecule& molecule)
{
    Array<float> nearest;
    Array<int> has;
    nearest.expandFill(molecule.vertexEnd(), 0.f);
    // Tells a real distance from the initial 0, which is itself possible when atoms coincide.
    has.expandFill(molecule.vertexEnd(), 0);
    for (int i = molecule.vertexBegin(); i != molecule.vertexEnd(); i = molecule.vertexNext(i))
        for (int j = molecule.vertexNext(i); j != molecule.vertexEnd(); j = molecule.vertexNext(j))
        {
            const Vec3f& p = molecule.getAtomXyz(i);
            const Vec3f& q = molecule.getAtomXyz(j);
            const float d = Vec2f::dist(Vec2f(p.x, p.y), Vec2f(q.x, q.y));
            if (!has[i] || d < nearest[i])
            {
                nearest[i] = d;
                has[i] = 1;
            }
            if (!has[j] || d < nearest[j])
            {
                nearest[j] = d;
                has[j] = 1;
            }
        }
    float sum = 0;
    for (int i = molecule.vertexBegin(); i != molecule.vertexEnd(); i = molecule.vertexNext(i))
        sum += nearest[i];
    return sum;
}
