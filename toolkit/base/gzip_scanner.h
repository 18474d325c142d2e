// GZipScanner: a Scanner over the inflated bytes of a gzip stream read strictly forward
// from another scanner (not owned). It cannot seek or tell its length in advance.
#pragma once

#include <memory>

#include "base/array.h"
#include "base/scanner.h"

struct z_stream_s;

namespace velmor
{
    class GZipScanner : public Scanner
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "GZip scanner: ");

        static constexpr int BUFFER_SIZE = 32768;

        explicit GZipScanner(Scanner& source);

        // True when the next two bytes of source are the gzip magic (RFC 1952); the
        // position of source is left where it was.
        static bool startsWithMagic(Scanner& source);
        ~GZipScanner() override;

        using Scanner::read;
        using Scanner::readAll;

        void read(int n, void* dst) override;
        void skip(int n) override;
        bool isEOF() override;
        int lookNext() override; // 0..255, -1 at the end
        void seek(long long pos, int from) override; // not implemented
        long long length() override;                 // not implemented
        long long tell() override;                   // bytes delivered so far
        void readAll(Array<char>& out) override;     // inflates the rest of the stream
        unsigned char readByte() override;
        char readChar() override;

    private:
        bool _inflate(int n, unsigned char* dst);
        int _buffered() const;
        void _endInflation();

        Scanner& _source;
        std::unique_ptr<z_stream_s> _zstream;
        bool _inflating = false; // between inflateInit2 and inflateEnd
        Array<unsigned char> _inBuffer;
        Array<unsigned char> _outBuffer;
        // Output bytes from _outReadPos up to BUFFER_SIZE minus zlib's free count are
        // inflated but not yet delivered.
        int _outReadPos = 0;
        int _inFill = 0;
        long long _delivered = 0;
        bool _endOfStream = false;
    };
}
