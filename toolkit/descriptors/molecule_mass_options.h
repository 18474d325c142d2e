// MassOptions: the switches of the molecular mass calculator (MoleculeMass).
#pragma once

namespace velmor
{
    struct MassOptions
    {
        MassOptions();
        void reset();

        // Pseudo atoms, R-sites and template atoms are left out of every mass instead of
        // failing the calculation.
        bool ignore_special_atoms;
    };
}
