// The SMILES writer's check that every number it writes stays within what the reader takes.
#include <cstdlib>

#include "formats/smiles_loader.h"
#include "formats/smiles_saver.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    // The first number in the tree that the SMARTS reader would refuse, with its name;
    // nullptr when every one is readable.
    const char* unreadableNumber(const QueryMolecule::Atom& node, int& value, int& limit)
    {
        // Logical nodes have no number of their own to test, so the search goes depth first
        // through the children. The first refusal ends it, with value and limit still as that
        // child's call set them.
        if (node.type == QueryMolecule::OP_AND || node.type == QueryMolecule::OP_OR ||
            node.type == QueryMolecule::OP_NOT)
        {
            for (int i = 0; i < node.children.size(); i++)
            {
                const char* name = unreadableNumber(*node.child(i), value, limit);
                if (name != nullptr)
                    return name;
            }
            return nullptr;
        }
        const char* name = nullptr;
        switch (node.type)
        {
        case QueryMolecule::OP_ATOM_TOTAL_H:
        case QueryMolecule::OP_ATOM_IMPLICIT_H:
            name = "hydrogen count";
            limit = SmilesLoader::MAX_ATOM_COUNT;
            break;
        case QueryMolecule::OP_ATOM_CONNECTIVITY:
        case QueryMolecule::OP_ATOM_BOND_ORDER_SUM:
        case QueryMolecule::OP_ATOM_SUBSTITUENTS:
        case QueryMolecule::OP_ATOM_SUBSTITUENTS_AS_DRAWN:
        case QueryMolecule::OP_ATOM_RING_COUNT:
        case QueryMolecule::OP_ATOM_SMALLEST_RING:
        case QueryMolecule::OP_ATOM_RING_BONDS:
            name = "atom count";
            limit = SmilesLoader::MAX_ATOM_COUNT;
            break;
        case QueryMolecule::OP_ATOM_CHARGE:
            // A charge is read from max_value and compared by magnitude, so -20 and 20 get the
            // same answer. The message still shows the signed value.
            value = node.max_value;
            limit = SmilesLoader::MAX_CHARGE;
            return std::abs(value) > limit ? "charge" : nullptr;
        case QueryMolecule::OP_ATOM_ISOTOPE:
            value = node.max_value;
            limit = SmilesLoader::MAX_ISOTOPE;
            return value > limit ? "isotope" : nullptr;
        // Node types not listed above pass unchecked, with value and limit untouched.
        default:
            return nullptr;
        }
        // Shared by the count cases, which only chose a name and a limit. A min_value equal to the
        // limit passes; limit + 1 is refused.
        value = node.min_value;
        return value > limit ? name : nullptr;
    }
}

void SmilesSaver::_checkReadableNumbers(int atom) const
{
    // Value and limit mean something only when name is set, since a passing node may have
    // overwritten them too.
    int value = 0;
    const char* name = nullptr;
    int limit = 0;
    if (_qmol != nullptr)
        name = unreadableNumber(_qmol->getAtom(atom), value, limit);
    else if (_mol != nullptr)
    {
        Molecule& mol = *_mol;
        const int charge = mol.getAtomCharge(atom);
        // A charge of exactly -100 is exempt here and goes on to the isotope and hydrogen tests.
        if (charge != -100 && std::abs(charge) > SmilesLoader::MAX_CHARGE)
        {
            name = "charge";
            value = charge;
            limit = SmilesLoader::MAX_CHARGE;
        }
        else if (mol.getAtomIsotope(atom) > SmilesLoader::MAX_ISOTOPE)
        {
            name = "isotope";
            value = mol.getAtomIsotope(atom);
            limit = SmilesLoader::MAX_ISOTOPE;
        }
        else if (_atoms[atom].hcount > SmilesLoader::MAX_ATOM_COUNT)
        {
            // This count comes from the writer's own atom record, not from the molecule, so the
            // record must be filled before this call.
            name = "hydrogen count";
            value = _atoms[atom].hcount;
            limit = SmilesLoader::MAX_ATOM_COUNT;
        }
    }
    if (name == nullptr)
        return;
    throw Error("%s %d on atom #%d cannot be written (the limit is %d)", name, value, atom, limit);
}
