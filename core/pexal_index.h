// PexalIndex: prepares one molecule for the index (compact form, coordinates, fingerprint,
// gross formula, counted elements, mass, per-component exact hash) and keeps the last
// prepared record for the caller to read; used by single-record and parallel preparation.
#pragma once

#include <memory>

#include "base/array.h"
#include "zolta_index.h"

namespace velmor
{
    class CmfSaver;
    class Molecule;
}

namespace zolta
{
    class PexalIndex : public ZoltaIndex
    {
    public:
        // One distinct component hash and the number of components that have it.
        struct HashEntry
        {
            int count;
            unsigned hash;
        };

        // Elements counted for the shadow table, in column order: C, N, O, P, S, H.
        static constexpr int COUNTED_ELEMENTS = 6;
        static int countedElementNumber(int index);

        PexalIndex();
        ~PexalIndex() override;

        void prepare(velmor::Scanner& input, velmor::Output& output, std::mutex* lock) override;
        void clear() override;
        // Takes the record that other prepared, leaving other as it is; the molecule it was
        // prepared from stays behind.
        void copyRecord(const PexalIndex& other);
        // Gives back the molecule the record was prepared from and the working buffers of its
        // preparation; the record stays, and the next preparation makes them afresh.
        void releaseStructure();

        // The exact-match hash: hydrogens left out, one entry per distinct component hash in
        // the order of first appearance. Queries and records must agree on it.
        static void calculateHash(velmor::Molecule& mol, velmor::Array<HashEntry>& hash);

        // The refinement passes of a component's hash: (bonds + 1) / 2, but no more than
        // this, so that hashing stays linear in the atoms of a very large component (each
        // pass visits every bond). Components of up to 8,192 bonds get their full count;
        // a larger one hashes to another value than before the bound, so an index that
        // holds one needs REINDEX for exact searches to find it.
        static constexpr int MAX_HASH_PASSES = 4096;
        static int hashPasses(int bonds)
        {
            const int passes = (bonds + 1) / 2;
            return passes < MAX_HASH_PASSES ? passes : MAX_HASH_PASSES;
        }

        // The compact form as the index stores it: compressed through the session's
        // dictionary (here, when the preparation deferred it).
        const velmor::Array<char>& getCmf();
        // The compact form uncompressed, as the compressed one expands.
        const velmor::Array<char>& getPlainCmf() const
        {
            return _cmfPlain;
        }
        const velmor::Array<char>& getXyz() const
        {
            return _xyz;
        }
        const velmor::Array<HashEntry>& getHash() const
        {
            return _hash;
        }
        // NUL-terminated texts.
        const char* getGross() const
        {
            return _gross.ptr();
        }
        const char* getCountedElementsText() const
        {
            return _countedElementsText.ptr();
        }
        const char* getFingerprintSimHex() const
        {
            return _fingerprintSimHex.ptr();
        }
        const velmor::Array<int>& getCountedElements() const
        {
            return _countedElements;
        }
        const velmor::Array<char>& getFingerprint() const
        {
            return _fingerprint;
        }
        float getMass() const
        {
            return _mass;
        }
        int getSimBitCount() const
        {
            return _simBitCount;
        }

    private:
        class PlainOutput;
        struct HashScratch;
        static void _calculateHash(velmor::Molecule& mol, velmor::Array<HashEntry>& hash, HashScratch& scratch);
        void _load(velmor::Scanner& input);
        void _calculateFingerprint(velmor::Output& output);
        void _compactForm(std::mutex* lock);
        // Compresses the plain compact form into the record's, through the shared dictionary.
        void _compress(std::mutex* lock);
        void _grossAndMass();

        std::unique_ptr<velmor::Molecule> _molecule;
        std::unique_ptr<HashScratch> _hashScratch;
        velmor::Array<char> _cmfPlain;
        std::unique_ptr<PlainOutput> _cmfPlainOutput;
        std::unique_ptr<velmor::CmfSaver> _cmfSaver;
        velmor::Array<char> _cmf;
        // Whether _cmf still has to be made from _cmfPlain.
        bool _compressionDeferred = false;
        velmor::Array<char> _xyz;
        velmor::Array<HashEntry> _hash;
        velmor::Array<char> _gross;
        velmor::Array<char> _fingerprint;
        velmor::Array<char> _fingerprintSimHex;
        velmor::Array<char> _countedElementsText;
        velmor::Array<int> _countedElements;
        velmor::Array<int> _grossCounts;
        float _mass = -1.0f;
        int _simBitCount = -1;
    };
}
