// NucleotideSplitter: how the Molfile reader learns the built-in sugar, phosphate and base
// templates of a nucleotide drawn as one template atom. The built-in templates live in the
// biopolymer library, above the formats, which installs the lookup once per process
// (NucleotidePartsProvider::install); until then no nucleotide is split.
#pragma once

#include <string>

namespace velmor
{
    class TGroup;

    class NucleotideSplitter
    {
    public:
        // One part: its short class name ("SUGAR", "PHOSPHATE", "BASE"), its name and the
        // built-in group, which lives for the whole process.
        struct Part
        {
            std::string monomerClass;
            std::string name;
            const TGroup* group = nullptr;
        };

        struct Parts
        {
            Part sugar;
            Part phosphate;
            Part base;
        };

        // True when name is a nucleotide of the class's kind; parts is filled then.
        using Split = bool (*)(const std::string& monomerClass, const std::string& name, Parts& parts);

        static void install(Split split);
        // False when nothing is installed.
        static bool split(const std::string& monomerClass, const std::string& name, Parts& parts);

    private:
        static Split _split;
    };
}
