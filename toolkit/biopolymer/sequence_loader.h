// SequenceLoader: reads biopolymer sequences (one-letter, FASTA, three-letter, IDT, HELM,
// BILN) from a scanner, either into a molecule of template atoms or into an editor
// document of monomers and connections. One loader serves one target and one thread; the
// format-detecting molecule loader makes one per sequence input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/cancellation_poll.h"
#include "base/exception.h"
#include "base/vec3f.h"
#include "molecule/idt_alias.h"
#include "molecule/monomer_class.h"

namespace velmor
{
    class BaseMolecule;
    class DovConnection;
    class DovDocument;
    class MonomerTemplate;
    class MonomerTemplateLibrary;
    class Scanner;
    class TGroup;

    class SequenceLoader
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "SEQUENCE loader: ");

        enum SeqType
        {
            PEPTIDE = 0,
            RNA = 1,
            DNA = 2
        };

        // Character ranges, lower bound inclusive, upper bound exclusive. The number range
        // runs to '?' and so takes in ':', ';', '<', '=', '>' and '?'.
        static constexpr int NUM_BEGIN = '0';
        static constexpr int NUM_END = 64;
        static constexpr int CHAR_LOWERCASE_BEGIN = 'a';
        static constexpr int CHAR_LOWERCASE_END = '{';
        static constexpr int CHAR_SHIFT_CONVERT = 32;

        // Bounds on what the input decides: options of one ambiguous HELM group, bracket
        // nesting inside one HELM name, the size of an inline SMILES monomer.
        static constexpr std::size_t MAX_AMBIGUOUS_OPTIONS = 1000;
        static constexpr int MAX_BRACKET_NESTING = 1000;
        // Atoms of one inline SMILES monomer, which is laid out in 2D as it is read.
        static constexpr int MAX_INLINE_SMILES_ATOMS = 1000;

        // Two polymers joined by hydrogen bonds, with the monomer numbers of their first
        // such connection.
        struct PairedStrands
        {
            std::string strand1;
            std::string strand2;
            int position1;
            int position2;
        };

        // An ambiguous group: mixture flag (options separated by "+") and the options, each
        // an alias with an optional ratio or probability. Ordered as a pair.
        using AmbiguousOption = std::pair<std::string, std::optional<float>>;
        using AmbiguousOptions = std::pair<bool, std::vector<AmbiguousOption>>;

        struct HelmMonomer
        {
            std::string alias;
            bool branch = false;
            std::string repeating;
            std::string annotation;
            AmbiguousOptions options;
        };

        // polymer name -> (monomer number -> document monomer index)
        using PolymerMap = std::map<std::string, std::map<int, std::size_t>>;

        // Both must outlive the loader.
        SequenceLoader(Scanner& scanner, MonomerTemplateLibrary& library);
        ~SequenceLoader();

        SequenceLoader(const SequenceLoader&) = delete;
        SequenceLoader& operator=(const SequenceLoader&) = delete;

        // Names "DNA", "RNA" and "PEPTIDE", exactly.
        static SeqType seqTypeByName(const std::string& name);

        // ---------------------------------------------------------------- into a molecule
        // The molecule is cleared first.
        void loadSequence(BaseMolecule& mol, SeqType seqType);
        void loadSequence(BaseMolecule& mol, const std::string& seqTypeName);
        // The molecule is not cleared; headers go to its properties, one entry per record.
        void loadFasta(BaseMolecule& mol, SeqType seqType);
        void loadFasta(BaseMolecule& mol, const std::string& seqTypeName);

        bool checkAddTemplate(BaseMolecule& mol, MonomerClass monomerClass, std::string alias);
        void checkAddTemplate(BaseMolecule& mol, const MonomerTemplate& monomerTemplate);

        // ---------------------------------------------------------------- into a document
        void loadSequence(DovDocument& document, SeqType seqType);
        // Also "PEPTIDE-3-LETTER".
        void loadSequence(DovDocument& document, const std::string& seqTypeName);
        void loadFasta(DovDocument& document, SeqType seqType);
        void loadFasta(DovDocument& document, const std::string& seqTypeName);
        void load3LetterSequence(DovDocument& document);
        void loadIdt(DovDocument& document);
        void loadAxoLabs(DovDocument& document);
        void loadHELM(DovDocument& document);
        void loadBILN(DovDocument& document);

        static void check_monomer_place(const std::string& alias, IdtModification expected, IdtModification found,
                                        bool has_previous);

        Vec3f getBackboneMonomerPosition() const;

        // Installs the reader of the molecule auto loader's sequence inputs ("RNA:",
        // "DNA:", "PEPTIDE:", "IDT:", "HELM:").
        static void installAutoLoaderReader();

    private:
        using TemplateKey = std::pair<MonomerClass, std::string>;
        struct TemplateKeyHash
        {
            std::size_t operator()(const TemplateKey& key) const;
        };

        void _pollCancellation();
        void _newChain(SeqType seqType);
        // Row and column back to the first, no chain open.
        void _startGrid();
        // One-letter text: a space starts a new chain unless the lines are numbered, where
        // spaces and the leading numbers are skipped; every other letter goes to addLetter
        // with whether the lines are numbered, which appends what it refuses to rejected.
        using LetterSink = std::function<void(char letter, bool numbered, std::string& rejected)>;
        void _readLetters(SeqType seqType, const LetterSink& addLetter);
        // FASTA text: comment lines are skipped, a '>' line ends the chain and goes to
        // onHeader, and every other line's letters but gaps go to addLetter, which appends
        // what it refuses to rejected; afterLine runs once each such line is read.
        void _readFastaLines(SeqType seqType, const std::function<void(const std::string&)>& onHeader,
                             const std::function<void(char letter, std::string& rejected)>& addLetter,
                             const std::function<void()>& afterLine);

        // Molecule readers.
        bool _addMonomer(BaseMolecule& mol, char letter, SeqType seqType);
        void _addAminoAcid(BaseMolecule& mol, char letter);
        void _addNucleotide(BaseMolecule& mol, std::string base, const std::string& sugar,
                            const std::string& phosphate, bool phosphateBeforeSugar);
        bool _addTemplate(BaseMolecule& mol, std::string alias, MonomerClass monomerClass);
        bool _addMonomerTemplate(BaseMolecule& mol, MonomerClass monomerClass, const std::string& alias);
        bool _builtinTemplate(MonomerClass monomerClass, const std::string& alias, TGroup& out) const;
        int _addTemplateAtom(BaseMolecule& mol, const char* alias, const char* templateClass, int seqId);
        void _addTemplateBond(BaseMolecule& mol, int left, int right, bool branch);

        // Document readers.
        void _addMonomer(DovDocument& document, const std::string& alias, SeqType seqType, bool ambiguous);
        void _addAminoAcid(DovDocument& document, const std::string& alias, bool ambiguous);
        void _addNucleotide(DovDocument& document, const std::string& base, const std::string& sugar,
                            const std::string& phosphate, bool phosphateBeforeSugar, bool ambiguous);
        std::size_t _addDocumentMonomer(DovDocument& document, MonomerClass monomerClass, const std::string& alias,
                                        bool ambiguous, int seqId, const Vec3f& position);
        void _addMonomerConnection(DovDocument& document, std::size_t left, std::size_t right, bool branch);
        // An explicit connection of the document between two monomers' attachment points.
        static DovConnection& _addExplicitConnection(DovDocument& document, const std::string& ref1,
                                                     const std::string& point1, const std::string& ref2,
                                                     const std::string& point2);
        const std::string& _checkAddTemplate(DovDocument& document, MonomerClass monomerClass,
                                             const std::string& alias);
        void _checkAddTemplate(DovDocument& document, const MonomerTemplate& monomerTemplate);
        void _classifyLetter(DovDocument& document, char letter, SeqType seqType, std::string& rejected);

        // IDT.
        void _readIdtLine(std::vector<std::pair<std::string, bool>>& tokens, std::string& invalid);
        void _placeIdtStrand(DovDocument& document, const std::vector<std::pair<std::string, bool>>& tokens,
                             std::string& invalid);
        std::string _idtMixedBaseTemplate(DovDocument& document, const std::string& code, const std::string& sugar,
                                          const std::string& token);

        // AxoLabs: a strand position is a backbone template and, for a nucleotide, a base
        // template; the letters of a strand align it against its partner.
        struct AxoLabsElement
        {
            std::string backbone;
            std::string base;
        };
        struct AxoLabsStrand
        {
            std::vector<AxoLabsElement> elements;
            std::string letters;
        };
        AxoLabsStrand _readAxoLabsLine(DovDocument& document, const std::string& line);
        // (backbone monomer index, base monomer index when there is a base)
        std::pair<std::size_t, std::optional<std::size_t>> _placeAxoLabsElement(DovDocument& document,
                                                                                const AxoLabsElement& element,
                                                                                std::optional<std::size_t> previous,
                                                                                bool baseAbove);
        void _placeAxoLabsStrand(DovDocument& document, const std::vector<AxoLabsElement>& elements, bool baseAbove,
                                 std::vector<std::optional<std::size_t>>* bases);
        void _placeAxoLabsDuplex(DovDocument& document, const AxoLabsStrand& first, const AxoLabsStrand& second);

        // HELM.
        std::string readHelmSimplePolymerName(std::string& name);
        HelmMonomer readHelmMonomer(DovDocument& document, MonomerClass monomerClass);
        std::string readHelmMonomerAlias(DovDocument& document, MonomerClass monomerClass, bool inParentheses);
        std::string readHelmRepeating();
        std::string readHelmAnnotation();
        // The text between the quote at the scanner and the next one; empty when no quote
        // stands there.
        std::string _readHelmQuoted(char quote);
        int readCount(std::string& number);
        std::string _inlineSmilesMonomer(DovDocument& document, MonomerClass monomerClass, const std::string& smiles);
        std::string _ambiguousGroupAlias(MonomerClass monomerClass, const AmbiguousOptions& options,
                                         const std::set<std::string>& seen);
        std::size_t addHelmMonomer(DovDocument& document, HelmMonomer monomer, MonomerClass monomerClass,
                                   const Vec3f& position);
        std::string checkAddAmbiguousMonomerTemplate(DovDocument& document, const std::string& alias,
                                                     MonomerClass monomerClass, const AmbiguousOptions& options);
        void applyDoubleStrandLayout(DovDocument& document, const std::vector<PairedStrands>& pairedStrands,
                                     const PolymerMap& polymers);
        void _readHelmConnection(DovDocument& document, const PolymerMap& polymers,
                                 std::set<std::pair<std::string, std::string>>& usedPoints,
                                 std::vector<PairedStrands>& pairedStrands);

        Scanner& _scanner;
        std::unordered_set<TemplateKey, TemplateKeyHash> _added_templates;
        int _seq_id;
        int _last_backbone_idx;
        int _row;
        int _col;
        MonomerTemplateLibrary& _library;
        std::map<TemplateKey, std::string> _alias_to_id;
        std::map<TemplateKey, std::string> _helm_alias_to_id;
        // HELM aliases as written, of templates found by plain alias, already known or
        // unresolved -> template id: such an alias resolves the same every time it comes
        // again, as the library does not change while the loader reads.
        std::unordered_map<TemplateKey, std::string, TemplateKeyHash> _written_alias_to_id;
        std::map<std::string, std::string> _ambiguous_alias_to_id;
        int _generated_name_count;
        std::map<AmbiguousOptions, std::string> _ambiguous_templates;
        CancellationPoll _cancellation;
    };
}
