// RingDrawingMemo: the lattice drawings of rings already drawn in this process, by the
// ring's settings. A lattice drawing is a function of those settings alone, and drug-like
// sets repeat a few of them over and over (a six-ring fused at one bond, say), so a repeat
// is copied instead of drawn again. Bounded in ring size and entry count; thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/vec2f.h"

namespace velmor
{
    class RingDrawingMemo
    {
    public:
        // Rings longer than this are not kept.
        static const int MAX_RING = 64;
        // Past this many drawings no more are kept (the ones kept stay).
        static const size_t MAX_ENTRIES = 1024;

        struct Drawing
        {
            std::vector<Vec2f> positions;
            bool used_lattice = false;
            int rotate_length = 0;
        };

        static RingDrawingMemo& instance();

        // False when the key has no drawing.
        bool find(const std::string& key, Drawing& out);
        void add(const std::string& key, const Drawing& drawing);

    private:
        std::mutex _mutex;
        std::unordered_map<std::string, Drawing> _drawings;
    };
}
