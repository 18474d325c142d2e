// MoleculeSubstructureMatcher: finds a query molecule in a target molecule and delivers the
// atom mapping of each occurrence. The engine of substructure and SMARTS search and of
// recursive SMARTS; its static atom and bond tests serve the exact, tautomer and reaction
// matchers too.
#pragma once

#include <memory>

#include "base/array.h"
#include "base/exception.h"
#include "base/non_copyable.h"
#include "base/ptr_array.h"
#include "base/red_black_string_map.h"
#include "molecule/aromaticity_options.h"
#include "search/query_molecule.h"

namespace velmor
{
    class AromaticityMatcher;
    class BaseMolecule;
    class CancellationHandler;
    class EmbeddingEnumerator;
    class Graph;
    class GraphEmbeddingsStorage;
    class GraphVertexEquivalence;
    class Molecule3dConstraintsChecker;
    class MoleculeAtomNeighbourhoodCounters;
    class MoleculePiSystemsMatcher;
    struct Vec3f;

    class MoleculeSubstructureMatcher : public NonCopyable
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "molecule substructure matcher: ");

        using FragmentMatchCache = PtrArray<RedBlackStringMap<int, 1>>;
        using EmbeddingCallback = bool (*)(Graph& query, Graph& target, int* queryMapping, int* targetMapping,
                                           void* context);

        // Each nested fragment leaf (recursive SMARTS) runs a search of its own on the native
        // stack; deeper nesting is refused instead of exhausting it.
        static constexpr int MAX_FRAGMENT_DEPTH = 40;
        // Every R-site handled on one search path nests a further search on the native
        // stack; fragments that bring R-sites of their own could go on without end.
        static constexpr int MAX_RGROUP_DEPTH = 64;

        explicit MoleculeSubstructureMatcher(BaseMolecule& target);
        ~MoleculeSubstructureMatcher();

        // ---- options: set them before setQuery and find
        bool keepFirstQueryAtom;
        bool useAromaticityMatcher;
        bool usePiSystemsMatcher;
        GraphVertexEquivalence* vertexEquivalence;
        AromaticityOptions aromaticityOptions;
        FragmentMatchCache* fragmentMatchCache;
        bool highlight;
        // With highlight: the embedding that find stops at is highlighted only when
        // highlightFoundEmbedding asks, where the search leaves it as it was found (no
        // R-groups, no unfolded target hydrogens, no callback, the first embedding only), so
        // that a target nobody shows costs nothing. Every other search highlights as it finds.
        bool deferHighlight;
        bool disableUnfoldingTargetHydrogens;
        bool disableFoldingQueryHydrogens;
        bool restoreUnfoldedHydrogens;
        // 0 none, 1 affine, 2 conformation
        int match3d;
        float rmsThreshold;
        bool findAllEmbeddings;
        bool findUniqueEmbeddings;
        bool findUniqueByEdges;
        bool saveForIteration;
        EmbeddingCallback embeddingCallback;
        void* callbackContext;

        // Pruning by counts happens only when both are set.
        void setNeiCounters(const MoleculeAtomNeighbourhoodCounters* queryCounters,
                            const MoleculeAtomNeighbourhoodCounters* targetCounters);
        void setQuery(QueryMolecule& query);
        QueryMolecule& getQuery();
        // The target given to the constructor has been built anew in place (the next stored
        // candidate read into it): the query stays set up, and the next find searches the
        // target as it is now, as a matcher made for it would. The search state of the last
        // find and every fix and ignore go.
        void targetChanged();

        bool find();
        // Highlights, once, the embedding whose highlighting the last find deferred.
        void highlightFoundEmbedding();
        // Continues the search of the last find; before any find it is find.
        bool findNext();

        // These act on the enumerator that setQuery built.
        bool fix(int queryAtom, int targetAtom);
        void ignoreQueryAtom(int atom);
        void ignoreTargetAtom(int atom);

        const int* getQueryMapping();
        const int* getTargetMapping();

        // Null before the first find.
        const GraphEmbeddingsStorage* getEmbeddingsStorage() const;

        // ---- static services
        static bool needCoords(int match3d, QueryMolecule& query);
        static bool shouldUnfoldTargetHydrogens(QueryMolecule& query, bool disableFoldingQueryHydrogens);
        static void markIgnoredHydrogens(BaseMolecule& molecule, int* marks, int keepValue, int ignoreValue);
        static void markIgnoredQueryHydrogens(QueryMolecule& query, int* marks, int keepValue, int ignoreValue);
        static void makeTransposition(BaseMolecule& molecule, Array<int>& order);

        static bool matchQueryAtom(QueryMolecule::Atom* tree, BaseMolecule& target, int targetAtom,
                                   FragmentMatchCache* fragmentMatchCache, unsigned int flags);
        static bool matchQueryBond(QueryMolecule::Bond* tree, BaseMolecule& target, int queryBond, int targetBond,
                                   const AromaticityMatcher* aromaticityMatcher, unsigned int flags);

        static void getAtomPos(Graph& graph, int atom, Vec3f& position);
        static void removeAtom(Graph& query, int queryAtom, AromaticityMatcher* aromaticityMatcher);
        static void addBond(Graph& query, Graph& target, int queryBond, int targetBond,
                            AromaticityMatcher* aromaticityMatcher);

    protected:
        static bool _matchAtoms(Graph& query, Graph& target, const int* coreSub, int subIdx, int superIdx,
                                void* context);
        static bool _matchBonds(Graph& query, Graph& target, int subIdx, int superIdx, void* context);
        static void _removeAtom(Graph& query, int subIdx, void* context);
        static void _addBond(Graph& query, Graph& target, int subIdx, int superIdx, void* context);
        static int _embedding(Graph& query, Graph& target, int* coreSub, int* coreSuper, void* context);

        int _embedding_common(int* coreSub, int* coreSuper);

        // The search state of a query with R-groups: a working copy of the query that grows
        // and shrinks as fragments are attached at its R-sites and taken off again.
        struct MarkushContext
        {
            explicit MarkushContext(QueryMolecule& source);

            QueryMolecule query;
            // Per working-query atom slot: -1 for the caller's atoms, else the depth at which
            // the fragment that brought the atom was attached.
            Array<int> queryMarking;
            // Below depth: the R-group number attached per handled site (-1 left empty);
            // from depth up: R-site atoms still to handle.
            Array<int> sites;
            int depth;
        };

        int _embedding_markush(int* coreSub, int* coreSuper);
        bool _attachRGroupAndContinue(int* coreSub, int* coreSuper, QueryMolecule* fragment, bool twoAttachmentPoints,
                                      int firstAttachment, int secondAttachment, int rgroup, bool restH);
        bool _checkRGroupConditions();
        void _wireEnumerator(EmbeddingEnumerator& enumerator);
        // The setQuery steps after the working query is chosen; given is the caller's query.
        void _setWorkingQuery(QueryMolecule& given);
        // The enumerator over the target as it is, given the working query.
        void _startEnumerator();
        void _ignoreQueryAtoms();
        void _createEmbeddingsStorage();
        void _unfoldTargetHydrogens();
        void _removeUnfoldedHydrogens();

        static bool _shouldUnfoldTargetHydrogens(QueryMolecule& query, bool isFragment, bool disableFolding);
        static bool _shouldUnfoldTargetHydrogens_A(QueryMolecule::Atom* tree, bool isFragment, bool disableFolding);
        // The per-atom rule of _shouldUnfoldTargetHydrogens, R-sites not yet excluded.
        static bool _atomNeedsTargetHydrogens(QueryMolecule& query, int atom, bool isFragment, bool disableFolding);
        static bool _isSingleBond(Graph& graph, int bond);
        // No checking 3D constraints and no stereocentres: equivalent atoms may be skipped.
        static bool _canUseEquivalenceHeuristic(QueryMolecule& query);
        bool _matchAffine(QueryMolecule& query, const int* coreSub, int q, int t);
        bool _matchConformation(QueryMolecule& query, const int* coreSub);

        // The atom test with the fragment nesting depth of the search that asks.
        static bool _matchQueryAtom(QueryMolecule::Atom* tree, BaseMolecule& target, int targetAtom,
                                    FragmentMatchCache* fragmentMatchCache, unsigned int flags, int fragmentDepth);
        static bool _matchFragment(QueryMolecule::Atom* leaf, BaseMolecule& target, int targetAtom,
                                   FragmentMatchCache* fragmentMatchCache, int fragmentDepth);

        // Keys of the SMARTS atom order (makeTransposition); negative puts a first.
        static int _compare(int a, int b, BaseMolecule& molecule);
        static int _compare_frequency_base(BaseMolecule& molecule, int a, int b);
        static int _compare_in_loop(BaseMolecule& molecule, int a, int b);
        static int _compare_frequency_asc(BaseMolecule& molecule, int a, int b);
        static int _compare_degree_asc(BaseMolecule& molecule, int a, int b);

        BaseMolecule& _target;
        QueryMolecule* _query;
        // The caller's query of the last setQuery (the working query of an R-group search is
        // a copy of it).
        QueryMolecule* _givenQuery;
        const MoleculeAtomNeighbourhoodCounters* _queryNeiCounters;
        const MoleculeAtomNeighbourhoodCounters* _targetNeiCounters;
        std::unique_ptr<EmbeddingEnumerator> _ee;
        std::unique_ptr<MarkushContext> _markush;
        std::shared_ptr<CancellationHandler> _cancellation;
        std::unique_ptr<GraphEmbeddingsStorage> _embeddingsStorage;
        // Null while the query has no checking 3D constraints (the check would pass anyway).
        std::unique_ptr<Molecule3dConstraintsChecker> _3dConstraintsChecker;
        std::unique_ptr<AromaticityMatcher> _aromaticityMatcher;
        std::unique_ptr<MoleculePiSystemsMatcher> _piSystemsMatcher;
        bool _hUnfolded;
        // The working query needs the aromaticity matcher (if useAromaticityMatcher).
        bool _aromaticityNecessary = false;
        bool _targetIsQuery;
        // find has started the enumerator's search since the last setQuery.
        bool _searchStarted;
        // The running find defers the highlighting; the last one found an embedding (its
        // query mapping kept) that is not highlighted yet.
        bool _deferringHighlight = false;
        bool _highlightDeferred = false;
        Array<int> _deferredMapping;
        // Fragment leaves nested around this search (0 for a caller's search).
        int _fragmentDepth;
        Array<int> _usedBy3dConstraints;
        Array<int> _unfoldedHydrogenMarkers;
        // Per target atom: hydrogens that empty rest-H R-sites have claimed.
        Array<int> _usedRestHydrogens;
        // Query atoms of positive SMARTS component groups, the ones _matchAtoms compares.
        Array<int> _groupedQueryAtoms;
        Array<int> _ignoredMarks;
        // Working-query atoms the enumerator leaves out: folded hydrogens and R-sites.
        Array<int> _ignoredQueryAtoms;
        Array<int> _affineMapping;
        Array<int> _componentMapping;
    };
}
