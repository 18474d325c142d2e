// SequenceLoader::loadAxoLabs: oligonucleotides in AxoLabs notation, one strand per line,
// consecutive lines taken as the two strands of a duplex, aligned base against base and laid
// out facing each other with hydrogen bonds between complementary bases.
#include "biopolymer/sequence_loader.h"

#include <algorithm>
#include <cctype>

#include "base/scanner.h"
#include "biopolymer/dov_document.h"
#include "biopolymer/monomer_template_library.h"
#include "biopolymer/sequence_alignment.h"
#include "biopolymer/sequence_alphabets.h"

namespace velmor
{
    namespace
    {
        // Gives the letter that stands for a template in the alignment string: the first character
        // of its short natural analog when that is set and not empty, else a one-character alias,
        // else 'X'. A longer alias is not cut to its first character, because that character need
        // not name a base.
        char letterOf(const MonomerTemplate& monomerTemplate)
        {
            if (monomerTemplate.hasStringProp(MonomerTemplate::NATURAL_ANALOG_SHORT) &&
                !monomerTemplate.getStringProp(MonomerTemplate::NATURAL_ANALOG_SHORT).empty())
                return monomerTemplate.getStringProp(MonomerTemplate::NATURAL_ANALOG_SHORT)[0];
            if (monomerTemplate.hasStringProp(MonomerTemplate::ALIAS) &&
                monomerTemplate.getStringProp(MonomerTemplate::ALIAS).size() == 1)
                return monomerTemplate.getStringProp(MonomerTemplate::ALIAS)[0];
            return 'X';
        }

        // Falls back to an empty string when the alias property is not set, so callers can pass
        // the result on without a test of their own.
        std::string aliasOf(const DovBaseMonomerTemplate& monomerTemplate)
        {
            return monomerTemplate.hasStringProp(MonomerTemplate::ALIAS)
                       ? monomerTemplate.getStringProp(MonomerTemplate::ALIAS)
                       : std::string();
        }
    }

    // Each strand passes through two stages: _readAxoLabsLine turns its text into elements and
    // adds their templates to the document, then a placing method adds the monomers. Of five
    // lines, the first two and the next two become duplexes and the fifth is placed alone. Since
    // lines are read one by one, an error in a later line is thrown after earlier duplexes are
    // already in the document.
    void SequenceLoader::loadAxoLabs(DovDocument& document)
    {
        std::string text;
        if (!_scanner.isEOF())
            _scanner.readAll(text);
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < text.size())
        {
            _pollCancellation();
            std::size_t end = text.find('\n', start);
            // Fixed before end may step back over a carriage return, so that the step does not
            // shift where the next line starts.
            std::size_t next = end == std::string::npos ? text.size() : end + 1;
            if (end == std::string::npos)
                end = text.size();
            else if (end > start && text[end - 1] == '\r')
                end--;
            // Empty lines are dropped before strands are paired, so a blank line between two
            // strands does not keep them from forming a duplex.
            if (end > start)
                lines.push_back(text.substr(start, end - start));
            start = next;
        }
        if (lines.empty())
            throw Error("Empty string");

        _row = 0;
        // Holds the first strand of a duplex until its partner has been read.
        std::optional<AxoLabsStrand> waiting;
        for (std::size_t k = 0; k < lines.size(); k++)
        {
            AxoLabsStrand strand = _readAxoLabsLine(document, lines[k]);
            if (!waiting)
            {
                if (k + 1 == lines.size())
                {
                    _col = 0;
                    _placeAxoLabsStrand(document, strand.elements, false, nullptr);
                }
                else
                    waiting = std::move(strand);
                continue;
            }
            _placeAxoLabsDuplex(document, *waiting, strand);
            waiting.reset();
            // The duplex has already moved _row down by 3 for its second strand, so this step
            // completes four rows: the first duplex uses rows 0 and 3, the next rows 4 and 7.
            _row++;
        }
    }

    // Walks the strand with p at the next unread character. A token is cut first, then an 's'
    // after it is consumed, and then the token is looked up: as a monomer group, as a single
    // template, and last, if parenthesised, as an unknown monomer. The templates it meets are
    // added to the document here, so the placing methods can work from ids alone.
    SequenceLoader::AxoLabsStrand SequenceLoader::_readAxoLabsLine(DovDocument& document, const std::string& line)
    {
        // Seven is the two end marks of three characters each plus one character between them; it
        // also keeps the substr calls below in range.
        if (line.size() < 7)
            throw Error("Sequence too short: '%s'", line.c_str());
        if (line.compare(0, 3, "5'-") != 0)
            throw Error("Invalid AxoLabs sequence: expected %s got %s", "5'-", line.substr(0, 3).c_str());
        if (line.compare(line.size() - 3, 3, "-3'") != 0)
            throw Error("Invalid AxoLabs sequence: expected %s got %s", "-3'", line.substr(line.size() - 3).c_str());
        const std::string s = line.substr(3, line.size() - 6);
        const std::size_t n = s.size();
        if (n > SequenceAlignment::MAX_LENGTH)
            throw Error("AxoLabs strand of %zu characters is longer than %zu.", n, SequenceAlignment::MAX_LENGTH);

        AxoLabsStrand strand;
        // Adds an element and its letter together, which keeps both sequences the same length.
        // _placeAxoLabsDuplex depends on this, as it uses one position to index either. A base,
        // when present, decides the letter instead of its sugar.
        auto append = [&](const MonomerTemplate& backbone, const MonomerTemplate* base) {
            strand.elements.push_back(AxoLabsElement{backbone.id(), base != nullptr ? base->id() : std::string()});
            strand.letters += letterOf(base != nullptr ? *base : backbone);
        };
        auto phosphateTemplate = [&](const std::string& alias) -> const MonomerTemplate& {
            const std::string& id = _checkAddTemplate(document, MonomerClass::Phosphate, alias);
            return document.templates().at(id);
        };

        std::size_t p = 0;
        while (p < n)
        {
            _pollCancellation();
            // An 's' describes the linkage after a monomer, and at the start there is no monomer
            // before it.
            if (p == 0 && s[0] == 's')
                throw Error("Invalid AxoLabs sequence: phosphate 's' can only be internal.");
            // Tested before a token is cut, so a 'p' where a token would begin is taken as the
            // terminal phosphate or rejected, and is not looked up as a monomer code.
            if (s[p] == 'p')
            {
                if (p != 0 && p != n - 1)
                    throw Error("Invalid AxoLabs sequence: phosphate 'p' can only be terminal.");
                append(phosphateTemplate("P"), nullptr);
                p++;
                continue;
            }
            std::string token;
            // The order of these cases decides how text is split: parenthesised text whole, then a
            // nucleotide letter with a lowercase letter after it, then one character the library
            // knows as a group, else two characters. The second case leaves out 's' and 'p'
            // because they are marks of their own: 'Cf' is one token, but in 'Cs' that case does
            // not apply.
            if (s[p] == '(')
            {
                const std::size_t close = s.find(')', p);
                if (close == std::string::npos)
                    throw Error("Unexpected end of data");
                // The parentheses stay in the token: they are part of the alias looked up, and the
                // first character later tells parenthesised tokens from the rest.
                token = s.substr(p, close - p + 1);
            }
            else if (p + 1 < n && NUCLEOTIDE_LETTERS.count(std::string(1, s[p])) != 0 &&
                     std::islower(static_cast<unsigned char>(s[p + 1])) && s[p + 1] != 's' && s[p + 1] != 'p')
                token = s.substr(p, 2);
            else if (!_library.getMGTidByAliasAxoLabs(std::string(1, s[p])).empty())
                token = s.substr(p, 1);
            else
            {
                if (p + 1 >= n)
                    throw Error("Unexpected end of data");
                token = s.substr(p, 2);
            }
            p += token.size();

            std::string phosphate = "P";
            if (p < n && s[p] == 's')
            {
                // Catches an 's' with no monomer after it, whether it is the last character or has
                // just the terminal 'p' behind it. In 'AsUsp' the second 's' stands at n - 2
                // before the final 'p' and is rejected.
                if (p == n - 1 || (p == n - 2 && s[n - 1] == 'p'))
                    throw Error("Invalid AxoLabs sequence: phosphate 's' can only be internal.");
                phosphate = "sP";
                p++;
            }

            const std::string& groupId = _library.getMGTidByAliasAxoLabs(token);
            if (!groupId.empty())
            {
                MonomerGroupTemplate& group = _library.getMonomerGroupTemplateById(groupId);
                const MonomerTemplate* base = nullptr;
                if (group.hasTemplate(MonomerClass::Base))
                {
                    base = &group.getTemplateByClass(MonomerClass::Base);
                    _checkAddTemplate(document, *base);
                }
                const MonomerTemplate& sugar = group.getTemplateByClass(MonomerClass::Sugar);
                _checkAddTemplate(document, sugar);
                append(sugar, base);
                // Without a base, append took the letter from the sugar, which could be mistaken
                // for a base in the alignment.
                if (base == nullptr)
                    strand.letters.back() = 'X';
                // The strand also ends when just the terminal 'p' is left, as after the C of
                // 'ACp'. That 'p' adds its own phosphate in the next round, so adding a linkage
                // here would give two in a row.
                const bool strandEnds = p == n || (p == n - 1 && s[p] == 'p');
                if (!strandEnds)
                {
                    // A parenthesised group brings its own phosphate, while a shorter code takes
                    // the linkage chosen above.
                    if (token[0] == '(')
                    {
                        const MonomerTemplate& own = group.getTemplateByClass(MonomerClass::Phosphate);
                        _checkAddTemplate(document, own);
                        append(own, nullptr);
                    }
                    else
                        append(phosphateTemplate(phosphate), nullptr);
                }
                continue;
            }
            // A single template is appended as it is, with no phosphate after it.
            const std::string& templateId = _library.getMonomerTemplateIdByAliasAxoLabs(token);
            if (!templateId.empty())
            {
                const MonomerTemplate& single = _library.getMonomerTemplateById(templateId);
                _checkAddTemplate(document, single);
                append(single, nullptr);
                continue;
            }
            if (token[0] != '(')
                throw Error("The following string cannot be interpreted as an AxoLabs string: %s", token.c_str());
            // Parenthesised text the library does not know is kept as a CHEM monomer instead of
            // failing the load. Its id and aliases are the whole token, and it gets both R1 and R2
            // so that it has a point for each neighbour in the chain.
            MonomerTemplate unknown(token, MonomerClass::CHEM, IdtAlias(), true);
            unknown.setStringProp(MonomerTemplate::ALIAS, token);
            unknown.setStringProp(MonomerTemplate::ALIAS_AXOLABS, token);
            unknown.AddAttachmentPointId("R1", -1);
            unknown.AddAttachmentPointId("R2", -1);
            _checkAddTemplate(document, unknown);
            append(unknown, nullptr);
        }
        return strand;
    }

    // Places one backbone monomer, joins it to the previous one if there is one, and hangs its
    // base from it. The callers own _row and _col and must set them first; the returned indices
    // let them chain the next element and pair bases.
    std::pair<std::size_t, std::optional<std::size_t>>
    SequenceLoader::_placeAxoLabsElement(DovDocument& document, const AxoLabsElement& element,
                                         std::optional<std::size_t> previous, bool baseAbove)
    {
        const DovBaseMonomerTemplate& backbone = document.getMonomerTemplate(element.backbone);
        // A phosphate keeps the number of the monomer before it, and a base shares that of its
        // sugar, so sugar, base and following phosphate carry one number.
        if (backbone.monomerClass() != MonomerClass::Phosphate)
            _seq_id++;
        const Vec3f position = getBackboneMonomerPosition();
        // Taken before the monomer is added, so the old size is the index of the new one.
        const std::size_t index = document.monomers().size();
        DovBaseMonomer& monomer = *document.addMonomer(aliasOf(backbone), element.backbone);
        monomer.setIntProp(DovBaseMonomer::SEQID, _seq_id);
        monomer.setPosition(position);
        if (previous)
            _addMonomerConnection(document, *previous, index, false);
        std::optional<std::size_t> baseIndex;
        if (!element.base.empty())
        {
            baseIndex = document.monomers().size();
            DovBaseMonomer& base = *document.addMonomer(aliasOf(document.getMonomerTemplate(element.base)), element.base);
            base.setIntProp(DovBaseMonomer::SEQID, _seq_id);
            base.setPosition(Vec3f(position.x, position.y + (baseAbove ? 1.5f : -1.5f), 0));
            _addMonomerConnection(document, index, *baseIndex, true);
        }
        return {index, baseIndex};
    }

    // The caller sets _row and the first _col. When bases is given it receives one entry per
    // element, empty where the element has no base, so its positions match those of elements.
    void SequenceLoader::_placeAxoLabsStrand(DovDocument& document, const std::vector<AxoLabsElement>& elements,
                                             bool baseAbove, std::vector<std::optional<std::size_t>>* bases)
    {
        std::optional<std::size_t> previous;
        for (const AxoLabsElement& element : elements)
        {
            _pollCancellation();
            const auto placed = _placeAxoLabsElement(document, element, previous, baseAbove);
            previous = placed.first;
            if (bases != nullptr)
                bases->push_back(placed.second);
            _col++;
        }
    }

    // Aligns the letters of both strands, then gives each aligned pair one column. The first
    // strand is laid left to right, the second right to left three rows lower, and hydrogen bonds
    // come last, when the monomers of both sides exist.
    void SequenceLoader::_placeAxoLabsDuplex(DovDocument& document, const AxoLabsStrand& first,
                                             const AxoLabsStrand& second)
    {
        AlignmentScores scores;
        for (const auto& pair : COMPLEMENTARY_PAIRS)
            scores[pair] = 1;
        // Lets linkages line up with each other as bases do, though this score plays no part in
        // the complementary test below.
        scores[std::make_pair('P', 'P')] = 1;
        // Both strands are written from 5' to 3' but run in opposite directions in a duplex.
        // Letters 'APG' and 'CPU' are therefore aligned as 'APG' against 'UPC', which puts A
        // opposite U and G opposite C.
        std::string reversed = second.letters;
        std::reverse(reversed.begin(), reversed.end());
        std::vector<std::pair<int64_t, int64_t>> pairs;
        alignSequences(first.letters, reversed, pairs, scores, -1, -1);

        const int64_t lengthB = static_cast<int64_t>(second.elements.size());
        std::vector<bool> complementary(pairs.size(), false);
        for (std::size_t k = 0; k < pairs.size(); k++)
        {
            // Turns a position in the reversed letters back into one in the strand as written:
            // with 5 elements, reversed position 0 becomes 4. A negative position marks a gap and
            // is left alone.
            if (pairs[k].second >= 0)
                pairs[k].second = lengthB - pairs[k].second - 1;
            if (pairs[k].first >= 0 && pairs[k].second >= 0)
                complementary[k] = COMPLEMENTARY_PAIRS.count(
                                       std::make_pair(first.letters[static_cast<std::size_t>(pairs[k].first)],
                                                      second.letters[static_cast<std::size_t>(pairs[k].second)])) != 0;
        }

        // Indexed by column, not by element, so that equal indices in the two vectors face each
        // other.
        std::vector<std::optional<std::size_t>> basesA(pairs.size());
        std::vector<std::optional<std::size_t>> basesB(pairs.size());
        _col = 0;
        std::optional<std::size_t> previous;
        std::size_t nextA = 0;
        for (std::size_t k = 0; k < pairs.size(); k++)
        {
            _pollCancellation();
            if (pairs[k].first >= 0 && nextA < first.elements.size())
            {
                const auto placed = _placeAxoLabsElement(document, first.elements[nextA++], previous, false);
                previous = placed.first;
                if (complementary[k])
                    basesA[k] = placed.second;
            }
            // Advances on a gap too, which leaves the column empty and keeps the strands in step.
            _col++;
        }

        // Leaves two rows between the backbones for the bases, which point towards each other:
        // below the first strand and above the second.
        _row += 3;
        _col = static_cast<int>(pairs.size()) - 1;
        previous.reset();
        std::size_t nextB = 0;
        // Columns are visited from the right so that the second strand's elements are placed,
        // numbered and joined in their written order, its 5' end under the 3' end of the first.
        for (std::size_t k = pairs.size(); k-- > 0;)
        {
            _pollCancellation();
            if (pairs[k].second >= 0 && nextB < second.elements.size())
            {
                const auto placed = _placeAxoLabsElement(document, second.elements[nextB++], previous, true);
                previous = placed.first;
                if (complementary[k])
                    basesB[k] = placed.second;
            }
            _col--;
        }

        // A complementary position whose element has no base monomer on one side has
        // nothing to pair.
        for (std::size_t k = 0; k < pairs.size(); k++)
            if (basesA[k] && basesB[k])
                document.addConnection(document.getMonomerById(std::to_string(*basesA[k]))->ref(),
                                       DovConnection::HYDROGEN_ATTACHMENT_POINT,
                                       document.getMonomerById(std::to_string(*basesB[k]))->ref(),
                                       DovConnection::HYDROGEN_ATTACHMENT_POINT);
    }
}
