// SequenceLoader::loadHELM: a HELM string (simple polymers, connections, polymer groups,
// extended annotation, version) into an editor document, read in one strict pass.
#include "biopolymer/sequence_loader.h"

#include <cctype>
#include <set>
#include <stdexcept>
#include <string>

#include "base/rapidjson_config.h"
#include <rapidjson/document.h>

#include "base/scanner.h"
#include "biopolymer/dov_document.h"
#include "biopolymer/monomer_template_library.h"

namespace velmor
{
    namespace
    {
        const std::set<std::string> HELM_POLYMER_TYPES = {"PEPTIDE", "RNA", "CHEM", "BLOB"};

        // Takes its argument by value and returns the changed copy, so the caller's alias keeps
        // its spelling. The lower-case form serves as the key into _alias_to_id.
        std::string lowerCased(std::string text)
        {
            for (char& c : text)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return text;
        }

        // A monomer number of the connection section; one that is no number or does not fit
        // an int is refused naming it.
        int toInt(const std::string& text)
        {
            // std::stoi stops at the first character that is not part of the number, and used
            // tells where. For "12x" it returns 12 with used at 2 out of 3 characters, which the
            // size test below refuses. A negative number passes here and fails later, since
            // monomers are numbered from 1.
            std::size_t used = 0;
            int value = 0;
            try
            {
                value = std::stoi(text, &used);
            }
            catch (const std::out_of_range&)
            {
                throw SequenceLoader::Error("Monomer number '%s' is out of range.", text.c_str());
            }
            catch (const std::invalid_argument&)
            {
                throw SequenceLoader::Error("Monomer number '%s' is not a number.", text.c_str());
            }
            if (used != text.size())
                throw SequenceLoader::Error("Only direct connections supported now.");
            return value;
        }
    }

    // Appends the upper-cased type and the digits after it to name, and returns the type alone:
    // "rna1{" gives the name "RNA1" and the type "RNA", with '{' left unread. Digits are optional
    // here; loadHELM itself refuses a polymer definition without them.
    std::string SequenceLoader::readHelmSimplePolymerName(std::string& name)
    {
        std::string type;
        while (!_scanner.isEOF() && std::isalpha(_scanner.lookNext()))
        {
            _pollCancellation();
            type += static_cast<char>(std::toupper(_scanner.readChar()));
        }
        // Input that does not start with a letter ends up here too, because the empty type is not
        // in the set.
        if (HELM_POLYMER_TYPES.count(type) == 0)
            throw Error("Unknown polymer type '%s'.", type.c_str());
        name += type;
        while (!_scanner.isEOF() && std::isdigit(_scanner.lookNext()))
        {
            _pollCancellation();
            name += _scanner.readChar();
        }
        return type;
    }

    // Works as a state machine that moves forward through the sections. One pass of the loop
    // handles a small step, such as a polymer header, a monomer, a nucleotide or a connection, and
    // the end-of-data test at the top of the loop catches input cut off between steps.
    void SequenceLoader::loadHELM(DovDocument& document)
    {
        // Clears what an earlier load may have left in these members, so that rows and generated
        // names start afresh.
        _seq_id = 1;
        _row = 0;
        _generated_name_count = 0;
        _ambiguous_templates.clear();

        // Maps a polymer name to its monomer numbers, and these to document indices. The
        // connection section names monomers by polymer and number, so it depends on this map being
        // filled first.
        PolymerMap polymers;
        // Holds the monomer reference and attachment point of both ends of the explicit
        // connections made so far, so that a point is not used twice.
        std::set<std::pair<std::string, std::string>> usedPoints;
        // Holds one entry per pair of hydrogen-bonded strands, kept for the layout step at the
        // very end.
        std::vector<PairedStrands> pairedStrands;
        int unknownCount = 0;
        enum class Section
        {
            Polymers,
            Connections,
            Groups,
            Annotation,
            Done
        } section = Section::Polymers;
        // An empty name means that a polymer header is expected next; otherwise the loop is inside
        // that polymer's braces.
        std::string name;
        std::string type;
        // The number of the current monomer within its polymer, counted from 1 as the connection
        // section counts them.
        int i = 0;
        // The document index of the last backbone monomer of the current RNA polymer, -1 when none.
        long long lastBackbone = -1;

        auto expectNotEnd = [this]() {
            if (_scanner.isEOF())
                throw Error("Unexpected end of data");
        };

        if (_scanner.isEOF())
            throw Error("Unexpected end of data");
        while (section != Section::Done)
        {
            _pollCancellation();
            if (_scanner.isEOF())
                throw Error("Unexpected end of data");
            switch (section)
            {
            case Section::Polymers: {
                if (name.empty())
                {
                    _col = 0;
                    std::string read;
                    type = readHelmSimplePolymerName(read);
                    if (polymers.count(read) != 0)
                        throw Error("Simple polymer '%s' defined more than once.", read.c_str());
                    // The name equals the type when no digits followed it, as in "RNA{".
                    if (read == type)
                        throw Error("Polymer '%s' without number not allowed.", read.c_str());
                    expectNotEnd();
                    if (_scanner.lookNext() != '{')
                        throw Error(". Expected '{' but found '%c'.", _scanner.lookNext());
                    _scanner.skip(1);
                    // The polymer is registered before its content is read, so polymers.at(name)
                    // succeeds below and a polymer without monomers is still known by name.
                    if (!polymers.emplace(read, std::map<int, std::size_t>()).second)
                        throw Error("Internal error - cannot emplace polymer map.");
                    name = read;
                    i = 0;
                    lastBackbone = -1;
                    break;
                }
                // The closing brace is tested before a monomer is read, so an empty pair of braces
                // is accepted.
                if (_scanner.lookNext() == '}')
                {
                    _scanner.skip(1);
                    // A polymer's annotation is read past and dropped.
                    readHelmAnnotation();
                    // An RNA polymer takes two rows because its bases are drawn 1.5 below the
                    // backbone, which is the height of one row.
                    _row += type == "RNA" ? 2 : 1;
                    _col = 0;
                    i = 0;
                    expectNotEnd();
                    const int next = _scanner.lookNext();
                    if (next == '|')
                    {
                        // Clearing the name sends the next pass back to the header step.
                        _scanner.skip(1);
                        name.clear();
                        type.clear();
                    }
                    else if (next == '$')
                    {
                        _scanner.skip(1);
                        section = Section::Connections;
                    }
                    else
                        throw Error("Unexpected symbol. Expected '|' or '$' but found '%c'.", next);
                    break;
                }

                i++;
                const Vec3f position(_col * 1.5f, _row * -1.5f, 0);
                _col++;
                std::map<int, std::size_t>& numbers = polymers.at(name);
                if (type == "BLOB")
                {
                    // The content of a BLOB is read and dropped. No monomer or number is recorded,
                    // so a connection to it is refused later as an unknown monomer number.
                    std::string discarded;
                    _scanner.readWord(discarded, "${}|.,-:[]()");
                    expectNotEnd();
                    if (_scanner.lookNext() != '}')
                        throw Error("Unexpected symbol. Expected '}' but found '%c'.", _scanner.lookNext());
                }
                else if (type == "PEPTIDE")
                {
                    HelmMonomer monomer = readHelmMonomer(document, MonomerClass::AminoAcid);
                    const std::size_t index =
                        addHelmMonomer(document, std::move(monomer), MonomerClass::AminoAcid, position);
                    numbers[i] = index;
                    // The left neighbour is taken to be at index - 1, which holds as long as a
                    // residue adds exactly one document monomer.
                    if (i > 1)
                        _addMonomerConnection(document, index - 1, index, false);
                    // Leaving the switch at the end of input hands the error to the test at the
                    // top of the loop.
                    if (_scanner.isEOF())
                        break;
                    if (_scanner.lookNext() == '.')
                        _scanner.skip(1);
                    else if (_scanner.lookNext() != '}')
                        throw Error("Unexpected symbol. Expected '.' or '}' but found '%c'.", _scanner.lookNext());
                }
                else if (type == "CHEM")
                {
                    // The brace must follow at once, so a CHEM polymer holds a single monomer.
                    HelmMonomer monomer = readHelmMonomer(document, MonomerClass::CHEM);
                    expectNotEnd();
                    if (_scanner.lookNext() != '}')
                        throw Error("Unexpected symbol. Expected '}' but found '%c'.", _scanner.lookNext());
                    if (monomer.alias == "*")
                    {
                        // An unknown monomer gets a generated id, unknown_monomer_0 and then
                        // unknown_monomer_1, so that two of them in one string do not share a
                        // template.
                        const std::string id = "unknown_monomer_" + std::to_string(unknownCount++);
                        monomer.alias = id;
                        MonomerTemplate unknown(id, MonomerClass::CHEM, IdtAlias(id, id, id, id), true);
                        unknown.setStringProp(MonomerTemplate::ALIAS, id);
                        // _readHelmConnection refuses a point that the monomer lacks, so the
                        // points an unknown monomer may be connected by have to be declared here.
                        for (const char* point : {"R1", "R2", "R3", "R4"})
                            unknown.AddAttachmentPointId(point, -1);
                        // The template and its id are registered before addHelmMonomer is called
                        // with the generated alias.
                        _checkAddTemplate(document, unknown);
                        _alias_to_id.emplace(TemplateKey(MonomerClass::CHEM, lowerCased(id)), id);
                    }
                    numbers[i] = addHelmMonomer(document, std::move(monomer), MonomerClass::CHEM, position);
                }
                else
                {
                    // The monomer is read as a sugar for now. Its real role depends on the branch
                    // flag and on the character that follows it.
                    HelmMonomer monomer = readHelmMonomer(document, MonomerClass::Sugar);
                    if (monomer.branch)
                    {
                        // A branch monomer is placed as a base below the backbone. lastBackbone is
                        // left alone, so the chain continues from the backbone monomer and not
                        // from this base.
                        const std::size_t index = addHelmMonomer(document, std::move(monomer), MonomerClass::Base,
                                                                 Vec3f(position.x, position.y - 1.5f, 0));
                        numbers[i] = index;
                        if (i > 1 && lastBackbone >= 0)
                            _addMonomerConnection(document, static_cast<std::size_t>(lastBackbone), index, true);
                        break;
                    }
                    const int next = _scanner.lookNext();
                    if (next == '.' || next == '}')
                    {
                        // A monomer standing alone between dots is classed by lookup: sugar first,
                        // then phosphate, and RNA when neither is known. An alias known as both is
                        // therefore taken as a sugar.
                        MonomerClass backboneClass = MonomerClass::RNA;
                        // This reference points into monomer, so it must not be used after the
                        // std::move below.
                        const std::string& alias = monomer.alias;
                        if (_alias_to_id.count(TemplateKey(MonomerClass::Sugar, lowerCased(alias))) != 0 ||
                            !_library.getMonomerTemplateIdByAlias(MonomerClass::Sugar, alias).empty() ||
                            !_library.getMonomerTemplateIdByAliasHELM(MonomerClass::Sugar, alias).empty())
                            backboneClass = MonomerClass::Sugar;
                        else if (!_library.getMonomerTemplateIdByAlias(MonomerClass::Phosphate, alias).empty() ||
                                 !_library.getMonomerTemplateIdByAliasHELM(MonomerClass::Phosphate, alias).empty())
                            backboneClass = MonomerClass::Phosphate;
                        const std::size_t index = addHelmMonomer(document, std::move(monomer), backboneClass, position);
                        numbers[i] = index;
                        if (i > 1 && lastBackbone >= 0)
                            _addMonomerConnection(document, static_cast<std::size_t>(lastBackbone), index, false);
                        lastBackbone = static_cast<long long>(index);
                        if (next == '.')
                            _scanner.skip(1);
                        break;
                    }
                    // Here the monomer is the sugar of a written-out nucleotide. In
                    // "RNA1{R(A)P.R(C)P}" the first pass numbers R, A and P as 1, 2 and 3, and the
                    // second numbers its monomers 4, 5 and 6. The backbone fills columns 0 to 3,
                    // with the bases below the sugars.
                    const std::size_t sugar = addHelmMonomer(document, std::move(monomer), MonomerClass::Sugar, position);
                    numbers[i] = sugar;
                    if (i > 1 && lastBackbone >= 0)
                        _addMonomerConnection(document, static_cast<std::size_t>(lastBackbone), sugar, false);
                    lastBackbone = static_cast<long long>(sugar);
                    i++;
                    if (_scanner.lookNext() == '(')
                    {
                        HelmMonomer base = readHelmMonomer(document, MonomerClass::Base);
                        const std::size_t index = addHelmMonomer(document, std::move(base), MonomerClass::Base,
                                                                 Vec3f(position.x, position.y - 1.5f, 0));
                        numbers[i] = index;
                        _addMonomerConnection(document, sugar, index, true);
                    }
                    if (_scanner.isEOF())
                        break;
                    if (_scanner.lookNext() == '.')
                    {
                        // A nucleotide may end without a phosphate. lastBackbone is still its
                        // sugar, so the next nucleotide links to that sugar directly.
                        _scanner.skip(1);
                        break;
                    }
                    if (_scanner.lookNext() == '}')
                        break;
                    HelmMonomer phosphate = readHelmMonomer(document, MonomerClass::Phosphate);
                    i++;
                    // _col has moved on since position was computed, so the phosphate gets the
                    // column right after its sugar.
                    const Vec3f phosphatePosition(_col * 1.5f, _row * -1.5f, 0);
                    _col++;
                    const std::size_t index =
                        addHelmMonomer(document, std::move(phosphate), MonomerClass::Phosphate, phosphatePosition);
                    // The phosphate becomes the open end of the chain, to which the next
                    // nucleotide is linked.
                    lastBackbone = static_cast<long long>(index);
                    numbers[i] = index;
                    _addMonomerConnection(document, sugar, index, false);
                    if (_scanner.isEOF())
                        break;
                    if (_scanner.lookNext() == '.')
                        _scanner.skip(1);
                    else if (_scanner.lookNext() != '}')
                        throw Error("Unexpected symbol. Expected '.' or '}' but found '%c'.", _scanner.lookNext());
                }
                break;
            }
            case Section::Connections:
                // The section may be empty. _readHelmConnection leaves a closing '$' unread so
                // that this test sees it on the next pass.
                if (_scanner.lookNext() == '$')
                {
                    _scanner.skip(1);
                    section = Section::Groups;
                    break;
                }
                _readHelmConnection(document, polymers, usedPoints, pairedStrands);
                break;
            case Section::Groups: {
                // Polymer groups are read up to the next '$' and dropped.
                std::string discarded;
                _scanner.readWord(discarded, "$");
                expectNotEnd();
                _scanner.skip(1);
                section = Section::Annotation;
                break;
            }
            case Section::Annotation: {
                std::string rest;
                _scanner.readAll(rest);
                // The last '$' is the divider, because the annotation text may itself contain that
                // character. With {"a":1}$X the divider is at index 7, so the first 7 characters
                // are parsed and the X is ignored. A divider at index 0 means there is no
                // annotation.
                const std::size_t last = rest.rfind('$');
                if (last == std::string::npos)
                    throw Error("Incorrect format. Last '$' not found.");
                if (last > 0)
                {
                    rapidjson::Document extended;
                    extended.Parse(rest.data(), last);
                    // Text that is no JSON is no annotation.
                    if (!extended.HasParseError())
                        document.addAnnotation()->setExtended(extended);
                }
                // The layout waits until now because it needs the finished polymers as well as the
                // strand pairs found among the connections.
                if (!pairedStrands.empty())
                    applyDoubleStrandLayout(document, pairedStrands, polymers);
                // By now the input is used up. Setting Done ends the loop before its end-of-data
                // test could report an error.
                section = Section::Done;
                break;
            }
            case Section::Done:
                break;
            }
        }
    }

    // Reads one connection such as "PEPTIDE1,PEPTIDE2,2:R3-5:R3", which joins R3 of monomer 2 in
    // the first polymer to R3 of monomer 5 in the second. Both monomers are resolved before
    // anything is added to the document.
    void SequenceLoader::_readHelmConnection(DovDocument& document, const PolymerMap& polymers,
                                             std::set<std::pair<std::string, std::string>>& usedPoints,
                                             std::vector<PairedStrands>& pairedStrands)
    {
        auto expectNotEnd = [this]() {
            if (_scanner.isEOF())
                throw Error("Unexpected end of data");
        };
        // Takes the comma after the name as well, so the next read starts at the next field.
        auto readPolymer = [&]() {
            std::string polymer;
            readHelmSimplePolymerName(polymer);
            if (polymers.count(polymer) == 0)
                throw Error("Polymer '%s' not found.", polymer.c_str());
            expectNotEnd();
            if (_scanner.lookNext() != ',')
                throw Error("Unexpected symbol. Expected ',' but found '%c'.", _scanner.lookNext());
            _scanner.skip(1);
            return polymer;
        };
        // Reads up to one of the delimiters. The delimiter is consumed on request and otherwise
        // left for the caller to examine.
        auto readUpTo = [&](const char* delimiters, bool skipDelimiter) {
            expectNotEnd();
            std::string text;
            _scanner.readWord(text, delimiters);
            if (skipDelimiter)
            {
                expectNotEnd();
                _scanner.skip(1);
            }
            return text;
        };

        // These reads follow the order of the text and must stay separate statements, since all of
        // them advance the same scanner.
        const std::string polymer1 = readPolymer();
        const std::string polymer2 = readPolymer();
        const int number1 = toInt(readUpTo(":", true));
        const std::string point1 = readUpTo("-", true);
        const int number2 = toInt(readUpTo(":", true));
        const std::string point2 = readUpTo("\"|$", false);

        // Goes from the number in the text to the document index and from there to the monomer id.
        // polymers.at cannot fail here, because readPolymer has already checked the name.
        auto monomerOf = [&](const std::string& polymer, int number) -> DovBaseMonomer& {
            const auto& numbers = polymers.at(polymer);
            auto found = numbers.find(number);
            if (found == numbers.end())
                throw Error("Polymer '%s' does not contains monomer with number %d.", polymer.c_str(), number);
            return *document.getMonomerById(std::to_string(found->second));
        };
        DovBaseMonomer& monomer1 = monomerOf(polymer1, number1);
        DovBaseMonomer& monomer2 = monomerOf(polymer2, number2);

        DovConnection* connection = nullptr;
        auto isHydrogen = [](const std::string& point) { return point == "pair" || point == "hydrogen"; };
        // One end marked as a hydrogen bond is enough. Such a connection skips the attachment
        // point checks and is not entered in usedPoints, so a monomer can take part in several.
        if (isHydrogen(point1) || isHydrogen(point2))
        {
            connection = &document.addConnection(monomer1.ref(), point1, monomer2.ref(), point2);
            // A strand pair is recorded once, whichever strand is named first. The monomer numbers
            // kept for the layout are those of its first hydrogen bond.
            bool known = false;
            for (const PairedStrands& paired : pairedStrands)
                if ((paired.strand1 == polymer1 && paired.strand2 == polymer2) ||
                    (paired.strand1 == polymer2 && paired.strand2 == polymer1))
                    known = true;
            if (!known)
                pairedStrands.push_back(PairedStrands{polymer1, polymer2, number1, number2});
        }
        else
        {
            // Both ends pass the same checks before the connection is made: the point must exist,
            // must not be linked already, and must be new to usedPoints. Since the first end is
            // entered before the second is tested, joining a point to itself is refused too.
            for (auto end : {std::make_pair(&monomer1, &point1), std::make_pair(&monomer2, &point2)})
            {
                const DovBaseMonomer& monomer = *end.first;
                const std::string& point = *end.second;
                if (monomer.attachmentPoints().count(point) == 0)
                    throw Error("Unknown attachment point '%s' in monomer '%s(%s)'", point.c_str(),
                                monomer.alias().c_str(), monomer.ref().c_str());
                auto linked = monomer.connections().find(point);
                if (linked != monomer.connections().end())
                    throw Error("Monomer '%s(%s)' attachment point '%s' already connected to monomer'%s' "
                                "attachment point '%s'",
                                monomer.alias().c_str(), monomer.ref().c_str(), point.c_str(),
                                linked->second.first.c_str(), linked->second.second.c_str());
                if (!usedPoints.emplace(monomer.ref(), point).second)
                    throw Error("Monomer '%s(%s)' attachment point '%s' already connected.", monomer.alias().c_str(),
                                monomer.ref().c_str(), point.c_str());
            }
            // The address of the stored connection is kept so that the annotation below can be set
            // in the same way for both kinds.
            connection = &_addExplicitConnection(document, monomer1.ref(), point1, monomer2.ref(), point2);
        }

        // A connection cannot be the last thing in the string, because the '$' that closes the
        // section has still to come.
        expectNotEnd();
        if (_scanner.lookNext() == '"')
        {
            connection->setTextAnnotation(readHelmAnnotation());
            expectNotEnd();
        }
        // A '|' is consumed, so the next call starts at a polymer name, while '$' is left for
        // loadHELM to close the section.
        const int next = _scanner.lookNext();
        if (next == '|')
            _scanner.skip(1);
        else if (next != '$')
            throw Error("Unexpected symbol. Expected '|' or '$' but found '%c'.", next);
    }
}
