#include "zolta_server_face.h"

#include "formats/lzw_dict.h"
#include "molecule_search_type.h"
#include "pexal_context.h"
#include "tovan_context.h"
#include "zolta_context.h"

namespace zolta
{
    ZoltaBoundContexts::ZoltaBoundContexts(ZoltaCore& core) : _core(core)
    {
        _zolta = std::make_unique<ZoltaContext>(0);
        _pexal = std::make_unique<PexalContext>(*_zolta);
        _tovan = std::make_unique<TovanContext>(*_zolta);
        _core.bound_context = _zolta.get();
        _core.bound_pexal = _pexal.get();
        _core.bound_tovan = _tovan.get();
    }

    ZoltaBoundContexts::~ZoltaBoundContexts()
    {
        unbind();
    }

    // The core only points at the contexts; they go before it, molecule and reaction first.
    void ZoltaBoundContexts::unbind()
    {
        if (_zolta == nullptr)
            return;
        _core.bound_tovan = nullptr;
        _core.bound_pexal = nullptr;
        _core.bound_context = nullptr;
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
        return dictionary.isInitialized() && dictionary.isModified();
    }

    void ZoltaBoundContexts::freezeDictionary()
    {
        velmor::LzwDict& dictionary = _zolta->compressionDictionary();
        if (dictionary.isInitialized())
            dictionary.freeze();
    }

    bool zoltaTautomerSearchSetUp(const ZoltaCore& core)
    {
        return core.molecule_search_type == TAUTOMER;
    }

    int64_t zoltaDefaultCallMemoryBytes()
    {
        return static_cast<int64_t>(ZoltaContext::DEFAULT_MAX_CALL_MEMORY) << 20;
    }
}
