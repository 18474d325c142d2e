// ZoltaPgPageLog: the write period of one existing standard page under WAL. The caller
// changes a private copy of the page; finishing puts the copy in place and logs what
// changed as a generic WAL record, which the server replays by itself (a standby or a
// crash recovery needs no module). It replaces the server's generic WAL interface for
// the single-page changes of inserts: that one compares the page with its copy byte by
// byte, several microseconds a page, and an insert changes a page for every bit of its
// fingerprint. Here the page is compared a word at a time.
#pragma once

#include <memory>

struct RelationData;

namespace zolta
{
    class ZoltaPgPageLog
    {
    public:
        ZoltaPgPageLog();
        ~ZoltaPgPageLog();

        ZoltaPgPageLog(const ZoltaPgPageLog&) = delete;
        ZoltaPgPageLog& operator=(const ZoltaPgPageLog&) = delete;

        // The copy of the page of buffer (pinned and locked exclusively) to be changed.
        char* begin(int buffer);
        // The copy becomes the page, logged when the relation needs WAL; the lock is still
        // held. A copy equal to the page changes and logs nothing.
        void finish(RelationData* index, int buffer);
        // The copy or the gathered patch is dropped; the page stays as it was.
        void abort();
        bool active() const
        {
            return _active;
        }

        // A change of a few bytes known in advance, made without a copy of the page: the
        // bytes are gathered, then written into the page and logged as they are. A large
        // patch takes fragments of up to a page, as many as a whole page's delta needs:
        // for changes spread over a page whose words the caller finds itself (a vacuum
        // clearing the bits of freed slots), without copying and comparing the page.
        static constexpr int MAX_PATCH_BYTES = 64;
        void beginPatch(bool large = false);
        // offset: into the page, past its header; false when the patch has no room left.
        bool addPatch(int offset, const void* bytes, int length);
        // Buffer pinned and locked exclusively; the page changes only here.
        void finishPatch(RelationData* index, int buffer);
        bool patching() const
        {
            return _patching;
        }

        // The changes that turn page into image, as the fragments of a generic WAL record
        // (offset and length as 16-bit numbers, then the bytes), over the parts of image
        // outside its hole; bytes that lie in page's hole always count as changed. delta
        // has room for DELTA_ROOM bytes; returns the bytes written.
        static int computeDelta(const char* page, const char* image, char* delta);
        static constexpr int DELTA_ROOM = 2 * 8192;

    private:
        void _finish(RelationData* index, int buffer, const char* image, char* delta);
        // The copy goes back to the spare ones.
        void _release();

        std::unique_ptr<char[]> _image;
        bool _active = false;
        bool _patching = false;
        // Fragments as the record carries them.
        char _patch[MAX_PATCH_BYTES + 32];
        int _patchLength = 0;
        // A large patch's fragments, DELTA_ROOM bytes, made on the first one.
        std::unique_ptr<char[]> _largePatch;
        bool _large = false;
    };
}
