// Bonds, stereo and brackets: bond records, bonds reaching into nested fragments, haptic
// bonds, stereocentres and cis-trans marks, and the S-groups of bracketed groups.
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
    constexpr int NODE_EXTERNAL_CONNECTION_POINT = 12;
    // These must equal the numbers that cdx::str_to_bracket_usage yields, because
    // _createBracketGroup compares the stored usage with them. A bracket with another usage makes
    // no S-group.
    constexpr int USAGE_SRU = 3;
    constexpr int USAGE_MULTIPLE_GROUP = 16;
    constexpr int USAGE_GENERIC = 17;

    // Takes the OR of all the order flags of one bond, so the combined cases are sums: flags 1 and
    // 2 together arrive as 3 and give code 5, and 1 with 128 arrives as 129 and gives 6. A
    // combination not listed, and 0 as well, falls back to a single bond.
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

    // An Order value may hold several blank-separated tokens, whose flags are ORed before the code
    // is chosen. A value without tokens leaves the flags at 0 and so gives a single bond.
    int parseBondOrder(const std::string& value)
    {
        int flags = 0;
        for (const std::string& token : cdxtext::splitBlanks(value))
            flags |= cdxtext::named(cdx::str_to_bond_order, token, "a bond order");
        // The mask keeps the low 16 bits, so a flag stored as -1 becomes 65535 and matches its
        // case in bondOrderCode.
        return bondOrderCode(flags & 0xFFFF);
    }

    // An unknown display name is not an error: the record keeps the display it had. The direction
    // is then looked up from the record's display, and a display without a direction entry leaves
    // direction and reversed as they were.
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

// Only copies values into the record. Whether the ends exist is checked later by _checkBondEnds,
// once the nodes can be looked up by id. Property names not listed here are passed over.
void MoleculeCdxmlLoader::_readBondProperties(CdxBondRecord& bond, BaseCDXElement& element)
{
    // Names are compared as views: the comparisons stay inline.
    cdxwalk::forEachProperty<Error>(element, *_cancellation, [&](std::string_view name, BaseCDXProperty& property) {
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
            // Unlike Display, this sets no direction. It matters in _createBond, where it helps to
            // tell order 4 from order 5.
            if (const int32_t* display = cdx::str_to_bond_display.find(property.value()))
                bond.display2 = *display;
        }
        else if (name == "BS")
        {
            const std::string value = property.value();
            // Only the first letter selects the value; the whole text goes along as well for the
            // lookup's report.
            const char letter = value.empty() ? '\0' : value[0];
            bond.cis_trans = cdxtext::named(cdx::bond_cip_from_letter, letter, value, "a bond CIP letter (U, N, E, Z)");
        }
        else if (name == "RxnParticipation")
        {
            // Every participation value has its reacting-centre code.
            const std::string value = property.value();
            const int8_t participation =
                cdxtext::named(cdx::str_to_rxn_participation, value, value, "a reaction participation");
            // The result is dereferenced without a test, so a value added to
            // str_to_rxn_participation needs an entry in rxn_participation_to_center too.
            bond.reacting_center = *cdx::rxn_participation_to_center.find(static_cast<uint8_t>(participation));
        }
        else if (name == "Topology")
        {
            const std::string value = property.value();
            const int8_t topology = cdxtext::named(cdx::str_to_topology, value, value, "a bond topology");
            // The same rule holds here: each value of str_to_topology must have an entry in
            // topology_to_graph, since the pointer is not tested.
            bond.topology = *cdx::topology_to_graph.find(static_cast<uint8_t>(topology));
        }
    });
}

// Fills the record from the element's own properties. The is_abbreviation and position fields,
// which _createBracketGroup also reads, are not set here.
void MoleculeCdxmlLoader::_readBracketProperties(CdxBracketRecord& bracket, BaseCDXElement& element)
{
    cdxwalk::forEachProperty<Error>(element, *_cancellation, [&](const std::string& name, BaseCDXProperty& property) {
        if (name == "id")
            bracket.id = cdxtext::toId(property.value());
        else if (name == "BracketedObjectIDs")
        {
            // A repeated property replaces the earlier list instead of adding to it.
            bracket.object_ids.clear();
            for (const std::string& piece : cdxtext::splitBlanks(property.value()))
                bracket.object_ids.push_back(cdxtext::toId(piece));
        }
        else if (name == "BracketUsage")
            bracket.usage = cdxtext::named(cdx::str_to_bracket_usage, property.value(), "a bracket usage");
        else if (name == "RepeatCount")
            bracket.repeat_count = cdxtext::toWholeNumber(property.value());
        else if (name == "PolymerRepeatPattern")
        {
            // The match is exact, including case; any other text, an empty one too, is refused
            // with the accepted words in the message.
            const std::string value = property.value();
            if (value == "HeadToTail")
                bracket.repeat_pattern = RepeatingUnit::HEAD_TO_TAIL;
            else if (value == "HeadToHead")
                bracket.repeat_pattern = RepeatingUnit::HEAD_TO_HEAD;
            else if (value == "EitherUnknown")
                bracket.repeat_pattern = RepeatingUnit::EITHER;
            else
                throw cdxtext::BadValue(value, "a repeat pattern (HeadToTail, HeadToHead, EitherUnknown)");
        }
        else if (name == "SRULabel")
            bracket.label = property.value();
    });
}

void MoleculeCdxmlLoader::_checkBondEnds()
{
    for (const CdxBondRecord& bond : _bonds)
    {
        _poll();
        // Each id travels with its attribute name so that the message can say which end is wrong.
        // B is tested first, so a bond with two bad ends is reported for B.
        for (const auto& end : {std::make_pair("B", bond.begin), std::make_pair("E", bond.end)})
            if (_node_by_id.count(end.second) == 0)
                throw Error("bond %lld, %s: %lld names no node of the drawing", static_cast<long long>(bond.id),
                            end.first, static_cast<long long>(end.second));
    }
}

// Collects the bonds at each node that has connection points, lets _pairConnectionsOf match them,
// then indexes the result by point id. That index is how all connections through one point can be
// found when the point's atom becomes known.
void MoleculeCdxmlLoader::_pairConnections()
{
    // The bonds that end at each node holding connection points, in document order.
    std::unordered_map<CdxId, std::vector<CdxId>> bondsAt;
    for (const CdxBondRecord& bond : _bonds)
    {
        _poll();
        for (CdxId end : {bond.begin, bond.end})
        {
            CdxNodeRecord& node = _nodeById(end);
            // A node with neither list is an ordinary bond end and needs no pairing.
            if (node.connection_points.empty() && node.connection_order.empty())
                continue;
            if (!_isFragmentLike(node))
                throw Error("Unsupported node connectivity for bond id: %lld", static_cast<long long>(bond.id));
            std::vector<CdxId>& bonds = bondsAt[end];
            // A bond with both ends on the same node comes here twice in a row. Comparing with the
            // last entry keeps it from being listed, and so from taking a point, twice.
            if (bonds.empty() || bonds.back() != bond.id)
                bonds.push_back(bond.id);
        }
    }
    // The map's order is unspecified, which does no harm to the pairing: each node is matched from
    // its own bond list, and that list is in document order.
    for (auto& entry : bondsAt)
    {
        _poll();
        const size_t index = _node_by_id.find(entry.first)->second;
        _pairConnectionsOf(_nodes[index], entry.second);
        // Connections are recorded as a node index and an entry index, so the entries of
        // node.connections must not be reordered or removed after this.
        for (size_t k = 0; k < _nodes[index].connections.size(); k++)
            _connections_by_point[_nodes[index].connections[k].point_id].emplace_back(index, k);
    }
}

// Puts bonds and points into two duplicate-free lists and joins them by position. For example,
// bonds 7 and 8 with a BondOrdering of 8, and points 21 and 22 with a ConnectionOrder of 22, give
// the lists 8, 7 and 22, 21, so bond 8 goes to point 22 and bond 7 to point 21.
void MoleculeCdxmlLoader::_pairConnectionsOf(CdxNodeRecord& node, const std::vector<CdxId>& bonds)
{
    // The bonds in the node's BondOrdering come first, in its order, then the node's other
    // bonds as the drawing lists them; the points of the fragment's ConnectionOrder first,
    // then its other points. Ids of either list that name no bond of the node or no
    // connection point are passed over, so an ordering that is absent, short or longer
    // than the points still pairs every bond it can.
    std::unordered_set<CdxId> atNode(bonds.begin(), bonds.end());
    std::vector<CdxId> orderedBonds;
    // Filled by both loops, so a bond already placed by BondOrdering is not added again from the
    // drawing's list.
    std::unordered_set<CdxId> taken;
    for (CdxId bond : node.bond_ordering)
        if (atNode.count(bond) != 0 && taken.insert(bond).second)
            orderedBonds.push_back(bond);
    for (CdxId bond : bonds)
        if (taken.insert(bond).second)
            orderedBonds.push_back(bond);

    std::vector<CdxId> points;
    std::unordered_set<CdxId> seen;
    for (CdxId point : node.connection_order)
    {
        auto known = _node_by_id.find(point);
        // An id from ConnectionOrder counts only if it names a node of the connection point type.
        // The ids in connection_points are taken as they are.
        if (known != _node_by_id.end() && _nodes[known->second].type == NODE_EXTERNAL_CONNECTION_POINT &&
            seen.insert(point).second)
            points.push_back(point);
    }
    for (CdxId point : node.connection_points)
        if (seen.insert(point).second)
            points.push_back(point);
    if (points.empty())
        return;

    // One point serves every bond; several are taken one bond each. A bond left without a
    // point reaches the node's nested atoms by the fallback of the join.
    node.connections.clear();
    // Both maps hold indexes into node.connections, so the three are cleared and filled together.
    node.connection_by_bond.clear();
    node.connection_by_point.clear();
    for (size_t i = 0; i < orderedBonds.size(); i++)
    {
        // With two points and three bonds the third bond gets no connection. With a single point
        // this test is skipped, and all three bonds share the point.
        if (points.size() > 1 && i >= points.size())
            break;
        const CdxId point = points.size() == 1 ? points.front() : points[i];
        node.connection_by_bond.emplace(orderedBonds[i], node.connections.size());
        // emplace keeps the first entry, so for a shared point this map leads to connection 0
        // only; the rest are found through _connections_by_point. The inner atom starts at -1,
        // meaning not yet known.
        node.connection_by_point.emplace(point, node.connections.size());
        node.connections.push_back(CdxConnectionRecord{orderedBonds[i], point, -1});
    }
}

// Returns false, with nothing changed, when neither end is an attachment group, so that the caller
// can treat the bond as an ordinary one. Needs _group_by_node_id and _atom_by_id to be filled for
// both ends.
bool MoleculeCdxmlLoader::_tryHapticBond(BaseMolecule& mol, const CdxBondRecord& bond)
{
    if (_group_by_node_id.count(bond.begin) == 0 && _group_by_node_id.count(bond.end) == 0)
        return false;
    // A group takes precedence over an atom when a node id is in both maps. An id in neither is an
    // error, because by now one end is known to be a group.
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
    // One variable attachment node at either end is enough to choose 1010 over 1009.
    const bool variable = _nodeById(bond.begin).type == NODE_VARIABLE_ATTACHMENT ||
                          _nodeById(bond.end).type == NODE_VARIABLE_ATTACHMENT;
    mol.addHapticBond(begin, end, variable ? 1010 : 1009);
    return true;
}

// Makes an ordinary bond in _molecule, which must be set. The checks come before the bond is
// added, so a refused bond leaves the graph unchanged.
void MoleculeCdxmlLoader::_createBond(const CdxBondRecord& bond, int beginAtom, int endAtom)
{
    Molecule& mol = *_molecule;
    int order = bond.order;
    // Order 4 with this pair of displays is stored as 5, the code that bondOrderCode also gives
    // for flags 1 and 2 together. The tests further down use the adjusted order, not bond.order.
    if (order == 4 && bond.display == 0 && bond.display2 == 1)
        order = 5;
    // The drawing's own faults, named by the drawing's ids rather than the graph's atoms.
    if (beginAtom == endAtom)
        throw Error("bond %lld joins an atom to itself", static_cast<long long>(bond.id));
    const int existing = mol.findEdgeIndex(beginAtom, endAtom);
    // _bond_ids gives the drawing's id for the existing bond; the message shows -1 when none was
    // recorded for that index.
    if (existing >= 0)
        throw Error("bond %lld joins the atoms that bond %lld joins", static_cast<long long>(bond.id),
                    static_cast<long long>(existing < static_cast<int>(_bond_ids.size()) ? _bond_ids[existing] : -1));
    const int index = mol.addBond_Silent(beginAtom, endAtom, order);
    // The list is indexed by bond index. Growing it with -1 marks any index skipped on the way as
    // having no drawing id.
    if (index >= static_cast<int>(_bond_ids.size()))
        _bond_ids.resize(static_cast<size_t>(index) + 1, -1);
    _bond_ids[static_cast<size_t>(index)] = bond.id;
    // Direction 3 on a double bond means its geometry is undefined, so it is marked as ignored and
    // _buildStereo later excludes it. Other directions are kept for single bonds alone; on any
    // other order they have no effect.
    if (order == 2 && bond.direction == 3)
        mol.cisTrans.ignore(index);
    else if (order == 1 && bond.direction > 0)
        mol.setBondDirection(index, bond.direction);
    if (bond.reacting_center > 0)
    {
        Array<int>& centres = mol.getReactingCenterArray();
        // The array grows only as far as needed: for bond 5 and a size of 3 it becomes 6, with
        // zeros for the bonds that named no reacting centre.
        if (centres.size() <= index)
            centres.expandFill(index + 1, 0);
        centres[index] = bond.reacting_center;
    }
}

// Derives stereo from the finished bonds, in a fixed order: wavy bonds are sorted out first, then
// centres and allenes, then cis-trans, and the drawing's enhanced stereo marks last, since they
// change centres that must already exist.
void MoleculeCdxmlLoader::_buildStereo(BaseMolecule& mol)
{
    Array<int> exclusion;
    Array<int> wavy;
    // Sized by edgeEnd, not by the number of bonds, because both arrays are indexed by bond index.
    exclusion.expandFill(mol.edgeEnd(), 0);
    wavy.expandFill(mol.edgeEnd(), 0);
    for (int i = mol.edgeBegin(); i != mol.edgeEnd(); i = mol.edgeNext(i))
    {
        _poll();
        if (mol.getBondDirection(i) == 3)
        {
            // A bond marked 3 that can itself have cis-trans geometry loses that geometry and
            // needs no search of its neighbours.
            if (MoleculeCisTrans::isGeomStereoBond(mol, i, nullptr, true))
            {
                exclusion[i] = 1;
                wavy[i] = 1;
                continue;
            }
            const Vertex& vertex = mol.getVertex(mol.getEdge(i).beg);
            // Otherwise the wavy bond may say that a double bond beside it is undefined. Only the
            // bonds at its beg atom are searched, and the first that can have cis-trans geometry
            // is excluded. The wavy bond is then flagged so that the centre and allene builders
            // are told of it; with no such neighbour it stays unflagged.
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
    // With a chiral flag of 0, absolute centres become members of AND group 1. This has to precede
    // the enhanced stereo records below, or it would overwrite an absolute type that the drawing
    // states for one atom.
    if (mol.getChiralFlag() == 0)
        for (int atom = mol.vertexBegin(); atom != mol.vertexEnd(); atom = mol.vertexNext(atom))
            if (mol.stereocenters.exists(atom) && mol.stereocenters.getType(atom) == MoleculeStereocenters::ATOM_ABS)
                mol.stereocenters.setType(atom, MoleculeStereocenters::ATOM_AND, 1);
    mol.cisTrans.build(mol, exclusion.ptr());
    mol.haveXyz = true;
    // Coordinates are consulted only when the bond marks gave no centre at all, so the two sources
    // are not mixed.
    if (mol.stereocenters.size() == 0)
        mol.stereocenters.buildFrom3dCoordinates(mol, stereocenters_options);

    // A record for an atom that is a centre sets its type and group. For any other atom,
    // ignore_errors decides between adding the centre regardless and failing.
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

// Turns one bracket record into an S-group over atoms that already exist, so _atom_by_id must be
// complete. The crossing bonds and the copies of a multiple group are left to
// _completeBracketGroup.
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
    // The abbreviation flag changes the type only after the usage was accepted, so an abbreviation
    // with an unsupported usage still makes no group.
    if (bracket.is_abbreviation)
        type = SGroup::SG_TYPE_SUP;
    // A count of 0 stands for none given: the group is made without a multiplier and is not
    // expanded. 1 and 1000 pass, while -1 and 1001 fail, before any group is added.
    if (type == SGroup::SG_TYPE_MUL && bracket.repeat_count != 0 &&
        (bracket.repeat_count < 1 || bracket.repeat_count > MAX_REPEAT_COUNT))
        throw Error("repeat count %d is out of range (1 to %d)", bracket.repeat_count, MAX_REPEAT_COUNT);

    const int index = mol.sgroups.addSGroup(type);
    SGroup& group = mol.sgroups.getSGroup(index);
    std::unordered_set<int> atoms;
    for (CdxId id : bracket.object_ids)
    {
        // Ids that name no atom, such as those of bonds, are passed over, and an atom listed twice
        // is taken once.
        auto atom = _atom_by_id.find(id);
        if (atom == _atom_by_id.end() || atoms.count(atom->second) != 0)
            continue;
        group.atoms.push(atom->second);
        atoms.insert(atom->second);
        if (type == SGroup::SG_TYPE_MUL)
            static_cast<MultipleGroup&>(group).parent_atoms.push(atom->second);
    }
    // Two brackets with default points are added; their corners are not taken from the record. The
    // pointer is taken afresh after each push.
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
    _completeBracketGroup(mol, index, bracket.id, atoms);
}

// Finds the bonds that cross the bracket, meaning those with exactly one end among the atoms. All
// are counted, but only the first two in bond index order are remembered with their inner atoms;
// an index left at -1 means there was no such bond.
void MoleculeCdxmlLoader::_completeBracketGroup(BaseMolecule& mol, int sgroupIndex, CdxId bracketId,
                                                const std::unordered_set<int>& atoms)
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
        // Each remembered crossing gives one attachment point, so an atom with two crossing bonds
        // gets two, and a group that crosses nothing gets none.
        for (int atom : {i1, i2})
            if (atom >= 0)
            {
                const int point = superatom.attachment_points.add();
                superatom.attachment_points.at(point).atom = atom;
            }
    }
    else if (group.type == SGroup::SG_TYPE_MUL)
        _expandMultipleGroup(mol, sgroupIndex, bracketId, crossing, c1, i1, c2, i2);
}

// Writes out the repeats of a multiple group as real atoms. The original unit counts as the first,
// so a multiplier of 3 adds two copies, and one of 1 or none adds nothing. With more than two
// crossing bonds, those after the second stay on the original unit.
void MoleculeCdxmlLoader::_expandMultipleGroup(BaseMolecule& mol, int sgroupIndex, CdxId bracketId, int crossing,
                                               int c1, int i1, int c2, int i2)
{
    MultipleGroup& group = static_cast<MultipleGroup&>(mol.sgroups.getSGroup(sgroupIndex));
    if (!group.multiplier.hasValue() || group.multiplier.get() <= 1)
        return;
    // A unit joined on one side only has no place for its copies.
    if (crossing == 1)
        throw Error("bracketed group %lld: a multiple group crosses one bond; its unit repeats between two crossing "
                    "bonds, or stands apart with none",
                    static_cast<long long>(bracketId));
    // A unit that crosses no bond (a salt's counter-ions written as 2 HCl) is copied
    // beside itself; one between two crossing bonds is chained in their place.
    const bool chained = crossing >= 2;
    std::unique_ptr<BaseMolecule> unit = mol.neu();
    Array<int> unitMapping;
    Array<int> groupAtoms;
    groupAtoms.copy(group.atoms);
    unit->makeSubmolecule(mol, groupAtoms, &unitMapping);
    // Repeating and multiple groups carried over into the unit are dropped; otherwise each merge
    // would add them to the molecule once more.
    unit->sgroups.clear(SGroup::SG_TYPE_SRU);
    unit->sgroups.clear(SGroup::SG_TYPE_MUL);

    // Counted in 64 bits and checked before the first merge, so an excessive group fails without
    // partial copies. A unit of 10 atoms with multiplier 1000 would add 9990; a total of exactly
    // MAX_EXPANDED_ATOMS is still allowed.
    const long long expanded = static_cast<long long>(unit->vertexCount()) * (group.multiplier.get() - 1);
    if (expanded + mol.vertexCount() > MAX_EXPANDED_ATOMS)
        throw Error("a multiple group would make more than %d atoms", MAX_EXPANDED_ATOMS);
    // The inner atoms as numbered within the unit; each merge's mapping then turns them into the
    // atoms of that copy. The orders are read now because c2 is removed in the first round.
    const int s1 = chained ? unitMapping[i1] : -1;
    const int s2 = chained ? unitMapping[i2] : -1;
    const int o1 = chained ? mol.getBondOrder(c1) : 0;
    const int o2 = chained ? mol.getBondOrder(c2) : 0;
    int chainEnd = i2;
    // Read before the loop, because the group reference may no longer be valid after a merge.
    const int copies = group.multiplier.get() - 1;
    for (int copy = 0; copy < copies; copy++)
    {
        _poll();
        Array<int> mapping;
        mol.mergeWithMolecule(*unit, &mapping);
        // The merge may have moved the group in its pool; take it again.
        MultipleGroup& current = static_cast<MultipleGroup&>(mol.sgroups.getSGroup(sgroupIndex));
        // Copies join atoms but not parent_atoms, which goes on naming the original unit.
        for (int atom = unit->vertexBegin(); atom != unit->vertexEnd(); atom = unit->vertexNext(atom))
            current.atoms.push(mapping[atom]);
        if (!chained)
            continue;
        // The outer atom must be read before the bond is removed. For L-A-B-R with unit A-B and
        // multiplier 3, the first round replaces B-R with B-A1 and B1-R, the second replaces B1-R
        // with B1-A2 and B2-R, giving L-A-B-A1-B1-A2-B2-R. Links between copies take the order of
        // c1, and the last bond keeps that of c2.
        const Edge& edge = mol.getEdge(c2);
        const int outside = edge.beg == chainEnd ? edge.end : edge.beg;
        mol.removeBond(c2);
        mol.addBond(chainEnd, mapping[s1], o1);
        // c2 and chainEnd move on together: the next round opens the bond just made, at the end of
        // the newest copy.
        c2 = mol.addBond(mapping[s2], outside, o2);
        chainEnd = mapping[s2];
    }
}
