/*
 * Turns a molecule into a tinyxml2 document tree and prints that tree to the output in one piece.
 * The public entry first replaces a molecule that has template groups by an expanded copy, then
 * the tree is filled in a fixed order: atoms, bonds, S-groups, and after the molecule its R-group
 * definitions, whose fragments pass through the same molecule writer. The methods share the
 * document through a member pointer that is set only while a tree is being built. Atoms are named
 * by their vertex index throughout, so bonds, parities and S-groups can refer to them without a
 * lookup table. Errors and cancellation leave as exceptions before the printing step.
 */
#include "formats/cml_saver.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "base/cancellation_poll.h"
#include "base/output.h"
#include "base/string_output.h"
#include "formats/either_double_bond.h"
#include "molecule/dov_text_helpers.h"
#include "molecule/element.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"

using namespace velmor;
using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

namespace
{
    // The one place where an atom's name is formed: vertex 12 becomes "a12" wherever it is
    // referred to. The letter is needed because an XML identifier may not begin with a digit. Gaps
    // in the vertex numbering simply show up as gaps in the names.
    std::string atomId(int atom)
    {
        return "a" + std::to_string(atom);
    }

    // Joins the names with single spaces, as XML lists are written: atoms 0, 4 and 7 give "a0 a4
    // a7". An empty array gives an empty string, so callers test the size first to avoid an empty
    // attribute.
    std::string idList(const Array<int>& atoms)
    {
        std::string out;
        for (int i = 0; i < atoms.size(); i++)
        {
            if (i > 0)
                out += ' ';
            out += atomId(atoms[i]);
        }
        return out;
    }

    // Single-precision values as "%.6g": the library's own float text differs.
    void setFloat(XMLElement& element, const char* name, float value)
    {
        // "inf" and "nan" would be written, but no reader takes them back.
        if (!std::isfinite(value))
            throw CmlSaver::Error("coordinate %s is not a finite number", name);
        // Six significant digits keep the text short: 1.234567 becomes "1.23457", and the longest
        // form, with sign, point and exponent, is about a dozen characters, well within the
        // buffer.
        char text[32];
        std::snprintf(text, sizeof(text), "%.6g", static_cast<double>(value));
        element.SetAttribute(name, text);
    }

    // Components below the smallest normal float would print as denormal noise.
    float flushTiny(float& value)
    {
        // The comparison is false for NaN, so such a value passes through unchanged and is then
        // rejected by setFloat. The result is also stored through the reference, not just
        // returned.
        if (std::fabs(value) < FLT_MIN)
            value = 0;
        return value;
    }

    // Collects the attachment orders of one atom as bits, order 1 in bit 0 and order 2 in bit 1.
    // An atom that is a member of both gets 1 | 2 = 3, and an atom that is in none gets 0. It
    // scans the members of every order on each call, so its cost grows with the number of
    // attachment points.
    int attachmentMask(Molecule& mol, int atom)
    {
        int mask = 0;
        for (int order = 1; order <= mol.attachmentPointCount(); order++)
        {
            for (int n = 0;; n++)
            {
                // One order can have several member atoms; -1 marks the end of its list and is the
                // only way out of this loop.
                const int member = mol.getAttachmentPoint(order, n);
                if (member == -1)
                    break;
                if (member == atom)
                    mask |= 1 << (order - 1);
            }
        }
        return mask;
    }

    // Per-atom and per-bond reaction data may be shorter than the molecule's index range, or
    // empty. An index outside the array reads as 0, which the callers treat as "nothing to write".
    int valueAt(Array<int>& values, int index)
    {
        return index >= 0 && index < values.size() ? values[index] : 0;
    }
}

CmlSaver::CmlSaver(Output& output) : _output(output)
{
}

const char* CmlSaver::sgroupRole(int type)
{
    // The position in this table is the S-group type code, so entries may be neither reordered nor
    // removed, and a new name belongs at the index of its code.
    static const char* const roles[] = {"GenericSgroup",    "DataSgroup",       "SuperatomSgroup",
                                        "SruSgroup",        "MultipleSgroup",   "MonomerSgroup",
                                        "MerSgroup",        "CopolymerSgroup",  "CrosslinkSgroup",
                                        "ModificationSgroup", "GraftSgroup",    "ComponentSgroup",
                                        "MixtureSgroup",    "FormulationSgroup", "AnyPolymerSgroup"};
    // The bound follows the table's own length. A null result tells _writeSGroup to leave out the
    // role and everything that depends on the type.
    if (type < 0 || type >= static_cast<int>(sizeof(roles) / sizeof(roles[0])))
        return nullptr;
    return roles[type];
}

void CmlSaver::saveMolecule(Molecule& mol)
{
    std::string unresolved;
    // Checked before the expansion below, which takes its atoms from the templates; the list of
    // unresolved ones becomes the error text.
    if (BaseMolecule::getUnresolvedTemplatesList(mol, unresolved))
        throw Error("%s cannot be written in CML format.", unresolved.c_str());
    // CML has no template atoms: a copy with every monomer turned into a superatom holding
    // its template's atoms is written instead.
    if (mol.tgroups.getTGroupCount() > 0)
    {
        // The expansion rewrites the structure, so it is done on a copy and the caller's molecule
        // keeps its monomers. The copy has to live until _saveMolecule returns, since the writer
        // reads from it directly.
        std::unique_ptr<BaseMolecule> copy = mol.neu();
        copy->clone(mol, nullptr, nullptr);
        copy->transformTemplatesToSuperatoms();
        _saveMolecule(copy->asMolecule());
        return;
    }
    _saveMolecule(mol);
}

void CmlSaver::_saveMolecule(Molecule& mol)
{
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    // The document is local to this call, so the member must be cleared on both ways out, or it
    // would point to a destroyed object after an exception.
    _doc = &doc;
    try
    {
        XMLNode* parent = &doc;
        if (!no_header)
        {
            doc.InsertEndChild(doc.NewDeclaration());
            // With a header everything hangs under the "cml" root; without one the parent stays
            // the document itself, and the molecule and its R-groups become siblings at the top
            // level.
            parent = doc.InsertEndChild(doc.NewElement("cml"));
        }
        _writeMolecule(*parent, mol);
        _writeRGroups(*parent, mol);
    }
    catch (...)
    {
        _doc = nullptr;
        throw;
    }
    _doc = nullptr;

    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    // The only write to the output. Since the tree is complete by now, an error raised while
    // building it cannot leave half a molecule behind, which matters when a reaction is being
    // written around it.
    _output.writeString(printer.CStr());
}

void CmlSaver::_writeMolecule(XMLNode& parent, Molecule& mol)
{
    // Created through the document because the parent may be the document node, and
    // InsertNewChildElement exists only on elements. It is linked in right away; attributes and
    // children added later still end up in the tree.
    XMLElement* molecule = _doc->NewElement("molecule");
    parent.InsertEndChild(molecule);

    if (mol.name.size() > 0)
    {
        const std::string title = charArrayText(mol.name);
        if (title.find('"') != std::string::npos)
            throw Error("can not save molecule with '\"' in title");
        molecule->SetAttribute("title", title.c_str());
    }

    // Empty collections get no element, so a molecule without atoms is written as a bare
    // "molecule" element.
    if (mol.vertexCount() > 0)
        _writeAtoms(*molecule, mol);
    if (mol.edgeCount() > 0)
        _writeBonds(*molecule, mol);
    if (mol.countSGroups() > 0)
        _writeSGroups(*molecule, mol);
}

void CmlSaver::_writeAtoms(XMLElement& molecule, Molecule& mol)
{
    // Decided once for the whole molecule, so the atoms all use the same set of coordinate
    // attributes: x3, y3, z3 when there is depth, x2, y2 when the drawing is flat, or none.
    const bool coord = BaseMolecule::hasCoord(mol);
    const bool zcoord = BaseMolecule::hasZCoord(mol);
    XMLElement* atoms = molecule.InsertNewChildElement("atomArray");

    // A structure of hundreds of thousands of atoms takes seconds to write.
    CancellationPoll cancellation;
    for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
    {
        // The exception unwinds through _saveMolecule, which drops the partial tree.
        if (cancellation.cancelled())
            throw Error("writing has been cancelled: %s", cancellation.message());
        XMLElement* atom = atoms->InsertNewChildElement("atom");
        atom->SetAttribute("id", atomId(i).c_str());

        const bool rsite = mol.isRSite(i);
        const bool pseudo = mol.isPseudoAtom(i);
        // R-sites and pseudo atoms are tested before the atomic number, so that only ordinary
        // atoms need a positive one. An atom that fits none of the three cases stops the whole
        // export.
        if (rsite)
            atom->SetAttribute("elementType", "R");
        else if (pseudo)
            atom->SetAttribute("elementType", mol.getPseudoAtom(i));
        else if (mol.getAtomNumber(i) > 0)
            atom->SetAttribute("elementType", Element::toString(mol.getAtomNumber(i)));
        else
            throw Error("internal error: atom element was not set");

        const int isotope = mol.getAtomIsotope(i);
        if (isotope > 0)
        {
            atom->SetAttribute("isotope", isotope);
            atom->SetAttribute("isotopeNumber", isotope);
        }
        const int charge = mol.getAtomCharge(i);
        if (charge != 0)
            atom->SetAttribute("formalCharge", charge);

        if (!rsite && !pseudo)
        {
            const int radical = mol.getAtomRadical_NoThrow(i, 0);
            if (radical > 0)
            {
                atom->SetAttribute("spinMultiplicity", radical);
                // Indexed by the same number that goes into spinMultiplicity: 1 gives "divalent1",
                // 2 "monovalent" and 3 "divalent3". Entry 0 only fills the place, as zero never
                // gets here, and a value above 3 is written as a multiplicity without a name.
                static const char* const names[] = {"", "divalent1", "monovalent", "divalent3"};
                if (radical <= 3)
                    atom->SetAttribute("radical", names[radical]);
            }
            const int valence = mol.getExplicitValence(i);
            if (valence > 0)
                atom->SetAttribute("mrvValence", valence);
            try
            {
                if (Molecule::shouldWriteHCount(mol, i))
                {
                    const int hydrogens = mol.getAtomTotalH(i);
                    if (hydrogens >= 0)
                        atom->SetAttribute("hydrogenCount", hydrogens);
                }
            }
            catch (Exception&)
            {
                // An atom whose hydrogens cannot be worked out is written without a count.
            }
            if (mol.isAlias(i))
                atom->SetAttribute("mrvAlias", mol.getAlias(i));
        }
        if (rsite)
        {
            Array<int> allowed;
            mol.getAllowedRGroups(i, allowed);
            // The attribute holds a single group number, so it is written only when the choice is
            // unique: {2} gives rgroupRef "2", while an empty set or {1, 2} leaves just the
            // element type "R".
            if (allowed.size() == 1)
                atom->SetAttribute("rgroupRef", allowed[0]);
        }

        const int mask = attachmentMask(mol, i);
        // Mask 3 means the atom carries both the first and the second attachment point and has its
        // own word; with only one of these the mask equals the order, 1 or 2.
        if (mask == 3)
            atom->SetAttribute("attachmentPoint", "both");
        else if (mask > 0)
            atom->SetAttribute("attachmentPoint", mask);

        if (coord)
        {
            Vec3f& xyz = mol.getAtomXyz(i);
            if (zcoord)
            {
                // Flushing has to come before formatting, as setFloat prints whatever it is given.
                setFloat(*atom, "x3", flushTiny(xyz.x));
                setFloat(*atom, "y3", flushTiny(xyz.y));
                setFloat(*atom, "z3", flushTiny(xyz.z));
            }
            else
            {
                setFloat(*atom, "x2", flushTiny(xyz.x));
                setFloat(*atom, "y2", flushTiny(xyz.y));
            }
        }

        const int map = valueAt(mol.getAAMArray(), i);
        // Zero stands for an unmapped atom here, so only positive numbers are written.
        if (map > 0)
            atom->SetAttribute("mrvMap", map);
        const int inversion = valueAt(mol.getInversionArray(), i);
        if (inversion == 1)
            atom->SetAttribute("reactionStereo", "Inv");
        else if (inversion == 2)
            atom->SetAttribute("reactionStereo", "Ret");
        if (valueAt(mol.getExactChangeArray(), i) > 0)
            atom->SetAttribute("exactChange", "1");

        // Centres of type ATOM_ANY or below have no configuration to express and get no parity
        // element.
        if (mol.stereocenters.getType(i) > MoleculeStereocenters::ATOM_ANY && mol.stereocenters.isTetrahydral(i))
        {
            // The configuration is carried by the order of the references; a missing
            // fourth neighbour (implicit hydrogen, lone pair) is the centre itself.
            const int* pyramid = mol.stereocenters.getPyramid(i);
            std::string refs;
            for (int k = 0; k < 4; k++)
            {
                if (k > 0)
                    refs += ' ';
                // For centre 4 with the pyramid 3, 5, 7, -1 the references are "a3 a5 a7 a4". The
                // parity text is therefore a constant, and changing the order of the references
                // would change the meaning.
                refs += atomId(pyramid[k] == -1 ? i : pyramid[k]);
            }
            XMLElement* parity = atom->InsertNewChildElement("atomParity");
            parity->SetAttribute("atomRefs4", refs.c_str());
            parity->SetText("1");
        }
    }

    if (mol.attachmentPointCount() > 0)
    {
        // Vertex indices all lie below vertexEnd, so names counted from there cannot clash with
        // real atoms. With vertexEnd 6 and attachment points on atoms 0 and 3, the extra "*" atoms
        // are "a6" and "a7". They exist only in the document; the molecule is not changed.
        int star = mol.vertexEnd();
        for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
        {
            if (attachmentMask(mol, i) <= 0)
                continue;
            XMLElement* atom = atoms->InsertNewChildElement("atom");
            atom->SetAttribute("id", atomId(star++).c_str());
            atom->SetAttribute("elementType", "*");
        }
    }
}

void CmlSaver::_writeBonds(XMLElement& molecule, Molecule& mol)
{
    XMLElement* bonds = molecule.InsertNewChildElement("bondArray");
    Array<int>& reacting = mol.getReactingCenterArray();
    CancellationPoll cancellation;
    for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
    {
        if (cancellation.cancelled())
            throw Error("writing has been cancelled: %s", cancellation.message());
        const Edge& edge = mol.getEdge(b);
        XMLElement* bond = bonds->InsertNewChildElement("bond");
        bond->SetAttribute("atomRefs2", (atomId(edge.beg) + " " + atomId(edge.end)).c_str());

        // Orders past the three plain ones and aromatic (zero-order, dative, hydrogen
        // bonds) are written as their number, which the reader takes back.
        const int order = mol.getBondOrder(b);
        if (order == Molecule::BOND_AROMATIC)
            bond->SetAttribute("order", "A");
        else
            bond->SetAttribute("order", order);

        const int direction = mol.getBondDirection(b);
        const int parity = mol.cisTrans.getParity(b);
        // The three stereo forms exclude each other, and a drawn direction takes precedence over
        // cis-trans parity. The "either" test is reached only when a bond has neither, and a
        // direction other than 0, 1 or 2 writes no stereo at all.
        if (direction == 1 || direction == 2)
        {
            bond->InsertNewChildElement("bondStereo")->SetText(direction == 1 ? "W" : "H");
        }
        else if (direction == 0 && parity != 0)
        {
            const int* subst = mol.cisTrans.getSubstituents(b);
            // The four references run along the double bond: a substituent, the two bond atoms, a
            // substituent of the other end. The letter C or T is relative to exactly these two
            // substituents, so they must match the ones the parity was computed for.
            const std::string refs =
                atomId(subst[0]) + " " + atomId(edge.beg) + " " + atomId(edge.end) + " " + atomId(subst[2]);
            XMLElement* stereo = bond->InsertNewChildElement("bondStereo");
            stereo->SetAttribute("atomRefs4", refs.c_str());
            stereo->SetText(parity == MoleculeCisTrans::CIS ? "C" : "T");
        }
        else if (direction == 0 && EitherDoubleBond::test(mol, b))
        {
            XMLElement* stereo = bond->InsertNewChildElement("bondStereo");
            stereo->SetAttribute("convention", "MDL");
            stereo->SetAttribute("conventionValue", "3");
        }

        const int centre = valueAt(reacting, b);
        // Negative values are written too; only zero counts as unset.
        if (centre != 0)
            bond->SetAttribute("mrvReactingCenter", centre);
    }
}

void CmlSaver::_writeSGroups(XMLElement& molecule, Molecule& mol)
{
    const std::vector<SGroupInfo> records = mol.sgroups.getOrderedSGroups();
    const int count = static_cast<int>(records.size());
    // Slot 0 collects the top-level groups and slot n the children of the group numbered n, hence
    // one slot more than there are records. Parent numbers are 1-based while the stored entries
    // are 0-based record indices.
    std::vector<std::vector<int>> children(static_cast<size_t>(count) + 1);
    for (int i = 0; i < count; i++)
    {
        const int parent = records[i].parent_number;
        // A parent number outside the list would index past the slots, so it is refused before it
        // is used.
        if (parent != 0 && (parent < 1 || parent > count))
            throw Error("internal error: unresolved SGroup parent index: %d", parent);
        children[static_cast<size_t>(parent)].push_back(i);
    }

    // Depth first without recursion: a long chain of nested groups is only data.
    struct Pending
    {
        XMLElement* parent;
        int record;
    };
    std::vector<Pending> stack;
    const std::vector<int>& top = children[0];
    // Pushed in reverse because the stack hands back the last entry first. With groups 1 and 3 at
    // the top and 2 inside 1, the order of writing is sg1, sg2 within it, then sg3.
    for (auto it = top.rbegin(); it != top.rend(); ++it)
        stack.push_back({&molecule, *it});
    while (!stack.empty())
    {
        const Pending next = stack.back();
        stack.pop_back();
        const SGroupInfo& record = records[static_cast<size_t>(next.record)];
        XMLElement* element = _writeSGroup(*next.parent, record);
        // Looked up by the group's number, not its record index, so the numbers must lie between 1
        // and the record count. The new element becomes the parent of these children, which is how
        // nesting in the document follows nesting of the groups.
        const std::vector<int>& own = children[static_cast<size_t>(record.number)];
        for (auto it = own.rbegin(); it != own.rend(); ++it)
            stack.push_back({element, *it});
    }
}

// Writes the parts common to all groups first (id, atoms, brackets), then the role and the
// attributes of the particular type. The returned element is where _writeSGroups puts nested
// groups, so it is returned even for a type without a role.
XMLElement* CmlSaver::_writeSGroup(XMLElement& parent, const SGroupInfo& record)
{
    SGroup& group = record.sgroup;
    XMLElement* element = parent.InsertNewChildElement("molecule");
    element->SetAttribute("id", ("sg" + std::to_string(record.number)).c_str());
    if (group.atoms.size() > 0)
        element->SetAttribute("atomRefs", idList(group.atoms).c_str());

    if (group.brackets.size() > 0)
    {
        XMLElement* bracket = element->InsertNewChildElement("MBracket");
        const bool round = group.bracket_style.hasValue() && group.bracket_style.get() != 0;
        bracket->SetAttribute("type", round ? "ROUND" : "SQUARE");
        // Each bracket is a segment of two end points, and all of them share one MBracket element:
        // two brackets give four MPoint children, where consecutive pairs belong together.
        for (int k = 0; k < group.brackets.size(); k++)
        {
            for (int p = 0; p < 2; p++)
            {
                XMLElement* point = bracket->InsertNewChildElement("MPoint");
                setFloat(*point, "x", group.brackets[k][p].x);
                setFloat(*point, "y", group.brackets[k][p].y);
            }
        }
    }

    const char* role = sgroupRole(group.type);
    if (role == nullptr)
        return element;
    element->SetAttribute("role", role);

    // The casts below are unchecked and rely on the type code matching the object's real class.
    switch (group.type)
    {
    case SGroup::SG_TYPE_DAT: {
        DataSGroup& data = static_cast<DataSGroup&>(group);
        const std::string fieldName = charArrayText(data.field_name);
        const std::string fieldType = charArrayText(data.field_type);
        const std::string queryType = charArrayText(data.query_type);
        const std::string queryOp = charArrayText(data.query_op);
        const std::string fieldData = charArrayText(data.field_data);
        if (!fieldName.empty())
            element->SetAttribute("fieldName", fieldName.c_str());
        if (!fieldType.empty())
            element->SetAttribute("fieldType", fieldType.c_str());
        if (!queryType.empty())
            element->SetAttribute("queryType", queryType.c_str());
        if (!queryOp.empty())
            element->SetAttribute("queryOp", queryOp.c_str());
        if (data.display_pos.hasValue())
        {
            setFloat(*element, "x", data.display_pos.get().x);
            setFloat(*element, "y", data.display_pos.get().y);
        }
        if (!data.detached)
            element->SetAttribute("dataDetached", "false");
        if (data.relative)
            element->SetAttribute("placement", "Relative");
        if (data.display_units)
            element->SetAttribute("unitsDisplayed", "Unit displayed");
        // An unset, zero or blank tag means no tag. Otherwise the single character is wrapped in a
        // string, because SetAttribute needs terminated text.
        if (data.tag.hasValue() && data.tag.get() != 0 && data.tag.get() != ' ')
            element->SetAttribute("tag", std::string(1, data.tag.get()).c_str());
        if (data.displayed_chars.hasValue() && data.displayed_chars.get() > 0)
            element->SetAttribute("displayedChars", data.displayed_chars.get());
        if (!fieldData.empty())
            element->SetAttribute("fieldData", fieldData.c_str());
        break;
    }
    case SGroup::SG_TYPE_SUP: {
        const std::string title = charArrayText(group.label);
        if (!title.empty())
            element->SetAttribute("title", title.c_str());
        break;
    }
    case SGroup::SG_TYPE_SRU:
    case SGroup::SG_TYPE_COP: {
        const std::string title = charArrayText(group.label);
        if (!title.empty())
            element->SetAttribute("title", title.c_str());
        const Nullable<int>& connectivity = group.type == SGroup::SG_TYPE_SRU
                                                ? static_cast<RepeatingUnit&>(group).connectivity
                                                : static_cast<CopolymerGroup&>(group).connectivity;
        // An unset connectivity is written as head-to-tail. Any value other than the two named
        // ones leaves the attribute out.
        if (!connectivity.hasValue() || connectivity.get() == RepeatingUnit::HEAD_TO_TAIL)
            element->SetAttribute("connect", "ht");
        else if (connectivity.get() == RepeatingUnit::HEAD_TO_HEAD)
            element->SetAttribute("connect", "hh");
        break;
    }
    case SGroup::SG_TYPE_MUL: {
        MultipleGroup& multiple = static_cast<MultipleGroup&>(group);
        // For a multiple group the title is the repeat count, not a label: a multiplier of 3 gives
        // title "3".
        if (multiple.multiplier.hasValue() && multiple.multiplier.get() > 0)
            element->SetAttribute("title", multiple.multiplier.get());
        if (multiple.parent_atoms.size() > 0)
            element->SetAttribute("patoms", idList(multiple.parent_atoms).c_str());
        break;
    }
    default: {
        const std::string title = charArrayText(group.label);
        if (!title.empty())
            element->SetAttribute("title", title.c_str());
        break;
    }
    }
    return element;
}

void CmlSaver::_writeRGroups(XMLNode& parent, Molecule& mol)
{
    MoleculeRGroups& rgroups = mol.rgroups;
    // R-group numbers start at 1. Groups without fragments are skipped, so the written elements
    // can have gaps, and rgroupID rather than position identifies them.
    for (int i = 1; i <= rgroups.getRGroupCount(); i++)
    {
        RGroup& rgroup = rgroups.getRGroup(i);
        if (rgroup.fragments.size() == 0)
            continue;
        XMLElement* element = _doc->NewElement("Rgroup");
        parent.InsertEndChild(element);
        element->SetAttribute("rgroupID", i);
        if (rgroup.if_then > 0)
            element->SetAttribute("thenR", rgroup.if_then);
        if (rgroup.rest_h > 0)
            element->SetAttribute("restH", rgroup.rest_h);
        // The occurrence text is produced by the R-group itself into a temporary string, so that
        // an empty result can be left out.
        std::string occurrence;
        StringOutput out(occurrence);
        rgroup.writeOccurrence(out);
        if (!occurrence.empty())
            element->SetAttribute("rlogicRange", occurrence.c_str());
        for (int f = rgroup.fragments.begin(); f != rgroup.fragments.end(); f = rgroup.fragments.next(f))
            _writeMolecule(*element, rgroup.fragments.at(f).asMolecule());
    }
}
