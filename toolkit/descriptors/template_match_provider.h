// TemplateMatchProvider: gives the molecule model's full-structure-to-template conversion its
// exact substructure search and its InChI strings (see TemplateMatchServices).
#pragma once

namespace velmor
{
    class TemplateMatchProvider
    {
    public:
        static void install();
    };
}
