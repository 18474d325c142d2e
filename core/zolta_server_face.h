// What the server module needs of the core, and all it includes of it: the session object
// with its preparation, matching and result accessors (ZoltaCore), the exported C API's
// process-wide functions (version, profiling), the import field-list reader, the contexts
// a server session works in, and the few facts about a set-up search the server asks for.
// The contexts' classes and the toolkit behind them stay inside the core.
#pragma once

#include <cstdint>
#include <memory>

#include "import_field_list.h"
#include "zolta_api.h"
#include "zolta_core.h"

namespace zolta
{
    // The common, molecule and reaction contexts of one server session, created at once
    // and bound to its core; unbound and deleted, molecule and reaction first, by unbind()
    // or at the latest with this object. The core must outlive it.
    class ZoltaBoundContexts
    {
    public:
        explicit ZoltaBoundContexts(ZoltaCore& core);
        ~ZoltaBoundContexts();

        ZoltaBoundContexts(const ZoltaBoundContexts&) = delete;
        ZoltaBoundContexts& operator=(const ZoltaBoundContexts&) = delete;

        void unbind();

        // The session's compression dictionary: started once a first structure was
        // compressed with it or one was loaded; changed when it learned words since it was
        // loaded or last frozen. Freezing keeps it as it is from then on.
        bool dictionaryStarted() const;
        bool dictionaryChanged() const;
        void freezeDictionary();

    private:
        ZoltaCore& _core;
        std::unique_ptr<ZoltaContext> _zolta;
        std::unique_ptr<PexalContext> _pexal;
        std::unique_ptr<TovanContext> _tovan;
    };

    // True when the molecule search set up last on the session is a tautomer search.
    bool zoltaTautomerSearchSetUp(const ZoltaCore& core);

    // The bound on what one call may allocate before any configuration is loaded: the
    // default of max_call_memory, in bytes.
    int64_t zoltaDefaultCallMemoryBytes();
}
