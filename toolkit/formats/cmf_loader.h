// CmfLoader: reads one CMF record (plain or LZW-compressed over the index's shared
// dictionary) back into a Molecule, and its coordinate block. The search reads every stored
// candidate through it; a corrupt record ends in CmfLoader::Error, never in a crash.
// Loaders only read the dictionary: several may share one while nobody encodes into it.
#pragma once

#include <memory>
#include <optional>

#include "base/array.h"
#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "base/string_pool.h"
#include "formats/cmf_codes.h"
#include "formats/lzw_expansion_cache.h"

namespace velmor
{
    class LzwDecoder;
    class LzwDict;
    class LzwScanner;
    class Molecule;
    class Scanner;

    class CmfLoader
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "CMF loader: ");

        explicit CmfLoader(Scanner& scanner);
        // The record is expanded at once (see setCompressedRecord).
        CmfLoader(LzwDict& dict, Scanner& scanner);
        // Shares the caller's decoder, so that consecutive records of one code stream
        // (the molecules of a compressed reaction) read on where the last one stopped.
        explicit CmfLoader(LzwDecoder& decoder);
        ~CmfLoader();

        CmfLoader(const CmfLoader&) = delete;
        CmfLoader& operator=(const CmfLoader&) = delete;

        // The next loadMolecule reads this LZW-compressed record, expanded in one pass; the
        // loader keeps its buffers, so that a search reading candidate after candidate does
        // not allocate them again for each.
        void setCompressedRecord(LzwDict& dict, Scanner& scanner);
        // The same for a record held in memory (length bytes at data).
        void setCompressedRecord(LzwDict& dict, const char* data, int length);
        // The next loadMolecule reads this uncompressed record (copied).
        void setPlainRecord(const char* data, int length);

        void loadMolecule(Molecule& mol);
        void loadXyz(Scanner& scanner);

        bool no_cis_trans = false;
        bool no_stereocenters = false;
        bool no_valence = false;
        // 1 for the first container version, whose repeating units carry no subscript.
        int format_version = 2;
        Array<int>* atom_flag_out = nullptr;
        Array<int>* bond_flag_out = nullptr;

        bool has_saved_order = false;
        Array<int> saved_atom_order;
        Array<int> saved_bond_order;
        Array<int> inverse_atom_order;
        Array<int> inverse_bond_order;

    protected:
        struct _AtomDesc
        {
            int element = 0;
            int label = -1;
            int isotope = 0;
            int charge = 0;
            int hydrogens = -1;
            int valence = -1;
            int radical = 0;
            int stereo_type = 0;
            int stereo_group = 0;
            bool stereo_invert = false;
            int allene_parity = 0;
            int flags = 0;
            int rsite_bits = 0;
            bool highlighted = false;
        };

        struct _BondDesc
        {
            int beg = -1;
            int end = -1;
            int order = 0;
            int cis_trans = 0;
            bool in_ring = false;
            int direction = 0;
            bool reversed = false;
            int flags = 0;
            bool highlighted = false;
            // Closes a ring onto an atom read before: the only kind of bond that can repeat
            // one or end on its own start, a chain bond always ending on a new atom.
            bool closure = false;
        };

        void _init();
        // Inline: the reader asks for every byte of every stored record through it.
        bool _getNextCode(int& code)
        {
            if (_plainActive)
            {
                if (_plainNext == _plainEnd)
                    return false;
                code = *_plainNext++;
                return true;
            }
            return _getNextScannerCode(code);
        }
        bool _getNextScannerCode(int& code);
        unsigned int _readPackedUInt();
        bool _readAtom(int& code, _AtomDesc& atom, int index);
        // Returns with the code after the bond and its properties.
        void _readBond(int& code, _BondDesc& bond);
        // Inline: asked after every atom and bond, and most codes are no ring number.
        bool _readCycleNumber(int& code, int& slot)
        {
            if (code != CmfCodes::CYCLES_PLUS && (code < CmfCodes::CYCLE || code >= CmfCodes::CYCLE + 16))
            {
                slot = 0;
                return false;
            }
            return _readCycleNumberCode(code, slot);
        }
        bool _readCycleNumberCode(int& code, int& slot);
        void _readExtSection(Molecule& mol);
        void _readSGroup(int code, Molecule& mol);
        void _readGeneralSGroup(Molecule& mol, int sgroupIndex);
        void _readString(Array<char>& str);
        void _readUIntArray(Array<int>& values, int limit);
        unsigned int _readExtPacked();
        int _readExtByte();

        void _readSGroupXYZ(Scanner& scanner, Molecule& mol);
        void _readBaseSGroupXyz(Scanner& scanner, int sgroupIndex, Molecule& mol);
        void _readVec2f(Scanner& scanner, float& x, float& y);
        void _readVec3f(Scanner& scanner, float& x, float& y, float& z);
        void _readDir2f(Scanner& scanner, float& x, float& y);
        float _readFloatInRange(Scanner& scanner, float min, float range);

    private:
        void _buildMolecule(Molecule& mol, bool hasExtSection);
        void _applySavedOrder(Molecule& mol);

        Scanner* _scanner = nullptr;
        // An expanded compressed record, read through the two pointers while _plainActive;
        // the scanner over it serves the packed numbers only.
        void _startPlain();
        Array<char> _plain;
        bool _plainActive = false;
        const unsigned char* _plainNext = nullptr;
        const unsigned char* _plainEnd = nullptr;
        std::optional<BufferScanner> _plainScanner;
        // The code strings of the records this loader expanded from memory.
        LzwExpansionCache _expansions;
        std::unique_ptr<LzwScanner> _lzwScanner;
        Array<_AtomDesc> _atoms;
        Array<_BondDesc> _bonds;
        StringPool _labels;
        // {atom, order} per attachment point.
        Array<int> _attachments;
        Array<int> _sgroups;
        Array<int> _atomStack;
        Array<int> _cycles;
        Molecule* _mol = nullptr;
        // The coordinate box while loadXyz runs.
        float _min[3] = {0, 0, 0};
        float _range[3] = {0, 0, 0};
        bool _haveZ = false;
    };
}
