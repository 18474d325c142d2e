// Pi-label ranges and the Hueckel rule over ranges for query molecules.

#include "search/query_molecule_aromatizer.h"

#include <memory>

#include "molecule/base_molecule.h"
#include "molecule/element.h"
#include "molecule/molecule_rgroups.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    enum
    {
        ELEM_C = 6,
        ELEM_N = 7,
        ELEM_O = 8,
        ELEM_S = 16
    };

    // The -1 is what _checkVertex tests to turn an atom away, and _isCycleAromatic throws if it
    // meets this label inside a ring.
    const QueryMoleculeAromatizer::PiLabelRange NEVER = {-1, -1};

    // Removes the temporary R-site again however the perception of the fragment ends.
    class TemporaryAtom
    {
    public:
        TemporaryAtom(BaseMolecule& molecule, int atom) : _molecule(molecule), _atom(atom)
        {
        }
        ~TemporaryAtom()
        {
            _molecule.removeAtom(_atom);
        }
        // A copy would remove the same atom a second time from its own destructor.
        TemporaryAtom(const TemporaryAtom&) = delete;
        TemporaryAtom& operator=(const TemporaryAtom&) = delete;

    private:
        BaseMolecule& _molecule;
        int _atom;
    };
}

QueryMoleculeAromatizer::QueryMoleculeAromatizer(QueryMolecule& molecule, const AromaticityOptions& options)
    : AromatizerBase(molecule), _query(molecule), _mode(FUZZY), _options(options)
{
    // The array is sized by vertexEnd(), so vertex indices address it directly even when there are
    // gaps. Until precalculatePiLabelRanges() runs, _checkVertex rejects every atom, so that call
    // must come before aromatize().
    _piLabels.clear();
    _piLabels.expandFill(molecule.vertexEnd(), NEVER);
}

QueryMoleculeAromatizer::~QueryMoleculeAromatizer() = default;

void QueryMoleculeAromatizer::setMode(int mode)
{
    _mode = mode;
}

void QueryMoleculeAromatizer::precalculatePiLabelRanges()
{
    for (int v = _query.vertexBegin(); v != _query.vertexEnd(); v = _query.vertexNext(v))
        _piLabels[v] = getPiLabelRange(v);
}

bool QueryMoleculeAromatizer::_checkVertex(int v)
{
    return _piLabels[v].min != -1;
}

// Returns the range of pi electrons that the atom may bring to a ring. The tests go from
// structural exclusions through undecided properties to a definite element, charge and radical,
// and the first one that applies decides.
QueryMoleculeAromatizer::PiLabelRange QueryMoleculeAromatizer::getPiLabelRange(int v)
{
    const Vertex& vertex = _query.getVertex(v);
    int doubleBonds = 0;
    int connectivity = vertex.degree();
    bool uncertain = false;
    for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
    {
        const int order = _query.getBondOrder(vertex.neiEdge(k));
        if (order == 3)
            return NEVER;
        if (order == 2)
        {
            doubleBonds++;
            // A double bond counts twice in the connectivity, once through degree() and once here,
            // so the valence calculation below sees the sum of bond orders.
            connectivity++;
        }
        else if (order == 4 || order == -1)
            uncertain = true;
    }

    if (_options.ignore_superatoms && _inside_superatoms.size() > 0 && _inside_superatoms.find(v))
        return NEVER;

    // An R-site with one neighbour cannot lie in a ring. With more neighbours its content is open,
    // hence the wide range of 0 to 4.
    if (_query.isRSite(v))
        return vertex.degree() == 1 ? NEVER : PiLabelRange{0, 4};

    const bool maySulfur = _query.possibleAtomNumber(v, ELEM_S);
    const bool mayCarbon = _query.possibleAtomNumber(v, ELEM_C);

    if (doubleBonds > 1)
    {
        if (_options.method == 1)
        {
            if (maySulfur && !mayCarbon)
                return {2, 2};
            if (maySulfur)
                return {0, 2};
            return {0, 0};
        }
        // Only methods other than 1 get here. Two double bonds are then accepted only if the atom
        // may be a five-valent nitrogen.
        if (!_query.possibleNitrogenV5(v))
            return NEVER;
    }

    if (uncertain)
    {
        // An aromatic or undefined bond order leaves the electron count open, so exact mode, which
        // needs one definite sum, gives up the atom.
        if (_mode == EXACT)
            return NEVER;
        if (_options.method == 1)
            return {0, 2};
        return doubleBonds > 0 ? PiLabelRange{1, 1} : PiLabelRange{0, 2};
    }

    const int element = _query.getAtomNumber(v);
    if (element == -1)
        return {0, 2};
    if (!Element::canBeAromatic(element))
        return NEVER;

    int radical = _query.getAtomRadical(v);
    if (radical == -1)
    {
        // No single value can be read although the query constrains the radical, so the range
        // stays open. Without a constraint the atom is taken as having no radical. The charge
        // below is treated in the same way, with -100 as the mark for no definite value.
        if (_query.getAtom(v).hasConstraint(QueryMolecule::OP_ATOM_RADICAL))
            return {0, 2};
        radical = 0;
    }
    int charge = _query.getAtomCharge(v);
    if (charge == -100)
    {
        if (_query.getAtom(v).hasConstraint(QueryMolecule::OP_ATOM_CHARGE))
            return {0, 2};
        charge = 0;
    }

    if (radical > 0)
        return {1, 1};

    int valence = 0;
    int hydrogens = 0;
    const bool ok = Element::calcValence(element, charge, radical, connectivity, valence, hydrogens, false);
    if (!ok && !_query.possibleNitrogenV5(v))
        return NEVER;
    if (mayCarbon && _query.getExplicitValence(v) == 5)
        return NEVER;

    if (doubleBonds == 0)
    {
        int lonePairs = 0;
        // Without a double bond the orbitals decide: a vacant one brings no electrons, a lone pair
        // brings two, and an atom with neither cannot take part. A ring oxygen with two single
        // bonds gives {2, 2}.
        const int vacant =
            BaseMolecule::getVacantPiOrbitals(Element::group(element), charge, radical, connectivity + hydrogens, &lonePairs);
        if (vacant > 0)
            return {0, 0};
        if (vacant == 0 && lonePairs > 0)
            return {2, 2};
        return NEVER;
    }

    if (_options.method == 0)
        return {1, 1};
    // A double bond that may draw its electron away from the atom widens the label: to {0, 1}, or
    // to {1, 2} if the atom may be sulfur. In exact mode _acceptOutgoingDoubleBond refuses, so the
    // label stays {1, 1}.
    for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
    {
        const int bond = vertex.neiEdge(k);
        if (_query.possibleBondOrder(bond, 2) && _acceptOutgoingDoubleBond(v, bond))
            return maySulfur ? PiLabelRange{1, 2} : PiLabelRange{0, 1};
    }
    return {1, 1};
}

bool QueryMoleculeAromatizer::_isCycleAromatic(const int* cycle, int length)
{
    if (length < 1)
        return false;
    bool allMayBeAromatic = true;
    // A ring whose bonds may all be aromatic already has nothing to gain. markPossibleAromaticity
    // picks up such bonds by itself through possibleBondOrder(e, 4).
    for (int i = 0; i < length && allMayBeAromatic; i++)
    {
        const int bond = _query.findEdgeIndex(cycle[i], cycle[(i + 1) % length]);
        allMayBeAromatic = bond >= 0 && _query.possibleBondOrder(bond, 4);
    }
    if (allMayBeAromatic)
        return false;

    int minSum = 0;
    int maxSum = 0;
    for (int i = 0; i < length; i++)
    {
        const PiLabelRange& range = _piLabels[cycle[i]];
        if (range.min == -1 || range.max == -1)
            throw Error("interal error in _isCycleAromatic");
        minSum += range.min;
        maxSum += range.max;
    }

    // Exact mode needs one fixed sum of the form 4n + 2. Six atoms labelled {1, 1} give 6, and (6
    // - 2) % 4 is 0, so the ring passes; a sum of 4 fails.
    if (_mode == EXACT)
        return minSum == maxSum && minSum >= 2 && (minSum - 2) % 4 == 0;
    // Some total in [minSum, maxSum] is 4n + 2.
    if (maxSum - minSum > 3)
        return true;
    // Adding 2 moves the wanted totals to remainder 0. Either the range starts there, or its
    // remainder wraps past 0 before the end. Sums 4 to 6 give lo 2 and hi 0, so 6 is inside; sums
    // 3 to 5 give 1 and 3, so none is. The test holds only for spans up to 3, hence the return
    // above.
    const int lo = (minSum + 2) % 4;
    const int hi = (maxSum + 2) % 4;
    return lo == 0 || lo > hi;
}

bool QueryMoleculeAromatizer::_acceptOutgoingDoubleBond(int atom, int bond)
{
    if (_mode == EXACT)
        return false;
    if (_options.method == 1)
    {
        const Edge& edge = _query.getEdge(bond);
        const int other = edge.beg == atom ? edge.end : edge.beg;
        if (_query.possibleAtomNumber(atom, ELEM_C) &&
            (_query.possibleAtomNumber(other, ELEM_N) || _query.possibleAtomNumber(other, ELEM_O) ||
             _query.possibleAtomNumber(other, ELEM_S)))
            return true;
        if (_query.possibleAtomNumber(atom, ELEM_S) && _query.possibleAtomNumber(other, ELEM_O))
            return true;
    }
    return _query.possibleNitrogenV5(atom);
}

bool QueryMoleculeAromatizer::aromatizeBonds(QueryMolecule& molecule, const AromaticityOptions& options)
{
    return aromatizeWithFragments(molecule, -1, options);
}

bool QueryMoleculeAromatizer::markPossibleAromaticity(QueryMolecule& molecule, const AromaticityOptions& options)
{
    QueryMoleculeAromatizer aromatizer(molecule, options);
    aromatizer.setMode(FUZZY);
    aromatizer.precalculatePiLabelRanges();
    aromatizer.aromatize();

    molecule.aromaticity.clear();
    bool result = false;
    for (int e = molecule.edgeBegin(); e != molecule.edgeEnd(); e = molecule.edgeNext(e))
    {
        // Bonds that may be aromatic by their own constraint are marked too, because
        // _isCycleAromatic skips rings made up of them.
        if (molecule.possibleBondOrder(e, 4) || aromatizer._bondsAromaticCount[e] != 0)
        {
            molecule.aromaticity.setCanBeAromatic(e, true);
            result = true;
        }
    }
    return result;
}

bool QueryMoleculeAromatizer::applyDefiniteAromaticity(QueryMolecule& molecule, const AromaticityOptions& options)
{
    QueryMoleculeAromatizer aromatizer(molecule, options);
    aromatizer.setMode(EXACT);
    aromatizer.precalculatePiLabelRanges();
    aromatizer.aromatize();

    bool result = false;
    for (int e = molecule.edgeBegin(); e != molecule.edgeEnd(); e = molecule.edgeNext(e))
    {
        if (aromatizer._bondsAromaticCount[e] == 0)
            continue;
        std::unique_ptr<QueryMolecule::Bond> tree = molecule.releaseBond(e);
        // Only the order constraints are dropped; the remaining ones, such as topology, are joined
        // with the new order 4.
        tree->removeConstraints(QueryMolecule::OP_BOND_ORDER);
        molecule.resetBond(e, QueryMolecule::Bond::und(std::move(tree), std::make_unique<QueryMolecule::Bond>(
                                                                            QueryMolecule::OP_BOND_ORDER, 4)));
        result = true;
    }
    return result;
}

bool QueryMoleculeAromatizer::aromatizeWithFragments(QueryMolecule& molecule, int excludedAtom,
                                                     const AromaticityOptions& options)
{
    // The fuzzy pass goes first so that it reads the bond constraints before the exact pass
    // narrows them.
    const bool possible = markPossibleAromaticity(molecule, options);
    const bool definite = applyDefiniteAromaticity(molecule, options);

    MoleculeRGroups& rgroups = molecule.rgroups;
    const int count = rgroups.getRGroupCount();
    Array<char> multiAttached;
    multiAttached.expandFill(count + 1, 0);
    Array<int> allowed;
    for (int v = molecule.vertexBegin(); v != molecule.vertexEnd(); v = molecule.vertexNext(v))
    {
        // The excluded atom is the temporary site of aromatizeFragmentWithSite, which stands for
        // the parent molecule and is no real use of an R-group.
        if (v == excludedAtom || !molecule.isRSite(v))
            continue;
        const Vertex& vertex = molecule.getVertex(v);
        for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
        {
            const int bond = vertex.neiEdge(k);
            // One R-site bond that may be more than single is enough to mark the groups allowed
            // there. Their fragments are then attached with an unconstrained bond instead of a
            // single one.
            if (!molecule.possibleBondOrder(bond, 2) && !molecule.possibleBondOrder(bond, 3) &&
                !molecule.possibleBondOrder(bond, 4))
                continue;
            molecule.getAllowedRGroups(v, allowed);
            for (int i = 0; i < allowed.size(); i++)
                if (allowed[i] >= 1 && allowed[i] <= count)
                    multiAttached[allowed[i]] = 1;
        }
    }

    bool fragmentsResult = false;
    for (int n = 1; n <= count; n++)
    {
        PtrReusablePool<BaseMolecule>& fragments = rgroups.getRGroup(n).fragments;
        // Fragments may hold R-groups of their own; the call comes back to aromatizeWithFragments
        // and so descends into them.
        for (int f = fragments.begin(); f != fragments.end(); f = fragments.next(f))
            fragmentsResult |=
                aromatizeFragmentWithSite(fragments.at(f).asQueryMolecule(), multiAttached[n] == 0, options);
    }
    return possible || definite || fragmentsResult;
}

bool QueryMoleculeAromatizer::aromatizeFragmentWithSite(QueryMolecule& fragment, bool singleAttached,
                                                        const AromaticityOptions& options)
{
    const int site = fragment.addAtom(std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_RSITE, 1));
    // The guard is set before any bond is added, so an exception from here on, including the one
    // in _isCycleAromatic, still removes the site.
    TemporaryAtom guard(fragment, site);
    // One site serves all attachment points. A fragment attached at two atoms can therefore close
    // a ring through it, while with one attachment atom the site has degree 1 and is labelled
    // NEVER.
    for (int order = 1; order <= fragment.attachmentPointCount(); order++)
    {
        for (int i = 0;; i++)
        {
            const int atom = fragment.getAttachmentPoint(order, i);
            if (atom < 0)
                break;
            // The same atom may carry several attachment points, but it gets one bond to the site.
            if (fragment.findEdgeIndex(site, atom) >= 0)
                continue;
            if (singleAttached)
                fragment.addBond(site, atom, std::make_unique<QueryMolecule::Bond>(QueryMolecule::OP_BOND_ORDER, 1));
            else
                fragment.addBond(site, atom, std::make_unique<QueryMolecule::Bond>());
        }
    }
    return aromatizeWithFragments(fragment, site, options);
}
