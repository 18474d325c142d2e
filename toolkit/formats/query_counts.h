// Query counts for writers: the hydrogen, ring-bond and substituent counts that the text
// formats can state for an atom, read from the molecule or from the query constraints.
// Values: n exactly n, -1 zero, -2 as drawn. Shared by the SMILES, CML, Molfile and JSON
// writers so that they all give the same answer.
#pragma once

namespace velmor
{
    class BaseMolecule;
    class QueryMolecule;

    // The hydrogen count a writer should state for the atom, or -1 for none.
    int saverHydrogenCount(BaseMolecule& mol, int atom, int atom_number, int charge);
    // True, with value set, when the atom's ring-bond count is to be written.
    bool saverRingBondCount(QueryMolecule& mol, int atom, int& value);
    // True, with value set, when the atom's substituent count is to be written.
    bool saverSubstitutionCount(QueryMolecule& mol, int atom, int& value);
}
