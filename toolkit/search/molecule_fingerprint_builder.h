// MoleculeFingerprintBuilder: computes the fingerprint of a molecule or query molecule
// (ext, ord, sim, tau and any parts) that the cartridge stores for every record and
// builds for every query to screen with. The bytes are an index format: the same
// molecule, parameters and switches always give the same bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/array.h"
#include "base/exception.h"
#include "search/molecule_fingerprint_bits.h"
#include "search/molecule_fingerprint_fragment_hash.h"
#include "search/molecule_fingerprint_ord_counts.h"
#include "search/molecule_fingerprint_parameters.h"
#include "search/molecule_fingerprint_tree_enumerator.h"

namespace velmor
{
    class BaseMolecule;
    class CancellationHandler;
    class Filter;
    class Graph;
    class TautomerSuperStructure;

    class MoleculeFingerprintBuilder
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "fingerprint builder: ");

        // Both must stay alive and unchanged until process() returns.
        MoleculeFingerprintBuilder(BaseMolecule& mol, const MoleculeFingerprintParameters& parameters);
        ~MoleculeFingerprintBuilder();

        MoleculeFingerprintBuilder(const MoleculeFingerprintBuilder&) = delete;
        MoleculeFingerprintBuilder& operator=(const MoleculeFingerprintBuilder&) = delete;

        // One call per builder.
        void process();

        // Sets query, then the switches that the word names (case ignored); never clears one.
        void parseFingerprintType(const char* type, bool query);

        static SimilarityType parseSimilarityType(const char* word);
        // Null for a value outside the enumeration.
        static const char* printSimilarityType(SimilarityType type);
        // The Morgan iterations of the ECFP and FCFP kinds, else -1.
        static int getSimilarityTypeOrder(SimilarityType type);

        // Sets the CHEM similarity bits of a molecule into a sim part of simBytes bytes.
        // They are made from the pKa model's atom descriptors, which live in a later area
        // that installs the calculator here; until then CHEM similarity is refused.
        using ChemBitsCalculator = void (*)(BaseMolecule& mol, unsigned char* sim, int simBytes);
        static void setChemBitsCalculator(ChemBitsCalculator calculator);

        // Valid after process(), while the builder lives.
        const unsigned char* get() const;
        const unsigned char* getOrd() const;
        const unsigned char* getSim() const;
        const unsigned char* getTau() const;
        const unsigned char* getAny() const;
        int countBits_Sim() const;

        bool query = false;
        bool skip_ord = false;
        bool skip_sim = false;
        bool skip_tau = false;
        bool skip_ext = false;
        bool skip_ext_charge = false;
        bool skip_any_atoms = false;
        bool skip_any_bonds = false;
        bool skip_any_atoms_bonds = false;

        // Called for every fragment variant that sets bits, with (molecule, vertices, edges,
        // atom codes used, bond codes used, hash).
        std::function<void(BaseMolecule&, const Array<int>&, const Array<int>&, bool, bool, unsigned)> cb_fragment;

    protected:
        // Bits of the mask word: the kinds of bits a fragment's variants have set.
        enum
        {
            MASK_SIM = 1,
            MASK_ORD = 2,
            MASK_ANY = 4,
            MASK_TAU = 8
        };

        void _makeFingerprint(BaseMolecule& mol);
        void _makeFingerprint_calcOrdSim(BaseMolecule& graph);
        void _makeFingerprint_calcChem(BaseMolecule& mol);
        void _initHashCalculations(BaseMolecule& graph);
        void _handleSubgraph(Graph& graph, const Array<int>& vertices, const Array<int>& edges);
        static void _handleTree(Graph& graph, const Array<int>& vertices, const Array<int>& edges, void* context);
        static bool _handleCycle(Graph& graph, const Array<int>& vertices, const Array<int>& edges, void* context);
        static int _maximalSubgraphCriteriaValue(Graph& graph, const Array<int>& vertices, const Array<int>& edges,
                                                 void* context);
        // Loads the fragment into the fragment hash and hashes it.
        unsigned _canonicalizeFragment(BaseMolecule& mol, const Array<int>& vertices, const Array<int>& edges,
                                       bool useAtoms, bool useBonds, int* differentCount);
        // Uses the hashes of the fragment that _handleSubgraph computed.
        void _canonicalizeFragmentAndSetBits(BaseMolecule& mol, const Array<int>& vertices, const Array<int>& edges,
                                             bool useAtoms, bool useBonds, int subgraphType, int& mask);
        // The four code variants of `times` alike fragments, from their hashes and
        // distinct-code counts per variant; the lists are given only for the fragment observer.
        void _setFragmentVariantBits(const unsigned hash[4], const int different[4], int nv, int ne, int subgraphType,
                                     bool atomsDefinite, bool bondsDefinite, bool charged, int times,
                                     const Array<int>* vertices, const Array<int>* edges);
        void _setVariantBits(int variant, unsigned hash, int different, int nv, int ne, int subgraphType, bool charged,
                             int times, const Array<int>* vertices, const Array<int>* edges, int& mask);
        // The kinds of bits (MASK_*) that a variant of a fragment of the type sets, before
        // the size rule of the sim bits.
        void _initVariantKinds();
        // _setFragmentVariantBits for a tree of a plain molecule: no fragment observer and
        // no masks, since every variant sets all its kinds.
        void _setMoleculeTreeBits(const MoleculeFingerprintTreeEnumerator::Fragment* fragments, int count);
        static void _handleTrees(void* context, const MoleculeFingerprintTreeEnumerator::Fragment* fragments,
                                 int count);
        // The sizes of the deferred tree seeds' lists (below).
        static constexpr int DEFERRED_TREES = 128;
        static constexpr int DEFERRED_COUNTS = 6;
        // Walks the seeds that _setMoleculeTreeBits put off, counts[walk][bit count] of each.
        void _walkDeferredSeeds(const int counts[2][DEFERRED_COUNTS]);
        void _addOrdHashBits(unsigned hash, int bitsCount, int times = 1);
        // The ord part from the tally of ord fragments.
        void _setOrdBits();
        // Sets the idempotent fragment bits of the sim, any and tau parts: a seed and count
        // set recently in the same part (kind 0 sim, 1 any, 2 tau) are skipped, since many
        // fragments of a record share a hash in their anonymous variants.
        void _setFragmentBits(int kind, unsigned seed, unsigned char* part, int bytes, int count)
        {
            const uint64_t key = (static_cast<uint64_t>(seed) << 8) | static_cast<uint64_t>(count);
            uint64_t& slot = _recent_seeds[kind][_recentSlot(seed)];
            if (slot == key)
                return;
            slot = key;
            MoleculeFingerprintBits::setWordBits(seed, part, bytes, count);
        }
        // The slot of a seed in the recent-seeds table: the top bits of one multiply.
        static unsigned _recentSlot(unsigned seed)
        {
            return (seed * 0x9E3779B1u) >> (32 - RECENT_SEED_BITS);
        }
        void _calcExtraBits(BaseMolecule& mol);

        bool _atomsDefinite(const Array<int>& vertices) const;
        bool _bondsDefinite(const Array<int>& edges) const;

        unsigned char* _ord()
        {
            return _total_fingerprint.ptr() + _parameters.ordOffset();
        }
        unsigned char* _sim()
        {
            return _total_fingerprint.ptr() + _parameters.simOffset();
        }
        unsigned char* _tau()
        {
            return _total_fingerprint.ptr() + _parameters.tauOffset();
        }
        unsigned char* _any()
        {
            return _total_fingerprint.ptr() + _parameters.anyOffset();
        }

    private:
        BaseMolecule& _mol;
        const MoleculeFingerprintParameters& _parameters;
        std::shared_ptr<CancellationHandler> _cancellation;

        std::unique_ptr<TautomerSuperStructure> _tau_super_structure;
        // Whether the super-structure has candidate bonds (else every fragment is of type 2).
        bool _tau_bonds_added = false;
        // Hashes the current fragment in each code variant (the subgraph hash's arithmetic).
        MoleculeFingerprintFragmentHash _fragment_hash;
        // The current fragment's hashes and distinct-code counts, per variant.
        unsigned _variant_hash[4] = {0, 0, 0, 0};
        int _variant_different[4] = {0, 0, 0, 0};
        // The graph being enumerated (the molecule or its super-structure).
        BaseMolecule* _graph = nullptr;
        // Per variant and subgraph type: the MASK_* kinds of bits it may set.
        int _variant_kinds[4][3] = {};

        Array<unsigned char> _total_fingerprint;

        // Codes switched off in a variant read as 0 inside the fragment hash.
        Array<int> _atom_code_table;
        Array<int> _atom_charge_table;
        Array<int> _bond_code_table;
        // Per atom and bond: whether its kind is fixed (the definite tests of a fragment).
        Array<char> _atom_definite;
        // Per atom: 1 for the hydrogens, which the fragments leave out (the filter's marks).
        Array<int> _atom_hidden;
        Array<char> _bond_definite;
        // Per bond: a candidate bond of the super-structure (empty without one).
        Array<char> _added_bond_table;
        bool _all_atoms_definite = true;
        bool _all_bonds_definite = true;

        // Per kind of idempotent fragment bits: seed << 8 | count last set in each slot
        // (0: none; counts are never 0). Kind 3 is the any bits of a count together with the
        // tau bits of the same seed, which the tree variants without bond codes set as one.
        static constexpr int RECENT_SEED_BITS = 8;
        static constexpr int RECENT_SEEDS = 1 << RECENT_SEED_BITS;
        uint64_t _recent_seeds[4][RECENT_SEEDS]; // cleared by process()

        // The tree seeds whose bits _setMoleculeTreeBits sets after a batch of at most
        // DEFERRED_TREES trees, by walk (0: any with tau, 1: any alone) and bit count (1, 2
        // or 5; the other rows stay unused, and untouched). A tree adds at most three seeds
        // to one list. Written before read: never cleared.
        unsigned _deferred_seeds[2][DEFERRED_COUNTS][3 * DEFERRED_TREES];

        // (fragment hash, bit count) -> number of fragments.
        MoleculeFingerprintOrdCounts _ordhash_counts;
    };
}
