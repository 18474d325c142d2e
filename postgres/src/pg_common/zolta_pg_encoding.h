// The module's texts on their way out to the server. A text result or a message may carry
// bytes of the input (a name line, the head of an unreadable value), and the server takes
// neither as valid text unless it is valid in the database encoding: every text result
// and every report goes through these, which write each byte that does not belong to a
// valid character (a zero byte included) as the four characters \xNN. This is the one
// escaping of the module: results, reports and quoted values all use it.
#pragma once

#include <string>

namespace zolta
{
    // Whether the bytes are valid text of the database encoding, without a zero byte.
    bool zoltaPgIsValidText(const char* data, int length);

    // The bytes as valid text: unchanged when they are, else with the invalid bytes escaped.
    std::string zoltaPgValidText(const char* data, int length);

    // A value quoted for a DETAIL line: "The <what> is '<value>'." or, for a long one,
    // "The <what> (<n> bytes) starts with '<its first bytes>...'.", cut at a character
    // boundary ("are" and "start" for a plural what). Like any message text, every byte that is not part of a valid
    // character is written as \xNN; so is every control character (a line feed of a Molfile, say), so that the quote
    // stays on one line.
    std::string zoltaPgValueDetail(const char* what, const char* data, int length, bool plural = false);

    // The text cut to at most maxBytes bytes at a character boundary, with "..." behind
    // when it was cut: what a message quotes of a text of the input (a name line, say),
    // which may be as long as the input itself.
    std::string zoltaPgTextHead(const char* data, int length, int maxBytes);

    // The DETAIL line of a query that could not be set up: the query and, when not
    // empty, the options, each quoted as zoltaPgValueDetail quotes (nulls count as empty).
    std::string zoltaPgQueryDetail(const char* query, const char* options);
    // The same for a gross-formula query, told as its two fields: the sign and the
    // formula are read as one text, so a sign that the parser does not take shows as a
    // formula that it cannot read; the HINT says what it takes.
    std::string zoltaPgFormulaDetail(const std::string& sign, const std::string& formula);
    extern const char* const ZOLTA_PG_FORMULA_HINT;

    // The text of a report (a NOTICE, WARNING or ERROR with its DETAIL and HINT): as
    // zoltaPgValidText, and with control characters other than line feed and tab escaped
    // too. A database in SQL_ASCII takes any byte, but its clients read messages as UTF-8
    // as a rule: there a message is kept to valid UTF-8.
    std::string zoltaPgValidMessage(const char* data, int length);
}
