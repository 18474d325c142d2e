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
        _pool.clear();
        _generation = dict.generation();
    }
    // Strings are only appended while the generation lasts: the new entries start unknown.
    if (index >= _slots.size())
    {
        Slot unknown;
        std::memset(&unknown, 0, sizeof(unknown));
        _slots.expandFill(dict.getSize(), unknown);
    }
    Slot& slot = _slots.ptr()[index];
    if (slot.state == UNKNOWN)
        _remember(dict, code, slot);
    const int state = slot.state;
    if (state <= INLINE_LENGTH)
    {
        if (state > room)
            return -1;
        // The whole slot when there is room for it: one wide copy; the bytes past the
        // string are the caller's to overwrite.
        if (room >= INLINE_LENGTH)
            std::memcpy(out, slot.bytes, INLINE_LENGTH);
        else
            std::memcpy(out, slot.bytes, static_cast<size_t>(state));
        return state;
    }
    if (state == NOT_KEPT)
        return _walk(dict, code, out, room);
    uint32_t offset = 0;
    std::memcpy(&offset, slot.bytes, sizeof(offset));
    const int length = static_cast<unsigned char>(slot.bytes[sizeof(offset)]);
    if (length > room)
        return -1;
    std::memcpy(out, _pool.ptr() + offset, static_cast<size_t>(length));
    return length;
}

void LzwExpansionCache::_remember(const LzwDict& dict, int code, Slot& slot)
{
    char string[MAX_KEPT_LENGTH];
    const int length = _walk(dict, code, string, MAX_KEPT_LENGTH);
    if (length > 0 && length <= INLINE_LENGTH)
    {
        std::memcpy(slot.bytes, string, static_cast<size_t>(length));
        slot.state = static_cast<unsigned char>(length);
        return;
    }
    if (length <= 0 || _pool.size() + length > MAX_POOL_BYTES)
    {
        slot.state = NOT_KEPT;
        return;
    }
    const uint32_t offset = static_cast<uint32_t>(_pool.size());
    _pool.resize(_pool.size() + length);
    std::memcpy(_pool.ptr() + offset, string, static_cast<size_t>(length));
    std::memcpy(slot.bytes, &offset, sizeof(offset));
    slot.bytes[sizeof(offset)] = static_cast<char>(length);
    slot.state = POOLED;
}
