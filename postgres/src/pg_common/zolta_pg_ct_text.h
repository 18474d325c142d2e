// zoltaPgIsMolfile, zoltaPgIsRxnfile: whether a stored structure text is a connection
// table that an SD or RD file can hold as it stands. The export functions copy the text
// unchanged, so they refuse any other form (a SMILES, say), which other programs would
// not read as a record.
#pragma once

namespace zolta
{
    // A Molfile (V2000 or V3000): a counts line as its fourth line, an "M  END" line after
    // it, and no line that would end an SD record ("$$$$").
    bool zoltaPgIsMolfile(const char* text, int length);
    // An Rxnfile (V2000 or V3000): the "$RXN" line first, and no "$$$$" line.
    bool zoltaPgIsRxnfile(const char* text, int length);
}
