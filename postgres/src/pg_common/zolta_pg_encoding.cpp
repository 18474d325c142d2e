#include "zolta_pg_encoding.h"

#include <cstdio>
#include <cstring>

#include "zolta_pg_server.h"

extern "C"
{
#include "mb/pg_wchar.h"
}

namespace zolta
{
    namespace
    {
        // Length of the valid character at p (at most left bytes), 0 when p holds none.
        int characterLength(int encoding, const char* p, int left)
        {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c != 0 && c < 0x80)
                return 1;
            if (c == 0)
                return 0;
            const int length = pg_encoding_verifymbchar(encoding, p, left);
            return length > 0 ? length : 0;
        }

        // Appends one character or one escaped byte through put(bytes, count); returns the
        // input bytes taken.
        template <typename Put> int appendNext(int encoding, const char* p, int left, Put&& put)
        {
            const int length = characterLength(encoding, p, left);
            if (length > 0)
            {
                put(p, length);
                return length;
            }
            char escaped[5];
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", static_cast<unsigned char>(*p));
            put(escaped, 4);
            return 1;
        }
    }

    bool zoltaPgIsValidText(const char* data, int length)
    {
        if (length <= 0)
            return true;
        return pg_encoding_verifymbstr(GetDatabaseEncoding(), data, length) == length;
    }

    std::string zoltaPgValidText(const char* data, int length)
    {
        if (zoltaPgIsValidText(data, length))
            return std::string(data, length > 0 ? static_cast<size_t>(length) : 0);
        const int encoding = GetDatabaseEncoding();
        std::string out;
        out.reserve(static_cast<size_t>(length) + 16);
        for (int i = 0; i < length;)
            i += appendNext(encoding, data + i, length - i,
                            [&](const char* bytes, int count) { out.append(bytes, static_cast<size_t>(count)); });
        return out;
    }

    char* zoltaPgValidText(const char* text, char* out, int size)
    {
        const int length = static_cast<int>(std::strlen(text));
        const int encoding = GetDatabaseEncoding();
        int used = 0;
        bool full = false;
        for (int i = 0; i < length && !full;)
        {
            int taken = 0;
            char piece[8];
            int pieceLength = 0;
            taken = appendNext(encoding, text + i, length - i, [&](const char* bytes, int count) {
                if (count <= static_cast<int>(sizeof(piece)))
                {
                    std::memcpy(piece, bytes, static_cast<size_t>(count));
                    pieceLength = count;
                }
            });
            if (used + pieceLength >= size)
                full = true;
            else
            {
                std::memcpy(out + used, piece, static_cast<size_t>(pieceLength));
                used += pieceLength;
                i += taken;
            }
        }
        out[used] = 0;
        return out;
    }
}
