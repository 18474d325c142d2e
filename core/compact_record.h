// CompactRecord: a stored molecule's compact form as the matchers take it: compressed
// through the session's dictionary, as the index keeps it, or plain, as the check of a row
// prepared it.
#pragma once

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

    // The loader's next loadMolecule reads the record; dict expands a compressed one.
    void setCompactRecord(velmor::CmfLoader& loader, velmor::LzwDict& dict, const CompactRecord& record);
}
