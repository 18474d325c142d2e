// The nuclide data from which Element builds its isotope table: generated once by
// tools/generate_isotope_table.py into element_isotope_table.cpp and read only there.
#pragma once

namespace velmor
{
    // One isotope-table entry. Isotope -1 is the natural composition of the element
    // (its mass is the standard atomic weight, its abundance 0); any other value is a
    // mass number. Masses are in unified atomic mass units, abundances in percent, both
    // the float nearest to the published decimal value.
    struct ElementIsotopeRow
    {
        int element;
        int isotope;
        float mass;
        float abundance;
    };

    // Ordered by element, then isotope; every element 1-118 appears.
    extern const ElementIsotopeRow ELEMENT_ISOTOPE_ROWS[];
    extern const int ELEMENT_ISOTOPE_ROW_COUNT;

    // For each element without a standard atomic weight: the nuclide whose relative mass
    // stands in for it.
    struct ElementWeightNuclide
    {
        int element;
        int isotope;
    };

    extern const ElementWeightNuclide ELEMENT_WEIGHT_NUCLIDES[];
    extern const int ELEMENT_WEIGHT_NUCLIDE_COUNT;
}
