// isSequenceConnection and isExtendedSequenceConnection: whether a connection between
// monomer A at point pa and monomer B at point pb continues a chain, by the classes of the
// monomers and the attachment points. The document's chain walk asks them.
#pragma once

#include <string>

#include "molecule/monomer_class.h"

namespace velmor
{
    bool isSequenceConnection(MonomerClass a, const std::string& pa, MonomerClass b, const std::string& pb);
    // Also R1-R2 links among sugars, phosphates, CHEM and nucleotides, and R1-R1 with CHEM.
    bool isExtendedSequenceConnection(MonomerClass a, const std::string& pa, MonomerClass b, const std::string& pb);
}
