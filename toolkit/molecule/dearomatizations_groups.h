// DearomatizationsGroups: splits the aromatic bonds of a molecule into connected groups and
// decides for every group atom whether it must, may or cannot take an aromatic double
// bond. The Dearomatizer and DearomatizationMatcher build identical instances so that both
// see the same groups in the same order.
#pragma once

#include "base/array.h"
#include "base/red_black_tree.h"
#include "molecule/aromatic_group_data.h"
#include "molecule/dearomatization_exceptions.h"

namespace velmor
{
    class BaseMolecule;
    class DearomatizationsStorage;

    class DearomatizationsGroups
    {
    public:
        VELMOR_ERROR_CLASS(Error, DearomatizationException, "Dearomatization groups: ");

        // collectGroupData flags.
        enum
        {
            GET_HETERATOMS_INDICES = 1,
            GET_VERTICES_FILTER = 2
        };

        // skipSuperatoms: atoms of superatom S-groups never start a group.
        DearomatizationsGroups(BaseMolecule& molecule, bool skipSuperatoms);

        DearomatizationsGroups(const DearomatizationsGroups&) = delete;
        DearomatizationsGroups& operator=(const DearomatizationsGroups&) = delete;

        // externalConnectivity (per atom, may be null): bond valence from outside the
        // molecule; when given, known implicit hydrogens are not counted.
        int findAromaticGroups(const int* externalConnectivity);
        void collectGroupData(int group, int flags, AromaticGroupData& data);
        void writeGroupsToStorage(DearomatizationsStorage& storage);

        int getGroupCount() const;
        // -1 for an atom outside every group.
        int getGroupIndex(int atom) const
        {
            return _groupIndex[atom];
        }
        bool canTakeDoubleBond(int atom) const
        {
            return _doubleBondFlag[atom] != 0;
        }
        bool canKeepSingleBonds(int atom) const;

    private:
        void _visitAromaticAtom(int atom, const int* externalConnectivity);
        void _computeAtomFlags(int atom, const int* externalConnectivity);
        // The bond's order, with a query bond of open order read as 4 when it may be
        // aromatic and -1 otherwise.
        int _aromaticityOrder(int bond);

        BaseMolecule& _molecule;
        bool _isQuery;
        int _groupCount;
        Array<int> _groupIndex;
        Array<unsigned char> _doubleBondFlag;
        Array<unsigned char> _singleBondFlag;
        RedBlackSet<int> _skippedAtoms;
        // The work lists below live inside the instance for molecules of ordinary size: a
        // Dearomatizer is made for every molecule read and aromatized (every row of a table
        // scan), and heap blocks would cost allocations each time. Each block is taken
        // anew where its list is made.
        // Explicit depth-first stack: fused strips of thousands of atoms must not grow the
        // call stack. Every atom enters it at most once per findAromaticGroups.
        ScratchArray<int, 64> _stackBlock;
        int* _stack = nullptr;
        int _stackSize = 0;
        // _makeVertexLists and writeGroupsToStorage: per group, where its next item goes.
        ScratchArray<int, 16> _nextPositionBlock;
        // The aromatic bonds of the groups as last written to a storage (group g's from
        // _listStart[g] to _listStart[g + 1]), valid at the molecule's edit revision
        // _listsRevision (-1: none): collectGroupData reads them instead of every bond.
        ScratchArray<int, 64> _listBondsBlock;
        ScratchArray<int, 16> _listStartBlock;
        int* _listBonds = nullptr;
        int* _listStart = nullptr;
        int _listsRevision = -1;
        // The atoms of the groups in increasing index (group g's from _vertexStart[g] to
        // _vertexStart[g + 1]), made at the first collection after findAromaticGroups and
        // valid at the molecule's edit revision _vertexListsRevision (-1: none).
        ScratchArray<int, 64> _vertexListBlock;
        ScratchArray<int, 16> _vertexStartBlock;
        int* _vertexList = nullptr;
        int* _vertexStart = nullptr;
        int _vertexListsRevision = -1;
        void _makeVertexLists();
    };
}
