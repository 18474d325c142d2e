// LzwScanner: a read-only Scanner over an LzwDecoder, so that the compact readers read a
// compressed record as if it were plain bytes. Positions are unknown: everything but
// reading fails. The decoder is not owned.
#pragma once

#include "base/scanner.h"

namespace velmor
{
    class LzwDecoder;

    class LzwScanner : public Scanner
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "LZW scanner: ");

        explicit LzwScanner(LzwDecoder& decoder);
        ~LzwScanner() override;

        using Scanner::read;
        void read(int length, void* buffer) override;
        void skip(int n) override;
        bool isEOF() override;
        int lookNext() override;
        void seek(long long pos, int from) override;
        long long length() override;
        long long tell() override;
        unsigned char readByte() override;

    private:
        LzwDecoder& _decoder;
    };
}
