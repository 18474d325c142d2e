// ZoltaPgText: one server text value on the cartridge's side: an argument's private
// detoasted copy, a value read from a cursor, or a result being built for the server.
// Gives the bytes with their count, or a zero-terminated copy for string functions.
#pragma once

#include <cstdint>
#include <string>

#include "base/array.h"
#include "base/exception.h"

struct varlena;

namespace zolta
{
    class ZoltaPgText
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "zolta postgres text: ");

        ZoltaPgText() = default;
        // A datum of 0 stands for SQL NULL: the object then holds nothing.
        explicit ZoltaPgText(uintptr_t datum);
        ~ZoltaPgText();

        ZoltaPgText(const ZoltaPgText&) = delete;
        ZoltaPgText& operator=(const ZoltaPgText&) = delete;

        void init(uintptr_t datum);
        void initFromArray(const velmor::Array<char>& bytes);
        void initFromBuffer(const char* data, int length);
        void initFromString(const char* string);
        // A text the module hands to the server (a result, a value it stores): bytes that
        // are not valid in the database encoding are escaped (zolta_pg_encoding.h).
        void initFromOutputText(const char* data, int length);

        // The bytes without a terminating zero; null and 0 when nothing is held.
        const char* getText(int& size) const;
        // A zero-terminated copy, built once and cached; null when nothing is held.
        const char* getString();
        // The held text as a datum, still owned by this object; 0 when nothing is held.
        uintptr_t datum() const
        {
            return reinterpret_cast<uintptr_t>(_text);
        }
        // Hands the server text to the caller (an SQL function's result datum).
        varlena* release();
        // Never throws: a failure to free becomes a WARNING.
        void clear();

    private:
        varlena* _text = nullptr;
        velmor::Array<char> _string;
    };

    // The DETAIL line that quotes the start of a text or bytea datum (zoltaPgValueDetail);
    // empty for SQL NULL.
    std::string zoltaPgDescribeDatum(const char* what, uintptr_t datum);
}
