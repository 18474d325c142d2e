// Ring search and bookkeeping shared by the aromatizers.

#include "molecule/aromatizer_base.h"

#include "base/bit_array.h"
#include "graph/filter.h"
#include "graph/graph_cycle_enumerator.h"
#include "molecule/base_molecule.h"
#include "molecule/sgroup.h"

using namespace velmor;

namespace
{
    template <typename T> void zeroFill(Array<T>& array, int size)
    {
        array.clear();
        array.resize(size);
        T* items = array.ptr();
        for (int i = 0; i < size; i++)
            items[i] = 0;
    }
}

AromatizerBase::AromatizerBase(BaseMolecule& molecule) : _molecule(molecule)
{
    zeroFill(_bondsAromatic, bitGetSize(molecule.edgeEnd()));
    zeroFill(_bondsAromaticCount, molecule.edgeEnd());
    zeroFill(_cyclesMarks, molecule.vertexEnd());
    _unsureCycles.clear();
    _cyclesMarksCounter = 1;
    _unsureCyclesCount = 0;

    _inside_superatoms.clear();
    MoleculeSGroups& sgroups = molecule.sgroups;
    for (int i = sgroups.begin(); i != sgroups.end(); i = sgroups.next(i))
    {
        const SGroup& group = sgroups.getSGroup(i);
        if (group.type != SGroup::SG_TYPE_SUP)
            continue;
        for (int k = 0; k < group.atoms.size(); k++)
            _inside_superatoms.find_or_insert(group.atoms[k]);
    }
}

AromatizerBase::~AromatizerBase() = default;

bool AromatizerBase::_checkVertex(int)
{
    return true;
}

void AromatizerBase::_handleAromaticCycle(const int*, int)
{
}

bool AromatizerBase::_acceptOutgoingDoubleBond(int, int)
{
    return false;
}

void AromatizerBase::aromatize()
{
    // Cycles pass only through atoms that pass _checkVertex, so the others are hidden from
    // the enumerator altogether: its spanning forest then covers just the candidate ring
    // systems, and each atom is tested once. This changes the order (and starting atom) in
    // which the cycles arrive, never the outcome: aromatizing a cycle only raises bond
    // counts, a cycle's double-bond test only gets easier as counts rise and ignores where
    // the cycle starts, and the pending cycles are retried until nothing changes, so every
    // order ends with the same cycles aromatized.
    const int end = _molecule.vertexEnd();
    Array<int> candidates;
    zeroFill(candidates, end);
    int count = 0;
    for (int v = _molecule.vertexBegin(); v != end; v = _molecule.vertexNext(v))
    {
        if (_checkVertex(v))
        {
            candidates[v] = 1;
            count++;
        }
    }

    // A cycle needs three atoms.
    if (count >= 3)
    {
        Filter filter(candidates.ptr(), Filter::EQ, 1);
        GraphCycleEnumerator enumerator(_molecule);
        enumerator.max_length = MAX_CYCLE_LENGTH;
        enumerator.vertex_filter = &filter;
        enumerator.cb_handle_cycle = _cb_handle_cycle;
        enumerator.context = this;
        enumerator.process();
    }

    handleUnsureCycles();
}

bool AromatizerBase::_cb_check_vertex(Graph&, int v, void* context)
{
    return static_cast<AromatizerBase*>(context)->_checkVertex(v);
}

bool AromatizerBase::_cb_handle_cycle(Graph&, const Array<int>& vertices, const Array<int>& edges, void* context)
{
    AromatizerBase& self = *static_cast<AromatizerBase*>(context);
    // The enumerator's edge i joins vertices i and i + 1, which is the bond _aromatizeCycle
    // would look up: a molecule has at most one bond between two atoms.
    if (self._isCycleAromatic(vertices.ptr(), vertices.size()))
        self._addAromaticCycle(-1, vertices.ptr(), edges.ptr(), vertices.size());
    return true;
}

void AromatizerBase::_handleCycle(const Array<int>& vertices)
{
    if (_isCycleAromatic(vertices.ptr(), vertices.size()))
        addAromaticCycle(-1, vertices.ptr(), vertices.size());
}

bool AromatizerBase::_checkDoubleBonds(const int* cycle, int length)
{
    for (int i = 0; i < length; i++)
    {
        const int prev = cycle[i];
        const int v = cycle[(i + 1) % length];
        const int next = cycle[(i + 2) % length];
        const Vertex& vertex = _molecule.getVertex(v);
        int inRingDouble = 0;

        for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
        {
            const int bond = vertex.neiEdge(k);
            if (_molecule.getBondOrder(bond) != 2 || _bondsAromaticCount[bond] != 0)
                continue;
            const int other = vertex.neiVertex(k);
            if (other == prev || other == next)
                inRingDouble++;
            else if (!_acceptOutgoingDoubleBond(v, bond))
                return false;
        }
        if (inRingDouble >= 2)
            return false;
    }
    return true;
}

void AromatizerBase::_aromatizeCycle(const int* cycle, int length)
{
    _aromatizeCycle(cycle, nullptr, length);
}

void AromatizerBase::_aromatizeCycle(const int* cycle, const int* bonds, int length)
{
    for (int i = 0; i < length; i++)
    {
        const int bond = bonds != nullptr ? bonds[i] : _molecule.findEdgeIndex(cycle[i], cycle[(i + 1) % length]);
        if (bond < 0)
            continue;
        _bondsAromaticCount[bond]++;
        bitSetBit(_bondsAromatic.ptr(), bond, 1);
    }

    _cyclesMarksCounter++;
    for (int i = 0; i < length; i++)
        _cyclesMarks[cycle[i]] = _cyclesMarksCounter;

    // A chord whose two ends lie on this cycle is aromatic too (bridged systems).
    for (int i = 0; i < length; i++)
    {
        const Vertex& vertex = _molecule.getVertex(cycle[i]);
        for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
        {
            const int bond = vertex.neiEdge(k);
            if (_cyclesMarks[vertex.neiVertex(k)] != _cyclesMarksCounter)
                continue;
            if (_bondsAromaticCount[bond] == 0 && _molecule.getBondOrder(bond) == 1)
            {
                bitSetBit(_bondsAromatic.ptr(), bond, 1);
                _bondsAromaticCount[bond] = 1;
            }
        }
    }

    _handleAromaticCycle(cycle, length);
}

void AromatizerBase::addAromaticCycle(int id, const int* cycle, int length)
{
    _addAromaticCycle(id, cycle, nullptr, length);
}

void AromatizerBase::_addAromaticCycle(int id, const int* cycle, const int* bonds, int length)
{
    if (_checkDoubleBonds(cycle, length))
    {
        _aromatizeCycle(cycle, bonds, length);
        return;
    }
    // A pending record holds at most MAX_CYCLE_LENGTH atoms; a longer cycle cannot be
    // retried and is dropped rather than overflowing the record.
    if (length > MAX_CYCLE_LENGTH)
        return;

    PendingCycle* record = nullptr;
    if (_unsureCyclesCount == _unsureCycles.size())
        record = &_unsureCycles.push();
    else
    {
        for (int i = 0; i < _unsureCycles.size(); i++)
        {
            if (_unsureCycles[i].taken)
            {
                record = &_unsureCycles[i];
                break;
            }
        }
        if (record == nullptr)
            throw Exception("AromatizerBase::addAromaticCycle: internal logic error");
    }
    record->id = id;
    record->taken = false;
    record->length = length;
    for (int i = 0; i < length; i++)
        record->atoms[i] = cycle[i];
    _unsureCyclesCount++;
}

void AromatizerBase::removeAromaticCycle(int id, const int* cycle, int length)
{
    for (int i = 0; i < _unsureCycles.size(); i++)
    {
        PendingCycle& record = _unsureCycles[i];
        if (!record.taken && record.id == id)
        {
            record.taken = true;
            return;
        }
    }
    for (int i = 0; i < length; i++)
    {
        const int bond = _molecule.findEdgeIndex(cycle[i], cycle[(i + 1) % length]);
        if (bond < 0)
            continue;
        _bondsAromaticCount[bond]--;
        if (_bondsAromaticCount[bond] == 0)
            bitSetBit(_bondsAromatic.ptr(), bond, 0);
    }
}

bool AromatizerBase::handleUnsureCycles()
{
    bool result = true;
    bool changed = true;
    while (changed)
    {
        changed = false;
        for (int i = 0; i < _unsureCycles.size(); i++)
        {
            PendingCycle& record = _unsureCycles[i];
            if (record.taken)
                continue;
            if (_checkDoubleBonds(record.atoms, record.length))
            {
                _aromatizeCycle(record.atoms, record.length);
                record.taken = true;
                changed = true;
            }
            else
                result = false;
        }
    }
    return result;
}

bool AromatizerBase::isBondAromatic(int bond)
{
    return _bondsAromaticCount[bond] != 0;
}

void AromatizerBase::setBondAromaticCount(int bond, int count)
{
    _bondsAromaticCount[bond] = count;
    bitSetBit(_bondsAromatic.ptr(), bond, count != 0 ? 1 : 0);
}

void AromatizerBase::reset()
{
    _unsureCycles.clear();
    for (int i = 0; i < _bondsAromatic.size(); i++)
        _bondsAromatic[i] = 0;
    for (int i = 0; i < _bondsAromaticCount.size(); i++)
        _bondsAromaticCount[i] = 0;
    for (int i = 0; i < _cyclesMarks.size(); i++)
        _cyclesMarks[i] = 0;
    _cyclesMarksCounter = 1;
    _unsureCyclesCount = 0;
    _inside_superatoms.clear();
}
