// The "sgroups" array of a molecule node, with the expansion of multiple groups.
#include <memory>
#include <set>
#include <string>

#include "base/cancellation_poll.h"
#include "document/molecule_json_loader.h"
#include "document/molecule_json_loader_nodes.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"
#include "search/query_molecule.h"

using namespace velmor;
using namespace velmor::json_access;

namespace
{
    void setText(Array<char>& out, const std::string& text)
    {
        out.readString(text.c_str(), true);
    }

    // Turns a JSON index into one the molecule's arrays accept: 0 to limit - 1 passes, and
    // anything else throws with the offending number. Callers pass vertexEnd() or edgeEnd() as the
    // limit, so with 5 as the limit, 4 passes and 5 throws.
    int checkedIndex(const Value& v, const char* key, int limit, const char* what)
    {
        const int index = asInt(v, key);
        if (index < 0 || index >= limit)
            throw MoleculeJsonLoader::Error("%s %d is out of range", what, index);
        return index;
    }

    // Maps the three connectivity codes by exact, case-sensitive match. A return of 0 means the
    // text was not recognised, and both callers then leave the group's connectivity unset instead
    // of raising an error.
    int connectivityCode(const std::string& text)
    {
        if (text == "HH")
            return RepeatingUnit::HEAD_TO_HEAD;
        if (text == "HT")
            return RepeatingUnit::HEAD_TO_TAIL;
        if (text == "EU")
            return RepeatingUnit::EITHER;
        return 0;
    }
}

// Each entry becomes either a query component number on its atoms or an S-group of mol. For an
// S-group the order matters: atoms first, then the type's own keys, then the expansion of a
// multiple group, which needs both the atoms and the multiplier, and last the bonds.
void MoleculeJsonLoader::_parseSGroups(const rapidjson::Value& sgroups, BaseMolecule& mol)
{
    CancellationPoll poll(64);
    for (rapidjson::SizeType k = 0; k < sgroups.Size(); k++)
    {
        if (poll.cancelled())
            throw Error("loading has been cancelled: %s", poll.message());
        const Value& entry = requireObject(sgroups[k], "an S-group");
        const std::string type = asString(member(entry, "type"), "type");
        const Value* atomsValue = find(entry, "atoms");
        if (atomsValue != nullptr)
            asArray(*atomsValue, "atoms");

        if (type == "queryComponent")
        {
            if (_qmol == nullptr)
                throw Error("queryProperties is allowed only for queries");
            // Raised before use, so every queryComponent entry gets a number of its own, even one
            // without atoms. Atoms that no entry lists keep the 0 written by expandFill below.
            _componentCount++;
            Array<int>& components = _qmol->component_ids;
            if (components.size() < mol.vertexEnd())
                components.expandFill(mol.vertexEnd(), 0);
            if (atomsValue != nullptr)
            {
                for (rapidjson::SizeType a = 0; a < atomsValue->Size(); a++)
                    components[asInt((*atomsValue)[a], "atoms")] = _componentCount;
            }
            // A query component lives only in component_ids, so no S-group is created for it.
            continue;
        }

        const int code = SGroup::getType(type.c_str());
        // Only these six types go on to addSGroup. A type that SGroup::getType knows but this list
        // lacks is rejected in the same way as an unknown name.
        switch (code)
        {
        case SGroup::SG_TYPE_GEN:
        case SGroup::SG_TYPE_DAT:
        case SGroup::SG_TYPE_SUP:
        case SGroup::SG_TYPE_SRU:
        case SGroup::SG_TYPE_MUL:
        case SGroup::SG_TYPE_COP:
            break;
        default:
            throw Error("Invalid sgroup type %s", type.c_str());
        }
        const int index = mol.sgroups.addSGroup(code);
        SGroup& group = mol.sgroups.getSGroup(index);
        if (atomsValue != nullptr)
        {
            for (rapidjson::SizeType a = 0; a < atomsValue->Size(); a++)
            {
                const int atom = checkedIndex((*atomsValue)[a], "atoms", mol.vertexEnd(), "S-group atom");
                group.atoms.push(atom);
                // parent_atoms keeps the single copy listed in the file. _handleSGroup later
                // appends the atoms of the added copies to group.atoms alone, so the two lists
                // differ after an expansion.
                if (code == SGroup::SG_TYPE_MUL)
                    static_cast<MultipleGroup&>(group).parent_atoms.push(atom);
            }
        }
        for (int b = 0; b < 2; b++)
        {
            // This is a reference to the two-point array inside the pool, so the set calls write
            // into the group itself. Both brackets start with their ends at the origin.
            Vec2f(&bracket)[2] = group.brackets.push();
            bracket[0].set(0, 0);
            bracket[1].set(0, 0);
        }

        _readSGroupKeys(entry, group, mol);
        if (code != SGroup::SG_TYPE_DAT)
            _handleSGroup(index, mol);

        if (const Value* bonds = find(entry, "bonds"))
        {
            const Value& list = asArray(*bonds, "bonds");
            // The group is fetched again by its index because the expansion above may have merged
            // further atoms and S-groups into the molecule since the first reference was taken.
            SGroup& g = mol.sgroups.getSGroup(index);
            for (rapidjson::SizeType b = 0; b < list.Size(); b++)
                g.getBonds().push(checkedIndex(list[b], "bonds", mol.edgeEnd(), "S-group bond"));
        }
    }
}

void MoleculeJsonLoader::_readSGroupKeys(const rapidjson::Value& entry, SGroup& group, BaseMolecule& mol)
{
    switch (group.type)
    {
    case SGroup::SG_TYPE_DAT: {
        DataSGroup& data = static_cast<DataSGroup&>(group);
        setText(data.field_name, getString(entry, "fieldName"));
        setText(data.field_data, getString(entry, "fieldData"));
        // "fieldType" carries the field's description (FIELDINFO of the Molfile).
        setText(data.field_info, getString(entry, "fieldType"));
        setText(data.query_type, getString(entry, "queryType"));
        setText(data.query_op, getString(entry, "queryOp"));
        const Value* x = find(entry, "x");
        const Value* y = find(entry, "y");
        const Value* display = find(entry, "display");
        const bool displayUnits = display != nullptr && asBool(*display, "display");
        // The position is set when either coordinate is present or display is true, and a missing
        // coordinate counts as 0: x of 1.5 alone gives (1.5, 0). With display false and no
        // coordinates it stays unset.
        if (x != nullptr || y != nullptr || displayUnits)
            data.display_pos.set(Vec2f(x ? asFloat(*x, "x") : 0.f, y ? asFloat(*y, "y") : 0.f));
        data.detached = getBool(entry, "dataDetached", true);
        if (const Value* placement = find(entry, "placement"))
            data.relative = asBool(*placement, "placement");
        if (display != nullptr)
            data.display_units = displayUnits;
        if (const Value* tag = find(entry, "tag"))
        {
            const std::string text = asString(*tag, "tag");
            // The tag is one character, so only the first one of the text is used, and an empty
            // text leaves the tag unset.
            if (!text.empty())
                data.tag.set(text[0]);
        }
        if (const Value* chars = find(entry, "displayedChars"))
            data.displayed_chars.set(asInt(*chars, "displayedChars"));
        break;
    }
    case SGroup::SG_TYPE_SUP: {
        Superatom& sa = static_cast<Superatom&>(group);
        setText(sa.label, getString(entry, "name"));
        // The option is the inverse of the key: expanded true gives 0 and false gives 1. Without
        // the key it stays unset.
        if (const Value* expanded = find(entry, "expanded"))
            sa.display_option.set(asBool(*expanded, "expanded") ? 0 : 1);
        if (const Value* cls = find(entry, "class"))
            setText(sa.class_name, asString(*cls, "class"));
        if (const Value* points = find(entry, "attachmentPoints"))
        {
            const Value& list = asArray(*points, "attachmentPoints");
            for (rapidjson::SizeType k = 0; k < list.Size(); k++)
            {
                const Value& p = requireObject(list[k], "an attachment point");
                const Value* atom = find(p, "attachmentAtom");
                if (atom == nullptr)
                    throw Error("Attachment atom in a superatom is mandatory. Check input dov-file");
                const int attachment = checkedIndex(*atom, "attachmentAtom", mol.vertexEnd(), "attachment atom");
                // -1 stands for no leaving atom. The file may leave the key out or write -1
                // itself, which is why this check accepts -1 where checkedIndex would throw.
                int leaving = -1;
                if (const Value* l = find(p, "leavingAtom"))
                {
                    leaving = asInt(*l, "leavingAtom");
                    if (leaving < -1 || leaving >= mol.vertexEnd())
                        throw Error("leaving atom %d is out of range", leaving);
                }
                // The slot is added only after both atom indices have passed their checks, so a
                // bad entry does not leave a half-filled attachment point behind.
                const int slot = sa.attachment_points.add();
                Superatom::_AttachmentPoint& ap = sa.attachment_points.at(slot);
                ap.atom = attachment;
                ap.leaving_atom = leaving;
                setText(ap.id, getString(p, "attachmentId"));
            }
        }
        break;
    }
    case SGroup::SG_TYPE_SRU: {
        RepeatingUnit& sru = static_cast<RepeatingUnit&>(group);
        setText(sru.label, getString(entry, "subscript"));
        if (const Value* c = find(entry, "connectivity"))
        {
            const int value = connectivityCode(asString(*c, "connectivity"));
            if (value != 0)
                sru.connectivity.set(value);
        }
        break;
    }
    case SGroup::SG_TYPE_MUL:
        if (const Value* mul = find(entry, "mul"))
            static_cast<MultipleGroup&>(group).multiplier.set(asInt(*mul, "mul"));
        break;
    case SGroup::SG_TYPE_COP: {
        CopolymerGroup& cop = static_cast<CopolymerGroup&>(group);
        if (const Value* subtype = find(entry, "subtype"))
        {
            const std::string text = asString(*subtype, "subtype");
            // An unknown subtype gives 0 and leaves the field unset, as with connectivity.
            const int value = text == "ALT" ? 1 : text == "RAN" ? 2 : text == "BLO" ? 3 : 0;
            if (value != 0)
                cop.subtype.set(value);
        }
        if (const Value* c = find(entry, "connectivity"))
        {
            const int value = connectivityCode(asString(*c, "connectivity"));
            if (value != 0)
                cop.connectivity.set(value);
        }
        break;
    }
    default:
        break;
    }
}

// A multiple group lists one copy of its unit; the molecule gets multiplier copies chained
// between the two atoms outside the unit.
void MoleculeJsonLoader::_handleSGroup(int groupIndex, BaseMolecule& mol)
{
    SGroup& group = mol.sgroups.getSGroup(groupIndex);
    if (group.type != SGroup::SG_TYPE_MUL)
        return;
    MultipleGroup& multiple = static_cast<MultipleGroup&>(group);
    // Without a multiplier, or with one of 1 or less, the listed atoms are already the whole group
    // and nothing is added.
    if (!multiple.multiplier.hasValue() || multiple.multiplier.get() <= 1)
        return;
    const int multiplier = multiple.multiplier.get();
    // The listed copy exists already, so only multiplier - 1 copies count: 10 atoms with a
    // multiplier of 5 add 40 atoms. The product is taken as long long so that it cannot overflow
    // int before the comparison.
    if (multiplier > MAX_MULTIPLIER ||
        static_cast<long long>(group.atoms.size()) * (multiplier - 1) > MAX_EXPANDED_ATOMS)
        throw Error("multiplier %d of a multiple group is too large", multiplier);

    const std::set<int> inside(group.atoms.ptr(), group.atoms.ptr() + group.atoms.size());
    int xbond[2] = {-1, -1};
    int inner[2] = {-1, -1};
    int found = 0;
    // Finds the first two bonds, in edge order, with exactly one end in the unit. inner[] records
    // the end inside. The search stops at two, and any further crossing bond stays on the listed
    // copy.
    for (int b = mol.edgeBegin(); b != mol.edgeEnd() && found < 2; b = mol.edgeNext(b))
    {
        const Edge& e = mol.getEdge(b);
        const bool begInside = inside.count(e.beg) > 0;
        if (begInside == (inside.count(e.end) > 0))
            continue;
        xbond[found] = b;
        inner[found] = begInside ? e.beg : e.end;
        found++;
    }

    std::unique_ptr<BaseMolecule> unit = mol.neu();
    Array<int> toUnit;
    // The unit is copied once, before the loop changes the molecule, so each pass merges the same
    // single copy. toUnit translates an atom of mol to its index in the unit.
    unit->makeSubmolecule(mol, group.atoms, &toUnit);
    for (int i = unit->sgroups.begin(); i != unit->sgroups.end();)
    {
        // The next index is taken before the removal, since i is no longer a valid position
        // afterwards. Repeating and multiple groups are dropped from the unit so that the merges
        // do not bring in another one with each copy.
        const int next = unit->sgroups.next(i);
        const int t = unit->sgroups.getSGroup(i).type;
        if (t == SGroup::SG_TYPE_SRU || t == SGroup::SG_TYPE_MUL)
            unit->removeSGroup(i);
        i = next;
    }
    // The orders are read now because the first pass of the loop removes the second crossing bond.
    // An order of 0 is a placeholder for a bond that was not found, and is not used then.
    const int order1 = xbond[0] >= 0 ? mol.getBondOrder(xbond[0]) : 0;
    const int order2 = xbond[1] >= 0 ? mol.getBondOrder(xbond[1]) : 0;
    const int firstInner1 = inner[0];
    const int firstInner2 = inner[1];
    int current2 = xbond[1];
    int currentInner2 = inner[1];

    // Adds to the loader's own _qmol or _pmol, not to the mol parameter, so mol must be the
    // molecule being loaded. A query molecule takes a bond condition in place of a plain order.
    auto addBond = [&](int a, int b, int order) {
        if (_qmol != nullptr)
            return _qmol->addBond(a, b, std::make_unique<QueryMolecule::Bond>(QueryMolecule::OP_BOND_ORDER, order));
        return _pmol->addBond(a, b, order);
    };

    CancellationPoll poll(1);
    for (int copy = 1; copy < multiplier; copy++)
    {
        if (poll.cancelled())
            throw Error("loading has been cancelled: %s", poll.message());
        Array<int> toCopy;
        mol.mergeWithMolecule(*unit, &toCopy);
        SGroup& g = mol.sgroups.getSGroup(groupIndex);
        for (int a = 0; a < unit->vertexEnd(); a++)
        {
            if (unit->hasVertex(a))
                g.atoms.push(toCopy[a]);
        }
        // Links the new copy into the chain. For L-A-B-R with unit A-B and multiplier 3, the first
        // pass replaces B-R by B-A' and B'-R, and the second replaces B'-R by B'-A'' and B''-R,
        // giving L-A-B-A'-B'-A''-B''-R. With fewer than two crossing bonds the copies stay
        // unconnected.
        if (current2 >= 0 && toUnit[firstInner2] >= 0)
        {
            const Edge& e = mol.getEdge(current2);
            // The outer atom must be read before removeBond, because e refers to the bond that is
            // about to go.
            const int outer = e.beg == currentInner2 ? e.end : e.beg;
            mol.removeBond(current2);
            addBond(currentInner2, toCopy[toUnit[firstInner1]], order1);
            const int image2 = toCopy[toUnit[firstInner2]];
            current2 = addBond(image2, outer, order2);
            currentInner2 = image2;
        }
    }
}
