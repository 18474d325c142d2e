// MoleculeInChIComponent: one connected component of a molecule in the layered canonical
// string: the component in canonical atom order and its five layers bound to it.
#pragma once

#include "descriptors/molecule_inchi_layers.h"
#include "molecule/molecule.h"

namespace velmor
{
    struct MoleculeInChIComponent
    {
        Molecule componentMolecule;
        MoleculeInChILayers::MainLayerFormula formulaLayer;
        MoleculeInChILayers::MainLayerConnections connectionsLayer;
        MoleculeInChILayers::HydrogensLayer hydrogensLayer;
        MoleculeInChILayers::CisTransStereochemistryLayer cisTransLayer;
        MoleculeInChILayers::TetrahedralStereochemistryLayer tetrahedralLayer;

        void bindLayers(Molecule& mol)
        {
            formulaLayer.bindMolecule(mol);
            connectionsLayer.bindMolecule(mol);
            hydrogensLayer.bindMolecule(mol);
            cisTransLayer.bindMolecule(mol);
            tetrahedralLayer.bindMolecule(mol);
        }
    };
}
