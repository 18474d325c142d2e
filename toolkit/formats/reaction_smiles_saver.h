// RSmilesSaver: writes a Reaction as reaction SMILES, or a QueryReaction as reaction SMILES
// or SMARTS: the molecules of each side by per-molecule SmilesSavers, sides separated by
// ">", and one extended block for the whole reaction whose numbers run across molecules.
// RSmilesLoader reads the result back.
#pragma once

#include <memory>
#include <vector>

#include "base/array.h"
#include "base/cancellation_poll.h"
#include "base/exception.h"

namespace velmor
{
    class BaseReaction;
    class Output;
    class QueryReaction;
    class Reaction;
    class SmilesExtendedBlockWriter;
    class SmilesSaver;

    class RSmilesSaver
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "reaction SMILES saver: ");

        explicit RSmilesSaver(Output& output);
        ~RSmilesSaver();

        RSmilesSaver(const RSmilesSaver&) = delete;
        RSmilesSaver& operator=(const RSmilesSaver&) = delete;

        void saveReaction(Reaction& reaction);
        void saveQueryReaction(QueryReaction& reaction);

        bool smarts_mode = false;
        bool extended_block_allowed = true;

    protected:
        virtual SmilesSaver& _addMoleculeSaver();

        void _saveReaction();
        void _writeMolecule(int index);
        void _startExtension();

        void _writeFragmentsInfo();
        void _writeRingCisTrans();
        void _writeStereogroups();
        void _writeRadicals();
        void _writePseudoAtoms();
        void _writeHighlighting();

        // The block-field writer over molecule saver k's written atoms and bonds.
        std::unique_ptr<SmilesExtendedBlockWriter> _blockWriter(int k);

        struct _Idx
        {
            int mol;
            int idx;
        };

        Output& _output;
        BaseReaction* _brxn = nullptr;
        Reaction* _rxn = nullptr;
        QueryReaction* _qrxn = nullptr;

        std::vector<std::unique_ptr<SmilesSaver>> _savers;
        // Molecule index of each saver, in writing order.
        Array<int> _saverMolecules;
        Array<_Idx> _writtenAtoms;
        Array<_Idx> _writtenBonds;
        Array<int> _ncomp;
        bool _comma = false;
        // Per saver: bonds whose cis-trans goes to the block (the writer's marks).
        std::vector<std::unique_ptr<Array<int>>> _cisTransMarks;
        // Asked once per molecule: a reaction of many small ones never reaches the poll of
        // the molecule writer.
        CancellationPoll _cancellation;
    };
}
