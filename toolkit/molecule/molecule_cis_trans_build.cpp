// Perception of cis-trans configurations: from drawn coordinates and from the directional
// single-bond marks of SMILES.
#include "molecule/base_molecule.h"
#include "molecule/molecule_cis_trans.h"

namespace velmor
{
    namespace
    {
        // The mark of the bond atom-neighbour as read from atom to neighbour: a stored mark
        // is read from the bond's begin atom, so it is reversed when the bond begins at the
        // neighbour.
        int outwardMark(const BaseMolecule& mol, const int* marks, int atom, int neighbour)
        {
            if (neighbour < 0)
                return 0;
            const int bond = mol.findEdgeIndex(atom, neighbour);
            if (bond < 0)
                return 0;
            const int mark = marks[bond];
            if (mark != 1 && mark != 2)
                return 0;
            return mol.getEdge(bond).beg == atom ? mark : 3 - mark;
        }

        // The mark one end shows towards the other: an explicit mark on the second
        // substituent says the opposite about the first one.
        int sideMark(int first, int second)
        {
            return second != 0 ? 3 - second : first;
        }
    }

    void MoleculeCisTrans::_resetRecords(BaseMolecule& mol)
    {
        _bonds.clear();
        _parityCount = 0;
        if (mol.edgeEnd() > 0)
            _ensureRecord(mol.edgeEnd() - 1);
    }

    void MoleculeCisTrans::build(BaseMolecule& mol, const int* exclusion)
    {
        _resetRecords(mol);

        for (int bond = mol.edgeBegin(); bond != mol.edgeEnd(); bond = mol.edgeNext(bond))
        {
            CisTransBond& record = _bonds[bond];
            if (exclusion != nullptr && exclusion[bond] != 0)
            {
                record.ignored = 1;
                continue;
            }
            int* s = record.substituents;
            if (!isGeomStereoBond(mol, bond, s, true) || !sortSubstituents(mol, bond, s, nullptr))
                continue;

            const Edge& edge = mol.getEdge(bond);
            const int side =
                sameside(mol.getAtomXyz(edge.beg), mol.getAtomXyz(edge.end), mol.getAtomXyz(s[0]), mol.getAtomXyz(s[2]));
            if (side == 1)
                _setRecordParity(record, CIS);
            else if (side == -1)
                _setRecordParity(record, TRANS);
        }
    }

    void MoleculeCisTrans::buildFromSmiles(BaseMolecule& mol, const int* marks)
    {
        _resetRecords(mol);

        for (int bond = mol.edgeBegin(); bond != mol.edgeEnd(); bond = mol.edgeNext(bond))
        {
            registerBond(bond);
            int* s = _bonds[bond].substituents;
            if (!isGeomStereoBond(mol, bond, s, false) || !sortSubstituents(mol, bond, s, nullptr))
                continue;

            // Explicit hydrogens may carry the marks, so they take part here although the
            // record keeps the sorted substituents.
            int w[4];
            for (int k = 0; k < 4; k++)
                w[k] = s[k];
            const Edge& edge = mol.getEdge(bond);
            _fillAtomExplicitHydrogens(mol, edge.beg, w);
            _fillAtomExplicitHydrogens(mol, edge.end, w + 2);

            const int d0 = outwardMark(mol, marks, edge.beg, w[0]);
            const int d1 = outwardMark(mol, marks, edge.beg, w[1]);
            const int d2 = outwardMark(mol, marks, edge.end, w[2]);
            const int d3 = outwardMark(mol, marks, edge.end, w[3]);

            // Contradictory marks at one end, or no mark at one end: no configuration.
            if (d0 == d1 || d2 == d3)
                continue;

            _setRecordParity(_bonds[bond], sideMark(d0, d1) == sideMark(d2, d3) ? CIS : TRANS);
        }
    }
}
