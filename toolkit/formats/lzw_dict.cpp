/*
 * Keeps each string as an entry made of a prefix code and a last byte, numbered in order of
 * arrival, so that an entry's code follows from its place in the array. Encoding finds strings
 * through hash buckets whose chains link entry numbers, while decoding follows prefixes and needs
 * no chains. That is why a table can be saved without them and have them rebuilt by ensureChained
 * before the first search. init or load must come before use, and both give the table a new
 * generation, which tells caches to forget its strings.
 */
#include "formats/lzw_dict.h"

#include <atomic>
#include <climits>

#include "base/buffer_scanner.h"
#include "base/output.h"
#include "base/scanner.h"

using namespace velmor;

LzwDict::LzwDict() = default;

LzwDict::LzwDict(int alphabetSize, int bitCodeSize)
{
    init(alphabetSize, bitCodeSize);
}

uint64_t LzwDict::_newGeneration()
{
    // Shared by all dictionaries and atomic, so two tables set up on different threads still get
    // different values.
    static std::atomic<uint64_t> last(0);
    return ++last;
}

void LzwDict::init(int alphabetSize, int bitCodeSize)
{
    _generation = _newGeneration();
    if (bitCodeSize < 8 || bitCodeSize > 16)
        throw Error("%s", "unexpected bit code size");
    _bitCodeSize = bitCodeSize;
    // With an alphabet of 256, codes 0 to 255 are single bytes, 256 stays unused and entry 0 gets
    // code 257.
    _nextFreeCode = alphabetSize + 1;
    _hashShift = 8;
    _alphabetSize = alphabetSize;
    _nextElement = 0;
    _entries.clear();
    _codeLimit = (1 << bitCodeSize) - 1;
    _resetTables();
    _modified = true;
    _frozen = false;
    _chained = true;
}

void LzwDict::_resetTables()
{
    // Unlinks every entry as well as emptying the buckets, since a link left over would join
    // chains that are built afresh.
    _bucketHead.clear();
    _bucketHead.expandFill(HASH_SIZE, NONE);
    for (int i = 0; i < _entries.size(); i++)
        _entries[i].next = NONE;
}

int LzwDict::dictSearch(int prefix, unsigned char byte, int hash) const
{
    // Chains only hold entries below _entries.size() (addElem and load see to it), so the
    // walk reads without index checks.
    const _Entry* const entries = _entries.ptr();
    // Entry 3 under an alphabet of 256 is returned as code 260. The hash must come from
    // hashFunction for the same prefix and byte.
    unsigned e = _bucketHead[hash];
    while (e != NONE)
    {
        const _Entry& entry = entries[e];
        if (entry.last == byte && entry.prefix == prefix)
            return _alphabetSize + 1 + static_cast<int>(e);
        e = entry.next;
    }
    return -1;
}

bool LzwDict::addElem(int prefix, unsigned char byte, int hash)
{
    // The highest code is itself usable: 16 bits allow codes up to 65535. There is no check for a
    // string that is already present, so callers search first.
    if (_frozen || _nextFreeCode > _codeLimit)
        return false;
    const uint16_t index = static_cast<uint16_t>(_entries.size());
    uint16_t& head = _bucketHead[hash];
    if (head == NONE)
        head = index;
    else
    {
        // New entries go to the tail, which keeps each chain in entry order, the order
        // ensureChained also produces.
        unsigned e = head;
        while (_entries[e].next != NONE)
            e = _entries[e].next;
        _entries[e].next = index;
    }
    _entries.push(_Entry{static_cast<uint16_t>(prefix), NONE, byte});
    _nextFreeCode++;
    _nextElement++;
    _modified = true;
    return true;
}

void LzwDict::_notInitialized(const char* caller)
{
    throw Error("%s: not initialized", caller);
}

void LzwDict::reset()
{
    _generation = _newGeneration();
    _frozen = false;
    // This value alone makes isInitialized false. The entries are not cleared here, so load does
    // that itself when it fails.
    _alphabetSize = -1;
    _bitCodeSize = 16;
    _codeLimit = 65535;
    _hashShift = 8;
    _modified = false;
}

void LzwDict::save(Output& out)
{
    out.writeBinaryInt(_alphabetSize);
    out.writeBinaryInt(_nextFreeCode);
    out.writeBinaryInt(_entries.size());
    out.writeBinaryInt(_bitCodeSize);
    for (int i = 0; i < _entries.size(); i++)
    {
        out.writeBinaryInt(_entries[i].prefix);
        out.writeByte(_entries[i].last);
    }
    out.writeBinaryInt(_nextElement);
    _modified = false;
}

void LzwDict::saveFull(Output& out)
{
    save(out);
    Array<char> written;
    written.expandFill(HASH_SIZE, 0);
    // Going through the entries rather than all 65536 buckets writes just the occupied ones, each
    // once: its number, its chain of entry numbers, then -1.
    for (int i = 0; i < _entries.size(); i++)
    {
        // The same value as hashFunction gives: prefix 65 and byte 66 fall into bucket 16961. A
        // 16-bit prefix and a shifted byte always stay below HASH_SIZE.
        const int bucket = (static_cast<int>(_entries[i].last) << _hashShift) ^ _entries[i].prefix;
        if (written[bucket] != 0)
            continue;
        out.writeBinaryInt(bucket);
        for (unsigned e = _bucketHead[bucket]; e != NONE; e = _entries[e].next)
            out.writeBinaryInt(static_cast<int>(e));
        out.writeBinaryInt(-1);
        written[bucket] = 1;
    }
}

void LzwDict::load(Scanner& in)
{
    // Renewed before anything is read, so that even a failed load makes caches drop the old
    // strings.
    _generation = _newGeneration();
    _modified = false;
    _frozen = false;
    const int alphabetSize = in.readBinaryInt();
    const int nextCode = in.readBinaryInt();
    const int count = in.readBinaryInt();
    const int bitCodeSize = in.readBinaryInt();
    // Checked before anything is allocated or shifted by them.
    if (bitCodeSize < 8 || bitCodeSize > 16)
        throw Error("%s", "unexpected bit code size");
    if (alphabetSize < 1 || alphabetSize > 256)
        throw Error("unexpected alphabet size %d", alphabetSize);
    const int codeLimit = (1 << bitCodeSize) - 1;
    // For 16-bit codes and an alphabet of 256 this is 65279 entries, which also keeps entry
    // numbers below NONE.
    const int capacity = codeLimit > alphabetSize ? codeLimit - alphabetSize : 0;
    if (count < 0 || count > capacity)
        throw Error("entry count %d exceeds the limit %d", count, capacity);
    if (nextCode != alphabetSize + 1 + count)
        throw Error("next code %d does not follow %d entries", nextCode, count);

    // The rest is read in one go and parsed in place: a dictionary holds up to 65535
    // entries and their chains, and index scans load it for every search. Running short of
    // bytes re-reads at that place through the scanner, which fails as it always has.
    const long long base = in.tell();
    // A memory scanner's bytes are parsed where they lie.
    Array<char> rest;
    const unsigned char* bytes = nullptr;
    int available = 0;
    auto* const memory = dynamic_cast<BufferScanner*>(&in);
    const long long length = memory != nullptr ? in.length() : -1;
    // Other scanners have length -1 here and take the branch that copies the rest, as does a
    // memory too long for an int.
    if (length >= base && length - base <= INT_MAX)
    {
        bytes = reinterpret_cast<const unsigned char*>(memory->curptr());
        available = static_cast<int>(length - base);
    }
    else
    {
        in.readAll(rest);
        bytes = reinterpret_cast<const unsigned char*>(rest.ptr());
        available = rest.size();
    }
    int pos = 0;
    auto readInt = [&]() {
        if (available - pos < 4)
        {
            in.seek(base + pos, SEEK_SET);
            return in.readBinaryInt();
        }
        // Least significant byte first: 01 01 00 00 reads as 257.
        const unsigned value = static_cast<unsigned>(bytes[pos]) | (static_cast<unsigned>(bytes[pos + 1]) << 8) |
                               (static_cast<unsigned>(bytes[pos + 2]) << 16) |
                               (static_cast<unsigned>(bytes[pos + 3]) << 24);
        pos += 4;
        return static_cast<int>(value);
    };
    auto readByte = [&]() {
        if (pos >= available)
        {
            in.seek(base + pos, SEEK_SET);
            return in.readByte();
        }
        return bytes[pos++];
    };

    // The entries are read into place; a damaged dictionary leaves this one uninitialised
    // rather than half replaced.
    int nextElement = 0;
    try
    {
        _entries.clear();
        _entries.reserve(count);
        for (int i = 0; i < count; i++)
        {
            const int prefix = readInt();
            const unsigned char last = readByte();
            // A prefix below the entry's own code (and never the unused code) keeps every
            // expansion finite.
            if (prefix < 0 || prefix == alphabetSize || prefix >= alphabetSize + 1 + i)
                throw Error("entry %d has the invalid prefix %d", i, prefix);
            _entries.push(_Entry{static_cast<uint16_t>(prefix), NONE, last});
        }
        nextElement = readInt();
        if (nextElement != count)
            throw Error("next element %d does not follow %d entries", nextElement, count);
    }
    catch (...)
    {
        // Cleared before _resetTables so that no entry is left to unlink, and before reset, which
        // marks the table uninitialised.
        _entries.clear();
        _resetTables();
        reset();
        throw;
    }

    _alphabetSize = alphabetSize;
    _nextFreeCode = nextCode;
    _bitCodeSize = bitCodeSize;
    _codeLimit = codeLimit;
    _nextElement = nextElement;
    _resetTables();

    const int chainsAt = pos;
    // Each entry may stand in the buckets once, so no chain can loop.
    Array<char> seen;
    seen.expandFill(count, 0);
    auto take = [&](int e) {
        if (seen[e] != 0)
            throw Error("entry %d is chained twice", e);
        seen[e] = 1;
    };
    // The chains run to the end of the input, so nothing else may follow the dictionary there. The
    // numbers 16961, 0, 5, -1 make entry 0 the head of bucket 16961 with entry 5 after it.
    while (pos < available)
    {
        const int bucket = readInt();
        int e = readInt();
        take(e);
        _bucketHead[bucket] = static_cast<uint16_t>(e);
        for (int v = readInt(); v != -1; v = readInt())
        {
            take(v);
            _entries[e].next = static_cast<uint16_t>(v);
            e = v;
        }
    }
    // Entries with no bytes after them mean the short form, and ensureChained then has work to do.
    // An empty table has nothing to chain.
    _chained = count == 0 || pos > chainsAt;
    // Parsing in place did not move the scanner along, so it is set here to the end of what was
    // used.
    in.seek(base + pos, SEEK_SET);
}

void LzwDict::ensureChained()
{
    if (_chained)
        return;
    _resetTables();
    // Each chain in entry order, as encoding made it: tails are kept aside while linking.
    Array<uint16_t> tail;
    // Remembering each bucket's last entry lets the loop link every entry in one step instead of
    // walking its chain.
    tail.expandFill(HASH_SIZE, NONE);
    for (int i = 0; i < _entries.size(); i++)
    {
        const int hash = hashFunction(_entries[i].prefix, _entries[i].last);
        if (_bucketHead[hash] == NONE)
            _bucketHead[hash] = static_cast<uint16_t>(i);
        else
            _entries[tail[hash]].next = static_cast<uint16_t>(i);
        tail[hash] = static_cast<uint16_t>(i);
    }
    _chained = true;
}
