// SmilesExtendedBlockWriter: writes the extended block " |...|" after a SMILES text (ring
// cis-trans, stereo groups, radicals, labels, highlighting, R-groups, S-groups, query counts,
// atropisomer wedges with coordinates). Used by the SMILES writer and the reaction writer.
//
// Usage, by the SMILES writer once the body and the ".[*:n]" placeholder atoms are written:
//
//     SmilesExtendedBlockWriter block(output, molecule, writtenAtoms(), writtenBonds());
//     block.attachment_orders = &attachment_indices;     // one order per placeholder atom
//     block.cis_trans_block_marks = &block_marks;         // per bond: non-zero = "c:"/"t:"
//     block.cis_trans_parities = &saved_parities;         // per bond: kept parity
//     block.save_fragment = [](BaseMolecule& fragment, Output& out) {
//         // nested SmilesSaver (CanonicalSmilesSaver under ignore_hydrogens) writing fragment
//     };
//     block.writeBlock();                                 // nothing at all when no field applies
//
// The reaction writer calls the public field writers with offsets instead of writeBlock and
// carries the block-started flag from molecule to molecule with getComma/setComma. Every
// atom and bond number written is a position in the written-atom and written-bond lists.
// Failures are SmilesExtendedBlockWriter::Error with the prefix "SMILES saver: ".
#pragma once

#include <functional>

#include "base/array.h"
#include "base/exception.h"

namespace velmor
{
    class BaseMolecule;
    class Molecule;
    class Output;
    class QueryMolecule;
    class SGroup;

    class SmilesExtendedBlockWriter
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "SMILES saver: ");

        // The lists must stay alive while the writer is used.
        SmilesExtendedBlockWriter(Output& output, BaseMolecule& molecule, const Array<int>& written_atoms,
                                  const Array<int>& written_bonds);

        // Optional inputs (null: none).
        const Array<int>* attachment_orders = nullptr;
        const Array<int>* cis_trans_block_marks = nullptr;
        const Array<int>* cis_trans_parities = nullptr;
        // Writes one R-group fragment as SMILES (with its own block when it has one).
        std::function<void(BaseMolecule& fragment, Output& output)> save_fragment;

        bool getComma() const;
        void setComma(bool comma);

        // The whole molecule-level block in its fixed field order.
        void writeBlock();

        // Field writers shared with the reaction writer.
        void writeRingCisTrans(int bond_offset);
        int writeRadicals(int atom_offset, int last_radical);
        void writePseudoAtoms(int atom_offset, bool own_field);
        bool writeHighlightedAtoms(int atom_offset, bool started);
        bool writeHighlightedBonds(int bond_offset, bool started);

        // One pseudo-atom label or alias in the block's form.
        static void writePseudoAtom(const char* label, Output& output);
        // The block label of a generic query atom ("X_p", "Q_e", ...); nothing for other atoms.
        static void writeSpecialAtom(QueryMolecule& query, int atom, Output& output);

    private:
        void _startExtension();
        // Writes the extension start and prefix before the first item, a comma before later ones.
        void _startListItem(bool& started, const char* prefix);
        void _writeStereogroups();
        void _writeRGroups();
        static void _checkFragmentBraces(const Array<char>& text);
        void _writeSGroups();
        void _writeSGroupAtoms(const SGroup& sgroup);
        void _writeSGroupText(const Array<char>& text);
        void _writeRingBonds();
        void _writeUnsaturated();
        void _writeSubstitutionCounts();
        // "i:n" for each written atom i whose count is known; -2 is written "*" and -1 as 0.
        void _writeQueryCounts(const char* prefix, bool (*count)(QueryMolecule&, int, int&));
        void _writeWedges();
        void _writeBondDirs(const char* prefix, const Array<int>& pairs);
        int _attachmentCount() const;

        Output& _output;
        BaseMolecule& _bmol;
        Molecule* _mol;
        QueryMolecule* _qmol;
        const Array<int>& _written_atoms;
        const Array<int>& _written_bonds;
        // Atom index -> written position, -1 for atoms not written.
        Array<int> _positions;
        bool _comma = false;
    };
}
