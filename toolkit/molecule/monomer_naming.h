// Monomer naming helpers: tests of monomer class names, the one-letter and long forms of
// monomer aliases, the texts under which a template group is shown, stored and looked up,
// the (name, class) lookup map of a molecule's template groups and attachment-point label
// orders. The Molfile and editor JSON formats and the biopolymer code share them, so their
// results are part of those formats. All comparisons are exact and case-sensitive but the linker test.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace velmor
{
    class TGroup;

    // (template name or alias, monomer class)
    using MonomerTemplateKey = std::pair<std::string, std::string>;

    struct MonomerTemplateKeyHash
    {
        std::size_t operator()(const MonomerTemplateKey& key) const noexcept;
    };

    using MonomerTemplatesMap = std::unordered_map<MonomerTemplateKey, std::reference_wrapper<TGroup>, MonomerTemplateKeyHash>;

    bool isAminoAcidClass(const std::string& monomerClass);
    bool isDnaClass(const std::string& monomerClass);
    bool isRnaClass(const std::string& monomerClass);
    bool isNucleotideClass(const std::string& monomerClass);
    // Nucleotide classes and "SUGAR", "BASE", "PHOSPHATE".
    bool isNucleicClass(const std::string& monomerClass);
    bool isChemClass(const std::string& monomerClass);
    // "linker" in any case: the editor JSON writes such a class as "CHEM".
    bool isLinkerClassName(const std::string& monomerClass);
    // Amino-acid and nucleotide classes, "SUGAR", "PHOSPHATE" and "CHEM".
    bool isBackboneClass(const std::string& monomerClass);

    // One-letter amino acid to three-letter name, nucleotide part code to long name ("dR" to
    // "dRib"); anything else comes back as it is. shortenMonomerAlias is the reverse.
    std::string expandMonomerAlias(const std::string& monomerClass, const std::string& alias);
    std::string shortenMonomerAlias(const std::string& monomerClass, const std::string& alias);
    // An amino-acid class and one of the 22 one-letter codes.
    bool hasThreeLetterForm(const std::string& monomerClass, const std::string& alias);

    // The class as the editor document writes it ("AA" -> "AminoAcid", "SUGAR" -> "Sugar").
    std::string normalizeMonomerClass(const std::string& monomerClass);
    // "PEPTIDE", "RNA" or "CHEM".
    std::string monomerClassToPolymerType(const std::string& monomerClass);
    // A one-letter alias expanded, a short all-one-case alias capitalised ("ALA" -> "Ala"),
    // with "d" in front for "dAA" and "DNA".
    std::string normalizeMonomerAlias(const std::string& monomerClass, const std::string& alias);
    // "class/alias" to the normalised alias; a name without both pieces comes back as it is.
    std::string normalizeMonomerName(const std::string& name);
    // "d" + alias for class "dAA".
    std::string adjustAliasForClass(const std::string& monomerClass, const std::string& alias);

    // The group's alias (adjusted for its class), else its name (a one-letter name
    // upper-cased), else "#" and the group's index (id - 1).
    std::string tgroupAlias(const TGroup& tgroup);
    // The stored id, else the expanded name + "_" + the numeric id, else "#" + the numeric id.
    std::string monomerTemplateId(const TGroup& tgroup);
    // The stored id, else the name expanded for the class.
    std::string tgroupLibraryId(const TGroup& tgroup);

    // The group stored under (name, monomerClass), else under the name expanded for the
    // class, or nothing. The map is not changed.
    std::optional<std::reference_wrapper<TGroup>> findTemplateInMap(const std::string& name,
                                                                    const std::string& monomerClass,
                                                                    const MonomerTemplatesMap& map);

    // Whether label names the attachment point of that 0-based order: "Al"/"R1" for 0,
    // "Br"/"R2" for 1, then "R" + (order + 1) or the letter 'A' + order followed by 'x'.
    bool matchesAttachmentPointOrder(int order, const std::string& label);
}
