// Standardizer steps that rewrite the constraint trees of a query: atom and bond kinds,
// charges, valences and isotopes.
#include <memory>

#include "descriptors/molecule_standardizer.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    using Atom = QueryMolecule::Atom;
    using Node = QueryMolecule::Node;

    constexpr int HYDROGEN = 1;
    constexpr int CARBON = 6;

    std::unique_ptr<Atom> element(int number)
    {
        return std::make_unique<Atom>(QueryMolecule::OP_ATOM_ELEMENT, number);
    }

    void makeUnconstrained(Node& node)
    {
        node.children.clear();
        node.type = QueryMolecule::OP_NONE;
    }

    // Removes every leaf of the kind and says whether the node is left without any
    // constraint. Unlike Node::removeConstraints, an OR alternative that loses its last
    // constraint makes the whole OR unconstrained instead of being dropped from it: dropping
    // it would narrow the query to the remaining alternatives.
    bool dropConstraints(Node& node, int what)
    {
        if (node.type == what)
        {
            node.removeConstraints(what);
            return true;
        }
        switch (node.type)
        {
        case QueryMolecule::OP_NONE:
            return true;
        case QueryMolecule::OP_AND:
        {
            for (int i = node.children.size() - 1; i >= 0; i--)
                if (dropConstraints(*node.child(i), what))
                    node.children.remove(i);
            if (node.children.size() > 0)
                return false;
            makeUnconstrained(node);
            return true;
        }
        case QueryMolecule::OP_OR:
        case QueryMolecule::OP_NOT:
        {
            for (int i = 0; i < node.children.size(); i++)
            {
                if (dropConstraints(*node.child(i), what))
                {
                    makeUnconstrained(node);
                    return true;
                }
            }
            return false;
        }
        default:
            return false;
        }
    }

    // The atom's tree without leaves of the kind, then (when value >= 0) AND a leaf of the
    // kind with that value. A tree left without constraints stays as an OP_NONE node, which
    // matches any atom.
    void replaceAtomConstraint(QueryMolecule& query, int atom, int what, int value)
    {
        std::unique_ptr<Atom> tree = query.releaseAtom(atom);
        dropConstraints(*tree, what);
        if (value >= 0)
            tree = Atom::und(std::move(tree), std::make_unique<Atom>(what, value));
        query.resetAtom(atom, std::move(tree));
    }
}

void MoleculeStandardizer::_makeNonHAtomsCAtoms(QueryMolecule& query)
{
    for (int v : query.vertices())
    {
        const int number = query.getAtomNumber(v);
        if (number != HYDROGEN && number != CARBON)
            query.resetAtom(v, element(CARBON));
    }
}

void MoleculeStandardizer::_makeNonHAtomsAAtoms(QueryMolecule& query)
{
    for (int v : query.vertices())
        if (query.getAtomNumber(v) != HYDROGEN)
            query.resetAtom(v, Atom::nicht(element(HYDROGEN)));
}

void MoleculeStandardizer::_makeNonCHAtomsQAtoms(QueryMolecule& query)
{
    for (int v : query.vertices())
    {
        const int number = query.getAtomNumber(v);
        if (number != HYDROGEN && number != CARBON)
            query.resetAtom(v, Atom::und(Atom::nicht(element(HYDROGEN)), Atom::nicht(element(CARBON))));
    }
}

void MoleculeStandardizer::_makeAllBondsSingle(QueryMolecule& query)
{
    for (int b : query.edges())
        if (query.getBondOrder(b) != 1)
            _setBondOrder(query, b, 1);
}

void MoleculeStandardizer::_clearCharges(QueryMolecule& query)
{
    for (int v : query.vertices())
        replaceAtomConstraint(query, v, QueryMolecule::OP_ATOM_CHARGE, 0);
}

// A valence-0 leaf would match almost no target, so the old valence leaves go and nothing
// takes their place.
void MoleculeStandardizer::_clearUnusualValence(QueryMolecule& query)
{
    for (int v : query.vertices())
        replaceAtomConstraint(query, v, QueryMolecule::OP_ATOM_VALENCE, -1);
}

// The old isotope leaves go first: kept beside the new one, the tree would ask for two
// isotopes at once and match nothing.
void MoleculeStandardizer::_clearIsotopes(QueryMolecule& query)
{
    for (int v : query.vertices())
        replaceAtomConstraint(query, v, QueryMolecule::OP_ATOM_ISOTOPE, 0);
}
