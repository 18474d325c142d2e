/*
 * Names the JSON members that hold an atom's query properties, six ints and two strings, and gives
 * each the option index used with the getters and setters of DovObjWithProps, which also does the
 * reading and writing.
 */
#include "molecule/dov_query_properties.h"

namespace velmor
{
    DovQueryProperties::DovQueryProperties() = default;
    DovQueryProperties::DovQueryProperties(const DovQueryProperties& other) = default;
    DovQueryProperties& DovQueryProperties::operator=(const DovQueryProperties& other) = default;
    DovQueryProperties::~DovQueryProperties() = default;

    const DovObjWithProps::KeyTable& DovQueryProperties::getIntPropStrToIdx() const
    {
        static const KeyTable table = {{"degree", 0},       {"ringMembership", 1},   {"ringSize", 2},
                                       {"connectivity", 3}, {"ringConnectivity", 4}, {"atomicMass", 5}};
        return table;
    }

    const DovObjWithProps::KeyTable& DovQueryProperties::getStringPropStrToIdx() const
    {
        // Indexes count per type, so aromaticity shares 0 with degree without a clash.
        static const KeyTable table = {{"aromaticity", 0}, {"chirality", 1}};
        return table;
    }
}
