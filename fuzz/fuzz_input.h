// Shared by the fuzz targets: the input size cap, so that runs look for bugs rather than
// for the (expected) slowness of very large inputs, one guarded read of the input, and the
// read-back of our own output that the round-trip targets abort on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "base/string_output.h"

namespace zolta_fuzz
{
    constexpr size_t MAX_INPUT_SIZE = 64 * 1024;

    // A message of a container or a number parser, in the system's words before any quoted
    // input (a value or an element name may spell anything): a reader that lets one out
    // did not check its input. Some messages quote a value unquoted ("Unknown attachment
    // point type %s"), so a text that the input itself holds is no proof either.
    inline bool internalMessage(const std::string& message, const std::string& input = std::string())
    {
        const std::string own = message.substr(0, message.find_first_of("'\"="));
        for (const char* internal : {"internal error", "invalid index", "invalid unordered_map", "invalid sto",
                                     "argument out of range", "ptr reusable pool", "Unknown exception"})
            if (own.find(internal) != std::string::npos && input.find(internal) == std::string::npos)
                return true;
        return false;
    }

    inline bool tooLarge(size_t size)
    {
        return size > MAX_INPUT_SIZE;
    }

    // The input read by a fresh Loader into a fresh Target through load. A clean toolkit
    // error is an answer; anything else (a sanitizer report, another exception) is a finding.
    template <typename Loader, typename Target>
    void readInto(const uint8_t* data, size_t size, void (Loader::*load)(Target&))
    {
        try
        {
            velmor::BufferScanner scanner(data, static_cast<int>(size));
            Loader loader(scanner);
            Target target;
            (loader.*load)(target);
        }
        catch (velmor::Exception&)
        {
        }
    }

    // Text that write puts out into a string; false when our own writer refuses the input.
    template <typename Write>
    bool written(std::string& text, Write write)
    {
        try
        {
            velmor::StringOutput out(text);
            write(out);
            return true;
        }
        catch (velmor::Exception&)
        {
            return false;
        }
    }

    [[noreturn]] inline void unreadable(const char* writer, const std::string& text, const velmor::Exception& e)
    {
        std::fprintf(stderr, "round trip: our own %s is not readable: %s\n---- written text ----\n%s\n----\n",
                     writer, e.message(), text.c_str());
        std::abort();
    }

    // Our own text read back by a fresh Loader into a fresh Target through load; any error
    // is a finding.
    template <typename Loader, typename Target>
    void readBack(const char* writer, const std::string& text, void (Loader::*load)(Target&))
    {
        try
        {
            velmor::BufferScanner scanner(text.data(), static_cast<int>(text.size()));
            Loader loader(scanner);
            Target target;
            (loader.*load)(target);
        }
        catch (velmor::Exception& e)
        {
            unreadable(writer, text, e);
        }
    }
}
