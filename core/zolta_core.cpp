/*
 * Sets up, resets and ends a session, guards access to its bound contexts and reads the name out
 * of a structure text. The contexts are borrowed: the accessors throw until they are bound, and a
 * session reset clears the options but only drops the pointers. Ending a session stops indexing
 * first and then closes the import readers.
 */
#include "zolta_core.h"

#include <cctype>
#include <cstring>

#include "base/buffer_scanner.h"
#include "base/string_pool.h"
#include "core_startup.h"
#include "formats/rdf_loader.h"
#include "formats/sdf_loader.h"
#include "indexing_dispatcher.h"
#include "pexal_index.h"
#include "tovan_index.h"
#include "zolta_context.h"
#include "zolta_error.h"

using namespace velmor;

namespace zolta
{
    ZoltaCore::ZoltaCore()
    {
        startCore();
        error.readString("", true);
        warning.readString("", true);
    }

    ZoltaCore::~ZoltaCore()
    {
        resetIndexing();
        // The readers read the import file: they go before it.
        importCloseAll();
        import_column_names.reset();
        import_property_names.reset();
    }

    ZoltaContext& ZoltaCore::context()
    {
        if (bound_context == nullptr)
            throw ZoltaError("context not set");
        return *bound_context;
    }

    PexalContext& ZoltaCore::pexalContext()
    {
        // A matcher context points at its options context, so either one missing counts as
        // unbound.
        if (bound_context == nullptr || bound_pexal == nullptr)
            throw ZoltaError("context not set");
        return *bound_pexal;
    }

    TovanContext& ZoltaCore::tovanContext()
    {
        if (bound_context == nullptr || bound_tovan == nullptr)
            throw ZoltaError("context not set");
        return *bound_tovan;
    }

    void ZoltaCore::pexalCheckContext()
    {
        if (bound_context == nullptr || bound_pexal == nullptr)
            throw ZoltaError("context not set");
        // Checking here names the missing option before any structure is read, instead of leaving
        // it to get() in the loader setup.
        if (!bound_context->treat_x_as_pseudoatom.hasValue())
            throw ZoltaError("treat_x_as_pseudoatom option not set");
        if (!bound_context->ignore_closing_bond_direction_mismatch.hasValue())
            throw ZoltaError("ignore_closing_bond_direction_mismatch option not set");
    }

    void ZoltaCore::resetSession()
    {
        // Must come before the pointers are cleared. The context lives on with its owner, so
        // anything else bound to it sees the reset too.
        if (bound_context != nullptr)
            bound_context->reset();
        molecule_search_type = 0;
        bound_context = nullptr;
        bound_pexal = nullptr;
        bound_tovan = nullptr;
        error_handler = nullptr;
        error_handler_context = nullptr;
        skip_fingerprint = false;
        smiles_source = nullptr;
        warning.readString("", true);
        error.readString("", true);
    }

    void ZoltaCore::resetIndexing()
    {
        if (indexing_dispatcher)
        {
            // Moved out so the member is already empty while finish() runs, and the dispatcher is
            // destroyed at the end of this block even if finish() throws. It has to end before the
            // record text below goes, since the parallel preparation reads it.
            std::unique_ptr<IndexingDispatcher> dispatcher = std::move(indexing_dispatcher);
            // A failure still held belongs to a run that has already reported its end.
            try
            {
                dispatcher->finish();
            }
            catch (...)
            {
            }
        }
        reaction_preparer.reset();
        molecule_preparer.reset();
        // Plain pointers to records owned elsewhere, cleared so that they do not outlive them.
        current_molecule_record = nullptr;
        current_reaction_record = nullptr;
        record_id = -1;
        record_text.reset();
    }

    int ZoltaCore::getTimeout() const
    {
        // Does not throw when unbound, unlike context(): no context or a timeout of -5 gives 0,
        // and 60000 gives 60000.
        if (bound_context == nullptr || bound_context->timeout <= 0)
            return 0;
        return bound_context->timeout;
    }

    const char* ZoltaCore::getNameCore(const char* buffer, int length)
    {
        BufferScanner scanner(buffer, length);
        result.clear();

        if (scanner.isEOF())
        {
        }
        else if (Scanner::isSingleLine(scanner))
        {
            Array<char> line;
            scanner.readLine(line, true);
            const char* text = line.ptr();
            // For "CCO |x| ethanol" the scan starts after the second bar, stops at once on the
            // space and yields "ethanol". A lone bar changes nothing.
            const char* start = text;
            // An extension block between bars may follow the SMILES: the name comes after it.
            if (const char* bar = std::strchr(text, '|'))
            {
                if (const char* closing = std::strchr(bar + 1, '|'))
                    start = closing + 1;
            }
            // Skips one word and the whitespace after it, then keeps the rest of the line: "CCO
            // ethyl alcohol" gives "ethyl alcohol", and "CCO" alone an empty name. The casts
            // matter because isspace is undefined for negative char values.
            const char* p = start;
            while (*p != 0 && !std::isspace(static_cast<unsigned char>(*p)))
                p++;
            if (*p != 0)
                p++;
            while (*p != 0 && std::isspace(static_cast<unsigned char>(*p)))
                p++;
            result.appendString(p, false);
        }
        else if (!scanner.isEOF())
        {
            scanner.readLine(result, false);
            // The size test makes sure four bytes are there to compare, as this line carries no
            // NUL yet. A Rxnfile opens with $RXN and has its name on the next line.
            if (result.size() > 3 && std::strncmp(result.ptr(), "$RXN", 4) == 0)
            {
                result.clear();
                if (!scanner.isEOF())
                    scanner.readLine(result, false);
            }
        }
        result.push(0);
        return result.ptr();
    }
}
