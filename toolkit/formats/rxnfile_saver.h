// RxnfileSaver: writes a reaction as an MDL Rxnfile, V2000 (one "$MOL" Molfile per
// molecule) or V3000 (connection tables inside REACTANT, PRODUCT and AGENT blocks), each
// molecule written by a MolfileSaver. Used for the rxnfile output and the mapping result.
#pragma once

#include "base/cancellation_poll.h"
#include "base/exception.h"

namespace velmor
{
    class BaseReaction;
    class MolfileSaver;
    class Output;
    class QueryReaction;
    class Reaction;

    class RxnfileSaver
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Rxnfile saver: ");

        explicit RxnfileSaver(Output& output);
        ~RxnfileSaver();

        RxnfileSaver(const RxnfileSaver&) = delete;
        RxnfileSaver& operator=(const RxnfileSaver&) = delete;

        void saveReaction(Reaction& rxn);
        void saveQueryReaction(QueryReaction& rxn);

        // 0 auto, 1 V2000, 2 V3000 (MolfileSaver::parseFormatMode).
        int mode = 0;
        // A zero date in the header and in every Molfile, so that output is byte-stable.
        bool omit_date = false;
        // Passed to every MolfileSaver.
        bool add_cip_descriptors = false;
        bool add_implicit_h_groups = true;
        bool add_mrv_sma = true;

    protected:
        void _saveReaction();
        void _writeMolecule(MolfileSaver& saver, int index, bool v3000);
        bool _needsV3000();

        Output& _output;
        BaseReaction* _brxn = nullptr;
        Reaction* _rxn = nullptr;
        QueryReaction* _qrxn = nullptr;
        // Asked once per molecule: a reaction of many small ones never reaches the poll of
        // the molecule writer.
        CancellationPoll _cancellation;
    };
}
