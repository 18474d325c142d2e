// BufferScanner: a Scanner over bytes in memory (a string, an Array<char> or a byte range),
// optionally base64-decoded first. The caller's bytes are never copied nor owned; only the
// decoded bytes of a base64 input belong to the scanner.
#pragma once

#include "base/array.h"
#include "base/scanner.h"

namespace velmor
{
    class BufferScanner : public Scanner
    {
    public:
        explicit BufferScanner(const Array<char>& buf, bool base64 = false);
        // size -1 means unlimited: no end is known and none is checked, so the caller
        // guarantees that every byte read exists.
        BufferScanner(const char* data, int size, bool base64 = false);
        BufferScanner(const unsigned char* data, int size, bool base64 = false);
        // A NUL-terminated text.
        explicit BufferScanner(const char* str, bool base64 = false);

        using Scanner::read;
        using Scanner::readAll;

        void read(int n, void* dst) override;
        void skip(int n) override;
        bool isEOF() override;
        int lookNext() override; // 0..255, -1 at the end
        // SEEK_END counts back from the end: seek(2, SEEK_END) stands two bytes before it.
        void seek(long long pos, int from) override;
        long long length() override;
        long long tell() override;
        unsigned char readByte() override;
        char readChar() override;

        const char* curptr();

    protected:
        const char* _window(int& available) override;

    private:
        void _init(const char* data, int size);

        const char* _data = nullptr;
        int _size = 0;
        int _offset = 0;
        bool _base64 = false;
        Array<char> _decoded;
    };
}
