#include "layout/ring_drawing_memo.h"

using namespace velmor;

RingDrawingMemo& RingDrawingMemo::instance()
{
    static RingDrawingMemo memo;
    return memo;
}

bool RingDrawingMemo::find(const std::string& key, Drawing& out)
{
    std::lock_guard<std::mutex> lock(_mutex);
    const auto it = _drawings.find(key);
    if (it == _drawings.end())
        return false;
    out = it->second;
    return true;
}

void RingDrawingMemo::add(const std::string& key, const Drawing& drawing)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_drawings.size() < MAX_ENTRIES)
        _drawings.emplace(key, drawing);
}
