// DovDocumentMolecule: a document of monomers, templates and connections built into one
// molecule of template atoms directly, the molecule that the editor JSON writer and reader
// make of it without the text between them. Documents with parts that only that road
// builds, or that its writer or reader would refuse, are left to it.
#pragma once

namespace velmor
{
    class DovDocument;
    class Molecule;
    struct LoaderOptions;

    class DovDocumentMolecule
    {
    public:
        // The document's molecule in mol (cleared first), read with the options as the
        // document reads its own molecule. False, with mol cleared, when the document holds
        // raw molecules, R-groups, drawing objects, monomer shapes or an annotation, or
        // anything the editor JSON road would refuse or change on the way: that road then
        // gives the molecule or the error. A template the JSON reader refuses fails here
        // with its error.
        static bool build(const DovDocument& document, const LoaderOptions& options, Molecule& mol);
    };
}
