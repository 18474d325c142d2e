// MonomerCollapseProvider: gives the molecule model's collapse of expanded monomers its
// canonical strings, its exact matcher and its view of a monomer library (see
// MonomerCollapseServices). Installed once per process at start-up.
#pragma once

namespace velmor
{
    class MonomerCollapseProvider
    {
    public:
        static void install();
    };
}
