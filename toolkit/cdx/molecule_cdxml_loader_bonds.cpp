// Bonds, stereo and brackets: bond records, bonds reaching into nested fragments, haptic
// bonds, stereocentres and cis-trans marks, and the S-groups of bracketed groups.
#include <stdexcept>
#include <string_view>

#include "cdx/base_cdx_element.h"
#include "cdx/base_cdx_property.h"
#include "cdx/cdx_enumerations.h"
#include "cdx/cdx_value_text.h"
#include "cdx/cdxml_loader_walk.h"
#include "cdx/molecule_cdxml_loader.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule.h"
#include "molecule/molecule_cis_trans.h"
#include "molecule/molecule_haptic_bonds.h"
#include "molecule/molecule_stereocenters.h"
#include "molecule/sgroup.h"

using namespace velmor;

namespace
{
    constexpr int NODE_VARIABLE_ATTACHMENT = 11;
    constexpr int USAGE_SRU = 3;
    constexpr int USAGE_MULTIPLE_GROUP = 16;
    constexpr int USAGE_GENERIC = 17;

    int bondOrderCode(int flags)
    {
        switch (flags)
        {
        case 1:
            return 1;
        case 2:
            return 2;
        case 4:
            return 3;
        case 128:
            return 4;
        case 3:
            return 5;
        case 129:
            return 6;
        case 130:
            return 7;
        case 65535:
            return 8;
        case 4096:
            return 9;
        case 16384:
            return 10;
        default:
            return 1;
        }
    }

    int parseBondOrder(const std::string& value)
    {
        int flags = 0;
        for (const std::string& token : cdxtext::splitBlanks(value))
            flags |= cdx::str_to_bond_order.at(token);
        return bondOrderCode(flags & 0xFFFF);
    }

    void parseBondDisplay(const std::string& value, CdxBondRecord& bond)
    {
        if (const int32_t* display = cdx::str_to_bond_display.find(value))
            bond.display = *display;
        if (const std::pair<int32_t, bool>* direction = cdx::bond_display_to_direction.find(bond.display))
        {
            bond.direction = direction->first;
            bond.reversed = direction->second;
        }
    }
}

void MoleculeCdxmlLoader::_readBondProperties(CdxBondRecord& bond, BaseCDXElement& element)
{
    // Names are compared as views: the comparisons stay inline.
    cdxwalk::forEachProperty(element, *_cancellation, [&](std::string_view name, BaseCDXProperty& property) {
        if (name == "id")
            bond.id = cdxtext::toId(property.value());
        else if (name == "B")
            bond.begin = cdxtext::toId(property.value());
        else if (name == "E")
            bond.end = cdxtext::toId(property.value());
        else if (name == "Order")
            bond.order = parseBondOrder(property.value());
        else if (name == "Display")
            parseBondDisplay(property.value(), bond);
        else if (name == "Display2")
        {
            if (const int32_t* display = cdx::str_to_bond_display.find(property.value()))
                bond.display2 = *display;
        }
        else if (name == "BS")
        {
            const std::string value = property.value();
            if (value.empty())
                throw std::out_of_range(cdx::MISSING_KEY_MESSAGE);
            bond.cis_trans = cdx::bond_cip_from_letter.at(value[0]);
        }
        else if (name == "RxnParticipation")
            bond.reacting_center =
                cdx::rxn_participation_to_center.at(static_cast<uint8_t>(cdx::str_to_rxn_participation.at(property.value())));
        else if (name == "Topology")
            bond.topology = cdx::topology_to_graph.at(static_cast<uint8_t>(cdx::str_to_topology.at(property.value())));
    });
}

void MoleculeCdxmlLoader::_readBracketProperties(CdxBracketRecord& bracket, BaseCDXElement& element)
{
    cdxwalk::forEachProperty(element, *_cancellation, [&](const std::string& name, BaseCDXProperty& property) {
        if (name == "BracketedObjectIDs")
        {
            bracket.object_ids.clear();
            for (const std::string& piece : cdxtext::splitBlanks(property.value()))
                bracket.object_ids.push_back(cdxtext::toId(piece));
        }
        else if (name == "BracketUsage")
            bracket.usage = cdx::str_to_bracket_usage.at(property.value());
        else if (name == "RepeatCount")
            bracket.repeat_count = cdxtext::toInt(property.value());
        else if (name == "PolymerRepeatPattern")
        {
            const std::string value = property.value();
            if (value == "HeadToTail")
                bracket.repeat_pattern = RepeatingUnit::HEAD_TO_TAIL;
            else if (value == "HeadToHead")
                bracket.repeat_pattern = RepeatingUnit::HEAD_TO_HEAD;
            else if (value == "EitherUnknown")
                bracket.repeat_pattern = RepeatingUnit::EITHER;
            else
                throw std::out_of_range(cdx::MISSING_KEY_MESSAGE);
        }
        else if (name == "SRULabel")
            bracket.label = property.value();
    });
}

void MoleculeCdxmlLoader::_registerBondAtNode(CdxId nodeId, CdxId bondId)
{
    CdxNodeRecord& node = _nodeById(nodeId);
    if (node.connection_points.empty())
        return;
    if (!_isFragmentLike(node))
        throw Error("Unsupported node connectivity for bond id: %lld", static_cast<long long>(bondId));
    if (node.connection_points.size() == 1)
    {
        const size_t k = node.connections.size();
        node.connection_by_bond.emplace(bondId, k);
        node.connection_by_point.emplace(node.connection_points.front(), k);
        node.connections.push_back(CdxConnectionRecord{bondId, node.connection_points.front(), -1});
        return;
    }
    size_t k = 0;
    while (k < node.connections.size() && node.connections[k].bond_id != bondId)
        k++;
    node.connection_by_bond.emplace(bondId, k);
    CdxId point = -1;
    if (node.connection_by_point.empty())
        point = node.connection_points.front();
    else
        for (CdxId candidate : node.connection_points)
            if (node.connection_by_point.count(candidate) == 0)
            {
                point = candidate;
                break;
            }
    node.connection_by_point.emplace(point, k);
}

bool MoleculeCdxmlLoader::_tryHapticBond(BaseMolecule& mol, const CdxBondRecord& bond)
{
    if (_group_by_node_id.count(bond.begin) == 0 && _group_by_node_id.count(bond.end) == 0)
        return false;
    auto endpoint = [&](CdxId nodeId) {
        auto group = _group_by_node_id.find(nodeId);
        if (group != _group_by_node_id.end())
            return HapticBond::Endpoint::forGroup(group->second);
        auto atom = _atom_by_id.find(nodeId);
        if (atom != _atom_by_id.end())
            return HapticBond::Endpoint::forAtom(atom->second);
        throw Error("bond %lld reaches node %lld, which is neither an atom nor an attachment group",
                    static_cast<long long>(bond.id), static_cast<long long>(nodeId));
    };
    const HapticBond::Endpoint end = endpoint(bond.end);
    const HapticBond::Endpoint begin = endpoint(bond.begin);
    const bool variable = _nodeById(bond.begin).type == NODE_VARIABLE_ATTACHMENT ||
                          _nodeById(bond.end).type == NODE_VARIABLE_ATTACHMENT;
    mol.addHapticBond(begin, end, variable ? 1010 : 1009);
    return true;
}

void MoleculeCdxmlLoader::_createBond(const CdxBondRecord& bond, int beginAtom, int endAtom)
{
    Molecule& mol = *_molecule;
    int order = bond.order;
    if (order == 4 && bond.display == 0 && bond.display2 == 1)
        order = 5;
    const int index = mol.addBond_Silent(beginAtom, endAtom, order);
    if (order == 2 && bond.direction == 3)
        mol.cisTrans.ignore(index);
    else if (order == 1 && bond.direction > 0)
        mol.setBondDirection(index, bond.direction);
    if (bond.reacting_center > 0)
    {
        Array<int>& centres = mol.getReactingCenterArray();
        if (centres.size() <= index)
            centres.expandFill(index + 1, 0);
        centres[index] = bond.reacting_center;
    }
}

void MoleculeCdxmlLoader::_buildStereo(BaseMolecule& mol)
{
    Array<int> exclusion;
    Array<int> wavy;
    exclusion.expandFill(mol.edgeEnd(), 0);
    wavy.expandFill(mol.edgeEnd(), 0);
    for (int i = mol.edgeBegin(); i != mol.edgeEnd(); i = mol.edgeNext(i))
    {
        _poll();
        if (mol.getBondDirection(i) == 3)
        {
            if (MoleculeCisTrans::isGeomStereoBond(mol, i, nullptr, true))
            {
                exclusion[i] = 1;
                wavy[i] = 1;
                continue;
            }
            const Vertex& vertex = mol.getVertex(mol.getEdge(i).beg);
            for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
            {
                const int j = vertex.neiEdge(k);
                if (MoleculeCisTrans::isGeomStereoBond(mol, j, nullptr, true))
                {
                    exclusion[j] = 1;
                    wavy[i] = 1;
                    break;
                }
            }
        }
        else if (mol.cisTrans.isIgnored(i))
            exclusion[i] = 1;
    }

    mol.stereocenters.buildFromBonds(mol, stereocenters_options, wavy.ptr());
    mol.alleneStereo.buildFromBonds(mol, stereocenters_options.ignore_errors, wavy.ptr());
    if (mol.getChiralFlag() == 0)
        for (int atom = mol.vertexBegin(); atom != mol.vertexEnd(); atom = mol.vertexNext(atom))
            if (mol.stereocenters.exists(atom) && mol.stereocenters.getType(atom) == MoleculeStereocenters::ATOM_ABS)
                mol.stereocenters.setType(atom, MoleculeStereocenters::ATOM_AND, 1);
    mol.cisTrans.build(mol, exclusion.ptr());
    mol.haveXyz = true;
    if (mol.stereocenters.size() == 0)
        mol.stereocenters.buildFrom3dCoordinates(mol, stereocenters_options);

    for (const CdxEnhancedStereoRecord& record : _enhanced_stereo)
    {
        if (mol.stereocenters.exists(record.atom))
            mol.stereocenters.setType(record.atom, record.type, record.group);
        else if (stereocenters_options.ignore_errors)
            mol.addStereocentersIgnoreBad(record.atom, record.type, record.group, false);
        else
            throw Error("stereo type specified for atom #%d, but the bond directions does not say that it is a "
                        "stereocenter",
                        record.atom);
    }
}

void MoleculeCdxmlLoader::_createBracketGroup(BaseMolecule& mol, const CdxBracketRecord& bracket)
{
    int type = -1;
    if (bracket.usage == USAGE_SRU)
        type = SGroup::SG_TYPE_SRU;
    else if (bracket.usage == USAGE_MULTIPLE_GROUP)
        type = SGroup::SG_TYPE_MUL;
    else if (bracket.usage == USAGE_GENERIC)
        type = SGroup::SG_TYPE_GEN;
    if (type < 0)
        return;
    if (bracket.is_abbreviation)
        type = SGroup::SG_TYPE_SUP;
    if (type == SGroup::SG_TYPE_MUL && bracket.repeat_count != 0 &&
        (bracket.repeat_count < 1 || bracket.repeat_count > MAX_REPEAT_COUNT))
        throw Error("repeat count %d is out of range (1 to %d)", bracket.repeat_count, MAX_REPEAT_COUNT);

    const int index = mol.sgroups.addSGroup(type);
    SGroup& group = mol.sgroups.getSGroup(index);
    std::unordered_set<int> atoms;
    for (CdxId id : bracket.object_ids)
    {
        auto atom = _atom_by_id.find(id);
        if (atom == _atom_by_id.end() || atoms.count(atom->second) != 0)
            continue;
        group.atoms.push(atom->second);
        atoms.insert(atom->second);
        if (type == SGroup::SG_TYPE_MUL)
            static_cast<MultipleGroup&>(group).parent_atoms.push(atom->second);
    }
    Vec2f* pair = group.brackets.push();
    pair[0] = Vec2f();
    pair[1] = Vec2f();
    pair = group.brackets.push();
    pair[0] = Vec2f();
    pair[1] = Vec2f();

    if (type == SGroup::SG_TYPE_SUP)
    {
        Superatom& superatom = static_cast<Superatom&>(group);
        superatom.display_option.set(1);
        superatom.label.readString(bracket.label.c_str(), true);
        Superatom::_DisplayAnchor anchor;
        anchor.number = 0;
        anchor.point = Vec2f(bracket.position.x, bracket.position.y);
        superatom.display_anchor.set(anchor);
    }
    else if (type == SGroup::SG_TYPE_SRU)
    {
        RepeatingUnit& unit = static_cast<RepeatingUnit&>(group);
        unit.connectivity.set(bracket.repeat_pattern);
        unit.label.readString(bracket.label.c_str(), true);
    }
    else if (type == SGroup::SG_TYPE_MUL && bracket.repeat_count != 0)
        static_cast<MultipleGroup&>(group).multiplier.set(bracket.repeat_count);
    _completeBracketGroup(mol, index, atoms);
}

void MoleculeCdxmlLoader::_completeBracketGroup(BaseMolecule& mol, int sgroupIndex, const std::unordered_set<int>& atoms)
{
    int c1 = -1, i1 = -1, c2 = -1, i2 = -1;
    int crossing = 0;
    for (int bond = mol.edgeBegin(); bond != mol.edgeEnd(); bond = mol.edgeNext(bond))
    {
        _poll();
        const Edge& edge = mol.getEdge(bond);
        const bool begInside = atoms.count(edge.beg) != 0;
        const bool endInside = atoms.count(edge.end) != 0;
        if (begInside == endInside)
            continue;
        const int inside = begInside ? edge.beg : edge.end;
        if (crossing == 0)
        {
            c1 = bond;
            i1 = inside;
        }
        else if (crossing == 1)
        {
            c2 = bond;
            i2 = inside;
        }
        crossing++;
    }

    SGroup& group = mol.sgroups.getSGroup(sgroupIndex);
    if (group.type == SGroup::SG_TYPE_SUP)
    {
        Superatom& superatom = static_cast<Superatom&>(group);
        for (int atom : {i1, i2})
            if (atom >= 0)
            {
                const int point = superatom.attachment_points.add();
                superatom.attachment_points.at(point).atom = atom;
            }
    }
    else if (group.type == SGroup::SG_TYPE_MUL)
        _expandMultipleGroup(mol, sgroupIndex, c1, i1, c2, i2);
}

void MoleculeCdxmlLoader::_expandMultipleGroup(BaseMolecule& mol, int sgroupIndex, int c1, int i1, int c2, int i2)
{
    MultipleGroup& group = static_cast<MultipleGroup&>(mol.sgroups.getSGroup(sgroupIndex));
    std::unique_ptr<BaseMolecule> unit = mol.neu();
    Array<int> unitMapping;
    Array<int> groupAtoms;
    groupAtoms.copy(group.atoms);
    unit->makeSubmolecule(mol, groupAtoms, &unitMapping);
    unit->sgroups.clear(SGroup::SG_TYPE_SRU);
    unit->sgroups.clear(SGroup::SG_TYPE_MUL);

    // The unit must be joined on both sides to be repeated.
    if (i1 < 0 || i1 >= unitMapping.size() || unitMapping[i1] < 0)
        throw Error("invalid index %d (size=%d)", i1, unitMapping.size());
    if (i2 < 0 || i2 >= unitMapping.size() || unitMapping[i2] < 0)
        throw Error("invalid index %d (size=%d)", i2, unitMapping.size());
    if (!group.multiplier.hasValue() || group.multiplier.get() <= 1)
        return;

    const long long expanded = static_cast<long long>(unit->vertexCount()) * (group.multiplier.get() - 1);
    if (expanded + mol.vertexCount() > MAX_EXPANDED_ATOMS)
        throw Error("a multiple group would make more than %d atoms", MAX_EXPANDED_ATOMS);
    const int s1 = unitMapping[i1];
    const int s2 = unitMapping[i2];
    const int o1 = mol.getBondOrder(c1);
    const int o2 = mol.getBondOrder(c2);
    int chainEnd = i2;
    const int copies = group.multiplier.get() - 1;
    for (int copy = 0; copy < copies; copy++)
    {
        _poll();
        Array<int> mapping;
        mol.mergeWithMolecule(*unit, &mapping);
        // The merge may have moved the group in its pool; take it again.
        MultipleGroup& current = static_cast<MultipleGroup&>(mol.sgroups.getSGroup(sgroupIndex));
        for (int atom = unit->vertexBegin(); atom != unit->vertexEnd(); atom = unit->vertexNext(atom))
            current.atoms.push(mapping[atom]);
        if (c2 < 0)
            continue;
        const Edge& edge = mol.getEdge(c2);
        const int outside = edge.beg == chainEnd ? edge.end : edge.beg;
        mol.removeBond(c2);
        mol.addBond(chainEnd, mapping[s1], o1);
        c2 = mol.addBond(mapping[s2], outside, o2);
        chainEnd = mapping[s2];
    }
}
