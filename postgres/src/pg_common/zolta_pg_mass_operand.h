// zoltaPgReadMass: the number of a zolta.mass operand, which keeps the text as it was
// typed: read with the toolkit's scanner (leading blanks, then the longest number), the
// same for the row-by-row comparison and the index's mass search, so that both compare
// one float. An operand without a number fails with the scanner's error and a DETAIL
// line that quotes it.
#pragma once

namespace zolta
{
    float zoltaPgReadMass(const char* operand);
}
