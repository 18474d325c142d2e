// writeFixedFloat: puts a float into a JsonWriter as a bare JSON number with a fixed number
// of digits after the point, for writers whose callers ask for reproducible number text.
#pragma once

namespace velmor
{
    class JsonWriter;

    // digits >= 0: fixed notation with exactly that many digits (no point for 0);
    // digits < 0: the "%f" form, six digits after the point.
    void writeFixedFloat(JsonWriter& writer, float value, int digits);
}
