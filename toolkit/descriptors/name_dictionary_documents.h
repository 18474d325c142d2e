// The name parser's vocabulary as eight constant XML documents, read by
// MoleculeNameParser::DictionaryManager. The element table is generated
// (scripts/gen_element_names.py); the others are written by hand.
#pragma once

namespace velmor
{
    namespace name_dictionary_documents
    {
        extern const char TOKEN_TYPES[];
        extern const char ALKANES[];
        extern const char MULTIPLIERS[];
        extern const char SEPARATORS[];
        extern const char FLAGS[];
        extern const char TRIVIAL[];
        extern const char SKELETAL[];
        extern const char BASIC_ELEMENTS[];
    }
}
