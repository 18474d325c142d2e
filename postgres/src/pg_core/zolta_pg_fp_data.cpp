#include "zolta_pg_fp_data.h"

namespace zolta
{
    namespace
    {
        void copyBytes(velmor::Array<char>& target, const char* bytes, int length)
        {
            if (bytes == nullptr || length <= 0)
                target.clear();
            else
                target.copy(bytes, length);
        }
    }

    void ZoltaPgFpData::setCmf(const char* bytes, int length)
    {
        copyBytes(_cmf, bytes, length);
    }

    void ZoltaPgFpData::setXyz(const char* bytes, int length)
    {
        copyBytes(_xyz, bytes, length);
    }

    void ZoltaPgFpData::setFingerprint(const char* bytes, int nbits)
    {
        _bits.clear();
        if (bytes == nullptr)
            return;
        for (int i = 0; i < nbits; i++)
            if ((static_cast<unsigned char>(bytes[i / 8]) >> (i % 8)) & 1)
                _bits.push(i);
    }
}
