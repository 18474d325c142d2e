/*
 * Keeps drawings by key: adding a key already present leaves the first drawing in place, and a
 * full map drops newcomers silently.
 */
#include "layout/ring_drawing_memo.h"

#include <utility>

using namespace velmor;

const RingDrawingMemo::Drawing* RingDrawingMemo::find(const std::string& key) const
{
    const auto it = _drawings.find(key);
    return it == _drawings.end() ? nullptr : &it->second;
}

void RingDrawingMemo::add(const std::string& key, Drawing drawing)
{
    if (_drawings.size() < MAX_ENTRIES)
        _drawings.emplace(key, std::move(drawing));
}
