/*
 * Moves text between palloc'd server values and C++ callers. Each init path empties the object and
 * then makes a server copy, which the object owns until clear() frees it or release() gives it
 * away. The result of a guarded server call reaches _text only once the call has returned, so a
 * failed copy leaves the object empty.
 */
#include "zolta_pg_text.h"

#include <cstring>

#include "zolta_pg_encoding.h"
#include "zolta_pg_guard.h"
#include "zolta_pg_server.h"

namespace zolta
{
    ZoltaPgText::ZoltaPgText(uintptr_t datum)
    {
        init(datum);
    }

    ZoltaPgText::~ZoltaPgText()
    {
        clear();
    }

    void ZoltaPgText::init(uintptr_t datum)
    {
        clear();
        if (datum == 0)
            return;
        varlena* copy = nullptr;
        zoltaPgGuardedCall<Error>("internal error: can not get text data copy: %s", [&] {
            copy = pg_detoast_datum_copy(reinterpret_cast<varlena*>(datum));
        });
        _text = copy;
    }

    void ZoltaPgText::initFromArray(const velmor::Array<char>& bytes)
    {
        initFromBuffer(bytes.ptr(), bytes.size());
    }

    // data must not point into this object's own text or cached string, which clear() lets go
    // before the copy is made. A length of 0 or less gives an empty text, so data may then be
    // null.
    void ZoltaPgText::initFromBuffer(const char* data, int length)
    {
        clear();
        text* made = nullptr;
        zoltaPgGuardedCall<Error>("internal error: can not initialize text from a buffer: %s", [&] {
            made = cstring_to_text_with_len(length > 0 ? data : "", length > 0 ? length : 0);
        });
        _text = made;
    }

    void ZoltaPgText::initFromString(const char* string)
    {
        clear();
        text* made = nullptr;
        zoltaPgGuardedCall<Error>("internal error: can not initialize text from a string: %s", [&] {
            made = cstring_to_text(string);
        });
        _text = made;
    }

    void ZoltaPgText::initFromOutputText(const char* data, int length)
    {
        if (zoltaPgIsValidText(data, length))
        {
            initFromBuffer(data, length);
            return;
        }
        const std::string valid = zoltaPgValidText(data, length);
        initFromBuffer(valid.data(), static_cast<int>(valid.size()));
    }

    const char* ZoltaPgText::getText(int& size) const
    {
        if (_text == nullptr)
        {
            size = 0;
            return nullptr;
        }
        // VARSIZE counts the header too: a five-byte text has a size of 9, less the 4 of VARHDRSZ.
        size = static_cast<int>(VARSIZE(_text) - VARHDRSZ);
        return VARDATA(_text);
    }

    const char* ZoltaPgText::getString()
    {
        if (_string.size() > 0)
            return _string.ptr();
        int size = 0;
        const char* bytes = getText(size);
        if (bytes == nullptr)
            return nullptr;
        // The extra byte holds the zero, so even an empty text caches one byte and the size test
        // above finds it next time.
        _string.resize(size + 1);
        if (size > 0)
            std::memcpy(_string.ptr(), bytes, size);
        _string[size] = 0;
        return _string.ptr();
    }

    varlena* ZoltaPgText::release()
    {
        varlena* text = _text;
        _text = nullptr;
        return text;
    }

    void ZoltaPgText::clear()
    {
        if (_text != nullptr)
        {
            // _text is reset before pfree, so that a failed free is not tried again on the same
            // pointer.
            varlena* text = _text;
            _text = nullptr;
            zoltaPgGuardedCallOrWarn("internal : can not free text from a buffer: %s", [&] {
                pfree(text);
            });
        }
        _string.clear();
    }

    std::string zoltaPgDescribeDatum(const char* what, uintptr_t datum)
    {
        if (datum == 0)
            return std::string();
        ZoltaPgText text(datum);
        int size = 0;
        const char* bytes = text.getText(size);
        return zoltaPgValueDetail(what, bytes, size);
    }
}
