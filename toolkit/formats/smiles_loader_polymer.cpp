// Curly-brace polymer marks of SMILES: "{-}" opens a repeating unit and "{+n}" closes it;
// each unit becomes a repeating-unit S-group, or a multiple group expanded in place when
// a count is given.

#include "base/buffer_scanner.h"
#include "formats/smiles_loader.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"

using namespace velmor;

// Turns the brace marks met while reading into flags on atom descriptions, then builds one S-group
// per unit from those flags. _handleCurlyBrace collects the text between the braces, and
// _parseCurly classes it as opening (1), closing (2) or neither (0). _handlePolymerRepetition
// later takes a unit's number, gathers its atoms and crossing bonds, and either caps the open ends
// or appends copies. The two stages share _polymer_repetitions, where a count of 0 means that no
// number was given: "+n" yields 0, while "+nn=3" yields 3. Atom descriptions and molecule atoms
// must have matching indices throughout.
int SmilesLoader::_parseCurly(const char* text, int length, int& count)
{
    if (length == 1 && text[0] == '-')
        return 1;
    if (length >= 2 && text[0] == '+' && text[1] == 'r')
        throw Error("ring repeating units not supported");
    if (length >= 2 && text[0] == '+' && text[1] == 'n')
    {
        count = 0;
        if (length >= 3 && text[2] == 'n')
        {
            BufferScanner scanner(text + 4 <= text + length ? text + 4 : text + length,
                                  length >= 4 ? length - 4 : 0);
            count = scanner.readInt();
            if (count > MAX_POLYMER_REPEAT)
                throw Error("polymer repetition count is too large (more than %d)", MAX_POLYMER_REPEAT);
        }
        return 2;
    }
    return 0;
}

// Expects the scanner to stand on the opening brace and leaves it just behind the closing one.
// Text of kind 0 changes nothing.
void SmilesLoader::_handleCurlyBrace(int atom, bool& inside_polymer)
{
    _scanner.skip(1);
    _bond_text.clear();
    while (true)
    {
        if (_scanner.isEOF())
            throw Error("unclosed curly brace");
        const char c = _scanner.readChar();
        if (c == '}')
            break;
        _bond_text.push(c);
    }
    int count = 0;
    const int kind = _parseCurly(_bond_text.ptr(), _bond_text.size(), count);
    if (kind == 1)
    {
        if (inside_polymer)
            throw Error("nested polymers not allowed");
        inside_polymer = true;
        _atoms[atom].opens_polymer = true;
        // The slot is pushed at the opening and filled in at the closing, so top() belongs to the
        // open unit as long as units cannot nest. The second unit of a text closes with
        // polymer_index 1.
        _polymer_repetitions.push(0);
    }
    else if (kind == 2)
    {
        if (!inside_polymer)
            throw Error("misplaced polymer ending");
        inside_polymer = false;
        _polymer_repetitions.top() = count;
        _atoms[atom].polymer_index = _polymer_repetitions.size() - 1;
        _atoms[atom].closes_polymer = true;
    }
}

// The opening and closing atoms must both carry polymer_index i by now, otherwise the search for
// them throws.
void SmilesLoader::_handlePolymerRepetition(int i)
{
    const int count = _polymer_repetitions[i];
    int start = -1;
    int end = -1;
    int start_bond = -1;
    int end_bond = -1;

    SGroup* group;
    MultipleGroup* multiple = nullptr;
    int group_index;
    if (count == 0)
    {
        group_index = _bmol->sgroups.addSGroup(3);
        RepeatingUnit& unit = static_cast<RepeatingUnit&>(_bmol->sgroups.getSGroup(group_index));
        unit.connectivity.set(RepeatingUnit::HEAD_TO_TAIL);
        group = &unit;
    }
    else
    {
        group_index = _bmol->sgroups.addSGroup(4);
        multiple = &static_cast<MultipleGroup&>(_bmol->sgroups.getSGroup(group_index));
        multiple->multiplier.set(count);
        group = multiple;
    }

    for (int k = 0; k < _atoms.size(); k++)
    {
        if (_atoms[k].polymer_index != i)
            continue;
        group->atoms.push(k);
        // parent_atoms stays at the first copy of the unit, whereas atoms keeps growing as copies
        // are merged below.
        if (multiple != nullptr && count > 0)
            multiple->parent_atoms.push(k);
        if (_atoms[k].opens_polymer)
            start = k;
        if (_atoms[k].closes_polymer)
            end = k;
    }
    if (start < 0)
        throw Error("internal: polymer start not found");
    if (end < 0)
        throw Error("internal: polymer end not found");

    // Caps and copies added for an earlier unit have no atom description, so their indices lie
    // past the end of _atoms. They count as outside.
    auto inUnit = [&](int atom) { return atom < _atoms.size() && _atoms[atom].polymer_index == i; };

    for (int b = _bmol->edgeBegin(); b != _bmol->edgeEnd(); b = _bmol->edgeNext(b))
    {
        const Edge& edge = _bmol->getEdge(b);
        const bool in_beg = inUnit(edge.beg);
        const bool in_end = inUnit(edge.end);
        if (in_beg && in_end)
            group->bonds.push(b);
        else if (in_beg || in_end)
        {
            const int inside = in_beg ? edge.beg : edge.end;
            // In a unit of one atom start equals end; its first crossing bond then becomes
            // start_bond and the second end_bond. A third crossing bond throws.
            if (inside == start && start_bond < 0)
                start_bond = b;
            else if (inside == end && end_bond < 0)
                end_bond = b;
            else
                throw Error("internal: unknown bond going from sgroup");
        }
    }
    // The expansion below grows the chain at end. If the only outer bond is at start, the two
    // roles are swapped so that the copies still go between the unit and its neighbour.
    if (start_bond >= 0 && end_bond < 0)
    {
        end_bond = start_bond;
        start_bond = -1;
        std::swap(start, end);
    }

    // SMILES text has no coordinates, so both brackets are placed at zero.
    Vec2f* brackets = group->brackets.push();
    brackets[0].set(0, 0);
    brackets[1].set(0, 0);
    Vec2f* brackets2 = group->brackets.push();
    brackets2[0].set(0, 0);
    brackets2[1].set(0, 0);

    auto addSingleBond = [&](int a, int b) {
        if (_mol != nullptr)
            return _mol->addBond(a, b, 1);
        return _qmol->addBond(a, b, std::make_unique<QueryMolecule::Bond>(QueryMolecule::OP_BOND_ORDER, 1));
    };

    if (count == 0)
    {
        // Gives an open end a star neighbour, so a bare unit CC becomes *CC* and has a bond
        // crossing each side.
        auto cap = [&](int atom) {
            int added;
            if (_mol != nullptr)
            {
                added = _mol->addAtom(120);
                _mol->setPseudoAtom(added, "*");
            }
            else
                added = _qmol->addAtom(std::make_unique<QueryMolecule::Atom>());
            addSingleBond(atom, added);
        };
        if (start_bond < 0)
            cap(start);
        if (end_bond < 0)
            cap(end);
        return;
    }
    if (count <= 1)
        return;

    // Only the added copies count: 5 repeats of 10 atoms add 40. The product is formed in 64 bits
    // so that it cannot overflow before the comparison.
    if (static_cast<long long>(count - 1) * group->atoms.size() > MAX_POLYMER_EXPANSION)
        throw Error("polymer repetition expands to more than %d atoms", MAX_POLYMER_EXPANSION);

    std::unique_ptr<BaseMolecule> unit = _bmol->neu();
    // The unit and its atom list are copied before the first merge, since the group's own list
    // grows with each round. Dropping group types 3 and 4 from the copy keeps every merge from
    // adding them again.
    Array<int> unit_atoms;
    unit_atoms.copy(group->atoms);
    Array<int> to_unit;
    unit->makeSubmolecule(*_bmol, unit_atoms, &to_unit);
    unit->sgroups.clear(3);
    unit->sgroups.clear(4);

    const int unit_start = to_unit[start];
    const int unit_end = to_unit[end];
    Array<int> merged;
    for (int copy = 1; copy < count; copy++)
    {
        _bmol->mergeWithMolecule(*unit, &merged);
        // Merging may add groups and move the pool; look the group up again.
        MultipleGroup& target = static_cast<MultipleGroup&>(_bmol->sgroups.getSGroup(group_index));
        for (int k = 0; k < unit_atoms.size(); k++)
            target.atoms.push(merged[to_unit[unit_atoms[k]]]);
        for (int b = unit->edgeBegin(); b != unit->edgeEnd(); b = unit->edgeNext(b))
        {
            const Edge& edge = unit->getEdge(b);
            target.bonds.push(_bmol->findEdgeIndex(merged[edge.beg], merged[edge.end]));
        }
        // Splices the copy into the outer bond. With unit A-B, neighbour X and count 3, B-X gives
        // way to B-A' and B'-X, then B'-X to B'-A'' and B''-X. The neighbour must be read before
        // the bond it comes from is removed.
        if (end_bond >= 0)
        {
            const Edge& edge = _bmol->getEdge(end_bond);
            const int outside = edge.beg == end ? edge.end : edge.beg;
            _bmol->removeBond(end_bond);
            addSingleBond(end, merged[unit_start]);
            end_bond = addSingleBond(merged[unit_end], outside);
            end = merged[unit_end];
        }
    }
}
