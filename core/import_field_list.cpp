#include "import_field_list.h"

#include "base/buffer_scanner.h"
#include "base/string_pool.h"
#include "zolta_error.h"
#include "zolta_server_face.h"

using namespace velmor;

namespace zolta
{
    namespace
    {
        // Names end at a space or a comma only: a tab inside a name is part of it, while
        // the blanks skipped between names are every isspace() character.
        constexpr const char* NAME_DELIMITERS = " ,";
    }

    int parseImportFieldList(const char* text, StringPool& properties, StringPool& columns)
    {
        BufferScanner scanner(text);
        Array<char> property;
        Array<char> column;
        int count = 0;

        scanner.skipSpace();
        while (!scanner.isEOF())
        {
            scanner.readWord(property, NAME_DELIMITERS);
            scanner.skipSpace();
            // At the very end this fails with the scanner's end of stream: every entry
            // needs both names.
            scanner.readWord(column, NAME_DELIMITERS);
            scanner.skipSpace();
            properties.add(property.ptr());
            columns.add(column.ptr());
            count++;
            if (scanner.isEOF())
                break;
            if (scanner.readChar() != ',')
                throw ZoltaError("importParseFieldList(): comma expected");
            scanner.skipSpace();
        }
        return count;
    }

    bool findImportFieldWithoutColumn(const char* text, std::string& field)
    {
        if (text == nullptr)
            return false;
        BufferScanner scanner(text);
        Array<char> property;
        Array<char> column;

        scanner.skipSpace();
        while (!scanner.isEOF())
        {
            scanner.readWord(property, NAME_DELIMITERS);
            scanner.skipSpace();
            if (scanner.isEOF() || scanner.lookNext() == ',')
            {
                field = property.ptr();
                return true;
            }
            scanner.readWord(column, NAME_DELIMITERS);
            scanner.skipSpace();
            if (scanner.isEOF() || scanner.readChar() != ',')
                return false;
            scanner.skipSpace();
        }
        return false;
    }
}
