/*
 * Encodes and decodes the bytes inside a block's payload, without touching buffers or pages. A map
 * payload is an array of fixed-size entries; a bin payload is a four-byte used size followed by
 * records, each behind its own four-byte length. Writers build the record area with addRecord or
 * setRecord and place it with writePayload; readers check the size with usedSize and then take
 * records by offset with readRecord. handleByteArray produces the same length-prefixed form that
 * readRecord parses, so the two must change together.
 */
#include "zolta_block_cache_layout.h"

#include <cstring>

#include "base/array_output.h"
#include "base/scanner.h"
#include "zolta_index_meta_layout.h"

namespace zolta
{
    using ZoltaPgIndexLayout::readLe16;
    using ZoltaPgIndexLayout::readLe32;
    using ZoltaPgIndexLayout::writeLe16;
    using ZoltaPgIndexLayout::writeLe32;

    namespace ZoltaPgMapLayout
    {
        // The value of a Field is its byte distance from the start of its entry, so field f of
        // entry 2 lies at 2 * ENTRY_BYTES + f. An entry equal to ENTRIES is already out of range.
        int fieldOffset(int entry, Field field)
        {
            if (entry >= ENTRIES)
                throw ZoltaPgMapCacheError("internal error: map index %d is out of range %d", entry, ENTRIES);
            return entry * ENTRY_BYTES + static_cast<int>(field);
        }

        // An item takes six bytes, three little-endian 16-bit numbers: the high and low halves of
        // the block number, then the offset. readItem must keep the same order.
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
    }

    namespace ZoltaPgBinLayout
    {
        int usedSize(const char* payload, int payloadLength, int block)
        {
            // The size word itself takes four bytes of the payload, so at most payloadLength - 4
            // bytes can be in use.
            const int used = readLe32(payload);
            if (used < 0 || used > payloadLength - 4)
                throw ZoltaPgBinCacheError("internal error: invalid binary cache size %d in zolta block %d", used, block);
            return used;
        }

        uint16_t addRecord(velmor::Array<char>& content, const velmor::Array<char>& record)
        {
            // The old end of the content becomes the record's offset. From empty content, a
            // 10-byte record gets offset 0 and takes 14 bytes with its length, so the next record
            // gets offset 14.
            const int used = content.size();
            if (used + record.size() >= CAPACITY)
                throw ZoltaPgBinCacheError("internal error: can not add cmf to the cache because is not enough space");
            velmor::Array<char> encoded;
            {
                velmor::ArrayOutput output(encoded);
                // Without a scanner handleByteArray only reads the array, so the const record
                // stays unchanged.
                velmor::Array<char>& bytes = const_cast<velmor::Array<char>&>(record);
                handleByteArray(bytes, nullptr, &output);
            }
            content.concat(encoded);
            return static_cast<uint16_t>(used);
        }

        void setRecord(velmor::Array<char>& content, const velmor::Array<char>& record)
        {
            if (record.size() > CAPACITY)
                throw ZoltaPgBinCacheError("internal error: can not add bin to the cache because is not enough space");
            velmor::Array<char> encoded;
            {
                velmor::ArrayOutput output(encoded);
                velmor::Array<char>& bytes = const_cast<velmor::Array<char>&>(record);
                handleByteArray(bytes, nullptr, &output);
            }
            // Replaces the whole record area, so the record then lies at offset 0 and offsets
            // given out earlier no longer hold.
            content.copy(encoded);
        }

        void readRecord(const velmor::Array<char>& content, int offset, velmor::Array<char>& out)
        {
            readRecord(content.ptr(), content.size(), offset, out);
        }

        // An offset or length that does not fit leaves out empty, just as a stored record of no
        // bytes does. With used 14 and offset 0 the stored length may be at most 10.
        void readRecord(const char* content, int used, int offset, velmor::Array<char>& out)
        {
            out.clear();
            // Only places the cartridge wrote are read; anything else reads as no record.
            if (offset < 0 || offset + 4 > used)
                return;
            const int length = readLe32(content + offset);
            if (length < 0 || length > used - offset - 4)
                return;
            out.copy(content + offset + 4, length);
        }

        void writePayload(char* payload, int payloadLength, const velmor::Array<char>& content)
        {
            writeLe32(payload, content.size());
            if (content.size() > 0)
                std::memcpy(payload + 4, content.ptr(), static_cast<size_t>(content.size()));
            // Clears what an earlier, longer content left behind. The content must fit in
            // payloadLength - 4 bytes, or this length would be negative.
            std::memset(payload + 4 + content.size(), 0, static_cast<size_t>(payloadLength - 4 - content.size()));
        }
    }

    // With a scanner it fills the array and, when an output is given too, copies the same bytes to
    // it; with an output alone it writes the array.
    void handleByteArray(velmor::Array<char>& array, velmor::Scanner* in, velmor::Output* out)
    {
        if (in != nullptr)
        {
            const int length = in->readBinaryInt();
            // A damaged length must not turn into a huge allocation before the bytes run out.
            const long long left = in->length() - in->tell();
            if (length < 0 || (left >= 0 && length > left))
                throw ZoltaPgBinCacheError("internal error: invalid byte array length %d", length);
            if (out != nullptr)
                out->writeBinaryInt(length);
            // Reserves about twice the need, so that an array reused for growing records is
            // reallocated less often.
            if (length > array.size())
                array.reserve(2 * length + 2);
            array.resize(length);
            for (int i = 0; i < length; i++)
            {
                array[i] = in->readChar();
                if (out != nullptr)
                    out->writeChar(array[i]);
            }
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
