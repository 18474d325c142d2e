// The boundary of a structure reader: the failures that a read of bad input may still end
// in after the reader's own checks (a container's index error, a standard library
// conversion or keyed lookup, a value error of a class the reader builds) are told as the
// reader's own error with the same text, so that every caller that takes the reader's
// errors for "this input cannot be read" sees each failure of a bad input as one. Out of
// memory stays what it is.
#pragma once

#include <stdexcept>

#include "base/container_errors.h"
#include "base/exception.h"

namespace velmor
{
    // Runs read; a container error or a standard library logic or runtime error becomes
    // ReaderError with the failure's text. Every other failure passes unchanged, an unset
    // option (NullableError) among them: that is the caller's fault, not the input's.
    template <typename ReaderError, typename Read> auto withContainerFailuresAs(Read&& read) -> decltype(read())
    {
        try
        {
            return read();
        }
        catch (const ArrayError& e)
        {
            throw ReaderError("%s", e.message());
        }
        catch (const CyclicArrayError& e)
        {
            throw ReaderError("%s", e.message());
        }
        catch (const QueueError& e)
        {
            throw ReaderError("%s", e.message());
        }
        catch (const PtrArrayError& e)
        {
            throw ReaderError("%s", e.message());
        }
        catch (const PoolError& e)
        {
            throw ReaderError("%s", e.message());
        }
        catch (const PtrReusablePoolError& e)
        {
            throw ReaderError("%s", e.message());
        }
        catch (const std::logic_error& e)
        {
            throw ReaderError("%s", e.what());
        }
        catch (const std::runtime_error& e)
        {
            throw ReaderError("%s", e.what());
        }
    }

    // Runs read; every toolkit error but ReaderError itself, and a standard library logic
    // or runtime error, becomes ReaderError with the failure's text.
    template <typename ReaderError, typename Read> auto withAllFailuresAs(Read&& read) -> decltype(read())
    {
        try
        {
            return read();
        }
        catch (const ReaderError&)
        {
            throw;
        }
        catch (const Exception& e)
        {
            throw ReaderError("%s", e.message());
        }
        catch (const std::logic_error& e)
        {
            throw ReaderError("%s", e.what());
        }
        catch (const std::runtime_error& e)
        {
            throw ReaderError("%s", e.what());
        }
    }
}
