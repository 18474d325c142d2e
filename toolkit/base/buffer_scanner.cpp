/*
 * Serves bytes from memory through one int offset that reads, skips and seeks move. The
 * constructors meet in _init(), which points _data at the caller's bytes or at the decoded copy in
 * _decoded. Bytes used undecoded must therefore outlive the scanner. A size of -1 switches the end
 * checks off.
 */
#include "base/buffer_scanner.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "base/base64.h"

namespace velmor
{
    BufferScanner::BufferScanner(const Array<char>& buf, bool base64) : _base64(base64)
    {
        _init(buf.ptr(), buf.size());
    }

    BufferScanner::BufferScanner(const char* data, int size, bool base64) : _base64(base64)
    {
        _init(data, size);
    }

    BufferScanner::BufferScanner(const unsigned char* data, int size, bool base64) : _base64(base64)
    {
        _init(reinterpret_cast<const char*>(data), size);
    }

    BufferScanner::BufferScanner(const char* str, bool base64) : _base64(base64)
    {
        if (str == nullptr)
            throw Error("null input");
        const size_t length = std::strlen(str);
        // Checked before the cast, which would otherwise cut a longer length down to a wrong int.
        if (length > static_cast<size_t>(INT_MAX))
            throw Error("incorrect parameters in BufferScanner constructor");
        _init(str, static_cast<int>(length));
    }

    // Reads _base64, so the constructors must have set it before the call.
    void BufferScanner::_init(const char* data, int size)
    {
        // Base64 decoding needs to know where the text ends.
        if (size < -1 || (size > 0 && data == nullptr) || (_base64 && size == -1))
            throw Error("incorrect parameters in BufferScanner constructor");
        _offset = 0;
        if (_base64)
        {
            // From here on size, offset and seeks count decoded bytes, not base64 characters.
            Base64::decode(data, size, _decoded);
            _data = _decoded.ptr();
            _size = _decoded.size();
        }
        else
        {
            _data = data;
            _size = size;
        }
    }

    void BufferScanner::read(int n, void* dst)
    {
        // The sum is formed in 64 bits so that a large n cannot overflow past the check. A failed
        // read leaves the offset where it was.
        if (n < 0 || (_size != -1 && static_cast<long long>(_offset) + n > _size))
            throw Error("BufferScanner::read() error");
        // Reading nothing touches neither pointer, so both may be null then.
        if (n > 0)
            std::memcpy(dst, _data + _offset, static_cast<size_t>(n));
        _offset += n;
    }

    char BufferScanner::readChar()
    {
        if (_size != -1 && _offset >= _size)
            throw Error("BufferScanner::read() error");
        return _data[_offset++];
    }

    unsigned char BufferScanner::readByte()
    {
        if (_size != -1 && _offset >= _size)
            throw Error("readByte(): end of buffer");
        return static_cast<unsigned char>(_data[_offset++]);
    }

    void BufferScanner::skip(int n)
    {
        if (n < 0)
            throw Error("skip(): negative count %d", n);
        // Added in 64 bits and capped at INT_MAX, because the offset itself is an int.
        const long long moved = static_cast<long long>(_offset) + n;
        _offset = moved > INT_MAX ? INT_MAX : static_cast<int>(moved);
        // The offset stays moved, so the scanner then reports its end.
        if (_size != -1 && _offset > _size)
            throw Error("skip() passes after end of buffer");
    }

    bool BufferScanner::isEOF()
    {
        if (_size == -1)
            throw Error("isEOF() called to unlimited buffer");
        return _offset >= _size;
    }

    int BufferScanner::lookNext()
    {
        // 0..255 like the other sources: a byte 0xFF must never read as the end.
        if (_size == -1 || _offset < _size)
            return static_cast<unsigned char>(_data[_offset]);
        return -1;
    }

    // With size 10 and offset 4, seek(3, SEEK_CUR) goes to 7 and seek(-5, SEEK_CUR) is refused. A
    // from value other than SEEK_SET and SEEK_CUR is taken as SEEK_END.
    void BufferScanner::seek(long long pos, int from)
    {
        // Offsets are ints: a position this far out is rejected below without overflowing.
        if (pos > INT_MAX || pos < -static_cast<long long>(INT_MAX))
            pos = pos > 0 ? static_cast<long long>(INT_MAX) + 1 : -static_cast<long long>(INT_MAX) - 1;
        long long target;
        if (from == SEEK_SET)
            target = pos;
        else if (from == SEEK_CUR)
            target = _offset + pos;
        else
        {
            if (_size == -1)
                throw Error("can not seek from end: buffer is unlimited");
            // Counts back from the end: seek(2, SEEK_END) stands two bytes before it.
            target = _size - pos;
        }
        // A target equal to the size is allowed and means the end. The check comes before the
        // assignment, so a refused seek keeps the old position.
        if (target < 0 || target > INT_MAX || (_size != -1 && target > _size))
            throw Error("size = %d, offset = %lld after seek()", _size, target);
        _offset = static_cast<int>(target);
    }

    long long BufferScanner::length()
    {
        // Gives -1 for an unlimited buffer.
        return _size;
    }

    long long BufferScanner::tell()
    {
        return _offset;
    }

    // Offers the unread bytes as one block without moving the offset. The offset may stand beyond
    // the size after a failed skip(), so the test for the end is >= and not ==.
    const char* BufferScanner::_window(int& available)
    {
        // An unlimited buffer has no known end to stop a scan at.
        if (_size == -1 || _offset >= _size)
        {
            available = 0;
            return nullptr;
        }
        available = _size - _offset;
        return _data + _offset;
    }

    const char* BufferScanner::curptr()
    {
        // Makes no check: at the end it points just past the last byte.
        return _data + _offset;
    }
}
