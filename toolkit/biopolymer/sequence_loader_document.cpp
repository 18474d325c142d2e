// SequenceLoader: one-letter, FASTA and three-letter sequences into an editor document, and
// the monomer-placing steps that the IDT reader shares.
#include "biopolymer/sequence_loader.h"

#include <cctype>

#include "base/scanner.h"
#include "biopolymer/dov_document.h"
#include "biopolymer/monomer_template_library.h"
#include "biopolymer/sequence_alphabets.h"
#include "molecule/monomer_naming.h"

namespace velmor
{
    namespace
    {
        // Builds a comma-separated list in place: the comma goes in before a letter unless the
        // list is still empty, so rejecting '1' and then '2' gives "1,2" with no stray comma at
        // either end.
        void appendRejected(std::string& rejected, char c)
        {
            if (!rejected.empty())
                rejected += ',';
            rejected += c;
        }

        // The cast keeps the argument in the range std::islower accepts; a plain char may be
        // negative for bytes above 127, and passing such a value is undefined behaviour.
        bool isLower(char c)
        {
            return std::islower(static_cast<unsigned char>(c)) != 0;
        }
    }

    // The three-letter name is tested before seqTypeByName because it selects a different reader;
    // other names go through the one-letter reader.
    void SequenceLoader::loadSequence(DovDocument& document, const std::string& seqTypeName)
    {
        if (seqTypeName == "PEPTIDE-3-LETTER")
            load3LetterSequence(document);
        else
            loadSequence(document, seqTypeByName(seqTypeName));
    }

    void SequenceLoader::loadFasta(DovDocument& document, const std::string& seqTypeName)
    {
        loadFasta(document, seqTypeByName(seqTypeName));
    }

    // Places one letter as a plain or ambiguous monomer, or adds it to rejected. A rejected letter
    // leaves the document and the grid counters untouched, so the accepted letters stay
    // contiguous.
    void SequenceLoader::_classifyLetter(DovDocument& document, char letter, SeqType seqType, std::string& rejected)
    {
        const std::string alias(1, letter);
        if (seqType == PEPTIDE)
        {
            // Plain letters are looked up before ambiguity letters, so one found in both tables
            // would be placed as the plain monomer.
            if (AMINO_ACID_LETTERS.count(alias) != 0)
                _addMonomer(document, alias, seqType, false);
            else if (PEPTIDE_AMBIGUITY_LETTERS.count(alias) != 0)
                _addMonomer(document, alias, seqType, true);
            else
                appendRejected(rejected, letter);
            return;
        }
        // DNA and RNA share these tables. The swap of T for U is made later, in _addMonomer, for
        // the alternatives of an ambiguous base.
        if (NUCLEOTIDE_LETTERS.count(alias) != 0)
            _addMonomer(document, alias, seqType, false);
        else if (DNA_AMBIGUITY_BASES.count(alias) != 0)
            _addMonomer(document, alias, seqType, true);
        else
            appendRejected(rejected, letter);
    }

    void SequenceLoader::loadSequence(DovDocument& document, SeqType seqType)
    {
        _startGrid();
        // Letters are raised to upper case before they are classified, so "acg" and "ACG" load
        // alike.
        _readLetters(seqType, [&](char c, bool, std::string& rejected) {
            if (isLower(c))
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            _classifyLetter(document, c, seqType, rejected);
        });
    }

    // Headers are collected while the letters are being placed and reach the document after the
    // read has finished. A missing header is therefore reported late, and a caller that catches
    // the error can be left with a partly filled document.
    void SequenceLoader::loadFasta(DovDocument& document, SeqType seqType)
    {
        _startGrid();
        std::vector<std::string> headers;
        _readFastaLines(
            seqType, [&](const std::string& header) { headers.push_back(header); },
            [&](char c, std::string& rejected) {
                // In a peptide '*' ends the current chain. For nucleotide types the same character
                // takes the ordinary route through _classifyLetter.
                if (c == '*' && seqType == PEPTIDE)
                    _newChain(seqType);
                else
                    _classifyLetter(document, c, seqType, rejected);
            },
            []() {});
        if (headers.empty())
            throw Error("Invalid FASTA: no '>' headers");
        document.setFastaProps(std::move(headers));
    }

    // A residue is one capital followed by two small letters, so "Ala" is accepted while "ALA" and
    // "ala" are refused. In "AlaGly Ser", Ala and Gly are joined in neighbouring columns, and Ser
    // starts a new chain one row lower.
    void SequenceLoader::load3LetterSequence(DovDocument& document)
    {
        _startGrid();
        // This helper throws and does not return, so the code after a call can rely on the check
        // having passed.
        auto formatError = []() {
            throw Error("Given string cannot be interpreted as a valid three letter sequence because of incorrect "
                        "formatting.");
        };
        while (!_scanner.isEOF())
        {
            _pollCancellation();
            const char first = _scanner.readChar();
            if (first == '\n' || first == '\r')
                continue;
            // Resetting _seq_id makes the next residue number 1, and _addAminoAcid then leaves it
            // unlinked from the previous chain. Two spaces in a row move down two rows.
            if (first == ' ')
            {
                _seq_id = 0;
                _col = 0;
                _row++;
                continue;
            }
            if (!std::isalpha(static_cast<unsigned char>(first)) || !std::isupper(static_cast<unsigned char>(first)))
                formatError();
            std::string name(1, first);
            while (name.size() < 3)
            {
                // Input that ends inside a name is an error: "AlaGl" places Ala and then throws.
                if (_scanner.isEOF())
                    formatError();
                const char c = _scanner.readChar();
                // A name may be wrapped across lines: "Al", a line break and "a" still read as
                // Ala.
                if (c == '\n' || c == '\r')
                    continue;
                if (!std::isalpha(static_cast<unsigned char>(c)) || !isLower(c))
                    formatError();
                name += c;
            }
            auto ambiguous = PEPTIDE_AMBIGUITY_FROM_3LETTER.find(name);
            if (ambiguous != PEPTIDE_AMBIGUITY_FROM_3LETTER.end())
            {
                _addMonomer(document, ambiguous->second, PEPTIDE, true);
                continue;
            }
            // A result equal to the input is taken to mean that there is no one-letter form, which
            // is how an unknown name is detected.
            const std::string letter = shortenMonomerAlias("AminoAcid", name);
            if (letter == name)
                throw Error("Unknown monomer name '%s'.", name.c_str());
            _addMonomer(document, letter, PEPTIDE, false);
        }
    }

    // Registers the templates first, then advances _seq_id, then places the monomers. The order
    // matters because _addDocumentMonomer looks up ids that must already be in the maps, and
    // because placed monomers are numbered from 1.
    void SequenceLoader::_addMonomer(DovDocument& document, const std::string& alias, SeqType seqType, bool ambiguous)
    {
        const MonomerClass monomerClass = seqType == PEPTIDE ? MonomerClass::AminoAcid : MonomerClass::Base;
        if (!ambiguous)
        {
            const std::string& id = _checkAddTemplate(document, monomerClass, alias);
            _alias_to_id.emplace(TemplateKey(monomerClass, alias), id);
        }
        else if (!document.hasAmbiguousMonomerTemplate(alias))
        {
            // Reached when the document does not yet hold this ambiguity letter; later uses refer
            // to the template made here.
            const auto& table = seqType == PEPTIDE ? PEPTIDE_AMBIGUITY_LETTERS : DNA_AMBIGUITY_BASES;
            auto found = table.find(alias);
            if (found == table.end())
            {
                if (seqType == PEPTIDE)
                    throw Error("Unknown mixed peptide '%s'", alias.c_str());
                throw Error("Unknown mixed base '%s'", alias.c_str());
            }
            std::vector<DovAmbiguousMonomerOption> options;
            // The alternative is copied so that T can become U for RNA without altering the shared
            // table: a list of A and T gives the options A and U.
            for (std::string alternative : found->second)
            {
                if (seqType == RNA && alternative == "T")
                    alternative = "U";
                const std::string& id = _library.getMonomerTemplateIdByAlias(monomerClass, alternative);
                if (id.empty())
                    throw Error("Monomer base template '%s' not found", alternative.c_str());
                options.emplace_back(id);
                // The option holds an id, so the template behind it goes into the document as
                // well.
                _checkAddTemplate(document, _library.getMonomerTemplateById(id));
                _alias_to_id.emplace(TemplateKey(monomerClass, alternative), id);
            }
            DovAmbiguousMonomerTemplate& made =
                document.addAmbiguousMonomerTemplate("alternatives", alias, alias, IdtAlias(), options);
            // A base hangs from its sugar by R1 alone, while a residue also needs R2 for the link
            // to its right neighbour. _addMonomerConnection chooses between R2 and R1 by looking
            // at these points.
            DovBaseMonomerTemplate::AttachmentPoints points;
            points.emplace("R1", DovAttachmentPoint(-1));
            if (seqType == PEPTIDE)
                points.emplace("R2", DovAttachmentPoint(-1));
            made.setAttachmentPoints(points);
            _ambiguous_alias_to_id.emplace(alias, alias);
        }

        const std::string sugar = seqType == RNA ? "R" : "dR";
        if (seqType != PEPTIDE)
        {
            // _seq_id still holds the count before this nucleotide. The sugar is registered at the
            // first nucleotide of a chain and the phosphate at the second, where the first
            // phosphate is placed.
            if (_seq_id == 0)
                _alias_to_id.emplace(TemplateKey(MonomerClass::Sugar, sugar),
                                     _checkAddTemplate(document, MonomerClass::Sugar, sugar));
            else if (_seq_id == 1)
                _alias_to_id.emplace(TemplateKey(MonomerClass::Phosphate, "P"),
                                     _checkAddTemplate(document, MonomerClass::Phosphate, "P"));
        }
        _seq_id++;
        if (seqType == PEPTIDE)
            _addAminoAcid(document, alias, ambiguous);
        else
            _addNucleotide(document, alias, sugar, "P", true, ambiguous);
        _col++;
    }

    // Adds one monomer and returns its index. Its id must have been registered beforehand, under
    // class and alias or, if ambiguous, under the alias; otherwise at() throws std::out_of_range.
    std::size_t SequenceLoader::_addDocumentMonomer(DovDocument& document, MonomerClass monomerClass,
                                                    const std::string& alias, bool ambiguous, int seqId,
                                                    const Vec3f& position)
    {
        // Read before the add, so the size equals the index of the new monomer.
        // _addMonomerConnection turns this index into the monomer id, so the two must stay equal.
        const std::size_t index = document.monomers().size();
        DovBaseMonomer* monomer = nullptr;
        if (ambiguous)
            monomer = document.addAmbiguousMonomer(alias, _ambiguous_alias_to_id.at(alias)).get();
        else
            monomer = document.addMonomer(alias, _alias_to_id.at(TemplateKey(monomerClass, alias))).get();
        monomer->setIntProp(DovBaseMonomer::SEQID, seqId);
        monomer->setPosition(position);
        return index;
    }

    void SequenceLoader::_addAminoAcid(DovDocument& document, const std::string& alias, bool ambiguous)
    {
        const std::size_t index = _addDocumentMonomer(document, MonomerClass::AminoAcid, alias, ambiguous, _seq_id,
                                                      getBackboneMonomerPosition());
        // A residue adds a single document monomer, so the left neighbour is at index - 1. Adding
        // anything between two residues would break this link.
        if (_seq_id > 1)
            _addMonomerConnection(document, index - 1, index, false);
    }

    // An empty phosphate joins sugars directly; phosphateBeforeSugar puts it between the previous
    // sugar and this one; otherwise it follows this sugar. _last_backbone_idx carries the open end
    // of the chain from call to call.
    void SequenceLoader::_addNucleotide(DovDocument& document, const std::string& base, const std::string& sugar,
                                        const std::string& phosphate, bool phosphateBeforeSugar, bool ambiguous)
    {
        const Vec3f position = getBackboneMonomerPosition();
        const std::size_t s =
            _addDocumentMonomer(document, MonomerClass::Sugar, sugar, false, _seq_id, position);
        if (!base.empty())
        {
            const std::size_t b = _addDocumentMonomer(document, MonomerClass::Base, base, ambiguous, _seq_id,
                                                      Vec3f(position.x, position.y - 1.5f, 0));
            _addMonomerConnection(document, s, b, true);
        }
        if (phosphate.empty())
        {
            if (_last_backbone_idx >= 0)
                _addMonomerConnection(document, static_cast<std::size_t>(_last_backbone_idx), s, false);
            _last_backbone_idx = static_cast<int>(s);
        }
        else if (phosphateBeforeSugar)
        {
            if (_seq_id > 1)
            {
                // The phosphate belongs to the previous nucleotide, hence _seq_id - 1. Loading DNA
                // "AC" into an empty document adds sugar 0, base 1, sugar 2, base 3 and phosphate
                // 4, linked 0 to 4 and 4 to 2.
                const std::size_t p = _addDocumentMonomer(document, MonomerClass::Phosphate, phosphate, false,
                                                          _seq_id - 1, Vec3f(position.x - 1.5f, position.y, 0));
                _addMonomerConnection(document, static_cast<std::size_t>(_last_backbone_idx), p, false);
                _addMonomerConnection(document, p, s, false);
            }
            // Together with the increment in _addMonomer a nucleotide takes two columns, which
            // leaves room for the phosphate between two sugars.
            _col++;
            _last_backbone_idx = static_cast<int>(s);
        }
        else
        {
            const std::size_t p = _addDocumentMonomer(document, MonomerClass::Phosphate, phosphate, false, _seq_id,
                                                      Vec3f(position.x + 1.5f, position.y, 0));
            if (_last_backbone_idx >= 0)
                _addMonomerConnection(document, static_cast<std::size_t>(_last_backbone_idx), s, false);
            _addMonomerConnection(document, s, p, false);
            // The phosphate is now the open end, so the next sugar links to it and not to this
            // sugar.
            _last_backbone_idx = static_cast<int>(p);
            _col++;
        }
        if (_last_backbone_idx < 0)
            _last_backbone_idx = static_cast<int>(s);
    }

    // A backbone link runs from R2 of the left monomer to R1 of the right one, and a branch from
    // R3 to R1, so the order of the arguments matters. Index 4 is looked up as the id "4".
    void SequenceLoader::_addMonomerConnection(DovDocument& document, std::size_t left, std::size_t right,
                                               bool branch)
    {
        const DovBaseMonomer& leftMonomer = *document.getMonomerById(std::to_string(left));
        const DovBaseMonomer& rightMonomer = *document.getMonomerById(std::to_string(right));
        std::string leftPoint = "R3";
        if (!branch)
        {
            if (leftMonomer.attachmentPoints().count("R2") != 0)
                leftPoint = "R2";
            else
            {
                // A left monomer without R2 can still be joined through R1, provided nothing is
                // attached there yet.
                leftPoint = "R1";
                if (leftMonomer.connections().count("R1") != 0)
                    throw Error("Cannot connect %s to %s - attachment point R2 not exists and attachment point R1 "
                                "already used.",
                                leftMonomer.alias().c_str(), rightMonomer.alias().c_str());
            }
        }
        document.addConnection(leftMonomer.ref(), leftPoint, rightMonomer.ref(), "R1");
    }

    // Unlike _addMonomerConnection, the caller names both attachment points. The returned
    // reference lets it annotate the new connection.
    DovConnection& SequenceLoader::_addExplicitConnection(DovDocument& document, const std::string& ref1,
                                                          const std::string& point1, const std::string& ref2,
                                                          const std::string& point2)
    {
        DovConnectionEndPoint end1;
        DovConnectionEndPoint end2;
        end1.setStringProp(DovConnectionEndPoint::MONOMER_ID, ref1);
        end1.setStringProp(DovConnectionEndPoint::ATTACHMENT_POINT_ID, point1);
        end2.setStringProp(DovConnectionEndPoint::MONOMER_ID, ref2);
        end2.setStringProp(DovConnectionEndPoint::ATTACHMENT_POINT_ID, point2);
        return document.addExplicitConnection(end1, end2);
    }

    const std::string& SequenceLoader::_checkAddTemplate(DovDocument& document, MonomerClass monomerClass,
                                                         const std::string& alias)
    {
        const std::string& id = _library.getMonomerTemplateIdByAlias(monomerClass, alias);
        // A missing template fails every time it is asked for, not only the first time.
        if (id.empty())
            throw Error("Monomer template with class '%s' and alias '%s' not found in monomer library",
                        MonomerTemplate::MonomerClassToStr(monomerClass).c_str(), alias.c_str());
        // One template may be asked for under several keys; the document holds it once.
        if (_added_templates.emplace(monomerClass, alias).second && document.templates().count(id) == 0)
            document.addMonomerTemplate(_library.getMonomerTemplateById(id), _library.templateGroupCache());
        return id;
    }

    void SequenceLoader::_checkAddTemplate(DovDocument& document, const MonomerTemplate& monomerTemplate)
    {
        const std::string alias = monomerTemplate.hasStringProp(MonomerTemplate::ALIAS)
                                      ? monomerTemplate.getStringProp(MonomerTemplate::ALIAS)
                                      : std::string();
        // The key is recorded even when the document already has the template by id, so a later
        // request stops at the first test.
        if (!_added_templates.emplace(monomerTemplate.monomerClass(), alias).second ||
            document.templates().count(monomerTemplate.id()) != 0)
            return;
        // Only the library's own templates share its groups: a template made for one input
        // (an unknown monomer) is not kept.
        auto own = _library.monomerTemplates().find(monomerTemplate.id());
        // The address is compared as well as the id, so a separate template that merely shares an
        // id with a library one is not treated as the library's own.
        if (own != _library.monomerTemplates().end() && &own->second == &monomerTemplate)
            document.addMonomerTemplate(monomerTemplate, _library.templateGroupCache());
        else
            document.addMonomerTemplate(monomerTemplate);
    }
}
