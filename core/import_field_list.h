// parseImportFieldList: reads the field list of a bulk import ("property column, ...") into
// the two name pools of ZoltaCore; text from the caller of the SQL import functions.
#pragma once

#include <string>

namespace velmor
{
    class StringPool;
}

namespace zolta
{
    // Appends entry i as property name i and column name i and returns the number of
    // entries read. A failure leaves the entries read before it in the pools.
    int parseImportFieldList(const char* text, velmor::StringPool& properties, velmor::StringPool& columns);

    // True, with the data field's name, when an entry of the list names a data field but no
    // column (at the end of the list or before a comma): the parser would fail there with
    // the scanner's end of stream, or take an empty column name. Other faults are left to
    // the parser.
    bool findImportFieldWithoutColumn(const char* text, std::string& field);
}
