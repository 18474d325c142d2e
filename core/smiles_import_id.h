// smilesImportLineId: where the id of a line of a SMILES import file begins, for
// ZoltaCore::smilesImportGetId.
#pragma once

namespace zolta
{
    // The line is the SMILES, blanks, an optional extension block between vertical bars,
    // blanks and the id (the rest of the line, inner blanks included). Returns a pointer
    // into line at the id, or null when the line ends before one. line is NUL-terminated.
    const char* smilesImportLineId(const char* line);
}
