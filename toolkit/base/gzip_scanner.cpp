/*
 * Inflates a gzip stream taken from another scanner and offers the result as a forward-only
 * scanner. Compressed bytes are collected in _inBuffer, _inflate turns them into blocks in
 * _outBuffer, and the reading methods use up that block before asking for the next. _outReadPos
 * marks the next unread byte of the block, while _delivered counts the bytes handed out in total.
 * The source is held by reference and has to outlive this object.
 */
#include "base/gzip_scanner.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace velmor
{
    bool GZipScanner::startsWithMagic(Scanner& source)
    {
        // Reading moves the source, so its position is saved and restored; the source must
        // therefore support seek.
        const long long pos = source.tell();
        unsigned char magic[2];
        source.read(2, magic);
        source.seek(pos, SEEK_SET);
        return magic[0] == 0x1F && magic[1] == 0x8B;
    }

    GZipScanner::GZipScanner(Scanner& source) : _source(source), _zstream(new z_stream_s())
    {
        // Z_NULL selects zlib's default allocation functions; these fields and next_in have to be
        // set before inflateInit2.
        _zstream->zalloc = Z_NULL;
        _zstream->zfree = Z_NULL;
        _zstream->opaque = Z_NULL;
        _zstream->next_in = Z_NULL;
        _zstream->avail_in = 0;
        // Window bits 15 + 16: a gzip wrapper is required.
        const int rc = inflateInit2(_zstream.get(), 31);
        if (rc == Z_VERSION_ERROR)
            throw Error("zlib version incompatible");
        if (rc == Z_MEM_ERROR)
            throw Error("not enough memory for zlib");
        if (rc != Z_OK)
            throw Error("unknown zlib error code: %d", rc);
        // From here on inflateEnd is owed; _endInflation uses this flag to call it just once.
        _inflating = true;
        _inBuffer.resize(BUFFER_SIZE);
        _outBuffer.resize(BUFFER_SIZE);
        _zstream->next_out = _outBuffer.ptr();
        // A wholly free output buffer is how _buffered() sees that nothing has been inflated yet.
        _zstream->avail_out = BUFFER_SIZE;
    }

    GZipScanner::~GZipScanner()
    {
        _endInflation();
    }

    void GZipScanner::_endInflation()
    {
        if (_inflating)
        {
            inflateEnd(_zstream.get());
            _inflating = false;
        }
    }

    int GZipScanner::_buffered() const
    {
        // Bytes produced in the current block less those already read: 300 produced and 100 read
        // leave 200.
        return BUFFER_SIZE - static_cast<int>(_zstream->avail_out) - _outReadPos;
    }

    // Inflates until n bytes were produced. With dst they are delivered there; without it
    // they stay buffered. False when the stream ended first.
    bool GZipScanner::_inflate(int n, unsigned char* dst)
    {
        // Must be entered with nothing buffered, because each round starts the output block
        // afresh. For the same reason calls without dst ask for a single byte: a larger n could
        // need a second round, which would overwrite the first.
        z_stream_s& zs = *_zstream;
        while (n > 0)
        {
            if (_endOfStream)
                return false;
            // New input is fetched only after zlib has consumed the old, since next_in points into
            // the same buffer. A source that ends here, before zlib reported the end of the
            // stream, is an error.
            if (zs.avail_in == 0)
            {
                _inFill = 0;
                if (_source.isEOF())
                    throw Error("end of file in source stream");
                unsigned char* in = _inBuffer.ptr();
                while (_inFill < BUFFER_SIZE && !_source.isEOF())
                    in[_inFill++] = static_cast<unsigned char>(_source.readChar());
                zs.next_in = in;
                zs.avail_in = static_cast<uInt>(_inFill);
            }
            // Everything inflated before was delivered by the time we get here.
            zs.next_out = _outBuffer.ptr();
            zs.avail_out = BUFFER_SIZE;
            _outReadPos = 0;

            const int rc = inflate(&zs, Z_NO_FLUSH);
            switch (rc)
            {
            case Z_OK:
            case Z_STREAM_END:
                break;
            case Z_STREAM_ERROR:
                throw Error("inconsistent stream structure");
            case Z_NEED_DICT:
                _endInflation();
                throw Error("need a dictionary");
            case Z_MEM_ERROR:
                _endInflation();
                throw Error("not enough memory");
            case Z_DATA_ERROR:
                _endInflation();
                throw Error("corrupted input data");
            case Z_BUF_ERROR:
                throw Error("Z_BUF_ERROR (workaround not implemented)");
            default:
                throw Error("unknown zlib error code: %d", rc);
            }

            // May be 0 after Z_OK, for instance when the input so far held just header bytes; n
            // then stays unchanged and the loop goes on. It may also exceed n: with n = 10 and 300
            // produced, 10 are copied and 290 stay buffered for later reads.
            const int produced = BUFFER_SIZE - static_cast<int>(zs.avail_out);
            const int k = std::min(produced, n);
            if (dst != nullptr)
            {
                std::memcpy(dst, _outBuffer.ptr(), static_cast<size_t>(k));
                _outReadPos += k;
                _delivered += k;
                dst += k;
            }
            n -= k;
            // Set after the copy, so the last block is still handed out. If n is not yet 0, the
            // next round returns false.
            if (rc == Z_STREAM_END)
                _endOfStream = true;
        }
        return true;
    }

    void GZipScanner::read(int n, void* dst)
    {
        if (dst == nullptr)
            throw Error("zero pointer given");
        if (n <= 0)
            return;
        unsigned char* out = static_cast<unsigned char*>(dst);
        // Buffered bytes precede anything still compressed, and taking them first also leaves the
        // buffer empty, as _inflate requires.
        const int cached = std::min(n, _buffered());
        if (cached > 0)
        {
            std::memcpy(out, _outBuffer.ptr() + _outReadPos, static_cast<size_t>(cached));
            _outReadPos += cached;
            _delivered += cached;
            out += cached;
            n -= cached;
        }
        // _inflate advances _delivered for the bytes it copies, so they are not counted again
        // here.
        if (n > 0 && !_inflate(n, out))
            throw Error("end of compressed data");
    }

    unsigned char GZipScanner::readByte()
    {
        // Short cut for byte-wise reading; read() is entered only when a new block is needed.
        if (_buffered() > 0)
        {
            _delivered++;
            return _outBuffer.ptr()[_outReadPos++];
        }
        unsigned char b;
        read(1, &b);
        return b;
    }

    char GZipScanner::readChar()
    {
        if (_buffered() > 0)
        {
            _delivered++;
            return static_cast<char>(_outBuffer.ptr()[_outReadPos++]);
        }
        char c;
        read(1, &c);
        return c;
    }

    void GZipScanner::skip(int n)
    {
        unsigned char discard[1024];
        while (n > 0)
        {
            // Skipped data still has to be inflated, so it is read in pieces and thrown away: 2500
            // bytes go as 1024, 1024 and 452. Skipping past the end throws from read().
            const int chunk = std::min(n, static_cast<int>(sizeof(discard)));
            read(chunk, discard);
            n -= chunk;
        }
    }

    int GZipScanner::lookNext()
    {
        if (_buffered() > 0)
            return _outBuffer.ptr()[_outReadPos];
        if (_endOfStream)
            return -1;
        // The result can be ignored because the buffer and _endOfStream show the outcome. Neither
        // _outReadPos nor _delivered moves, so the byte is still there for the next read.
        _inflate(1, nullptr);
        if (_buffered() > 0)
            return _outBuffer.ptr()[_outReadPos];
        if (_endOfStream)
            return -1;
        throw Error("internal");
    }

    bool GZipScanner::isEOF()
    {
        // The end becomes known only by inflating further, so this call may read from the source
        // and may throw on bad data.
        if (_buffered() == 0 && !_endOfStream)
            _inflate(1, nullptr);
        // Both tests are needed: _endOfStream can be set while the last block still has unread
        // bytes.
        return _endOfStream && _buffered() == 0;
    }

    void GZipScanner::seek(long long, int)
    {
        throw Error("not implemented");
    }

    long long GZipScanner::length()
    {
        throw Error("not implemented");
    }

    long long GZipScanner::tell()
    {
        // Counts inflated bytes handed out, not the position in the compressed source.
        return _delivered;
    }

    void GZipScanner::readAll(Array<char>& out)
    {
        // A gzip stream has no length before it is inflated: take whole output blocks.
        out.clear();
        // isEOF() also loads the next block, so inside the loop at least one byte is buffered and
        // each round makes progress. After earlier reads, out receives just the remainder.
        while (!isEOF())
        {
            const int chunk = _buffered();
            const int at = out.size();
            out.resize(at + chunk);
            std::memcpy(out.ptr() + at, _outBuffer.ptr() + _outReadPos, static_cast<size_t>(chunk));
            _outReadPos += chunk;
            _delivered += chunk;
        }
    }
}
