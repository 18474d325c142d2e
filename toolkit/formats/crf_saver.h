// CrfSaver: writes one Reaction as a CRF record: a plain header with the side counts, then
// every reactant, product and catalyst as a CMF stream with its atom-to-atom mapping bytes,
// usually LZW-compressed through the index's shared dictionary as one code stream. Savers
// that share a dictionary extend it, so their caller runs them one at a time.
#pragma once

#include <memory>

#include "base/array.h"
#include "base/exception.h"

namespace velmor
{
    class LzwDict;
    class LzwEncoder;
    class Molecule;
    class Output;
    class Reaction;

    class CrfSaver
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "CRF saver: ");

        // Initialises the dictionary for 256 symbols and 16-bit codes when it is not yet.
        CrfSaver(LzwDict& dict, Output& output);
        explicit CrfSaver(Output& output);
        ~CrfSaver();

        CrfSaver(const CrfSaver&) = delete;
        CrfSaver& operator=(const CrfSaver&) = delete;

        void saveReaction(Reaction& rxn);

        // Where each molecule's coordinate block goes (none by default).
        Output* xyz_output = nullptr;
        bool keep_bond_directions = false;
        bool keep_highlighting = false;
        bool keep_mapping = false;

    protected:
        void _init();
        void _writeReactionInfo(Reaction& rxn);
        void _writeReactionMolecule(Reaction& rxn, int index);
        void _writeMolecule(Molecule& mol);
        void _writeAam(const int* aam, const Array<int>& sequence);

    private:
        Output& _output;
        std::unique_ptr<LzwEncoder> _encoder;
        const Array<int>* _inversion = nullptr;
        const Array<int>* _reactingCenters = nullptr;
        const Array<int>* _aam = nullptr;
        Array<int> _atomFlags;
        Array<int> _bondFlags;
        Array<int> _aamPadded;
    };
}
