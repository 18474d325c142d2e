// SequenceLayout: chains of template atoms into rows, and the grid lattice.
#include "molecule/sequence_layout.h"

#include <string>

#include "base/vec3f.h"
#include "molecule/base_molecule.h"
#include "molecule/monomer_naming.h"

namespace velmor
{
    // A binary min-heap on the direction. Which of several elements of equal direction comes
    // first decides the order of the rows, so the moves are spelled out rather than left to
    // a library heap: a push sifts up past parents of greater direction; a pop moves the hole
    // down to a leaf, each time into the child of smaller direction (the second on a tie),
    // then drops the last element into it and sifts that up.
    class SequenceLayout::_DirectionsQueue
    {
    public:
        bool empty() const
        {
            return _heap.empty();
        }

        void push(const PriorityElement& element)
        {
            _heap.push_back(element);
            _siftUp(_heap.size() - 1, element);
        }

        PriorityElement pop()
        {
            const PriorityElement top = _heap.front();
            const PriorityElement last = _heap.back();
            _heap.pop_back();
            const size_t size = _heap.size();
            if (size == 0)
                return top;
            size_t hole = 0;
            for (;;)
            {
                const size_t first = 2 * hole + 1;
                if (first >= size)
                    break;
                const size_t second = first + 1;
                const size_t child = second < size && !_after(_heap[second], _heap[first]) ? second : first;
                _heap[hole] = _heap[child];
                hole = child;
            }
            _siftUp(hole, last);
            return top;
        }

    private:
        static bool _after(const PriorityElement& a, const PriorityElement& b)
        {
            return CompareDirectionsPair()(a, b);
        }

        void _siftUp(size_t hole, const PriorityElement& element)
        {
            while (hole > 0)
            {
                const size_t parent = (hole - 1) / 2;
                if (!_after(_heap[parent], element))
                    break;
                _heap[hole] = _heap[parent];
                hole = parent;
            }
            _heap[hole] = element;
        }

        std::vector<PriorityElement> _heap;
    };

    namespace
    {
        std::string classOf(BaseMolecule& molecule, int atom)
        {
            const char* text = molecule.getTemplateAtomClass(atom);
            return text == nullptr ? std::string() : std::string(text);
        }

        bool isNucleic(const std::string& monomerClass)
        {
            return isNucleicClass(monomerClass) || isNucleotideClass(monomerClass);
        }

        bool sameKind(const std::string& a, const std::string& b)
        {
            return (isNucleic(a) && isNucleic(b)) || (isAminoAcidClass(a) && isAminoAcidClass(b));
        }
    }

    SequenceLayout::SequenceLayout(BaseMolecule& molecule) : _molecule(molecule)
    {
    }

    SequenceLayout::~SequenceLayout() = default;

    const std::vector<std::map<int, int>>& SequenceLayout::directionsMap()
    {
        return _directionsMap;
    }

    // The molecule's template direction map: per atom slot, the first neighbour recorded for
    // each direction (the point name's first letter minus 'A').
    void SequenceLayout::_buildDirectionsMap()
    {
        _directionsMap.clear();
        if (_molecule.vertexCount() == 0)
            return;
        _directionsMap.resize(static_cast<size_t>(_molecule.vertexEnd()));
        const auto& points = _molecule.templateAttachmentPoints;
        for (int p = points.begin(); p != points.end(); p = points.next(p))
        {
            const BaseMolecule::TemplateAttPoint& point = points.at(p);
            // A point of an atom outside the molecule, or one without a name, has no direction.
            if (point.templateAtom < 0 || point.templateAtom >= _molecule.vertexEnd() || point.id.size() == 0 ||
                point.id[0] == 0)
                continue;
            const int direction = point.id[0] - 'A';
            _directionsMap[static_cast<size_t>(point.templateAtom)].emplace(direction, point.destination);
        }
    }

    void SequenceLayout::sequenceExtract(std::vector<std::deque<int>>& rows)
    {
        rows.clear();
        _buildDirectionsMap();

        std::set<int> remaining;
        for (int atom = _molecule.vertexBegin(); atom != _molecule.vertexEnd(); atom = _molecule.vertexNext(atom))
            if (_molecule.isTemplateAtom(atom))
                remaining.insert(atom);

        _DirectionsQueue queue;
        for (;;)
        {
            if (queue.empty())
            {
                if (remaining.empty())
                    break;
                queue.push(PriorityElement{-1, *remaining.begin(), -1, -1});
                if (rows.empty() || !rows.back().empty())
                    rows.emplace_back();
            }
            const PriorityElement element = queue.pop();
            if (remaining.count(element.atom) == 0)
                continue;
            addSequenceElement(_molecule, element, rows);
            remaining.erase(element.atom);
            addNeigbourDirections(_molecule, queue, remaining, element.atom);
        }
    }

    void SequenceLayout::addNeigbourDirections(BaseMolecule& molecule, _DirectionsQueue& queue,
                                               const std::set<int>& remaining, int atom)
    {
        for (const auto& entry : _directionsMap[static_cast<size_t>(atom)])
        {
            const int dir = entry.first;
            const int neighbour = entry.second;
            if (remaining.count(neighbour) == 0)
                continue;
            const std::pair<int, int> back = _getBackDir(atom, neighbour);
            // A backbone link between a peptide and a nucleic chain, or to a chemical monomer,
            // is queued like a branch: the other monomer begins a row of its own.
            if (_isValidAndBackbone(entry) && _isValidAndBackbone(back) &&
                !sameKind(classOf(molecule, atom), classOf(molecule, neighbour)))
                queue.push(PriorityElement{2, neighbour, 2, atom});
            else
                queue.push(PriorityElement{dir, neighbour, back.first, atom});
        }
    }

    void SequenceLayout::addSequenceElement(BaseMolecule& molecule, const PriorityElement& element,
                                            std::vector<std::deque<int>>& rows)
    {
        if (element.atom < 0 || !_isMonomerBackbone(element.atom))
            return;
        if (rows.empty())
            rows.emplace_back();
        if (element.fromAtom < 0 || !molecule.isTemplateAtom(element.fromAtom))
        {
            rows.back().push_back(element.atom);
            return;
        }
        if (sameKind(classOf(molecule, element.atom), classOf(molecule, element.fromAtom)))
        {
            // The monomer lies before the one it was reached from, or follows it.
            if (element.backDir == 1 && element.dir == 0)
            {
                rows.back().push_front(element.atom);
                return;
            }
            if (element.backDir == 0 && element.dir == 1)
            {
                rows.back().push_back(element.atom);
                return;
            }
        }
        if (rows.back().empty())
            rows.back().push_back(element.atom);
        else
            rows.emplace_back(1, element.atom);
    }

    std::pair<int, int> SequenceLayout::_getBackDir(int atom, int index)
    {
        if (index < 0 || static_cast<size_t>(index) >= _directionsMap.size())
            return {-1, atom};
        for (const auto& entry : _directionsMap[static_cast<size_t>(index)])
            if (entry.second == atom)
                return entry;
        return {-1, atom};
    }

    bool SequenceLayout::_isMonomerBackbone(int atom)
    {
        return _molecule.isTemplateAtom(atom) && isBackboneClass(classOf(_molecule, atom));
    }

    bool SequenceLayout::_isValidAndBackbone(const std::pair<int, int>& directionAndAtom)
    {
        return (directionAndAtom.first == 0 || directionAndAtom.first == 1) && directionAndAtom.second >= 0;
    }

    void SequenceLayout::calculateCoordinates(std::map<int, std::map<int, int>>& grid)
    {
        if (grid.empty())
            return;
        const int r0 = grid.begin()->first;
        // The first row is expected to hold a column; when it holds none, the first row that
        // does gives c0.
        bool haveColumn = false;
        int c0 = 0;
        for (const auto& row : grid)
            if (!row.second.empty())
            {
                c0 = row.second.begin()->first;
                haveColumn = true;
                break;
            }
        if (!haveColumn)
            return;
        for (const auto& row : grid)
            for (const auto& cell : row.second)
            {
                const int atom = cell.second;
                if (atom < 0 || atom >= _molecule.vertexEnd() || !_molecule.hasVertex(atom))
                    continue;
                // Differences of far-apart numbers do not fit an int.
                const float x = static_cast<float>(static_cast<long long>(cell.first) - c0) * 1.5f;
                const float y = static_cast<float>(static_cast<long long>(row.first) - r0) * -1.5f;
                _molecule.setAtomXyz(atom, Vec3f(x, y, 0.0f));
            }
    }

    void SequenceLayout::make()
    {
        calculateCoordinates(_grid);
    }
}
