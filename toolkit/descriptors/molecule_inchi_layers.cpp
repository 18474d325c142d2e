// Building, comparing and mapping checks of the canonical string layers.
#include "descriptors/molecule_inchi_layers.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "descriptors/molecule_inchi_utils.h"
#include "graph/filter.h"
#include "molecule/molecule.h"
#include "molecule/molecule_stereocenters.h"

namespace velmor
{
    namespace MoleculeInChILayers
    {
        // Keeps a plain pointer, so mol must outlive the binding. The layer's arrays are computed
        // here once; a later change to mol is not reflected in them until the layer is bound
        // again.
        void AbstractLayer::bindMolecule(Molecule& mol)
        {
            _mol = &mol;
            _buildLayer();
        }

        Molecule& AbstractLayer::_getMolecule() const
        {
            if (_mol == nullptr)
                throw Error("_mol == 0 (internal error)");
            return *_mol;
        }

        // Counts are indexed by atomic number, 0 to 118.
        void MainLayerFormula::_buildLayer()
        {
            Molecule& mol = _getMolecule();
            _atomCounts.clear();
            _atomCounts.expandFill(119, 0);
            int hydrogens = 0;
            for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            {
                _atomCounts[mol.getAtomNumber(v)]++;
                hydrogens += mol.getImplicitH_NoThrow(v, 0);
            }
            // Implicit hydrogens join those present as atoms. A carbon with one hydrogen atom and
            // three implicit ones gives 1 + 3 = 4 here.
            _atomCounts[1] += hydrogens;
        }

        // The first differing element decides, and the component with more of it sorts first: 2
        // against 1 returns 1 - 2 = -1. Hydrogen is passed over, leaving differences in it to the
        // hydrogen layer.
        int MainLayerFormula::compareAtomCounts(MainLayerFormula& other)
        {
            // Called for its check alone: it throws if the layer was never bound, before the
            // arrays are read. The other comparisons do the same.
            _getMolecule();
            other._getMolecule();
            const Array<int>& order = MoleculeInChIUtils::lexicographicElementOrder();
            for (int k = 0; k < order.size(); k++)
            {
                const int element = order[k];
                if (element == 1)
                    continue;
                if (_atomCounts[element] != other._atomCounts[element])
                    return other._atomCounts[element] - _atomCounts[element];
            }
            return 0;
        }

        // Writes each atom followed by its lower-numbered neighbours in ascending order, so a bond
        // appears once, at its higher end. A chain 0-1-2 gives 0, 1, 0, 2, 1 and a triangle gives
        // 0, 1, 0, 2, 0, 1. No separators are needed: a value below the current atom is a
        // neighbour, a higher one starts the next atom.
        void MainLayerConnections::_buildLayer()
        {
            Molecule& mol = _getMolecule();
            _connectionTable.clear();
            Array<int> smaller;
            for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            {
                _connectionTable.push(v);
                smaller.clear();
                const Vertex& vertex = mol.getVertex(v);
                for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                    if (vertex.neiVertex(i) < v)
                        smaller.push(vertex.neiVertex(i));
                std::sort(smaller.ptr(), smaller.ptr() + smaller.size());
                for (int k = 0; k < smaller.size(); k++)
                    _connectionTable.push(smaller[k]);
            }
        }

        // The longer table, meaning more atoms plus bonds, sorts first. At equal length the larger
        // value at the first difference does.
        int MainLayerConnections::compareTables(MainLayerConnections& other)
        {
            _getMolecule();
            other._getMolecule();
            if (_connectionTable.size() != other._connectionTable.size())
                return other._connectionTable.size() - _connectionTable.size();
            for (int k = 0; k < _connectionTable.size(); k++)
                if (_connectionTable[k] != other._connectionTable[k])
                    return other._connectionTable[k] - _connectionTable[k];
            return 0;
        }

        // Compares, position by position, the sorted positions of the neighbours under each
        // numbering. With {1, 3} against {1, 2} the result is 2 - 3 = -1, so the numbering with
        // the higher neighbour position goes ahead.
        int MainLayerConnections::compareByNumberings(const Numbering& n1, const Numbering& n2)
        {
            Molecule& mol = _getMolecule();
            Array<int> list1;
            Array<int> list2;
            auto positions = [&mol](int atom, const Numbering& n, Array<int>& list) {
                list.clear();
                const Vertex& vertex = mol.getVertex(atom);
                for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                {
                    const int position = n.inverse[vertex.neiVertex(i)];
                    // Neighbours left out of the numbering have no position and are skipped.
                    if (position != -1)
                        list.push(position);
                }
                std::sort(list.ptr(), list.ptr() + list.size());
            };
            for (int k = 0; k < n1.order.size(); k++)
            {
                positions(n1.order[k], n1, list1);
                positions(n2.order[k], n2, list2);
                // Both numberings must place atoms with equally many numbered neighbours at the
                // same position; the loop below relies on it when it indexes list2 by list1's
                // size.
                if (list1.size() != list2.size())
                    throw Error("Internal error: vertices degree must be the same");
                for (int j = 0; j < list1.size(); j++)
                    if (list1[j] != list2[j])
                        return list2[j] - list1[j];
            }
            return 0;
        }

        // Counts are indexed by atom, while _atomList keeps the order in which atoms are compared.
        // The two are separate because atom indices may have gaps.
        void HydrogensLayer::_buildLayer()
        {
            Molecule& mol = _getMolecule();
            _atomList.clear();
            _hydrogenCounts.clear();
            _hydrogenCounts.expandFill(mol.vertexEnd(), 0);
            for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            {
                _atomList.push(v);
                _hydrogenCounts[v] = mol.getImplicitH_NoThrow(v, 0);
            }
        }

        // Needs equally many atoms on both sides and throws otherwise. _componentOrderCompare()
        // meets this by comparing connection tables first.
        int HydrogensLayer::compareHydrogenLists(HydrogensLayer& other)
        {
            _getMolecule();
            other._getMolecule();
            if (_atomList.size() != other._atomList.size())
                throw Error("Algorithmic error: Number of atoms should be the same");
            for (int k = 0; k < _atomList.size(); k++)
            {
                const int x = _hydrogenCounts[_atomList[k]];
                const int y = other._hydrogenCounts[other._atomList[k]];
                const int difference = MoleculeInChIUtils::compareCountsZeroHigh(x, y);
                if (difference != 0)
                    return difference;
            }
            return 0;
        }

        // Uses the same count comparison as compareHydrogenLists(), so candidate numberings and
        // whole components are ranked by one rule.
        int HydrogensLayer::compareByNumberings(const Numbering& n1, const Numbering& n2)
        {
            _getMolecule();
            for (int k = 0; k < n1.order.size(); k++)
            {
                const int difference = MoleculeInChIUtils::compareCountsZeroHigh(_hydrogenCounts[n1.order[k]],
                                                                                 _hydrogenCounts[n2.order[k]]);
                if (difference != 0)
                    return difference;
            }
            return 0;
        }

        // Atoms mapped to -1 are outside the search and are not tested.
        bool HydrogensLayer::preservedByMapping(const Array<int>& mapping)
        {
            Molecule& mol = _getMolecule();
            for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
                if (mapping[v] != -1 && _hydrogenCounts[v] != _hydrogenCounts[mapping[v]])
                    return false;
            return true;
        }

        // The flags are indexed by bond and hold 0 or 1, which lets preservedByMapping() use the
        // array directly as a filter. Ring bonds stay unflagged even if they carry a parity.
        void CisTransStereochemistryLayer::_buildLayer()
        {
            Molecule& mol = _getMolecule();
            _isCisTransBond.clear();
            _isCisTransBond.expandFill(mol.edgeEnd(), 0);
            for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
                if (mol.getBondTopology(e) != TOPOLOGY_RING && mol.cisTrans.getParity(e) != 0)
                    _isCisTransBond[e] = 1;
        }

        int CisTransStereochemistryLayer::compareByNumberings(const Numbering& n1, const Numbering& n2)
        {
            Molecule& mol = _getMolecule();
            const int n = n1.order.size();
            std::vector<std::pair<int, int>> first(n, {0, 0});
            std::vector<std::pair<int, int>> second(n, {0, 0});
            for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
            {
                if (_isCisTransBond[e] == 0)
                    continue;
                const Edge& edge = mol.getEdge(e);
                const int hi = std::max(edge.beg, edge.end);
                const int lo = std::min(edge.beg, edge.end);
                // The code is 1 for a mapped parity of 2 and 2 for anything else, so it cannot be
                // confused with the 0 of an unused slot.
                const int x1 = mol.cisTrans.applyMapping(e, n1.order.ptr(), false) == 2 ? 1 : 2;
                const int x2 = mol.cisTrans.applyMapping(e, n2.order.ptr(), false) == 2 ? 1 : 2;
                const int position = n1.inverse[hi];
                if (position < 0)
                    continue;
                first[position] = {n1.inverse[lo], x1};
                second[position] = {n2.inverse[lo], x2};
            }
            // Two separate passes, so that a difference in bond positions anywhere outranks a
            // difference in parity, even one at an earlier position.
            for (int k = 0; k < n; k++)
                if (first[k].first != second[k].first)
                    return first[k].first - second[k].first;
            for (int k = 0; k < n; k++)
                if (first[k].second != second[k].second)
                    return first[k].second - second[k].second;
            return 0;
        }

        bool CisTransStereochemistryLayer::preservedByMapping(const Array<int>& mapping)
        {
            Molecule& mol = _getMolecule();
            Filter filter(_isCisTransBond.ptr(), Filter::EQ, 1);
            return MoleculeCisTrans::isAutomorphism(mol, mapping, &filter);
        }

        // Returns 0 for no stereocentre, otherwise 1 or -1. With a numbering, the argument is a
        // position and is first turned into an atom; without one it is already an atom index.
        int TetrahedralStereochemistryLayer::_centreSign(int atom, const Numbering* numbering)
        {
            Molecule& mol = _getMolecule();
            if (numbering != nullptr)
                atom = numbering->order[atom];
            if (!mol.stereocenters.exists(atom))
                return 0;
            int pyramid[4];
            const int* source = mol.stereocenters.getPyramid(atom);
            // Neighbours are renamed to their positions so that the sign depends on the numbering.
            // A -1 entry stays -1, and a neighbour outside the numbering also becomes -1, so both
            // are treated alike.
            for (int k = 0; k < 4; k++)
                pyramid[k] = source[k] == -1 || numbering == nullptr ? source[k] : numbering->inverse[source[k]];
            MoleculeStereocenters::moveMinimalToEnd(pyramid);
            // The parity of the first three against their ascending order.
            int inversions = 0;
            // An odd number of inversions gives 1, an even number -1. Leading entries 2, 1, 3 have
            // one inversion and give 1; 3, 1, 2 have two and give -1.
            for (int i = 0; i < 3; i++)
                for (int j = i + 1; j < 3; j++)
                    if (pyramid[i] > pyramid[j])
                        inversions++;
            return inversions % 2 == 1 ? 1 : -1;
        }

        // Follows the bound molecule's atom order, so the result is canonical once the layer is
        // bound to the reordered component.
        int TetrahedralStereochemistryLayer::_firstCentreSign()
        {
            Molecule& mol = _getMolecule();
            for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            {
                const int sign = _centreSign(v, nullptr);
                if (sign != 0)
                    return sign;
            }
            return 0;
        }

        // Sorts components with sign 1 first, then those with no centre, then those with sign -1.
        int TetrahedralStereochemistryLayer::compareFirstCentreSign(TetrahedralStereochemistryLayer& other)
        {
            return other._firstCentreSign() - _firstCentreSign();
        }

        // Compares signs relative to each numbering's first centre, so flipping all signs of one
        // numbering changes nothing.
        int TetrahedralStereochemistryLayer::compareByNumberings(const Numbering& n1, const Numbering& n2)
        {
            _getMolecule();
            int normalizer1 = 0;
            int normalizer2 = 0;
            for (int k = 0; k < n1.order.size(); k++)
            {
                const int c = _centreSign(k, &n1);
                const int d = _centreSign(k, &n2);
                // Multiplying by the negated first sign turns that first centre into -1. Signs 1,
                // -1 become -1, 1, while -1, -1 stay as they are; the second position then returns
                // 1 - (-1) = 2.
                if (normalizer1 == 0 && c != 0)
                    normalizer1 = -c;
                if (normalizer2 == 0 && d != 0)
                    normalizer2 = -d;
                // Where just one numbering has a centre at this position, its product is compared
                // with 0. If neither has met a centre yet, both products are 0 and the loop goes
                // on.
                if (c * normalizer1 != d * normalizer2)
                    return c * normalizer1 - d * normalizer2;
            }
            return 0;
        }

        // Works on the bound molecule's stereocentres directly, since this layer stores no array
        // of its own here. It passes no filter, unlike the cis-trans layer.
        bool TetrahedralStereochemistryLayer::preservedByMapping(const Array<int>& mapping)
        {
            return MoleculeStereocenters::isAutomorphism(_getMolecule(), mapping, nullptr);
        }
    }
}
