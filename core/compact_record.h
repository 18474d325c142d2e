// CompactRecord: a stored molecule's compact form as the matchers take it: compressed
// through the session's dictionary, as the index keeps it, or plain, as the check of a row
// prepared it. CompactRecordReader: the one loader a matcher keeps for every record it
// reads, so that the loader's buffers and its cache of the dictionary's strings are made
// once, not for each candidate.
#pragma once

#include <memory>

namespace velmor
{
    class CmfLoader;
    class LzwDict;
}

namespace zolta
{
    struct CompactRecord
    {
        const char* data;
        int length;
        bool compressed;
    };

    class CompactRecordReader
    {
    public:
        CompactRecordReader();
        ~CompactRecordReader();
        CompactRecordReader(const CompactRecordReader&) = delete;
        CompactRecordReader& operator=(const CompactRecordReader&) = delete;

        // The loader, whose next loadMolecule reads the record; dict expands a compressed one.
        velmor::CmfLoader& open(velmor::LzwDict& dict, const CompactRecord& record);
        // The loader of the last record opened; null before the first.
        velmor::CmfLoader* last() const
        {
            return _loader.get();
        }

    private:
        std::unique_ptr<velmor::CmfLoader> _loader;
    };
}
