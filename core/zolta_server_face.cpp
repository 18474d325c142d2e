// The server face's session: its core, the configuration and warning operations, the
// contexts bound to it and the facts about a set-up search that the server asks for.
#include "zolta_server_face.h"

#include "formats/lzw_dict.h"
#include "molecule_search_type.h"
#include "pexal_context.h"
#include "tovan_context.h"
#include "zolta_api.h"
#include "zolta_context.h"
#include "zolta_core.h"

namespace zolta
{
    // Two owners work together here: ZoltaServerFace owns the core and forwards the server's calls
    // to it, and ZoltaBoundContexts owns the three contexts and lends them to that core. The face
    // is created first and must go last, because unbinding still calls into its core.
    ZoltaServerFace::ZoltaServerFace() : _core(std::make_unique<ZoltaCore>())
    {
    }

    // Defined here because deleting the core through unique_ptr needs the complete ZoltaCore,
    // which the header only declares.
    ZoltaServerFace::~ZoltaServerFace() = default;

    void ZoltaServerFace::setConfigInt(const char* name, int value)
    {
        _core->setConfigInt(name, value);
    }

    void ZoltaServerFace::getConfigInt(const char* name, int& value)
    {
        _core->getConfigInt(name, value);
    }

    void ZoltaServerFace::setConfigBin(const char* name, const char* data, int length)
    {
        _core->setConfigBin(name, data, length);
    }

    void ZoltaServerFace::getConfigBin(const char* name, const char*& data, int& length)
    {
        _core->getConfigBin(name, data, length);
    }

    int ZoltaServerFace::addTautomerRule(int n, const char* beginText, const char* endText)
    {
        return _core->addTautomerRule(n, beginText, endText);
    }

    int ZoltaServerFace::tautomerRulesReady()
    {
        return _core->tautomerRulesReady();
    }

    const char* ZoltaServerFace::warningText() const
    {
        const velmor::Array<char>& warning = _core->warningText();
        // An empty array may have no text to point at, so a literal stands in and the caller never
        // gets null.
        return warning.size() > 0 ? warning.ptr() : "";
    }

    void ZoltaServerFace::setWarningText(const char* text)
    {
        // The true asks for a terminating NUL, which warningText() relies on when it returns the
        // bare pointer.
        _core->warningText().readString(text, true);
    }

    ZoltaBoundContexts::ZoltaBoundContexts(ZoltaServerFace& core) : _core(*core._core)
    {
        // The common context comes first because the other two are built on it. Binding waits
        // until all three exist, so if a constructor throws, the core has received no pointer to a
        // destroyed context.
        _zolta = std::make_unique<ZoltaContext>(0);
        _pexal = std::make_unique<PexalContext>(*_zolta);
        _tovan = std::make_unique<TovanContext>(*_zolta);
        _core.bindContexts(_zolta.get(), _pexal.get(), _tovan.get());
    }

    ZoltaBoundContexts::~ZoltaBoundContexts()
    {
        unbind();
    }

    // The core only points at the contexts; they go before it, molecule and reaction first.
    void ZoltaBoundContexts::unbind()
    {
        // A null _zolta marks the contexts as already unbound. The destructor's call after an
        // explicit unbind() then does nothing, and cannot clear contexts bound to the core since.
        if (_zolta == nullptr)
            return;
        _core.bindContexts(nullptr, nullptr, nullptr);
        _tovan.reset();
        _pexal.reset();
        _zolta.reset();
    }

    bool ZoltaBoundContexts::dictionaryStarted() const
    {
        return _zolta->compressionDictionary().isInitialized();
    }

    bool ZoltaBoundContexts::dictionaryChanged() const
    {
        const velmor::LzwDict& dictionary = _zolta->compressionDictionary();
        // A dictionary that was never started counts as unchanged. Like its neighbours, this needs
        // _zolta and so must be called before unbind().
        return dictionary.isInitialized() && dictionary.isModified();
    }

    void ZoltaBoundContexts::freezeDictionary()
    {
        velmor::LzwDict& dictionary = _zolta->compressionDictionary();
        if (dictionary.isInitialized())
            dictionary.freeze();
    }

    bool zoltaTautomerSearchSetUp(const ZoltaServerFace& core)
    {
        return core._core->moleculeSearchType() == TAUTOMER;
    }

    int64_t zoltaDefaultCallMemoryBytes()
    {
        // The shift turns megabytes into bytes: 64 becomes 67108864. Widening comes first so that
        // a large setting cannot overflow int; 4096 would give 4294967296.
        return static_cast<int64_t>(ZoltaContext::DEFAULT_MAX_CALL_MEMORY) << 20;
    }
}
