// InchiWrapper: converts between Molecule and the IUPAC InChI library: InChI and AuxInfo
// texts of a molecule, molecules from InChI or AuxInfo texts, and InChIKeys. One wrapper
// per task and thread; calls into the library are serialized process-wide.
#pragma once

#include <memory>
#include <string>

#include "base/array.h"
#include "base/exception.h"
#include "descriptors/inchi_output.h"
#include "molecule/molecule_kekule_scope.h"

struct tagINCHI_Input;

namespace velmor
{
    class BaseMolecule;
    class Molecule;

    class InchiWrapper
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "inchi-wrapper: ");

        // The library record holds at most this many neighbours and element-name bytes
        // (before the terminator); its atom numbers are 16-bit.
        static constexpr int MAX_NEIGHBOURS = 20;
        static constexpr int MAX_ELEMENT_NAME = 5;
        static constexpr int MAX_ATOMS = 32767;
        // The library builds structures of fewer than 1024 atoms; a text that counts more is
        // refused before it sees it (it would allocate by the count).
        static constexpr int LIBRARY_MAX_ATOMS = 1023;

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

        // The texts of the last call; they stay valid until the next call or the wrapper's end.
        const char* warning() const
        {
            return _warning;
        }
        const char* log() const
        {
            return _log;
        }
        const char* auxInfo() const
        {
            return _auxInfo;
        }
        const char* options() const;

    private:
        static void _validate(BaseMolecule& mol);
        // The library (1.03) reads and frees stray memory on some malformed texts: a formula
        // layer with an empty component or one not starting with an element, an atom number
        // beyond the formula's atoms in the connection, hydrogen or stereo layers. Such
        // texts are refused before it sees them.
        static bool _isSafeForLibrary(const char* inchi);
        enum class AuxCheck
        {
            safe,
            empty,
            malformed
        };
        // The reversibility layers of an AuxInfo text, each read in full, rewritten into text
        // for the library; other layers are not passed. Empty: the text names no atom.
        static AuxCheck _auxInfoForLibrary(const char* auxInfo, std::string& text);
        // The texts of a generated InChI as the library allocated them (its output record's
        // fields): the wrapper's texts are read from here in place rather than copied.
        struct _GeneratedTexts
        {
            char* inchi = nullptr;
            char* auxInfo = nullptr;
            char* message = nullptr;
            char* log = nullptr;

            bool empty() const
            {
                return inchi == nullptr && auxInfo == nullptr && message == nullptr && log == nullptr;
            }
        };

        // Copies text into target and makes current point at the copy.
        static void _setText(Array<char>& target, const char*& current, const char* text);
        // The text of the last generation goes away: what still points into it is copied.
        void _releaseGenerated();
        // Copies the wrapper's texts that still point into texts.
        void _keepTextsOf(const _GeneratedTexts& texts);
        static void _freeGenerated(_GeneratedTexts& texts);
        // The library's option text of a call without options of its own, in _defaultOptions.
        char* _defaultLibraryOptions(const char* stored);
        static void _setOptionText(Array<char>& target, const char* text);
        // Options are kept with '/' before each switch; the Linux build of the library reads
        // only '-' there (it skips '/' switches silently), so it is handed a converted copy.
        static void _toLibraryOptions(char* text);
        void _fillAtoms(Molecule& mol, Array<int>& numbers, Array<tagInchiAtom>& atoms);
        // The enhanced-stereo switch ("/SRac", "/SRel") the records call for, or null.
        static const char* _fillStereo(Molecule& mol, const Array<int>& numbers, Array<tagINCHIStereo0D>& stereo);

        // Until set, a wrapper reads the default options; nothing is allocated for them.
        bool _optionsSet = false;
        Array<char> _warningText;
        Array<char> _logText;
        Array<char> _auxInfoText;
        const char* _warning = "";
        const char* _log = "";
        const char* _auxInfo = "";
        _GeneratedTexts _generated;
        Array<char> _optionText;
        Array<char> _callOptionText;
        // The library's option text for the default options and the enhanced-stereo switches,
        // which fit here, so a call with them allocates nothing for it.
        char _defaultOptions[32] = {};
        // Kept between calls so that a wrapper serving many molecules allocates them once.
        Array<int> _atomNumbers;
        Array<tagInchiAtom> _atomRecords;
        Array<tagINCHIStereo0D> _stereoRecords;
        // The Kekule copy of aromatic input that cannot take its Kekule structure in place,
        // made again for each call into the same molecule, and the in-place structure's
        // saved state: their arrays keep their memory from one molecule to the next.
        std::unique_ptr<Molecule> _kekule;
        // Held in place: a wrapper made for one molecule allocates nothing for it.
        MoleculeKekuleScope _kekuleScope;
        int _stereoKind;
    };
}
