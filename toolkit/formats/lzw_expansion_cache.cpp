#include "formats/lzw_expansion_cache.h"

#include <algorithm>
#include <cstring>

#include "formats/lzw_dict.h"

using namespace velmor;

int LzwExpansionCache::_walk(const LzwDict& dict, int code, char* out, int room)
{
    const int written = dict.expandReversed(code, out, room);
    if (written > 0)
        std::reverse(out, out + written);
    return written;
}

int LzwExpansionCache::expand(const LzwDict& dict, int code, char* out, int room)
{
    // Single bytes, codes outside the table and an uninitialised dictionary go the
    // dictionary's way, with its answers and errors.
    const int index = code - dict.getAlphabetSize() - 1;
    if (!dict.isInitialized() || index < 0 || index >= dict.getSize())
        return _walk(dict, code, out, room);
    if (_generation != dict.generation())
    {
        _slots.clear();
        _bytes.clear();
        _generation = dict.generation();
    }
    // Strings are only appended while the generation lasts: the new entries start unknown.
    if (index >= _slots.size())
        _slots.expandFill(dict.getSize(), UNKNOWN);
    int slot = _slots.ptr()[index];
    if (slot == UNKNOWN)
        slot = _remember(dict, code, index);
    if (slot == NOT_KEPT)
        return _walk(dict, code, out, room);
    const int length = slot & 127;
    if (length > room)
        return -1;
    std::memcpy(out, _bytes.ptr() + (slot >> 7), static_cast<size_t>(length));
    return length;
}

int LzwExpansionCache::_remember(const LzwDict& dict, int code, int index)
{
    char string[MAX_KEPT_LENGTH];
    const int length = _walk(dict, code, string, MAX_KEPT_LENGTH);
    int slot = NOT_KEPT;
    if (length > 0 && _bytes.size() + length <= MAX_KEPT_BYTES)
    {
        const int offset = _bytes.size();
        slot = (offset << 7) | length;
        _bytes.resize(offset + length);
        std::memcpy(_bytes.ptr() + offset, string, static_cast<size_t>(length));
    }
    _slots[index] = slot;
    return slot;
}
