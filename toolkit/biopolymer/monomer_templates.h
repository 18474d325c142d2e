// MonomerTemplates: the process-wide, read-only set of built-in monomer templates (phosphates,
// sugars, bases, the 22 amino acids), found by class and alias, with the parts of the ten
// natural nucleotides and the translations between monomer classes and the short class names
// of template groups. The sequence, HELM and Molfile readers take templates from it when no
// monomer library of their own has one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/exception.h"
#include "molecule/monomer_class.h"

namespace velmor
{
    class Molecule;
    class TGroup;

    enum class NucleotideType : int
    {
        RNA = 0,
        DNA = 1
    };

    class MonomerTemplates
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "monomers library: ");

        using TemplateKey = std::pair<MonomerClass, std::string>;
        struct TemplateKeyHash
        {
            std::size_t operator()(const TemplateKey& key) const noexcept;
        };
        using TemplateIndex = std::unordered_map<TemplateKey, std::reference_wrapper<const TGroup>, TemplateKeyHash>;
        // An entry (key and group) of the template index; entries never move once built.
        using TemplateEntry = TemplateIndex::value_type;
        // The Sugar, Base and Phosphate parts of one nucleotide.
        using NucleotideParts = std::unordered_map<MonomerClass, std::reference_wrapper<const TemplateEntry>>;

        using NucleotideKey = std::pair<NucleotideType, std::string>;
        struct NucleotideKeyHash
        {
            std::size_t operator()(const NucleotideKey& key) const noexcept;
        };
        using NucleotideIndex = std::unordered_map<NucleotideKey, NucleotideParts, NucleotideKeyHash>;

        MonomerTemplates(const MonomerTemplates&) = delete;
        MonomerTemplates& operator=(const MonomerTemplates&) = delete;

        // Built on the first call; thread-safe.
        static const MonomerTemplates& _instance();

        // The short class name ("AA", "SUGAR", ...); a class without one throws
        // std::out_of_range.
        static const std::string& classToStr(MonomerClass monomerClass);
        // Short class names to classes; "PEPTIDE" is another name of AminoAcid.
        static const std::unordered_map<std::string, MonomerClass>& getStrToMonomerType();

        // True when a built-in template of that class and alias exists: out becomes a copy of
        // it. Otherwise out is left as it was.
        static bool getMonomerTemplate(MonomerClass monomerClass, const std::string& alias, TGroup& out);
        // The class is a short class name; any other name gives false.
        static bool getMonomerTemplate(const std::string& monomerClass, const std::string& alias, TGroup& out);

        // True when the alias names a nucleotide of that type: parts is replaced by its Sugar,
        // Base and Phosphate entries. Otherwise parts is left as it was.
        static bool splitNucleotide(NucleotideType type, const std::string& alias, NucleotideParts& parts);
        // DNA classes ("DNA", "MODDNA", ...) select DNA, RNA classes RNA; others give false.
        static bool splitNucleotide(const std::string& monomerClass, const std::string& alias, NucleotideParts& parts);

    private:
        MonomerTemplates();
        ~MonomerTemplates();

        void initializeMonomers();

        std::unique_ptr<Molecule> _templateMolecule;
        TemplateIndex _templateIndex;
        NucleotideIndex _nucleotideIndex;
    };
}
