// CanonicalSmilesSaver: writes a Molecule as SMILES whose text depends only on the
// structure, not on the order in which its atoms are stored; the basis of exact search and
// of the cartridge's canonical SMILES. Symmetry-meaningless stereo marks are dropped first.
#pragma once

#include <memory>

#include "base/array.h"
#include "base/exception.h"
#include "base/red_black_tree.h"
#include "formats/smiles_saver.h"

namespace velmor
{
    class Molecule;

    class CanonicalSmilesSaver : public SmilesSaver
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "canonical SMILES saver: ");

        explicit CanonicalSmilesSaver(Output& output);
        ~CanonicalSmilesSaver() override;

        // The molecule gets its aromatic hydrogens restored; nothing else of it changes.
        void saveMolecule(Molecule& molecule) override;

        // Takes over the other saver's mapping-number renumbering, so that a sequence of
        // savers numbers atom maps consistently.
        void copyAAM(CanonicalSmilesSaver& other);

        bool find_invalid_stereo = true;

    protected:
        std::unique_ptr<Molecule> _mol_copy;
        Array<int> _aam;
        // Made on the first mapping number: most molecules have none, and an empty map
        // still costs an allocation.
        std::unique_ptr<RedBlackMap<int, int>> _aam_to_second_side;
        int _initial_to_aam = 0;

    private:
        // A fresh working copy of the molecule (allene stereo cleared), same indices when
        // the molecule has no holes.
        Molecule& _workingCopy(Molecule& molecule);
        void _markHydrogens(Molecule& mol);

        Array<int> _dropped;
        Array<int> _invalid_centres;
        // Per atom slot of the molecule written: left-out hydrogens, then the writer's ranks,
        // both in _atomFlags.
        ScratchArray<int, 512> _atomFlags;
        int* _hydrogens = nullptr;
        int* _ranks = nullptr;
        Array<int> _order;
    };
}
