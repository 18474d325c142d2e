/*
 * Checks and rewrites raw bytes so that they can leave the module as text in the database
 * encoding. characterLength judges one character at a time, and appendNext either passes it on or
 * writes one byte as an escape; the quoting, valid-text and message functions are loops around
 * appendNext. zoltaPgTextHead only cuts at a character boundary and leaves bad bytes as they are.
 * The functions that quote, cut or report replace SQL_ASCII by UTF-8 for the check, while the two
 * for text results keep the database encoding itself.
 */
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
            // The cast matters where char is signed: a byte such as 0xC3 would be negative there
            // and pass as ASCII.
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c != 0 && c < 0x80)
                return 1;
            // A zero byte would end the text early for the server, so it counts as invalid in
            // every encoding.
            if (c == 0)
                return 0;
            // The server's check gives a negative result for an invalid or truncated character;
            // both become 0 here.
            const int length = pg_encoding_verifymbchar(encoding, p, left);
            return length > 0 ? length : 0;
        }

        bool isControl(unsigned char c)
        {
            return c < 0x20 || c == 0x7F;
        }

        // Appends one character or one escaped byte through put(bytes, count); returns the
        // input bytes taken. With escapeControls, control characters are escaped too.
        template <typename Put>
        int appendNext(int encoding, const char* p, int left, Put&& put, bool escapeControls = false)
        {
            // Needs at least one byte at p. A control character gets length 0 and so takes the
            // same escape path as an invalid byte.
            const int length =
                escapeControls && isControl(static_cast<unsigned char>(*p)) ? 0 : characterLength(encoding, p, left);
            if (length > 0)
            {
                put(p, length);
                return length;
            }
            // Four characters and the closing zero: byte 0x0A becomes \x0A. Only one byte is
            // consumed, so the next call can pick up a valid character right behind a bad one.
            char escaped[5];
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", static_cast<unsigned char>(*p));
            put(escaped, 4);
            return 1;
        }
    }

    std::string zoltaPgValueDetail(const char* what, const char* data, int length, bool plural)
    {
        // Enough to recognise a value by, short enough for one line.
        constexpr int QUOTED_BYTES = 60;
        if (data == nullptr)
            length = 0;
        const int database = GetDatabaseEncoding();
        // SQL_ASCII would let any non-zero byte through, so the quote is checked as UTF-8 instead.
        const int encoding = database == PG_SQL_ASCII ? PG_UTF8 : database;
        std::string quoted;
        int taken = 0;
        // The limit counts input bytes and is tested before each character. A three-byte character
        // that starts after 59 bytes is still taken whole, which makes 62, and escapes can make
        // the quote up to four times as long as its input.
        while (taken < length && taken < QUOTED_BYTES)
            taken += appendNext(
                encoding, data + taken, length - taken,
                [&](const char* bytes, int count) { quoted.append(bytes, static_cast<size_t>(count)); }, true);
        char head[96];
        if (taken >= length)
        {
            std::snprintf(head, sizeof(head), "The %s %s '", what, plural ? "are" : "is");
            return head + quoted + "'.";
        }
        std::snprintf(head, sizeof(head), "The %s (%d bytes) %s with '", what, length, plural ? "start" : "starts");
        return head + quoted + "...'.";
    }

    std::string zoltaPgTextHead(const char* data, int length, int maxBytes)
    {
        if (data == nullptr || length <= 0)
            return std::string();
        // A text that fits is returned byte for byte, without any check of its characters.
        if (length <= maxBytes)
            return std::string(data, static_cast<size_t>(length));
        const int database = GetDatabaseEncoding();
        const int encoding = database == PG_SQL_ASCII ? PG_UTF8 : database;
        int taken = 0;
        while (taken < length)
        {
            // A byte that is no valid character is one byte of the head; the report
            // escapes it.
            const int character = characterLength(encoding, data + taken, length - taken);
            const int step = character > 0 ? character : 1;
            // Stops before the character that would cross the limit: with maxBytes 5, four letters
            // followed by a two-byte character give the four letters. The dots come on top of
            // maxBytes.
            if (taken + step > maxBytes)
                break;
            taken += step;
        }
        return std::string(data, static_cast<size_t>(taken)) + "...";
    }

    std::string zoltaPgQueryDetail(const char* query, const char* options)
    {
        const char* q = query != nullptr ? query : "";
        std::string detail = zoltaPgValueDetail("query", q, static_cast<int>(std::strlen(q)));
        if (options != nullptr && options[0] != 0)
            detail += " " + zoltaPgValueDetail("options", options, static_cast<int>(std::strlen(options)), true);
        return detail;
    }

    const char* const ZOLTA_PG_FORMULA_HINT =
        "A formula search takes the sign =, >= or <= and a formula such as C6 H6.";

    std::string zoltaPgFormulaDetail(const std::string& sign, const std::string& formula)
    {
        return zoltaPgValueDetail("sign", sign.data(), static_cast<int>(sign.size())) + " " +
               zoltaPgValueDetail("formula", formula.data(), static_cast<int>(formula.size()));
    }

    bool zoltaPgIsValidText(const char* data, int length)
    {
        if (length <= 0)
            return true;
        // The server returns the length of the valid prefix, so only a result equal to the full
        // length means that all of it is valid.
        return pg_encoding_verifymbstr(GetDatabaseEncoding(), data, length) == length;
    }

    std::string zoltaPgValidText(const char* data, int length)
    {
        if (zoltaPgIsValidText(data, length))
            return std::string(data, length > 0 ? static_cast<size_t>(length) : 0);
        // No switch to UTF-8 here: in an SQL_ASCII database only zero bytes are escaped, and
        // control characters stay as they are.
        const int encoding = GetDatabaseEncoding();
        std::string out;
        out.reserve(static_cast<size_t>(length) + 16);
        for (int i = 0; i < length;)
            i += appendNext(encoding, data + i, length - i,
                            [&](const char* bytes, int count) { out.append(bytes, static_cast<size_t>(count)); });
        return out;
    }

    std::string zoltaPgValidMessage(const char* data, int length)
    {
        const int database = GetDatabaseEncoding();
        const int encoding = database == PG_SQL_ASCII ? PG_UTF8 : database;
        std::string out;
        out.reserve(static_cast<size_t>(length > 0 ? length : 0) + 16);
        for (int i = 0; i < length;)
        {
            const unsigned char c = static_cast<unsigned char>(data[i]);
            // Line feed and tab are passed without the control escape; a carriage return is not,
            // and comes out as \x0D.
            const bool kept = c == '\n' || c == '\t';
            i += appendNext(
                encoding, data + i, length - i,
                [&](const char* bytes, int count) { out.append(bytes, static_cast<size_t>(count)); }, !kept);
        }
        return out;
    }
}
