// SequenceLoader: one HELM monomer read (alias, inline SMILES, ambiguous group, repeat,
// annotation) and placed into the document, the ambiguous templates made for groups, and the
// double-strand layout of paired RNA polymers.
#include "biopolymer/sequence_loader.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <tuple>

#include "base/buffer_scanner.h"
#include "base/cancellation_handler.h"
#include "base/scanner.h"
#include "biopolymer/dov_document.h"
#include "biopolymer/monomer_template_library.h"
#include "biopolymer/sequence_alphabets.h"
#include "formats/smiles_loader.h"
#include "layout/molecule_layout.h"
#include "molecule/element.h"
#include "molecule/molecule.h"

namespace velmor
{
    namespace
    {
        // Lower-cased aliases are the keys of _alias_to_id, so lookups there ignore case, while
        // _helm_alias_to_id and _written_alias_to_id keep the exact spelling. The cast through
        // unsigned char is needed because std::tolower is undefined for negative char values.
        std::string lowerCased(std::string text)
        {
            for (char& c : text)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return text;
        }

        // Gives an empty string when the template carries no ALIAS property, so callers can use
        // the result without testing for the property first.
        std::string aliasOf(const MonomerTemplate& monomerTemplate)
        {
            return monomerTemplate.hasStringProp(MonomerTemplate::ALIAS)
                       ? monomerTemplate.getStringProp(MonomerTemplate::ALIAS)
                       : std::string();
        }

        // Builds a placeholder for an alias that neither the library nor the earlier templates can
        // resolve. It has no atoms, only named attachment points. With helmAlias set, the alias is
        // also stored as the HELM alias; addHelmMonomer asks for that and the ambiguous group code
        // does not.
        MonomerTemplate unresolvedTemplate(const std::string& id, MonomerClass monomerClass, const std::string& alias,
                                           bool helmAlias)
        {
            MonomerTemplate result(id, monomerClass, IdtAlias(), true);
            result.setStringProp(MonomerTemplate::ALIAS, alias);
            if (helmAlias)
                result.setStringProp(MonomerTemplate::ALIAS_HELM, alias);
            // No atom exists to attach to, so the index is -1. The four names still give
            // connections something to refer to.
            for (const char* point : {"R1", "R2", "R3", "R4"})
                result.AddAttachmentPointId(point, -1);
            return result;
        }

        // The whole text has to be a number: strtof stops at the first character it cannot use,
        // and anything left over is an error. Empty text needs its own test, because there the end
        // pointer equals the end of the text and the second condition would let it through.
        float parseNumber(const std::string& text)
        {
            char* end = nullptr;
            const float value = std::strtof(text.c_str(), &end);
            if (text.empty() || end != text.c_str() + text.size())
                throw SequenceLoader::Error("Invalid number '%s'", text.c_str());
            return value;
        }
    }

    // Reads one monomer at the scanner and leaves the scanner just behind it. Nothing is placed
    // here; addHelmMonomer does that with the returned value. The document is passed only because
    // an inline SMILES alias creates its template while it is being read. Non-empty options in the
    // result mark an ambiguous group.
    SequenceLoader::HelmMonomer SequenceLoader::readHelmMonomer(DovDocument& document, MonomerClass monomerClass)
    {
        HelmMonomer monomer;
        const bool inParentheses = _scanner.lookNext() == '(';
        if (inParentheses)
            _scanner.skip(1);
        monomer.alias = readHelmMonomerAlias(document, monomerClass, inParentheses);

        const int next = _scanner.lookNext();
        // A ':' counts as the start of a group too, since the first option may carry a number
        // before its separator, as in (A:1.5+G:2).
        if (next == '+' || next == ',' || next == ':')
        {
            if (!inParentheses)
                throw Error("Unexpected symbol '%c'. Ambiguous monomers should be defined in ().", next);
            std::string number;
            // Reads the optional number of the first option. A ')' here is refused, so a group
            // needs at least two options, and (A:2) is an error.
            int separator = readCount(number);
            if (separator != '+' && separator != ',')
                throw Error("Unexpected symbol. Expected '+' or ',' but found '%c'", separator);
            _scanner.skip(1);
            // The first separator fixes the kind of the whole group: '+' makes a mixture and ','
            // makes alternatives. Later separators must match it.
            const bool mixture = separator == '+';
            monomer.options.first = mixture;
            std::set<std::string> seen;
            std::string alias = monomer.alias;
            // On entry to each pass, alias, number and separator describe one option that is
            // already read, and its separator is consumed. For (A+G) the first pass stores A and
            // reads G with ')' behind it; the second stores G and breaks. Storing before the test
            // for ')' is what keeps the last option.
            while (true)
            {
                _pollCancellation();
                seen.insert(alias);
                std::optional<float> value;
                // An option without a number keeps an empty optional, which stays distinct from a
                // written zero.
                if (!number.empty())
                    value = parseNumber(number);
                monomer.options.second.emplace_back(alias, value);
                if (separator == ')')
                    break;
                // Tested before another option is read, so a group of exactly
                // MAX_AMBIGUOUS_OPTIONS passes and one more is refused.
                if (monomer.options.second.size() >= MAX_AMBIGUOUS_OPTIONS)
                    throw Error("Invalid ambiguous monomer. More than %zu options.", MAX_AMBIGUOUS_OPTIONS);
                alias = readHelmMonomerAlias(document, monomerClass, true);
                if (seen.count(alias) != 0)
                    throw Error("Ivalid ambiguous monomer. Monomer '%s' repeated more than once.", alias.c_str());
                separator = readCount(number);
                if (mixture && separator != '+' && separator != ')')
                    throw Error("Invalid ambiguous monomer. Expected '+' but found '%c'", separator);
                if (!mixture && separator != ',' && separator != ')')
                    throw Error("Invalid ambiguous monomer. Expected ',' but found '%c'", separator);
                // Consumes the separator or the closing ')'. After the loop the scanner therefore
                // stands behind the group.
                _scanner.skip(1);
            }
            // The alias read first named only the first option; from here on it names the whole
            // group.
            monomer.alias = _ambiguousGroupAlias(monomerClass, monomer.options, seen);
        }

        // The repeat has to come before the annotation, as in A'3'"note". For a group both follow
        // the ')', but for a single monomer in parentheses they stand inside, before the ')'.
        monomer.repeating = readHelmRepeating();
        monomer.annotation = readHelmAnnotation();
        // Only a single monomer still has its ')' to read, as the group loop has consumed its own.
        // This is also the only case that sets branch.
        if (inParentheses && monomer.options.second.empty())
        {
            if (_scanner.isEOF())
                throw Error("Unexpected end of data");
            if (_scanner.lookNext() != ')')
                throw Error("Unexpected symbol. Expected ')' but found '%c'.", _scanner.lookNext());
            _scanner.skip(1);
            monomer.branch = true;
        }
        return monomer;
    }

    // Returns the alias of one monomer in one of three forms: '*' for CHEM, bracketed text, or
    // bare characters up to a stop character. Bracketed text that looks like SMILES is turned into
    // a new template, and the generated id of that template is returned in place of the text.
    std::string SequenceLoader::readHelmMonomerAlias(DovDocument& document, MonomerClass monomerClass,
                                                     bool inParentheses)
    {
        if (_scanner.lookNext() == '*')
        {
            if (monomerClass != MonomerClass::CHEM)
                throw Error("'*' could be used only for CHEM monomers for now.");
            _scanner.skip(1);
            return "*";
        }
        std::string alias;
        if (_scanner.lookNext() == '[')
        {
            _scanner.skip(1);
            // Counts open brackets so that bracket atoms inside SMILES do not end the alias. In
            // [C[C@H](N)C] the inner '[' raises depth to 2 and its ']' lowers it to 1; both are
            // kept. The last ']' brings it to 0 and is dropped, leaving C[C@H](N)C.
            int depth = 1;
            while (true)
            {
                _pollCancellation();
                if (_scanner.isEOF())
                    throw Error("Unexpected end of data");
                const char c = _scanner.readChar();
                if (c == '[' && ++depth > MAX_BRACKET_NESTING)
                    throw Error("Brackets nested deeper than %d.", MAX_BRACKET_NESTING);
                if (c == ']' && --depth == 0)
                    break;
                alias += c;
            }
            // Any one of these characters makes the text SMILES. A name such as dR has none of
            // them and stays an alias, and so does a plain chain such as CCO.
            if (alias.find_first_of("#()+/=\\[") != std::string::npos)
                alias = _inlineSmilesMonomer(document, monomerClass, alias);
        }
        else if (!_scanner.isEOF())
        {
            alias += _scanner.readChar();
            // Inside parentheses the stops include the group separators and ')'; outside they
            // include '.' and '}', which end a monomer or a polymer. In R(A)P.R(G)P the bare R
            // stops at '(' and P stops at '.'.
            const char* stops = inParentheses ? "\"'([)+,:" : "\"'([.}";
            while (!_scanner.isEOF())
            {
                _pollCancellation();
                const int c = _scanner.lookNext();
                // strchr also matches the terminator of the stop string, so a zero character in
                // the input must be excluded explicitly.
                if (std::strchr(stops, c) != nullptr && c != 0)
                    break;
                if (c == ']')
                    throw Error("Unexpected symbol ']'.");
                alias += _scanner.readChar();
            }
        }
        // An alias cannot be the last thing in the input, because at least the closing of its
        // polymer has to follow. The '*' form returns earlier and does not pass this test.
        if (_scanner.isEOF())
            throw Error("Unexpected end of data");
        return alias;
    }

    // Reads text between two equal quote characters and consumes both. With no opening quote it
    // consumes nothing and returns an empty string, which makes the part optional. Empty quotes
    // give the same result, so callers cannot tell the two apart.
    std::string SequenceLoader::_readHelmQuoted(char quote)
    {
        if (_scanner.lookNext() != quote)
            return std::string();
        _scanner.skip(1);
        if (_scanner.isEOF())
            throw Error("Unexpected end of data");
        std::string text;
        const char delimiter[] = {quote, 0};
        _scanner.readWord(text, delimiter);
        if (_scanner.isEOF())
            throw Error("Unexpected end of data");
        if (_scanner.lookNext() != quote)
            throw Error("Unexpected symbol. Expected '%c' but found '%c'.", quote, _scanner.lookNext());
        _scanner.skip(1);
        return text;
    }

    std::string SequenceLoader::readHelmRepeating()
    {
        return _readHelmQuoted('\'');
    }

    std::string SequenceLoader::readHelmAnnotation()
    {
        return _readHelmQuoted('"');
    }

    // Reads an optional ':number' and returns the character after it without consuming it, so the
    // caller can check it as a separator before skipping. The number is cleared first, and stays
    // empty when there is no ':'. A ':' with no digit or dot behind it is an error.
    int SequenceLoader::readCount(std::string& number)
    {
        number.clear();
        if (_scanner.lookNext() != ':')
            return _scanner.lookNext();
        _scanner.skip(1);
        while (!_scanner.isEOF() && (std::isdigit(_scanner.lookNext()) || _scanner.lookNext() == '.'))
        {
            _pollCancellation();
            const char c = _scanner.readChar();
            if (c == '.')
            {
                if (number.find('.') != std::string::npos)
                    throw Error("Enexpected symbol. Second dot in number");
                // A leading dot gets a zero in front, so .5 is stored as 0.5.
                if (number.empty())
                    number = "0";
            }
            number += c;
        }
        if (number.empty())
        {
            if (_scanner.isEOF())
                throw Error("Unexpected end of data");
            throw Error("Unexpected symbol. Expected digit but found '%c'", _scanner.lookNext());
        }
        return _scanner.lookNext();
    }

    // Chooses a name for the group. The options are looked up as a set, so their written order has
    // no influence on the code found. A set without a code gets Var and a counter value.
    std::string SequenceLoader::_ambiguousGroupAlias(MonomerClass monomerClass, const AmbiguousOptions& options,
                                                     const std::set<std::string>& seen)
    {
        bool numbered = false;
        for (const AmbiguousOption& option : options.second)
            numbered = numbered || option.second.has_value();
        // The counter is shared with the Mod ids of inline SMILES, so the numbers of one prefix
        // can have gaps: Mod0 may be followed by Var1.
        auto generated = [this](const std::string& prefix) {
            return prefix + std::to_string(_generated_name_count++);
        };
        if (monomerClass == MonomerClass::AminoAcid)
        {
            auto found = PEPTIDE_AMBIGUITY_CODES.find(seen);
            if (found == PEPTIDE_AMBIGUITY_CODES.end())
                return generated("Var");
            // The bare code stands only for plain alternatives. A mixture, or a group where at
            // least one option has a number, gets the code with a counter value appended, since
            // the code alone would not tell such groups apart.
            if (!options.first && !numbered)
                return found->second;
            return generated(found->second);
        }
        if (monomerClass == MonomerClass::Base)
        {
            auto found = NUCLEOTIDE_AMBIGUITY_CODES.find(seen);
            // Unlike amino acids, a mixture of bases does not use the code even when the set has
            // one.
            if (options.first || found == NUCLEOTIDE_AMBIGUITY_CODES.end())
                return generated("Var");
            std::string code = found->second;
            // Drops a leading r from the table entry, so an entry rX would give the name X.
            if (!code.empty() && code[0] == 'r')
                code = code.substr(1);
            return numbered ? generated(code) : code;
        }
        return generated("Var");
    }

    // Makes a monomer template from SMILES and returns its generated id, which then serves as the
    // alias. The steps depend on each other: load, draw, mark stereo bonds from the drawing, then
    // copy atoms, bonds and finally attachment points. Each call makes a new template, even for
    // text seen before.
    std::string SequenceLoader::_inlineSmilesMonomer(DovDocument& document, MonomerClass monomerClass,
                                                     const std::string& smiles)
    {
        Molecule mol;
        {
            BufferScanner input(smiles.data(), static_cast<int>(smiles.size()));
            SmilesLoader loader(input);
            // Lets a structure with inconsistent stereocentres load instead of failing the whole
            // sequence.
            loader.stereocenters_options.ignore_errors = true;
            loader.loadMolecule(mol);
        }
        // A monomer is a small structure; the drawing below is not made for big ones.
        if (mol.vertexCount() > MAX_INLINE_SMILES_ATOMS)
            throw Error("Inline SMILES monomer has %d atoms, more than %d.", mol.vertexCount(),
                        MAX_INLINE_SMILES_ATOMS);
        {
            // The drawing answers a cancel of the load as the reading does.
            const std::shared_ptr<CancellationHandler> cancellation = getCancellationHandler();
            MoleculeLayout layout(mol, true);
            // The layout receives a raw pointer, so the local shared_ptr has to outlive it.
            layout.setCancellationHandler(cancellation.get());
            layout.make();
        }
        _pollCancellation();
        // Bond directions depend on the coordinates, so they are cleared and derived again after
        // the layout has set the final positions.
        mol.clearBondDirections();
        mol.stereocenters.markBonds(mol);
        mol.alleneStereo.markBonds(mol);

        const std::string id = "Mod" + std::to_string(_generated_name_count++);
        MonomerTemplate& made =
            document.addMonomerTemplate(id, MonomerTemplate::MonomerClassToStr(monomerClass), IdtAlias(), false);
        made.setStringProp(MonomerTemplate::ALIAS, id);
        _added_templates.emplace(monomerClass, id);
        // This entry is how addHelmMonomer later finds the template: the alias Mod0 is looked up
        // as mod0.
        _alias_to_id.emplace(TemplateKey(monomerClass, lowerCased(id)), id);

        static const char* const stereoLabels[] = {"any", "rac", "rel", "abs"};
        // Maps molecule vertices to template atom indices. The two can differ, because vertex
        // numbers are walked with vertexNext and need not be contiguous.
        std::map<int, int> templateAtom;
        // (R-site atom, its neighbour, its R-group number), in atom order.
        std::vector<std::tuple<int, int, int>> rsites;
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
        {
            _pollCancellation();
            const Vec3f& xyz = mol.getAtomXyz(v);
            if (mol.isRSite(v))
            {
                const Vertex& vertex = mol.getVertex(v);
                if (vertex.degree() != 1)
                    throw Error("Attachment point should be connected to single atom");
                rsites.emplace_back(v, vertex.neiVertex(vertex.neiBegin()), mol.getSingleAllowedRGroup(v));
                // The R-site becomes a hydrogen atom in the template, and further down it is made
                // the leaving group of its attachment point.
                templateAtom[v] = static_cast<int>(made.AddAtom("H", xyz));
                continue;
            }
            const int number = mol.getAtomNumber(v);
            const char* label = number > 0 ? Element::toString(number) : nullptr;
            if (label == nullptr)
                throw Error("Unknown element");
            const std::size_t index = made.AddAtom(label, xyz);
            templateAtom[v] = static_cast<int>(index);
            DovBaseAtomType& atom = *made.getAtom(index);
            const int isotope = mol.getAtomIsotope(v);
            if (isotope > 0)
            {
                auto key = atom.getIntPropIdx("isotope");
                if (key.first)
                    atom.setIntProp(key.second, isotope);
            }
            const int type = mol.stereocenters.getType(v);
            // The guard keeps type - 1 inside stereoLabels; other types get no label.
            if (type >= 1 && type <= 4)
            {
                auto key = atom.getStringPropIdx("stereoLabel");
                if (key.first)
                    atom.setStringProp(key.second, stereoLabels[type - 1]);
            }
        }
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
        {
            _pollCancellation();
            const Edge& edge = mol.getEdge(e);
            int order = mol.getBondOrder(e);
            // A bond of order zero is written as 10 if either end is hydrogen and as 9 otherwise.
            if (order == 0)
                order = mol.getAtomNumber(edge.beg) == 1 || mol.getAtomNumber(edge.end) == 1 ? 10 : 9;
            const std::size_t index = made.AddBond(order, templateAtom.at(edge.beg), templateAtom.at(edge.end));
            const int direction = mol.getBondDirection(e);
            // Directions 1, 2 and 3 are written as 1, 6 and 4. Other values leave the bond without
            // a stereo property.
            if (direction >= 1 && direction <= 3)
            {
                static const int stereo[] = {1, 6, 4};
                DovBond& bond = made.getBond(index);
                auto key = bond.getIntPropIdx("stereo");
                if (key.first)
                    bond.setIntProp(key.second, stereo[direction - 1]);
            }
        }
        // Runs after the atom loop because the neighbour of an R-site may have a higher vertex
        // number, and would not yet be in templateAtom.
        for (const auto& rsite : rsites)
        {
            DovAttachmentPoint& point = made.AddAttachmentPointId("R" + std::to_string(std::get<2>(rsite)),
                                                                  templateAtom.at(std::get<1>(rsite)));
            point.setLeavingGroup({templateAtom.at(std::get<0>(rsite))});
        }
        return id;
    }

    // Places a monomer read by readHelmMonomer, after making sure its template is in the document.
    // The result is the number of monomers before the addition. A repeat is accepted by the reader
    // but refused here, with a message that depends on the class.
    std::size_t SequenceLoader::addHelmMonomer(DovDocument& document, HelmMonomer monomer, MonomerClass monomerClass,
                                               const Vec3f& position)
    {
        if (!monomer.repeating.empty())
        {
            if (monomerClass == MonomerClass::CHEM)
                throw Error("Chem cannot be repeated.");
            if (monomerClass == MonomerClass::Sugar || monomerClass == MonomerClass::Phosphate ||
                monomerClass == MonomerClass::Base)
                throw Error("RNA parts cannot be repeated.");
            throw Error("Repeating not supported now.");
        }
        const std::size_t result = document.monomers().size();
        DovBaseMonomer* placed = nullptr;
        if (!monomer.options.second.empty())
        {
            const std::string id = checkAddAmbiguousMonomerTemplate(document, monomer.alias, monomerClass,
                                                                    monomer.options);
            const DovAmbiguousMonomerTemplate& ambiguous = document.ambiguousTemplates().at(id);
            // Uses the alias of the stored template, not monomer.alias. When the same group is
            // read again it may get a new generated name, such as Var1, while its template is
            // still the one made as Var0.
            placed = document.addAmbiguousMonomer(ambiguous.alias(), id).get();
        }
        else
        {
            std::string id;
            const TemplateKey written(monomerClass, monomer.alias);
            auto helm = _helm_alias_to_id.find(written);
            // The two caches of exact spellings come first, and the second is searched only if the
            // first has no entry. On a hit the library lookups and the adding of a template are
            // skipped.
            auto resolved = _written_alias_to_id.end();
            if (helm != _helm_alias_to_id.end())
                id = helm->second;
            else if ((resolved = _written_alias_to_id.find(written)) != _written_alias_to_id.end())
                id = resolved->second;
            else
            {
                std::string keyAlias = monomer.alias;
                const std::string& helmId = _library.getMonomerTemplateIdByAliasHELM(monomerClass, monomer.alias);
                // The order of the fallbacks is HELM alias in the library, plain alias in the
                // library, template already known in any letter case, and last an unresolved
                // placeholder. The library thus wins over a generated or earlier template of the
                // same name.
                auto known = _alias_to_id.find(TemplateKey(monomerClass, lowerCased(monomer.alias)));
                if (!helmId.empty())
                {
                    _helm_alias_to_id.emplace(written, helmId);
                    // A HELM alias can differ from the library's own alias, so the
                    // case-insensitive key below is built from the latter.
                    keyAlias = aliasOf(_library.getMonomerTemplateById(helmId));
                    id = _checkAddTemplate(document, monomerClass, keyAlias);
                }
                else
                {
                    if (!_library.getMonomerTemplateIdByAlias(monomerClass, monomer.alias).empty())
                        id = _checkAddTemplate(document, monomerClass, monomer.alias);
                    else if (known != _alias_to_id.end())
                        id = known->second;
                    else
                    {
                        id = MonomerTemplate::MonomerClassToStr(monomerClass) + monomer.alias;
                        _checkAddTemplate(document, unresolvedTemplate(id, monomerClass, monomer.alias, true));
                    }
                    _written_alias_to_id.emplace(written, id);
                }
                _alias_to_id.emplace(TemplateKey(monomerClass, lowerCased(keyAlias)), id);
            }
            placed = document.addMonomer(monomer.alias, id).get();
        }
        placed->setIntProp(DovBaseMonomer::SEQID, _seq_id++);
        placed->setPosition(position);
        if (!monomer.annotation.empty())
            placed->setTextAnnotation(monomer.annotation);
        return result;
    }

    // Returns the id of the template for a group, making it on first use. The key is the options
    // themselves, not the alias, so the same options with a fresh generated alias still reach the
    // first template.
    std::string SequenceLoader::checkAddAmbiguousMonomerTemplate(DovDocument& document, const std::string& alias,
                                                                 MonomerClass monomerClass,
                                                                 const AmbiguousOptions& options)
    {
        auto known = _ambiguous_templates.find(options);
        if (known != _ambiguous_templates.end())
            return known->second;

        std::vector<DovAmbiguousMonomerOption> made;
        DovBaseMonomerTemplate::AttachmentPoints points;
        for (const AmbiguousOption& option : options.second)
        {
            _pollCancellation();
            const std::string& optionAlias = option.first;
            std::string id;
            const std::string& helmId = _library.getMonomerTemplateIdByAliasHELM(monomerClass, optionAlias);
            const std::string& plainId = _library.getMonomerTemplateIdByAlias(monomerClass, optionAlias);
            auto earlier = _alias_to_id.find(TemplateKey(monomerClass, lowerCased(optionAlias)));
            if (!helmId.empty())
            {
                id = helmId;
                _helm_alias_to_id.emplace(TemplateKey(monomerClass, optionAlias), id);
                _checkAddTemplate(document, monomerClass, aliasOf(_library.getMonomerTemplateById(id)));
            }
            else if (!plainId.empty())
            {
                id = plainId;
                _checkAddTemplate(document, _library.getMonomerTemplateById(id));
            }
            else if (earlier != _alias_to_id.end())
                id = earlier->second;
            else
            {
                id = MonomerTemplate::MonomerClassToStr(monomerClass) + optionAlias;
                _checkAddTemplate(document, unresolvedTemplate(id, monomerClass, optionAlias, false));
                _alias_to_id.emplace(TemplateKey(monomerClass, lowerCased(optionAlias)), id);
            }
            made.emplace_back(id);
            if (option.second)
            {
                if (options.first)
                    made.back().setRatio(*option.second);
                else
                    made.back().setProbability(*option.second);
            }
            points = document.getMonomerTemplate(id).attachmentPoints();
        }

        // Different groups can share an alias, but ids must be unique. For alias X with X taken
        // the next tries are X0, X1 and so on, while the alias itself stays X.
        std::string id = alias;
        for (int n = 0; document.hasAmbiguousMonomerTemplateWithId(id); n++)
            id = alias + std::to_string(n);
        DovAmbiguousMonomerTemplate& ambiguous = document.addAmbiguousMonomerTemplate(
            options.first ? "mixture" : "alternatives", id, alias, IdtAlias(), made);
        ambiguous.setAttachmentPoints(points);
        _ambiguous_templates.emplace(options, id);
        return id;
    }

    // Turns two paired RNA strands so that they face each other, using the first usable pair as
    // the anchor. It only moves monomers, so they must be in the document with positions before
    // the call. In polymers, a strand name leads to a map from position in the strand to the
    // number that forms the monomer id.
    void SequenceLoader::applyDoubleStrandLayout(DovDocument& document, const std::vector<PairedStrands>& pairedStrands,
                                                 const PolymerMap& polymers)
    {
        // Compares only the leading letters, in any case: RNA1 and rna12 match, RNAX1 and PEPTIDE1
        // do not.
        auto isRna = [](const std::string& name) {
            std::string letters;
            for (char c : name)
            {
                if (!std::isalpha(static_cast<unsigned char>(c)))
                    break;
                letters += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            return letters == "RNA";
        };
        // A strand is turned at most once across pairs. Further pairs of the same strands would
        // otherwise mirror them again and undo the result.
        std::set<std::string> laidOut;
        for (const PairedStrands& paired : pairedStrands)
        {
            _pollCancellation();
            if (!isRna(paired.strand1) || !isRna(paired.strand2) || polymers.count(paired.strand1) == 0 ||
                polymers.count(paired.strand2) == 0 || laidOut.count(paired.strand1) != 0 ||
                laidOut.count(paired.strand2) != 0)
                continue;
            const auto& numbers1 = polymers.at(paired.strand1);
            const auto& numbers2 = polymers.at(paired.strand2);
            auto found1 = numbers1.find(paired.position1);
            auto found2 = numbers2.find(paired.position2);
            // A pair skipped here or below for lack of a position does not mark its strands, so a
            // later pair can still lay them out.
            if (found1 == numbers1.end() || found2 == numbers2.end())
                continue;
            const auto& position1 = document.getMonomerById(std::to_string(found1->second))->position();
            const auto& position2 = document.getMonomerById(std::to_string(found2->second))->position();
            if (!position1 || !position2)
                continue;
            // Copied by value because the loops below move these same monomers, and the anchor
            // must stay fixed meanwhile.
            const Vec2f p1 = *position1;
            const Vec2f p2 = *position2;
            const bool firstLower = p1.y <= p2.y;
            const auto& lower = firstLower ? numbers1 : numbers2;
            const auto& upper = firstLower ? numbers2 : numbers1;
            const float y0 = firstLower ? p1.y : p2.y;
            for (const auto& entry : lower)
            {
                DovBaseMonomer& monomer = *document.getMonomerById(std::to_string(entry.second));
                // Mirrors the strand with the smaller y vertically, so that its paired monomer
                // lands 1.5 above y0. With y0 = 2, a monomer at y = 2 goes to 3.5 and one at y = 1
                // goes to 4.5.
                if (monomer.position())
                    monomer.setPosition(Vec2f(monomer.position()->x, 2 * y0 + 1.5f - monomer.position()->y));
            }
            for (const auto& entry : upper)
            {
                DovBaseMonomer& monomer = *document.getMonomerById(std::to_string(entry.second));
                // Mirrors the other strand horizontally, so that it runs the opposite way with the
                // paired monomers in one column. With p1.x = 3 and p2.x = 7, a monomer at 7 goes
                // to 3 and one at 8 goes to 2. The sum is symmetric, so it does not matter which
                // strand is upper.
                if (monomer.position())
                    monomer.setPosition(Vec2f(p1.x + p2.x - monomer.position()->x, monomer.position()->y));
            }
            laidOut.insert(paired.strand1);
            laidOut.insert(paired.strand2);
        }
    }
}
