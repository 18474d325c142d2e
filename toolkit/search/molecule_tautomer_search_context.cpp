/*
 * Builds and keeps the state that one tautomer search shares. The constructor enumerates the
 * target's dearomatized forms into a storage and puts the matcher on top of it. The hydrogen
 * questions add the equivalents from computeHydrogenEquivalents to an atom's own hydrogens, so
 * with hyd off those arrays must be filled before they are asked. During the search, setChainStep
 * records the path, chainNeighbours reads the chain numbering, and pollCancellation ends the work
 * by an exception.
 */
#include "search/molecule_tautomer_search_context.h"

#include <cstdlib>

#include "base/cancellation_handler.h"
#include "graph/embedding_enumerator.h"
#include "molecule/dearomatization_matcher.h"
#include "molecule/dearomatizer.h"
#include "molecule/molecule.h"

namespace velmor
{
    namespace
    {
        // Li, Na, K, Rb, Cs, Be, Mg, Ca, Sr, Ba: a bond to one of them stands for a proton.
        bool isSaltMetal(int number)
        {
            switch (number)
            {
            case 3:
            case 11:
            case 19:
            case 37:
            case 55:
            case 4:
            case 12:
            case 20:
            case 38:
            case 56:
                return true;
            default:
                return false;
            }
        }

        // QueryMolecule::getAtomCharge returns this value when the constraints do not settle the
        // charge. Its size must not be counted as 100 hydrogens, so the two numbers have to stay
        // equal.
        constexpr int CHARGE_UNKNOWN = -100;
        // The time-out is asked for once in this many chain steps.
        constexpr int POLL_INTERVAL = 64;

        int chainLimit(BaseMolecule& target)
        {
            // Size is atoms plus bonds: 30 atoms with 31 bonds make 61 and give 2, while 81 or
            // more gives 1. A sum of 40 or less gives 0.
            const int size = target.vertexCount() + target.edgeCount();
            if (size > 80)
                return 1;
            if (size > 40)
                return 2;
            return 0;
        }
    }

    TautomerSearchContext::TautomerSearchContext(BaseMolecule& queryMolecule, BaseMolecule& targetMolecule,
                                                 GraphDecomposer& queryParts, GraphDecomposer& targetParts,
                                                 const PtrArray<TautomerRule>& ruleList,
                                                 const AromaticityOptions& options)
        : query(queryMolecule), target(targetMolecule), queryDecomposer(queryParts), targetDecomposer(targetParts),
          rules(ruleList), hyd(false), ringChain(false), ruleMask(0), method(TautomerMethod::BASIC),
          substructure(false), inner(false), ruleCheck(nullptr), maxChains(chainLimit(targetMolecule)),
          aromaticityOptions(options), initialQueryAtoms(0), nesting(0),
          _cancellation(getCancellationHandler()), _pollCounter(0)
    {
        // The storage has to be filled before the matcher is built on it.
        dearomatizer = std::make_unique<Dearomatizer>(target.asMolecule(), nullptr, aromaticityOptions);
        dearomatizer->enumerateDearomatizations(dearomatizations);
        dearomatizationMatcher =
            std::make_unique<DearomatizationMatcher>(dearomatizations, target.asMolecule(), nullptr, false);
    }

    TautomerSearchContext::~TautomerSearchContext()
    {
        // The matcher edits the structures of the storage it was given.
        dearomatizationMatcher.reset();
        dearomatizer.reset();
    }

    void TautomerSearchContext::computeHydrogenEquivalents(BaseMolecule& molecule, Array<int>& out)
    {
        out.clear();
        // Sized by vertexEnd, not by the number of atoms, so that an atom index can be used
        // directly even when the numbering has gaps.
        out.expandFill(molecule.vertexEnd(), 0);
        for (int v = molecule.vertexBegin(); v != molecule.vertexEnd(); v = molecule.vertexNext(v))
        {
            int count = 0;
            const Vertex& vertex = molecule.getVertex(v);
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            {
                if (!isSaltMetal(molecule.getAtomNumber(vertex.neiVertex(i))))
                    continue;
                const int order = molecule.getBondOrder(vertex.neiEdge(i));
                // Aromatic bonds (4) and undetermined query bonds (-1) add nothing.
                if (order >= 1 && order <= 3)
                    count += order;
            }
            const int charge = molecule.getAtomCharge(v);
            // Both signs count alike. An oxygen bound to sodium by a single bond gets 1, and so
            // does an oxygen with charge -1 and no metal neighbour.
            if (charge != CHARGE_UNKNOWN)
                count += std::abs(charge);
            out[v] = count;
        }
    }

    int TautomerSearchContext::queryHydrogens(int atom)
    {
        const int h = query.getAtomTotalH(atom);
        // Without hyd the array is read unchecked, so it must cover the atom; queryEquivalents, by
        // contrast, answers 0 past its end.
        return hyd ? h : h + queryExtraH[atom];
    }

    int TautomerSearchContext::targetHydrogens(int atom)
    {
        const int h = target.getAtomTotalH(atom);
        return hyd ? h : h + targetExtraH[atom];
    }

    int TautomerSearchContext::queryEquivalents(int atom) const
    {
        if (hyd || atom >= queryExtraH.size())
            return 0;
        return queryExtraH[atom];
    }

    bool TautomerSearchContext::chainNeighbours(int a, int b) const
    {
        const int x = chainNumbers[a];
        const int y = chainNumbers[b];
        // Zero and negative numbers mean the atom is in no chain. Atoms numbered 3 and 4 are
        // neighbours; 3 and 5 are not.
        return x > 0 && y > 0 && std::abs(x - y) == 1;
    }

    void TautomerSearchContext::pollCancellation()
    {
        if (!_cancellation)
            return;
        // The counter is tested before it grows, so the handler is asked on the first call, then
        // on the 65th and the 129th.
        if (_pollCounter++ % POLL_INTERVAL == 0 && _cancellation->isCancelled())
            throw EmbeddingEnumerator::TimeoutException("%s", _cancellation->cancelledRequestMessage());
    }

    void TautomerSearchContext::setChainStep(int number, int queryAtom, int targetAtom, int queryBond,
                                             int targetBond, int order)
    {
        // The five arrays grow together, so the size of one speaks for the rest. Entries above
        // number are not cleared here and may still hold steps of an earlier, longer chain.
        if (stepQueryBond.size() <= number)
        {
            const int size = number + 1;
            stepQueryBond.expandFill(size, -1);
            stepTargetBond.expandFill(size, -1);
            stepTargetBondOrder.expandFill(size, 0);
            stepQueryAtom.expandFill(size, -1);
            stepTargetAtom.expandFill(size, -1);
        }
        stepQueryAtom[number] = queryAtom;
        stepTargetAtom[number] = targetAtom;
        stepQueryBond[number] = queryBond;
        stepTargetBond[number] = targetBond;
        stepTargetBondOrder[number] = order;
    }
}
