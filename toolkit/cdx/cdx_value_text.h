// Number and list parsing of CDX property value texts for the CDX and CDXML loaders: the
// standard library's stoi and stof rules (leading blanks skipped, the longest number prefix
// taken) with their failures as std::invalid_argument and std::out_of_range, and object
// ids read as unsigned 32-bit numbers.
#pragma once

#include <string>
#include <vector>

#include "cdx/cdxml_loader_records.h"

namespace velmor
{
    namespace cdxtext
    {
        // Fails with "invalid stoi argument" or "stoi argument out of range".
        int toInt(const std::string& text);
        // Fails with "invalid stof argument" or "stof argument out of range".
        float toFloat(const std::string& text);
        // An object id: a decimal number from -2^31 to 2^32 - 1 (ids above 2^31 are common
        // in binary documents); fails like toInt.
        CdxId toId(const std::string& text);
        // The non-empty pieces of the text between blanks (spaces, tabs, line ends).
        std::vector<std::string> splitBlanks(const std::string& text);
        // The first up to max blank-separated numbers, each read by toFloat's rule, without
        // splitting the text; returns how many pieces the text has in all.
        size_t toFloats(const std::string& text, float* values, size_t max);
        // True for "yes" in any letter case, exactly three characters long.
        bool isYes(const std::string& text);
    }
}
