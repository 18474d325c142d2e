// MonomerTemplates: the built-in templates read from the constant document, and the lookups.
#include "biopolymer/monomer_templates.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "base/rapidjson_config.h"
#include <rapidjson/document.h>

#include "biopolymer/monomer_templates_document.h"
#include "document/molecule_json_loader.h"
#include "molecule/dov_text_helpers.h"
#include "molecule/molecule.h"
#include "molecule/molecule_tgroups.h"
#include "molecule/monomer_naming.h"

namespace velmor
{
    namespace
    {
        // The message of the standard keyed lookups, the same on every platform.
        constexpr const char* MISSING_KEY = "invalid unordered_map<K, T> key";

        // One nucleotide: all its aliases lead to the same parts, and each part is a class and
        // alias to be looked up in the template index.
        struct NucleotideRecord
        {
            NucleotideType type;
            std::vector<std::string> aliases;
            std::vector<std::pair<MonomerClass, std::string>> parts;
        };

        // The same alias may occur under both types, so it means something only together with the
        // type: "A" gives the sugar "R" for RNA and "dR" for DNA. The names in the parts must
        // match aliases of the built-in templates, or the part is left out when the index is
        // built.
        const std::vector<NucleotideRecord>& nucleotideTable()
        {
            using MC = MonomerClass;
            static const std::vector<NucleotideRecord> table = {
                {NucleotideType::RNA, {"A", "AMP"}, {{MC::Base, "A"}, {MC::Sugar, "R"}, {MC::Phosphate, "P"}}},
                {NucleotideType::RNA, {"C", "CMP"}, {{MC::Base, "C"}, {MC::Sugar, "R"}, {MC::Phosphate, "P"}}},
                {NucleotideType::RNA, {"G", "GMP"}, {{MC::Base, "G"}, {MC::Sugar, "R"}, {MC::Phosphate, "P"}}},
                {NucleotideType::RNA, {"T", "TMP"}, {{MC::Base, "T"}, {MC::Sugar, "R"}, {MC::Phosphate, "P"}}},
                {NucleotideType::RNA, {"U", "UMP"}, {{MC::Base, "U"}, {MC::Sugar, "R"}, {MC::Phosphate, "P"}}},
                {NucleotideType::DNA, {"A", "dA", "dAMP"}, {{MC::Base, "A"}, {MC::Sugar, "dR"}, {MC::Phosphate, "P"}}},
                {NucleotideType::DNA, {"C", "dC", "dCMP"}, {{MC::Base, "C"}, {MC::Sugar, "dR"}, {MC::Phosphate, "P"}}},
                {NucleotideType::DNA, {"G", "dG", "dGMP"}, {{MC::Base, "G"}, {MC::Sugar, "dR"}, {MC::Phosphate, "P"}}},
                {NucleotideType::DNA, {"T", "dT", "dTMP"}, {{MC::Base, "T"}, {MC::Sugar, "dR"}, {MC::Phosphate, "P"}}},
                {NucleotideType::DNA, {"U", "dU", "dUMP"}, {{MC::Base, "U"}, {MC::Sugar, "dR"}, {MC::Phosphate, "P"}}},
            };
            return table;
        }
    }

    // Adding the class keeps equal aliases of different classes apart, such as a base and an amino
    // acid that share a letter.
    std::size_t MonomerTemplates::TemplateKeyHash::operator()(const TemplateKey& key) const noexcept
    {
        return std::hash<std::string>()(key.second) * 31 + static_cast<std::size_t>(key.first);
    }

    std::size_t MonomerTemplates::NucleotideKeyHash::operator()(const NucleotideKey& key) const noexcept
    {
        // For the alias "A" with string hash h, RNA gives h * 31 + 0 and DNA h * 31 + 1, so the
        // two keys get different hashes.
        return std::hash<std::string>()(key.second) * 31 + static_cast<std::size_t>(key.first);
    }

    // The molecule is created before the loading starts because the templates are parsed into it,
    // and it then owns every group the indexes refer to.
    MonomerTemplates::MonomerTemplates() : _templateMolecule(std::make_unique<Molecule>())
    {
        initializeMonomers();
    }

    // Defined here, where Molecule is a complete type; the header only declares it, and the
    // unique_ptr needs the full type to delete it.
    MonomerTemplates::~MonomerTemplates() = default;

    const MonomerTemplates& MonomerTemplates::_instance()
    {
        // If the constructor throws, the static counts as not initialized and the next call tries
        // again.
        static const MonomerTemplates instance;
        return instance;
    }

    // Not an exact inverse of getStrToMonomerType: "PEPTIDE" leads to AminoAcid, which comes back
    // as "AA". The returned reference points into a static map and stays valid.
    const std::string& MonomerTemplates::classToStr(MonomerClass monomerClass)
    {
        static const std::unordered_map<MonomerClass, std::string> names = {
            {MonomerClass::AminoAcid, "AA"}, {MonomerClass::Sugar, "SUGAR"}, {MonomerClass::Phosphate, "PHOSPHATE"},
            {MonomerClass::Base, "BASE"},    {MonomerClass::CHEM, "CHEM"},   {MonomerClass::DNA, "DNA"},
            {MonomerClass::RNA, "RNA"},
        };
        auto found = names.find(monomerClass);
        if (found == names.end())
            throw std::out_of_range(MISSING_KEY);
        return found->second;
    }

    // Names are matched exactly, including case, so "dna" is not found although "DNA" is.
    const std::unordered_map<std::string, MonomerClass>& MonomerTemplates::getStrToMonomerType()
    {
        static const std::unordered_map<std::string, MonomerClass> classes = {
            {"AA", MonomerClass::AminoAcid}, {"PEPTIDE", MonomerClass::AminoAcid}, {"SUGAR", MonomerClass::Sugar},
            {"PHOSPHATE", MonomerClass::Phosphate}, {"BASE", MonomerClass::Base},    {"CHEM", MonomerClass::CHEM},
            {"DNA", MonomerClass::DNA},            {"RNA", MonomerClass::RNA},
        };
        return classes;
    }

    // The order of the steps matters: all templates are parsed first, then indexed by reference to
    // their groups, and only then are the nucleotides assembled from entries of that index.
    void MonomerTemplates::initializeMonomers()
    {
        const std::vector<NucleotideRecord>& nucleotides = nucleotideTable();

        rapidjson::Document document;
        document.Parse(monomerTemplatesDocument());
        // Stays null when the document does not parse or lacks the expected root and list; the set
        // is then left without templates and no error is raised.
        const rapidjson::Value* templates = nullptr;
        if (!document.HasParseError() && document.IsObject())
        {
            auto root = document.FindMember("root");
            if (root != document.MemberEnd() && root->value.IsObject())
            {
                auto list = root->value.FindMember("templates");
                if (list != root->value.MemberEnd() && list->value.IsArray())
                    templates = &list->value;
            }
        }
        if (templates != nullptr)
        {
            // Faulty stereo is skipped rather than costing the whole set.
            StereocentersOptions options;
            options.ignore_errors = true;
            for (const rapidjson::Value& entry : templates->GetArray())
            {
                // Each list entry only points to a template by "$ref"; the template itself is a
                // top-level member of the same document. Entries without a string ref, and refs
                // that name no member, are skipped.
                if (!entry.IsObject() || !entry.HasMember("$ref") || !entry["$ref"].IsString())
                    continue;
                auto object = document.FindMember(entry["$ref"]);
                if (object != document.MemberEnd())
                    MoleculeJsonLoader::parseMonomerTemplate(object->value, *_templateMolecule, options);
            }
        }

        const auto& classes = getStrToMonomerType();
        MoleculeTGroups& groups = _templateMolecule->tgroups;
        for (int i = groups.begin(); i != groups.end(); i = groups.next(i))
        {
            const TGroup& group = groups.getTGroup(i);
            auto found = classes.find(charArrayText(group.template_class));
            // An unknown class throws out of the constructor, so it reaches whoever asked for the
            // set first.
            if (found == classes.end())
                throw std::out_of_range(MISSING_KEY);
            // The index stores a reference, not a copy, so the molecule's groups must not change
            // from here on. If two groups share class and alias, the first one stays.
            _templateIndex.emplace(TemplateKey(found->second, charArrayText(group.alias)), std::cref(group));
        }

        for (const NucleotideRecord& record : nucleotides)
        {
            NucleotideParts parts;
            for (const auto& part : record.parts)
            {
                auto found = _templateIndex.find(TemplateKey(part.first, part.second));
                // A part without a built-in template is left out, yet the nucleotide is still
                // registered, so users of the parts must expect a missing entry. References to
                // elements of an unordered_map survive rehashing, which makes it possible to keep
                // them here.
                if (found != _templateIndex.end())
                    parts.emplace(part.first, std::cref(*found));
            }
            // Each alias gets its own copy of the parts, so "A", "dA" and "dAMP" of DNA are equal
            // in use.
            for (const std::string& alias : record.aliases)
                _nucleotideIndex.emplace(NucleotideKey(record.type, alias), parts);
        }
    }

    bool MonomerTemplates::getMonomerTemplate(MonomerClass monomerClass, const std::string& alias, TGroup& out)
    {
        const MonomerTemplates& self = _instance();
        auto found = self._templateIndex.find(TemplateKey(monomerClass, alias));
        if (found == self._templateIndex.end())
            return false;
        // The shared group is only read; changes the caller makes afterwards are made to its own
        // object.
        out.copy(found->second.get());
        return true;
    }

    bool MonomerTemplates::getMonomerTemplate(const std::string& monomerClass, const std::string& alias, TGroup& out)
    {
        const auto& classes = getStrToMonomerType();
        auto found = classes.find(monomerClass);
        if (found == classes.end())
            return false;
        return getMonomerTemplate(found->second, alias, out);
    }

    bool MonomerTemplates::splitNucleotide(NucleotideType type, const std::string& alias, NucleotideParts& parts)
    {
        const MonomerTemplates& self = _instance();
        auto found = self._nucleotideIndex.find(NucleotideKey(type, alias));
        if (found == self._nucleotideIndex.end())
            return false;
        // The copied map still refers to entries of the process-wide set, which lives until the
        // program ends, so callers may keep the parts.
        parts = found->second;
        return true;
    }

    bool MonomerTemplates::splitNucleotide(const std::string& monomerClass, const std::string& alias,
                                           NucleotideParts& parts)
    {
        // The class name only selects the nucleotide type here; which DNA or RNA class it was has
        // no influence on the parts.
        if (isDnaClass(monomerClass))
            return splitNucleotide(NucleotideType::DNA, alias, parts);
        if (isRnaClass(monomerClass))
            return splitNucleotide(NucleotideType::RNA, alias, parts);
        return false;
    }
}
