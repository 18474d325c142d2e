// Small helpers shared by the editor JSON reader and writer, the template formats and the
// reaction-scheme detector: UTF-8 and Latin-1 checks and conversions, base64 and splitting
// tests, the text of the model's char arrays, the one-letter texts of CIP descriptors, the
// two forms of template attachment-point labels, the number after a label prefix, and where
// a point projects onto a segment.
#pragma once

#include <string>
#include <vector>

#include "base/array.h"
#include "base/vec2f.h"
#include "molecule/cip_desc.h"

namespace velmor
{
    // Checks the byte structure only (lead bytes and continuation counts); overlong forms,
    // surrogates and code points above U+10FFFF are not examined. The empty text is valid.
    bool isValidUtf8(const std::string& s);

    // Every byte is taken as a Latin-1 character; bytes from 0x80 become two UTF-8 bytes.
    std::string latin1ToUtf8(const std::string& s);

    // The maximal runs without the delimiter, in order; never an empty piece.
    std::vector<std::string> splitString(const std::string& s, char delimiter);

    // Whether s is padded base64 text (RFC 4648 alphabet, length a multiple of four, "="
    // only in the last one or two places). The empty text is base64.
    bool isBase64(const std::string& s);

    // The model's texts are NUL-terminated, or empty with length 0: the characters up to the
    // first NUL, or the whole array when it has none.
    std::string charArrayText(const Array<char>& chars);

    // "R", "S", "r", "s", "E" or "Z"; an empty text for NONE and any other value.
    std::string CIPToString(CIPDesc cip);
    // The reverse of CIPToString for exactly those six texts (case-sensitive); NONE otherwise.
    CIPDesc stringToCIP(const std::string& text);

    // Template attachment points are labelled "R1", "R2", ... or "Al", "Br", then a capital
    // letter and "x" ("Cx" for R3). Labels of neither form come back unchanged.
    std::string rLabelToApLabel(const std::string& label);
    std::string apLabelToRLabel(const std::string& label);

    // The number after prefix as std::stoi reads it (so a rest without a leading number
    // throws std::invalid_argument and one beyond the int range std::out_of_range); -1 when
    // label does not start with prefix or nothing follows it.
    int getIdAfterPrefix(const std::string& label, const std::string& prefix);

    // Where point projects onto the segment a-b: 0 before a, 1 between a and b, 3 beyond b
    // (2 only by rounding). Bit 0 is the sign of (point - a).(a - b), bit 1 that of
    // (point - b).(a - b); a negative zero counts as negative.
    int segmentProjectionCode(Vec2f point, Vec2f a, Vec2f b);
}
