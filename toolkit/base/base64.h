// Base64: the standard base64 codec of RFC 4648 (alphabet A-Z a-z 0-9 + /, "=" padding).
// The memory scanner decodes base64 input with it.
#pragma once

#include "base/array.h"
#include "base/exception.h"

namespace velmor
{
    class Base64
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "base64: ");

        // Replaces out with the encoding of size bytes at data (always padded, no line breaks).
        static void encode(const void* data, int size, Array<char>& out);

        // Replaces out with the bytes encoded by the size characters at text. A NUL
        // character ends the input early. The text must be padded to a multiple of four
        // characters; any character outside the alphabet (line breaks and blanks too) and
        // padding anywhere but in the last one or two places are errors.
        static void decode(const char* text, int size, Array<char>& out);
    };
}
