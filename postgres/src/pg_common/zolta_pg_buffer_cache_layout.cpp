/*
 * Does the byte arithmetic of map and bin payloads on plain memory, with no page or lock handling.
 * Map functions turn an entry index and a field into a byte offset and move 16-bit parts to and
 * from it. Bin functions keep a record area of length-prefixed records: addRecord and setRecord
 * encode through handleByteArray, readRecord decodes by offset, and writePayload puts the used
 * size before the area, where usedSize checks it on reading. A long record is cut by spreadPart
 * and put together again by readRecord for its head, then readSpreadPart for each following bin.
 */
#include "zolta_pg_buffer_cache_layout.h"

#include <cstring>

#include "base/array_output.h"
#include "base/scanner.h"
#include "zolta_pg_buffer_bytes.h"

namespace zolta
{
    using ZoltaPgBufferBytes::readLe16;
    using ZoltaPgBufferBytes::readLe32;
    using ZoltaPgBufferBytes::writeLe16;
    using ZoltaPgBufferBytes::writeLe32;

    namespace ZoltaPgMapLayout
    {
        // Entry 3 with field XYZ gives 3 * 20 + 12 = 72. The last entry, 399, starts at 7980 and
        // its generation ends at byte 8000, which is PAYLOAD.
        int fieldOffset(int entry, Field field)
        {
            if (entry >= ENTRIES)
                throw ZoltaPgMapCacheError("internal error: map index %d is out of range %d", entry, ENTRIES);
            return entry * ENTRY_BYTES + static_cast<int>(field);
        }

        // The high block half comes first, though each half is itself little-endian: block
        // 0x00012345 with offset 7 is stored as 01 00 45 23 07 00.
        void writeItem(char* payload, int entry, Field field, const ZoltaPgItemPointer& item)
        {
            char* p = payload + fieldOffset(entry, field);
            writeLe16(p, item.blockHi);
            writeLe16(p + 2, item.blockLo);
            writeLe16(p + 4, item.offset);
        }

        ZoltaPgItemPointer readItem(const char* payload, int entry, Field field)
        {
            const char* p = payload + fieldOffset(entry, field);
            ZoltaPgItemPointer item;
            item.blockHi = readLe16(p);
            item.blockLo = readLe16(p + 2);
            item.offset = readLe16(p + 4);
            return item;
        }

        void writeGeneration(char* payload, int entry, uint16_t generation)
        {
            writeLe16(payload + fieldOffset(entry, GENERATION), generation);
        }

        uint16_t readGeneration(const char* payload, int entry)
        {
            return readLe16(payload + fieldOffset(entry, GENERATION));
        }
    }

    namespace ZoltaPgBinLayout
    {
        namespace
        {
            void appendBytes(velmor::Array<char>& target, const char* bytes, int count)
            {
                // The old size is taken before resize, since it is where the new bytes begin.
                const int start = target.size();
                target.resize(start + count);
                if (count > 0)
                    std::memcpy(target.ptr() + start, bytes, static_cast<size_t>(count));
            }
        }

        int usedSize(const char* payload, int payloadLength, int block)
        {
            const int used = readLe32(payload);
            // The first four bytes of the payload hold the size itself, so at most payloadLength -
            // 4 can be used: 8146 of 8150. Refusing other values keeps record reads inside the
            // payload.
            if (used < 0 || used > payloadLength - 4)
                throw ZoltaPgBinCacheError("internal error: invalid binary cache size %d in zolta block %d", used, block);
            return used;
        }

        // The place returned is the size before appending: in an empty bin a 100-byte record gets
        // place 0 and leaves 104 used bytes, so the next one gets 104.
        uint16_t addRecord(velmor::Array<char>& content, const velmor::Array<char>& record)
        {
            const int used = content.size();
            if (used + record.size() >= CAPACITY)
                throw ZoltaPgBinCacheError("internal error: can not add cmf to the cache because is not enough space");
            velmor::Array<char> encoded;
            {
                velmor::ArrayOutput output(encoded);
                // The cast only suits the shared signature: without a scanner handleByteArray
                // reads the array and does not change it.
                velmor::Array<char>& bytes = const_cast<velmor::Array<char>&>(record);
                handleByteArray(bytes, nullptr, &output);
            }
            content.concat(encoded);
            return static_cast<uint16_t>(used);
        }

        void setRecord(velmor::Array<char>& content, const velmor::Array<char>& record)
        {
            // Exactly 8140 bytes are still accepted here, unlike in addRecord; with the prefix
            // that makes 8144, within the 8146 of the record area.
            if (record.size() > CAPACITY)
                throw ZoltaPgBinCacheError("internal error: can not add bin to the cache because is not enough space");
            velmor::Array<char> encoded;
            {
                velmor::ArrayOutput output(encoded);
                velmor::Array<char>& bytes = const_cast<velmor::Array<char>&>(record);
                handleByteArray(bytes, nullptr, &output);
            }
            content.copy(encoded);
        }

        int readRecord(const velmor::Array<char>& content, int offset, velmor::Array<char>& out)
        {
            return readRecord(content.ptr(), content.size(), offset, out);
        }

        int readRecord(const char* content, int used, int offset, velmor::Array<char>& out)
        {
            // Clearing first means that a refused place leaves out empty and not with bytes of an
            // earlier read. The return value 0 stands both for no record and for a record of no
            // bytes.
            out.clear();
            // Only places the cartridge wrote are read; anything else reads as no record.
            if (offset < 0 || offset + 4 > used)
                return 0;
            const int length = readLe32(content + offset);
            if (length < 0)
                return 0;
            // The length is compared with the room left, not added to offset, so a huge stored
            // length cannot overflow the sum.
            if (length <= used - offset - 4)
            {
                out.copy(content + offset + 4, length);
                return length;
            }
            // Running past the bin is the head of a spread record, which starts a full bin.
            if (offset != 0 || used != RECORD_AREA)
                return 0;
            // For a stored length of 10000 the head gives 8146 - 4 = 8142 bytes and 10000 is
            // returned, from which the caller sees that 1858 are still missing.
            out.copy(content + 4, RECORD_AREA - 4);
            return length;
        }

        int spreadBins(int length)
        {
            const int head = RECORD_AREA - 4;
            if (length <= head)
                return 1;
            // Rounds the rest up to whole bins: 8143 bytes leave 1 and take 2 bins, 16288 leave
            // 8146 and still take 2, 16289 take 3. The wider type keeps the rounding from
            // overflowing for lengths near the int limit.
            const long long rest = static_cast<long long>(length) - head;
            return 1 + static_cast<int>((rest + RECORD_AREA - 1) / RECORD_AREA);
        }

        void spreadPart(const velmor::Array<char>& record, int part, velmor::Array<char>& content)
        {
            const int length = record.size();
            const int head = RECORD_AREA - 4;
            content.clear();
            if (part == 0)
            {
                content.resize(4);
                writeLe32(content.ptr(), length);
                appendBytes(content, record.ptr(), length < head ? length : head);
                return;
            }
            // Only the first bin gives up four bytes to the length, so part 1 starts at byte 8142
            // and part 2 at 16288. A part past the record's end leaves content empty.
            const long long start = head + static_cast<long long>(part - 1) * RECORD_AREA;
            if (start >= length)
                return;
            const long long left = length - start;
            content.copy(record.ptr() + start, static_cast<int>(left < RECORD_AREA ? left : RECORD_AREA));
        }

        bool readSpreadPart(const char* content, int used, int missing, velmor::Array<char>& out)
        {
            // With 9000 bytes missing the bin must be full and gives 8146; the next call, with 854
            // missing, takes just these and ignores records after them. On false, out is left as
            // it was.
            const int take = missing < RECORD_AREA ? missing : RECORD_AREA;
            // A bin in the middle is full; the last one holds at least the tail.
            if (take <= 0 || used < take || (missing > RECORD_AREA && used != RECORD_AREA))
                return false;
            appendBytes(out, content, take);
            return true;
        }

        void writePayload(char* payload, int payloadLength, const velmor::Array<char>& content)
        {
            writeLe32(payload, content.size());
            if (content.size() > 0)
                std::memcpy(payload + 4, content.ptr(), static_cast<size_t>(content.size()));
            // The rest is zeroed so that no earlier bytes stay behind the records. Content has to
            // fit in payloadLength - 4, as the fill covers what is left over.
            std::memset(payload + 4 + content.size(), 0, static_cast<size_t>(payloadLength - 4 - content.size()));
        }
    }

    void handleByteArray(velmor::Array<char>& array, velmor::Scanner* in, velmor::Output* out)
    {
        if (in != nullptr)
        {
            // The length is read before the remaining bytes are measured, so left does not count
            // the prefix. A negative left, where the scanner gives no usable length, skips that
            // comparison.
            const int length = in->readBinaryInt();
            // A damaged length must not turn into a huge allocation before the bytes run out.
            const long long left = in->length() - in->tell();
            if (length < 0 || (left >= 0 && length > left))
                throw ZoltaPgBinCacheError("internal error: invalid byte array length %d", length);
            if (out != nullptr)
                out->writeBinaryInt(length);
            if (length > array.size())
                array.reserve(2 * length + 2);
            array.resize(length);
            for (int i = 0; i < length; i++)
            {
                array[i] = in->readChar();
                if (out != nullptr)
                    out->writeChar(array[i]);
            }
            // Returning here keeps the array from being written a second time, as out has already
            // received the length and each byte.
            return;
        }
        if (out != nullptr)
        {
            out->writeBinaryInt(array.size());
            for (int i = 0; i < array.size(); i++)
                out->writeChar(array[i]);
        }
    }
}
