// Symmetry classes, stereo validity and canonical order of a molecule.

#include "molecule/molecule_automorphism_search.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/cancellation_handler.h"
#include "base/profiling_system.h"
#include "graph/filter.h"
#include "graph/graph_decomposer.h"
#include "graph/spanning_tree.h"
#include "molecule/molecule.h"
#include "molecule/molecule_cis_trans.h"
#include "molecule/molecule_stereocenters.h"

using namespace velmor;

namespace
{
    // Snapshot of the stereo data the searches change temporarily; the destructor puts
    // them back, so a time-out or any other error leaves the molecule as it was. Parities
    // change only where there are some or where candidates get one for a while.
    class StereoRestorer
    {
    public:
        // Reads the stereo data at once, so it must be built before a search changes it. Types and
        // groups are recorded whether or not parities are asked for, because a detection pass
        // rewrites them for and/or groups.
        StereoRestorer(Molecule& mol, bool parities) : _mol(mol)
        {
            const MoleculeStereocenters& centres = mol.stereocenters;
            if (centres.size() > 0)
                _centres.reserve(static_cast<size_t>(centres.size()));
            for (int i = centres.begin(); i != centres.end(); i = centres.next(i))
            {
                const int atom = centres.getAtomIndex(i);
                _centres.push_back({atom, centres.getType(atom), centres.getGroup(atom)});
            }
            if (!parities)
                return;
            // Bonds without a parity are recorded with their 0 as well: a candidate bond that was
            // given parity 1 for a while is put back to 0 from this entry.
            _parities.reserve(static_cast<size_t>(mol.edgeCount()));
            for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
                _parities.emplace_back(e, mol.cisTrans.getParity(e));
        }

        ~StereoRestorer()
        {
            for (const Centre& c : _centres)
            {
                // A centre that has disappeared since the snapshot is passed over, as there is
                // nothing left to set its type on.
                if (!_mol.stereocenters.exists(c.atom))
                    continue;
                if (_mol.stereocenters.getType(c.atom) != c.type || _mol.stereocenters.getGroup(c.atom) != c.group)
                    _mol.stereocenters.setType(c.atom, c.type, c.group);
            }
            // Comparing first means that after a run which already undid its own changes, the
            // destructor writes nothing.
            for (const auto& p : _parities)
                if (_mol.cisTrans.getParity(p.first) != p.second)
                    _mol.cisTrans.setParity(p.first, p.second);
        }

        StereoRestorer(const StereoRestorer&) = delete;
        StereoRestorer& operator=(const StereoRestorer&) = delete;

    private:
        struct Centre
        {
            int atom;
            int type;
            int group;
        };
        Molecule& _mol;
        std::vector<Centre> _centres;
        std::vector<std::pair<int, int>> _parities;
    };

    // Puts the exclusion pointer back when the scope ends, also when an exception ends it.
    // Detection by components points it at an array of its own, which is gone by the time an error
    // reaches the caller.
    class ExcludedRestorer
    {
    public:
        explicit ExcludedRestorer(const int*& slot) : _slot(slot), _saved(slot)
        {
        }
        ~ExcludedRestorer()
        {
            _slot = _saved;
        }
        ExcludedRestorer(const ExcludedRestorer&) = delete;
        ExcludedRestorer& operator=(const ExcludedRestorer&) = delete;

    private:
        // A reference to the pointer itself, so that the destructor writes into the search's
        // member and not into a copy.
        const int*& _slot;
        const int* _saved;
    };

    // Gives the array the size asked and the same value throughout; a size of 0 or less leaves it
    // empty.
    void fillArray(Array<int>& array, int size, int value)
    {
        array.resize(size > 0 ? size : 0);
        std::fill(array.ptr(), array.ptr() + array.size(), value);
    }

    // One neighbour of an atom as a leaf sees it: the neighbour's place in the leaf's order and
    // the bond that leads there.
    struct PlacedNeighbour
    {
        int position;
        int bond;
    };

    // Lists the neighbours of an atom by their place in a leaf, which makes the lists of two
    // leaves comparable entry by entry. Neighbours with a negative position are not part of the
    // leaf and are dropped. The vector is passed in so that its memory serves one call after
    // another.
    void placedNeighbours(Graph& graph, int atom, const Array<int>& positions, std::vector<PlacedNeighbour>& out)
    {
        out.clear();
        const Vertex& vertex = graph.getVertex(atom);
        for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
        {
            const int position = positions[vertex.neiVertex(k)];
            if (position >= 0)
                out.push_back({position, vertex.neiEdge(k)});
        }
        std::sort(out.begin(), out.end(),
                  [](const PlacedNeighbour& a, const PlacedNeighbour& b) { return a.position < b.position; });
    }
}

MoleculeAutomorphismSearch::MoleculeAutomorphismSearch()
    : mark_invalid_stereocenters(false), mark_invalid_cis_trans(false), want_canonical_order(false),
      unique_undetermined_hydrogens(false), _mol(nullptr), _mode(0), _stereocenterUnderTest(-1),
      _bondUnderTest(-1), _centreFoundInvalid(false), _bondFoundInvalid(false), _singledOutAtom(-1),
      _plainLabels(false), _handler(getCancellationHandler()), _keysUsable(false), _searchRuns(0)
{
    // The base search calls back through plain function pointers; the static functions get this
    // object back by casting the context pointer.
    cb_vertex_compare = _compareAtoms;
    cb_edge_rank = _edgeRank;
    cb_check_automorphism = _checkAutomorphism;
    cb_compare_mapped = _compareMapped;
    cb_automorphism_found = _automorphismFound;
    cb_context = this;
    automorphism_context = this;
}

MoleculeAutomorphismSearch::~MoleculeAutomorphismSearch() = default;

// The state as the current search counts it. Undecided stereo follows _mode: in the first search
// (0) it is ignored, in a detection pass (1) it must be kept like valid stereo. Switching _mode
// therefore changes how undecided atoms and bonds count without touching their states.
int MoleculeAutomorphismSearch::_eff(int state) const
{
    if (state == STATE_NONE)
        return 0;
    if (state == STATE_UNDECIDED)
        return _mode;
    return state;
}

// The degree counts searched neighbours alone, so an atom whose other neighbours were excluded by
// the caller counts as terminal too.
bool MoleculeAutomorphismSearch::_isTerminal(int atom) const
{
    return _degree[atom] == 1;
}

// ---------------------------------------------------------------------------- process

void MoleculeAutomorphismSearch::process(Molecule& mol)
{
    _mol = &mol;
    // Parities change only where there are some or where candidates get one for a while.
    const bool parities = mol.cisTrans.count() > 0;
    _paritiesPossible = parities || cis_trans_candidates.size() > 0;
    StereoRestorer stereoGuard(mol, _paritiesPossible);
    // Both guards stand before the first step that can throw, so a cancellation at a later point
    // still leaves the molecule's stereo data and the exclusion pointer as the caller had them.
    ExcludedRestorer excludedGuard(excluded_vertices);

    _singledOutAtom = -1;
    vertex_keys = nullptr;
    initial_partition_equitable = false;
    // Remembered so that _packVertexKeys can tell the caller's exclusions, already applied to the
    // list of key atoms, from the narrower ones of a detection pass.
    _searchedExcluded = excluded_vertices;
    // The order of these steps matters: counting hydrogens reads the cached labels, and packing
    // reads the labels, the hydrogen counts and the list of searched atoms.
    _cacheAtomLabels(mol);
    if (mol.vertexCount() >= 65536)
        _pollCancellation();
    _calculateHydrogensAndDegree(mol);
    _packLabels(mol);
    // Equal ranks throughout, so the first search gets no ordering from them.
    fillArray(_orbitRanks, mol.vertexEnd(), -1);

    // First search, without stereo.
    std::fill(_atomStates, _atomStates + _atomStateCount, STATE_NONE);
    MoleculeStereocenters& centres = mol.stereocenters;
    for (int i = centres.begin(); i != centres.end(); i = centres.next(i))
        _atomStates[centres.getAtomIndex(i)] = STATE_UNDECIDED;
    std::fill(_bondStates, _bondStates + _bondStateCount, STATE_NONE);
    for (int e = mol.edgeBegin(); e != mol.edgeEnd() && parities; e = mol.edgeNext(e))
        if (mol.cisTrans.getParity(e) != 0)
            _bondStates[e] = STATE_UNDECIDED;
    // Pair signs are worked out from the orbits of the first search. Until then they must be 0, or
    // _edgeRank would use values left in the store.
    std::fill(_pairSigns, _pairSigns + _bondStateCount, 0);
    _mode = 0;
    _stereocenterUnderTest = -1;
    _bondUnderTest = -1;
    _searchRuns = 0;
    _highlightedBond = false;
    _runSearch(mol, true);
    getCanonicalOrbitRanks(_orbitRanks);
    // Singleton orbits give every searched atom an orbit rank of its own, its position in
    // the best leaf. The final search then starts from a discrete partition sorted by
    // degree and orbit rank, which is that leaf again (every leaf keeps the degree-sorted
    // cells of the initial partition), and it neither compares leaves nor polls for
    // cancellation: the first search's result stands for it while no other search ran.
    const bool singletonOrbits = orbitsAreSingletons();
    // Needs the orbit ranks just read, and comes before detection because the searches made there
    // rank bonds by these signs.
    _findPairSigns(mol);

    if (mark_invalid_stereocenters || mark_invalid_cis_trans)
    {
        // Each step works on what the one before left undecided: the orbit rules need no search,
        // the ring rule needs a decomposition, and detection runs a whole search per remaining
        // centre or bond. Either flag starts the work for both centres and bonds.
        _premarkByOrbits(mol);
        _applyRingSystemRule(mol);
        _detectByComponents(mol);
    }

    // What is still undecided here was not shown to be invalid, so it counts as valid. From now on
    // no atom is undecided, which stereocenterIsInvalid relies on.
    for (int v = 0; v < _atomStateCount; v++)
        if (_atomStates[v] == STATE_UNDECIDED)
            _atomStates[v] = STATE_VALID;
    for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
        if (_bondStates[e] == STATE_UNDECIDED && mol.cisTrans.getParity(e) != 0)
            _bondStates[e] = STATE_VALID;

    _stereocenterUnderTest = -1;
    _bondUnderTest = -1;
    _singledOutAtom = -1;

    if (cis_trans_candidates.size() > 0)
    {
        int length = -1;
        // A candidate's outcome depends on the parities lent to the others, so dropping one can
        // change the rest. With three candidates and one dropped, a second pass runs on two; if
        // both stay, the length is unchanged and the loop ends. Passes only remove entries, so it
        // does end.
        while (length != cis_trans_candidates.size())
        {
            length = cis_trans_candidates.size();
            _candidatePass(mol);
        }
    }

    // Without stereo (nor bonds tried for it) the final search starts from the orbits of
    // the first one, whose automorphisms keep every atom key and bond rank (bond orders
    // are checked, and no bond is highlighted): an equitable partition.
    // The candidates' parities are gone again: the molecule has the parities it came with.
    initial_partition_equitable = _searchRuns == 1 && !_highlightedBond && mol.stereocenters.size() == 0 &&
                                  !parities && cis_trans_candidates.size() == 0;
    if (want_canonical_order && !(singletonOrbits && _searchRuns == 1))
    {
        // Counted from 0 for this search, since the test below asks whether this very run compared
        // leaves.
        _leafComparisons = 0;
        _runSearch(mol, false);
        // The root taken as refined keeps the first leaf, but the children are tried in
        // another order: once leaves that are no images of the first one have been
        // compared, another of several equal best leaves may have been kept, so the
        // search runs again as it would have.
        if (initial_partition_equitable && _leafComparisons > 0)
        {
            initial_partition_equitable = false;
            _runSearch(mol, false);
        }
    }
    initial_partition_equitable = false;
}

// Both branches do the same search; they differ in the name under which the time is recorded.
// Detection calls _searchGraph directly and so adds to neither timer.
void MoleculeAutomorphismSearch::_runSearch(Molecule& mol, bool first)
{
    if (first)
    {
        VELMOR_PROFILING_TIMER(first, "mol_auto.first_search");
        _searchGraph(mol);
    }
    else
    {
        VELMOR_PROFILING_TIMER(final, "mol_auto.final_search");
        _searchGraph(mol);
    }
}

// Runs the base search with the atom order given as one integer per atom where possible. It tries
// the packed narrow keys first, then dense ranks from a sort, and otherwise leaves vertex_keys
// null so that _compareAtoms decides. The three ways must agree on the order, so a field added to
// one has to be added to the others.
void MoleculeAutomorphismSearch::_searchGraph(Molecule& mol)
{
    // process() compares this count with 1 to learn whether any search followed the first, which
    // decides if its results may be reused.
    _searchRuns++;
    vertex_keys = nullptr;
    if (_keysUsable && _packVertexKeys(mol))
        vertex_keys = _vertexKeys;
    else if (_keysUsable)
    {
        // The wide labels depend on the atoms alone and are built once per run, at the first
        // search whose narrow keys do not fit.
        if (!_wideLabelsReady)
            _packWideLabels(mol);
        // The fields of _compareAtoms in its order, each oriented so that the smaller value
        // comes first; the dense rank of an atom's fields is its key.
        _keyFields.clear();
        _keyFields.reserve(_keyAtomCount);
        const int singled = _singledOutAtom;
        MoleculeStereocenters& centres = mol.stereocenters;
        for (int i = 0; i < _keyAtomCount; i++)
        {
            const int v = _keyAtoms[i];
            if (excluded_vertices != nullptr && excluded_vertices[v] != 0)
                continue;
            const int state = _eff(_atomStates[v]);
            _keyFields.push_back(_KeyFields{_orbitRanks[v], _labelKeys[v], (singled >= 0 && v != singled) ? 1 : 0,
                                            -state, state == 1 ? -centres.getType(v) : 0, _componentIds[v], v});
        }
        auto fieldsLess = [](const _KeyFields& a, const _KeyFields& b) {
            if (a.orbit != b.orbit)
                return a.orbit < b.orbit;
            if (a.label != b.label)
                return a.label < b.label;
            if (a.singled != b.singled)
                return a.singled < b.singled;
            if (a.state != b.state)
                return a.state < b.state;
            if (a.type != b.type)
                return a.type < b.type;
            return a.component < b.component;
        };
        // Preparing a large molecule takes long enough for a statement time-out to matter.
        if (_keyFields.size() >= 65536)
            _pollCancellation();
        // The sort need not be stable: atoms that tie in the fields get the same key below
        // whatever order they land in.
        std::sort(_keyFields.begin(), _keyFields.end(), fieldsLess);
        // Atoms left out of this search keep -1. The fill also clears partial values that a failed
        // _packVertexKeys left in the same slots.
        std::fill(_vertexKeys, _vertexKeys + mol.vertexEnd(), -1);
        int key = 0;
        for (size_t i = 0; i < _keyFields.size(); i++)
        {
            // The key rises only where the fields differ from the entry before, so sorted fields
            // A, A, B give the keys 0, 0, 1 and equal atoms stay in one class.
            if (i > 0 && fieldsLess(_keyFields[i - 1], _keyFields[i]))
                key++;
            _vertexKeys[_keyFields[i].atom] = key;
        }
        vertex_keys = _vertexKeys;
    }
    AutomorphismSearch::process(mol);
    // The keys belong to this search's states and singled-out atom, so they are not left in place
    // for the next one.
    vertex_keys = nullptr;
}

namespace
{
    // Bits that hold every value from 0 to range.
    int bitsFor(int64_t range)
    {
        // A range of 0 needs no bit, so a field with the same value in all the atoms takes no room
        // in a key; a range of 1 needs one bit and a range of 4 needs three.
        int bits = 0;
        while (range > 0)
        {
            bits++;
            range >>= 1;
        }
        return bits;
    }
}

// Builds the keys in two passes over the searched atoms: the first finds the range of each field,
// the second shifts and joins them. It returns false when a field or the total does not fit, and
// the caller then rebuilds the keys by sorting.
bool MoleculeAutomorphismSearch::_packVertexKeys(Molecule& mol)
{
    // -1 means that _packLabels found no narrow form. A width of 0 is usable: it arises when the
    // searched atoms have identical labels.
    if (_narrowLabelBits < 0)
        return false;
    // The fields of _compareAtoms in its order, each oriented so that the smaller value
    // comes first and shifted to start at 0, side by side in one int: the key then orders
    // as the fields do without a sort. Field values are read once into the key slots.
    const int singled = _singledOutAtom;
    MoleculeStereocenters& centres = mol.stereocenters;
    const int* keyAtoms = _keyAtoms;
    const int keyAtomCount = _keyAtomCount;
    // The searched atoms were chosen by the caller's exclusions; only a detection pass
    // narrows them further.
    const int* excluded = excluded_vertices != _searchedExcluded ? excluded_vertices : nullptr;
    const bool stereo = mol.stereocenters.size() > 0;
    const int* orbits = _orbitRanks.ptr();
    const int* components = _componentIds;
    const int* atomStates = _atomStates;
    int* keys = _vertexKeys;
    std::fill(keys, keys + mol.vertexEnd(), -1);
    int orbitLow = INT_MAX, orbitHigh = INT_MIN;
    int componentLow = INT_MAX, componentHigh = INT_MIN;
    int stereoLow = INT_MAX, stereoHigh = INT_MIN;
    int included = 0;
    for (int i = 0; i < keyAtomCount; i++)
    {
        const int v = keyAtoms[i];
        if (excluded != nullptr && excluded[v] != 0)
            continue;
        included++;
        orbitLow = std::min(orbitLow, orbits[v]);
        orbitHigh = std::max(orbitHigh, orbits[v]);
        componentLow = std::min(componentLow, components[v]);
        componentHigh = std::max(componentHigh, components[v]);
        // -state, then -type for a valid centre: state is 0 or 1, a type 0 to 7. Without
        // centres every state is 0.
        int stereoField = 15;
        if (stereo)
        {
            const int state = _eff(atomStates[v]);
            const int type = state == 1 ? centres.getType(v) : 0;
            if (state < 0 || state > 1 || type < 0 || type > 7)
                return false;
            // Runs from 0 to 15 with the centres that count first and higher types before lower
            // ones. A counted centre of type 3 gives 0 * 8 + 4 = 4, an atom without a counted
            // centre gives 8 + 7 = 15.
            stereoField = (1 - state) * 8 + (7 - type);
        }
        stereoLow = std::min(stereoLow, stereoField);
        stereoHigh = std::max(stereoHigh, stereoField);
        // The slot holds the stereo field until the second pass replaces it with the finished key,
        // which saves working out the state and type twice.
        keys[v] = stereoField;
    }
    // With nothing included the lows and highs still hold their starting extremes and give no
    // range; the sorting path copes with an empty list.
    if (included == 0)
        return false;
    const int orbitBits = bitsFor(int64_t(orbitHigh) - orbitLow);
    const int labelBits = _narrowLabelBits;
    const int singledBits = singled >= 0 ? 1 : 0;
    const int stereoBits = bitsFor(stereoHigh - stereoLow);
    const int componentBits = bitsFor(int64_t(componentHigh) - componentLow);
    // 31 bits are what an int holds without touching its sign, so packed keys are never negative
    // and stay apart from the -1 of atoms left out.
    if (orbitBits + labelBits + singledBits + stereoBits + componentBits > 31)
        return false;

    const int* narrowLabels = _narrowLabels;
    for (int i = 0; i < keyAtomCount; i++)
    {
        const int v = keyAtoms[i];
        if (excluded != nullptr && excluded[v] != 0)
            continue;
        // Fields compared earlier go in first and end in the higher bits. With orbits 2 to 5 (2
        // bits), 6 label bits and a singled-out atom, another atom of orbit 4 and label 10 gets
        // ((4 - 2) << 6 | 10) = 138, then 138 * 2 + 1 = 277.
        int key = orbits[v] - orbitLow;
        key = (key << labelBits) | narrowLabels[v];
        // The singled-out atom gets 0 and so comes first among atoms equal in orbit and label, as
        // in _compareAtoms.
        if (singledBits != 0)
            key = (key << 1) | (v != singled ? 1 : 0);
        key = (key << stereoBits) | (keys[v] - stereoLow);
        key = (key << componentBits) | (components[v] - componentLow);
        keys[v] = key;
    }
    return true;
}

// Ends the run by an exception when the request was cancelled; the guards in process() then undo
// the temporary changes. Without a handler it does nothing.
void MoleculeAutomorphismSearch::_pollCancellation()
{
    if (_handler != nullptr && _handler->isCancelled())
        throw TimeoutException("%s", _handler->cancelledRequestMessage());
}

// Decides whether atoms can be compared by integers at all, and prepares the narrow label keys if
// they can. There are two separate outcomes: _keysUsable false leaves every comparison to the
// callback, while _narrowLabelBits at -1 merely rules out the narrow form and the wide labels
// serve instead.
void MoleculeAutomorphismSearch::_packLabels(Molecule& mol)
{
    _keysUsable = _plainLabels;
    _narrowLabelBits = -1;
    const int* keyAtoms = _keyAtoms;
    // Only searched atoms are looked at, so an odd label on an excluded atom does not cost the
    // others their keys.
    const int keyAtomCount = _keyAtomCount;
    _AtomLabel* labels = _labels;
    for (int i = 0; i < keyAtomCount && _keysUsable; i++)
        if (labels[keyAtoms[i]].nonElement)
            _keysUsable = false;
    // The comparison takes the radical only when everything before it ties; taking it for
    // every atom gives the same values, but where it fails the comparison is left to
    // decide, as it may never come to the radical of that atom.
    for (int i = 0; i < keyAtomCount && _keysUsable; i++)
    {
        _AtomLabel& label = labels[keyAtoms[i]];
        // -2 marks a radical not fetched yet; anything else is already cached.
        if (label.radical != -2)
            continue;
        try
        {
            label.radical = mol.getAtomRadical(keyAtoms[i]);
        }
        catch (Exception&)
        {
            _keysUsable = false;
        }
    }
    if (!_keysUsable)
        return;

    // _compareLabels, then more hydrogens first, packed into one number per atom; values
    // outside the fields' ranges leave the comparison to the callback.
    _wideLabelsReady = false;
    const int* hcount = _hcount;
    for (int i = 0; i < keyAtomCount; i++)
    {
        const int v = keyAtoms[i];
        const _AtomLabel& label = labels[v];
        const int hydrogens = hcount[v];
        // These limits are the field widths used in _packWideLabels: 8 bits for the number, 16 for
        // the isotope, 8 for the charge shifted by 127, 4 for the radical and 24 for the
        // hydrogens. A larger value would spill into the field above it and change the order.
        if (label.number < 0 || label.number > 255 || label.isotope < 0 || label.isotope > 65535 ||
            label.charge < -127 || label.charge > 127 || label.radical < 0 || label.radical > 15 || hydrogens < 0 ||
            hydrogens >= (1 << 24))
        {
            _keysUsable = false;
            return;
        }
    }

    // The same fields, each shifted to start at 0 and given only the bits its range in
    // this molecule needs: a narrow key, ordered as the wide one, for the vertex keys.
    if (keyAtomCount == 0)
        return;
    const _AtomLabel& first = labels[keyAtoms[0]];
    int numberLow = first.number, numberHigh = first.number;
    int isotopeLow = first.isotope, isotopeHigh = first.isotope;
    int chargeLow = first.charge, chargeHigh = first.charge;
    int radicalLow = first.radical, radicalHigh = first.radical;
    int hydrogensLow = hcount[keyAtoms[0]], hydrogensHigh = hydrogensLow;
    bool anyHighlighted = false;
    for (int i = 1; i < keyAtomCount; i++)
    {
        const int v = keyAtoms[i];
        const _AtomLabel& label = labels[v];
        numberLow = std::min(numberLow, label.number);
        numberHigh = std::max(numberHigh, label.number);
        isotopeLow = std::min(isotopeLow, label.isotope);
        isotopeHigh = std::max(isotopeHigh, label.isotope);
        chargeLow = std::min(chargeLow, label.charge);
        chargeHigh = std::max(chargeHigh, label.charge);
        radicalLow = std::min(radicalLow, label.radical);
        radicalHigh = std::max(radicalHigh, label.radical);
        hydrogensLow = std::min(hydrogensLow, hcount[v]);
        hydrogensHigh = std::max(hydrogensHigh, hcount[v]);
        anyHighlighted = anyHighlighted || label.highlighted;
    }
    anyHighlighted = anyHighlighted || first.highlighted;
    const int highlightBits = anyHighlighted ? 1 : 0;
    // Only the spread counts, not the size of the values: carbon, nitrogen and oxygen (6 to 8)
    // have a range of 2 and need two bits, in which they become 0, 1 and 2.
    const int numberBits = bitsFor(numberHigh - numberLow);
    const int isotopeBits = bitsFor(isotopeHigh - isotopeLow);
    const int chargeBits = bitsFor(chargeHigh - chargeLow);
    const int radicalBits = bitsFor(radicalHigh - radicalLow);
    const int hydrogenBits = bitsFor(hydrogensHigh - hydrogensLow);
    const int total = highlightBits + numberBits + isotopeBits + chargeBits + radicalBits + hydrogenBits;
    // The width is still -1 here, so leaving now sends the searches to the wide labels.
    if (total > 31)
        return;
    for (int i = 0; i < keyAtomCount; i++)
    {
        const int v = keyAtoms[i];
        const _AtomLabel& label = labels[v];
        int key = label.highlighted ? 1 : 0;
        key = (key << numberBits) | (label.number - numberLow);
        key = (key << isotopeBits) | (label.isotope - isotopeLow);
        key = (key << chargeBits) | (label.charge - chargeLow);
        key = (key << radicalBits) | (label.radical - radicalLow);
        // More hydrogens first.
        key = (key << hydrogenBits) | (hydrogensHigh - hcount[v]);
        _narrowLabels[v] = key;
    }
    _narrowLabelBits = total;
}

// Joins the label fields into 64-bit keys that need no ranges from the molecule. The widths add up
// to 1 + 8 + 16 + 8 + 4 + 24 = 61 bits, so a key stays positive. Just the searched atoms get an
// entry, and the sort in _searchGraph reads no others.
void MoleculeAutomorphismSearch::_packWideLabels(Molecule& mol)
{
    // The label fields in their full ranges, which _packLabels has checked.
    _wideLabelsReady = true;
    _labelKeys.resize(mol.vertexEnd());
    int64_t* labelKeys = _labelKeys.ptr();
    const _AtomLabel* labels = _labels;
    for (int i = 0; i < _keyAtomCount; i++)
    {
        const int v = _keyAtoms[i];
        const _AtomLabel& label = labels[v];
        int64_t key = label.highlighted ? 1 : 0;
        key = (key << 8) | label.number;
        key = (key << 16) | label.isotope;
        key = (key << 8) | (label.charge + 127);
        key = (key << 4) | label.radical;
        // The count is taken from 2^24 - 1, so more hydrogens come first here too: none gives
        // 16777215, three give 16777212.
        key = (key << 24) | ((1 << 24) - 1 - _hcount[v]);
        labelKeys[v] = key;
    }
}

// Reads the atom properties once, for excluded atoms as well, because hydrogen counting looks at
// the labels of neighbours whether they are searched or not.
void MoleculeAutomorphismSearch::_cacheAtomLabels(Molecule& mol)
{
    // A molecule with attachment points is compared by the library function throughout, so no
    // integer keys are made for it.
    _plainLabels = mol.attachmentPointCount() == 0;
    _labels = _labelStore.take(mol.vertexEnd());
    for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
    {
        _AtomLabel& label = _labels[v];
        label.number = mol.getAtomNumber(v);
        label.isotope = mol.getAtomIsotope(v);
        label.charge = mol.getAtomCharge(v);
        // Left to be fetched on demand, since reading a radical can throw and a comparison may be
        // settled before it is needed.
        label.radical = -2;
        label.nonElement = mol.isPseudoAtom(v) || mol.isTemplateAtom(v) || mol.isRSite(v);
        label.highlighted = mol.isAtomHighlighted(v);
    }
}

// Same order as Molecule::matchAtomsCmp, which still decides whenever a pseudo, template or
// R-site atom or an attachment point is involved.
int MoleculeAutomorphismSearch::_compareLabels(Graph& graph, int x, int y)
{
    _AtomLabel& a = _labels[x];
    _AtomLabel& b = _labels[y];
    // The cached fields do not describe pseudo, template or R-site atoms fully, so one such atom
    // in the pair is enough to hand it over.
    if (!_plainLabels || a.nonElement || b.nonElement)
        return Molecule::matchAtomsCmp(graph, graph, x, y, nullptr);
    if (a.highlighted != b.highlighted)
        return a.highlighted ? 1 : -1;
    if (a.number != b.number)
        return a.number > b.number ? 1 : -1;
    if (a.isotope != b.isotope)
        return a.isotope > b.isotope ? 1 : -1;
    if (a.charge != b.charge)
        return a.charge > b.charge ? 1 : -1;
    // Reached only when the fields before it tie. The value is stored in the label, so each atom
    // is asked once, and an error from the molecule passes on to the caller of the search.
    if (a.radical == -2)
        a.radical = _mol->getAtomRadical(x);
    if (b.radical == -2)
        b.radical = _mol->getAtomRadical(y);
    if (a.radical != b.radical)
        return a.radical > b.radical ? 1 : -1;
    return 0;
}

// Lays out the flat arrays of the run and fills those that come straight from the molecule: bonds
// with ends and orders, hydrogen counts, degrees, neighbour lists and components. The states, pair
// signs and keys only get their room here; process() and the searches fill them.
void MoleculeAutomorphismSearch::_calculateHydrogensAndDegree(Molecule& mol)
{
    const int vertexEnd = mol.vertexEnd();
    const int edgeEnd = mol.edgeEnd();
    // One store for the per-atom and per-bond arrays of the run, inline for a molecule of
    // common size and else allocated at the size asked: an allocation per array would cost
    // more than the loops that fill them.
    const int storeSize = 9 * vertexEnd + 6 * edgeEnd + 4 * mol.edgeCount();
    int* store = _atomStoreInline;
    if (storeSize > INLINE_ATOM_STORE)
    {
        if (_atomStore.size() < storeSize)
        {
            // The old contents are of no use to the new run, so they are dropped before the store
            // grows.
            _atomStore.clear();
            _atomStore.reserve(storeSize);
        }
        _atomStore.resize(storeSize);
        store = _atomStore.ptr();
    }
    // The arrays are consecutive slices of one store. The pointers hold until the next run lays it
    // out again, and the queries after process() read the states through them.
    for (int** slice : {&_hcount, &_degree, &_componentIds, &_neighbourStart, &_neighbourEnd, &_vertexKeys,
                        &_narrowLabels, &_keyAtoms, &_atomStates})
    {
        *slice = store;
        store += vertexEnd;
    }
    for (int** slice : {&_bondOrders, &_bonds, &_bondStates, &_pairSigns})
    {
        *slice = store;
        store += edgeEnd;
    }
    _bondEnds = store;
    store += 2 * edgeEnd;
    // Two entries per bond end: room for every searched atom's neighbours.
    _neighbours = store;
    _atomStateCount = vertexEnd;
    _bondStateCount = edgeEnd;
    std::fill(_hcount, _hcount + vertexEnd, 0);
    std::fill(_degree, _degree + vertexEnd, 0);
    std::fill(_componentIds, _componentIds + vertexEnd, -1);
    std::fill(_neighbourStart, _neighbourStart + vertexEnd, 0);
    std::fill(_neighbourEnd, _neighbourEnd + vertexEnd, 0);
    _bondCount = 0;
    std::fill(_bondEnds, _bondEnds + 2 * edgeEnd, -1);
    std::fill(_bondOrders, _bondOrders + edgeEnd, 0);
    int* bondEnds = _bondEnds;
    int* bondOrders = _bondOrders;
    for (int e = mol.edgeBegin(); e != edgeEnd; e = mol.edgeNext(e))
    {
        const Edge& edge = mol.getEdge(e);
        // Bond indices can have gaps, so the bonds present are also listed densely; the loops in
        // _checkAutomorphism then need not walk the molecule.
        _bonds[_bondCount++] = e;
        bondEnds[2 * e] = edge.beg;
        bondEnds[2 * e + 1] = edge.end;
        bondOrders[e] = mol.getBondOrder(e);
    }

    int* hcount = _hcount;
    int* degree = _degree;
    int* keyAtoms = _keyAtoms;
    int* neighbours = _neighbours;
    int* neighbourStart = _neighbourStart;
    int* neighbourEnd = _neighbourEnd;
    const _AtomLabel* labels = _labels;
    const int* excluded = excluded_vertices;
    int keyAtomCount = 0;
    int neighbourCount = 0;
    for (int v = mol.vertexBegin(); v != vertexEnd; v = mol.vertexNext(v))
    {
        int h = 0;
        // The label cache holds whether the atom is an R-site, pseudo or template atom.
        if (!labels[v].nonElement)
        {
            // Asks for a negative result instead of an exception, so that atoms without a definite
            // hydrogen count can be treated by the cases below.
            h = mol.getImplicitH_NoThrow(v, -1);
            if (h < 0)
            {
                if (mol.getAtomAromaticity(v) != 1)
                    h = 100;
                else if (mol.getAtomNumber(v) == 6 && mol.getAtomCharge(v) == 0)
                {
                    // A neutral aromatic carbon with three bonds has no room for a hydrogen; with
                    // two it carries one, as in benzene.
                    if (mol.getVertex(v).degree() == 3)
                        h = 0;
                    else if (mol.getVertex(v).degree() == 2)
                        h = 1;
                }
                else if (mol.getAtomNumber(v) == 8 && mol.getAtomCharge(v) == 0)
                    h = 0;
                else if (unique_undetermined_hydrogens)
                    h = v + 101;
                else
                    h = mol.getImplicitH(v);
            }
        }
        hcount[v] = h;

        // Excluded atoms keep their implicit count but get no neighbour list, and their degree
        // stays 0.
        if (excluded != nullptr && excluded[v] != 0)
            continue;
        keyAtoms[keyAtomCount++] = v;
        neighbourStart[v] = neighbourCount;
        const Vertex& vertex = mol.getVertex(v);
        for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
        {
            const int nei = vertex.neiVertex(k);
            // Plain explicit hydrogens are added to the implicit ones even if excluded from the
            // search, so leaving them out does not change an atom's count. A hydrogen with an
            // isotope is an atom of its own and is not counted.
            if (labels[nei].number == 1 && labels[nei].isotope == 0)
                hcount[v]++;
            // Unlike the hydrogens, the degree leaves excluded neighbours out, as _isTerminal asks
            // about the searched graph.
            if (excluded == nullptr || excluded[nei] == 0)
                degree[v]++;
            neighbours[neighbourCount++] = nei;
            neighbours[neighbourCount++] = vertex.neiEdge(k);
        }
        neighbourEnd[v] = neighbourCount;
    }
    _keyAtomCount = keyAtomCount;

    // With component numbers in the comparison, atoms of different components are never equal and
    // orbits stay within one component. For a canonical order the numbers stay at -1 and have no
    // effect, as they depend on the input order of the atoms.
    if (!want_canonical_order)
    {
        GraphDecomposer decomposer(mol);
        decomposer.decompose();
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            _componentIds[v] = decomposer.getComponent(v);
    }
}

// For two bonded centres of the same type and group, works out how their configurations stand to
// each other, judged by the orbit ranks of their neighbours. _edgeRank then separates like pairs
// from unlike ones before any leaf is reached.
void MoleculeAutomorphismSearch::_findPairSigns(Molecule& mol)
{
    MoleculeStereocenters& centres = mol.stereocenters;
    for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
    {
        const Edge& edge = mol.getEdge(e);
        if (!centres.exists(edge.beg) || !centres.exists(edge.end))
            continue;
        if (centres.getGroup(edge.beg) != centres.getGroup(edge.end) ||
            centres.getType(edge.beg) != centres.getType(edge.end))
            continue;
        const int saved1 = _orbitRanks[edge.beg];
        const int saved2 = _orbitRanks[edge.end];
        // Each centre is a neighbour of the other. Giving both the same rank, below the -1 of a
        // missing neighbour, puts the partner in the same place on both sides, so the two signs
        // can be compared.
        _orbitRanks[edge.beg] = -2;
        _orbitRanks[edge.end] = -2;
        int sign1 = 0;
        int sign2 = 0;
        const int r1 = _centreRule(mol, edge.beg, &sign1);
        const int r2 = _centreRule(mol, edge.end, &sign2);
        // Equal signs give -1 and opposite signs give 1. If either centre is not settled by its
        // neighbours' ranks the sign stays 0, and the bond is ranked by its order.
        if (r1 == 1 && r2 == 1)
            _pairSigns[e] = -(sign1 * sign2);
        // The ranks are shared by the rules and the later searches, so they go back before the
        // next bond is looked at.
        _orbitRanks[edge.beg] = saved1;
        _orbitRanks[edge.end] = saved2;
    }
}

// Settles what the orbits of the first search alone can settle. The rules read ranks and degrees,
// not states, so marking one centre does not affect the next. A result of undecided matches
// neither round and leaves the state for the later steps.
void MoleculeAutomorphismSearch::_premarkByOrbits(Molecule& mol)
{
    MoleculeStereocenters& centres = mol.stereocenters;
    for (int wanted : {STATE_VALID, STATE_INVALID})
    {
        for (int e = mol.edgeBegin(); e != mol.edgeEnd() && _paritiesPossible; e = mol.edgeNext(e))
            if (mol.cisTrans.getParity(e) != 0 && _bondRule(mol, e) == wanted)
                _bondStates[e] = wanted;
        for (int i = centres.begin(); i != centres.end(); i = centres.next(i))
        {
            const int atom = centres.getAtomIndex(i);
            if (_centreRule(mol, atom, nullptr) == wanted)
                _atomStates[atom] = wanted;
        }
    }
}

void MoleculeAutomorphismSearch::_applyRingSystemRule(Molecule& mol)
{
    // Ring systems hang together through anything but acyclic single bonds; two undecided
    // centres in one system fix each other's configuration.
    int undecidedAtoms = 0;
    for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
        if (_atomStates[v] == STATE_UNDECIDED)
            undecidedAtoms++;
    // The rule needs two undecided centres in one system, so with fewer the cycles and components
    // are not computed.
    if (undecidedAtoms < 2)
        return;
    Array<int> inCycle;
    fillArray(inCycle, mol.edgeEnd(), 0);
    {
        SpanningTree tree(mol, nullptr, nullptr);
        tree.markAllEdgesInCycles(inCycle.ptr(), 1);
    }
    Array<int> flags;
    fillArray(flags, mol.edgeEnd(), 0);
    // Marks the bonds that separate ring systems. A double bond outside a ring is not marked, so
    // it joins the systems on both sides.
    for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
        flags[e] = (mol.getBondOrder(e) == 1 && inCycle[e] == 0) ? 1 : 0;

    // Passes the bonds whose flag is not 1, so the decomposition falls apart at the acyclic single
    // bonds.
    Filter edgeFilter(flags.ptr(), Filter::NEQ, 1);
    GraphDecomposer decomposer(mol);
    const int count = decomposer.decompose(nullptr, &edgeFilter);
    Array<int> undecided;
    fillArray(undecided, count, 0);
    for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
        if (_atomStates[v] == STATE_UNDECIDED && decomposer.getComponent(v) >= 0)
            undecided[decomposer.getComponent(v)]++;
    // Two undecided centres in the 1 and 4 positions of one cyclohexane ring share a system and
    // both become valid. Two that are linked by an acyclic single bond are each alone in theirs
    // and stay undecided. The counts are complete before any state changes, so marking the first
    // does not lower the count for the second.
    for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
        if (_atomStates[v] == STATE_UNDECIDED && decomposer.getComponent(v) >= 0 &&
            undecided[decomposer.getComponent(v)] > 1)
            _atomStates[v] = STATE_VALID;
}

// Tests the undecided centres and bonds one component at a time, with the rest excluded, so a
// symmetry between components plays no part and the searches stay small.
void MoleculeAutomorphismSearch::_detectByComponents(Molecule& mol)
{
    // With nothing undecided every pass finds nothing; only the state the passes leave
    // behind is set (a molecule with atoms has at least one component).
    bool anyUndecided = false;
    MoleculeStereocenters& centres = mol.stereocenters;
    for (int i = centres.begin(); i != centres.end() && !anyUndecided; i = centres.next(i))
        anyUndecided = _atomStates[centres.getAtomIndex(i)] == STATE_UNDECIDED;
    for (int e = mol.edgeBegin(); e != mol.edgeEnd() && !anyUndecided; e = mol.edgeNext(e))
        anyUndecided = _bondStates[e] == STATE_UNDECIDED && mol.cisTrans.getParity(e) != 0;
    if (!anyUndecided)
    {
        if (mol.vertexCount() > 0)
        {
            _mode = 1;
            _bondUnderTest = -1;
            _stereocenterUnderTest = -1;
        }
        return;
    }

    const int* callerExcluded = excluded_vertices;
    GraphDecomposer decomposer(mol);
    const int count = decomposer.decompose();
    Array<int> excluded;
    for (int c = 0; c < count; c++)
    {
        fillArray(excluded, mol.vertexEnd(), 0);
        for (int v = 0; v < mol.vertexEnd(); v++)
        {
            if (callerExcluded != nullptr && callerExcluded[v] != 0)
                excluded[v] = 1;
            else if (decomposer.getComponent(v) != c)
                excluded[v] = 1;
        }
        // Points at a local array, so the caller's pointer has to be back before this method
        // returns; ExcludedRestorer does it when a search throws.
        excluded_vertices = excluded.ptr();
        // A centre found invalid no longer holds the others apart, so more symmetry may appear and
        // the component is tested again. A pass that returns true has settled at least one centre
        // or bond, so the loop ends.
        while (_detectionPass(mol))
        {
        }
    }
    excluded_vertices = callerExcluded;
}

// Tests each undecided centre of the component by letting go of its configuration and looking for
// an automorphism that inverts it. _automorphismFound does the looking and reports through
// _centreFoundInvalid. Returns true if a centre or a bond was found invalid.
bool MoleculeAutomorphismSearch::_detectionPass(Molecule& mol)
{
    _mode = 1;
    _bondUnderTest = -1;
    MoleculeStereocenters& centres = mol.stereocenters;
    std::vector<int> invalid;

    for (int i = centres.begin(); i != centres.end(); i = centres.next(i))
    {
        const int atom = centres.getAtomIndex(i);
        if ((excluded_vertices != nullptr && excluded_vertices[atom] != 0) || _atomStates[atom] != STATE_UNDECIDED)
            continue;
        // Taken out of the stereo that must be kept, or _checkAutomorphism would reject exactly
        // the mappings this test is looking for.
        _atomStates[atom] = STATE_INVALID;
        // The index in the list of centres, not the atom: _automorphismFound passes it to get().
        _stereocenterUnderTest = i;
        // Sets the atom apart from the others, so automorphisms keep it in place and can act just
        // on what surrounds it.
        _singledOutAtom = atom;
        _centreFoundInvalid = false;

        // The other members of an and/or group count as absolute centres meanwhile, so
        // that a symmetry inverting the whole group is not taken for one inverting this one.
        const int type = centres.getType(atom);
        const int group = centres.getGroup(atom);
        std::vector<int> members;
        if (type == MoleculeStereocenters::ATOM_AND || type == MoleculeStereocenters::ATOM_OR)
        {
            for (int j = centres.begin(); j != centres.end(); j = centres.next(j))
            {
                const int other = centres.getAtomIndex(j);
                if (other != atom && centres.getType(other) == type && centres.getGroup(other) == group)
                    members.push_back(other);
            }
            for (int other : members)
                centres.setType(other, MoleculeStereocenters::ATOM_ABS, -1);
        }

        _searchGraph(mol);

        // A centre found invalid keeps that state at once, so the centres tested later in this
        // pass no longer have to preserve it.
        if (_centreFoundInvalid)
            invalid.push_back(atom);
        else
            _atomStates[atom] = STATE_UNDECIDED;
        // Put back before the next centre is tested, because its own group is collected by
        // comparing types and groups.
        for (int other : members)
            centres.setType(other, type, group);
    }
    for (int atom : invalid)
        _atomStates[atom] = STATE_INVALID;
    // From here on _automorphismFound must look at the bond under test and no longer at the last
    // centre.
    _stereocenterUnderTest = -1;

    // Called before the return and kept in a variable, so the bonds are tested even when centres
    // were already found.
    const bool bondsFound = _bondDetection(mol);
    return !invalid.empty() || bondsFound;
}

// The counterpart for bonds: each undecided bond is released in turn, one of its ends is singled
// out, and an automorphism that does not keep its parity shows it to be invalid. It serves the
// candidates too, which carry a parity for the time being.
bool MoleculeAutomorphismSearch::_bondDetection(Molecule& mol)
{
    _mode = 1;
    std::vector<int> invalid;
    for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
    {
        if (_bondStates[e] != STATE_UNDECIDED || mol.cisTrans.getParity(e) == 0)
            continue;
        const Edge& edge = mol.getEdge(e);
        // The caller's exclusions may leave out one end of a bond; such a bond is not tested here
        // and stays undecided.
        if (excluded_vertices != nullptr && (excluded_vertices[edge.beg] != 0 || excluded_vertices[edge.end] != 0))
            continue;
        _bondStates[e] = STATE_INVALID;
        _bondUnderTest = e;
        _bondFoundInvalid = false;
        _singledOutAtom = edge.beg;
        _searchGraph(mol);
        _bondUnderTest = -1;
        _singledOutAtom = -1;
        // Findings are held back until the loop is over, so the bonds of one round are all tested
        // against the same states.
        if (_bondFoundInvalid)
            invalid.push_back(e);
        _bondStates[e] = STATE_UNDECIDED;
    }
    for (int e : invalid)
        _bondStates[e] = STATE_INVALID;
    return !invalid.empty();
}

// Lends every candidate a parity, tests them as if they were stereo bonds, and drops those found
// invalid. Parities, states and orbit ranks are put back at the end, so what remains of a pass is
// the shortened list.
void MoleculeAutomorphismSearch::_candidatePass(Molecule& mol)
{
    _savedOrbitRanks.copy(_orbitRanks);
    // New ranks start at the atom slot count and rise by one, so the starting atoms of the
    // candidates get numbers apart from each other. That keeps the assumed parity of one bond from
    // being carried over to another by symmetry.
    int fresh = mol.vertexEnd();
    for (int i = 0; i < cis_trans_candidates.size();)
    {
        const int bond = cis_trans_candidates[i];
        int substituents[4];
        if (!MoleculeCisTrans::isGeomStereoBond(mol, bond, substituents, false))
        {
            // The next entry moves into this place, so the index stays where it is.
            cis_trans_candidates.remove(i);
            continue;
        }
        // Thrown with earlier candidates possibly holding a parity already; StereoRestorer takes
        // those back.
        if (mol.cisTrans.getParity(bond) != 0)
            throw Error("Possible cis-trans check allowed only for non cis-trans bonds");
        mol.cisTrans.add(bond, substituents, 1);
        // Often settles the bond without a search: _bondDetection only takes up the ones left
        // undecided. The rule sees the new ranks given to the candidates before this one.
        _bondStates[bond] = _bondRule(mol, bond);
        _orbitRanks[mol.getEdge(bond).beg] = fresh++;
        i++;
    }

    _bondDetection(mol);

    for (int i = 0; i < cis_trans_candidates.size();)
    {
        const int bond = cis_trans_candidates[i];
        const int state = _bondStates[bond];
        // Candidates are not stereo bonds of the molecule, so neither the state nor the parity may
        // reach the final search.
        _bondStates[bond] = STATE_NONE;
        mol.cisTrans.setParity(bond, 0);
        if (state == STATE_INVALID)
            cis_trans_candidates.remove(i);
        else
            i++;
    }
    _orbitRanks.copy(_savedOrbitRanks);
}

// ---------------------------------------------------------------------------- rules

int MoleculeAutomorphismSearch::_bondRule(Molecule& mol, int bond)
{
    if (mol.cisTrans.getParity(bond) == 0)
        return STATE_UNDECIDED;
    const int* s = mol.cisTrans.getSubstituents(bond);
    if (s[0] >= 0 && s[1] >= 0 && _orbitRanks[s[0]] == _orbitRanks[s[1]])
        return _isTerminal(s[0]) ? STATE_INVALID : STATE_UNDECIDED;
    // The first pair has already passed, so a second pair with a missing member has nothing left
    // to be equal.
    if (s[2] < 0 || s[3] < 0)
        return STATE_VALID;
    if (_orbitRanks[s[2]] == _orbitRanks[s[3]])
        return _isTerminal(s[2]) ? STATE_INVALID : STATE_UNDECIDED;
    return STATE_VALID;
}

// Judges a centre by the ranks of its neighbours: all different makes it valid, two equal terminal
// ones make it invalid, two equal larger ones leave it undecided. When valid, the sign tells which
// way round the neighbours stand when ordered by rank.
int MoleculeAutomorphismSearch::_centreRule(Molecule& mol, int atom, int* sign)
{
    MoleculeStereocenters& centres = mol.stereocenters;
    if (centres.getType(atom) == 0 || !centres.isTetrahydral(atom))
        return STATE_UNDECIDED;
    const int* pyramid = centres.getPyramid(atom);
    int ranks[4];
    for (int k = 0; k < 4; k++)
        ranks[k] = pyramid[k] >= 0 ? _orbitRanks[pyramid[k]] : -1;

    bool undecided = false;
    // Ranks 3, 5, 5 and a missing neighbour contain 5 twice, so that pair decides; ranks 4, 1, 7
    // and a missing one are all different. The loop goes on after an undecided pair, because a
    // terminal pair found later still makes the centre invalid.
    for (int k = 0; k < 4; k++)
    {
        if (pyramid[k] < 0)
            continue;
        int occurrences = 0;
        for (int j = 0; j < 4; j++)
            if (ranks[j] == ranks[k])
                occurrences++;
        if (occurrences > 1)
        {
            if (_isTerminal(pyramid[k]))
                return STATE_INVALID;
            undecided = true;
        }
    }
    if (undecided)
        return STATE_UNDECIDED;
    if (sign != nullptr)
        *sign = MoleculeStereocenters::isPyramidMappingRigid(ranks) ? 1 : -1;
    return STATE_VALID;
}

// ---------------------------------------------------------------------------- callbacks

int MoleculeAutomorphismSearch::_compareAtoms(Graph& graph, int x, int y, void* context)
{
    MoleculeAutomorphismSearch& self = *static_cast<MoleculeAutomorphismSearch*>(context);
    Molecule& mol = *self._mol;

    int diff = self._orbitRanks[x] - self._orbitRanks[y];
    if (diff != 0)
        return diff;
    diff = self._compareLabels(graph, x, y);
    if (diff != 0)
        return diff;
    if (self._hcount[x] < self._hcount[y])
        return 1;
    if (self._hcount[x] > self._hcount[y])
        return -1;
    const int s = self._singledOutAtom;
    if (s >= 0 && ((x == s) != (y == s)))
        return (y == s ? 1 : 0) - (x == s ? 1 : 0);

    const int d = self._eff(self._atomStates[x]);
    const int e = self._eff(self._atomStates[y]);
    if (e != d)
        return e - d;
    // Both states are equal at this point, so both atoms count as centres and both types can be
    // compared.
    if (d == 1)
    {
        diff = mol.stereocenters.getType(y) - mol.stereocenters.getType(x);
        if (diff != 0)
            return diff;
    }
    diff = (self._labels[x].highlighted ? 1 : 0) - (self._labels[y].highlighted ? 1 : 0);
    if (diff != 0)
        return diff;
    return self._componentIds[x] - self._componentIds[y];
}

// Gives each bond its rank for refinement. Twice the order leaves the odd numbers for highlighted
// bonds: a single bond has 2, or 3 if highlighted. A pair of centres that both count has 10 or 12
// instead, by its pair sign.
int MoleculeAutomorphismSearch::_edgeRank(Graph&, int e, void* context)
{
    MoleculeAutomorphismSearch& self = *static_cast<MoleculeAutomorphismSearch*>(context);
    Molecule& mol = *self._mol;
    // e is a bond of the molecule, read into these arrays by process().
    const int* atomStates = self._atomStates;
    const int* ends = self._bondEnds;
    const int pairSign = self._pairSigns[e];
    int rank;
    if (pairSign != 0 && self._eff(atomStates[ends[2 * e]]) == 1 && self._eff(atomStates[ends[2 * e + 1]]) == 1)
        rank = pairSign == 1 ? 10 : 12;
    else
        rank = 2 * self._bondOrders[e];
    if (mol.isBondHighlighted(e))
    {
        // process() reads this flag afterwards: highlighting affects the ranks but is not checked
        // in automorphisms, so the orbits of the first search then cannot serve as an equitable
        // start.
        self._highlightedBond = true;
        rank++;
    }
    return rank;
}

// Carries the parity of the bond through the mapping and compares it with the parity stored for
// the image bond. Both ends must be mapped, which the callers check first.
bool MoleculeAutomorphismSearch::_parityKept(Molecule& mol, int bond, const int* mapping)
{
    const Edge& edge = mol.getEdge(bond);
    const int image = mol.findEdgeIndex(mapping[edge.beg], mapping[edge.end]);
    if (image < 0)
        throw Error("internal error: this should be checked in AutomorphismSearch");
    const int parity = mol.cisTrans.getParity(bond);
    return MoleculeCisTrans::applyMapping(parity, mol.cisTrans.getSubstituents(bond), mapping, false) ==
           mol.cisTrans.getParity(image);
}

// Accepts or rejects a mapping by what atom keys and bond ranks do not settle: bond orders,
// parities of bonds that count, and stereocentres that count. It is also the place where a long
// search notices a cancellation.
bool MoleculeAutomorphismSearch::_checkAutomorphism(Graph&, const Array<int>& mapping, void* context)
{
    MoleculeAutomorphismSearch& self = *static_cast<MoleculeAutomorphismSearch*>(context);
    Molecule& mol = *self._mol;

    if (self._handler != nullptr && self._handler->isCancelled())
        throw TimeoutException("%s", self._handler->cancelledRequestMessage());

    // Mapped atoms are searched ones, whose neighbour lists were read in advance.
    const int* bonds = self._bonds;
    const int* ends = self._bondEnds;
    const int* orders = self._bondOrders;
    const int* neighbours = self._neighbours;
    const int* neighbourStart = self._neighbourStart;
    const int* neighbourEnd = self._neighbourEnd;
    // The mapping has an entry per atom slot, and bond ends are atom slots.
    const int* map = mapping.ptr();
    const int bondCount = self._bondCount;
    for (int i = 0; i < bondCount; i++)
    {
        const int e = bonds[i];
        const int a = map[ends[2 * e]];
        const int b = map[ends[2 * e + 1]];
        // A bond whose ends stay in place is its own image.
        if (a < 0 || b < 0 || (a == ends[2 * e] && b == ends[2 * e + 1]))
            continue;
        // Looked up from the end with fewer neighbours: the centre of a star is asked for
        // each of its leaves.
        int from = a;
        int to = b;
        if (neighbourEnd[b] - neighbourStart[b] < neighbourEnd[a] - neighbourStart[a])
            std::swap(from, to);
        int image = -1;
        for (int k = neighbourStart[from], kEnd = neighbourEnd[from]; k < kEnd; k += 2)
            if (neighbours[k] == to)
            {
                image = neighbours[k + 1];
                break;
            }
        if (image < 0)
            throw Error("internal error: this should be checked in AutomorphismSearch");
        // Checked here because the ranks 10 and 12 of paired centres say nothing about the order
        // of the bond.
        if (orders[e] != orders[image])
            return false;
    }

    for (int i = 0; i < bondCount && self._paritiesPossible; i++)
    {
        const int e = bonds[i];
        // A bond under test is marked invalid and so is skipped, which lets mappings that turn it
        // over get through to _automorphismFound.
        if (self._eff(self._bondStates[e]) != 1 || mol.cisTrans.getParity(e) == 0)
            continue;
        if (map[ends[2 * e]] < 0 || map[ends[2 * e + 1]] < 0)
            continue;
        if (!self._parityKept(mol, e, mapping.ptr()))
            return false;
    }

    if (mol.stereocenters.size() > 0)
    {
        // The filter follows _mode as _eff does: with 1 it passes every state but 0, with 0 it
        // passes state 1 alone.
        Filter filter(self._atomStates, self._mode == 1 ? Filter::NEQ : Filter::EQ, self._mode == 1 ? 0 : 1);
        if (!MoleculeStereocenters::checkSub(mol, mol, mapping.ptr(), false, &filter))
            return false;
        // The same check is made with the mapping turned round, so the centres are compared from
        // the images back to the sources too. Entries without a source stay -1.
        Array<int>& inverse = self._inverse;
        fillArray(inverse, mol.vertexEnd(), -1);
        for (int v = 0; v < mapping.size(); v++)
            if (mapping[v] >= 0)
                inverse[mapping[v]] = v;
        if (!MoleculeStereocenters::checkSub(mol, mol, inverse.ptr(), false, &filter))
            return false;
    }
    return true;
}

// Orders two leaves, each a full arrangement of the searched atoms. It goes through the places one
// by one and compares the neighbours' places and the bonds to them; stereocentres are compared
// only if everything else is equal. The result is negative when the current leaf comes first and 0
// when the two are equal.
int MoleculeAutomorphismSearch::_compareMapped(Graph& graph, const Array<int>& current, const Array<int>& best,
                                               void* context)
{
    MoleculeAutomorphismSearch& self = *static_cast<MoleculeAutomorphismSearch*>(context);
    Molecule& mol = *self._mol;
    // process() looks at this count to see whether the final search had to choose between leaves.
    self._leafComparisons++;

    Array<int> p1;
    Array<int> p2;
    fillArray(p1, graph.vertexEnd(), -1);
    fillArray(p2, graph.vertexEnd(), -1);
    // Turns the arrangement from place-to-atom into atom-to-place; atoms outside the leaf keep -1.
    for (int i = 0; i < current.size(); i++)
        p1[current[i]] = i;
    for (int i = 0; i < best.size(); i++)
        p2[best[i]] = i;

    std::vector<PlacedNeighbour> l1;
    std::vector<PlacedNeighbour> l2;
    auto bondValue = [&](int bond, const Array<int>& positions) {
        int value = mol.getBondOrder(bond);
        // The search's own state is cheaper to read than the molecule's parity.
        if (self._eff(self._bondStates[bond]) != 1)
            return value;
        const int parity = mol.cisTrans.getParity(bond);
        // The order weighs more than the parity: a double bond with mapped parity 1 counts as 201,
        // one without a parity as 2. The parity is expressed in places of the leaf, so the
        // numbering of the atoms has no influence.
        if (parity != 0)
            value = 100 * value +
                    MoleculeCisTrans::applyMapping(parity, mol.cisTrans.getSubstituents(bond), positions.ptr(), true);
        return value;
    };

    for (int i = 0; i < current.size(); i++)
    {
        placedNeighbours(graph, current[i], p1, l1);
        placedNeighbours(graph, best[i], p2, l2);
        if (l1.size() != l2.size())
            return l1.size() < l2.size() ? -1 : 1;
        for (size_t k = 0; k < l1.size(); k++)
        {
            if (l1[k].position != l2[k].position)
                return l1[k].position < l2[k].position ? -1 : 1;
            const int v1 = bondValue(l1[k].bond, p1);
            const int v2 = bondValue(l2[k].bond, p2);
            if (v1 != v2)
                return v1 < v2 ? -1 : 1;
        }
    }

    if (mol.stereocenters.size() > 0)
        return self._compareStereocenters(mol, current, best, p1, p2);
    return 0;
}

// Compares the configurations of two leaves place by place. For and/or groups only the relation
// among the members matters, so each group is normalised by its first member, and group numbers
// are replaced by the place where the group first appears.
int MoleculeAutomorphismSearch::_compareStereocenters(Molecule& mol, const Array<int>& current,
                                                      const Array<int>& best, const Array<int>& p1,
                                                      const Array<int>& p2)
{
    MoleculeStereocenters& centres = mol.stereocenters;
    int maxGroup = 0;
    for (int i = centres.begin(); i != centres.end(); i = centres.next(i))
        maxGroup = std::max(maxGroup, centres.getGroup(centres.getAtomIndex(i)));
    // And groups take the even keys and or groups the odd ones, key 2 * group or 2 * group + 1.
    // With 3 as the highest group the keys reach 7, hence the size of 8.
    const int size = 2 * maxGroup + 2;
    Array<int> flip1;
    Array<int> flip2;
    Array<int> first1;
    Array<int> first2;
    fillArray(flip1, size, -1);
    fillArray(flip2, size, -1);
    fillArray(first1, size, -1);
    fillArray(first2, size, -1);

    for (int i = 0; i < current.size(); i++)
    {
        const int a1 = current[i];
        const int a2 = best[i];
        const int e1 = _eff(_atomStates[a1]) != 0 ? centres.getType(a1) : 0;
        // Both leaves hold atoms of the same class at each place, so differing types mean that the
        // search itself went astray.
        const int e2 = _eff(_atomStates[a2]) != 0 ? centres.getType(a2) : 0;
        if (e1 != e2)
            throw Error("internal: stereocenter types mismatch");
        if (e1 < 2)
            continue;

        int pyr1[4];
        int pyr2[4];
        const int* src1 = centres.getPyramid(a1);
        const int* src2 = centres.getPyramid(a2);
        int k1 = 0;
        int k2 = 0;
        for (int k = 0; k < 4; k++)
        {
            // Neighbours that have no place in the leaf are treated like missing ones.
            pyr1[k] = (src1[k] >= 0 && p1[src1[k]] >= 0) ? src1[k] : -1;
            pyr2[k] = (src2[k] >= 0 && p2[src2[k]] >= 0) ? src2[k] : -1;
            k1 += pyr1[k] >= 0 ? 1 : 0;
            k2 += pyr2[k] >= 0 ? 1 : 0;
        }
        if (k1 != k2)
            throw Error("internal: stereocenter sizes mismatch");

        auto parity = [](int* pyramid, int count, const Array<int>& positions) {
            // With fewer than three placed neighbours there is no configuration to compare, so
            // both leaves get the same value.
            if (count < 3)
                return 1;
            // Done while the entries are still atoms, so that the missing one stands last before
            // places are filled in. The array is changed, which is why the caller passes its own
            // copy.
            if (count == 3)
                MoleculeStereocenters::moveImplicitHydrogenToEnd(pyramid);
            for (int k = 0; k < 4; k++)
                if (pyramid[k] >= 0)
                    pyramid[k] = positions[pyramid[k]];
            return MoleculeStereocenters::isPyramidMappingRigid(pyramid) ? 1 : 0;
        };
        int r1 = parity(pyr1, k1, p1);
        int r2 = parity(pyr2, k2, p2);

        const bool grouped = e1 == MoleculeStereocenters::ATOM_AND || e1 == MoleculeStereocenters::ATOM_OR;
        int key1 = 0;
        int key2 = 0;
        if (grouped)
        {
            key1 = 2 * centres.getGroup(a1) + (e1 != MoleculeStereocenters::ATOM_AND ? 1 : 0);
            key2 = 2 * centres.getGroup(a2) + (e2 != MoleculeStereocenters::ATOM_AND ? 1 : 0);
            // The first centre of a group in leaf order counts as rigid; the rest follow it.
            if (flip1[key1] == -1)
                flip1[key1] = 1 - r1;
            if (flip2[key2] == -1)
                flip2[key2] = 1 - r2;
            if (flip1[key1] == 1)
                r1 = 1 - r1;
            if (flip2[key2] == 1)
                r2 = 1 - r2;
        }
        if (r1 == 1 && r2 == 0)
            return 1;
        if (r1 == 0 && r2 == 1)
            return -1;
        if (grouped)
        {
            if (first1[key1] == -1)
                first1[key1] = i;
            if (first2[key2] == -1)
                first2[key2] = i;
            // Compares where the groups of the two atoms first appeared. Two leaves with the same
            // division into groups agree here even if the group numbers differ.
            if (first1[key1] != first2[key2])
                return first1[key1] - first2[key2];
        }
    }
    return 0;
}

// Looks at each automorphism the search reports, and takes part only while a centre or a bond is
// under test. One mapping that inverts the thing under test is enough, and the flag then stays set
// for the rest of that search.
void MoleculeAutomorphismSearch::_automorphismFound(const int* mapping, void* context)
{
    MoleculeAutomorphismSearch& self = *static_cast<MoleculeAutomorphismSearch*>(context);
    Molecule& mol = *self._mol;

    if (self._stereocenterUnderTest >= 0)
    {
        MoleculeStereocenters& centres = mol.stereocenters;
        int atom;
        int type;
        int group;
        int pyramid[4];
        centres.get(self._stereocenterUnderTest, atom, type, group, pyramid);
        int mapped = 0;
        for (int k = 0; k < 4; k++)
            if (pyramid[k] >= 0 && mapping[pyramid[k]] >= 0)
                mapped++;
        // Three placed neighbours are the least that fix an orientation, so mappings that cover
        // fewer say nothing about the centre.
        if (mapping[atom] >= 0 && mapped >= 3 && type >= 2)
        {
            if (centres.getType(mapping[atom]) != type)
                throw Error("internal: stereocenter types mismatch");
            int images[4];
            MoleculeStereocenters::getPyramidMapping(mol, mol, atom, mapping, images);
            // The centre comes back with its neighbours in the opposite sense, so both
            // configurations describe the same molecule.
            if (!MoleculeStereocenters::isPyramidMappingRigid(images))
                self._centreFoundInvalid = true;
        }
    }

    if (self._bondUnderTest >= 0)
    {
        const Edge& edge = mol.getEdge(self._bondUnderTest);
        if (mapping[edge.beg] >= 0 && mapping[edge.end] >= 0 && !self._parityKept(mol, self._bondUnderTest, mapping))
            self._bondFoundInvalid = true;
    }
}

// ---------------------------------------------------------------------------- queries

bool MoleculeAutomorphismSearch::stereocenterIsInvalid(int atom)
{
    if (atom < 0 || atom >= _atomStateCount)
        return false;
    if (_atomStates[atom] == STATE_UNDECIDED)
        throw Error("Internal error: stereocenters state must be know here");
    return _atomStates[atom] == STATE_INVALID;
}

// Works like the query for centres. A bond without a parity has no stereo state and gives false,
// and so does a candidate, whose state is cleared after each pass.
bool MoleculeAutomorphismSearch::cisTransBondIsInvalid(int bond)
{
    if (bond < 0 || bond >= _bondStateCount)
        return false;
    if (_bondStates[bond] == STATE_UNDECIDED)
        throw Error("Internal error: stereocenters state must be know here");
    return _bondStates[bond] == STATE_INVALID;
}
