/*
 * Keeps one static pair of tables, an element order and its inverse, behind two accessors that
 * return references into it, so the first call to either builds both. The element comparison
 * serves only that build. The other functions keep no state: the side parity works from
 * coordinates or stored parity, while the sort and the count comparison see only their arguments.
 */
#include "descriptors/molecule_inchi_utils.h"

#include <cstring>

#include "molecule/base_molecule.h"
#include "molecule/element.h"
#include "molecule/molecule_cis_trans.h"

namespace velmor
{
    // The two arrays are inverses: order[0] is 6 and ranks[6] is 0. Ranks are filled from the
    // sorted order, so the sort has to come first.
    struct MoleculeInChIUtils::_Tables
    {
        Array<int> order;
        Array<int> ranks;

        _Tables()
        {
            for (int number = 1; number <= 118; number++)
                order.push(number);
            order.qsort(_compareElementsCarbonFirst, nullptr);
            ranks.expandFill(119, -1);
            for (int k = 0; k < order.size(); k++)
                ranks[order[k]] = k;
        }
    };

    const MoleculeInChIUtils::_Tables& MoleculeInChIUtils::_tables()
    {
        static const _Tables tables;
        return tables;
    }

    const Array<int>& MoleculeInChIUtils::lexicographicElementOrder()
    {
        return _tables().order;
    }

    const Array<int>& MoleculeInChIUtils::elementOrderRanks()
    {
        return _tables().ranks;
    }

    int MoleculeInChIUtils::_compareElementsCarbonFirst(int a, int b, void*)
    {
        if (a == 6)
            return b == 6 ? 0 : -1;
        if (b == 6)
            return 1;
        return std::strcmp(Element::toString(a), Element::toString(b));
    }

    int MoleculeInChIUtils::doubleBondSideParity(BaseMolecule& mol, int bond)
    {
        if (mol.cisTrans.getParity(bond) == 0)
            throw Error("Specified bond ins't stereogenic");
        const Edge& edge = mol.getEdge(bond);
        const int* s = mol.cisTrans.getSubstituents(bond);
        // The first pair of substituents belongs to edge.beg, the second to edge.end.
        const int first = s[0] > s[1] ? s[0] : s[1];
        const int second = s[2] > s[3] ? s[2] : s[3];
        if (mol.haveXyz)
        {
            const int side = MoleculeCisTrans::sameside(mol.getAtomXyz(edge.beg), mol.getAtomXyz(edge.end),
                                                        mol.getAtomXyz(first), mol.getAtomXyz(second));
            // A result of 0 means the geometry does not decide, and control falls through to the
            // stored parity.
            if (side != 0)
                return side > 0 ? -1 : 1;
        }
        // Without usable coordinates the stored parity tells the sides, so that cis and trans
        // isomers read from SMILES keep different texts.
        return mol.cisTrans.sameside(bond, first, second) ? -1 : 1;
    }

    // Insertion sort, quadratic in the length. The strict comparison keeps ties in place: values
    // 3, 1, 2 with keys 5, 5, 0 become 2, 3, 1. With keys given, every value must be a valid index
    // into them.
    void MoleculeInChIUtils::stableSortByKey(Array<int>& values, const Array<int>* keys)
    {
        auto key = [keys](int value) { return keys != nullptr ? keys->at(value) : value; };
        for (int i = 1; i < values.size(); i++)
        {
            const int value = values[i];
            int j = i;
            while (j > 0 && key(values[j - 1]) > key(value))
            {
                values[j] = values[j - 1];
                j--;
            }
            values[j] = value;
        }
    }

    // A negative result puts a first: counts 0 and 3 give 3 - 256 = -253, while 1 and 2 give 1, so
    // larger counts precede smaller ones. Zero outranks only counts below 256.
    int MoleculeInChIUtils::compareCountsZeroHigh(int a, int b)
    {
        const int fa = a == 0 ? 256 : a;
        const int fb = b == 0 ? 256 : b;
        return fb - fa;
    }
}
