// TautomerSearchContext: what one tautomer search shares between its levels and chain
// searchers: the molecules and their components, the options, the current atom
// correspondence, the chain numbering of target atoms, the chain-step stack of the
// substructure chain checker, and the Kekule matcher that decides whether an aromatic
// target bond may be read as single or double.
#pragma once

#include <memory>

#include "base/array.h"
#include "base/ptr_array.h"
#include "molecule/aromaticity_options.h"
#include "molecule/dearomatizations_storage.h"
#include "search/molecule_tautomer_rule.h"

namespace velmor
{
    class BaseMolecule;
    class CancellationHandler;
    class DearomatizationMatcher;
    class Dearomatizer;
    class GraphDecomposer;

    class TautomerSearchContext
    {
    public:
        using RuleCheck = bool (*)(TautomerSearchContext& context, int startQ, int startT, int endQ, int endT);

        // Chain steps nest on the native stack (a chain step, a closed chain or a chain
        // start each add a level); deeper searches are cut off there and count as failed.
        static constexpr int MAX_NESTING = 200;

        TautomerSearchContext(BaseMolecule& query, BaseMolecule& target, GraphDecomposer& queryDecomposer,
                              GraphDecomposer& targetDecomposer, const PtrArray<TautomerRule>& rules,
                              const AromaticityOptions& options);
        virtual ~TautomerSearchContext();

        TautomerSearchContext(const TautomerSearchContext&) = delete;
        TautomerSearchContext& operator=(const TautomerSearchContext&) = delete;

        // Total hydrogens plus hydrogen equivalents (unless HYD).
        int queryHydrogens(int atom);
        int targetHydrogens(int atom);
        // Equivalents of the query atom as the chain tests subtract them (0 with HYD).
        int queryEquivalents(int atom) const;

        // Whether two target atoms are neighbours in one chain.
        bool chainNeighbours(int a, int b) const;

        // Throws the enumerator's time-out exception once the thread's handler says so.
        void pollCancellation();

        // The chain-step stack grows on demand.
        void setChainStep(int number, int queryAtom, int targetAtom, int queryBond, int targetBond, int order);

        BaseMolecule& query;
        BaseMolecule& target;
        GraphDecomposer& queryDecomposer;
        GraphDecomposer& targetDecomposer;
        Array<int> queryExtraH;
        Array<int> targetExtraH;
        const PtrArray<TautomerRule>& rules;
        bool hyd;
        bool ringChain;
        int ruleMask;
        TautomerMethod method;
        bool substructure;
        bool inner;
        RuleCheck ruleCheck;
        int maxChains;
        AromaticityOptions aromaticityOptions;
        DearomatizationsStorage dearomatizations;
        Array<int> core1;
        Array<int> core2;
        int initialQueryAtoms;
        Array<int> chainNumbers;
        Array<int> stepQueryBond;
        Array<int> stepTargetBond;
        Array<int> stepTargetBondOrder;
        Array<int> stepQueryAtom;
        Array<int> stepTargetAtom;
        // Two entries per target atom slot for the chain checker's embedding: the target
        // atoms joined to it by a bond whose order differs from the query's (-1 none).
        Array<int> differingPartners;
        // Per target atom slot: the group of differing bonds it belongs to (-1 none).
        Array<int> differingGroups;
        std::unique_ptr<Dearomatizer> dearomatizer;
        std::unique_ptr<DearomatizationMatcher> dearomatizationMatcher;
        // Levels of chain search now on the native stack.
        int nesting;

        // Hydrogen equivalents of every atom: bonds to alkali and alkaline-earth metals
        // and the size of a set charge.
        static void computeHydrogenEquivalents(BaseMolecule& molecule, Array<int>& out);

    private:
        std::shared_ptr<CancellationHandler> _cancellation;
        int _pollCounter;
    };
}
