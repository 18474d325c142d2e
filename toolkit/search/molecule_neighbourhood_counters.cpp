#include "search/molecule_neighbourhood_counters.h"

#include "base/exception.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

namespace velmor
{
    void MoleculeAtomNeighbourhoodCounters::calculate(Molecule& molecule)
    {
        _calculate(molecule, true);
    }

    void MoleculeAtomNeighbourhoodCounters::calculate(QueryMolecule& molecule)
    {
        _calculate(molecule, false);
    }

    void MoleculeAtomNeighbourhoodCounters::_calculate(BaseMolecule& molecule, bool targetMode)
    {
        const int end = molecule.vertexEnd();
        _records.resize(end);
        _useAtom.resize(end);
        for (int i = 0; i < end; i++)
        {
            _useAtom[i] = 0;
            for (int& count : _records[i].counts)
                count = 0;
        }

        for (int v = molecule.vertexBegin(); v != molecule.vertexEnd(); v = molecule.vertexNext(v))
            _useAtom[v] = (!molecule.possibleAtomNumber(v, 1) && !molecule.isRSite(v)) ? 1 : 0;

        for (int v = molecule.vertexBegin(); v != molecule.vertexEnd(); v = molecule.vertexNext(v))
        {
            if (!_useAtom[v])
                continue;
            int* counts = _records[v].counts;
            const Vertex& vertex = molecule.getVertex(v);
            int neighbours = 0;
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            {
                if (!_useAtom[vertex.neiVertex(i)])
                    continue;
                const int edge = vertex.neiEdge(i);
                const int order = molecule.getBondOrder(edge);
                // An aromatic target bond counts as much as any query bond can ask for; a query
                // bond of open or aromatic order asks for the least.
                if (order >= 1 && order <= 3)
                    counts[BOND_ORDER_SUM] += order;
                else
                    counts[BOND_ORDER_SUM] += targetMode ? 3 : 1;
                neighbours++;
                if (molecule.getBondTopology(edge) == TOPOLOGY_RING)
                    counts[RING_BONDS]++;
            }
            if (neighbours >= 3)
                counts[BRANCHING] = 1;
            const int element = molecule.getAtomNumber(v);
            if (element == 6)
                counts[CARBON] = 1;
            else if (element == 7)
                counts[NITROGEN] = 1;
            else if (element == 8)
                counts[OXYGEN] = 1;
            else if (element != -1)
                counts[OTHER_ELEMENT] = 1;
        }

        for (int v = molecule.vertexBegin(); v != molecule.vertexEnd(); v = molecule.vertexNext(v))
        {
            if (!_useAtom[v])
                continue;
            int* counts = _records[v].counts;
            const Vertex& vertex = molecule.getVertex(v);
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            {
                const int n = vertex.neiVertex(i);
                if (!_useAtom[n])
                    continue;
                const int* other = _records[n].counts;
                for (int j = 0; j < OWN_COUNTS; j++)
                    counts[OWN_COUNTS + j] += other[j];
            }
        }
    }

    bool MoleculeAtomNeighbourhoodCounters::testSubstructure(const MoleculeAtomNeighbourhoodCounters& target, int q,
                                                             int t, bool useBondOrders) const
    {
        if (!counted(q) || !target.counted(t))
            return true;
        const int* qc = _records[q].counts;
        const int* tc = target._records[t].counts;
        // The ring-bond counts (4 and 11) take no part: ring membership is the bond trees' job.
        static const int compared[] = {0, 1, 2, 3, 5, 7, 8, 9, 10, 12};
        for (int i : compared)
            if (tc[i] < qc[i])
                return false;
        if (useBondOrders)
        {
            if (tc[BOND_ORDER_SUM] < qc[BOND_ORDER_SUM])
                return false;
            if (tc[OWN_COUNTS + BOND_ORDER_SUM] < qc[OWN_COUNTS + BOND_ORDER_SUM])
                return false;
        }
        return true;
    }

    int MoleculeAtomNeighbourhoodCounters::_transpositionCompare(int a, int b, void* context)
    {
        const CompareContext& ctx = *static_cast<const CompareContext*>(context);
        const int ea = ctx.molecule->getAtomNumber(a);
        const int eb = ctx.molecule->getAtomNumber(b);
        if (ea == -1 && eb != -1)
            return 1;
        if (eb == -1 && ea != -1)
            return -1;
        const int* ca = ctx.counters->_records[a].counts;
        const int* cb = ctx.counters->_records[b].counts;
        int diff = (cb[1] + cb[2] + cb[3]) - (ca[1] + ca[2] + ca[3]);
        if (diff != 0)
            return diff;
        diff = cb[4] - ca[4];
        if (diff != 0)
            return diff;
        diff = cb[1] - ca[1];
        if (diff != 0)
            return diff;
        diff = (cb[8] + cb[9] + cb[10]) - (ca[8] + ca[9] + ca[10]);
        if (diff != 0)
            return diff;
        return (cb[13] + cb[6]) - (ca[13] + ca[6]);
    }

    void MoleculeAtomNeighbourhoodCounters::makeTranspositionForSubstructure(BaseMolecule& molecule,
                                                                             Array<int>& order) const
    {
        order.clear();
        if (molecule.vertexCount() == 0)
            return;
        Array<int> sorted;
        for (int v = molecule.vertexBegin(); v != molecule.vertexEnd(); v = molecule.vertexNext(v))
            sorted.push(v);
        CompareContext context{this, &molecule};
        sorted.qsort(_transpositionCompare, &context);

        // 0 unseen, 1 candidate (adjacent to a placed atom), 2 placed
        enum
        {
            UNSEEN = 0,
            CANDIDATE = 1,
            PLACED = 2
        };
        Array<int> state;
        state.expandFill(molecule.vertexEnd(), UNSEEN);
        state[sorted[0]] = CANDIDATE;
        while (true)
        {
            int picked = -1;
            for (int i = 0; i < sorted.size(); i++)
                if (state[sorted[i]] == CANDIDATE)
                {
                    picked = sorted[i];
                    break;
                }
            if (picked == -1)
                for (int i = 0; i < sorted.size(); i++)
                    if (state[sorted[i]] == UNSEEN)
                    {
                        picked = sorted[i];
                        break;
                    }
            if (picked == -1)
                break;
            order.push(picked);
            state[picked] = PLACED;
            const Vertex& vertex = molecule.getVertex(picked);
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                if (state[vertex.neiVertex(i)] != PLACED)
                    state[vertex.neiVertex(i)] = CANDIDATE;
        }
        if (order.size() != molecule.vertexCount())
            throw Exception("Internal error in makeTranspositionForSubstructure");
    }
}
