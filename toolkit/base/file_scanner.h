// FileScanner: a Scanner over a file, read through a small cache so that the byte-at-a-time
// readers of Scanner stay cheap. Owns the file handle from construction to destruction.
#pragma once

#include <cstdio>

#include "base/encoding.h"
#include "base/scanner.h"

namespace velmor
{
    class FileScanner : public Scanner
    {
    public:
        static constexpr int CACHE_SIZE = 1024;
        static constexpr int MAX_NAME_LENGTH = 1023;

        // The name is formatted printf-style (and cut to 1023 characters), then opened as
        // ENCODING_ASCII. A name that is already made must be passed as ("%s", name).
        explicit FileScanner(const char* format, ...) VELMOR_PRINTF(2, 3);
        // The name is used verbatim, never as a format.
        FileScanner(Encoding enc, const char* name);
        ~FileScanner() override;

        using Scanner::read;
        using Scanner::readAll;

        void read(int n, void* dst) override;
        void skip(int n) override;
        bool isEOF() override;
        int lookNext() override;
        void seek(long long pos, int from) override;
        long long length() override;
        long long tell() override;
        char readChar() override;

    private:
        void _open(Encoding enc, const char* name);
        void _refill();
        void _invalidateCache();

        FILE* _file = nullptr;
        long long _fileLength = 0;
        unsigned char _cache[CACHE_SIZE];
        // Cache bytes from _cachePos up to _cacheFill are read ahead but not yet consumed.
        int _cachePos = 0;
        int _cacheFill = 0;
    };
}
