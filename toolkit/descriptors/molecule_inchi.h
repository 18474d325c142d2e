// MoleculeInChI: writes the toolkit's own layered canonical identifier of a molecule
// ("Velmor=1.1/..."), computed from the constitution, the hydrogen counts and the stereo that
// symmetry leaves meaningful. Equal texts mean equal structures; it is not an IUPAC InChI.
// Template handling compares monomers and template groups through it.
#pragma once

#include <memory>
#include <vector>

#include "base/array.h"
#include "base/exception.h"
#include "descriptors/molecule_inchi_component.h"

namespace velmor
{
    class Graph;
    class Output;

    class MoleculeInChI
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "InChI canonicalizer: ");

        explicit MoleculeInChI(Output& output);
        ~MoleculeInChI();

        MoleculeInChI(const MoleculeInChI&) = delete;
        MoleculeInChI& operator=(const MoleculeInChI&) = delete;

        // mol is read, not changed: each component is copied before it is normalized.
        void outputInChI(Molecule& mol);

    private:
        using LayerPrinter = void (*)(MoleculeInChIComponent& component, Array<char>& text);

        static void _normalizeStereo(Molecule& mol);
        static void _buildComponent(MoleculeInChIComponent& component, Molecule& mol);
        // False when the layer's text is empty (nothing written).
        bool _writeLayer(LayerPrinter printer, const char* delimiter, const char* multiplier, const char* prefix);

        static int _canonicalAtomCompare(Graph& graph, int a, int b, void* context);
        static bool _layersPreservedByMapping(Graph& graph, const Array<int>& mapping, void* context);
        static int _compareCandidateNumberings(Graph& graph, const Array<int>& numbering1,
                                               const Array<int>& numbering2, void* context);
        static int _componentOrderCompare(int p, int q, void* context);

        const char* _prefixText;
        Output& _outputTarget;
        std::vector<std::unique_ptr<MoleculeInChIComponent>> _componentPool;
        int _componentsInUse;
        Array<int> _componentOrder;
    };
}
