/*
 * Computes byte positions in the fingerprint buffer, where each offset is the previous part's
 * offset plus its size at 8 bytes a word.
 */
#include "search/molecule_fingerprint_parameters.h"

using namespace velmor;

int MoleculeFingerprintParameters::extSize() const
{
    return ext ? 3 : 0;
}

int MoleculeFingerprintParameters::ordOffset() const
{
    return extSize();
}

int MoleculeFingerprintParameters::simOffset() const
{
    // With ext on and ord_qwords 25, this is 3 + 200 = 203.
    return ordOffset() + 8 * ord_qwords;
}

int MoleculeFingerprintParameters::tauOffset() const
{
    return simOffset() + 8 * sim_qwords;
}

int MoleculeFingerprintParameters::anyOffset() const
{
    return tauOffset() + 8 * tau_qwords;
}

int MoleculeFingerprintParameters::fingerprintSize() const
{
    return 8 * (ord_qwords + any_qwords + tau_qwords + sim_qwords) + extSize();
}
