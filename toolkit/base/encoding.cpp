#include "base/encoding.h"

#ifdef _WIN32
#include <cwchar>
#include <windows.h>
#endif

namespace velmor
{
#ifdef _WIN32
    namespace
    {
        // Converts UTF-8 into a bounded UTF-16 buffer; false when the text is not valid
        // UTF-8 or does not fit (room for the terminator included).
        bool _toWide(const char* text, wchar_t* out, int capacity)
        {
            const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out, capacity);
            return n > 0;
        }
    }
#endif

    FILE* openFileEncoded(Encoding enc, const char* path, const char* mode)
    {
#ifdef _WIN32
        if (enc == ENCODING_UTF8)
        {
            wchar_t widePath[1024];
            wchar_t wideMode[10];
            if (_toWide(path, widePath, 1024) && _toWide(mode, wideMode, 10))
            {
                FILE* file = _wfopen(widePath, wideMode);
                if (file != nullptr)
                    return file;
            }
        }
#else
        // POSIX file names are byte strings and UTF-8 names are already what the kernel
        // expects, so the narrow open serves both encodings.
        (void)enc;
#endif
        return std::fopen(path, mode);
    }
}
