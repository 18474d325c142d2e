// The fragment part of the fingerprint builder: enumeration of rings and trees, their
// hashes in the four atom/bond code variants, and the ord, sim, any and tau bits they set.

#include <cstring>
#include <type_traits>

#include "base/bit_array.h"
#include "base/cancellation_handler.h"
#include "graph/edge_subgraph_enumerator.h"
#include "graph/filter.h"
#include "graph/graph_cycle_enumerator.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule.h"
#include "search/molecule_fingerprint_builder.h"
#include "search/molecule_fingerprint_bits.h"
#include "search/query_molecule.h"
#include "search/tautomer_super_structure.h"

using namespace velmor;

namespace
{
    // Mixed into the hash of a fragment holding a charged atom for its second set of ord bits.
    constexpr unsigned CHARGED_FRAGMENT_SALT = 0x526E7E24u;

    // The ord and any bit count of a tree variant by atoms and distinct codes: 5 when
    // 2 nv > 3 different, else 2 up to 4 atoms and 1 above.
    struct TreeBitsTable
    {
        // Indexed by atom count, then by distinct codes. With 4 atoms, 2 codes give 8 > 6 and so 5
        // bits, while 3 codes give 8 > 9, which fails, and so 2 bits. With 6 atoms and 4 codes 12
        // > 12 fails too, and the entry is 1.
        unsigned rows[8][8];
        constexpr TreeBitsTable() : rows()
        {
            // Eight values on each axis cover whatever a 3-bit field can hold, so a lookup with
            // unpacked shape fields stays inside the table. Trees have at most 7 atoms.
            for (int nv = 0; nv < 8; nv++)
                for (int different = 0; different < 8; different++)
                    rows[nv][different] = 2 * nv > 3 * different ? 5 : (nv <= 4 ? 2 : 1);
        }
        // The deferred tree walks have lists for these counts only.
        constexpr bool onlyWalkedCounts() const
        {
            // Runs at compile time through the static_assert below. A new bit count needs an entry
            // here and a matching walk in _walkDeferredSeeds, or its seeds would be collected and
            // never turned into bits.
            for (int nv = 0; nv < 8; nv++)
                for (int different = 0; different < 8; different++)
                    if (rows[nv][different] != 1 && rows[nv][different] != 2 && rows[nv][different] != 5)
                        return false;
            return true;
        }
    };
    constexpr TreeBitsTable TREE_BITS;
    static_assert(TREE_BITS.onlyWalkedCounts(), "a tree bit count without a deferred walk");
}

// Fills the tables, then sends rings and trees through the same bit rules. Sim, any and tau bits
// are set while the fragments are enumerated; ord bits are only tallied, because their number
// depends on how often a hash occurs in the whole graph.
void MoleculeFingerprintBuilder::_makeFingerprint_calcOrdSim(BaseMolecule& graph)
{
    // Has to come first: it sizes and fills _atom_hidden, whose pointer the filter takes, and the
    // code tables that every fragment hash is built from.
    _initHashCalculations(graph);
    // Hydrogens take no part in the fragments.
    Filter filter(_atom_hidden.ptr(), Filter::EQ, 0);
    // Every fragment handler looks up its bit kinds in this table, so it must be filled before
    // either enumeration starts.
    _initVariantKinds();
    // Before the first ord fragment: only the variants of these switches add to the tally.
    if (!skip_ord && _parameters.ord_qwords > 0)
        _ordhash_counts.expect(graph.vertexCount());

    // When only sim bits can be set, larger fragments would add nothing: sim takes rings of up to
    // 6 atoms and trees of up to 5. A limit of 6 gives just that, as trees stop at maxSize - 1.
    // Otherwise rings go up to 8 atoms and trees up to 7.
    const bool onlySim = skip_ord && skip_tau && skip_any_atoms && skip_any_atoms_bonds && skip_any_bonds;
    const int maxSize = onlySim ? 6 : 8;

    GraphCycleEnumerator cycles(graph);
    cycles.vertex_filter = &filter;
    cycles.max_length = maxSize;
    cycles.cb_handle_cycle = _handleCycle;
    cycles.context = this;
    cycles.process();

    if (cb_fragment)
    {
        // The observer wants every fragment's atom and bond lists.
        EdgeSubgraphEnumerator trees(graph);
        trees.vertex_filter = &filter;
        // A single atom counts as a tree without bonds, so even a graph of one atom yields a
        // fragment.
        trees.min_vertices = 1;
        trees.max_vertices = maxSize - 1;
        trees.cb_subgraph = _handleTree;
        trees.cb_maximal_criteria_value = _maximalSubgraphCriteriaValue;
        trees.handle_maximal = false;
        trees.context = this;
        trees.process();
    }
    else
    {
        // The tables are bare pointers into member arrays, so none of these arrays may be resized
        // while the walk runs.
        MoleculeFingerprintTreeEnumerator::Tables tables;
        tables.atomCodes = _atom_code_table.ptr();
        tables.bondCodes = _bond_code_table.ptr();
        tables.charges = _atom_charge_table.ptr();
        tables.atomDefinite = _atom_definite.ptr();
        tables.bondDefinite = _bond_definite.ptr();
        // An empty table means that no tautomer bonds were added; the walk is told so by a null
        // pointer rather than by a table of zeros.
        tables.addedBonds = _added_bond_table.size() > 0 ? _added_bond_table.ptr() : nullptr;
        MoleculeFingerprintTreeEnumerator trees;
        // A false result is taken to mean a cancelled run. Ending with an exception keeps the
        // half-filled tally from reaching _setOrdBits.
        if (!trees.process(graph, filter, tables, maxSize - 1, _handleTrees, this, _cancellation.get()))
            throw Error("Fingerprint calculation has been cancelled: %s", _cancellation->cancelledRequestMessage());
    }

    // Last, since the bit count of a hash is final only when both rings and trees have been
    // tallied.
    if (_parameters.ord_qwords > 0)
        _setOrdBits();
}

namespace
{
    // The bits of COUNT states of every seed in one part.
    template <int COUNT>
    inline __attribute__((always_inline)) void walkSeeds(const unsigned* seeds, int n, unsigned char* part,
                                                         unsigned nbits)
    {
        // COUNT is a template argument, so each seed of a list takes the same fixed number of
        // steps.
        for (int i = 0; i < n; i++)
            MoleculeFingerprintBits::setWordBitsOf<COUNT>(seeds[i], part, nbits);
    }
}

// Turns the finished tally into ord bits. A hash gets its base bit count plus the whole part of
// the base 2 logarithm of its number of occurrences, with a ceiling of 8. Repeated fragments thus
// set more bits than single ones.
void MoleculeFingerprintBuilder::_setOrdBits()
{
    // In locals: the bit stores may alias any member.
    unsigned char* const ord = _ord();
    const unsigned nbits = 64u * static_cast<unsigned>(_parameters.ord_qwords);
    // By bit count, so that the walks of a group all take the same steps.
    _ordhash_counts.forEachGroup(
        [](unsigned /*hash*/, int bits, int fragments) {
            // bitLog2Dword inline: fragments >= 1.
            const int count = bits + (32 - __builtin_clz(static_cast<uint32_t>(fragments))) - 1;
            // With a base of 2, one occurrence gives 2 + 1 - 1 = 2 bits and five give 2 + 3 - 1 =
            // 4. With a base of 5, sixteen occurrences give 9, which is cut to 8. The result is a
            // group number from 0 to 7, one less than the bit count.
            return (count > 8 ? 8 : count) - 1;
        },
        [ord, nbits](int group, const unsigned* hashes, int n) {
            // Turns the run-time group back into a bit count and picks the walk compiled for it.
            switch (group + 1)
            {
            case 1:
                walkSeeds<1>(hashes, n, ord, nbits);
                break;
            case 2:
                walkSeeds<2>(hashes, n, ord, nbits);
                break;
            case 3:
                walkSeeds<3>(hashes, n, ord, nbits);
                break;
            case 4:
                walkSeeds<4>(hashes, n, ord, nbits);
                break;
            case 5:
                walkSeeds<5>(hashes, n, ord, nbits);
                break;
            case 6:
                walkSeeds<6>(hashes, n, ord, nbits);
                break;
            case 7:
                walkSeeds<7>(hashes, n, ord, nbits);
                break;
            // Group 7, the hashes whose count reached the ceiling of 8.
            default:
                walkSeeds<8>(hashes, n, ord, nbits);
                break;
            }
        });
    // The tally's slots are garbled now; process() clears it before a second run.
}

// Reads every atom and bond once into flat tables, so that fragments are hashed and classified
// without asking the graph again. Queries and molecules fill the same tables by different reads,
// and the code after this point does not need to know which one it was.
void MoleculeFingerprintBuilder::_initHashCalculations(BaseMolecule& graph)
{
    // Kept for the observer call in _setVariantBits, which has no graph argument of its own.
    _graph = &graph;

    const bool isQuery = graph.isQueryMolecule();
    // The super-structure's own bond reads apply only when it is the very graph being
    // fingerprinted; otherwise the pointer stays null and the stored orders are used.
    TautomerSuperStructure* superStructure = _tau_super_structure.get() == &graph ? _tau_super_structure.get() : nullptr;

    // One past the highest index, not the number of atoms: indices may have gaps, and the tables
    // are addressed by raw index.
    const int atoms = graph.vertexEnd();
    // Both flags start as true and are cleared by the first indefinite atom or bond. While they
    // hold, _atomsDefinite and _bondsDefinite answer without a loop.
    _all_atoms_definite = true;
    _all_bonds_definite = true;
    _atom_code_table.resize(atoms);
    _atom_charge_table.resize(atoms);
    _atom_definite.resize(atoms);
    _atom_hidden.resize(atoms);
    int* const codes = _atom_code_table.ptr();
    int* const charges = _atom_charge_table.ptr();
    char* const definite = _atom_definite.ptr();
    int* const hidden = _atom_hidden.ptr();
    // Unused indices are never part of a fragment.
    for (int a = 0; a < atoms; a++)
    {
        codes[a] = 0;
        charges[a] = 0;
        definite[a] = 1;
        hidden[a] = 0;
    }
    if (isQuery)
    {
        for (int a = graph.vertexBegin(); a != graph.vertexEnd(); a = graph.vertexNext(a))
        {
            codes[a] = graph.atomCode(a);
            const int charge = graph.getAtomCharge(a);
            // A charge of -100 is stored as 0, so such an atom does not make its fragment charged
            // and adds no salted ord bits.
            charges[a] = charge == -100 ? 0 : charge;
            definite[a] = graph.getAtomNumber(a) != -1;
            if (!definite[a])
                _all_atoms_definite = false;
            // An atom that merely may be hydrogen is hidden as well. Hydrogens of a molecule are
            // left out of its fragments, so a query fragment through such an atom could ask for
            // bits that a matching molecule never set.
            hidden[a] = graph.possibleAtomNumber(a, 1) ? 1 : 0;
        }
    }
    else
    {
        // Through the concrete class, whose atom reads are final and inline: the
        // super-structure overrides none of them. A molecule's atoms all have a number.
        Molecule& mol = graph.asMolecule();
        for (int a = mol.vertexBegin(); a != mol.vertexEnd(); a = mol.vertexNext(a))
        {
            const int number = mol.getAtomNumber(a);
            // atomCode() reads the labels of the three kinds of special atoms.
            codes[a] = number == Molecule::ELEM_PSEUDO || number == Molecule::ELEM_RSITE ||
                               number == Molecule::ELEM_TEMPLATE
                           ? mol.atomCode(a)
                           : number;
            const int charge = mol.getAtomCharge(a);
            charges[a] = charge == -100 ? 0 : charge;
            definite[a] = number != -1;
            if (number == -1)
                _all_atoms_definite = false;
            // In a molecule the number decides alone: 1 is hidden, and anything else takes part.
            hidden[a] = number == 1 ? 1 : 0;
        }
    }

    const int bonds = graph.edgeEnd();
    _bond_code_table.resize(bonds);
    _bond_definite.resize(bonds);
    int* const bondCodes = _bond_code_table.ptr();
    char* const bondDefinite = _bond_definite.ptr();
    for (int b = 0; b < bonds; b++)
    {
        bondCodes[b] = 0;
        bondDefinite[b] = 1;
    }
    if (isQuery)
    {
        QueryMolecule& query = graph.asQueryMolecule();
        for (int b = graph.edgeBegin(); b != graph.edgeEnd(); b = graph.edgeNext(b))
        {
            const int order = graph.getBondOrder(b);
            bondCodes[b] = graph.bondCode(b);
            // A bond with an order is still indefinite if it can also be aromatic. Order 1 on a
            // bond that can be aromatic is not known, while order 4 is, and order -1 never is.
            const bool known = order != -1 && !(query.aromaticity.canBeAromatic(b) && order != 4);
            bondDefinite[b] = known;
            if (!known)
                _all_bonds_definite = false;
        }
    }
    else
    {
        // The bond code of a molecule is its order; only the super-structure's candidate
        // bonds read otherwise than the stored order.
        Molecule& mol = graph.asMolecule();
        for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
        {
            // The qualified call reads the stored order directly, without virtual dispatch. The
            // super-structure has to be asked through its own method, because its candidate bonds
            // answer differently.
            const int order = superStructure != nullptr ? superStructure->getBondOrder(b) : mol.Molecule::getBondOrder(b);
            bondCodes[b] = order;
            // A bond without an order keeps every fragment that contains it out of the fully coded
            // variant, and so out of the sim and ord bits.
            bondDefinite[b] = order != -1;
            if (order == -1)
                _all_bonds_definite = false;
        }
    }
    // Emptied on every run, as its size is the signal for added bonds; a table left from an
    // earlier graph would be handed to the tree walk.
    _added_bond_table.clear();
    if (superStructure != nullptr && _tau_bonds_added)
    {
        _added_bond_table.expandFill(bonds, 0);
        for (int b = graph.edgeBegin(); b != graph.edgeEnd(); b = graph.edgeNext(b))
            _added_bond_table[b] = superStructure->isZeroedBond(b) ? 1 : 0;
    }

    // Comes after the loops above because the hashes are built from these two code tables.
    _fragment_hash.init(graph, _atom_code_table, _bond_code_table);
}

void MoleculeFingerprintBuilder::_handleTree(Graph& graph, const Array<int>& vertices, const Array<int>& edges, void* context)
{
    static_cast<MoleculeFingerprintBuilder*>(context)->_handleSubgraph(graph, vertices, edges);
}

// Returns true for every ring. A cancelled run leaves through the exception thrown in
// _handleSubgraph, not through this value.
bool MoleculeFingerprintBuilder::_handleCycle(Graph& graph, const Array<int>& vertices, const Array<int>& edges, void* context)
{
    static_cast<MoleculeFingerprintBuilder*>(context)->_handleSubgraph(graph, vertices, edges);
    return true;
}

// Sums up what is unknown in a fragment: 1 for an indefinite atom, 2 for an indefinite bond, 3 for
// both and 0 when all is definite. These are the same two properties that decide which variants a
// query fragment may use.
int MoleculeFingerprintBuilder::_maximalSubgraphCriteriaValue(Graph& /*graph*/, const Array<int>& vertices,
                                                             const Array<int>& edges, void* context)
{
    auto* self = static_cast<MoleculeFingerprintBuilder*>(context);
    int value = 0;
    if (!self->_atomsDefinite(vertices))
        value |= 1;
    if (!self->_bondsDefinite(edges))
        value |= 2;
    return value;
}

bool MoleculeFingerprintBuilder::_atomsDefinite(const Array<int>& vertices) const
{
    if (_all_atoms_definite)
        return true;
    for (int i = 0; i < vertices.size(); i++)
        if (!_atom_definite[vertices[i]])
            return false;
    return true;
}

// A single atom has an empty bond list and therefore counts as definite.
bool MoleculeFingerprintBuilder::_bondsDefinite(const Array<int>& edges) const
{
    if (_all_bonds_definite)
        return true;
    for (int i = 0; i < edges.size(); i++)
        if (!_bond_definite[edges[i]])
            return false;
    return true;
}

// Handles one fragment given as atom and bond lists: every ring, and the trees too when an
// observer is set. Each call stands for one occurrence, unlike the tree walk, whose fragments
// carry a count.
void MoleculeFingerprintBuilder::_handleSubgraph(Graph& /*graph*/, const Array<int>& vertices, const Array<int>& edges)
{
    if (_cancellation && _cancellation->isCancelled())
        throw Error("Fingerprint calculation has been cancelled: %s", _cancellation->cancelledRequestMessage());

    // Type 2 is the ordinary fragment, allowed to set every kind of bit. With added tautomer bonds
    // the super-structure decides: type 1 can set tau bits only, and type 0 sets nothing and is
    // dropped before the cost of hashing.
    int subgraphType = 2;
    if (_tau_super_structure && _tau_bonds_added)
    {
        subgraphType = _tau_super_structure->getSubgraphType(vertices, edges);
        if (subgraphType == 0)
            return;
    }

    if (!_fragment_hash.load(vertices, edges))
        throw Error("internal error: a fragment of %d atoms and %d bonds is too large to hash", vertices.size(),
                    edges.size());
    // Works on the fragment loaded just above and computes all four variants together. The results
    // stay in members, where _canonicalizeFragmentAndSetBits reads them.
    _fragment_hash.hashVariants(_variant_hash, _variant_different);

    bool charged = false;
    // Stops at the first atom with a nonzero charge. Opposite charges do not cancel out: a
    // fragment with +1 and -1 is charged.
    for (int i = 0; i < vertices.size() && !charged; i++)
        charged = _atom_charge_table[vertices[i]] != 0;
    _setFragmentVariantBits(_variant_hash, _variant_different, vertices.size(), edges.size(), subgraphType,
                            _atomsDefinite(vertices), _bondsDefinite(edges), charged, 1, &vertices, &edges);
}

// Receives trees in batches from the table walk. Molecules take the batch path, whereas a query
// needs the mask between variants and goes through _setFragmentVariantBits tree by tree.
void MoleculeFingerprintBuilder::_handleTrees(void* context, const MoleculeFingerprintTreeEnumerator::Fragment* fragments,
                                              int count)
{
    auto* self = static_cast<MoleculeFingerprintBuilder*>(context);
    if (!self->query)
    {
        self->_setMoleculeTreeBits(fragments, count);
        return;
    }
    for (int i = 0; i < count; i++)
    {
        const MoleculeFingerprintTreeEnumerator::Fragment& f = fragments[i];
        const int different[4] = {f.different(0), f.different(1), f.different(2), f.different(3)};
        // A tree of nv atoms has nv - 1 bonds, which keeps it apart from a ring in the bit count
        // rule. The null lists stand for no observer call, as this path runs only without one.
        self->_setFragmentVariantBits(f.hash, different, f.nv(), f.nv() - 1, f.type(), f.atomsDefinite(),
                                      f.bondsDefinite(), f.charged(), f.count, nullptr, nullptr);
    }
}

// Goes from the most to the least specific variant. For a query the mask carries the kinds already
// set, so that a less specific hash does not repeat what a more specific one has covered; a
// molecule ignores the mask and sets the bits of all variants, since any of them may be asked for.
void MoleculeFingerprintBuilder::_setFragmentVariantBits(const unsigned hash[4], const int different[4], int nv, int ne,
                                                         int subgraphType, bool atomsDefinite, bool bondsDefinite,
                                                         bool charged, int times, const Array<int>* vertices,
                                                         const Array<int>* edges)
{
    using Hash = MoleculeFingerprintFragmentHash;

    int codedMask = 0;
    if (atomsDefinite && bondsDefinite)
        _setVariantBits(Hash::ATOMS_BONDS, hash[Hash::ATOMS_BONDS], different[Hash::ATOMS_BONDS], nv, ne, subgraphType,
                        charged, times, vertices, edges, codedMask);

    // The atom-coded and the bond-coded variant both start from the mask of the fully coded one
    // and not from each other, because neither hash implies the other.
    int anonymousBondsMask = codedMask;
    // A query atom without a definite element cannot vouch for a hash made with atom codes, so the
    // variant is dropped. Molecules always take part.
    if (!query || atomsDefinite)
        _setVariantBits(Hash::ATOMS, hash[Hash::ATOMS], different[Hash::ATOMS], nv, ne, subgraphType, charged,
                        times, vertices, edges, anonymousBondsMask);

    int anonymousAtomsMask = codedMask;
    if (!query || bondsDefinite)
        _setVariantBits(Hash::BONDS, hash[Hash::BONDS], different[Hash::BONDS], nv, ne, subgraphType, charged,
                        times, vertices, edges, anonymousAtomsMask);

    // The anonymous variant is implied by either of the two before it, so a kind set by one of
    // them is enough to leave it out for a query.
    int anonymousMask = anonymousBondsMask | anonymousAtomsMask;
    _setVariantBits(Hash::ANONYMOUS, hash[Hash::ANONYMOUS], different[Hash::ANONYMOUS], nv, ne, subgraphType, charged,
                    times, vertices, edges, anonymousMask);
}

// Sets for a batch of molecule trees the bits that _setVariantBits would set one by one. The usual
// combinations of bit kinds run through a loop with deferred, nearly branchless bit setting; all
// others use the general treeBits.
void MoleculeFingerprintBuilder::_setMoleculeTreeBits(const MoleculeFingerprintTreeEnumerator::Fragment* fragments,
                                                      int count)
{
    // The parts and the seed cache in locals: the bit stores are char stores, which may
    // alias any member.
    unsigned char* const parts[3] = {_sim(), _any(), _tau()};
    // Sizes in bytes, as setWordBits expects them. The walks with a fixed count take bits instead:
    // 8 qwords are 64 here and 512 there.
    const int bytes[3] = {8 * _parameters.sim_qwords, 8 * _parameters.any_qwords, 8 * _parameters.tau_qwords};
    // The rows of the cache lie one after another, so a slot is found at kind * RECENT_SEEDS plus
    // the slot of the seed.
    uint64_t* const recent = &_recent_seeds[0][0];
    bool ordAdded = false;
    for (int type = 0; type < 3; type++)
        for (int variant = 0; variant < 4; variant++)
            ordAdded = ordAdded || (_variant_kinds[variant][type] & MASK_ORD) != 0;
    MoleculeFingerprintOrdCounts::Batch ordCounts(_ordhash_counts, ordAdded);

    // _setFragmentBits on the locals.
    auto setIdempotent = [&](int kind, unsigned seed, int bitCount) {
        // The bit count sits in the low 8 bits, so the same seed with another count is a different
        // key: seed 0x12 with 5 bits gives 0x1205.
        const uint64_t key = (static_cast<uint64_t>(seed) << 8) | static_cast<uint64_t>(bitCount);
        // A stored key promises that its bits are already in the part, so the cache must not
        // outlive a clearing of the parts. Two seeds competing for a slot cost only a repeated
        // walk, as setting a bit twice changes nothing.
        uint64_t& slot = recent[kind * RECENT_SEEDS + _recentSlot(seed)];
        if (slot == key)
            return;
        slot = key;
        MoleculeFingerprintBits::setWordBits(seed, parts[kind], bytes[kind], bitCount);
    };

    // One tree with the kinds of bits its variants set (`k`, per variant).
    auto treeBits = [&](const MoleculeFingerprintTreeEnumerator::Fragment& f, const int* k)
                        __attribute__((always_inline)) {
        const int nv = f.nv();
        // Trees: sim bits up to 5 atoms, and no tree is a ring for the bit count.
        const int simOff = nv <= 5 ? 0 : MASK_SIM;
        const int fewBits = nv <= 4 ? 2 : 1;
        auto variantBits = [&](int variant, int kind) __attribute__((always_inline)) {
            kind &= ~simOff;
            if (kind == 0)
                return;
            const unsigned hash = f.hash[variant];
            int bits = 2;
            if ((kind & (MASK_ORD | MASK_ANY)) != 0)
                bits = 2 * nv > 3 * f.different(variant) ? 5 : fewBits;
            if ((kind & MASK_SIM) != 0)
                setIdempotent(0, hash, 1);
            if ((kind & MASK_ORD) != 0)
            {
                // Never filtered through the recent seeds: ord bits depend on the number of
                // occurrences, so a repeated hash must be counted again.
                ordCounts.add(hash, bits, f.count);
                if (f.charged())
                    ordCounts.add(hash ^ CHARGED_FRAGMENT_SALT, bits, f.count);
            }
            if ((kind & MASK_ANY) != 0)
                setIdempotent(1, hash, bits);
            if ((kind & MASK_TAU) != 0)
                setIdempotent(2, hash, 2);
        };
        // Only the fully coded variant asks whether everything is definite. For a molecule the
        // other three are always set, as in _setFragmentVariantBits.
        if (f.atomsDefinite() && f.bondsDefinite())
            variantBits(MoleculeFingerprintFragmentHash::ATOMS_BONDS, k[MoleculeFingerprintFragmentHash::ATOMS_BONDS]);
        variantBits(MoleculeFingerprintFragmentHash::ATOMS, k[MoleculeFingerprintFragmentHash::ATOMS]);
        variantBits(MoleculeFingerprintFragmentHash::BONDS, k[MoleculeFingerprintFragmentHash::BONDS]);
        variantBits(MoleculeFingerprintFragmentHash::ANONYMOUS, k[MoleculeFingerprintFragmentHash::ANONYMOUS]);
    };

    // The same table with its indices swapped, so that the type of a tree selects one row with the
    // kinds of its four variants.
    int byType[3][4];
    for (int type = 0; type < 3; type++)
        for (int variant = 0; variant < 4; variant++)
            byType[type][variant] = _variant_kinds[variant][type];
    // The kinds of the index fingerprints' trees of type 2 that run without a test per kind:
    // those of the full fingerprint, and of "sub" (no sim and no tau bits).
    const int* const kinds = byType[2];
    // The literal indices here and below must agree with the variant numbers of
    // MoleculeFingerprintFragmentHash.
    const bool withSim = kinds[0] == (MASK_SIM | MASK_ORD);
    const bool withTau = kinds[1] == (MASK_ANY | MASK_TAU) && kinds[3] == (MASK_ANY | MASK_TAU);
    // The kinds are compared for equality, not tested bit by bit, because the fixed loop sets them
    // without looking. One skipped kind, such as the any bits of a single variant, sends the batch
    // to the general loop.
    const bool fixed = (withSim || kinds[0] == MASK_ORD) && kinds[2] == MASK_ANY &&
                       (withTau || (kinds[1] == MASK_ANY && kinds[3] == MASK_ANY));
    if (fixed)
    {
        const int simBits = 8 * bytes[0];
        unsigned char* const sim = parts[0];
        // A tree variant's seed and count go to the list of its walk when the recent seeds
        // do not hold them, and every list is walked after the batch: the walks of one
        // list all take the same steps, and no test of the recent seeds decides a branch.
        // Kind 3 of the recent seeds is the any bits of a count with the tau bits of the
        // seed, kind 1 the any bits alone; `tails` holds the next free place of each list.
        // Without tau bits the atom-coded and anonymous variants set any bits alone; the
        // loop is compiled with and without tau bits, so that every list is a fixed place.
        unsigned* tails[2][DEFERRED_COUNTS];
        // Always writes the seed but moves the tail only if the seed was missing, so a known seed
        // is overwritten by the next one. A list never grows by more than one place per call,
        // which makes 3 * DEFERRED_TREES places enough even if all calls hit the same list.
        auto defer = [&](int table, int walk, unsigned seed, int bitCount) __attribute__((always_inline)) {
            const uint64_t key = (static_cast<uint64_t>(seed) << 8) | static_cast<uint64_t>(bitCount);
            uint64_t& slot = recent[table * RECENT_SEEDS + _recentSlot(seed)];
            const int missing = slot != key ? 1 : 0;
            // Marks the bits as set before they are. This holds only because every list is walked
            // at the end of its batch.
            slot = key;
            unsigned*& tail = tails[walk][bitCount];
            *tail = seed;
            tail += missing;
        };
        // The tag's type carries the flag, so TAU is a compile-time constant in each of the two
        // instantiations.
        auto trees = [&](auto tauTag) __attribute__((always_inline)) {
            constexpr bool TAU = decltype(tauTag)::value;
            // With tau bits these seeds need a cache row of their own. If they shared row 1, a
            // seed already stored there for its any bits alone would be taken as done and its tau
            // bits would be lost.
            constexpr int anyTauTable = TAU ? 3 : 1;
            constexpr int anyTauWalk = TAU ? 0 : 1;
            // Batches keep the deferred lists within their fixed size, however many trees arrive.
            for (int begin = 0; begin < count; begin += DEFERRED_TREES)
            {
                const int end = count - begin > DEFERRED_TREES ? begin + DEFERRED_TREES : count;
                for (int walk = 0; walk < 2; walk++)
                    for (int row = 0; row < DEFERRED_COUNTS; row++)
                        tails[walk][row] = _deferred_seeds[walk][row];
                for (int i = begin; i < end; i++)
                {
                    const MoleculeFingerprintTreeEnumerator::Fragment& f = fragments[i];
                    // Trees of the super-structure that are not ordinary set other kinds than
                    // those this loop is built for, so they take the general path at once.
                    if (f.type() != 2)
                    {
                        treeBits(f, byType[f.type()]);
                        continue;
                    }
                    using Hash = MoleculeFingerprintFragmentHash;
                    const int nv = f.nv();
                    // The bit count of a variant from the tree's atoms and the variant's distinct
                    // codes, both 3-bit fields of the shape.
                    const unsigned* row = TREE_BITS.rows[nv];
                    auto bitsOf = [&](int variant) __attribute__((always_inline)) {
                        // Variant 2, for example, reads bits 6 to 8 of the shape: 0x80 >> 6 is 2,
                        // so the tree has two distinct codes in that variant.
                        return static_cast<int>(row[(f.shape >> (3 * variant)) & 7u]);
                    };
                    if (f.atomsDefinite() && f.bondsDefinite())
                    {
                        const unsigned hash = f.hash[Hash::ATOMS_BONDS];
                        // Set at once: distinct trees of the table seldom share their fully coded
                        // hash, so the recent seeds would only miss. A tree of more than 5 atoms
                        // sets no sim bit: it ors its word with nothing, which spares a branch on
                        // the tree size.
                        if (withSim)
                        {
                            // The index is split into a 64-bit word and a bit within it: bit 200
                            // lies in the word at byte 8 * 3 = 24, at position 200 & 63 = 8.
                            const int bit =
                                MoleculeFingerprintBits::bitIndex(MoleculeFingerprintBits::nextState(hash), simBits);
                            uint64_t word;
                            // memcpy reads the word from a byte buffer without any demand on its
                            // alignment and without breaking the aliasing rules.
                            std::memcpy(&word, sim + 8 * (bit >> 6), sizeof(word));
                            word |= static_cast<uint64_t>(nv <= 5) << (bit & 63);
                            std::memcpy(sim + 8 * (bit >> 6), &word, sizeof(word));
                        }
                        const int bits = bitsOf(Hash::ATOMS_BONDS);
                        ordCounts.add(hash, bits, f.count);
                        if (f.charged())
                            ordCounts.add(hash ^ CHARGED_FRAGMENT_SALT, bits, f.count);
                    }
                    // The two variants without bond codes are the ones that carry tau bits, so
                    // they share a list; the bond-coded variant sets any bits only.
                    defer(anyTauTable, anyTauWalk, f.hash[Hash::ATOMS], bitsOf(Hash::ATOMS));
                    defer(1, 1, f.hash[Hash::BONDS], bitsOf(Hash::BONDS));
                    defer(anyTauTable, anyTauWalk, f.hash[Hash::ANONYMOUS], bitsOf(Hash::ANONYMOUS));
                }
                // The distance of each tail from the start of its list is the number of seeds to
                // walk. Lists of counts that the table never yields stay at 0.
                int counts[2][DEFERRED_COUNTS];
                for (int walk = 0; walk < 2; walk++)
                    for (int row = 0; row < DEFERRED_COUNTS; row++)
                        counts[walk][row] = static_cast<int>(tails[walk][row] - _deferred_seeds[walk][row]);
                // Has to happen before the next batch resets the tails, or the seeds gathered so
                // far would be lost.
                _walkDeferredSeeds(counts);
            }
        };
        if (withTau)
            trees(std::true_type());
        else
            trees(std::false_type());
        // Going on to the general loop would add every ord count a second time and so change the
        // ord bits.
        return;
    }
    for (int i = 0; i < count; i++)
        treeBits(fragments[i], byType[fragments[i].type()]);
}

namespace
{
    // The tau bits (two states) of every seed, and the any bits of COUNT states.
    template <int COUNT>
    inline __attribute__((always_inline)) void walkAnyTau(const unsigned* seeds, int n, unsigned char* any, unsigned anyBits, unsigned char* tau,
                    unsigned tauBits)
    {
        for (int i = 0; i < n; i++)
        {
            MoleculeFingerprintBits::setWordBitsOf<COUNT>(seeds[i], any, anyBits);
            MoleculeFingerprintBits::setWordBitsOf<2>(seeds[i], tau, tauBits);
        }
    }
}

// Sets the bits of all seeds gathered in one batch. The first index selects any with tau bits or
// any bits alone, the second is the number of any bits. Without tau bits the first three lists are
// empty and the tau part is not touched.
void MoleculeFingerprintBuilder::_walkDeferredSeeds(const int counts[2][DEFERRED_COUNTS])
{
    unsigned char* const any = _any();
    unsigned char* const tau = _tau();
    const unsigned anyBits = 64u * static_cast<unsigned>(_parameters.any_qwords);
    const unsigned tauBits = 64u * static_cast<unsigned>(_parameters.tau_qwords);
    walkAnyTau<1>(_deferred_seeds[0][1], counts[0][1], any, anyBits, tau, tauBits);
    walkAnyTau<2>(_deferred_seeds[0][2], counts[0][2], any, anyBits, tau, tauBits);
    walkAnyTau<5>(_deferred_seeds[0][5], counts[0][5], any, anyBits, tau, tauBits);
    walkSeeds<1>(_deferred_seeds[1][1], counts[1][1], any, anyBits);
    walkSeeds<2>(_deferred_seeds[1][2], counts[1][2], any, anyBits);
    walkSeeds<5>(_deferred_seeds[1][5], counts[1][5], any, anyBits);
}

// Works out once which kinds of bits each variant may set for each fragment type, from the skip
// switches, the part sizes and the similarity type. Size limits of a fragment are not part of the
// table; they are applied per fragment.
void MoleculeFingerprintBuilder::_initVariantKinds()
{
    for (int variant = 0; variant < 4; variant++)
    {
        const bool useAtoms = variant == MoleculeFingerprintFragmentHash::ATOMS_BONDS ||
                              variant == MoleculeFingerprintFragmentHash::ATOMS;
        const bool useBonds = variant == MoleculeFingerprintFragmentHash::ATOMS_BONDS ||
                              variant == MoleculeFingerprintFragmentHash::BONDS;
        for (int subgraphType = 0; subgraphType < 3; subgraphType++)
        {
            const bool coded = useAtoms && useBonds;
            int kinds = 0;
            // Sim bits need an ordinary fragment with both codes, and they are set here only for
            // the SIM similarity type.
            if (subgraphType == 2 && coded && !skip_sim && _parameters.sim_qwords > 0 &&
                _parameters.similarity_type == SimilarityType::SIM)
                kinds |= MASK_SIM;
            if (subgraphType == 2 && coded && !skip_ord && _parameters.ord_qwords > 0)
                kinds |= MASK_ORD;
            if (subgraphType == 2 && _parameters.any_qwords > 0)
            {
                // The switches are named after what the hash leaves out: the variant with atom
                // codes only obeys skip_any_bonds, the one with bond codes only obeys
                // skip_any_atoms. The fully coded variant never sets any bits.
                bool setAny = false;
                if (useAtoms && !useBonds)
                    setAny = !skip_any_bonds;
                else if (!useAtoms && useBonds)
                    setAny = !skip_any_atoms;
                else if (!useAtoms && !useBonds)
                    setAny = !skip_any_atoms_bonds;
                if (setAny)
                    kinds |= MASK_ANY;
            }
            // Tau bits leave out the bond codes, so fragments that differ only in their bond
            // orders set the same ones. This is the one kind that type 1 fragments may set.
            if (!useBonds && !skip_tau && _parameters.tau_qwords > 0 && subgraphType >= 1)
                kinds |= MASK_TAU;
            _variant_kinds[variant][subgraphType] = kinds;
        }
    }
}

// Loads the fragment anew and hashes a single variant, leaving _variant_hash and
// _variant_different as they were. The caller may pass null if it does not need the number of
// distinct codes.
unsigned MoleculeFingerprintBuilder::_canonicalizeFragment(BaseMolecule& /*mol*/, const Array<int>& vertices,
                                                           const Array<int>& edges, bool useAtoms, bool useBonds,
                                                           int* differentCount)
{
    if (!_fragment_hash.load(vertices, edges))
        throw Error("internal error: a fragment of %d atoms and %d bonds is too large to hash", vertices.size(),
                    edges.size());
    int different = 0;
    const unsigned result = _fragment_hash.hash(useAtoms, useBonds, different);
    if (differentCount != nullptr)
        *differentCount = different;
    return result;
}

// Does not hash anything itself: it uses the variant results of the last hashVariants call, so
// that call must have been made for the same fragment.
void MoleculeFingerprintBuilder::_canonicalizeFragmentAndSetBits(BaseMolecule& /*mol*/, const Array<int>& vertices,
                                                                 const Array<int>& edges, bool useAtoms, bool useBonds,
                                                                 int subgraphType, int& mask)
{
    const int variant = MoleculeFingerprintFragmentHash::variant(useAtoms, useBonds);
    bool charged = false;
    for (int i = 0; i < vertices.size() && !charged; i++)
        charged = _atom_charge_table[vertices[i]] != 0;
    _setVariantBits(variant, _variant_hash[variant], _variant_different[variant], vertices.size(), edges.size(),
                    subgraphType, charged, 1, &vertices, &edges, mask);
}

// Applies the bit rules to one variant of one fragment. The mask is read only for queries, to skip
// kinds that a more specific variant has set, but it is updated in either case.
void MoleculeFingerprintBuilder::_setVariantBits(int variant, unsigned hash, int different, int nv, int ne,
                                                 int subgraphType, bool charged, int times,
                                                 const Array<int>* vertices, const Array<int>* edges, int& mask)
{
    int kinds = _variant_kinds[variant][subgraphType];
    // Sim bits come from rings of up to 6 atoms and trees of up to 5.
    if ((kinds & MASK_SIM) != 0 && !(nv <= 6 && !(ne == nv - 1 && ne > 4)))
        kinds &= ~MASK_SIM;
    // Comes before the observer call, so a variant that can set no bits is not reported either.
    if (kinds == 0)
        return;

    int bits = 2;
    if ((kinds & (MASK_ORD | MASK_ANY)) != 0)
    {
        // Few distinct codes for the size earn the most bits. A ring of 6 atoms with 2 codes has
        // 12 > 6 and gets 5; with 4 codes 12 > 12 fails and it gets 2, because nv equals ne. A
        // tree of 6 atoms with 4 codes gets 1.
        if (2 * nv > 3 * different)
            bits = 5;
        else if (nv <= 4 || nv == ne)
            bits = 2;
        else
            bits = 1;
    }

    // Reported before the mask is looked at, so the observer also sees query variants whose bits
    // are then left out as covered.
    if (cb_fragment && vertices != nullptr)
    {
        const bool useAtoms = variant == MoleculeFingerprintFragmentHash::ATOMS_BONDS ||
                              variant == MoleculeFingerprintFragmentHash::ATOMS;
        const bool useBonds = variant == MoleculeFingerprintFragmentHash::ATOMS_BONDS ||
                              variant == MoleculeFingerprintFragmentHash::BONDS;
        cb_fragment(*_graph, *vertices, *edges, useAtoms, useBonds, hash);
    }

    const int done = query ? mask : 0;

    if ((kinds & MASK_SIM) != 0 && (done & MASK_SIM) == 0)
    {
        _setFragmentBits(0, hash, _sim(), 8 * _parameters.sim_qwords, 1);
        mask |= MASK_SIM;
    }

    if ((kinds & MASK_ORD) != 0 && (done & MASK_ORD) == 0)
    {
        _addOrdHashBits(hash, bits, times);
        // A charged fragment adds the salted hash on top of the plain one, so it still shares the
        // plain bits with an uncharged fragment of the same hash.
        if (charged)
            _addOrdHashBits(hash ^ CHARGED_FRAGMENT_SALT, bits, times);
        mask |= MASK_ORD;
    }

    // Ord bits in the mask also rule out any bits: once a query fragment is covered with all its
    // codes, its looser hashes would add no further condition.
    if ((kinds & MASK_ANY) != 0 && (done & (MASK_ORD | MASK_ANY)) == 0)
    {
        _setFragmentBits(1, hash, _any(), 8 * _parameters.any_qwords, bits);
        mask |= MASK_ANY;
    }

    if ((kinds & MASK_TAU) != 0 && (done & MASK_TAU) == 0)
    {
        _setFragmentBits(2, hash, _tau(), 8 * _parameters.tau_qwords, 2);
        mask |= MASK_TAU;
    }
}

// Only counts the occurrence; the bits themselves appear when _setOrdBits reads the tally.
void MoleculeFingerprintBuilder::_addOrdHashBits(unsigned hash, int bitsCount, int times)
{
    _ordhash_counts.add(hash, bitsCount, times);
}
