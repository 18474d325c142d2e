// ZoltaPgReleasedScope: marks the destruction of objects that a statement ended by an
// error or a cancel left behind (a scan whose end callback the server skipped). The
// server releases the buffer pins and locks and drops the portals of such a statement by
// itself, before or after its memory goes; while a scope lives, buffers and cursors being
// destroyed only forget what they held, and give back nothing but their own memory.
#pragma once

namespace zolta
{
    class ZoltaPgReleasedScope
    {
    public:
        ZoltaPgReleasedScope();
        ~ZoltaPgReleasedScope();

        ZoltaPgReleasedScope(const ZoltaPgReleasedScope&) = delete;
        ZoltaPgReleasedScope& operator=(const ZoltaPgReleasedScope&) = delete;

        // Whether a scope lives on the backend thread.
        static bool active();
    };
}
