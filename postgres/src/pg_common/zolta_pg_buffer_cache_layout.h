// ZoltaPgItemPointer, ZoltaPgMapLayout and ZoltaPgBinLayout: the payload formats of the
// section's map and bin blocks (20-byte map entries, length-prefixed bin records), free of
// server headers so that the block caches' arithmetic is testable on its own.
// The whole stored format is drawn, with the rules its parts keep, in docs/index_format.md.
#pragma once

#include <cstdint>

#include "base/array.h"
#include "base/exception.h"

namespace velmor
{
    class Scanner;
    class Output;
}

namespace zolta
{
    VELMOR_DECLARE_ERROR(ZoltaPgMapCacheError, "zolta buffer cache: ");
    VELMOR_DECLARE_ERROR(ZoltaPgBinCacheError, "zolta buffer cache binary data: ");
    VELMOR_DECLARE_ERROR(ZoltaPgFpCacheError, "zolta buffer cache fingerprints: ");

    // The server's item pointer as stored on disk: block number halves, then the offset.
    struct ZoltaPgItemPointer
    {
        uint16_t blockHi = 0;
        uint16_t blockLo = 0;
        uint16_t offset = 0;

        uint32_t block() const
        {
            return (uint32_t(blockHi) << 16) | blockLo;
        }
        void setBlock(uint32_t block)
        {
            blockHi = static_cast<uint16_t>(block >> 16);
            blockLo = static_cast<uint16_t>(block & 0xFFFF);
        }
        static ZoltaPgItemPointer make(uint32_t block, uint16_t offset)
        {
            ZoltaPgItemPointer p;
            p.setBlock(block);
            p.offset = offset;
            return p;
        }
    };

    // A map entry: the heap row, the places of the compact and coordinate records, and the
    // slot's generation, which grows each time the slot takes a new structure, so that
    // shadow rows of a structure the slot held before are told from those of its present one.
    namespace ZoltaPgMapLayout
    {
        constexpr int ENTRIES = 400;
        constexpr int ENTRY_BYTES = 20;
        constexpr int PAYLOAD = ENTRIES * ENTRY_BYTES;
        enum Field
        {
            TID = 0,
            CMF = 6,
            XYZ = 12,
            GENERATION = 18
        };

        // Byte offset of a field of entry i in the payload; an index of 400 or more fails.
        int fieldOffset(int entry, Field field);
        void writeItem(char* payload, int entry, Field field, const ZoltaPgItemPointer& item);
        ZoltaPgItemPointer readItem(const char* payload, int entry, Field field);
        void writeGeneration(char* payload, int entry, uint16_t generation);
        uint16_t readGeneration(const char* payload, int entry);
    }

    namespace ZoltaPgBinLayout
    {
        constexpr int PAYLOAD = 8150;
        // Records of a bin stay below this many bytes; the 4-byte length prefix of the last
        // record is not counted, so used sizes reach at most 8143.
        constexpr int CAPACITY = 8140;

        // The used size stored at the payload start, checked against the payload length.
        int usedSize(const char* payload, int payloadLength, int block);
        inline bool isEnoughSpace(int used, int length)
        {
            return used + length < CAPACITY;
        }
        // Appends the record's encoding to content, returning its place; refused when full.
        uint16_t addRecord(velmor::Array<char>& content, const velmor::Array<char>& record);
        // content becomes the record alone; refused above CAPACITY bytes.
        void setRecord(velmor::Array<char>& content, const velmor::Array<char>& record);
        // Decodes the record at offset of content into out (empty when no record fits there)
        // and returns the record's whole length: more than out holds when the record is the
        // head of a spread record, whose further bytes lie in the bins that follow.
        int readRecord(const velmor::Array<char>& content, int offset, velmor::Array<char>& out);
        // The same over used bytes of a record area that lies elsewhere (a page payload).
        int readRecord(const char* content, int used, int offset, velmor::Array<char>& out);

        // A record too long for an empty bin (CAPACITY bytes or more) is spread over fresh
        // bins of its own, in a row: the first holds the 32-bit length and the first bytes up
        // to the end of its record area, each further one the next bytes from its start, all
        // but the last filling their whole area. Only the last may take ordinary records
        // after the spread record's tail. Records below CAPACITY keep the one-bin form, so
        // an index written before reads as it did.
        constexpr int RECORD_AREA = PAYLOAD - 4;
        inline bool needsSpread(int length)
        {
            return length >= CAPACITY;
        }
        // The number of bins a spread record of length bytes takes.
        int spreadBins(int length);
        // content becomes the record area of bin part (0-based) of the spread record.
        void spreadPart(const velmor::Array<char>& record, int part, velmor::Array<char>& content);
        // Appends to out the bytes of a spread record that a following bin holds, missing
        // bytes being still unread; false when the bin cannot hold that part.
        bool readSpreadPart(const char* content, int used, int missing, velmor::Array<char>& out);
        // The payload: used size, records, zero up to payloadLength.
        void writePayload(char* payload, int payloadLength, const velmor::Array<char>& content);
    }

    // A byte array as a 32-bit length and its bytes: read from in, written to out (both
    // when both are given: each byte read is also written).
    void handleByteArray(velmor::Array<char>& array, velmor::Scanner* in, velmor::Output* out);
}
