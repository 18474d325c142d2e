// Nodes into atoms: the node properties and labels, the orders in which bonds reach the
// connection points of a nested fragment, atom creation and attachment groups.
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "cdx/base_cdx_element.h"
#include "cdx/base_cdx_property.h"
#include "cdx/cdx_enumerations.h"
#include "cdx/cdx_value_text.h"
#include "cdx/cdx_vocabulary.h"
#include "cdx/cdxml_loader_walk.h"
#include "cdx/molecule_cdxml_loader.h"
#include "molecule/base_molecule.h"
#include "molecule/cip_desc.h"
#include "molecule/dov_text_helpers.h"
#include "molecule/element.h"
#include "molecule/molecule.h"
#include "molecule/molecule_stereocenters.h"

using namespace velmor;

namespace
{
    constexpr int NODE_NAMED_ALTERNATIVE_GROUP = 9;
    constexpr int NODE_GENERIC_NICKNAME = 7;
    constexpr int MAX_ELEMENT = 118;

    // The text of a t element: its style runs joined, each run read as Latin-1 when it is
    // not UTF-8.
    std::string labelText(BaseCDXElement& text, CancellationPoll& cancellation)
    {
        std::string label;
        cdxwalk::forEachChild(text, cancellation, [&](BaseCDXElement& run) {
            if (run.name() != "s")
                return;
            std::string piece = run.getText();
            if (!isValidUtf8(piece))
                piece = latin1ToUtf8(piece);
            label += piece;
        });
        return label;
    }

    // Up to two digits, then CH, CH2 or CH3: a carbon whose label only counts its
    // hydrogens (and a chain multiplier in front).
    bool isMethylLabel(const std::string& text)
    {
        size_t i = 0;
        while (i < text.size() && i < 2 && text[i] >= '0' && text[i] <= '9')
            i++;
        if (text.compare(i, 2, "CH") != 0)
            return false;
        const size_t rest = text.size() - i - 2;
        return rest == 0 || (rest == 1 && (text.back() == '2' || text.back() == '3'));
    }

    // "Attachments" pieces: an optional "-", decimal digits only, within 32 bits and not
    // negative ("-0" passes as 0).
    bool parseObjectId(const std::string& piece, CdxId& id)
    {
        size_t i = 0;
        const bool negative = !piece.empty() && piece[0] == '-';
        if (negative)
            i = 1;
        if (i >= piece.size())
            return false;
        unsigned long long value = 0;
        for (; i < piece.size(); i++)
        {
            if (piece[i] < '0' || piece[i] > '9')
                return false;
            value = value * 10 + static_cast<unsigned>(piece[i] - '0');
            if (value > UINT32_MAX)
                return false;
        }
        if (negative && value != 0)
            return false;
        id = static_cast<CdxId>(value);
        return true;
    }
}

void MoleculeCdxmlLoader::_readNodeProperties(CdxNodeRecord& node, BaseCDXElement& element)
{
    // Names are compared as views: the comparisons stay inline.
    cdxwalk::forEachProperty<Error>(element, *_cancellation, [&](std::string_view name, BaseCDXProperty& property) {
        if (name == "id")
            node.id = cdxtext::toId(property.value());
        else if (name == "p" || name == "xyz")
            node.position = _readPoint3(property.value(), "Not enough coordinates");
        else if (name == "NumHydrogens")
            node.hydrogens = cdxtext::toInt(property.value());
        else if (name == "Charge")
            node.charge = cdxtext::toInt(property.value());
        else if (name == "Isotope")
        {
            const int isotope = cdxtext::toInt(property.value());
            if (isotope < 0 || isotope > MAX_ISOTOPE)
                throw Error("isotope %d is out of range (0 to %d)", isotope, MAX_ISOTOPE);
            node.isotope = isotope;
        }
        else if (name == "Radical")
        {
            if (const int32_t* radical = cdx::str_to_radical.find(property.value()))
                node.radical = *radical;
        }
        else if (name == "AS")
        {
            const std::string value = property.value();
            const uint8_t* letter = value.empty() ? nullptr : cdx::atom_cip_from_letter.find(value[0]);
            node.cip_letter = letter != nullptr ? *letter : 0;
        }
        else if (name == "ShowAtomStereo")
            node.show_stereo = cdxtext::isYes(property.value());
        else if (name == "NodeType")
        {
            node.type = cdxtext::named(cdx::str_to_node_type, property.value(), "a node type");
            if (node.type == NODE_NAMED_ALTERNATIVE_GROUP)
                node.element = Molecule::ELEM_RSITE;
        }
        else if (name == "Element")
        {
            const int element = cdxtext::toInt(property.value());
            if (element < 1 || element > MAX_ELEMENT)
                throw Error("element number %d is out of range (1 to %d)", element, MAX_ELEMENT);
            node.element = element;
        }
        else if (name == "GenericNickname")
            node.label = property.value();
        else if (name == "ElementList")
        {
            std::vector<std::string> pieces = cdxtext::splitBlanks(property.value());
            node.element_list.clear();
            size_t start = 0;
            if (!pieces.empty() && pieces[0] == "NOT")
            {
                node.negated_list = true;
                start = 1;
            }
            for (size_t i = start; i < pieces.size(); i++)
                node.element_list.push_back(cdxtext::toInt(pieces[i]));
        }
        else if (name == "Attachments")
        {
            node.attachment_ids.clear();
            for (const std::string& piece : cdxtext::splitBlanks(property.value()))
            {
                CdxId id = 0;
                if (!parseObjectId(piece, id))
                    throw Error("Attachments: '%s' is not an object id", piece.c_str());
                node.attachment_ids.push_back(id);
            }
        }
        else if (name == "BondOrdering")
        {
            // Paired with the connection points once the bonds are known (the build).
            node.bond_ordering.clear();
            for (const std::string& piece : cdxtext::splitBlanks(property.value()))
                node.bond_ordering.push_back(cdxtext::toId(piece));
        }
        else if (name == "Geometry")
            node.geometry = cdxtext::named(cdx::str_to_geometry, property.value(), "a node geometry");
        else if (name == "EnhancedStereoType")
            node.enhanced_type =
                cdxtext::named(cdx::str_to_enhanced_stereo, property.value(), "an enhanced stereo type");
        else if (name == "EnhancedStereoGroupNum")
            node.enhanced_group = cdxtext::toInt(property.value());
        else if (name == "AltGroupID")
            node.alt_group_id = cdxtext::toId(property.value());
    });

    cdxwalk::forEachChild(element, *_cancellation, [&](BaseCDXElement& child) {
        const std::string childName = child.name();
        const std::string_view name = childName;
        if (name == "fragment")
        {
            node.has_fragment = true;
            return;
        }
        if (name != "t")
            return;
        const std::string text = labelText(child, *_cancellation);
        // "R" and a number names an R-site; a number that no R-group of the molecule can
        // have (they run from 1 to 32) leaves the label to the pseudo atom below, which
        // keeps it. A label that is not R and a number is no R-site either.
        int number = 0;
        if (cdxtext::rGroupNumber(text, number) && number >= 1 && number <= MAX_RGROUP)
        {
            node.rsite_number = number;
            node.type = NODE_NAMED_ALTERNATIVE_GROUP;
            node.element = Molecule::ELEM_RSITE;
        }
        // An empty label says nothing: it would only make a pseudo atom without a name.
        if (node.element != 6 || text.empty())
            return;
        const int element = Element::fromString2(text.c_str());
        if (element > 0)
            node.element = element;
        else if (node.label.empty())
        {
            node.label = text;
            node.element = isMethylLabel(text) ? 6 : Molecule::ELEM_PSEUDO;
        }
    });
}

void MoleculeCdxmlLoader::_readConnectionOrder(BaseCDXElement& fragment, long holder)
{
    // Only the fragment inside a fragment-like node orders its connection points; any
    // other fragment's properties need no walk (its content is walked as its children).
    if (holder < 0 || !_isFragmentLike(_nodes[static_cast<size_t>(holder)]))
        return;
    cdxwalk::forEachProperty<Error>(fragment, *_cancellation, [&](const std::string& name, BaseCDXProperty& property) {
        if (name != "ConnectionOrder")
            return;
        // Kept as drawn; the build pairs it with the holder's bonds (a drawing may give
        // fewer bonds in its BondOrdering than points here, or none at all).
        CdxNodeRecord& node = _nodes[static_cast<size_t>(holder)];
        node.connection_order.clear();
        for (const std::string& piece : cdxtext::splitBlanks(property.value()))
            node.connection_order.push_back(cdxtext::toId(piece));
    });
}

void MoleculeCdxmlLoader::_createAtom(const CdxNodeRecord& node)
{
    Molecule& mol = *_molecule;
    const int atom = mol.addAtom(node.element);
    if (node.type == NODE_NAMED_ALTERNATIVE_GROUP && node.element == Molecule::ELEM_RSITE && node.rsite_number > 0)
        mol.allowRGroupOnRSite(atom, node.rsite_number);
    _atom_by_id.emplace(node.id, atom);
    mol.setAtomXyz(atom, node.position);
    mol.setAtomCharge_Silent(atom, node.charge);
    mol.setAtomRadical(atom, node.radical);
    mol.setAtomIsotope(atom, node.isotope);
    if (node.hydrogens > 0)
        mol.setImplicitH(atom, node.hydrogens);
    if (Element::isMetal(node.element) && node.hydrogens == 0)
    {
        mol.setImplicitH(atom, 0);
        mol.setValence(atom, 0);
    }
    if (const int32_t* code = cdx::atom_cip_to_cipdesc.find(static_cast<uint8_t>(node.cip_letter)))
    {
        if (*code != 1)
        {
            mol.setAtomCIP(atom, static_cast<CIPDesc>(*code));
            mol.setShowAtomCIP(atom, node.show_stereo);
        }
    }
    if ((node.type == NODE_GENERIC_NICKNAME || node.element == Molecule::ELEM_PSEUDO) && !node.label.empty())
        mol.setPseudoAtom(atom, node.label.c_str());

    if (node.enhanced_type == 2)
        _enhanced_stereo.push_back({atom, MoleculeStereocenters::ATOM_ABS, 1});
    else if (node.enhanced_type == 3 && node.enhanced_group != 0)
        _enhanced_stereo.push_back({atom, MoleculeStereocenters::ATOM_OR, node.enhanced_group});
    else if (node.enhanced_type == 4 && node.enhanced_group != 0)
        _enhanced_stereo.push_back({atom, MoleculeStereocenters::ATOM_AND, node.enhanced_group});
}

void MoleculeCdxmlLoader::_createAttachmentGroups(BaseMolecule& mol)
{
    for (int index : _attachment_nodes)
    {
        _poll();
        const CdxNodeRecord& node = _nodes[static_cast<size_t>(index)];
        if (node.attachment_ids.empty())
            throw Error("attachment node %lld has no Attachments property", static_cast<long long>(node.id));
        std::vector<int> atoms;
        for (CdxId id : node.attachment_ids)
        {
            auto atom = _atom_by_id.find(id);
            if (atom == _atom_by_id.end())
                throw Error("attachment node %lld is attached to node %lld, which is not an atom",
                            static_cast<long long>(node.id), static_cast<long long>(id));
            atoms.push_back(atom->second);
        }
        const int group = mol.attachmentGroups.addGroup();
        mol.attachmentGroups.group(group).setAtoms(atoms);
        _group_by_node_id.emplace(node.id, group);
    }
}
