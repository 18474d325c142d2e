// Hydrogens in substructure search: which query hydrogens can be left out, when the target's
// implicit hydrogens must become atoms, and their removal after the search.

#include "molecule/molecule.h"
#include "search/molecule_3d_constraints_checker.h"
#include "search/molecule_substructure_matcher.h"

namespace velmor
{
    namespace
    {
        // Plain hydrogen (not deuterium or tritium) as far as the molecule can tell.
        bool isPlainHydrogen(BaseMolecule& molecule, int atom)
        {
            return molecule.getAtomNumber(atom) == 1 && molecule.possibleAtomIsotope(atom, 0);
        }

        bool hasCisTransBond(BaseMolecule& molecule, int atom)
        {
            const Vertex& vertex = molecule.getVertex(atom);
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                if (molecule.cisTrans.getParity(vertex.neiEdge(i)) != 0)
                    return true;
            return false;
        }
    }

    void MoleculeSubstructureMatcher::markIgnoredHydrogens(BaseMolecule& molecule, int* marks, int keepValue,
                                                           int ignoreValue)
    {
        for (int v = molecule.vertexBegin(); v != molecule.vertexEnd(); v = molecule.vertexNext(v))
            marks[v] = keepValue;

        const bool isQuery = molecule.isQueryMolecule();
        for (int v = molecule.vertexBegin(); v != molecule.vertexEnd(); v = molecule.vertexNext(v))
        {
            // The degree first: it is the cheap test, and few atoms pass it.
            const Vertex& vertex = molecule.getVertex(v);
            if (vertex.degree() != 1)
                continue;
            if (!isPlainHydrogen(molecule, v))
                continue;
            if (isQuery && molecule.asQueryMolecule().getAtom(v).hasConstraint(QueryMolecule::OP_ATOM_FRAGMENT))
                continue;
            const int neighbour = vertex.neiVertex(vertex.neiBegin());
            // Both atoms of an H2 molecule stay.
            if (isPlainHydrogen(molecule, neighbour))
                continue;
            if (molecule.stereocenters.exists(neighbour) || hasCisTransBond(molecule, neighbour))
                continue;
            marks[v] = ignoreValue;
        }
    }

    void MoleculeSubstructureMatcher::markIgnoredQueryHydrogens(QueryMolecule& query, int* marks, int keepValue,
                                                                int ignoreValue)
    {
        markIgnoredHydrogens(query, marks, keepValue, ignoreValue);
        Molecule3dConstraintsChecker checker(query.constraints_3d);
        checker.markUsedAtoms(marks, keepValue);
    }

    bool MoleculeSubstructureMatcher::shouldUnfoldTargetHydrogens(QueryMolecule& query,
                                                                  bool disableFoldingQueryHydrogens)
    {
        return _shouldUnfoldTargetHydrogens(query, false, disableFoldingQueryHydrogens);
    }

    bool MoleculeSubstructureMatcher::_shouldUnfoldTargetHydrogens(QueryMolecule& query, bool isFragment,
                                                                   bool disableFolding)
    {
        for (int v = query.vertexBegin(); v != query.vertexEnd(); v = query.vertexNext(v))
        {
            // R-sites never count; asking only when an atom would decide keeps the costly
            // R-site question off the common path.
            if (_atomNeedsTargetHydrogens(query, v, isFragment, disableFolding) && !query.isRSite(v))
                return true;
        }
        MoleculeRGroups& rgroups = query.rgroups;
        for (int n = 1; n <= rgroups.getRGroupCount(); n++)
        {
            PtrReusablePool<BaseMolecule>& fragments = rgroups.getRGroup(n).fragments;
            for (int f = fragments.begin(); f != fragments.end(); f = fragments.next(f))
                if (_shouldUnfoldTargetHydrogens(fragments.at(f).asQueryMolecule(), isFragment, disableFolding))
                    return true;
        }
        return false;
    }

    bool MoleculeSubstructureMatcher::_atomNeedsTargetHydrogens(QueryMolecule& query, int v, bool isFragment,
                                                                bool disableFolding)
    {
        if (!query.possibleAtomNumberAndIsotope(v, 1, 0))
            return _shouldUnfoldTargetHydrogens_A(&query.getAtom(v), isFragment, disableFolding);
        const Vertex& vertex = query.getVertex(v);
        if (vertex.degree() == 0)
            return true;
        // Bridging hydrogens, and hydrogens on double, aromatic or ring bonds, are passed over.
        if (vertex.degree() != 1)
            return false;
        const int bond = vertex.neiEdge(vertex.neiBegin());
        if (query.getBondOrder(bond) > 1 || query.getBondTopology(bond) == TOPOLOGY_RING)
            return false;
        if (query.getAtomNumber(v) == -1)
            return true;
        if (isFragment && v == query.vertexBegin())
            return true;
        if (disableFolding)
            return true;
        const int neighbour = vertex.neiVertex(vertex.neiBegin());
        if (query.stereocenters.exists(neighbour) || hasCisTransBond(query, neighbour))
            return true;
        return _shouldUnfoldTargetHydrogens_A(&query.getAtom(v), isFragment, disableFolding);
    }

    bool MoleculeSubstructureMatcher::_shouldUnfoldTargetHydrogens_A(QueryMolecule::Atom* tree, bool isFragment,
                                                                     bool disableFolding)
    {
        if (tree->type == QueryMolecule::OP_ATOM_FRAGMENT)
            return tree->fragment != nullptr && _shouldUnfoldTargetHydrogens(*tree->fragment, true, disableFolding);
        if (tree->type == QueryMolecule::OP_AND || tree->type == QueryMolecule::OP_OR ||
            tree->type == QueryMolecule::OP_NOT)
        {
            for (int i = 0; i < tree->children.size(); i++)
                if (_shouldUnfoldTargetHydrogens_A(tree->child(i), isFragment, disableFolding))
                    return true;
        }
        return false;
    }

    void MoleculeSubstructureMatcher::_unfoldTargetHydrogens()
    {
        _target.unfoldHydrogens(&_unfoldedHydrogenMarkers, -1, true, false);
    }

    void MoleculeSubstructureMatcher::_removeUnfoldedHydrogens()
    {
        // The hydrogens go in the reverse of the order in which they were added. Freed
        // slots are reused last-freed first, so the next unfolding (findNext) gives every
        // hydrogen the index it had before, and the enumerator's half-finished search still
        // describes the target. Unfolding walks the atoms in index order and appends each
        // atom's hydrogens to its neighbour list, so that list order is the creation order.
        Array<int> added;
        const int marked = _unfoldedHydrogenMarkers.size();
        for (int v = _target.vertexBegin(); v != _target.vertexEnd(); v = _target.vertexNext(v))
        {
            if (v < marked && _unfoldedHydrogenMarkers[v] != 0)
                continue;
            const Vertex& vertex = _target.getVertex(v);
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            {
                const int n = vertex.neiVertex(i);
                if (n < marked && _unfoldedHydrogenMarkers[n] != 0)
                    added.push(n);
            }
        }
        // A marked atom left without its parent (never the case for unfolding) still goes.
        for (int v = _target.vertexBegin(); v != _target.vertexEnd(); v = _target.vertexNext(v))
            if (v < marked && _unfoldedHydrogenMarkers[v] != 0 && _target.getVertex(v).degree() != 1)
                added.push(v);
        for (int i = 0, j = added.size() - 1; i < j; i++, j--)
            added.swap(i, j);
        if (added.size() > 0)
            _target.removeAtoms(added);
        _unfoldedHydrogenMarkers.clear();
    }
}
