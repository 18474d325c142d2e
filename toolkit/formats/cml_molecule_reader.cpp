/*
 * Builds atoms, bonds, hydrogen counts, stereo and S-groups from one CML molecule element. The
 * read method fixes the order: atom texts are gathered into records, records become atoms, and
 * bonds then find their ends by atom id. Hydrogen counts wait for the bonds, and stereo and nested
 * S-groups follow. The steps share tables: _records holds the raw texts, _atomById maps ids to
 * atom indices, with -1 for a star atom that is not created, and _bondElements pairs each bond
 * element with its bond index or -1. The target is either a plain or a query molecule, and several
 * steps branch on that.
 */
#include "formats/cml_molecule_reader.h"

#include <cctype>
#include <cmath>
#include <climits>
#include <cstring>

#include <tinyxml2.h>

#include "base/buffer_scanner.h"
#include "formats/cml_loader.h"
#include "molecule/element.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

using namespace velmor;
using tinyxml2::XMLElement;
using Error = CmlLoader::Error;

namespace
{
    constexpr int HYDROGEN = 1;
    constexpr int CARBON = 6;

    bool startsWith(const char* text, const char* prefix)
    {
        return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
    }

    // A text shorter than the prefix does not match, so an empty record field answers false to
    // each test made here.
    bool startsWith(const std::string& text, const char* prefix)
    {
        return text.compare(0, std::strlen(prefix), prefix) == 0;
    }

    // Empty text is an error here, so callers test for an absent field first. The message is the
    // caller's, to name the attribute at fault.
    int parseField(const std::string& text, const char* error)
    {
        int value = 0;
        if (!CmlMoleculeReader::parseInt(text, value))
            throw Error("%s", error);
        return value;
    }

    // An absent coordinate becomes 0, which is how atoms given only x2 and y2 get their z.
    float parseFloat(const std::string& text)
    {
        return text.empty() ? 0 : CmlMoleculeReader::parseCoordinate(text.c_str());
    }

    // Carbon with one of these pseudo labels is a generic atom, not a pseudo-atom.
    bool isGenericLabel(const std::string& label)
    {
        static const char* const prefixes[] = {"AH", "QH", "XH", "MH", "X", "M"};
        for (const char* prefix : prefixes)
            if (startsWith(label, prefix))
                return true;
        return false;
    }

    // The first matching prefix wins, so divalent1 has to stand before plain divalent; the other
    // way round it would yield 3 instead of 1. An unknown word gives 0, no radical.
    int radicalOfWord(const std::string& word)
    {
        static const struct
        {
            const char* prefix;
            int radical;
        } words[] = {{"divalent1", 1}, {"monovalent", 2}, {"divalent3", 3}, {"divalent", 3}, {"triplet", 3}};
        for (const auto& entry : words)
            if (startsWith(word, entry.prefix))
                return entry.radical;
        return 0;
    }

    // Bond orders a molecule can hold: the plain ones, aromatic, zero-order, dative and
    // hydrogen bonds.
    bool isKnownOrder(int order)
    {
        return (order >= 0 && order <= 4) || order == Molecule::BOND_DATIVE || order == Molecule::BOND_HYDROGEN;
    }
}

// Exactly one of _mol and _qmol is set, and the other stays null. Later steps test either pointer
// to tell a plain molecule from a query.
CmlMoleculeReader::CmlMoleculeReader(BaseMolecule& mol, const StereocentersOptions& options)
    : _bmol(mol), _mol(nullptr), _qmol(nullptr), _options(options)
{
    if (mol.isQueryMolecule())
        _qmol = &mol.asQueryMolecule();
    else
        _mol = &mol.asMolecule();
}

// Reads an optional sign and the digits after leading whitespace, and ignores whatever follows
// them, so "12abc" gives 12. Returns false for no digits or a number outside int, and leaves value
// untouched in that case.
bool CmlMoleculeReader::parseInt(const std::string& text, int& value)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        i++;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        return false;
    long long result = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); i++)
    {
        result = result * 10 + (text[i] - '0');
        // The limit is one more than INT_MAX because the sign is applied later: "-2147483648" must
        // get through the loop. A positive 2147483648 gets through too and is refused by the check
        // after it. Stopping here also keeps a long run of digits from overflowing the
        // accumulator.
        if (result > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    if (negative)
        result = -result;
    if (result > INT_MAX || result < INT_MIN)
        return false;
    value = static_cast<int>(result);
    return true;
}

// Runs of whitespace separate words and never produce an empty one; null text gives no words.
std::vector<std::string> CmlMoleculeReader::splitWords(const char* text)
{
    std::vector<std::string> words;
    if (text == nullptr)
        return words;
    const char* p = text;
    while (*p != 0)
    {
        while (*p != 0 && std::isspace(static_cast<unsigned char>(*p)))
            p++;
        const char* start = p;
        while (*p != 0 && !std::isspace(static_cast<unsigned char>(*p)))
            p++;
        // Trailing whitespace leaves start at the terminator, which must not become a word.
        if (p > start)
            words.emplace_back(start, static_cast<size_t>(p - start));
    }
    return words;
}

float CmlMoleculeReader::parseCoordinate(const char* text)
{
    BufferScanner scanner(text);
    const float value = scanner.readFloat();
    // A number past the float range reads as infinity, which no geometry survives.
    if (!std::isfinite(value))
        throw Error("coordinate %s is out of range", text);
    return value;
}

// Throws only for an id that was never recorded. A star atom is known but yields -1, so callers
// have to check the sign before using the result as an index.
int CmlMoleculeReader::_atomIndexById(const std::string& id) const
{
    const auto found = _atomById.find(id);
    if (found == _atomById.end())
        throw Error("atom id %s cannot be found", id.c_str());
    return found->second;
}

void CmlMoleculeReader::read(const XMLElement& element)
{
    if (const char* title = element.Attribute("title"))
        _bmol.name.readString(title, true);

    const XMLElement* atomArray = element.FirstChildElement("atomArray");
    if (atomArray != nullptr)
    {
        _readRecords(*atomArray);
        _createAtoms();
    }

    const XMLElement* bondArray = element.FirstChildElement("bondArray");
    if (bondArray != nullptr)
        _readBonds(*bondArray);

    // Hydrogen counts can only be settled now, because the hydrogens already drawn as atoms are
    // found through the bonds.
    if (_mol != nullptr)
    {
        _setHydrogenCounts();
    }
    else
    {
        _addAsDrawnConstraints();
        _setQueryHydrogenCounts();
    }

    // Parities stated in the document take precedence. Wedge bonds are consulted only when no
    // parities were read and the molecule has coordinates.
    const bool parities = atomArray != nullptr && _readAtomParities(*atomArray);
    if (!parities && BaseMolecule::hasCoord(_bmol))
        _buildStereocentersFromWedges();
    // _readBonds raises this flag when some bond states its own cis-trans mark. One such bond is
    // enough to keep the geometry from being used for the whole molecule.
    if (_hasCisTrans)
        _readCisTrans();
    else if (BaseMolecule::hasCoord(_bmol))
        _bmol.cisTrans.build(_bmol, nullptr);

    // Nested molecule elements are S-groups of this molecule, so they are read once its atoms and
    // bonds exist.
    for (const XMLElement* child = element.FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
        if (startsWith(child->Name(), "molecule"))
            _loadSGroupElement(*child, -1, 1);
}

// Accepts both forms of atomArray. An atomID attribute selects the list form, where each attribute
// holds one word per atom, and child elements are then not read; otherwise each atom child
// supplies its own record.
void CmlMoleculeReader::_readRecords(const XMLElement& atomArray)
{
    if (const char* ids = atomArray.Attribute("atomID"))
    {
        const std::vector<std::string> words = splitWords(ids);
        for (size_t k = 0; k < words.size(); k++)
        {
            _records.emplace_back();
            _records.back().id = words[k];
        }
        // emplace keeps the first entry for a repeated id, so the id goes on naming the earliest
        // record.
        for (size_t k = 0; k < _records.size(); k++)
            _recordById.emplace(_records[k].id, static_cast<int>(k));

        // Pairs each list attribute with the record field it fills. Some attributes share a field
        // and are applied in table order, so where both x2 and x3 are present the words of x3
        // replace those of x2.
        static const struct
        {
            const char* name;
            std::string CmlAtomRecord::*field;
        } lists[] = {{"elementType", &CmlAtomRecord::elementType},
                     {"mrvPseudo", &CmlAtomRecord::mrvPseudo},
                     {"hydrogenCount", &CmlAtomRecord::hydrogenCount},
                     {"isotope", &CmlAtomRecord::isotope},
                     {"isotopeNumber", &CmlAtomRecord::isotope},
                     {"formalCharge", &CmlAtomRecord::formalCharge},
                     {"spinMultiplicity", &CmlAtomRecord::spinMultiplicity},
                     {"radical", &CmlAtomRecord::radical},
                     {"mrvValence", &CmlAtomRecord::mrvValence},
                     {"rgroupRef", &CmlAtomRecord::rgroupRef},
                     {"attachmentPoint", &CmlAtomRecord::attachmentPoint},
                     {"attachmentOrder", &CmlAtomRecord::attachmentOrder},
                     {"mrvQueryProps", &CmlAtomRecord::mrvQueryProps},
                     {"mrvAlias", &CmlAtomRecord::mrvAlias},
                     {"mrvMap", &CmlAtomRecord::mrvMap},
                     {"reactionStereo", &CmlAtomRecord::reactionStereo},
                     {"exactChange", &CmlAtomRecord::exactChange},
                     {"x2", &CmlAtomRecord::x},
                     {"y2", &CmlAtomRecord::y},
                     {"x3", &CmlAtomRecord::x},
                     {"y3", &CmlAtomRecord::y},
                     {"z3", &CmlAtomRecord::z}};
        for (const auto& list : lists)
            _splitAttributeList(atomArray, list.name, list.field);
        return;
    }

    for (const XMLElement* atom = atomArray.FirstChildElement(); atom != nullptr; atom = atom->NextSiblingElement())
        if (startsWith(atom->Name(), "atom"))
            _readAtomElement(*atom);
}

// Position is the only link between a word and its atom. To give a value to the third atom alone,
// the list must still hold words for the first two.
void CmlMoleculeReader::_splitAttributeList(const XMLElement& atomArray, const char* name,
                                            std::string CmlAtomRecord::*field)
{
    const char* text = atomArray.Attribute(name);
    if (text == nullptr)
        return;
    const std::vector<std::string> words = splitWords(text);
    for (size_t k = 0; k < words.size(); k++)
    {
        // k rises by one at a time, so adding a single record is enough to make the index valid.
        if (k >= _records.size())
            _records.emplace_back();
        _records[k].*field = words[k];
    }
}

// An id seen before refers back to its existing record, which is updated instead of making a
// second atom. Attributes absent from the later element keep their earlier values.
void CmlMoleculeReader::_readAtomElement(const XMLElement& atom)
{
    const char* id = atom.Attribute("id");
    if (id == nullptr)
        throw Error("atom without an id");
    int index;
    const auto found = _recordById.find(id);
    if (found != _recordById.end())
    {
        index = found->second;
    }
    else
    {
        index = static_cast<int>(_records.size());
        _records.emplace_back();
        _records.back().id = id;
        _recordById.emplace(id, index);
    }
    CmlAtomRecord& record = _records[static_cast<size_t>(index)];

    const char* elementType = atom.Attribute("elementType");
    if (elementType == nullptr)
        throw Error("atom without an elementType");
    record.elementType = elementType;

    // Leaves the field as it was when the attribute is absent; later steps take an empty field to
    // mean not given.
    const auto copy = [&atom](const char* name, std::string& field) {
        if (const char* value = atom.Attribute(name))
            field = value;
    };
    copy("mrvPseudo", record.mrvPseudo);
    copy("mrvAlias", record.mrvAlias);
    if (atom.Attribute("isotope") != nullptr)
        copy("isotope", record.isotope);
    else
        copy("isotopeNumber", record.isotope);
    copy("formalCharge", record.formalCharge);
    copy("spinMultiplicity", record.spinMultiplicity);
    copy("radical", record.radical);
    copy("mrvValence", record.mrvValence);
    copy("rgroupRef", record.rgroupRef);
    copy("attachmentPoint", record.attachmentPoint);
    copy("attachmentOrder", record.attachmentOrder);
    if (atom.Attribute("mrvQueryProps") != nullptr && _qmol == nullptr)
        throw Error("'query features' are allowed only for queries");
    copy("mrvQueryProps", record.mrvQueryProps);
    copy("hydrogenCount", record.hydrogenCount);
    copy("mrvMap", record.mrvMap);
    copy("reactionStereo", record.reactionStereo);
    copy("exactChange", record.exactChange);

    // Plane coordinates win when both are present. The spatial set is taken only when complete, so
    // a lone x3 is ignored.
    if (atom.Attribute("x2") != nullptr && atom.Attribute("y2") != nullptr)
    {
        copy("x2", record.x);
        copy("y2", record.y);
    }
    else if (atom.Attribute("x3") != nullptr && atom.Attribute("y3") != nullptr && atom.Attribute("z3") != nullptr)
    {
        copy("x3", record.x);
        copy("y3", record.y);
        copy("z3", record.z);
    }
}

// Creates atoms in record order and registers each id, which _readBonds depends on. With star
// records left out, an atom's index can be lower than its record's position.
void CmlMoleculeReader::_createAtoms()
{
    for (const CmlAtomRecord& record : _records)
    {
        const int element = Element::fromString2(record.elementType.c_str());
        int kind;
        // Known elements are tested before the R prefix, so that "Ru" is ruthenium and not an
        // R-site. Carbon needs a second look because it can carry a pseudo label: with mrvPseudo
        // "Ala" it becomes a pseudo-atom, with "AH" it stays an element.
        if (element > 0)
            kind = element == CARBON && !record.mrvPseudo.empty() && !isGenericLabel(record.mrvPseudo) ? KIND_PSEUDO
                                                                                                     : KIND_ELEMENT;
        else if (startsWith(record.elementType, "R"))
            kind = KIND_RSITE;
        else if (startsWith(record.elementType, "*"))
            kind = KIND_STAR;
        else
            kind = KIND_PSEUDO;

        if (kind == KIND_STAR)
        {
            // No atom is made for a star, but its id is still registered, so a bond that refers to
            // it is skipped instead of failing as unknown.
            _atomById.emplace(record.id, -1);
            continue;
        }
        const int atom = _mol != nullptr ? _addPlainAtom(record, kind, element) : _addQueryAtom(record, kind, element);
        _atomById.emplace(record.id, atom);
        _setCommonAtomFields(record, atom);
    }
}

int CmlMoleculeReader::_addPlainAtom(const CmlAtomRecord& record, int kind, int element)
{
    Molecule& mol = *_mol;
    int atom;
    if (kind == KIND_ELEMENT)
    {
        atom = mol.addAtom(element);
    }
    else if (kind == KIND_RSITE)
    {
        atom = mol.addAtom(Molecule::ELEM_RSITE);
    }
    else
    {
        atom = mol.addAtom(Molecule::ELEM_PSEUDO);
        // The explicit pseudo label is preferred; without one the unrecognised element text itself
        // becomes the label.
        mol.setPseudoAtom(atom, record.mrvPseudo.empty() ? record.elementType.c_str() : record.mrvPseudo.c_str());
    }

    if (!record.isotope.empty())
        mol.setAtomIsotope(atom, parseField(record.isotope, "error parsing isotope"));
    if (!record.formalCharge.empty())
        mol.setAtomCharge(atom, parseField(record.formalCharge, "error parsing charge"));
    if (!record.spinMultiplicity.empty())
    {
        // Radical codes are 0 to 3; any other number has no meaning to the molecule.
        const int radical = parseField(record.spinMultiplicity, "error parsing spin multiplicity");
        if (radical < 0 || radical > 3)
            throw Error("error parsing spin multiplicity");
        mol.setAtomRadical(atom, radical);
    }
    // Applied after spinMultiplicity, so the word decides when both are given.
    if (!record.radical.empty())
        mol.setAtomRadical(atom, radicalOfWord(record.radical));
    if (record.spinMultiplicity.empty() && record.radical.empty())
        mol.setAtomRadical(atom, 0);
    // An unreadable valence is ignored, whereas the other numeric fields here raise an error.
    int valence = 0;
    if (!record.mrvValence.empty() && parseInt(record.mrvValence, valence))
        mol.setExplicitValence(atom, valence);
    // The count covers all hydrogens of the atom, drawn ones included, and no bonds exist yet. It
    // is therefore only stored here, and _setHydrogenCounts turns it into an implicit count later.
    if (!record.hydrogenCount.empty())
    {
        const int count = parseField(record.hydrogenCount, "error parsing hydrogen count");
        if (count < 0)
            throw Error("negative hydrogen count");
        // Fills skipped atoms with -1, meaning no count given. Counts of 3 on atom 0 and 1 on atom
        // 3 leave 3, -1, -1, 1. The array ends at the last atom that has a count.
        _hcount.expandFill(atom + 1, -1);
        _hcount[atom] = count;
    }
    return atom;
}

void CmlMoleculeReader::_setCommonAtomFields(const CmlAtomRecord& record, int atom)
{
    if (!record.rgroupRef.empty())
        _bmol.allowRGroupOnRSite(atom, parseField(record.rgroupRef, "error parsing R-group reference"));

    // The number is a bit mask in which bit k stands for attachment point k + 1: "both" is 3 and
    // gives points 1 and 2, while 5 gives points 1 and 3. The loop stops at bit 30 because bit 31
    // is the sign; zero or negative masks add nothing.
    if (!record.attachmentPoint.empty())
    {
        const int mask = startsWith(record.attachmentPoint, "both")
                             ? 3
                             : parseField(record.attachmentPoint, "error parsing Attachment point");
        for (int k = 0; k <= 30 && mask > 0; k++)
            if ((mask >> k) & 1)
                _bmol.addAttachmentPoint(k + 1, atom);
    }

    _bmol.setAtomXyz(atom, parseFloat(record.x), parseFloat(record.y), parseFloat(record.z));

    // A leading 0 marks the absence of an alias, which lets the list form keep its words aligned
    // with the atoms.
    if (!record.mrvAlias.empty() && !startsWith(record.mrvAlias, "0"))
        _bmol.setAlias(atom, record.mrvAlias.c_str());
    if (!record.mrvMap.empty())
        _bmol.getAAMArray()[atom] = parseField(record.mrvMap, "error parsing atom-atom mapping");
    if (startsWith(record.reactionStereo, "Inv"))
        _bmol.getInversionArray()[atom] = 1;
    else if (startsWith(record.reactionStereo, "Ret"))
        _bmol.getInversionArray()[atom] = 2;
    if (!record.exactChange.empty())
        _bmol.getExactChangeArray()[atom] = parseField(record.exactChange, "error parsing atom exact change flag");
}

// Turns bond elements into bonds between atoms already created. Each bond read is paired with its
// index in _bondElements, and those left out for a star end are paired with -1.
void CmlMoleculeReader::_readBonds(const XMLElement& bondArray)
{
    for (const XMLElement* bond = bondArray.FirstChildElement(); bond != nullptr; bond = bond->NextSiblingElement())
    {
        if (!startsWith(bond->Name(), "bond"))
            continue;
        const char* refs = bond->Attribute("atomRefs2");
        if (refs == nullptr)
            throw Error("bond without atomRefs2");
        std::vector<std::string> ids = splitWords(refs);
        // Makes both lookups below valid: a missing second id becomes an empty one and extra ids
        // are dropped.
        ids.resize(2);
        const int begin = _atomIndexById(ids[0]);
        const int end = _atomIndexById(ids[1]);
        // This comes before the order is read, so a bond to a star atom may lack one.
        if (begin < 0 || end < 0)
        {
            _bondElements.emplace_back(bond, -1);
            continue;
        }

        const char* orderText = bond->Attribute("order");
        if (orderText == nullptr)
            throw Error("bond without an order");
        int order;
        // Letters must match exactly; any other text has to be a number that isKnownOrder accepts.
        if (std::strcmp(orderText, "A") == 0)
            order = Molecule::BOND_AROMATIC;
        else if (std::strcmp(orderText, "S") == 0)
            order = 1;
        else if (std::strcmp(orderText, "D") == 0)
            order = 2;
        else if (std::strcmp(orderText, "T") == 0)
            order = 3;
        else if (!parseInt(orderText, order) || !isKnownOrder(order))
            throw Error("error parsing order");

        int index;
        if (_mol != nullptr)
        {
            if (bond->Attribute("queryType") != nullptr || bond->Attribute("topology") != nullptr)
                throw Error("'query type' bonds are allowed only for queries");
            index = _mol->addBond_Silent(begin, end, order);
        }
        else
        {
            index = _addQueryBond(*bond, begin, end, order);
        }
        _bondElements.emplace_back(bond, index);

        // W and H set the bond direction at once, to 1 and 2. C, T or an empty element with a
        // convention only raise the flag, and _readCisTrans deals with them after all bonds are
        // in. T means trans here, not the triple bond it denotes as an order.
        if (const XMLElement* stereo = bond->FirstChildElement("bondStereo"))
        {
            const char* text = stereo->GetText();
            if (text != nullptr && std::strcmp(text, "W") == 0)
                _bmol.setBondDirection(index, 1);
            else if (text != nullptr && std::strcmp(text, "H") == 0)
                _bmol.setBondDirection(index, 2);
            else if ((text != nullptr && (std::strcmp(text, "C") == 0 || std::strcmp(text, "T") == 0)) ||
                     (text == nullptr && stereo->Attribute("convention") != nullptr))
                _hasCisTrans = true;
        }

        if (const char* centre = bond->Attribute("mrvReactingCenter"))
            _bmol.getReactingCenterArray()[index] = parseField(centre, "error parsing reacting center flag");
    }
}

// Counts neighbours that are hydrogen atoms in their own right. The result is meaningful only
// after _readBonds, since before that no atom has neighbours.
int CmlMoleculeReader::_hydrogenNeighbours(int atom)
{
    const Vertex& vertex = _bmol.getVertex(atom);
    int count = 0;
    for (int j = vertex.neiBegin(); j != vertex.neiEnd(); j = vertex.neiNext(j))
        if (_bmol.getAtomNumber(vertex.neiVertex(j)) == HYDROGEN)
            count++;
    return count;
}

// Converts the stored totals into implicit counts by subtracting the drawn hydrogens: a total of 3
// with one drawn leaves 2. Atoms marked -1 or lying past the end of _hcount are not touched.
void CmlMoleculeReader::_setHydrogenCounts()
{
    for (int atom = 0; atom < _hcount.size(); atom++)
    {
        if (_hcount[atom] < 0)
            continue;
        const int implicit = _hcount[atom] - _hydrogenNeighbours(atom);
        // More drawn hydrogens than the stated total is a contradiction in the document, and it is
        // refused instead of being clamped to zero.
        if (implicit < 0)
            throw Error("hydrogenCount on atom %d is less than the number of explicit hydrogens", atom);
        _mol->setImplicitH(atom, implicit);
    }
}
