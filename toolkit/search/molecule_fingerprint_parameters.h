// MoleculeFingerprintParameters: the part sizes and switches of a molecule fingerprint,
// filled by the cartridge from its configuration and read by the fingerprint builders. The
// layout they give is stored in every index, so sizes and offsets follow one rule here.
#pragma once

namespace velmor
{
    // How the sim part of a fingerprint is computed; the values are stored configuration.
    enum class SimilarityType : int
    {
        SIM = 0,
        CHEM = 1,
        ECFP2 = 2,
        ECFP4 = 3,
        ECFP6 = 4,
        ECFP8 = 5,
        FCFP2 = 6,
        FCFP4 = 7,
        FCFP6 = 8,
        FCFP8 = 9
    };

    struct MoleculeFingerprintParameters
    {
        // No defaults: the user supplies every value. Sizes are in 8-byte words; 0 leaves
        // a part out.
        bool ext;
        SimilarityType similarity_type;
        int ord_qwords;
        int any_qwords;
        int tau_qwords;
        int sim_qwords;

        // The buffer holds ext, ord, sim, tau, any in this order, without gaps (not the
        // field order).
        int fingerprintSize() const
        {
            return 8 * (ord_qwords + any_qwords + tau_qwords + sim_qwords) + extSize();
        }
        int extSize() const
        {
            return ext ? 3 : 0;
        }
        int ordOffset() const
        {
            return extSize();
        }
        int simOffset() const
        {
            return ordOffset() + 8 * ord_qwords;
        }
        int tauOffset() const
        {
            return simOffset() + 8 * sim_qwords;
        }
        int anyOffset() const
        {
            return tauOffset() + 8 * tau_qwords;
        }
    };
}
