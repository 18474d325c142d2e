// ZoltaPgCursor: one read-only SQL query run through SPI as a named cursor, handing out
// its rows one at a time; the configuration tables, the shadow-table searches, the import
// and the export read their rows through it. A connected cursor owns one SPI connection
// from opening to closing; a detached one (the index scans') connects only for the
// opening and for each batch it fetches and copies, so that whatever runs between two
// rows (a PL/pgSQL loop body, the rest of the plan) finds the SPI stack as it left it.
#pragma once

#include <cstdint>

#include "base/array.h"
#include "base/exception.h"

struct PortalData;
struct ItemPointerData;

namespace zolta
{
    class ZoltaPgText;

    class ZoltaPgCursor
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "zolta cursor access: ");

        explicit ZoltaPgCursor(const char* format, ...) VELMOR_PRINTF(2, 3);
        // Opens the plan kept in *planSlot, first preparing and keeping it there when the
        // slot is empty: a query run on every call is parsed and planned once per backend
        // (the server replans it by itself after a change of the tables it reads).
        ZoltaPgCursor(void** planSlot, const char* format, ...) VELMOR_PRINTF(3, 4);
        struct Detached
        {
        };
        ZoltaPgCursor(Detached, const char* format, ...) VELMOR_PRINTF(3, 4);
        virtual ~ZoltaPgCursor();

        ZoltaPgCursor(const ZoltaPgCursor&) = delete;
        ZoltaPgCursor& operator=(const ZoltaPgCursor&) = delete;

        // False at the end of the result.
        bool fetch();
        // Counted from 0.
        unsigned int getArgOid(int column);
        // Counted from 1; the value lives in SPI's memory until the next fetch. A detached
        // cursor keeps no server values: it has texts and item pointers only.
        uintptr_t getDatum(int column);
        void getId(int column, ItemPointerData& tid);
        // Counted from 1; a NULL value gives the empty text.
        void getText(int column, ZoltaPgText& text);
        // Detached cursors only: the column's text form, valid until the next fetch.
        const char* getString(int column);

        // When set, closing leaves the SPI connection open until the transaction ends.
        bool deferSpiFinish = false;

    private:
        void _open(const char* sql, void** planSlot);
        void _checkFetched() const;
        bool _fetchBatch();
        void _copyBatch();
        // The cell of the current row; -1 for a NULL value.
        int _cell(int column) const;

        velmor::Array<char> _name;
        PortalData* _portal = nullptr;
        bool _detached = false;
        bool _exhausted = false;
        // The copied batch: per row and column the offset of its bytes in _cells (a tid
        // column as its six bytes, any other as zero-terminated text), -1 for NULL.
        int _columns = 0;
        int _batchRows = 0;
        int _row = -1;
        velmor::Array<unsigned int> _columnTypes;
        velmor::Array<int> _cellOffsets;
        velmor::Array<char> _cells;
    };
}
