// MonomerClass: the class of a monomer template (amino acid, sugar, phosphate, base, ...).
// Templates of the editor document and of the monomer library carry one; the names of the
// values are those of the editor JSON "class" member.
#pragma once

#include <cstdint>

namespace velmor
{
    enum class MonomerClass : int32_t
    {
        AminoAcid = 0,
        Sugar = 1,
        Phosphate = 2,
        Base = 3,
        Terminator = 4,
        Linker = 5,
        Unknown = 6,
        CHEM = 7,
        DNA = 8,
        RNA = 9
    };
}
