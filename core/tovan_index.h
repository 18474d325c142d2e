// TovanIndex: prepares one reaction for the index (compact form, fingerprint, reaction hash)
// and keeps the last prepared record for the caller to read; used by single-record and
// parallel preparation.
#pragma once

#include <memory>

#include "base/array.h"
#include "zolta_index.h"

namespace velmor
{
    class Reaction;
}

namespace zolta
{
    class TovanIndex : public ZoltaIndex
    {
    public:
        TovanIndex();
        ~TovanIndex() override;

        void prepare(velmor::Scanner& input, velmor::Output& output, std::mutex* lock) override;
        void clear() override;
        // Gives back the reaction the record was prepared from; the record stays, and the
        // next preparation makes it afresh.
        void releaseStructure();
        // Takes the record that other prepared, leaving other as it is; the reaction it was
        // prepared from stays behind.
        void copyRecord(const TovanIndex& other);

        const velmor::Array<char>& getFingerprint() const
        {
            return _fingerprint;
        }
        const velmor::Array<char>& getCrf() const
        {
            return _crf;
        }
        int getHash() const
        {
            return _hash;
        }
        // NUL-terminated.
        const char* getHashHex() const
        {
            return _hashHex.ptr();
        }

    private:
        void _load(velmor::Scanner& input);

        std::unique_ptr<velmor::Reaction> _reaction;
        velmor::Array<char> _fingerprint;
        velmor::Array<char> _crf;
        int _hash = 0;
        velmor::Array<char> _hashHex;
    };
}
