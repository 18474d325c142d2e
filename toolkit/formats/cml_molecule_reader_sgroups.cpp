// S-groups of the CML molecule reader: the "molecule" elements with a "role" inside a
// molecule element, nested ones included.
#include <cstring>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "base/buffer_scanner.h"
#include "formats/cml_loader.h"
#include "formats/cml_molecule_reader.h"
#include "formats/cml_saver.h"
#include "molecule/base_molecule.h"
#include "molecule/sgroup.h"

using namespace velmor;
using tinyxml2::XMLElement;
using Error = CmlLoader::Error;

namespace
{
    // Accepts null text and returns false, so an attribute can be passed straight in without
    // checking that it exists.
    bool startsWith(const char* text, const char* prefix)
    {
        return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
    }

    // Prefixes again, not whole words: "no" also accepts "none".
    bool startsWithAny(const char* text, std::initializer_list<const char*> prefixes)
    {
        for (const char* prefix : prefixes)
            if (startsWith(text, prefix))
                return true;
        return false;
    }

    // Expects text that is not null; both callers test the attribute first.
    int readInt(const char* text)
    {
        BufferScanner scanner(text);
        return scanner.readInt1();
    }

    // A missing coordinate counts as 0 and is no error.
    float readFloat(const char* text)
    {
        return text == nullptr ? 0 : CmlMoleculeReader::parseCoordinate(text);
    }

    // The role names by prefix, in the order the roles are tested; the writer's own names
    // for the polymer types follow the five classic ones.
    int typeOfRole(const char* role)
    {
        // The first matching name wins, so this order decides when one role name begins another.
        // The second loop relies on the type constants from MON to ANY being consecutive; -1 tells
        // the caller that no name fits.
        static const int classic[] = {SGroup::SG_TYPE_DAT, SGroup::SG_TYPE_GEN, SGroup::SG_TYPE_SRU,
                                      SGroup::SG_TYPE_MUL, SGroup::SG_TYPE_SUP};
        for (int type : classic)
            if (startsWith(role, CmlSaver::sgroupRole(type)))
                return type;
        for (int type = SGroup::SG_TYPE_MON; type <= SGroup::SG_TYPE_ANY; type++)
            if (startsWith(role, CmlSaver::sgroupRole(type)))
                return type;
        return -1;
    }

    // Text other than "ht" or "hh" gives a value that is not set, which then replaces the group's
    // connectivity.
    Nullable<int> connectivityOf(const char* text)
    {
        Nullable<int> connectivity;
        if (startsWith(text, "ht"))
            connectivity.set(RepeatingUnit::HEAD_TO_TAIL);
        else if (startsWith(text, "hh"))
            connectivity.set(RepeatingUnit::HEAD_TO_HEAD);
        return connectivity;
    }
}

// Adds one S-group and then calls itself for the nested ones, depth first. A parent below 0 means
// a group at the top level. A missing role is an error, but an unknown one skips the element
// together with whatever is nested in it.
void CmlMoleculeReader::_loadSGroupElement(const XMLElement& element, int parent, int depth)
{
    // Checked before anything is added, so the nesting in the input cannot drive the recursion
    // deeper than the limit. A depth equal to the limit is still accepted.
    if (depth > CmlLoader::MAX_SGROUP_DEPTH)
        throw Error("S-groups are nested more than %d levels deep", CmlLoader::MAX_SGROUP_DEPTH);
    const char* role = element.Attribute("role");
    if (role == nullptr)
        throw Error("Sgroup without type");
    const int type = typeOfRole(role);
    if (type < 0)
        return;

    // The casts to the group classes below rely on addSGroup creating the class that belongs to
    // this type.
    const int index = _bmol.sgroups.addSGroup(type);
    SGroup& group = _bmol.sgroups.getSGroup(index);
    if (parent >= 0)
        group.parent_index.set(parent);

    // Looks up the ids while walking the text and appends the atom indices in the order written;
    // an id given twice is pushed twice. A missing attribute leaves the array as it is.
    const auto readAtoms = [this](const char* text, Array<int>& out) {
        if (text == nullptr)
            return;
        // A word ends at white space; a leading blank gives an empty first word, no atom.
        const char* p = text;
        while (*p != 0)
        {
            const char* start = p;
            while (*p != 0 && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
                p++;
            const int atom = _atomIndexById(std::string(start, static_cast<size_t>(p - start)));
            // A star atom was dropped: there is nothing to put in the group.
            if (atom >= 0)
                out.push(atom);
            while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
                p++;
        }
    };
    readAtoms(element.Attribute("atomRefs"), group.atoms);
    // A multiple group has a second atom list, which is a field of MultipleGroup and so needs the
    // cast.
    if (type == SGroup::SG_TYPE_MUL)
        readAtoms(element.Attribute("patoms"), static_cast<MultipleGroup&>(group).parent_atoms);

    // The first MBracket is read and later ones are not. A style other than SQUARE (0) or ROUND
    // (1) leaves bracket_style unset.
    if (const XMLElement* bracket = element.FirstChildElement("MBracket"))
    {
        const char* style = bracket->Attribute("type");
        if (startsWith(style, "SQUARE"))
            group.bracket_style.set(0);
        else if (startsWith(style, "ROUND"))
            group.bracket_style.set(1);
        // Points are taken in pairs: P1, P2, P3 give the brackets (P1, P2) and (P3, P3). Children
        // that are not points are skipped without flipping the flag, so they cannot break a pair.
        bool second = false;
        for (const XMLElement* point = bracket->FirstChildElement(); point != nullptr;
             point = point->NextSiblingElement())
        {
            if (!startsWith(point->Name(), "MPoint"))
                continue;
            const Vec2f xy(readFloat(point->Attribute("x")), readFloat(point->Attribute("y")));
            if (!second)
            {
                // A reference to the new array entry, so both ends are written in place; it is not
                // used after a later push.
                Vec2f(&ends)[2] = group.brackets.push();
                // An unpaired last point closes its bracket on itself.
                ends[0] = xy;
                ends[1] = xy;
            }
            else
            {
                // The bracket on top is the one the previous point pushed, as nothing else pushes
                // in between.
                group.brackets.top()[1] = xy;
            }
            second = !second;
        }
    }

    switch (type)
    {
    case SGroup::SG_TYPE_DAT: {
        DataSGroup& data = static_cast<DataSGroup&>(group);
        if (const char* text = element.Attribute("fieldName"))
            data.field_name.readString(text, true);
        if (const char* text = element.Attribute("fieldData"))
            data.field_data.readString(text, true);
        if (const char* text = element.Attribute("fieldType"))
            data.field_type.readString(text, true);
        const char* x = element.Attribute("x");
        const char* y = element.Attribute("y");
        // One coordinate is enough to set the position; the other then becomes 0.
        if (x != nullptr || y != nullptr)
            data.display_pos.set(Vec2f(readFloat(x), readFloat(y)));
        // Detached unless the attribute says otherwise: a missing or unknown value keeps true.
        data.detached = true;
        if (startsWithAny(element.Attribute("dataDetached"), {"false", "off", "0", "no"}))
            data.detached = false;
        // The defaults differ here: a missing placement sets relative to false, while a missing
        // unitsDisplayed leaves display_units as the group was created.
        data.relative = startsWith(element.Attribute("placement"), "Relative");
        if (startsWithAny(element.Attribute("unitsDisplayed"), {"Unit displayed", "yes", "on", "1", "true"}))
            data.display_units = true;
        const char* chars = element.Attribute("displayedChars");
        // Set even when the attribute is missing, with 0 as the value.
        data.displayed_chars.set(chars != nullptr ? readInt(chars) : 0);
        // The tag is a single character, so the rest of the text is dropped.
        if (const char* tag = element.Attribute("tag"))
            data.tag.set(tag[0]);
        if (const char* text = element.Attribute("queryOp"))
            data.query_op.readString(text, true);
        if (const char* text = element.Attribute("queryType"))
            data.query_type.readString(text, true);
        break;
    }
    case SGroup::SG_TYPE_SRU: {
        RepeatingUnit& unit = static_cast<RepeatingUnit&>(group);
        if (const char* title = element.Attribute("title"))
            unit.label.readString(title, true);
        // Without the attribute the connectivity from construction stays; with an unknown word it
        // is cleared.
        if (const char* connect = element.Attribute("connect"))
            unit.connectivity = connectivityOf(connect);
        break;
    }
    case SGroup::SG_TYPE_COP: {
        CopolymerGroup& copolymer = static_cast<CopolymerGroup&>(group);
        if (const char* title = element.Attribute("title"))
            copolymer.label.readString(title, true);
        if (const char* connect = element.Attribute("connect"))
            copolymer.connectivity = connectivityOf(connect);
        break;
    }
    case SGroup::SG_TYPE_MUL: {
        // The title holds the repeat count here, not a label: "3" gives a multiplier of 3.
        if (const char* title = element.Attribute("title"))
            static_cast<MultipleGroup&>(group).multiplier.set(readInt(title));
        break;
    }
    case SGroup::SG_TYPE_GEN:
        break;
    default:
        // Superatoms and the polymer types keep their title as the label.
        if (const char* title = element.Attribute("title"))
            group.label.readString(title, true);
        break;
    }

    // Nested groups come last and get this group's index as parent, which is why the group had to
    // be added first. Brackets and other children fail the name test.
    for (const XMLElement* child = element.FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
        if (startsWith(child->Name(), "molecule"))
            _loadSGroupElement(*child, index, depth + 1);
}
