/*
 * Reads a mass operand's number as a float, inside withDetail, whose first callback builds the
 * quoted value.
 */
#include "zolta_pg_mass_operand.h"

#include <cstring>

#include "base/buffer_scanner.h"
#include "zolta_pg_encoding.h"
#include "zolta_pg_error.h"

namespace zolta
{
    float zoltaPgReadMass(const char* operand)
    {
        // Null is read as empty text, so strlen and the scanner always get a string.
        const char* text = operand != nullptr ? operand : "";
        return withDetail([&] { return zoltaPgValueDetail("mass", text, static_cast<int>(std::strlen(text))); },
                          [&] {
                              velmor::BufferScanner scanner(text);
                              scanner.skipSpace();
                              return scanner.readFloat();
                          });
    }
}
