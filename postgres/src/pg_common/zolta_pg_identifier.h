// ZoltaPgIdentifier: a table or column name given by an SQL caller, read by the server's
// identifier rules (dotted parts; unquoted parts fold to lower case) and written back as
// the server quotes identifiers, so that the text can only ever name an object.
#pragma once

namespace velmor
{
    class Output;
}

namespace zolta
{
    class ZoltaPgIdentifier
    {
    public:
        // maxParts is 1 for a column, 3 for a table (database.schema.table). A text that
        // is not such a name fails with the server's own message.
        static void append(velmor::Output& out, const char* name, int maxParts);
        // Whether a table or view of that name (read as append reads it) is visible on the
        // search path, or in the schema it names.
        static bool relationExists(const char* name);
    };
}
