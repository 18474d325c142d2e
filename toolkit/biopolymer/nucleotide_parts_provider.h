// NucleotidePartsProvider: gives the Molfile reader the built-in sugar, phosphate and base
// templates of the natural nucleotides (see NucleotideSplitter).
#pragma once

namespace velmor
{
    class NucleotidePartsProvider
    {
    public:
        static void install();
    };
}
