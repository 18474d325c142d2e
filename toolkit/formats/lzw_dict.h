// LzwDict: the LZW string table that every compact record of a search index shares. Encoding
// extends it, decoding only looks codes up, and the index persists it beside its records.
// It has no lock: one thread encodes into a dictionary at a time (the caller serialises the
// savers that share it), and decoders may read it concurrently only while nobody encodes.
#pragma once

#include <cstdint>

#include "base/array.h"
#include "base/exception.h"

namespace velmor
{
    class Output;
    class Scanner;

    class LzwDict
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "LZW dictionary: ");

        // Every code width shares one table size: the hash of a 16-bit prefix and a byte.
        static constexpr int HASH_SIZE = 65536;

        LzwDict();
        LzwDict(int alphabetSize, int bitCodeSize);

        LzwDict(const LzwDict&) = delete;
        LzwDict& operator=(const LzwDict&) = delete;

        void init(int alphabetSize, int bitCodeSize);
        bool isInitialized() const
        {
            return _alphabetSize != -1;
        }
        int getAlphabetSize() const
        {
            return _alphabetSize;
        }
        int getBitCodeSize() const
        {
            return _bitCodeSize;
        }
        int getSize() const
        {
            return _entries.size();
        }

        int hashFunction(int prefix, unsigned char byte) const
        {
            return prefix ^ (static_cast<int>(byte) << _hashShift);
        }
        // The code of (prefix, byte), or -1.
        int dictSearch(int prefix, unsigned char byte, int hash) const;
        // False, and nothing changes, once the code space is used up.
        bool addElem(int prefix, unsigned char byte, int hash);

        // Inline: a decoder asks for both once per byte of every record it expands.
        unsigned char getChar(int code) const
        {
            if (!isInitialized())
                _notInitialized("getChar()");
            return _entries[code - _alphabetSize - 1].last;
        }
        int getPrefix(int code) const
        {
            if (!isInitialized())
                _notInitialized("getPrefix()");
            return _entries[code - _alphabetSize - 1].prefix;
        }

        // The string of code from its last byte to its first into out, at most room bytes:
        // their number, or -1 when they do not fit. A code outside the table fails as
        // getChar does.
        int expandReversed(int code, char* out, int room) const
        {
            if (!isInitialized())
                _notInitialized("getChar()");
            int n = 0;
            while (code > _alphabetSize)
            {
                if (n == room)
                    return -1;
                const int index = code - _alphabetSize - 1;
                const _Entry& entry = index < _entries.size() ? _entries.ptr()[index] : _entries[index];
                out[n++] = static_cast<char>(entry.last);
                code = entry.prefix;
            }
            if (n == room)
                return -1;
            out[n++] = static_cast<char>(code);
            return n;
        }

        // Changes whenever the strings may change other than by new ones being appended (init,
        // load, reset), and differs between dictionaries: what a reader remembers of the
        // strings under one value stays true while it lasts.
        uint64_t generation() const
        {
            return _generation;
        }

        bool isModified() const
        {
            return _modified;
        }
        void resetModified()
        {
            _modified = false;
        }
        // A frozen dictionary takes no new strings until it is loaded, reset or initialised
        // again: encoding goes on with the strings it has, as in a full one.
        void freeze()
        {
            _frozen = true;
        }
        void reset();

        // The short form: the strings only; a loaded one decodes everything, and its hash
        // chains are made when it first encodes (ensureChained).
        void save(Output& out);
        // The short form followed by the hash buckets.
        void saveFull(Output& out);
        // Checks the stored table before taking it, so that a corrupt one can neither make
        // codes out of range nor let a decode loop.
        void load(Scanner& in);
        // Makes the hash chains of a table loaded in the short form, so that encoding finds
        // its strings; an encoder calls it before its first search.
        void ensureChained();

    private:
        // Codes and entry numbers never pass 65535, so a string and its hash chain link fit
        // in six bytes side by side: a full table stays small enough for the caches, and a
        // probe touches one record.
        static constexpr uint16_t NONE = 0xFFFF;
        struct _Entry
        {
            uint16_t prefix;
            uint16_t next;
            unsigned char last;
        };

        void _resetTables();
        [[noreturn]] static void _notInitialized(const char* caller);
        static uint64_t _newGeneration();

        int _hashShift = 8;
        int _bitCodeSize = 16;
        int _alphabetSize = -1;
        int _codeLimit = 65535;
        int _nextFreeCode = 0;
        int _nextElement = 0;
        bool _modified = false;
        bool _frozen = false;
        // Whether the hash chains hold every entry.
        bool _chained = true;
        uint64_t _generation = _newGeneration();
        Array<_Entry> _entries;
        Array<uint16_t> _bucketHead;
    };
}
