// SequenceLayout: sorts the backbone monomers (template atoms joined through attachment
// points) of a molecule into rows, each row one chain from its first to its last monomer, and
// places the atoms of a row-and-column grid on a regular lattice. The Molfile writer numbers
// the monomers of each row from it and reads its directions map to find each sugar's base
// and phosphate. One layout serves one use over a molecule that outlives it.
#pragma once

#include <deque>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "base/exception.h"

namespace velmor
{
    class BaseMolecule;

    class SequenceLayout
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "sequence_layout: ");

        static constexpr float DEFAULT_BOND_LENGTH = 1.6f;

        // A monomer waiting to be placed: reached from fromAtom (-1 for the first monomer of
        // a chain) through direction dir of fromAtom; backDir is the direction of atom that
        // leads back.
        struct PriorityElement
        {
            int dir;
            int atom;
            int backDir;
            int fromAtom;
        };

        // a comes after b when its direction is greater: backbone links (0 and 1) leave the
        // queue before branches.
        struct CompareDirectionsPair
        {
            bool operator()(const PriorityElement& a, const PriorityElement& b) const
            {
                return a.dir > b.dir;
            }
        };

        explicit SequenceLayout(BaseMolecule& molecule);
        ~SequenceLayout();

        SequenceLayout(const SequenceLayout&) = delete;
        SequenceLayout& operator=(const SequenceLayout&) = delete;

        // rows is replaced by the chains of backbone monomers; bases and linkers are in none.
        void sequenceExtract(std::vector<std::deque<int>>& rows);
        // Per atom: attachment direction ("Al" 0, "Br" 1, "Cx" 2, ...) to the neighbouring
        // template atom, as the last sequenceExtract found them.
        const std::vector<std::map<int, int>>& directionsMap();

        // The grid's atoms at x = 1.5 (column - c0), y = -1.5 (row - r0), z = 0, where r0 is
        // the first row and c0 the first column of the first row that has one.
        void calculateCoordinates(std::map<int, std::map<int, int>>& grid);
        void make();

    private:
        class _DirectionsQueue;

        void _buildDirectionsMap();
        void addNeigbourDirections(BaseMolecule& molecule, _DirectionsQueue& queue, const std::set<int>& remaining,
                                   int atom);
        void addSequenceElement(BaseMolecule& molecule, const PriorityElement& element,
                                std::vector<std::deque<int>>& rows);
        // The first (direction, neighbour) of index's map that leads to atom, else (-1, atom).
        std::pair<int, int> _getBackDir(int atom, int index);
        bool _isMonomerBackbone(int atom);
        bool _isValidAndBackbone(const std::pair<int, int>& directionAndAtom);

        BaseMolecule& _molecule;
        std::vector<std::map<int, int>> _directionsMap;
        std::map<int, std::map<int, int>> _grid;
    };
}
