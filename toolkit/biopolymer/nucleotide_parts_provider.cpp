/*
 * Connects the nucleotide splitter with the built-in monomer templates: a callback looks a
 * nucleotide up by class and name and hands out its phosphate, sugar and base.
 */
#include "biopolymer/nucleotide_parts_provider.h"

#include "biopolymer/monomer_templates.h"
#include "formats/nucleotide_splitter.h"

using namespace velmor;

namespace
{
    void fill(const MonomerTemplates::NucleotideParts& parts, MonomerClass monomerClass, NucleotideSplitter::Part& out)
    {
        // A nucleotide lacking one of its three parts fails here, as a map lookup.
        const MonomerTemplates::TemplateEntry& entry = parts.at(monomerClass).get();
        out.monomerClass = MonomerTemplates::classToStr(entry.first.first);
        out.name = entry.first.second;
        // Points into the process-wide template set, so the receiver must neither delete nor
        // change the group.
        out.group = &entry.second.get();
    }

    // Returns false, with out untouched, when the class and name are not a known nucleotide.
    bool split(const std::string& monomerClass, const std::string& name, NucleotideSplitter::Parts& out)
    {
        MonomerTemplates::NucleotideParts parts;
        if (!MonomerTemplates::splitNucleotide(monomerClass, name, parts))
            return false;
        fill(parts, MonomerClass::Phosphate, out.phosphate);
        fill(parts, MonomerClass::Sugar, out.sugar);
        fill(parts, MonomerClass::Base, out.base);
        return true;
    }
}

void NucleotidePartsProvider::install()
{
    // Only registers the callback; the templates are loaded when a lookup first needs them.
    NucleotideSplitter::install(&split);
}
