/*
 * Converts lengths to points at 72 points per inch, so that lengths given in different units can
 * be divided by each other: 144 px at 96 ppi are 1.5 inches, which gives 108 points.
 */
#include "layout/drawing_units_options.h"

using namespace velmor;

float DrawingUnitsOptions::toPoints(float value, int unit) const
{
    switch (unit)
    {
    case UNIT_PX:
        return value / static_cast<float>(ppi) * 72.0f;
    case UNIT_INCH:
        return value * 72.0f;
    case UNIT_CM:
        return value * 72.0f / 2.54f;
    default:
        return value;
    }
}

float DrawingUnitsOptions::lengthRatio() const
{
    return toPoints(component_margin, component_margin_unit) / toPoints(bond_length, bond_length_unit);
}

float DrawingUnitsOptions::fontRatio() const
{
    return toPoints(font_size, font_size_unit) / toPoints(bond_length, bond_length_unit);
}
