// The atom order in which SMARTS queries are best offered to the embedding search.

#include "base/cancellation_poll.h"
#include "molecule/base_molecule.h"
#include "search/molecule_substructure_matcher.h"

namespace velmor
{
    namespace
    {
        // Elements from the most to the least common in organic structures.
        const int frequencyOrder[] = {6, 1, 8, 7, 15, 9, 16, 14, 17, 35, 53, 85};
        constexpr int frequencyCount = sizeof(frequencyOrder) / sizeof(frequencyOrder[0]);

        int frequencyPosition(int element)
        {
            for (int i = 0; i < frequencyCount; i++)
                if (frequencyOrder[i] == element)
                    return i;
            return frequencyCount;
        }

        bool inLoop(BaseMolecule& molecule, int atom)
        {
            const Vertex& vertex = molecule.getVertex(atom);
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                if (molecule.getEdgeTopology(vertex.neiEdge(i)) == TOPOLOGY_RING)
                    return true;
            return false;
        }
    }

    int MoleculeSubstructureMatcher::_compare_frequency_base(BaseMolecule& molecule, int a, int b)
    {
        const int ea = molecule.getAtomNumber(a);
        const int eb = molecule.getAtomNumber(b);
        if (ea == 0 && eb == 0)
            return 0;
        if (ea == 0)
            return 1;
        if (eb == 1 && (ea == 6 || ea == 1))
            return 0;
        return -1;
    }

    int MoleculeSubstructureMatcher::_compare_in_loop(BaseMolecule& molecule, int a, int b)
    {
        return (inLoop(molecule, b) ? 1 : 0) - (inLoop(molecule, a) ? 1 : 0);
    }

    int MoleculeSubstructureMatcher::_compare_frequency_asc(BaseMolecule& molecule, int a, int b)
    {
        return frequencyPosition(molecule.getAtomNumber(b)) - frequencyPosition(molecule.getAtomNumber(a));
    }

    int MoleculeSubstructureMatcher::_compare_degree_asc(BaseMolecule& molecule, int a, int b)
    {
        return molecule.getVertex(b).degree() - molecule.getVertex(a).degree();
    }

    int MoleculeSubstructureMatcher::_compare(int a, int b, BaseMolecule& molecule)
    {
        const bool pa = molecule.isPseudoAtom(a);
        const bool pb = molecule.isPseudoAtom(b);
        if (pa || pb)
            return pa == pb ? 0 : (pa ? -1 : 1);
        const bool ta = molecule.isTemplateAtom(a);
        const bool tb = molecule.isTemplateAtom(b);
        if (ta || tb)
            return ta == tb ? 0 : (ta ? -1 : 1);
        int result = _compare_frequency_base(molecule, a, b);
        if (result == 0)
            result = _compare_in_loop(molecule, a, b);
        if (result == 0)
            result = _compare_frequency_asc(molecule, a, b);
        if (result == 0)
            result = _compare_degree_asc(molecule, a, b);
        return result;
    }

    // The first key does not order atoms consistently (for most pairs it says "first" both
    // ways round), so no sort that relies on a strict weak ordering may see it: a merge sort
    // moves every element exactly once per pass whatever the comparator answers, so the
    // result is always a permutation of the input.
    void MoleculeSubstructureMatcher::makeTransposition(BaseMolecule& molecule, Array<int>& order)
    {
        order.clear();
        for (int v = molecule.vertexBegin(); v != molecule.vertexEnd(); v = molecule.vertexNext(v))
            order.push(v);
        const int n = order.size();
        if (n < 2)
            return;

        Array<int> buffer;
        buffer.resize(n);
        int* from = order.ptr();
        int* to = buffer.ptr();
        // Each comparison reads the constraint trees of two atoms: a large query takes a
        // while, and the poll counts the comparisons of each merge.
        CancellationPoll cancellation;
        for (int width = 1; width < n; width *= 2)
        {
            for (int lo = 0; lo < n; lo += 2 * width)
            {
                if (cancellation.cancelled(2 * width))
                    throw Error("ordering the query atoms has been cancelled: %s", cancellation.message());
                const int mid = lo + width < n ? lo + width : n;
                const int hi = lo + 2 * width < n ? lo + 2 * width : n;
                int i = lo;
                int j = mid;
                int k = lo;
                // The right run's atom goes first only when the comparator says so both ways
                // round; ties and contradictions keep the left one first (stable).
                while (i < mid && j < hi)
                {
                    const bool rightFirst = _compare(from[j], from[i], molecule) < 0 &&
                                            _compare(from[i], from[j], molecule) > 0;
                    to[k++] = rightFirst ? from[j++] : from[i++];
                }
                while (i < mid)
                    to[k++] = from[i++];
                while (j < hi)
                    to[k++] = from[j++];
            }
            int* swap = from;
            from = to;
            to = swap;
        }
        if (from != order.ptr())
            order.copy(from, n);
    }
}
