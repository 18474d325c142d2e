// InchiWrapper: converts between Molecule and the IUPAC InChI library: InChI and AuxInfo
// texts of a molecule, molecules from InChI or AuxInfo texts, and InChIKeys. One wrapper
// per task and thread; calls into the library are serialized process-wide.
#pragma once

#include <memory>

#include "base/array.h"
#include "base/exception.h"
#include "descriptors/inchi_output.h"

struct tagINCHI_Input;

namespace velmor
{
    class BaseMolecule;
    class Molecule;
    class MoleculeKekuleScope;

    class InchiWrapper
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "inchi-wrapper: ");

        // The library record holds at most this many neighbours and element-name bytes
        // (before the terminator); its atom numbers are 16-bit.
        static constexpr int MAX_NEIGHBOURS = 20;
        static constexpr int MAX_ELEMENT_NAME = 5;
        static constexpr int MAX_ATOMS = 32767;

        InchiWrapper();
        ~InchiWrapper();

        InchiWrapper(const InchiWrapper&) = delete;
        InchiWrapper& operator=(const InchiWrapper&) = delete;

        void clear();
        // Options may be written with '-' or '/' before each switch.
        void setOptions(const char* options);
        // A copy of the option text handed to the library (with its terminator).
        void getOptions(Array<char>& value) const;

        // options (may be null) apply to this call only.
        void saveMoleculeIntoInchi(Molecule& mol, Array<char>& inchi, const char* options = nullptr);
        void loadMoleculeFromInchi(const char* inchi, Molecule& mol);
        void loadMoleculeFromAux(const char* auxInfo, Molecule& mol);

        void parseInchiOutput(const InchiOutput& output, Molecule& mol);
        // The input record points into atoms and stereo, and at this wrapper's option text.
        void generateInchiInput(Molecule& mol, tagINCHI_Input& input, Array<tagInchiAtom>& atoms,
                                Array<tagINCHIStereo0D>& stereo, const char* options);

        static void neutralizeV5Nitrogen(Molecule& mol);

        // 27 characters and a terminator.
        static void InChIKey(const char* inchi, Array<char>& key);
        static const char* version();

        // Lets MoleculeAutoLoader read InChI texts (it cannot include this area).
        static void installAutoLoaderReader();

        const char* warning() const
        {
            return _warningText.ptr();
        }
        const char* log() const
        {
            return _logText.ptr();
        }
        const char* auxInfo() const
        {
            return _auxInfoText.ptr();
        }
        const char* options() const
        {
            return _optionText.ptr();
        }

    private:
        static void _validate(BaseMolecule& mol);
        // The library (1.03) reads and frees stray memory on some malformed texts: a formula
        // layer with an empty component or one not starting with an element, an atom number
        // beyond the formula's atoms in the connection, hydrogen or stereo layers. Such
        // texts are refused before it sees them.
        static bool _isSafeForLibrary(const char* inchi);
        static void _setText(Array<char>& target, const char* text);
        static void _setOptionText(Array<char>& target, const char* text);
        // Options are kept with '/' before each switch; the Linux build of the library reads
        // only '-' there (it skips '/' switches silently), so it is handed a converted copy.
        static void _toLibraryOptions(Array<char>& text);
        void _fillAtoms(Molecule& mol, Array<int>& numbers, Array<tagInchiAtom>& atoms);
        void _fillStereo(Molecule& mol, const Array<int>& numbers, Array<tagINCHIStereo0D>& stereo, bool ownOptions);

        Array<char> _warningText;
        Array<char> _logText;
        Array<char> _auxInfoText;
        Array<char> _optionText;
        Array<char> _callOptionText;
        // Kept between calls so that a wrapper serving many molecules allocates them once.
        Array<int> _atomNumbers;
        Array<tagInchiAtom> _atomRecords;
        Array<tagINCHIStereo0D> _stereoRecords;
        // The Kekule copy of aromatic input that cannot take its Kekule structure in place,
        // made again for each call into the same molecule, and the in-place structure's
        // saved state: their arrays keep their memory from one molecule to the next.
        std::unique_ptr<Molecule> _kekule;
        std::unique_ptr<MoleculeKekuleScope> _kekuleScope;
        int _stereoKind;
    };
}
