// DrawingUnitsOptions: the lengths of a drawing (bond length, margins, font size) with the
// unit each is given in; readers, writers and the reaction diagram layout convert them to
// points to compare them.
#pragma once

namespace velmor
{
    struct DrawingUnitsOptions
    {
        enum
        {
            UNIT_PT = 0,
            UNIT_PX = 1,
            UNIT_INCH = 2,
            UNIT_CM = 3
        };

        float bond_length = 100.0f;
        int bond_length_unit = UNIT_PX;
        float component_margin = 50.0f;
        int component_margin_unit = UNIT_PX;
        // Pixels per inch for lengths given in pixels.
        int ppi = 72;
        // Negative: not set.
        float font_size = -1.0f;
        int font_size_unit = UNIT_PT;
        float extra_length = -1.0f;
        int extra_length_unit = UNIT_PT;
        // A BaseMolecule::LABEL_MODE for the label-including bounding box.
        int label_mode = 2;

        // The length in points; unknown unit codes leave it unchanged.
        float toPoints(float value, int unit) const;
        // Component margin over bond length.
        float lengthRatio() const;
        // Font size over bond length.
        float fontRatio() const;
    };
}
