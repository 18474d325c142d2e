// CmlAtomRecord: the texts read for one CML atom before the atom is made; an empty field
// was not given. Filled from either form of "atomArray" by the CML molecule reader.
#pragma once

#include <string>

namespace velmor
{
    struct CmlAtomRecord
    {
        std::string id;
        std::string elementType;
        std::string mrvPseudo;
        std::string mrvAlias;
        std::string isotope;
        std::string formalCharge;
        std::string spinMultiplicity;
        std::string radical;
        std::string mrvValence;
        std::string rgroupRef;
        std::string attachmentPoint;
        // Read and kept; nothing uses it.
        std::string attachmentOrder;
        std::string mrvQueryProps;
        std::string hydrogenCount;
        std::string mrvMap;
        std::string reactionStereo;
        std::string exactChange;
        std::string x;
        std::string y;
        std::string z;
    };
}
