// MoleculeMorganFingerprintBuilder: extended-connectivity features of a molecule by
// iterated neighbourhood hashing (the Morgan scheme), packed into a bit array. The
// fingerprint builder fills the ECFP kinds of the similarity part with it; the hash
// arithmetic is stored data and must not change.
#pragma once

#include <cstdint>
#include <vector>

#include "base/array.h"

namespace velmor
{
    class BaseMolecule;

    class MoleculeMorganFingerprintBuilder
    {
    public:
        explicit MoleculeMorganFingerprintBuilder(BaseMolecule& mol);

        MoleculeMorganFingerprintBuilder(const MoleculeMorganFingerprintBuilder&) = delete;
        MoleculeMorganFingerprintBuilder& operator=(const MoleculeMorganFingerprintBuilder&) = delete;

        // res keeps its size (the similarity part's) and must not be empty.
        void packFingerprintECFP(int iterations, Array<unsigned char>& res);
        void packFingerprintFCFP(int iterations, Array<unsigned char>& res);

        // The features' hashes in the order found.
        void calculateDescriptorsECFP(int iterations, Array<unsigned>& res);
        void calculateDescriptorsFCFP(int iterations, Array<unsigned>& res);

    private:
        // The bonds a feature covers, one bit per bond index.
        using BondSet = std::vector<uint64_t>;

        struct BondDescriptor
        {
            int order;
            int neighbour; // position in atom_list, not the atom index
            int bond;
        };

        struct FeatureDescriptor
        {
            unsigned hash = 0;
            BondSet bonds;
        };

        struct AtomDescriptor
        {
            FeatureDescriptor current;
            FeatureDescriptor next;
            std::vector<BondDescriptor> neighbours;
        };

        using Invariant = unsigned (*)(BaseMolecule& mol, int atom);

        void initDescriptors(Invariant invariant);
        void buildDescriptors(int iterations);
        void calculateNewAtomDescriptors(int iteration);
        int bondDescriptorCmp(const BondDescriptor& a, const BondDescriptor& b) const;
        void _pack(Invariant invariant, int iterations, Array<unsigned char>& res);
        void _describe(Invariant invariant, int iterations, Array<unsigned>& res);

        static unsigned initialStateCallback_ECFP(BaseMolecule& mol, int atom);
        static unsigned initialStateCallback_FCFP(BaseMolecule& mol, int atom);
        static void setBits(unsigned hash, unsigned char* buffer, int size);

        BaseMolecule& _mol;
        int _words = 0;
        std::vector<AtomDescriptor> atom_list;
        std::vector<FeatureDescriptor> feature_list;
    };
}
