#include "formats/either_double_bond.h"

#include <algorithm>
#include <vector>

#include "molecule/base_molecule.h"

namespace velmor
{
    namespace
    {
        // Rings up to this size hold a double bond only in the cis form.
        constexpr int MAX_CIS_ONLY_RING = 7;

        // Whether the bond lies in a ring of at most MAX_CIS_ONLY_RING atoms: a breadth-first
        // walk from one end to the other around the bond, a few atoms deep, so that writing a
        // molecule does not compute its ring set.
        bool inCisOnlyRing(BaseMolecule& mol, int bond)
        {
            const Edge& edge = mol.getEdge(bond);
            std::vector<int> frontier{edge.beg};
            std::vector<int> seen{edge.beg};
            for (int depth = 1; depth < MAX_CIS_ONLY_RING && !frontier.empty(); depth++)
            {
                std::vector<int> next;
                for (int atom : frontier)
                {
                    const Vertex& vertex = mol.getVertex(atom);
                    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                    {
                        if (vertex.neiEdge(i) == bond)
                            continue;
                        const int other = vertex.neiVertex(i);
                        if (other == edge.end)
                            return true;
                        if (std::find(seen.begin(), seen.end(), other) != seen.end())
                            continue;
                        seen.push_back(other);
                        next.push_back(other);
                    }
                }
                frontier.swap(next);
            }
            return false;
        }
    }

    bool EitherDoubleBond::test(BaseMolecule& mol, int bond)
    {
        if (mol.cisTrans.isIgnored(bond))
            return true;
        // A query without a parity matches both forms already.
        if (mol.isQueryMolecule() || mol.getBondOrder(bond) != 2 || mol.cisTrans.getParity(bond) != 0)
            return false;
        int substituents[4];
        return MoleculeCisTrans::isGeomStereoBond(mol, bond, substituents, false) &&
               MoleculeCisTrans::sortSubstituents(mol, bond, substituents, nullptr) && !inCisOnlyRing(mol, bond);
    }
}
