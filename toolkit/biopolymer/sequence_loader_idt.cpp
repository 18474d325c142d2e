// SequenceLoader::loadIdt: oligonucleotides in IDT notation, one strand per line, into an
// editor document.
#include "biopolymer/sequence_loader.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "base/scanner.h"
#include "biopolymer/dov_document.h"
#include "biopolymer/monomer_template_library.h"
#include "biopolymer/sequence_alphabets.h"

namespace velmor
{
    namespace
    {
        using Token = std::pair<std::string, bool>;

        // These two tokens are singled out in _placeIdtStrand. Neither may touch a '*' on either
        // side, and a closing kThreePhos can be absorbed by the nucleotide before it.
        const std::string kFivePhos = "/5Phos/";
        const std::string kThreePhos = "/3Phos/";

        // Letters that complete a token on their own. The lower-case 'm' and 'r' are missing
        // because the reader takes them as prefixes. A letter accepted here can still be refused
        // in _placeIdtStrand if no base table knows it.
        bool isIdtBaseLetter(char c)
        {
            switch (c)
            {
            case 'A': case 'B': case 'C': case 'D': case 'G': case 'H': case 'I': case 'K': case 'M':
            case 'N': case 'R': case 'S': case 'T': case 'U': case 'V': case 'W': case 'Y':
                return true;
            default:
                return false;
            }
        }

        // Gives the empty string for a template without an alias, so callers need no check of
        // their own before reading the property.
        std::string aliasOf(const MonomerTemplate& monomerTemplate)
        {
            return monomerTemplate.hasStringProp(MonomerTemplate::ALIAS)
                       ? monomerTemplate.getStringProp(MonomerTemplate::ALIAS)
                       : std::string();
        }
    }

    // Compares the place a token has in the strand (expected) with the form the library holds for
    // its alias (found). An internal form passes at every place, while an inner position accepts
    // nothing else. A five prime form is let through at the three prime end when nothing was
    // placed before it, because the sole token of a strand is classed as the three prime end.
    void SequenceLoader::check_monomer_place(const std::string& alias, IdtModification expected,
                                             IdtModification found, bool has_previous)
    {
        switch (expected)
        {
        case IdtModification::FIVE_PRIME_END:
            if (found == IdtModification::THREE_PRIME_END)
                throw Error("IDT alias '%s' cannot be used at five prime end.", alias.c_str());
            break;
        case IdtModification::INTERNAL:
            if (found != IdtModification::INTERNAL)
                throw Error("IDT alias '%s' cannot be used at internal position.", alias.c_str());
            break;
        case IdtModification::THREE_PRIME_END:
            if (found == IdtModification::FIVE_PRIME_END && has_previous)
                throw Error("IDT alias '%s' cannot be used at three prime end.", alias.c_str());
            break;
        }
    }

    // Handles one strand per pass: split the line into tokens, skip the line breaks, place the
    // tokens. Bad characters from all lines collect in invalid and are reported together after the
    // last strand, so the document is already filled when that error is thrown. Syntax errors are
    // thrown at once.
    void SequenceLoader::loadIdt(DovDocument& document)
    {
        _row = 0;
        std::string invalid;
        std::vector<Token> tokens;
        while (!_scanner.isEOF())
        {
            _pollCancellation();
            _readIdtLine(tokens, invalid);
            // Takes a whole run of line breaks, so "\r\n" counts as one break and blank lines
            // between strands add no rows.
            while (!_scanner.isEOF() && (_scanner.lookNext() == '\n' || _scanner.lookNext() == '\r'))
                _scanner.skip(1);
            _placeIdtStrand(document, tokens, invalid);
            _row += 2;
        }
        // For example, a stray 'E' on one line and a 'Z' on a later one are reported as "E,Z".
        if (!invalid.empty())
            throw Error("Invalid symbols in the sequence: %s", invalid.c_str());
    }

    // Splits one line into tokens, each paired with a flag telling whether a '*' followed it.
    // "mA*+C" gives ("mA", true) and ("+C", false). Sugar prefixes and parentheses stay in the
    // token text for _placeIdtStrand to interpret, and slashes mark a modification.
    void SequenceLoader::_readIdtLine(std::vector<Token>& tokens, std::string& invalid)
    {
        _seq_id = 0;
        // No backbone monomer exists yet, so the first monomer of this strand is not connected to
        // the last one of the strand before.
        _last_backbone_idx = -1;
        _col = 0;
        tokens.clear();
        std::string pending;
        auto addInvalid = [&invalid](char c) {
            if (!invalid.empty())
                invalid += ',';
            invalid += c;
        };
        // Appends the characters of the line up to and including the closing one.
        auto readThrough = [&](char closing) {
            while (true)
            {
                _pollCancellation();
                // Tested before each read, so a missing ')' or '/' fails here and does not swallow
                // the next strand.
                if (_scanner.isEOL())
                    throw Error("Unexpected end of data");
                const char inner = _scanner.readChar();
                pending += inner;
                if (inner == closing)
                    break;
            }
        };
        while (!_scanner.isEOL())
        {
            _pollCancellation();
            const char c = _scanner.readChar();
            bool tokenEnds = false;
            if (c == ' ')
            {
                if (!pending.empty())
                    tokens.emplace_back(pending, false);
            }
            else if (c == '(')
            {
                // A sugar prefix may already be pending, so the token can be "(N)" as well as
                // "r(N)".
                pending += c;
                readThrough(')');
                // Only the tail is compared, which catches "r()" as well as "()".
                // _idtMixedBaseTemplate can therefore count on at least one character between the
                // parentheses.
                if (pending.size() >= 2 && pending.compare(pending.size() - 2, 2, "()") == 0)
                    throw Error("Invalid ambiguous monomer: empty string.");
                tokenEnds = true;
            }
            else if (c == '+' || c == 'm' || c == 'r')
            {
                // A token has at most one sugar prefix: "rmA" stops at the 'm' with 'r' still
                // pending.
                if (!pending.empty())
                    throw Error("Sugar prefix '%s' whithout base.", pending.c_str());
                pending += c;
            }
            else if (c == '/')
            {
                if (!pending.empty())
                    throw Error("Sugar prefix could not be used with modified monomer.");
                pending += c;
                readThrough('/');
                if (pending == "//")
                    throw Error("Invalid modification: empty string.");
                // At least three characters must stand between the slashes: "/abc/" has five
                // characters and passes, "/ab/" has four and is refused.
                if (pending.size() <= 4)
                    throw Error("Invalid modification: %s.", pending.c_str());
                tokenEnds = true;
            }
            else if (isIdtBaseLetter(c))
            {
                pending += c;
                tokenEnds = true;
            }
            else
                addInvalid(c);

            if (tokenEnds)
            {
                bool star = false;
                // A '*' is recognised only directly behind a finished token. At the start of a
                // line, or as the second one in "A**C", it falls through to addInvalid like any
                // other unknown character.
                if (_scanner.lookNext() == '*')
                {
                    _scanner.skip(1);
                    star = true;
                }
                tokens.emplace_back(pending, star);
                pending.clear();
            }
        }
        // A prefix left without a base at the end of the line becomes a token of its own, and
        // _placeIdtStrand decides what to do with it.
        if (!pending.empty())
            tokens.emplace_back(pending, false);
    }

    // Turns the tokens of one line into monomers. A token without slashes becomes a nucleotide of
    // sugar, base and phosphate. A token in slashes is looked up first as a monomer group, then as
    // a single monomer, and is otherwise added as an unknown CHEM monomer. Skipped tokens do not
    // reach moveOn, so they use up no position and do not count as the previous token.
    void SequenceLoader::_placeIdtStrand(DovDocument& document, const std::vector<Token>& tokens,
                                         std::string& invalid)
    {
        std::string previous;
        bool previousStar = false;
        bool hasPrevious = false;
        for (std::size_t k = 0; k < tokens.size(); k++)
        {
            _pollCancellation();
            const std::string& token = tokens[k].first;
            const bool star = tokens[k].second;
            // Past a placed token: the next position, with this token as the one before it.
            auto moveOn = [&]() {
                _seq_id++;
                _col++;
                previous = token;
                previousStar = star;
                hasPrevious = true;
            };
            const bool last = k + 1 == tokens.size();
            // The last token is tested first, so a strand of one token is at the three prime end
            // and not at the five prime end.
            const IdtModification position = last ? IdtModification::THREE_PRIME_END
                                             : k == 0 ? IdtModification::FIVE_PRIME_END
                                                      : IdtModification::INTERNAL;
            // Used for a letter without prefix or '*'; the branches below replace or clear them.
            std::string sugar = "dR";
            std::string phosphate = "P";
            std::string base;

            if (token.back() == '/')
            {
                if ((token == kFivePhos || token == kThreePhos) && (star || previousStar))
                    throw Error("Symbol '*' could be placed only between two nucleotides/nucleosides.");
            }
            else
            {
                std::string code;
                // One or two characters mean a letter with an optional prefix, and the last
                // character is the code: "A" and "rA" both give "A". Longer tokens must be a
                // parenthesised mixed base.
                if (token.size() <= 2)
                    code = token.substr(token.size() - 1);
                else
                {
                    if (token.back() != ')')
                        throw Error("Wrong IDT syntax: '%s'", token.c_str());
                    code = token;
                }
                if (token.size() >= 2 && token[0] != '(')
                {
                    switch (token[0])
                    {
                    case '+':
                        sugar = "LR";
                        break;
                    case 'm':
                        sugar = "mR";
                        break;
                    case 'r':
                        sugar = "R";
                        break;
                    default:
                        throw Error("Wrong IDT syntax: '%s'", token.c_str());
                    }
                    // A parenthesised code was copied together with its prefix, so "r(N)" is cut
                    // to "(N)" here. The code of a two-character token never contained the prefix.
                    if (code.back() == ')')
                        code = code.substr(1);
                }
                // Parentheses alone make a code ambiguous; whether the letter inside is known is
                // checked in _idtMixedBaseTemplate.
                const bool ambiguous = DNA_AMBIGUITY_BASES.count(code) != 0 || code.back() == ')';
                if (code.size() == 1 || ambiguous)
                {
                    // The letter is noted and the rest of the strand is still placed, so that
                    // loadIdt can report all bad symbols in one error.
                    if (!ambiguous && IDT_PLAIN_BASES.count(code) == 0)
                    {
                        if (!invalid.empty())
                            invalid += ',';
                        invalid += code[0];
                        continue;
                    }
                    if (ambiguous)
                        base = _idtMixedBaseTemplate(document, code, sugar, token);
                    else
                        base = code == "I" ? "In" : code;
                    // The phosphate belongs to the nucleotide before the link. In "AC*G", A gets
                    // "P", C gets "sP" and G, being last, gets none, which is why a '*' after the
                    // last nucleotide is an error.
                    if (!last)
                    {
                        if (star)
                            phosphate = "sP";
                    }
                    else
                    {
                        if (star)
                            throw Error("Invalid IDT sequence: '*' couldn't be the last symbol.");
                        phosphate.clear();
                    }
                    _alias_to_id.emplace(TemplateKey(MonomerClass::Sugar, sugar),
                                         _checkAddTemplate(document, MonomerClass::Sugar, sugar));
                    // For a mixed base, _idtMixedBaseTemplate has already registered the template
                    // and its alternatives.
                    if (!ambiguous)
                        _alias_to_id.emplace(TemplateKey(MonomerClass::Base, base),
                                             _checkAddTemplate(document, MonomerClass::Base, base));
                    if (!phosphate.empty())
                        _alias_to_id.emplace(TemplateKey(MonomerClass::Phosphate, phosphate),
                                             _checkAddTemplate(document, MonomerClass::Phosphate, phosphate));
                    _addNucleotide(document, base, sugar, phosphate, false, ambiguous);
                    moveOn();
                    continue;
                }
            }

            // A modification between slashes.
            IdtModification expected = position;
            // In "AC/3Phos/" the C is not the last token and so was given "P"; the strand ends
            // there and no monomer is added. The length test on previous recognises a letter with
            // or without prefix. With nothing before it, the token goes on to the library lookup.
            if (last)
            {
                // A plain nucleotide before it already carries its phosphate.
                if (token == kThreePhos && (previous.size() == 1 || previous.size() == 2))
                    continue;
            }
            IdtModification found = IdtModification::INTERNAL;
            // An empty id means that the library has no group for this alias. Otherwise found
            // holds the form of the alias, which is checked against the position.
            const std::string& groupId = _library.getMGTidByIdtAlias(token, found);
            if (!groupId.empty())
            {
                check_monomer_place(token, expected, found, hasPrevious);
                MonomerGroupTemplate& group = _library.getMonomerGroupTemplateById(groupId);
                const MonomerTemplate& sugarTemplate = group.getTemplateByClass(MonomerClass::Sugar);
                sugar = aliasOf(sugarTemplate);
                _alias_to_id.emplace(TemplateKey(MonomerClass::Sugar, sugar), sugarTemplate.id());
                _checkAddTemplate(document, sugarTemplate);
                // Apart from a group that has no phosphate, it is the form found in the library,
                // not the position in the strand, that drops the phosphate. Without one there is
                // nothing for a '*' to change.
                if (found == IdtModification::THREE_PRIME_END || !group.hasTemplate(MonomerClass::Phosphate))
                {
                    phosphate.clear();
                    if (star)
                        throw Error("Monomer %s doesn't have phosphate, so '*' couldn't be applied.", token.c_str());
                }
                else if (star)
                {
                    // The '*' replaces the group's own phosphate, so that template is neither read
                    // nor added.
                    phosphate = "sP";
                    _alias_to_id.emplace(TemplateKey(MonomerClass::Phosphate, phosphate),
                                         _checkAddTemplate(document, MonomerClass::Phosphate, phosphate));
                }
                else
                {
                    const MonomerTemplate& phosphateTemplate = group.getTemplateByClass(MonomerClass::Phosphate);
                    phosphate = aliasOf(phosphateTemplate);
                    _alias_to_id.emplace(TemplateKey(MonomerClass::Phosphate, phosphate), phosphateTemplate.id());
                    _checkAddTemplate(document, phosphateTemplate);
                }
                // A group may lack a base; base then stays empty and is passed on like that.
                if (group.hasTemplate(MonomerClass::Base))
                {
                    const MonomerTemplate& baseTemplate = group.getTemplateByClass(MonomerClass::Base);
                    base = aliasOf(baseTemplate);
                    _alias_to_id.emplace(TemplateKey(MonomerClass::Base, base), baseTemplate.id());
                    _checkAddTemplate(document, baseTemplate);
                }
                _addNucleotide(document, base, sugar, phosphate, false, false);
            }
            else
            {
                std::string alias;
                std::string id;
                const std::string& templateId = _library.getMonomerTemplateIdByIdtAlias(token, found);
                if (!templateId.empty())
                {
                    // A single monomer is placed whole, with no phosphate part that a '*' could
                    // replace.
                    if (star)
                        throw Error("'*' couldn't be applied to monomer %s.", token.c_str());
                    check_monomer_place(token, expected, found, hasPrevious);
                    const MonomerTemplate& monomerTemplate = _library.getMonomerTemplateById(templateId);
                    _checkAddTemplate(document, monomerTemplate);
                    alias = aliasOf(monomerTemplate);
                    id = templateId;
                }
                else
                {
                    // Strips the slashes: "/abcd/" gives the alias "abcd" and the id
                    // "unknown_monomer_with_idt_alias_abcd". The full token with its slashes goes
                    // into the IdtAlias, for all three of its forms.
                    alias = token.substr(1, token.size() - 2);
                    id = "unknown_monomer_with_idt_alias_" + alias;
                    MonomerTemplate unknown(id, MonomerClass::CHEM, IdtAlias(alias, token, token, token), true);
                    unknown.setStringProp(MonomerTemplate::ALIAS, alias);
                    for (const char* point : {"R1", "R2", "R3", "R4"})
                        unknown.AddAttachmentPointId(point, -1);
                    _checkAddTemplate(document, unknown);
                }
                // Read before addMonomer, while the count still equals the index that the appended
                // monomer will have.
                const std::size_t index = document.monomers().size();
                DovBaseMonomer& monomer = *document.addMonomer(alias, id);
                monomer.setIntProp(DovBaseMonomer::SEQID, _seq_id);
                monomer.setPosition(getBackboneMonomerPosition());
                // Negative at the start of a strand, where there is nothing to connect to.
                if (_last_backbone_idx >= 0)
                    _addMonomerConnection(document, static_cast<std::size_t>(_last_backbone_idx), index, false);
                _last_backbone_idx = static_cast<int>(index);
            }
            moveOn();
        }
    }

    // Returns the alias of the mixed base's template, creating the template on first use. letter
    // is the key into the ambiguity table, and aliasText names the template in the document.
    // "(N1:10203040)" defines "(N1)" with ratios, and a later "(N1)" refers back to it. Without
    // that definition "(N1)" fails, because the whole "N1" is then looked up as the letter.
    std::string SequenceLoader::_idtMixedBaseTemplate(DovDocument& document, const std::string& code,
                                                      const std::string& sugar, const std::string& token)
    {
        std::string letter = code;
        std::string aliasText = code;
        std::optional<std::array<float, 4>> ratios;
        if (code.back() == ')')
        {
            const std::string inner = code.substr(1, code.size() - 2);
            const std::size_t colon = inner.find(':');
            const std::string letterPart = inner.substr(0, colon);
            // Starts at 1 because the first character is the letter; only an index may follow it.
            for (std::size_t i = 1; i < letterPart.size(); i++)
                if (letterPart[i] < '0' || letterPart[i] > '9')
                    throw Error("Invalid mixed base - only numerical index allowed.");
            if (colon != std::string::npos)
            {
                const std::string ratioPart = inner.substr(colon + 1);
                if (ratioPart.size() != 8)
                    throw Exception("Invalid IDT ambiguous monomer %s", token.c_str());
                std::array<float, 4> values{};
                for (std::size_t i = 0; i < 4; i++)
                {
                    // Two characters per value: "10203040" gives 10, 20, 30 and 40.
                    const std::string digits = ratioPart.substr(i * 2, 2);
                    char* end = nullptr;
                    // strtof sets errno on a range error but does not reset it on success, so an
                    // old value would look like a failure.
                    errno = 0;
                    const float value = std::strtof(digits.c_str(), &end);
                    if (end == digits.c_str() || errno == ERANGE)
                        throw Error("Invalid number '%s'", digits.c_str());
                    values[i] = value;
                }
                ratios = values;
                // The ratios are left out of the alias, so the short form used later finds the
                // same template.
                aliasText = "(" + letterPart + ")";
                letter = letterPart.substr(0, 1);
            }
            else
                letter = letterPart;
        }
        // Keeps the mixture for the "R" sugar apart from the one for other sugars, since its
        // alternatives differ: U takes the place of T below.
        if (sugar == "R" && CODES_WITHOUT_RNA_FORM.count(letter) == 0)
            aliasText = "r" + aliasText;

        if (document.hasAmbiguousMonomerTemplate(aliasText))
        {
            // Ratios may be given only where the alias is first defined; repeating them is an
            // error even if they are equal.
            if (ratios)
                throw Error("Ambiguous monomer %s redefinion", aliasText.c_str());
            return aliasText;
        }
        auto found = DNA_AMBIGUITY_BASES.find(letter);
        if (found == DNA_AMBIGUITY_BASES.end())
            throw Error("Unknown mixed base '%s'", letter.c_str());
        std::vector<DovAmbiguousMonomerOption> options;
        // Taken by value, so that changing T to U leaves the shared table untouched.
        for (std::string alternative : found->second)
        {
            if (alternative == "T" && sugar == "R")
                alternative = "U";
            const std::string& id = _library.getMonomerTemplateIdByAlias(MonomerClass::Base, alternative);
            if (id.empty())
                throw Error("Monomer base template '%s' not found", alternative.c_str());
            options.emplace_back(id);
            // Each alternative picks its own slot of the four; values for bases outside this
            // mixture are not used.
            if (ratios)
                options.back().setRatio((*ratios)[static_cast<std::size_t>(BASE_RATIO_INDEX.at(alternative))]);
            // The alternatives' own templates go into the document too, since the options refer to
            // them by id.
            _checkAddTemplate(document, _library.getMonomerTemplateById(id));
            _alias_to_id.emplace(TemplateKey(MonomerClass::Base, alternative), id);
        }
        DovAmbiguousMonomerTemplate& made =
            document.addAmbiguousMonomerTemplate("mixture", aliasText, aliasText, IdtAlias(), options);
        DovBaseMonomerTemplate::AttachmentPoints points;
        points.emplace("R1", DovAttachmentPoint(-1));
        made.setAttachmentPoints(points);
        // The alias also serves as the id, so it maps to itself.
        _ambiguous_alias_to_id.emplace(aliasText, aliasText);
        return aliasText;
    }
}
