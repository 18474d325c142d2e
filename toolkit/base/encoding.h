// Encoding and openFileEncoded: how a file name is handed to the platform's open. Shared
// by the file scanner and the file output so that both accept UTF-8 names the same way.
#pragma once

#include <cstdio>

namespace velmor
{
    enum Encoding
    {
        ENCODING_ASCII = 1, // the name's bytes go to the runtime library's open unchanged
        ENCODING_UTF8 = 2   // the name is UTF-8
    };

    // Opens path with the given fopen mode; null when the file cannot be opened (errno set).
    // With ENCODING_UTF8 the wide-character open is tried first where the platform has
    // one; every other case, and a failed wide open, falls back to the narrow open.
    FILE* openFileEncoded(Encoding enc, const char* path, const char* mode);
}
