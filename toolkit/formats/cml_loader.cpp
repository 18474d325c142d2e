/*
 * Loads a molecule or query molecule from CML, taken either from a scanner's text or from an
 * element the caller has already parsed. Both public loads clear the target and meet in
 * _loadMolecule, which passes the molecule element to a fresh CmlMoleculeReader. Only the text
 * route also looks for R-group definitions beside the molecule, and their fragments go through the
 * same element step. The document parsed from text lives only until _loadMolecule returns, so its
 * elements must not be kept.
 */
#include "formats/cml_loader.h"

#include <cstring>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "base/buffer_scanner.h"
#include "base/scanner.h"
#include "formats/cml_molecule_reader.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

using namespace velmor;
using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

namespace
{
    // A null text is simply no match, so attributes that may be absent can be passed straight in.
    bool startsWith(const char* text, const char* prefix)
    {
        return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
    }

    // R-group numbers an R-site can name.
    constexpr int MAX_RGROUP_NUMBER = 32;
}

CmlLoader::CmlLoader(Scanner& scanner) : _scanner(&scanner)
{
}

CmlLoader::CmlLoader(const XMLElement& molecule) : _element(&molecule)
{
}

void CmlLoader::loadMolecule(Molecule& mol)
{
    // The valence options are set before any atom is added. The query load does not apply them.
    mol.clear();
    mol.setIgnoreBadValenceFlag(ignore_bad_valence);
    mol.setValenceMode(valence_mode);
    _loadMolecule(mol);
}

void CmlLoader::loadQueryMolecule(QueryMolecule& mol)
{
    mol.clear();
    _loadMolecule(mol);
}

void CmlLoader::_loadMolecule(BaseMolecule& mol)
{
    if (_element != nullptr)
    {
        _loadMoleculeElement(*_element, mol);
        return;
    }

    std::string text;
    _scanner->readAll(text);
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS)
        throw Error("XML parsing error: %s", doc.ErrorStr());

    const XMLElement* molecule = _findMoleculeElement(doc);
    // A well-formed document with no molecule element is not an error; the target stays empty.
    if (molecule == nullptr)
        return;
    _loadMoleculeElement(*molecule, mol);
    // Only siblings after the molecule are searched, so a definition placed before it is not
    // picked up.
    for (const XMLElement* next = molecule->NextSiblingElement(); next != nullptr; next = next->NextSiblingElement())
        if (startsWith(next->Name(), "Rgroup"))
            _loadRgroupElement(*next, mol);
}

// Depth first in document order, without recursion.
const XMLElement* CmlLoader::_findMoleculeElement(const XMLNode& root)
{
    std::vector<const XMLElement*> stack;
    // Children are pushed last to first, so that popping from the back yields the first child
    // next.
    for (const XMLElement* e = root.LastChildElement(); e != nullptr; e = e->PreviousSiblingElement())
        stack.push_back(e);
    while (!stack.empty())
    {
        const XMLElement* element = stack.back();
        stack.pop_back();
        if (startsWith(element->Name(), "molecule"))
            return element;
        for (const XMLElement* e = element->LastChildElement(); e != nullptr; e = e->PreviousSiblingElement())
            stack.push_back(e);
    }
    return nullptr;
}

void CmlLoader::_loadMoleculeElement(const XMLElement& element, BaseMolecule& mol)
{
    CmlMoleculeReader reader(mol, stereocenters_options);
    reader.read(element);
}

void CmlLoader::_loadRgroupElement(const XMLElement& element, BaseMolecule& mol)
{
    const char* id = element.Attribute("rgroupID");
    if (id == nullptr)
        throw Error("Rgroup without ID");
    BufferScanner idText(id);
    const int number = idText.readInt1();
    // The R-group list grows to the number given; an R-site can name only so many.
    if (number < 1 || number > MAX_RGROUP_NUMBER)
        throw Error("invalid R-group number: %d", number);
    RGroup& rgroup = mol.rgroups.getRGroup(number);

    if (const char* range = element.Attribute("rlogicRange"))
        rgroup.readOccurrence(range);
    if (const char* thenR = element.Attribute("thenR"))
    {
        BufferScanner text(thenR);
        rgroup.if_then = text.readInt1();
    }
    // Unlike the occurrence range and thenR, which are left alone when their attributes are
    // absent, this flag is reset each time.
    rgroup.rest_h = 0;
    const char* restH = element.Attribute("restH");
    if (startsWith(restH, "true") || startsWith(restH, "on") || startsWith(restH, "1"))
        rgroup.rest_h = 1;

    for (const XMLElement* child = element.FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
    {
        if (!startsWith(child->Name(), "molecule"))
            continue;
        // Each molecule child becomes a separate fragment of the group. Rgroup elements beside it
        // are not looked for at this level.
        BaseMolecule& fragment = rgroup.addFragment(BaseMolecule::poolFactoryLike(mol));
        _loadMoleculeElement(*child, fragment);
    }
}
