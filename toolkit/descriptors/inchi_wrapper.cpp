/*
 * Carries molecules to the InChI library and back: a molecule becomes input records and then text,
 * while a text becomes library records that parseInchiOutput turns into a molecule. The library
 * calls here run with the process-wide mutex held, and records the library allocated are freed
 * before it is released. Generated texts stay in library memory, owned by _generated; _warning,
 * _log and _auxInfo point there or into the wrapper's own arrays, so they must be moved or reset
 * before that memory is freed.
 */
#include "descriptors/inchi_wrapper.h"

#include <inchi_api.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "descriptors/inchi_library_lock.h"
#include "formats/molecule_auto_loader.h"
#include "molecule/molecule_kekule_scope.h"
#include "molecule/molecule.h"

namespace velmor
{
    namespace
    {
        constexpr const char* DEFAULT_OPTIONS = "/WarnOnEmptyStructure";

        // Puts the caller's molecule back however the record filling ends.
        struct KekuleRestore
        {
            MoleculeKekuleScope& scope;
            ~KekuleRestore()
            {
                scope.restore();
            }
        };

        // Frees the library's structure on every way out, exceptions included. Declare it after
        // the mutex guard: locals are destroyed in reverse order, so the freeing then still
        // happens under the lock.
        struct ParsedStructure
        {
            inchi_OutputStruct output{};
            ~ParsedStructure()
            {
                FreeStructFromINCHI(&output);
            }
        };

        struct AuxInput
        {
            inchi_Input input{};
            InchiInpData data{};
            AuxInput()
            {
                // The library fills the input through this pointer to a sibling member, so a
                // copied AuxInput would still point at the original's record. Like
                // ParsedStructure, it belongs after the mutex guard.
                data.pInp = &input;
            }
            ~AuxInput()
            {
                Free_inchi_Input(&input);
            }
        };

        void loadInchiForAutoLoader(const char* inchi, BaseMolecule& mol)
        {
            // A fresh wrapper for each text means default options and no state shared between
            // loads; its warning and log are gone when the function returns.
            InchiWrapper wrapper;
            wrapper.loadMoleculeFromInchi(inchi, mol.asMolecule());
        }
    }

    InchiWrapper::InchiWrapper() : _stereoKind(1)
    {
    }

    InchiWrapper::~InchiWrapper()
    {
        // A wrapper that holds no generated texts skips the mutex and so does not wait for another
        // thread's library call.
        if (_generated.empty())
            return;
        std::lock_guard<std::mutex> guard(InchiLibraryLock::mutex());
        _freeGenerated(_generated);
    }

    void InchiWrapper::clear()
    {
        _optionsSet = false;
        _optionText.clear();
        // The pointers are reset before _releaseGenerated, so _keepTextsOf finds none of them in
        // the old texts and copies nothing that is about to be dropped.
        _warning = "";
        _log = "";
        _auxInfo = "";
        _releaseGenerated();
    }

    void InchiWrapper::_freeGenerated(_GeneratedTexts& texts)
    {
        // FreeINCHI takes a whole output record, so one is rebuilt around the four saved pointers.
        // The caller must hold the mutex and have dealt with pointers into these texts. The reset
        // at the end makes empty() true, which prevents a second free.
        inchi_Output output{};
        output.szInChI = texts.inchi;
        output.szAuxInfo = texts.auxInfo;
        output.szMessage = texts.message;
        output.szLog = texts.log;
        FreeINCHI(&output);
        texts = _GeneratedTexts();
    }

    void InchiWrapper::_keepTextsOf(const _GeneratedTexts& texts)
    {
        // Addresses are compared, not contents: a pointer that has already moved on to a newer
        // text is left alone. This has to run before _freeGenerated, which would leave the
        // remaining pointers dangling.
        if (_warning == texts.message)
            _setText(_warningText, _warning, texts.message);
        if (_log == texts.log)
            _setText(_logText, _log, texts.log);
        if (_auxInfo == texts.auxInfo)
            _setText(_auxInfoText, _auxInfo, texts.auxInfo);
    }

    void InchiWrapper::_releaseGenerated()
    {
        if (_generated.empty())
            return;
        _keepTextsOf(_generated);
        std::lock_guard<std::mutex> guard(InchiLibraryLock::mutex());
        _freeGenerated(_generated);
    }

    void InchiWrapper::_setText(Array<char>& target, const char*& current, const char* text)
    {
        target.readString(text, true);
        // Read after the copy, because the array may have moved its memory to make room.
        current = target.ptr();
    }

    void InchiWrapper::_setOptionText(Array<char>& target, const char* text)
    {
        // The library passes over a word that has no leading '/' or '-' in silence, so such
        // a word would be an option that looks taken and does nothing.
        for (const char* p = text; *p != 0;)
        {
            while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
                p++;
            const char* start = p;
            while (*p != 0 && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
                p++;
            // Trailing blanks end the loop with an empty word, which is no error. In "/SNon
            // FixedH" the second word is refused, and the length in the format keeps the message
            // to that word.
            if (p != start && *start != '/' && *start != '-')
                throw Error("Velmor-InChI: Unrecognized option: \"%.*s\".", static_cast<int>(p - start), start);
        }
        // Reached only when all words have passed, so a refused text leaves target as it was.
        target.readString(text, true);
        for (int i = 0; i < target.size(); i++)
            if (target[i] == '-')
                target[i] = '/';
    }

    void InchiWrapper::_toLibraryOptions(char* text)
    {
        // Only a '/' at the start or after a blank or tab begins a switch: "/SNon /W5" becomes
        // "-SNon -W5", while a '/' inside a word stays.
        for (int i = 0; text[i] != 0; i++)
            if (text[i] == '/' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t'))
                text[i] = '-';
    }

    char* InchiWrapper::_defaultLibraryOptions(const char* stored)
    {
        const size_t length = std::strlen(stored);
        // A text of 32 characters would leave no room for its terminator, so from that length on
        // the wrapper's growing array is used. The default options take 22 bytes with theirs.
        if (length >= sizeof(_defaultOptions))
        {
            _callOptionText.readString(stored, true);
            _toLibraryOptions(_callOptionText.ptr());
            return _callOptionText.ptr();
        }
        std::memcpy(_defaultOptions, stored, length + 1);
        _toLibraryOptions(_defaultOptions);
        return _defaultOptions;
    }

    const char* InchiWrapper::options() const
    {
        return _optionsSet ? _optionText.ptr() : DEFAULT_OPTIONS;
    }

    void InchiWrapper::setOptions(const char* options)
    {
        // Null is stored as an empty text and still counts as set, so it turns the default options
        // off. If the text is refused, the throw comes before the flag changes.
        _setOptionText(_optionText, options != nullptr ? options : "");
        _optionsSet = true;
    }

    void InchiWrapper::getOptions(Array<char>& value) const
    {
        if (_optionsSet)
            value.copy(_optionText);
        else
            value.readString(DEFAULT_OPTIONS, true);
    }

    void InchiWrapper::_validate(BaseMolecule& mol)
    {
        std::string names;
        if (BaseMolecule::getUnresolvedTemplatesList(mol, names))
            throw Error("%s cannot be written in InChi format.", names.c_str());
    }

    void InchiWrapper::saveMoleculeIntoInchi(Molecule& mol, Array<char>& inchi, const char* options)
    {
        _validate(mol);

        // Only aromatic input needs a Kekule structure. It is written into the molecule itself
        // for the time the records are filled, where that reads exactly like a Kekule copy:
        // copying the molecule was a measurable share of a call.
        Molecule* source = &mol;
        bool aromatic = false;
        // Bond order 4 marks an aromatic bond; one is enough to need the Kekule step.
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
            if (mol.getBondOrder(e) == 4)
            {
                aromatic = true;
                break;
            }
        inchi_Input input{};
        if (aromatic)
        {
            AromaticityOptions arom;
            arom.method = 1;
            arom.dearomatize_check = true;
            arom.unique_dearomatization = true;
            arom.ignore_superatoms = false;
            const bool inPlace = MoleculeKekuleScope::fits(mol);
            if (!inPlace)
            {
                if (!_kekule)
                    _kekule = std::make_unique<Molecule>();
                source = _kekule.get();
            }
            // Created before the first try, so mol is also restored when dearomatize, the throw
            // below or generateInchiInput ends the call. The records must be filled within this
            // block, while the Kekule bonds are still in place.
            KekuleRestore restore{_kekuleScope};
            // Each try starts from the molecule as it was given.
            auto dearomatize = [&]() {
                if (inPlace)
                    return _kekuleScope.apply(mol, arom);
                // Cloning again discards whatever the first try left in the copy.
                _kekule->clone(mol, nullptr, nullptr);
                return _kekule->dearomatize(arom);
            };
            // A non-unique structure (NonUniqueDearomatizationException) and a cancellation
            // leave the call. The check wants every ring back aromatic under the toolkit's
            // own model, which refuses the Kekule structures of some systems the reader takes
            // (perimidines, porphyrin dications): then any Kekule structure serves.
            bool kekule = dearomatize();
            if (!kekule)
            {
                // Only the check is relaxed; uniqueness is still demanded, so an ambiguous
                // structure is not accepted on the second try either.
                arom.dearomatize_check = false;
                kekule = dearomatize();
            }
            // The library takes no aromatic bond it cannot place itself.
            if (!kekule)
                throw Error("%s", "cannot find a Kekule structure for the aromatic bonds");
            generateInchiInput(*source, input, _atomRecords, _stereoRecords, options);
        }
        else
            generateInchiInput(mol, input, _atomRecords, _stereoRecords, options);

        // Taken only now, so preparing the records does not hold up other threads.
        std::lock_guard<std::mutex> guard(InchiLibraryLock::mutex());
        // The previous call's texts are given back once the new ones are in place; what the
        // new call does not replace is copied first.
        _GeneratedTexts previous = _generated;
        inchi_Output out{};
        const int code = GetINCHI(&input, &out);
        // Ownership is recorded before any of the throws below, so the texts of a failed
        // generation are freed later as well.
        _generated.inchi = out.szInChI;
        _generated.auxInfo = out.szAuxInfo;
        _generated.message = out.szMessage;
        _generated.log = out.szLog;

        if (out.szMessage != nullptr)
            _warning = out.szMessage;
        bool unrecognized = false;
        std::string line;
        if (out.szLog != nullptr)
        {
            static const char UNRECOGNIZED[] = "Unrecognized option:";
            if (std::strncmp(out.szLog, UNRECOGNIZED, sizeof(UNRECOGNIZED) - 1) == 0)
            {
                const char* end = std::strchr(out.szLog, '\n');
                size_t length = end != nullptr ? static_cast<size_t>(end - out.szLog) : std::strlen(out.szLog);
                // The line loses its last character, and the error format below adds the closing
                // full stop.
                if (length > 0)
                    length--;
                line.assign(out.szLog, length);
                unrecognized = true;
            }
            else
                _log = out.szLog;
        }
        // After an unrecognized option both the log and the AuxInfo keep their earlier texts; only
        // the warning may have changed.
        if (!unrecognized && out.szAuxInfo != nullptr)
            _auxInfo = out.szAuxInfo;
        if (!previous.empty())
        {
            // By now the pointers the new call replaced lead to its own texts. Those still in the
            // old ones, for example _warning when the new message is null, are moved to copies
            // before the old texts are freed.
            _keepTextsOf(previous);
            _freeGenerated(previous);
        }
        if (unrecognized)
            throw Error("Velmor-InChI: %s.", line.c_str());
        // A warning still counts as success, and its text can be read through warning().
        if (code != inchi_Ret_OKAY && code != inchi_Ret_WARNING)
            throw Error("Velmor-InChI: InChI generation failed: %s. Code: %d.",
                        out.szMessage != nullptr ? out.szMessage : "", code);
        inchi.readString(out.szInChI != nullptr ? out.szInChI : "", true);
    }

    void InchiWrapper::loadMoleculeFromInchi(const char* inchi, Molecule& mol)
    {
        if (!_isSafeForLibrary(inchi))
            throw Error("Wrong InChI format");
        Array<char> text;
        // The library's record takes writable text, so both the InChI and the options are handed
        // over as local copies.
        text.readString(inchi, true);
        Array<char> options;
        options.readString(this->options(), true);
        _toLibraryOptions(options.ptr());

        std::lock_guard<std::mutex> guard(InchiLibraryLock::mutex());
        ParsedStructure result;
        inchi_InputINCHI input{};
        input.szInChI = text.ptr();
        input.szOptions = options.ptr();
        const int code = GetStructFromINCHI(&input, &result.output);
        const inchi_OutputStruct& out = result.output;

        // Copied at once, unlike the texts of a generation, because result frees the library's
        // memory when this function ends.
        if (out.szMessage != nullptr)
            _setText(_warningText, _warning, out.szMessage);
        if (out.szLog != nullptr)
            _setText(_logText, _log, out.szLog);
        if (code == inchi_Ret_EOF)
            throw Error("Wrong InChI format");
        if (code != inchi_Ret_OKAY && code != inchi_Ret_WARNING)
            throw Error("Internal error parsing InChI string");
        // A text without a structure (the library reads "InChI=1S//" so) is no InChI.
        if (out.num_atoms <= 0)
            throw Error("Wrong InChI format");

        _stereoKind = 1;
        // Kind 1 stands unless a marker is found; if a text contains both markers, "/s2" wins
        // because it is tested first.
        if (std::strstr(inchi, "/s2") != nullptr)
            _stereoKind = 2;
        else if (std::strstr(inchi, "/s3") != nullptr)
            _stereoKind = 3;

        // The view owns nothing, so parseInchiOutput has to finish with it while result is alive.
        InchiOutput view;
        view.atoms = out.atom;
        view.stereo = out.stereo0D;
        view.atomCount = out.num_atoms;
        view.stereoCount = out.num_stereo0D;
        parseInchiOutput(view, mol);
    }

    void InchiWrapper::loadMoleculeFromAux(const char* auxInfo, Molecule& mol)
    {
        std::string text;
        // The library is given the rewritten text, not auxInfo itself. Both refusals happen before
        // the mutex is taken.
        switch (_auxInfoForLibrary(auxInfo, text))
        {
        case AuxCheck::empty:
            throw Error("Velmor-InChI: Aux InChI loading failed: %s. Code: %d.", "Empty structure", inchi_Ret_EOF);
        case AuxCheck::malformed:
            throw Error("Velmor-InChI: Aux InChI loading failed: %s. Code: %d.", "Wrong AuxInfo format",
                        inchi_Ret_ERROR);
        case AuxCheck::safe:
            break;
        }

        std::lock_guard<std::mutex> guard(InchiLibraryLock::mutex());
        AuxInput result;
        const int code = Get_inchi_Input_FromAuxInfo(&text[0], 0, 0, &result.data);
        if (code != inchi_Ret_OKAY && code != inchi_Ret_WARNING)
        {
            // The library's buffer is fixed-size; never read past it.
            const std::string message(result.data.szErrMsg, strnlen(result.data.szErrMsg, STR_ERR_LEN));
            throw Error("Velmor-InChI: Aux InChI loading failed: %s. Code: %d.", message.c_str(), code);
        }
        // What we write must read back: an empty molecule's InChI is no InChI we read.
        if (result.input.num_atoms <= 0)
            throw Error("Velmor-InChI: Aux InChI loading failed: %s. Code: %d.", "Empty structure", inchi_Ret_EOF);
        InchiOutput view;
        view.atoms = result.input.atom;
        view.stereo = result.input.stereo0D;
        view.atomCount = result.input.num_atoms;
        view.stereoCount = result.input.num_stereo0D;
        parseInchiOutput(view, mol);
    }

    void InchiWrapper::InChIKey(const char* inchi, Array<char>& key)
    {
        // The library takes an empty text for a bad prefix; the empty text is ours to name.
        if (inchi == nullptr || inchi[0] == 0)
            throw Error("INCHIKEY_EMPTY_INPUT");

        std::lock_guard<std::mutex> guard(InchiLibraryLock::mutex());
        // 27 characters and a terminator. Zeroing them first means the array ends in a zero byte
        // even if the library writes nothing.
        key.resize(28);
        std::memset(key.ptr(), 0, 28);
        // The two zeros and null pointers decline the optional extra hash parts, so only the key
        // is produced.
        const int code = GetINCHIKeyFromINCHI(inchi, 0, 0, key.ptr(), nullptr, nullptr);
        switch (code)
        {
        case INCHIKEY_OK:
            return;
        case INCHIKEY_UNKNOWN_ERROR:
            throw Error("INCHIKEY_UNKNOWN_ERROR");
        case INCHIKEY_EMPTY_INPUT:
            throw Error("INCHIKEY_EMPTY_INPUT");
        case INCHIKEY_INVALID_INCHI_PREFIX:
            throw Error("INCHIKEY_INVALID_INCHI_PREFIX");
        case INCHIKEY_NOT_ENOUGH_MEMORY:
            throw Error("INCHIKEY_NOT_ENOUGH_MEMORY");
        case INCHIKEY_INVALID_INCHI:
            throw Error("INCHIKEY_INVALID_INCHI");
        case INCHIKEY_INVALID_STD_INCHI:
            throw Error("INCHIKEY_INVALID_STD_INCHI");
        default:
            throw Error("Undefined error");
        }
    }

    const char* InchiWrapper::version()
    {
        return "InChI version 1, Software v. 1.03 (API Library)";
    }

    void InchiWrapper::installAutoLoaderReader()
    {
        // A plain function is registered, so no wrapper has to stay alive for the loader's sake.
        MoleculeAutoLoader::setInchiReader(&loadInchiForAutoLoader);
    }
}
