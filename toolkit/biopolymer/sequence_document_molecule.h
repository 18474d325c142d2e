// documentToMolecule: the monomers of an editor document as a molecule of template atoms,
// one template group per document template, one bond per monomer connection. The format-
// detecting loader carries IDT and HELM input into its target molecule with it.
#pragma once

namespace velmor
{
    class BaseMolecule;
    class DovDocument;

    // The molecule is cleared first. Connections name attachment points by their molecule
    // names ("R1" -> "Al", "R2" -> "Br", "R3" -> "Cx").
    void documentToMolecule(const DovDocument& document, BaseMolecule& mol);
}
