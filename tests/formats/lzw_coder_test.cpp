// The LZW coder of the compact formats: the bit packing of codes, the codes the encoder
// emits into a shared dictionary, decoding through the grown dictionary, the persisted
// dictionary and its checks against corrupt input.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/array.h"
#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "cmf_test_support.h"
#include "formats/lzw_bit_in_worker.h"
#include "formats/lzw_bit_out_worker.h"
#include "formats/lzw_decoder.h"
#include "formats/lzw_dict.h"
#include "formats/lzw_encoder.h"
#include "formats/lzw_expansion_cache.h"
#include "formats/lzw_output.h"
#include "formats/lzw_scanner.h"

using namespace velmor;
using cmf_test_support::arrayOf;
using cmf_test_support::Bytes;
using cmf_test_support::bytesOf;
using cmf_test_support::errorOf;

namespace
{
    // Encodes each record as its own code stream into dict and returns the streams.
    std::vector<Bytes> encodeRecords(LzwDict& dict, const std::vector<Bytes>& records)
    {
        // One dictionary serves the whole list: a string learnt from one record is available to
        // the next, so the order of the records decides the codes that come out.
        std::vector<Bytes> out;
        for (const Bytes& record : records)
        {
            Array<char> data;
            ArrayOutput output(data);
            // A fresh encoder per record makes each stream decodable by itself. No match runs over
            // from one record into the next; just the dictionary carries over.
            LzwEncoder encoder(dict, output);
            encoder.start();
            for (int b : record)
                encoder.send(b);
            // LZW holds back the string matched so far until a byte breaks the match, so the last
            // code appears at finish. Taking the bytes before it would lose that code: a record of
            // one byte would give an empty stream.
            encoder.finish();
            out.push_back(bytesOf(data));
        }
        return out;
    }

    // Reads a stream through get until isEOF, so an empty stream gives an empty result. The values
    // stay ints as get returns them; DecodeAllGivesTheBytesOfGet has to mask them before it
    // compares.
    Bytes decodeAll(LzwDict& dict, const Bytes& stream)
    {
        Array<char> data = arrayOf(stream);
        BufferScanner scanner(data);
        LzwDecoder decoder(dict, scanner);
        Bytes out;
        while (!decoder.isEOF())
            out.push_back(decoder.get());
        return out;
    }

    // Serialises the dictionary in one of its two forms. Saving is not free of side effects: the
    // short form clears the modified flag, which PersistedDictionaryRoundTrips checks.
    Bytes dictBytes(LzwDict& dict, bool full)
    {
        Array<char> data;
        ArrayOutput out(data);
        if (full)
            dict.saveFull(out);
        else
            dict.save(out);
        return bytesOf(data);
    }

    // Appends v as four bytes, least significant first: 259 (0x103) becomes 03 01 00 00. The cast
    // to unsigned keeps the shift well defined for negative values, so -1 becomes four 0xFF bytes.
    void putInt(Bytes& out, int v)
    {
        for (int k = 0; k < 4; k++)
            out.push_back((static_cast<unsigned>(v) >> (8 * k)) & 0xFF);
    }

    // A persisted dictionary with the given header fields and entries {prefix, byte}.
    Bytes storedDict(int alphabet, int nextCode, int count, int bits, const std::vector<std::pair<int, int>>& entries,
                     int nextElement)
    {
        // Layout: a header of four ints (16 bytes), five bytes per entry (prefix, then byte), and
        // one closing int. Two entries take 16 + 10 + 4 = 30 bytes. The fields are written as
        // given, without checking that they agree, so that the corruption test can store
        // contradictions.
        Bytes out;
        putInt(out, alphabet);
        putInt(out, nextCode);
        putInt(out, count);
        putInt(out, bits);
        for (const auto& e : entries)
        {
            putInt(out, e.first);
            out.push_back(e.second);
        }
        putInt(out, nextElement);
        return out;
    }
}

TEST(LzwCoderTest, BitWriterPacksCodesMostSignificantBitFirst)
{
    // Worked rows: at 12 bits 0x041 and 0x042 join to the 24 bits 04 10 42, while 0xABC alone
    // leaves half a byte that is filled with zeros, AB C0. At 9 bits 0x1FF is nine ones: FF, then
    // a single one followed by seven zeros, 80.
    struct Case
    {
        int bits;
        std::vector<int> codes;
        Bytes expected;
    } cases[] = {
        {16, {6, 224}, {0x00, 0x06, 0x00, 0xE0}},
        {16, {0x0041, 0x0101}, {0x00, 0x41, 0x01, 0x01}},
        {12, {0x041, 0x042}, {0x04, 0x10, 0x42}},
        {12, {0xABC}, {0xAB, 0xC0}},
        {8, {1, 255}, {0x01, 0xFF}},
        {9, {0x1FF}, {0xFF, 0x80}},
    };
    for (const Case& c : cases)
    {
        Array<char> data;
        ArrayOutput out(data);
        BitOutWorker writer(c.bits, out);
        for (int code : c.codes)
            writer.writeBits(code);
        writer.close();
        // The second close must add nothing. The rows that end inside a byte would show a partial
        // byte flushed twice.
        writer.close();
        EXPECT_EQ(bytesOf(data), c.expected) << c.bits;
    }
}

TEST(LzwCoderTest, BitReaderReadsCodesBackAndThenReportsTheEnd)
{
    struct Case
    {
        int bits;
        Bytes input;
        std::vector<int> expected;
    } cases[] = {
        {12, {0x04, 0x10, 0x42}, {0x041, 0x042}},
        {16, {0x00, 0x06, 0x00, 0xE0}, {6, 224}},
        {8, {7, 8, 9}, {7, 8, 9}},
        // A code cut off by the end comes out with zero bits for the missing ones.
        {16, {0x01}, {0x0100}},
    };
    for (const Case& c : cases)
    {
        Array<char> data = arrayOf(c.input);
        BufferScanner scanner(data);
        BitInWorker reader(c.bits, scanner);
        std::vector<int> codes;
        int code = 0;
        // isEOF is asked before readBits, so a read starts only while input is left. At 12 bits
        // three bytes hold exactly two codes, and no third one made of padding may follow.
        while (!reader.isEOF() && reader.readBits(code))
            codes.push_back(code);
        EXPECT_EQ(codes, c.expected) << c.bits;
        EXPECT_TRUE(reader.isEOF());
        // Reading past the end is reported by the return value and not by an exception.
        EXPECT_FALSE(reader.readBits(code));
    }
}

TEST(LzwCoderTest, EncoderEmitsTheCodesOfTheStringsItLearnt)
{
    // Trace of "repeats", with A = 65 and B = 66: A then B is unknown, so 65 is emitted and AB
    // becomes 257; B then A emits 66 and makes 258; AB is now found, and the next A breaks it, so
    // 257 (01 01) is emitted and ABA becomes 259; the remaining AB leaves at finish as 257 again.
    // The second record is AB from its first byte on, hence the single code 257.
    struct Case
    {
        const char* name;
        int bits;
        std::vector<Bytes> records;
        std::vector<Bytes> expected;
    } cases[] = {
        {"repeats", 16, {{65, 66, 65, 66, 65, 66}, {65, 66}},
         {{0x00, 0x41, 0x00, 0x42, 0x01, 0x01, 0x01, 0x01}, {0x01, 0x01}}},
        {"one byte", 16, {{200}}, {{0x00, 0xC8}}},
        {"nothing", 16, {{}}, {{}}},
        // With 8-bit codes there is no room for strings: every byte is its own code.
        {"8-bit", 8, {{65, 66, 65, 66}}, {{65, 66, 65, 66}}},
        {"12-bit", 12, {{65, 66, 65, 66}}, {{0x04, 0x10, 0x42, 0x10, 0x10}}},
    };
    for (const Case& c : cases)
    {
        // A new dictionary per case keeps the expected codes independent of the order of the
        // cases, while the records within one case share it.
        LzwDict dict(256, c.bits);
        EXPECT_EQ(encodeRecords(dict, c.records), c.expected) << c.name;
    }
}

TEST(LzwCoderTest, DictionaryNumbersStringsFrom257)
{
    LzwDict dict(256, 16);
    encodeRecords(dict, {{65, 66, 65, 66, 65, 66}});
    // The strings are AB, BA and ABA, in the order they were learnt. ABA is stored as the code of
    // AB plus one byte, so its prefix is 257. The pair A, A does not occur in the record and is
    // reported as -1.
    struct Case
    {
        int prefix;
        int byte;
        int code;
    } cases[] = {
        {65, 66, 257},
        {66, 65, 258},
        {257, 65, 259},
        {65, 65, -1},
    };
    // The size counts learnt strings; the 256 single bytes are codes without an entry.
    EXPECT_EQ(dict.getSize(), 3);
    for (const Case& c : cases)
    {
        const int hash = dict.hashFunction(c.prefix, static_cast<unsigned char>(c.byte));
        EXPECT_EQ(dict.dictSearch(c.prefix, static_cast<unsigned char>(c.byte), hash), c.code) << c.prefix;
        // getPrefix and getChar take the code of a stored string, so the -1 of a failed search
        // must not reach them.
        if (c.code > 0)
        {
            EXPECT_EQ(dict.getPrefix(c.code), c.prefix);
            EXPECT_EQ(dict.getChar(c.code), c.byte);
        }
    }
}

TEST(LzwCoderTest, FullDictionaryStaysUnchangedAndEncodingGoesOn)
{
    // Learnt strings take the codes from 257 up to the largest that fits the width. At 9 bits that
    // is 257 to 511, so 255 strings; at 8 bits the largest code is 255 and no string fits.
    struct Case
    {
        int bits;
        int capacity;
    } cases[] = {
        {16, 65535 - 256},
        {9, 511 - 256},
        {8, 0},
    };
    for (const Case& c : cases)
    {
        LzwDict dict(256, c.bits);
        int added = 0;
        // 70000 tries exceed the largest capacity, 65279, so the loop ends because addElem refuses
        // and not because it runs out. The prefix and byte come from the low and high byte of i,
        // so no pair repeats before i reaches 65536, and the third argument stays below 65536.
        for (int i = 0; i < 70000 && dict.addElem(i & 0xFF, static_cast<unsigned char>(i >> 8), i % 65536); i++)
            added++;
        EXPECT_EQ(added, c.capacity) << c.bits;
        EXPECT_FALSE(dict.addElem(1, 2, 3));
        EXPECT_EQ(dict.getSize(), c.capacity);

        // Since 7 is odd, the first 256 values of i * 7 modulo 256 are all different, so the
        // record holds each byte value at least once before it starts to repeat.
        Bytes record;
        for (int i = 0; i < 300; i++)
            record.push_back((i * 7) & 0xFF);
        const std::vector<Bytes> streams = encodeRecords(dict, {record});
        // The encoder must carry on when it cannot add a string, and what it emits must still
        // decode with the unchanged table.
        EXPECT_EQ(dict.getSize(), c.capacity);
        EXPECT_EQ(decodeAll(dict, streams[0]), record) << c.bits;
    }
}

TEST(LzwCoderTest, FrozenDictionaryEncodesWithTheStringsItHas)
{
    std::vector<Bytes> records;
    // 60 records of 30 to 40 bytes. The dictionary learns from the first 30 alone, so the other
    // half makes the frozen dictionary meet input it was not built from.
    for (int r = 0; r < 60; r++)
    {
        Bytes record;
        for (int i = 0; i < 30 + r % 11; i++)
            record.push_back((r * 5 + i * 3) % 97);
        records.push_back(record);
    }
    LzwDict dict(256, 16);
    encodeRecords(dict, {records.begin(), records.begin() + 30});
    Array<char> saved = arrayOf(dictBytes(dict, false));
    BufferScanner scanner(saved);
    LzwDict stored;
    stored.load(scanner);
    // The short form comes back without what a search needs: in PersistedDictionaryRoundTrips
    // dictSearch misses the pair 1, 2 after such a load. Freezing makes the strings findable for
    // encoding and stops further additions.
    stored.freeze();
    const int size = stored.getSize();
    const std::vector<Bytes> streams = encodeRecords(stored, records);
    EXPECT_EQ(stored.getSize(), size);
    EXPECT_FALSE(stored.isModified());
    // Streams written against the frozen dictionary must decode with that same dictionary,
    // although it learnt nothing from them.
    for (size_t r = 0; r < records.size(); r++)
        EXPECT_EQ(decodeAll(stored, streams[r]), records[r]) << r;
    // Loading again thaws it.
    BufferScanner again(saved);
    stored.load(again);
    encodeRecords(stored, records);
    EXPECT_GT(stored.getSize(), size);
}

TEST(LzwCoderTest, StreamsDecodeWithTheDictionaryAfterItGrew)
{
    // Records written one after another, all decoded only at the end.
    std::vector<Bytes> records;
    // 200 records of 20 to 56 bytes with values below 251, enough input to take the dictionary
    // past a thousand strings.
    for (int r = 0; r < 200; r++)
    {
        Bytes record;
        for (int i = 0; i < 20 + r % 37; i++)
            record.push_back((r * 13 + i * i) % 251);
        records.push_back(record);
    }
    LzwDict dict(256, 16);
    const std::vector<Bytes> streams = encodeRecords(dict, records);
    EXPECT_GT(dict.getSize(), 1000);
    // This works because growing only appends: a code keeps its string once it is given out, so a
    // stream written when the dictionary was small reads the same after later records have
    // enlarged it.
    for (size_t r = 0; r < records.size(); r++)
        EXPECT_EQ(decodeAll(dict, streams[r]), records[r]) << r;

    // The persisted short form decodes them too.
    Array<char> saved = arrayOf(dictBytes(dict, false));
    BufferScanner scanner(saved);
    LzwDict loaded;
    loaded.load(scanner);
    for (size_t r = 0; r < records.size(); r++)
        EXPECT_EQ(decodeAll(loaded, streams[r]), records[r]) << r;

    // Frozen, it still finds its strings when encoding: a record seen before compresses as
    // well as it does with the dictionary that made the strings, and decodes back.
    loaded.freeze();
    const std::vector<Bytes> again = encodeRecords(loaded, {records[199]});
    // The frozen copy is encoded with first and dict second. dict may learn more strings while it
    // encodes, but loaded was filled from the bytes saved before that and is not affected.
    const std::vector<Bytes> original = encodeRecords(dict, {records[199]});
    EXPECT_EQ(again[0], original[0]);
    // On its first pass the record still had to teach the dictionary its own strings; now they are
    // there from the start, so longer matches give fewer codes.
    EXPECT_LT(again[0].size(), streams[199].size());
    EXPECT_EQ(decodeAll(loaded, again[0]), records[199]);
}

TEST(LzwCoderTest, DecoderHandsOutLongCodesByteByByteAndThenEnds)
{
    LzwDict dict(256, 16);
    // The first record leaves AB = 257, BA = 258 and ABA = 259. The second record is ABA, a single
    // code 259, which is 0x0103.
    const std::vector<Bytes> streams = encodeRecords(dict, {{65, 66, 65, 66, 65, 66}, {65, 66, 65}});
    EXPECT_EQ(streams[1], (Bytes{0x01, 0x03}));
    Array<char> data = arrayOf(streams[1]);
    BufferScanner scanner(data);
    LzwDecoder decoder(dict, scanner);
    EXPECT_EQ(decoder.get(), 65);
    // The two bytes of the stream are used up after the first get, yet two bytes of the string are
    // still pending. isEOF has to count these, or a caller looping on it would lose the tail of a
    // long code.
    EXPECT_FALSE(decoder.isEOF());
    EXPECT_EQ(decoder.get(), 66);
    EXPECT_EQ(decoder.get(), 65);
    EXPECT_TRUE(decoder.isEOF());
    // At the end get throws instead of returning a marker value, so callers must ask isEOF first.
    EXPECT_EQ(errorOf([&] { decoder.get(); }), "LZW decoder: end of stream");
}

// The one-pass expansion gives the bytes that get gives one by one, as a scanner over the
// decoder reads them (a byte each): for whole streams, for streams cut short anywhere (the
// unused code 256 may come out), and after get has begun a long code.
TEST(LzwCoderTest, DecodeAllGivesTheBytesOfGet)
{
    // Values are limited to the 13 from 60 to 72, so strings repeat quickly and the streams
    // contain codes longer than one byte.
    std::vector<Bytes> records;
    for (int r = 0; r < 60; r++)
    {
        Bytes record;
        for (int i = 0; i < 10 + r % 23; i++)
            record.push_back((r * 7 + i * i * 3) % 13 + 60);
        records.push_back(record);
    }
    LzwDict dict(256, 16);
    const std::vector<Bytes> streams = encodeRecords(dict, records);
    // A cut at an odd length leaves the high byte of a 16-bit code, which is read with a zero low
    // byte: 01 01 cut to 01 gives 0x0100, the unused 256. Clearing the low byte can only lower a
    // code, so a cut does not lead past the end of the table.
    for (size_t r = 0; r < streams.size(); r++)
        for (size_t cut = 0; cut <= streams[r].size(); cut++)
            for (int taken = 0; taken < 3; taken++)
            {
                const Bytes stream(streams[r].begin(), streams[r].begin() + static_cast<long>(cut));
                Bytes expected = decodeAll(dict, stream);
                // get can return 256 for the unused code, while decodeAll stores chars. Masking
                // turns it into 0 on both sides so that the two can be compared.
                for (int& b : expected)
                    b &= 0xFF;
                Array<char> data = arrayOf(stream);
                BufferScanner scanner(data);
                LzwDecoder decoder(dict, scanner);
                Bytes got;
                // Taking up to two bytes first can leave a long code half handed out. decodeAll
                // must then go on with the rest of that string and neither repeat nor skip it.
                for (int k = 0; k < taken && !decoder.isEOF(); k++)
                    got.push_back(decoder.get() & 0xFF);
                Array<char> rest;
                decoder.decodeAll(rest);
                // char may be signed, so the cast keeps a byte above 127 from turning into a
                // negative int.
                for (int k = 0; k < rest.size(); k++)
                    got.push_back(static_cast<unsigned char>(rest[k]));
                EXPECT_EQ(expected, got) << "record " << r << " cut at " << cut << " after " << taken;
                EXPECT_TRUE(decoder.isEOF());
            }
}

// The expansion of a record in memory gives what a decoder over a scanner of the same bytes
// gives, for whole and cut streams of several code widths, and fails as it does on a code
// the table does not hold; so does the expansion through one cache kept across all of them,
// its dictionary replaced for each width and its strings beyond the length it keeps.
TEST(LzwCoderTest, DecodeBytesGivesTheBytesOfDecodeAll)
{
    std::vector<Bytes> records;
    for (int r = 0; r < 40; r++)
    {
        Bytes record;
        for (int i = 0; i < 5 + r % 31; i++)
            record.push_back((r * 5 + i * i) % 11 + 40);
        records.push_back(record);
    }
    // One byte over and over: code strings of every length up to about sixty-five.
    records.push_back(Bytes(2200, 'a'));
    LzwExpansionCache cache;
    for (const int bits : {9, 12, 16})
    {
        // This is a new object in each pass and may lie at the address of the previous one, so the
        // cache cannot tell by the address alone that the dictionary was replaced.
        LzwDict dict(256, bits);
        std::vector<Bytes> streams = encodeRecords(dict, records);
        // Codes past every entry of the table, 16 bits wide.
        streams.push_back({0xFF, 0xF0, 0x10, 0x00});
        // Of the added stream the first code is 511 at 9 bits, 4095 at 12 and 0xFFF0 at 16. Cut 0
        // covers the empty input.
        for (const Bytes& whole : streams)
            for (size_t cut = 0; cut <= whole.size(); cut++)
            {
                const Bytes stream(whole.begin(), whole.begin() + static_cast<long>(cut));
                const Array<char> data = arrayOf(stream);
                std::string expected;
                // The scanner and decoder path is the reference. If it throws, expected stays
                // empty and only the error texts are compared, because the bytes written before a
                // failure are not part of the contract checked here.
                const std::string expectedError = errorOf([&] {
                    BufferScanner scanner(data);
                    Array<char> out;
                    LzwDecoder(dict, scanner).decodeAll(out);
                    expected.assign(out.ptr(), out.size());
                });
                std::string got = "x";
                const std::string error = errorOf([&] {
                    Array<char> out;
                    // The x already in the array shows that decodeBytes appends to its output and
                    // does not clear it, hence the "x" + expected below.
                    out.push('x');
                    LzwDecoder::decodeBytes(dict, data.ptr(), data.size(), out);
                    got.assign(out.ptr(), out.size());
                });
                EXPECT_EQ(expectedError, error) << bits << " bits, cut at " << cut;
                if (expectedError.empty())
                {
                    EXPECT_EQ("x" + expected, got) << bits << " bits, cut at " << cut;
                }

                std::string cached = "x";
                // The cached overload runs on the same dictionary and input as the plain one and
                // must match it in bytes and in error text, whatever strings the cache has kept
                // from earlier streams and widths.
                const std::string cachedError = errorOf([&] {
                    Array<char> out;
                    out.push('x');
                    LzwDecoder::decodeBytes(dict, data.ptr(), data.size(), out, cache);
                    cached.assign(out.ptr(), out.size());
                });
                EXPECT_EQ(expectedError, cachedError) << bits << " bits, cut at " << cut;
                if (expectedError.empty())
                {
                    EXPECT_EQ("x" + expected, cached) << bits << " bits, cut at " << cut;
                }
            }
    }
}

// A cache kept while its dictionary grows and after it is loaded anew expands every stream
// as the dictionary alone does.
TEST(LzwCoderTest, ExpansionCacheFollowsItsDictionary)
{
    // The seed shifts the values, so the same code stands for different strings: the first record
    // starts 61, 64 for seed 1 and 69, 72 for seed 9, and that pair becomes code 257 in a new
    // dictionary.
    auto recordsFrom = [](int seed) {
        std::vector<Bytes> records;
        for (int r = 0; r < 30; r++)
        {
            Bytes record;
            for (int i = 0; i < 6 + r % 23; i++)
                record.push_back((seed + r * 7 + i * i * 3) % 13 + 60);
            records.push_back(record);
        }
        return records;
    };
    // Without a cache this takes the plain overload, which serves as the reference for the cached
    // one.
    auto expand = [](LzwDict& dict, const Bytes& stream, LzwExpansionCache* cache) {
        const Array<char> data = arrayOf(stream);
        Array<char> out;
        if (cache != nullptr)
            LzwDecoder::decodeBytes(dict, data.ptr(), data.size(), out, *cache);
        else
            LzwDecoder::decodeBytes(dict, data.ptr(), data.size(), out);
        return bytesOf(out);
    };
    LzwDict dict(256, 16);
    LzwExpansionCache cache;
    std::vector<Bytes> streams = encodeRecords(dict, recordsFrom(1));
    for (const Bytes& stream : streams)
        EXPECT_EQ(expand(dict, stream, &cache), expand(dict, stream, nullptr));
    // Growing: the codes read so far keep their strings, the new ones come in.
    for (const Bytes& stream : encodeRecords(dict, recordsFrom(5)))
        streams.push_back(stream);
    for (const Bytes& stream : streams)
        EXPECT_EQ(expand(dict, stream, &cache), expand(dict, stream, nullptr));
    // Loaded anew with other strings under the same codes.
    LzwDict other(256, 16);
    const std::vector<Bytes> otherStreams = encodeRecords(other, recordsFrom(9));
    // The inner scope ends the writer before the saved bytes are scanned.
    Array<char> saved;
    {
        ArrayOutput out(saved);
        other.save(out);
    }
    BufferScanner scanner(saved);
    // The load goes into the object the cache already knows. A cache that kept its strings would
    // now expand 257 to 61, 64 instead of 69, 72.
    dict.load(scanner);
    // The reference uses other and not dict, so a mistake in the load would show as well and could
    // not cancel out.
    for (const Bytes& stream : otherStreams)
        EXPECT_EQ(expand(dict, stream, &cache), expand(other, stream, nullptr));
}

TEST(LzwCoderTest, LzwOutputFeedsTheEncoderLikeSingleBytes)
{
    // Two dictionaries are needed: with a shared one the second run would already know the pair
    // C8, 41 and write 257 twice, 01 01 01 01.
    LzwDict first(256, 16);
    LzwDict second(256, 16);
    Array<char> a;
    Array<char> b;
    {
        ArrayOutput out(a);
        LzwEncoder encoder(first, out);
        LzwOutput lzw(encoder);
        // 0xC8 is above 127, so a sign extension on either path would spoil the first code. The
        // repeated pair becomes 257, the final 01 01.
        const unsigned char bytes[] = {0xC8, 0x41, 0xC8, 0x41};
        lzw.write(bytes, 4);
        encoder.finish();
    }
    {
        ArrayOutput out(b);
        LzwEncoder encoder(second, out);
        LzwOutput lzw(encoder);
        for (unsigned char byte : {0xC8, 0x41, 0xC8, 0x41})
            lzw.writeByte(byte);
        encoder.finish();
    }
    EXPECT_EQ(bytesOf(a), bytesOf(b));
    EXPECT_EQ(bytesOf(a), (Bytes{0x00, 0xC8, 0x00, 0x41, 0x01, 0x01}));
}

TEST(LzwCoderTest, LzwScannerRefusesPositioning)
{
    LzwDict dict(256, 16);
    Array<char> data = arrayOf({0x00, 0x41});
    BufferScanner scanner(data);
    LzwDecoder decoder(dict, scanner);
    LzwScanner lzw(decoder);
    struct Case
    {
        std::function<void()> call;
        const char* expected;
    } cases[] = {
        {[&] { lzw.tell(); }, "LZW scanner: tell is not implemented"},
        {[&] { lzw.skip(1); }, "LZW scanner: skip is not implemented"},
        {[&] { lzw.lookNext(); }, "LZW scanner: lookNext is not implemented"},
        {[&] { lzw.seek(0, SEEK_SET); }, "LZW scanner: seek is not implemented"},
        {[&] { lzw.length(); }, "LZW scanner: length is not implemented"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.call), c.expected);
    // The refused calls must not consume anything: the first read after five of them still gets
    // the code 0x0041 from the start of the stream.
    EXPECT_EQ(lzw.readByte(), 0x41);
    EXPECT_TRUE(lzw.isEOF());
}

TEST(LzwCoderTest, PersistedDictionaryRoundTrips)
{
    LzwDict dict(256, 16);
    encodeRecords(dict, {{1, 2, 3, 1, 2, 3, 1, 2, 3}, {4, 5, 4, 5}});
    EXPECT_TRUE(dict.isModified());
    // Saving the short form marks the dictionary as unmodified, so the flag is checked on both
    // sides of this call.
    const Bytes shortForm = dictBytes(dict, false);
    EXPECT_FALSE(dict.isModified());
    // The two records teach five and two strings, so the short form takes 16 + 5 * 7 + 4 = 55
    // bytes.
    EXPECT_EQ(shortForm.size(), 16 + 5 * dict.getSize() + 4u);
    const Bytes fullForm = dictBytes(dict, true);

    struct Case
    {
        const char* name;
        Bytes stored;
        bool findsStrings;
    } cases[] = {
        {"short", shortForm, false},
        {"full", fullForm, true},
    };
    for (const Case& c : cases)
    {
        Array<char> data = arrayOf(c.stored);
        BufferScanner scanner(data);
        LzwDict loaded;
        loaded.load(scanner);
        EXPECT_FALSE(loaded.isModified()) << c.name;
        EXPECT_EQ(loaded.getSize(), dict.getSize()) << c.name;
        EXPECT_EQ(loaded.getBitCodeSize(), 16);
        // Both forms carry the same entries, so saving either loaded dictionary in short form
        // gives identical bytes.
        EXPECT_EQ(dictBytes(loaded, false), shortForm) << c.name;
        // The pair 1, 2 is the first string learnt, code 257. Only the full form brings along what
        // dictSearch needs to find it.
        const int hash = loaded.hashFunction(1, 2);
        EXPECT_EQ(loaded.dictSearch(1, 2, hash) != -1, c.findsStrings) << c.name;
    }
}

TEST(LzwCoderTest, CorruptStoredDictionaryIsRefused)
{
    LzwDict source(256, 16);
    encodeRecords(source, {{1, 2, 3, 1, 2, 3, 1, 2, 3}, {4, 5, 4, 5}});
    const Bytes inUse = dictBytes(source, true);
    // Consistent by construction: two entries take 257 and 258, so the next code is 259, and the
    // prefix 257 of the second entry refers to the first.
    const Bytes valid = storedDict(256, 259, 2, 16, {{65, 66}, {257, 67}}, 2);
    Bytes truncated = valid;
    // 20 bytes are the header and one prefix without its byte; 18 bytes, below, end in the middle
    // of that prefix.
    truncated.resize(20);
    Bytes truncatedPrefix = valid;
    truncatedPrefix.resize(18);
    Bytes truncatedChain = valid;
    // After the 30 bytes of the short form a bucket number follows, then the entries chained in
    // it, closed by -1. Here the data ends two bytes into the third int.
    putInt(truncatedChain, 5);
    putInt(truncatedChain, 0);
    truncatedChain.resize(truncatedChain.size() + 2, 0);
    Bytes badBucket = valid;
    putInt(badBucket, 70000);
    putInt(badBucket, 0);
    putInt(badBucket, -1);
    // Bucket 5 lists the entries 0, 1 and 0 again. Accepting this would link entry 0 back into its
    // own chain, and a search along it might not end.
    Bytes loopingChain = valid;
    putInt(loopingChain, 5);
    putInt(loopingChain, 0);
    putInt(loopingChain, 1);
    putInt(loopingChain, 0);
    putInt(loopingChain, -1);
    // The rows keep the other checked fields in step so that the intended check is the one that
    // refuses: the count of -1 comes with the next code 256, which is 257 - 1.
    struct Case
    {
        const char* name;
        Bytes stored;
        const char* expected;
    } cases[] = {
        {"valid", valid, ""},
        {"width 7", storedDict(256, 257, 0, 7, {}, 0), "LZW dictionary: unexpected bit code size"},
        {"width 17", storedDict(256, 257, 0, 17, {}, 0), "LZW dictionary: unexpected bit code size"},
        {"width 40", storedDict(256, 257, 0, 40, {}, 0), "LZW dictionary: unexpected bit code size"},
        {"alphabet 0", storedDict(0, 1, 0, 16, {}, 0), "LZW dictionary: unexpected alphabet size 0"},
        {"alphabet 300", storedDict(300, 301, 0, 16, {}, 0), "LZW dictionary: unexpected alphabet size 300"},
        {"too many entries", storedDict(256, 257 + 256, 256, 9, {}, 256),
         "LZW dictionary: entry count 256 exceeds the limit 255"},
        {"negative count", storedDict(256, 256, -1, 16, {}, 0), "LZW dictionary: entry count -1 exceeds the limit 65279"},
        {"next code", storedDict(256, 300, 2, 16, {{65, 66}, {257, 67}}, 2),
         "LZW dictionary: next code 300 does not follow 2 entries"},
        {"own code as prefix", storedDict(256, 259, 2, 16, {{65, 66}, {258, 67}}, 2),
         "LZW dictionary: entry 1 has the invalid prefix 258"},
        {"later code as prefix", storedDict(256, 259, 2, 16, {{300, 66}, {257, 67}}, 2),
         "LZW dictionary: entry 0 has the invalid prefix 300"},
        {"unused code as prefix", storedDict(256, 259, 2, 16, {{256, 66}, {257, 67}}, 2),
         "LZW dictionary: entry 0 has the invalid prefix 256"},
        {"negative prefix", storedDict(256, 259, 2, 16, {{-5, 66}, {257, 67}}, 2),
         "LZW dictionary: entry 0 has the invalid prefix -5"},
        {"next element", storedDict(256, 259, 2, 16, {{65, 66}, {257, 67}}, 7),
         "LZW dictionary: next element 7 does not follow 2 entries"},
        {"truncated", truncated, "scanner: "},
        {"truncated in a prefix", truncatedPrefix, "scanner: "},
        {"truncated in a chain", truncatedChain, "scanner: "},
        {"bucket out of range", badBucket, "array: invalid index 70000 (size=65536)"},
        {"looping chain", loopingChain, "LZW dictionary: entry 0 is chained twice"},
    };
    for (const Case& c : cases)
    {
        Array<char> data = arrayOf(c.stored);
        BufferScanner scanner(data);
        LzwDict dict;
        const std::string error = errorOf([&] { dict.load(scanner); });
        // Only the beginning is compared, since the scanner rows give just the prefix of the
        // message. An empty expectation would match any error this way, so the valid row needs the
        // separate check that follows.
        EXPECT_EQ(error.substr(0, std::string(c.expected).size()), c.expected) << c.name;
        if (*c.expected == 0)
        {
            EXPECT_EQ(error, "") << c.name;
        }

        // Over a dictionary in use the same refusal leaves one whose tables agree: searching
        // it stays inside them (the sanitizer build checks every read).
        LzwDict used;
        Array<char> good = arrayOf(inUse);
        BufferScanner goodScanner(good);
        used.load(goodScanner);
        // A second scanner is needed because the first has already advanced through the data.
        BufferScanner again(data);
        EXPECT_EQ(errorOf([&] { used.load(again); }), error) << c.name;
        // The prefixes cover the single bytes, the unused 256, the codes in use and codes beyond
        // the last entry.
        for (int prefix = 0; prefix < 300; prefix++)
            used.dictSearch(prefix, 67, used.hashFunction(prefix, 67));
    }
}

TEST(LzwCoderTest, UninitialisedDictionaryRefusesUse)
{
    LzwDict dict;
    EXPECT_FALSE(dict.isInitialized());
    struct Case
    {
        std::function<void()> call;
        const char* expected;
    } cases[] = {
        {[&] { dict.getChar(300); }, "LZW dictionary: getChar(): not initialized"},
        {[&] { dict.getPrefix(300); }, "LZW dictionary: getPrefix(): not initialized"},
        {[&] { dict.init(256, 7); }, "LZW dictionary: unexpected bit code size"},
        {[&] { dict.init(256, 17); }, "LZW dictionary: unexpected bit code size"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.call), c.expected);

    // The record teaches three strings, 257 to 259. The stream 02 00 is the code 512, and 512 -
    // 257 = 255 is the index reported against a table of size 3.
    LzwDict grown(256, 16);
    encodeRecords(grown, {{1, 2, 1, 2, 1, 2}});
    // A code the dictionary does not hold is the container's index error.
    const std::string error = errorOf([&] { decodeAll(grown, {0x02, 0x00}); });
    EXPECT_EQ(error, "array: invalid index 255 (size=3)");
    // Code 257 was valid until here; after reset the dictionary answers as one that was never
    // initialised.
    grown.reset();
    EXPECT_FALSE(grown.isInitialized());
    EXPECT_EQ(errorOf([&] { grown.getChar(257); }), "LZW dictionary: getChar(): not initialized");
}
