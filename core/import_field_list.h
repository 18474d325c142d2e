// parseImportFieldList: reads the field list of a bulk import ("property column, ...") into
// the two name pools of ZoltaCore; text from the caller of the SQL import functions.
#pragma once

namespace velmor
{
    class StringPool;
}

namespace zolta
{
    // Appends entry i as property name i and column name i and returns the number of
    // entries read. A failure leaves the entries read before it in the pools.
    int parseImportFieldList(const char* text, velmor::StringPool& properties, velmor::StringPool& columns);
}
