/*
 * Reads a file through a cache that is refilled when its bytes are used up. The stream itself
 * stands at the end of the cached bytes, ahead of the scanner's own position by the unread part,
 * and tell, skip and seek correct for that difference. Large reads empty the cache and then go
 * straight to the stream.
 */
#include "base/file_scanner.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>

namespace velmor
{
    namespace
    {
        // 64-bit file positions.
        inline int _seek64(FILE* file, long long pos, int from)
        {
#ifdef _WIN32
            // Plain fseek takes a long, which has 32 bits on Windows.
            return _fseeki64(file, pos, from);
#else
            return fseeko(file, static_cast<off_t>(pos), from);
#endif
        }

        inline long long _tell64(FILE* file)
        {
#ifdef _WIN32
            return _ftelli64(file);
#else
            return static_cast<long long>(ftello(file));
#endif
        }
    }

    FileScanner::FileScanner(const char* format, ...)
    {
        char name[MAX_NAME_LENGTH + 1];
        va_list args;
        va_start(args, format);
        vsnprintf(name, sizeof(name), format, args);
        va_end(args);
        _open(ENCODING_ASCII, name);
    }

    FileScanner::FileScanner(Encoding enc, const char* name)
    {
        if (name == nullptr)
            throw Error("null filename");
        _open(enc, name);
    }

    FileScanner::~FileScanner()
    {
        if (_file != nullptr)
            std::fclose(_file);
    }

    void FileScanner::_open(Encoding enc, const char* name)
    {
        _file = openFileEncoded(enc, name, "rb");
        if (_file == nullptr)
            throw Error("can't open file %s. Error: %s", name, std::strerror(errno));
        // The length is measured once, here; later growth of the file does not change what
        // length() and isEOF() use.
        _seek64(_file, 0, SEEK_END);
        _fileLength = _tell64(_file);
        _seek64(_file, 0, SEEK_SET);
        _invalidateCache();
    }

    void FileScanner::_invalidateCache()
    {
        // Drops unread bytes without moving the stream, so the caller must reposition the stream
        // itself.
        _cachePos = 0;
        _cacheFill = 0;
    }

    void FileScanner::_refill()
    {
        // Call this only when the cache is used up, since unread bytes would be overwritten. A
        // fill of 0 means nothing more could be read.
        _cachePos = 0;
        _cacheFill = static_cast<int>(std::fread(_cache, 1, CACHE_SIZE, _file));
    }

    int FileScanner::lookNext()
    {
        if (_cachePos >= _cacheFill)
        {
            _refill();
            if (_cacheFill == 0)
                return -1;
        }
        // The cache holds unsigned bytes, so a 0xFF byte comes back as 255 and stays distinct from
        // the -1 for the end.
        return _cache[_cachePos];
    }

    char FileScanner::readChar()
    {
        if (_cachePos >= _cacheFill)
        {
            _refill();
            if (_cacheFill == 0)
                throw Error("readChar() passes after end of file");
        }
        return static_cast<char>(_cache[_cachePos++]);
    }

    void FileScanner::read(int n, void* dst)
    {
        if (n < 0)
            throw Error("FileScanner::read() error");
        unsigned char* out = static_cast<unsigned char*>(dst);
        // Cached bytes come first in the file, so they go out first. With 10 cached and n = 50, 10
        // are copied here and 40 are read directly below.
        const int cached = std::min(n, _cacheFill - _cachePos);
        if (cached > 0)
        {
            std::memcpy(out, _cache + _cachePos, static_cast<size_t>(cached));
            _cachePos += cached;
            out += cached;
            n -= cached;
        }
        if (n > 0 && std::fread(out, 1, static_cast<size_t>(n), _file) != static_cast<size_t>(n))
            throw Error("FileScanner::read() error");
    }

    void FileScanner::skip(int n)
    {
        if (n < 0)
            throw Error("skip(): negative count %d", n);
        if (_cachePos >= _cacheFill)
            _refill();
        // Widened to long long because _cachePos + n could overflow an int.
        if (static_cast<long long>(_cachePos) + n <= _cacheFill)
        {
            _cachePos += n;
            return;
        }
        // The stream is already at the end of the cache, so only the excess is skipped: position
        // 1000 of 1024 and n = 100 leave 76.
        const long long forward = static_cast<long long>(_cachePos) + n - _cacheFill;
        _invalidateCache();
        // Seeking past the end of a file succeeds, so the new position is also compared with the
        // length.
        if (_seek64(_file, forward, SEEK_CUR) != 0 || _tell64(_file) > _fileLength)
        {
            // Stand at the end, so that the scanner reports it instead of a position that
            // no byte can be read from.
            _seek64(_file, 0, SEEK_END);
            throw Error("skip() passes after end of file");
        }
    }

    long long FileScanner::tell()
    {
        if (_cachePos >= _cacheFill)
            _refill();
        // With 1024 bytes cached from the file's start and 10 consumed, this is 1024 - 1024 + 10 =
        // 10.
        return _tell64(_file) - _cacheFill + _cachePos;
    }

    bool FileScanner::isEOF()
    {
        if (_file == nullptr)
            return true;
        if (_cachePos < _cacheFill)
            return false;
        return tell() == _fileLength;
    }

    void FileScanner::seek(long long pos, int from)
    {
        const long long before = tell();
        // The adjustment below subtracts up to CACHE_SIZE, which would overflow for a pos near
        // LLONG_MIN.
        if (from == SEEK_CUR && pos < LLONG_MIN + CACHE_SIZE)
            pos = LLONG_MIN + CACHE_SIZE; // no file position is that far back anyway
        // Makes the offset relative to the stream: with 1024 cached and 10 consumed, an offset of
        // 5 becomes 5 - 1014 = -1009, which leads from 1024 to 15.
        if (from == SEEK_CUR)
            pos += _cachePos - _cacheFill;
        _invalidateCache();
        // A failed seek leaves the scanner where it was rather than behind its cache.
        if (_seek64(_file, pos, from) != 0)
            _seek64(_file, before, SEEK_SET);
    }

    long long FileScanner::length()
    {
        return _fileLength;
    }
}
