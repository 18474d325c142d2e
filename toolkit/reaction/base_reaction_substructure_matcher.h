// BaseReactionSubstructureMatcher: embeds a query reaction into a target reaction, each query
// molecule into its own target molecule of the same side, with atom-to-atom map numbers
// telling the same story on both sides. The search is a stack of molecule-pair levels, each
// with its own embedding enumerator, walked by a loop that backtracks across molecules.
// Atom and bond tests come from hooks: ReactionSubstructureMatcher installs the query-tree
// tests, ReactionExactMatcher the exact ones.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "base/array.h"
#include "base/exception.h"
#include "base/non_copyable.h"
#include "molecule/aromaticity_options.h"

namespace velmor
{
    class AromaticityMatcher;
    class BaseMolecule;
    class BaseReaction;
    class EmbeddingEnumerator;
    class Graph;
    class Reaction;
    class ReactionAtomNeighbourhoodCounters;

    class BaseReactionSubstructureMatcher : public NonCopyable
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "reaction substructure matcher: ");

        // Molecules are passed by index into their reaction.
        using AtomMatchHook = bool (*)(BaseReaction& query, Reaction& target, int queryMolecule, int queryAtom,
                                       int targetMolecule, int targetAtom, void* context);
        using BondMatchHook = bool (*)(BaseReaction& query, Reaction& target, int queryMolecule, int queryBond,
                                       int targetMolecule, int targetBond, AromaticityMatcher* aromaticityMatcher,
                                       void* context);
        using RemoveAtomHook = void (*)(BaseMolecule& molecule, int atom, AromaticityMatcher* aromaticityMatcher);
        using AddBondHook = void (*)(BaseMolecule& query, BaseMolecule& target, int queryBond, int targetBond,
                                     AromaticityMatcher* aromaticityMatcher);
        using PrepareHook = bool (*)(BaseReaction& query, Reaction& target, void* context);
        using PrepareEeHook = bool (*)(EmbeddingEnumerator& enumerator, BaseMolecule& query, BaseMolecule& target,
                                       void* context);

        explicit BaseReactionSubstructureMatcher(Reaction& target);
        BaseReactionSubstructureMatcher(BaseReactionSubstructureMatcher&& other) noexcept;
        ~BaseReactionSubstructureMatcher();

        void setQuery(BaseReaction& query);
        void setNeiCounters(const ReactionAtomNeighbourhoodCounters* query,
                            const ReactionAtomNeighbourhoodCounters* target);

        bool find();

        // Meaningful after a successful find.
        const int* getQueryMoleculeMapping(int queryMolecule);
        int getTargetMoleculeIndex(int queryMolecule);

        bool highlight_match = false;
        bool aromaticity_matcher_enabled = true;
        AromaticityOptions aromaticity_options;

        // A null test hook accepts, a null notification hook does nothing.
        AtomMatchHook atom_match_hook = nullptr;
        BondMatchHook bond_match_hook = nullptr;
        RemoveAtomHook remove_atom_hook = nullptr;
        AddBondHook add_bond_hook = nullptr;
        PrepareHook prepare_hook = nullptr;
        PrepareEeHook prepare_ee_hook = nullptr;
        void* hook_context = nullptr;

        bool check_stereo = true;

    protected:
        // Results of a level's advance: 0, 1 and 2 are the mode of the level to push.
        enum
        {
            FIRST_SIDE = 0,
            ANCHORED_SECOND_SIDE = 1,
            SECOND_SIDE = 2,
            NEXT_RETRY = 3,
            NEXT_EXHAUSTED = 4,
            NEXT_COMPLETE = 5
        };

        // One level of the search stack: the embedding of one query molecule into one target
        // molecule, plus the pair it took over from the level below and registered.
        class MoleculePairState
        {
        public:
            explicit MoleculePairState(BaseReactionSubstructureMatcher& owner);
            ~MoleculePairState();

            int advance();
            bool takeOverPair(int queryMolecule, int targetMolecule, const Array<int>& queryAtomMap,
                              const Array<int>& targetAtomMap, bool registerPairs);
            void rollback();

            bool check_stereo = true;
            int queryMolecule = -1;
            int targetMolecule = -1;
            // Query atom -> target atom and back, negative for unmapped atoms.
            Array<int> queryAtomMap;
            Array<int> targetAtomMap;
            BaseReactionSubstructureMatcher* owner;
            std::unique_ptr<AromaticityMatcher> aromaticityMatcher;
            std::unique_ptr<EmbeddingEnumerator> enumerator;
            int mode = FIRST_SIDE;
            int takenQueryMolecule = -1;
            int takenTargetMolecule = -1;
            // Query map numbers this level added to the first-side pairs.
            Array<int> registeredNumbers;

        private:
            int _searchNextPair();
            bool _createEnumerator(int queryMolecule, int targetMolecule);
            // The first query atom that the map sends somewhere, with both map numbers
            // (-1 and zeros when none is mapped).
            int _firstMappedAtom(int queryMolecule, int targetMolecule, const Array<int>& map, int& queryNumber,
                                 int& targetNumber);

            static bool _matchVertex(Graph& subgraph, Graph& supergraph, const int* subgraphMap, int subVertex,
                                     int superVertex, void* context);
            static bool _matchEdge(Graph& subgraph, Graph& supergraph, int subEdge, int superEdge, void* context);
            static void _removeVertex(Graph& subgraph, int subVertex, void* context);
            static void _addEdge(Graph& subgraph, Graph& supergraph, int subEdge, int superEdge, void* context);
            static int _embedding(Graph& subgraph, Graph& supergraph, int* subgraphMap, int* supergraphMap,
                                  void* context);
        };

        virtual bool _checkAAM();
        void _initMap(BaseReaction& reaction, int side, std::map<int, int>& map);
        void _highlight();

        // Index of the level within _levels.
        int _levelIndex(const MoleculePairState& level) const;

        Reaction& _target;
        std::vector<std::unique_ptr<MoleculePairState>> _levels;
        // Map number -> molecule of the second side; a number seen k > 1 times maps to 1 - k.
        std::map<int, int> _second_side_query_aam;
        std::map<int, int> _second_side_target_aam;
        Array<int> _query_molecule_match;
        Array<int> _target_molecule_match;
        // Query map number -> the target map number a first-side embedding paired it with.
        std::map<int, int> _first_side_aam_pairs;
        int _first_side = 0;
        int _second_side = 0;
        BaseReaction* _query = nullptr;
        const ReactionAtomNeighbourhoodCounters* _query_counters = nullptr;
        const ReactionAtomNeighbourhoodCounters* _target_counters = nullptr;
    };
}
