// CmfSaver: writes one Molecule as a CMF stream, the compact byte code that a search index
// stores per record (usually LZW-compressed through the index's shared dictionary), and
// its coordinate block. Savers that share a dictionary extend it, so their caller runs
// them one at a time.
#pragma once

#include <optional>

#include "base/array.h"
#include "base/exception.h"
#include "base/vec3f.h"
#include "formats/lzw_encoder.h"
#include "formats/lzw_output.h"

namespace velmor
{
    class LzwDict;
    class Molecule;
    class Output;
    class SGroup;

    class CmfSaver
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "CMF saver: ");

        // Per molecule: atom (bond) number -> stream position, -1 when not written.
        struct Mapping
        {
            Array<int> atom_mapping;
            Array<int> bond_mapping;
        };

        // The box of the coordinate block.
        struct VecRange
        {
            Vec3f xyz_min;
            Vec3f xyz_range;
            bool have_z = false;
        };

        // Compresses into the dictionary (initialised for 256 symbols and 16-bit codes
        // when it is not yet); one saveMolecule is one finished code stream.
        CmfSaver(LzwDict& dict, Output& output);
        // Writes into an encoder owned by the caller and never finishes it.
        explicit CmfSaver(LzwEncoder& encoder);
        // Plain bytes.
        explicit CmfSaver(Output& output);
        ~CmfSaver();

        CmfSaver(const CmfSaver&) = delete;
        CmfSaver& operator=(const CmfSaver&) = delete;

        void saveMolecule(Molecule& mol);
        // The coordinate block of the molecule last saved; never compressed.
        void saveXyz(Output& output);
        // The molecule's atom numbers in stream order.
        const Array<int>& getAtomSequence() const
        {
            return _atomSequence;
        }

        bool keep_bond_directions = false;
        bool keep_highlighting = false;
        bool keep_mapping = false;
        // Indexed by the molecule's own atom (bond) numbers; bits 0-1 (0-4) are written.
        const Array<int>* atom_flag_values = nullptr;
        const Array<int>* bond_flag_values = nullptr;

    protected:
        void _init();
        void _encode(int code);
        void _encodeAtom(Molecule& mol, int atom);
        void _encodeBond(Molecule& mol, int bond);
        void _encodeCycleNumer(int slot);

        void _encodeExtSection(Molecule& mol, const Mapping& mapping);
        void _encodeBaseSGroup(Molecule& mol, SGroup& sgroup, const Mapping& mapping);
        void _encodeString(const Array<char>& str);
        void _encodeUIntArray(const Array<int>& values, const Array<int>& mapping);
        void _encodeUIntArray(const Array<int>& values);
        void _encodeUIntArraySkipNegative(const Array<int>& values);
        void _encodePacked(unsigned int value);

        void _updateSGroupsXyzMinMax(Molecule& mol, Vec3f& min, Vec3f& max);
        void _updateBaseSGroupXyzMinMax(SGroup& sgroup, Vec3f& min, Vec3f& max);
        void _writeSGroupsXyz(Molecule& mol, Output& output, const VecRange& range);
        void _writeBaseSGroupXyz(Output& output, SGroup& sgroup, const VecRange& range);
        void _writeFloatInRange(Output& output, float v, float min, float range);
        void _writeDir2f(Output& output, float x, float y, const VecRange& range);
        void _writeVec2f(Output& output, float x, float y, const VecRange& range);
        void _writeVec3f(Output& output, const Vec3f& v, const VecRange& range);

    private:
        // Held in place: the index builds one saver per record.
        std::optional<LzwEncoder> _ownEncoder;
        std::optional<LzwOutput> _lzwOutput;
        Output* _output = nullptr;
        LzwEncoder* _encoder = nullptr;
        Molecule* _mol = nullptr;
        Mapping _mapping;
        Array<int> _atomSequence;
        Array<int> _branchCounters;
        Array<int> _slots;
        // What the molecule being saved has at all, so that atoms without it skip the look-up.
        bool _hasStereocenters = false;
        bool _hasAlleneCenters = false;
        int _attachmentOrders = 0;
        // The S-groups that the extension section wrote, in its order.
        Array<int> _sgroupOrder;
    };
}
