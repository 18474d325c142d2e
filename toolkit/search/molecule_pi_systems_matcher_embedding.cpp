// The per-embedding side of the pi-systems matcher: each system touched by an embedding is
// cut out once with its localizer and electron counts, then the query's demands are fixed
// and the stored counts tried one by one.

#include <algorithm>

#include "graph/filter.h"
#include "molecule/element.h"
#include "search/molecule_pi_systems_matcher.h"
#include "search/query_molecule.h"

using namespace velmor;

// Cuts the system out as a molecule of its own, replaces the bonds cut by hydrogens and leaves
// behind the localizer and the list of electron counts that acceptEmbedding tries. The target's
// stored connectivity minus the cut-out's own tells how many bonds each atom lost.
void MoleculePiSystemsMatcher::_buildPiSystem(int system)
{
    _PiSystemData& data = _piSystems[system];
    // Set before the work: if a step below throws, later embeddings do not build the system again
    // but are rejected, for want of a localizer or of electron counts.
    data.initialized = true;

    // The filter reads one entry per target atom slot, also of atoms added since
    // construction.
    _atomPiSystemIdx.expandFill(_target.vertexEnd(), _NOT_IN_PI_SYSTEM);
    Filter inSystem(_atomPiSystemIdx.ptr(), Filter::EQ, system);
    data.molecule.makeSubmolecule(_target, inSystem, &data.mapping, &data.invMapping, 0);

    // Bonds to atoms outside the system count as hydrogens, so that every atom keeps the
    // sigma bonds it has in the target.
    Molecule& molecule = data.molecule;
    Array<int> connectivity;
    _computeConnectivity(molecule, connectivity);
    for (int v = molecule.vertexBegin(); v != molecule.vertexEnd(); v = molecule.vertexNext(v))
    {
        // An atom with connectivity 3 in the target and 2 in the cut-out gets 3 - 2 = 1 more
        // implicit hydrogen.
        const int missing = _connectivity[data.mapping[v]] - connectivity[v];
        if (missing > 0)
            molecule.setImplicitH(v, molecule.getImplicitH(v) + missing);
    }

    data.localizations.clear();
    data.localizer = std::make_unique<MoleculeElectronsLocalizer>(molecule);
    // Must follow the hydrogen correction, because the sigma count of an atom includes its
    // implicit hydrogens.
    _enumerateLocalizations(system);
}

// Tries electron counts from the most pi bonds down. For each number of pi bonds the first
// count that localizes is kept; the walk stops once incomplete localizations can no longer
// beat the least charged complete one found.
void MoleculePiSystemsMatcher::_enumerateLocalizations(int system)
{
    _PiSystemData& data = _piSystems[system];
    Molecule& molecule = data.molecule;
    MoleculeElectronsLocalizer& localizer = *data.localizer;

    int electrons = 0;
    int orbitals = 0;
    for (int v = molecule.vertexBegin(); v != molecule.vertexEnd(); v = molecule.vertexNext(v))
    {
        // Each sigma bond takes one electron and one of the atom's four orbitals; the rest is left
        // for pi bonds and lone pairs. An atom with three sigma bonds and no radical adds 4 - 3 =
        // 1 orbital.
        const int sigma = molecule.getVertex(v).degree() + molecule.getImplicitH(v);
        electrons += Element::electrons(molecule.getAtomNumber(v), molecule.getAtomCharge(v)) - sigma;
        orbitals += 4 - sigma - Element::radicalOrbitals(molecule.getAtomRadical(v));
    }
    if (electrons % 2 != 0)
        throw Error("%s", "Electrons number must be even");

    const int pairs = electrons / 2;
    const int neutralLonePairs = localizer.getLonePairsCount();
    // A pi bond needs two orbitals and one electron pair, so 7 orbitals and 6 pairs give min(3, 6)
    // = 3 as the starting count.
    int doubleBonds = std::min(orbitals / 2, pairs);
    int extraSecondary = 0;
    bool feasible = false;
    int bestCharge = -1;
    int secondaryBound = -1;

    while (doubleBonds >= 0)
    {
        // Pi bonds, primary and secondary lone pairs add up to pairs. With 6 pairs, 1 pi bond and
        // 4 neutral lone pairs, free is 5 and splits into 4 primary and 1 secondary. If that
        // fails, extraSecondary is 2, free is 3 and the split becomes 3 and 2, again 6 in all.
        const int free = pairs - extraSecondary - doubleBonds;
        const int primary = std::min(free, neutralLonePairs);
        const int secondary = free > neutralLonePairs ? free - neutralLonePairs : extraSecondary;
        // No primary pair is left to convert, so this number of pi bonds is given up and the next
        // lower one starts with a fresh split.
        if (primary < 0)
        {
            extraSecondary = 0;
            feasible = false;
            doubleBonds--;
            continue;
        }
        if (secondaryBound != -1 && secondaryBound < secondary)
            break;

        localizer.setCounts(doubleBonds, primary, secondary);
        // This test runs once for a number of pi bonds; its failure drops that number without
        // trying other splits, and its success is remembered in feasible while the splits change.
        if (!feasible)
        {
            if (!localizer.localize(true))
            {
                extraSecondary = 0;
                doubleBonds--;
                continue;
            }
            feasible = true;
        }
        if (!localizer.localize(false))
        {
            // One primary lone pair turns into a secondary one.
            extraSecondary = secondary + 1;
            continue;
        }

        // A localization that uses all orbitals is kept whatever its charge and sets the mark to
        // beat. With a mark of 1, an incomplete one of charge 1 ends the walk, while one of charge
        // 0 is kept and leaves the mark at 1.
        int candidateCharge = bestCharge;
        const int charge = localizer.totalAbsoluteCharge();
        if (localizer.allOrbitalsUsed())
            candidateCharge = charge;
        else if (bestCharge != -1 && bestCharge <= charge)
            break;

        data.localizations.push(_LocalizationCounts{doubleBonds, primary, secondary});
        // With the primary pairs at their limit, one pi bond fewer would need one secondary pair
        // more, which the bound above would refuse anyway.
        if (primary == neutralLonePairs)
            break;

        bestCharge = candidateCharge;
        secondaryBound = secondary;
        extraSecondary = 0;
        feasible = false;
        doubleBonds--;
    }
}

bool MoleculePiSystemsMatcher::acceptEmbedding(QueryMolecule& query, const int* mapping)
{
    // The marks of the previous embedding must go, or systems this one does not touch would be
    // tested too.
    for (int i = 0; i < _piSystems.size(); i++)
        _piSystems[i].inQuery = false;

    for (int v = query.vertexBegin(); v != query.vertexEnd(); v = query.vertexNext(v))
    {
        const int system = _systemOf(mapping[v]);
        if (system < 0)
            continue;
        _PiSystemData& data = _piSystems[system];
        if (!data.initialized)
            _buildPiSystem(system);
        // A system whose extraction failed once has no localizer and no electron counts.
        if (!data.localizer)
            return false;
        // The localizer serves one embedding after another, so the limits of the last one are
        // released before new ones are set, once per system.
        if (!data.inQuery)
        {
            data.inQuery = true;
            data.localizer->releaseAll();
        }
    }

    // The demands of all bonds and atoms are set before any localization, because one electron
    // distribution has to meet them together.
    if (!_applyQueryBonds(query, mapping) || !_applyQueryAtoms(query, mapping))
        return false;

    for (int i = 0; i < _piSystems.size(); i++)
    {
        _PiSystemData& data = _piSystems[i];
        if (!data.initialized || !data.inQuery)
            continue;
        bool localized = false;
        // The systems are independent of each other: each one touched needs a single stored count
        // that localizes, and an empty list rejects the embedding.
        for (int k = 0; k < data.localizations.size() && !localized; k++)
        {
            const _LocalizationCounts& counts = data.localizations[k];
            data.localizer->setCounts(counts.doubleBonds, counts.primaryLonePairs, counts.secondaryLonePairs);
            localized = data.localizer->localize(false);
        }
        if (!localized)
            return false;
    }
    return true;
}

bool MoleculePiSystemsMatcher::_applyQueryBonds(QueryMolecule& query, const int* mapping)
{
    for (int e = query.edgeBegin(); e != query.edgeEnd(); e = query.edgeNext(e))
    {
        const Edge& edge = query.getEdge(e);
        if (mapping[edge.beg] < 0 || mapping[edge.end] < 0)
            continue;
        const int targetBond = Graph::findMappedEdge(query, _target, e, mapping);
        if (targetBond == -1)
            continue;
        const Edge& targetEdge = _target.getEdge(targetBond);
        const int system = _systemOf(targetEdge.beg);
        if (system == _NOT_IN_PI_SYSTEM || system != _systemOf(targetEdge.end))
            continue;

        _PiSystemData& data = _piSystems[system];
        // Both ends are images of query atoms, so acceptEmbedding has already built their system.
        if (!data.initialized)
            throw Error("%s", "pi-system must be initialized here");
        const int systemBond = data.molecule.findEdgeIndex(data.invMapping[targetEdge.beg],
                                                           data.invMapping[targetEdge.end]);
        const int topology = _target.getBondTopology(targetBond);

        const QueryMolecule::Bond& tree = query.getBond(e);
        // Order and topology are asked as a pair, so a query that allows an order just in rings or
        // just in chains is judged by the target bond's real topology.
        auto accepts = [&](int order) {
            return tree.possibleValuePair(QueryMolecule::OP_BOND_ORDER, order, QueryMolecule::OP_BOND_TOPOLOGY,
                                          topology);
        };
        const bool single = accepts(1);
        const bool dbl = accepts(2);
        const bool triple = accepts(3);

        MoleculeElectronsLocalizer& localizer = *data.localizer;
        bool fixed = true;
        if (!single && !dbl && !triple)
            return false;
        // A bond that accepts all three orders restricts nothing and leaves the localizer free.
        if (single && dbl && triple)
            continue;
        if (single && dbl)
            fixed = localizer.limitBondToDouble(systemBond);
        else if (single && triple)
            throw Error("%s", "Unsupported bond order specified (can be single or triple)");
        else if (dbl && triple)
            throw Error("%s", "Unsupported bond order specified (can be double or triple)");
        else
            fixed = localizer.fixBondOrder(systemBond, single ? 1 : (dbl ? 2 : 3));
        if (!fixed)
            return false;
    }
    return true;
}

bool MoleculePiSystemsMatcher::_applyQueryAtoms(QueryMolecule& query, const int* mapping)
{
    for (int v = query.vertexBegin(); v != query.vertexEnd(); v = query.vertexNext(v))
    {
        const int atom = mapping[v];
        const int system = _systemOf(atom);
        if (system < 0)
            continue;
        _PiSystemData& data = _piSystems[system];
        const int systemAtom = data.invMapping[atom];
        QueryMolecule::Atom& tree = query.getAtom(v);

        // A definite charge goes to the localizer as it is. The value -100 stands for none, which
        // is fine for an atom without a charge constraint; a constraint that yields no single
        // value throws. Valence follows the same pattern with -1.
        const int charge = query.getAtomCharge(v);
        if (charge != -100)
        {
            if (!data.localizer->fixCharge(systemAtom, charge))
                return false;
        }
        else if (tree.hasConstraint(QueryMolecule::OP_ATOM_CHARGE))
            throw Error("%s", "Unsupported atom charge specified");

        const int valence = query.getExplicitValence(v);
        if (valence != -1)
        {
            if (!data.localizer->fixValence(systemAtom, valence))
                return false;
        }
        else if (tree.hasConstraint(QueryMolecule::OP_ATOM_VALENCE))
            throw Error("%s", "Unsupported atom charge specified");
    }
    return true;
}
