// Number and list parsing of CDX property value texts for the CDX and CDXML loaders. A
// number is read whole (blanks around it allowed) or refused: "3x" is not 3. Object ids
// are read as unsigned 32-bit numbers. A refusal is a BadValue naming the piece of text
// and what it should have been; the loaders' property walks add the object and the
// property and throw it as their own error.
#pragma once

#include <string>
#include <vector>

#include "base/exception.h"
#include "cdx/cdx_map.h"
#include "cdx/cdxml_loader_records.h"

namespace velmor
{
    namespace cdxtext
    {
        // "'piece' is not <expected>"; the piece is quoted with its control and non-ASCII
        // bytes escaped and long pieces cut, so that a message stays short and readable.
        class BadValue : public Exception
        {
        public:
            BadValue(const std::string& piece, const char* expected);
        };

        // Fails unless the text is one decimal integer from INT_MIN to INT_MAX.
        int toInt(const std::string& text);
        // Fails unless the whole text is one number (as strtof reads it) within the float
        // range.
        float toFloat(const std::string& text);
        // A number that must be whole but may be written with a fraction of zeros, as the
        // binary decoder writes 64-bit floats ("3.000000"); fails like toInt otherwise.
        int toWholeNumber(const std::string& text);
        // An object id: a decimal number from -2^31 to 2^32 - 1 (ids above 2^31 are common
        // in binary documents).
        CdxId toId(const std::string& text);
        // The non-empty pieces of the text between blanks (spaces, tabs, line ends).
        std::vector<std::string> splitBlanks(const std::string& text);
        // The first up to max blank-separated numbers, each read by toFloat's rule, without
        // splitting the text; returns how many pieces the text has in all.
        size_t toFloats(const std::string& text, float* values, size_t max);
        // "R" followed by decimal digits only (the label of an R-site, the title of an
        // alternative group): true with the number, which may be out of any R-group range.
        bool rGroupNumber(const std::string& text, int& number);
        // True for "yes" in any letter case, exactly three characters long.
        bool isYes(const std::string& text);
        // text quoted for a message: printable ASCII as it stands, other bytes as \xHH, at
        // most a few dozen characters.
        std::string quoted(const std::string& text);

        // The value of a vocabulary name; a name the vocabulary lacks fails as not being
        // expected ("a bond order", "a node type").
        template <typename Key, typename Value>
        const Value& named(const cdx::CdxMap<Key, Value>& vocabulary, const Key& key, const std::string& text,
                           const char* expected)
        {
            const Value* value = vocabulary.find(key);
            if (value == nullptr)
                throw BadValue(text, expected);
            return *value;
        }

        inline int32_t named(const cdx::CdxMap<std::string, int32_t>& vocabulary, const std::string& name,
                             const char* expected)
        {
            return named<std::string, int32_t>(vocabulary, name, name, expected);
        }
    }
}
