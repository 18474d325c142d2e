// The module's texts on their way out to the server. A text result or a message may carry
// bytes of the input (a name line, the head of an unreadable value), and the server takes
// neither as valid text unless it is valid in the database encoding: every text result
// and every report goes through these, which write each byte that does not belong to a
// valid character (a zero byte included) as the four characters \xNN.
#pragma once

#include <string>

namespace zolta
{
    // Whether the bytes are valid text of the database encoding, without a zero byte.
    bool zoltaPgIsValidText(const char* data, int length);

    // The bytes as valid text: unchanged when they are, else with the invalid bytes escaped.
    std::string zoltaPgValidText(const char* data, int length);

    // The same for a zero-terminated text into a fixed buffer of size bytes (at least 5),
    // cut at a character boundary when it does not fit; for reports that are made without
    // a C++ object alive (an ERROR leaves by a jump). Returns out.
    char* zoltaPgValidText(const char* text, char* out, int size);
}
