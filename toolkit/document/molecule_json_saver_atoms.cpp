// The atom objects of a molecule node.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "base/vec3f.h"
#include "document/molecule_json_saver.h"
#include "molecule/dov_text_helpers.h"
#include "formats/query_counts.h"
#include "molecule/base_molecule.h"
#include "molecule/element.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

namespace velmor
{
    namespace
    {
        using AtomList = std::vector<std::unique_ptr<QueryMolecule::Atom>>;
        using AtomProperties = std::map<int, std::unique_ptr<QueryMolecule::Atom>>;

        // Looks up one property leaf by its kind. The pointer is borrowed from the map, which
        // keeps ownership, so it must not outlive the map; null means the query sets no such
        // property, and callers test for that.
        const QueryMolecule::Atom* property(const AtomProperties& properties, int kind)
        {
            auto found = properties.find(kind);
            return found == properties.end() ? nullptr : found->second.get();
        }

        // Code 11 of the query-atom classification: the one element or pseudo-atom leaf.
        std::string singleElementLabel(const AtomList& list, const AtomProperties& properties)
        {
            if (list.empty())
                return "";
            const QueryMolecule::Atom& leaf = *list[0];
            if (leaf.type == QueryMolecule::OP_ATOM_PSEUDO)
                return leaf.text.size() > 0 ? leaf.text.ptr() : "";
            // The isotope goes into the label only when the query pins it to one value. A leaf
            // with min 13 and max 13 passes 13 to Element::toString, while a range such as 12 to
            // 13 leaves 0 and gives the label without a mass.
            int isotope = 0;
            const QueryMolecule::Atom* mass = property(properties, QueryMolecule::OP_ATOM_ISOTOPE);
            if (mass != nullptr && mass->min_value == mass->max_value)
                isotope = mass->min_value;
            return Element::toString(leaf.min_value, isotope);
        }
    }

    // Writes bare atom objects one after another, so the caller must have an array open in the
    // writer. Cancellation is polled before each atom, while no atom object is half written.
    void MoleculeJsonSaver::saveAtoms(BaseMolecule& mol, JsonWriter& writer)
    {
        for (int atom = mol.vertexBegin(); atom != mol.vertexEnd(); atom = mol.vertexNext(atom))
        {
            _pollCancellation();
            _saveAtom(mol, atom, writer);
        }
    }

    // Builds a bit mask in which attachment order n, counted from 1, sets bit n - 1. An atom that
    // belongs to orders 1 and 3 gets 1 | 4 = 5. Several atoms can share an order, so k runs
    // through its members until -1 ends them; a match ends only the inner loop, and the remaining
    // orders are still searched. An atom in no order gets no member at all.
    void MoleculeJsonSaver::saveAttachmentPoint(BaseMolecule& mol, int atom, JsonWriter& writer)
    {
        int mask = 0;
        for (int order = 1; order <= mol.attachmentPointCount(); order++)
            for (int k = 0;; k++)
            {
                const int member = mol.getAttachmentPoint(order, k);
                if (member == -1)
                    break;
                if (member == atom)
                {
                    mask |= 1 << (order - 1);
                    break;
                }
            }
        if (mask > 0)
        {
            writer.Key("attachmentPoints");
            writer.Int(mask);
        }
    }

    void MoleculeJsonSaver::saveStereoCenter(BaseMolecule& mol, int atom, JsonWriter& writer)
    {
        const int* pyramid = mol.stereocenters.getPyramid(atom);
        writer.Key("pyramid");
        writer.StartArray();
        // A fourth entry of -1 marks an absent neighbour, and the centre's own index is written in
        // its place. For atom 5 the pyramid 4, 7, 9, -1 becomes [4, 7, 9, 5].
        for (int k = 0; k < 4; k++)
            writer.Int(k == 3 && pyramid[3] == -1 ? atom : pyramid[k]);
        writer.EndArray();
    }

    // Tells whether the attachment order of an R-site follows ascending atom indices, in which
    // case _saveAtom leaves "attachmentOrder" out. Neighbours 3, 5, 8 give true; 3, 8, 5 give
    // false at the second pair. With fewer than two neighbours there is no pair to compare and the
    // answer is true.
    bool MoleculeJsonSaver::_checkAttPointOrder(BaseMolecule& mol, int rsite)
    {
        const Vertex& vertex = mol.getVertex(rsite);
        for (int j = 0; j + 1 < vertex.degree(); j++)
        {
            const int current = mol.getRSiteAttachmentPointByOrder(rsite, j);
            const int next = mol.getRSiteAttachmentPointByOrder(rsite, j + 1);
            // This test has to come before the comparison: -1 means no atom is recorded for that
            // position, and it would otherwise count as smaller than a real index and report a
            // broken order.
            if (current == -1 || next == -1)
                return true;
            if (next < current)
                return false;
        }
        return true;
    }

    // Writes one complete atom object. _query must already be set for the node, because it decides
    // whether mol is read as a query molecule or a plain one. For a query atom, the code and the
    // smarts flag found while choosing the label are handed on to _saveQueryProperties, so both
    // parts of the object describe the atom in the same form.
    void MoleculeJsonSaver::_saveAtom(BaseMolecule& mol, int atom, JsonWriter& writer)
    {
        writer.StartObject();
        saveAttachmentPoint(mol, atom, writer);

        const bool rsite = mol.isRSite(atom);
        const bool pseudo = !rsite && mol.isPseudoAtom(atom);
        const bool templ = mol.isTemplateAtom(atom);
        const int number = mol.getAtomNumber(atom);
        // From here on a null qmol is the test for a plain molecule.
        QueryMolecule* qmol = _query ? &mol.asQueryMolecule() : nullptr;

        int code = 11;
        bool smarts = false;
        AtomList list;
        AtomProperties properties;
        if (rsite)
        {
            writer.Key("type");
            writer.String("rg-label");
            writer.Key("$refs");
            writer.StartArray();
            // An R-site has references instead of a label: allowed groups 1 and 3 give ["rg-1",
            // "rg-3"], and no allowed group gives an empty array.
            Array<int> allowed;
            mol.getAllowedRGroups(atom, allowed);
            for (int k = 0; k < allowed.size(); k++)
                writer.String(("rg-" + std::to_string(allowed[k])).c_str());
            writer.EndArray();
        }
        else
        {
            if (qmol != nullptr)
            {
                // The classification fills list and properties as well as returning the code. A
                // result of -1 means that no simple form fits, and the atom is then written as a
                // SMARTS string.
                code = QueryMolecule::parseQueryAtomSmarts(*qmol, atom, list, properties);
                smarts = code == -1;
                // The simple form has no words for a chirality other than plain clockwise
                // or anticlockwise.
                const QueryMolecule::Atom* chirality = property(properties, QueryMolecule::OP_ATOM_CHIRALITY);
                // With min 0, a max of 2 stays in the simple form, while 258 (2 | 256) has the
                // extra bit and switches to SMARTS. In that case code keeps its classification,
                // such as 11, so smarts and not code tells which form is in use.
                if (chirality != nullptr && (chirality->min_value != 0 || (chirality->max_value & 256) != 0))
                    smarts = true;
            }

            std::string label;
            bool hasLabel = true;
            // The order of these tests matters. Pseudo-atoms and template atoms supply their own
            // names first, then a known element number is enough, even in a query. The
            // classification code is consulted only for query atoms that none of these settle.
            if (pseudo)
                label = mol.getPseudoAtom(atom);
            else if (templ)
                label = mol.getTemplateAtom(atom);
            else if (number > 0)
                label = Element::toString(number, mol.getAtomIsotope(atom));
            else if (qmol != nullptr && !smarts)
            {
                // Codes 9 and 10 are element lists, 10 being the negated one. They carry "type"
                // and "elements" in place of a label, hence hasLabel is cleared. A leaf that is
                // neither an element nor a pseudo-atom cannot be listed, and the save fails with
                // an exception.
                if (code == 9 || code == 10)
                {
                    hasLabel = false;
                    writer.Key("type");
                    writer.String("atom-list");
                    if (code == 10)
                    {
                        writer.Key("notList");
                        writer.Bool(true);
                    }
                    writer.Key("elements");
                    writer.StartArray();
                    for (const auto& leaf : list)
                    {
                        if (leaf->type == QueryMolecule::OP_ATOM_ELEMENT)
                            writer.String(Element::toString(leaf->min_value));
                        else if (leaf->type == QueryMolecule::OP_ATOM_PSEUDO)
                            writer.String(leaf->text.size() > 0 ? leaf->text.ptr() : "");
                        else
                            throw Error("Wrong atom type %d", leaf->type);
                    }
                    writer.EndArray();
                }
                else if (code == 11)
                    label = singleElementLabel(list, properties);
                else if (code == 5 && mol.isAlias(atom) && std::string(mol.getAlias(atom)) == "*")
                    label = "*";
                else
                {
                    Array<char> text;
                    QueryMolecule::getQueryAtomLabel(code, text);
                    label = text.size() > 0 ? text.ptr() : "";
                }
            }
            // This replaces a label chosen above, even that of a known element: a carbon whose
            // chirality forces SMARTS is labelled "A", not "C". The real query is in
            // "customQuery", written by _saveQueryProperties.
            if (smarts)
                label = "A";
            if (hasLabel)
            {
                writer.Key("label");
                writer.String(label);
            }
            if (mol.isAlias(atom))
            {
                writer.Key("alias");
                writer.String(mol.getAlias(atom));
            }
        }

        if (mol.isAtomSelected(atom))
        {
            writer.Key("selected");
            writer.Bool(true);
        }
        const Vec3f& xyz = mol.getAtomXyz(atom);
        writer.Key("location");
        writer.StartArray();
        writeFloat(writer, xyz.x);
        writeFloat(writer, xyz.y);
        writeFloat(writer, xyz.z);
        writer.EndArray();

        const int charge = mol.getAtomCharge(atom);
        if (qmol == nullptr)
        {
            Molecule& plain = mol.asMolecule();
            if (Molecule::shouldWriteHCount(plain, atom))
            {
                const bool metal = number > 0 && Element::isMetal(number);
                // Metals and other atoms differ in how zero is treated. For a metal, a count of 0
                // is written, and the fallback of -1 suppresses the member when no count can be
                // worked out. For other atoms only a count above 0 is written.
                const int count = metal ? plain.getImplicitH_NoThrow(atom, -1)
                                        : saverHydrogenCount(mol, atom, number, charge);
                if (count > 0 || (count == 0 && metal))
                {
                    writer.Key("implicitHCount");
                    writer.Int(count);
                }
            }
        }
        else if (!rsite)
            _saveQueryProperties(mol, atom, smarts, code, writer);

        // The array may be shorter than the atom index, so the size is tested before the element
        // is read; this also holds for the inversion and exact change arrays below. A mapping
        // number of 0 is not written.
        if (atom < mol.aamArray.size() && mol.aamArray[atom] != 0)
        {
            writer.Key("mapping");
            writer.Int(mol.aamArray[atom]);
        }
        // In a plain molecule a charge of 0 is left out. In a query 0 is a condition of its own
        // and is written; there -100 is the value that means nothing to write.
        if (qmol == nullptr ? charge != 0 : charge != -100)
        {
            writer.Key("charge");
            writer.Int(charge);
        }
        const int valence = mol.getExplicitValence(atom);
        if (valence > 0)
        {
            writer.Key("explicitValence");
            writer.Int(valence);
        }
        if (!pseudo && !templ && !rsite)
        {
            const int radical = mol.getAtomRadical_NoThrow(atom, 0);
            if (radical > 0)
            {
                writer.Key("radical");
                writer.Int(radical);
            }
        }
        // Hydrogen isotopes 2 and 3 travel in the label.
        const int isotope = mol.getAtomIsotope(atom);
        if (isotope > 0 && number != 1)
        {
            writer.Key("isotope");
            writer.Int(isotope);
        }
        if (atom < mol.inversionArray.size() && mol.inversionArray[atom] > 0)
        {
            writer.Key("invRet");
            writer.Int(mol.inversionArray[atom]);
        }
        if (atom < mol.exactChangeArray.size() && mol.exactChangeArray[atom] != 0)
        {
            writer.Key("exactChangeFlag");
            writer.Bool(true);
        }

        if (mol.stereocenters.exists(atom))
        {
            const int type = mol.stereocenters.getType(atom);
            // Relies on the enumeration placing the labelled types after ATOM_ANY; ATOM_ANY and
            // anything below it get no label. Group 1 of the AND type gives "&1", group 2 of the
            // OR type gives "or2". A further type above ATOM_ANY needs its own branch here, or
            // saving throws.
            if (type > MoleculeStereocenters::ATOM_ANY)
            {
                std::string text;
                if (type == MoleculeStereocenters::ATOM_AND)
                    text = "&" + std::to_string(mol.stereocenters.getGroup(atom));
                else if (type == MoleculeStereocenters::ATOM_OR)
                    text = "or" + std::to_string(mol.stereocenters.getGroup(atom));
                else if (type == MoleculeStereocenters::ATOM_ABS)
                    text = "abs";
                else
                    throw Error("Unknows enhanced stereo type %d", type);
                writer.Key("stereoLabel");
                writer.String(text);
            }
        }

        const std::string cip = CIPToString(mol.getAtomCIP(atom));
        if (!cip.empty())
        {
            writer.Key("cip");
            writer.String(cip);
        }

        // The order is written only when it can't be recovered by sorting the neighbours.
        // Neighbours 3, 8, 5 give the pairs (3, 0), (8, 1), (5, 2) of atom and id, with ids
        // counted from 0.
        if (rsite && !_checkAttPointOrder(mol, atom))
        {
            writer.Key("attachmentOrder");
            writer.StartArray();
            const int degree = mol.getVertex(atom).degree();
            for (int k = 0; k < degree; k++)
            {
                writer.StartObject();
                writer.Key("attachmentAtom");
                writer.Int(mol.getRSiteAttachmentPointByOrder(atom, k));
                writer.Key("attachmentId");
                writer.Int(k);
                writer.EndObject();
            }
            writer.EndArray();
        }
        writer.EndObject();
    }

    // Adds the query conditions to the atom object that _saveAtom has open. Some go into a nested
    // "queryProperties" object, while ring bonds, substitution, unsaturation and hydrogen counts
    // are members of the atom itself and are examined in both forms.
    void MoleculeJsonSaver::_saveQueryProperties(BaseMolecule& mol, int atom, bool smarts, int code,
                                                 JsonWriter& writer)
    {
        QueryMolecule& qmol = mol.asQueryMolecule();
        QueryMolecule::Atom& tree = qmol.getAtom(atom);
        // The classification is repeated here for the property leaves: the caller's copies
        // were moved into its own lists.
        AtomList list;
        AtomProperties properties;
        if (!smarts)
            QueryMolecule::parseQueryAtomSmarts(qmol, atom, list, properties);

        // In the SMARTS form properties was never filled, so all these lookups give null, and so
        // does the one for implicit hydrogens at the end.
        const QueryMolecule::Atom* aromaticity = property(properties, QueryMolecule::OP_ATOM_AROMATICITY);
        const QueryMolecule::Atom* chirality = property(properties, QueryMolecule::OP_ATOM_CHIRALITY);
        const QueryMolecule::Atom* connectivity = property(properties, QueryMolecule::OP_ATOM_CONNECTIVITY);
        const QueryMolecule::Atom* rings = property(properties, QueryMolecule::OP_ATOM_RING_COUNT);
        const QueryMolecule::Atom* ringSize = property(properties, QueryMolecule::OP_ATOM_SMALLEST_RING);
        // The object is opened only when at least one member will follow, so an atom without such
        // conditions has no empty "queryProperties".
        if (smarts || aromaticity != nullptr || chirality != nullptr || connectivity != nullptr || rings != nullptr ||
            ringSize != nullptr)
        {
            writer.Key("queryProperties");
            writer.StartObject();
            if (smarts)
            {
                writer.Key("customQuery");
                writer.String(QueryMolecule::getSmartsAtomStr(&tree, mol.sourceFormat, false));
            }
            else
            {
                if (aromaticity != nullptr)
                {
                    writer.Key("aromaticity");
                    if (aromaticity->min_value == 1)
                        writer.String("aromatic");
                    else if (aromaticity->min_value == 2)
                        writer.String("aliphatic");
                    else
                        throw Error("Wrong aromaticity value");
                }
                if (chirality != nullptr)
                {
                    writer.Key("chirality");
                    // Only max_value is compared because _saveAtom has already sent every
                    // chirality with a nonzero min_value to the SMARTS form. A max of 2 or 1 has a
                    // word; any other value left, such as 3, throws.
                    if (chirality->max_value == 2)
                        writer.String("clockwise");
                    else if (chirality->max_value == 1)
                        writer.String("anticlockwise");
                    else
                        throw Error("Wrong chirality value %d", chirality->max_value);
                }
                if (connectivity != nullptr)
                {
                    writer.Key("connectivity");
                    writer.Uint(static_cast<unsigned>(connectivity->min_value));
                }
                if (rings != nullptr)
                {
                    writer.Key("ringMembership");
                    writer.Uint(static_cast<unsigned>(rings->min_value));
                }
                if (ringSize != nullptr)
                {
                    writer.Key("ringSize");
                    writer.Uint(static_cast<unsigned>(ringSize->min_value));
                }
            }
            writer.EndObject();
        }

        int value = 0;
        // The helper's return value says whether there is a count to write, and the count itself
        // comes back through value. It is reset before the next helper so that one count cannot
        // carry over into the other.
        if (saverRingBondCount(qmol, atom, value))
        {
            writer.Key("ringBondCount");
            writer.Int(value);
        }
        value = 0;
        if (saverSubstitutionCount(qmol, atom, value))
        {
            writer.Key("substitutionCount");
            writer.Int(value);
        }
        if (tree.hasConstraint(QueryMolecule::OP_ATOM_UNSATURATION))
        {
            writer.Key("unsaturatedAtom");
            writer.Bool(true);
        }
        const int hydrogens = saverHydrogenCount(mol, atom, mol.getAtomNumber(atom), mol.getAtomCharge(atom));
        if (hydrogens != -1)
        {
            writer.Key("hCount");
            // The count is stored one higher, so that a demand for no hydrogens stays visible: 0
            // is written as 1 and 2 as 3. The result -1 means no condition and writes nothing.
            writer.Int(hydrogens + 1);
        }
        const QueryMolecule::Atom* implicitH = property(properties, QueryMolecule::OP_ATOM_IMPLICIT_H);
        if (code != -1 && implicitH != nullptr)
        {
            writer.Key("implicitHCount");
            writer.Int(implicitH->min_value);
        }
    }
}
