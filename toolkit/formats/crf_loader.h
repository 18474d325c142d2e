// CrfLoader: reads one CRF record (plain or LZW-compressed over the index's shared
// dictionary) back into a Reaction; the reaction search reads stored candidates through it,
// and the reaction detectors call it for YCR input. Corrupt records end in an Error.
// Loaders only read the dictionary: several may share one while nobody encodes into it.
#pragma once

#include <memory>

#include "base/array.h"
#include "base/exception.h"

namespace velmor
{
    class LzwDecoder;
    class LzwDict;
    class Molecule;
    class Reaction;
    class Scanner;

    class CrfLoader
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "CRF loader: ");

        CrfLoader(LzwDict& dict, Scanner& scanner);
        explicit CrfLoader(Scanner& scanner);
        ~CrfLoader();

        CrfLoader(const CrfLoader&) = delete;
        CrfLoader& operator=(const CrfLoader&) = delete;

        void loadReaction(Reaction& rxn);

        // Where each molecule's coordinate block is read from (none by default).
        Scanner* xyz_scanner = nullptr;
        // Passed to every CmfLoader: 1 for the first container version.
        int version = 2;

    protected:
        void _init();
        void _loadReactionMolecule(Reaction& rxn, int index, bool haveAam);
        void _loadMolecule(Molecule& mol);

    private:
        Scanner& _scanner;
        std::unique_ptr<LzwDecoder> _decoder;
        Array<int>* _inversion = nullptr;
        Array<int>* _reactingCenters = nullptr;
        Array<int>* _aam = nullptr;
        Array<int> _atomFlags;
        Array<int> _bondFlags;
    };
}
