// RingDrawingMemo: the lattice drawings of rings already drawn, by the ring's settings, kept
// by a caller that lays out many molecules (a core session, a benchmark run) and handed to
// its layouts. A lattice drawing is a function of those settings alone, and drug-like sets
// repeat a few of them over and over (a six-ring fused at one bond, say), so a repeat is
// copied instead of drawn again. Bounded in ring size and entry count; not locked, so one
// thread at a time uses it.
#pragma once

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

        RingDrawingMemo() = default;
        RingDrawingMemo(const RingDrawingMemo&) = delete;
        RingDrawingMemo& operator=(const RingDrawingMemo&) = delete;

        // Null when the key has no drawing; a drawing once kept stays where it is.
        const Drawing* find(const std::string& key) const;
        void add(const std::string& key, Drawing drawing);
        size_t size() const
        {
            return _drawings.size();
        }

    private:
        std::unordered_map<std::string, Drawing> _drawings;
    };
}
