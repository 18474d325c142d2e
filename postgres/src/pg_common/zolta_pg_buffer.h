// ZoltaPgBuffer: the only way the cartridge touches a page of its index. Holds at most one
// pinned block, how it is locked, and the write period in which its page may change
// (logged as a generic WAL record, as a raw full-page image, or not at all while
// building); reads and writes the page's single index tuple, whose one attribute is the
// block's whole payload.
#pragma once

#include <cstdint>
#include <memory>

#include "base/exception.h"

struct RelationData;
struct GenericXLogState;

namespace zolta
{
    class ZoltaPgPageLog;

    class ZoltaPgBuffer
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "zolta buffer: ");

        // The numbers are the server's buffer-lock modes unlock, share and exclusive.
        enum Access
        {
            BUFFER_ACCESS_NONE = 0,
            BUFFER_ACCESS_READ = 1,
            BUFFER_ACCESS_WRITE = 2
        };

        static constexpr uint32_t NO_REUSABLE_TAIL = 0xFFFFFFFFu;

        ZoltaPgBuffer();
        ZoltaPgBuffer(RelationData* index, uint32_t block, int access);
        ~ZoltaPgBuffer();

        ZoltaPgBuffer(const ZoltaPgBuffer&) = delete;
        ZoltaPgBuffer& operator=(const ZoltaPgBuffer&) = delete;

        int readBuffer(RelationData* index, uint32_t block, int access);
        // readBuffer for a block read again and again (a fingerprint page, once per query):
        // recent is the buffer the block was found in last time (0 for none), which the
        // server pins without looking the block up when the buffer still holds it; recent
        // then names the block's buffer. Share or no lock only; local buffers are looked up.
        int readRecentBuffer(RelationData* index, uint32_t block, int access, int& recent);
        // Asks the processor to load the buffer header of recent (a guess as readRecentBuffer
        // takes), the page header and the lines at count byte offsets into its page, for a
        // block to be read next: its read then waits less for memory. A wrong guess costs
        // some loads.
        static void prefetchRecent(int recent, const int* offsets, int count);
        // A write-locked, freshly initialised page at block (n or an existing one that may
        // be reused), with a full-image write period open.
        int extendBuffer(RelationData* index, uint32_t block);
        void changeAccess(int access);
        void clear();

        void formIndexTuple(const void* data, int length);
        void formEmptyIndexTuple(int length);
        // The payload of the first index tuple; its length is padded to a multiple of 8.
        char* getIndexData(int& length);
        void replaceIndexData(const void* data, int length);
        // For fields written at fixed page offsets (the metapage).
        char* getIndexPage();

        // A change of a few bytes of the page, logged as exactly those bytes, without the
        // copy of the page that a write period makes: openPatch locks the block
        // exclusively and gives its payload, which stays unchanged until finishPatch
        // writes the patched bytes (pointers into that payload) and drops the lock.
        // Only under WAL and outside the raw-page mode; a failure before finishPatch
        // leaves the page as it was. A large patch may change any part of the payload
        // (see ZoltaPgPageLog::beginPatch).
        char* openPatch(RelationData* index, uint32_t block, int& length, bool large = false);
        void patch(const void* where, const void* bytes, int length);
        void finishPatch();

        // Whether openPatch may be used: WAL on, outside the raw-page mode.
        bool patchable() const
        {
            return _walMode && !_rawPageWalMode;
        }
        bool isValid() const
        {
            return _buffer != 0;
        }
        int getAccess() const
        {
            return _access;
        }
        uint32_t getBlock() const
        {
            return _block;
        }

        // Blocks of the index's main fork (its initialisation fork within an InitForkScope).
        static uint32_t relationBlocks(RelationData* index);

        // While one lives, every buffer of that index reads and extends its
        // initialisation fork instead of its main fork: the empty index of an unlogged
        // index, which the server copies over the main fork after a crash, is written
        // by the same code as any other. Buffers of other relations are not affected.
        class InitForkScope
        {
        public:
            explicit InitForkScope(RelationData* index);
            ~InitForkScope();
            InitForkScope(const InitForkScope&) = delete;
            InitForkScope& operator=(const InitForkScope&) = delete;
        };

        void setWalMode(bool on);
        void setRawPageWalMode(bool on);
        void setReusableTailBoundary(uint32_t block);

    private:
        // Takes over the pin of block in buffer and locks it for access (the pin goes when
        // the lock fails); no write period is opened.
        void _holdPinned(RelationData* index, uint32_t block, int buffer, int access);
        void _lock(int access);
        void _beginWrite(bool fullImage);
        void _finishWrite();
        void _abortWrite();
        void _unpinQuietly();
        void _forget();

        int _buffer = 0;
        int _access = BUFFER_ACCESS_NONE;
        uint32_t _block = 0;
        RelationData* _index = nullptr;
        GenericXLogState* _writeState = nullptr;
        // Write periods of existing pages under WAL; made on the first one.
        std::unique_ptr<ZoltaPgPageLog> _pageLog;
        char* _page = nullptr;
        bool _walMode = true;
        bool _rawPageWalMode = false;
        bool _aborted = false;
        uint32_t _reusableTailBoundary = NO_REUSABLE_TAIL;
    };
}
