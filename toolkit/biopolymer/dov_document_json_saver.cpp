/*
 * Turns atoms, bonds, monomer templates, ambiguous templates and template groups into JSON
 * members, pushed straight into a JsonWriter that the caller has open on an object. Member
 * functions that save a template or molecule write the key first and then one object, built from
 * shared helpers for atoms, bonds and IDT names. Numbers with a fraction pass through one
 * function, which refuses infinities and NaN and prints six decimals. Nothing is buffered or
 * rolled back here, so an exception leaves the writer in the middle of the text and the caller has
 * to discard it.
 */
#include "biopolymer/dov_document_json_saver.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/json_writer.h"
#include "biopolymer/dov_written_names.h"
#include "biopolymer/monomer_template.h"
#include "biopolymer/monomer_group_template.h"
#include "molecule/dov_ambiguous_monomer_template.h"
#include "molecule/dov_atom_nodes.h"
#include "molecule/dov_molecule.h"

namespace velmor
{
    namespace
    {
        // Writes one atom object. The type tag selects both the members and the static_cast, so a
        // node's getType() must agree with its real class. A plain atom has no "type" member and
        // is recognised by its "label", while lists and R-group labels name their type. Location
        // and options are appended after the switch because they do not depend on the branch,
        // apart from the R-group exception below.
        void saveAtom(JsonWriter& writer, const DovBaseAtomType& node)
        {
            writer.StartObject();
            switch (node.getType())
            {
            case DovBaseAtomType::atype::atom: {
                const auto& atom = static_cast<const DovAtom&>(node);
                writer.Key("label");
                writer.String(atom.label());
                // The two sources share one "queryProperties" object. A custom query takes
                // precedence: when it is present, the separate query properties are not written,
                // even if the atom has them too.
                if (atom.customQuery() || atom.queryProperties())
                {
                    writer.Key("queryProperties");
                    writer.StartObject();
                    if (atom.customQuery())
                    {
                        writer.Key("customQuery");
                        writer.String(*atom.customQuery());
                    }
                    else
                        atom.queryProperties()->saveOptsToDov(writer);
                    writer.EndObject();
                }
                break;
            }
            case DovBaseAtomType::atype::atom_list: {
                const auto& list = static_cast<const DovAtomList&>(node);
                writer.Key("type");
                writer.String("atom-list");
                writer.Key("elements");
                writer.StartArray();
                for (const std::string& element : list.atomList())
                    writer.String(element);
                writer.EndArray();
                if (list.queryProperties())
                {
                    writer.Key("queryProperties");
                    writer.StartObject();
                    list.queryProperties()->saveOptsToDov(writer);
                    writer.EndObject();
                }
                break;
            }
            case DovBaseAtomType::atype::rg_label: {
                const auto& label = static_cast<const DovRgLabel&>(node);
                writer.Key("type");
                writer.String("rg-label");
                // Each pair becomes an object, with the first number as "attachmentAtom" and the
                // second as "attachmentId"; (4, 1) gives attachmentAtom 4 and attachmentId 1. A
                // missing order leaves the key out, whereas one that is present but empty gives an
                // empty array.
                if (label.attachmentOrder())
                {
                    writer.Key("attachmentOrder");
                    writer.StartArray();
                    for (const auto& pair : *label.attachmentOrder())
                    {
                        writer.StartObject();
                        writer.Key("attachmentAtom");
                        writer.Int(pair.first);
                        writer.Key("attachmentId");
                        writer.Int(pair.second);
                        writer.EndObject();
                    }
                    writer.EndArray();
                }
                if (label.refs())
                {
                    writer.Key("$refs");
                    writer.StartArray();
                    for (const std::string& ref : *label.refs())
                        writer.String(ref);
                    writer.EndArray();
                }
                break;
            }
            }
            // An atom without a location gets no member at all, so it stays distinct from an atom
            // placed at the origin, which is written with three zeros.
            if (node.location())
            {
                writer.Key("location");
                writer.StartArray();
                DovDocumentJsonSaver::writeFloat(writer, node.location()->x);
                DovDocumentJsonSaver::writeFloat(writer, node.location()->y);
                DovDocumentJsonSaver::writeFloat(writer, node.location()->z);
                writer.EndArray();
            }
            // R-group labels are complete after their own branch; the generic options are left out
            // for them.
            if (node.getType() != DovBaseAtomType::atype::rg_label)
                node.saveOptsToDov(writer);
            writer.EndObject();
        }
    }

    namespace
    {
        // The text "%f" prints for a finite float below 2^31 in magnitude, without the
        // general formatter: the float is m * 2^e exactly (m below 2^24), so m * 10^6 fits
        // 64 bits and its shift by e, rounded half to even as printf rounds the exact value,
        // is the value in millionths. The sign is printed whenever it is set, as printf
        // does for -0 and for negatives that round to zero. Returns the length.
        int printMillionths(float value, char* text)
        {
            // Widening to double is exact, so the arithmetic below starts from precisely the
            // stored float. The sign is dropped here and put back when the text is assembled.
            const double magnitude = std::fabs(static_cast<double>(value));
            int exponent = 0;
            // frexp gives a fraction from 0.5 up to 1, and scaling it by 2^24 yields a whole
            // number because a float has at most 24 significant bits. For 0.5 the exponent is 0,
            // the mantissa 8388608 and the shift 24, so 8388608000000 shifted right by 24 is
            // 500000 millionths, printed as 0.500000. Zero gives mantissa 0 and ends as 0.000000.
            const double fraction = std::frexp(magnitude, &exponent);
            const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 24));
            const int shift = 24 - exponent;
            uint64_t millionths = mantissa * 1000000u;
            // A shift of zero or less means a magnitude of 2^23 or more, which has no fractional
            // bits, so nothing needs rounding. The exponent is at most 31 here, hence a left shift
            // of at most 7 on a product below 2^44. At the other end, a shift of 64 or more is
            // handled apart because C++ leaves such a shift of a 64-bit value undefined; the
            // result would round to zero anyway.
            if (shift <= 0)
                millionths <<= -shift;
            else if (shift >= 64)
                millionths = 0;
            else
            {
                // These are the bits about to be shifted out and the value of exactly one half,
                // taken before the shift destroys them. For 0.0078125 the quotient is 7812.5
                // millionths: a tie with an even 7812, which stays and prints 0.007812. For
                // 0.0234375 it is 23437.5, and the odd 23437 goes up to 23438.
                const uint64_t rest = millionths & ((uint64_t(1) << shift) - 1);
                const uint64_t half = uint64_t(1) << (shift - 1);
                millionths >>= shift;
                if (rest > half || (rest == half && (millionths & 1) != 0))
                    millionths++;
            }
            char digits[32];
            int count = 0;
            // Splitting after the rounding lets a carry reach the whole part: the float just below
            // 1 rounds to 1000000 millionths and prints 1.000000.
            uint64_t whole = millionths / 1000000u;
            uint64_t part = millionths % 1000000u;
            for (int i = 0; i < 6; i++, part /= 10)
                digits[count++] = static_cast<char>('0' + part % 10);
            // Digits are collected from the last to the first. The loop above ran exactly six
            // times, which keeps leading zeros of the fraction, and the do-while below gives at
            // least one digit before the point.
            digits[count++] = '.';
            do
            {
                digits[count++] = static_cast<char>('0' + whole % 10);
                whole /= 10;
            } while (whole != 0);
            int length = 0;
            if (std::signbit(value))
                text[length++] = '-';
            while (count > 0)
                text[length++] = digits[--count];
            text[length] = 0;
            return length;
        }
    }

    // The finiteness check comes before the number is written, but callers have normally written
    // its key or opened its array by then, so a throw leaves an unfinished text.
    void DovDocumentJsonSaver::writeFloat(JsonWriter& writer, float value)
    {
        // "%f" gives "inf" and "nan", which are no JSON.
        if (!std::isfinite(value))
            throw Error("a number is not finite");
        // The longest text is that of the largest float: 39 digits, a sign, the point, six
        // decimals and the terminator make 48 characters.
        char text[64];
        // Templates write three numbers an atom: the general formatter is most of their text.
        const int length = std::fabs(value) < 2147483648.0f
                               ? printMillionths(value, text)
                               : std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
        // Raw output keeps the digits just as printed, so 1.5 appears unquoted as 1.500000.
        writer.RawNumber(text, static_cast<unsigned>(length), true);
    }

    // Adds a member to the object the caller has open. Base and modifications are independent: a
    // base alone gives no "modifications" object, and modifications alone give no "base".
    void DovDocumentJsonSaver::saveIdtAlias(JsonWriter& writer, const IdtAlias& idtAlias)
    {
        if (idtAlias.getBase().empty() && !idtAlias.hasModifications())
            return;
        writer.Key("idtAliases");
        writer.StartObject();
        if (!idtAlias.getBase().empty())
        {
            writer.Key("base");
            writer.String(idtAlias.getBase());
        }
        // Inside, the five-prime name goes to "endpoint5" and the three-prime name to "endpoint3";
        // a position without a name is left out.
        if (idtAlias.hasModifications())
        {
            writer.Key("modifications");
            writer.StartObject();
            if (idtAlias.hasFivePrimeEnd())
            {
                writer.Key("endpoint5");
                writer.String(idtAlias.getFivePrimeEnd());
            }
            if (idtAlias.hasInternal())
            {
                writer.Key("internal");
                writer.String(idtAlias.getInternal());
            }
            if (idtAlias.hasThreePrimeEnd())
            {
                writer.Key("endpoint3");
                writer.String(idtAlias.getThreePrimeEnd());
            }
            writer.EndObject();
        }
        writer.EndObject();
    }

    namespace
    {
    // Shared by templates and molecules, so both produce the same form. The array is written even
    // when there are no atoms.
    void saveDovAtomList(JsonWriter& writer, const std::vector<std::shared_ptr<DovBaseAtomType>>& atoms)
    {
        writer.Key("atoms");
        writer.StartArray();
        for (const auto& atom : atoms)
            if (atom)
                saveAtom(writer, *atom);
        writer.EndArray();
    }

    // The two atom numbers of a bond are written as stored, without renumbering. Bond options join
    // the same object, after "type" and "atoms".
    void saveDovBondList(JsonWriter& writer, const std::vector<DovBond>& bonds)
    {
        writer.Key("bonds");
        writer.StartArray();
        for (const DovBond& bond : bonds)
        {
            writer.StartObject();
            writer.Key("type");
            writer.Int(bond.getType());
            writer.Key("atoms");
            writer.StartArray();
            writer.Int(bond.atoms().first);
            writer.Int(bond.atoms().second);
            writer.EndArray();
            bond.saveOptsToDov(writer);
            writer.EndObject();
        }
        writer.EndArray();
    }

    }

    void DovDocumentJsonSaver::saveDovAtoms(JsonWriter& writer, const MonomerTemplate& monomerTemplate)
    {
        saveDovAtomList(writer, monomerTemplate.atoms());
    }

    void DovDocumentJsonSaver::saveDovBonds(JsonWriter& writer, const MonomerTemplate& monomerTemplate)
    {
        saveDovBondList(writer, monomerTemplate.bonds());
    }

    // The given ref becomes the member name, so it has to match whatever name other parts of the
    // text use to refer to this molecule.
    void DovDocumentJsonSaver::saveMolecule(JsonWriter& writer, const std::string& ref, const DovMolecule& molecule)
    {
        writer.Key(ref);
        writer.StartObject();
        saveDovAtomList(writer, molecule.atoms());
        saveDovBondList(writer, molecule.bonds());
        writer.EndObject();
    }

    void DovDocumentJsonSaver::saveMonomerTemplate(JsonWriter& writer, const MonomerTemplate& monomerTemplate,
                                                   bool withIdtAlias)
    {
        writer.Key(monomerTemplate.ref());
        writer.StartObject();
        writer.Key("type");
        writer.String("monomerTemplate");
        writer.Key("id");
        writer.String(monomerTemplate.id());
        // The class text is filled in by writtenTemplateClass, and its result decides whether
        // there is a "class" member.
        std::string className;
        if (writtenTemplateClass(monomerTemplate, className))
        {
            writer.Key("class");
            writer.String(className);
        }
        monomerTemplate.saveOptsToDov(writer);
        if (monomerTemplate.unresolved())
        {
            writer.Key("unresolved");
            writer.Bool(true);
            saveIdtAlias(writer, monomerTemplate.idtAlias());
        }
        else if (withIdtAlias)
            saveIdtAlias(writer, monomerTemplate.idtAlias());
        if (!monomerTemplate.modificationTypes().empty())
        {
            writer.Key("modificationTypes");
            writer.StartArray();
            for (const std::string& type : monomerTemplate.modificationTypes())
                writer.String(type);
            writer.EndArray();
        }
        if (!monomerTemplate.attachmentPoints().empty())
        {
            writer.Key("attachmentPoints");
            writer.StartArray();
            // Counts points in iteration order and must advance for named points as well, since
            // the default name depends on the place in the array. With unnamed points "R1" and
            // "R3", the first matches "R1" and gets no label; the second is compared with "R2",
            // differs, and is labelled "R3".
            int position = 0;
            for (const auto& entry : monomerTemplate.attachmentPoints())
            {
                const DovAttachmentPoint& point = entry.second;
                writer.StartObject();
                writer.Key("attachmentAtom");
                writer.Int(point.attachment_atom());
                point.saveOptsToDov(writer);
                // A point with neither type nor label is named by its position on reading;
                // one whose id is another name keeps it through a label.
                if (!point.hasStringProp(DovAttachmentPoint::TYPE) && !point.hasStringProp(DovAttachmentPoint::LABEL) &&
                    entry.first != "R" + std::to_string(position + 1))
                {
                    writer.Key("label");
                    writer.String(entry.first);
                }
                position++;
                // A point without a leaving group has no such member; a group that is present but
                // holds no atoms still gives an empty "atoms" array.
                const auto leaving = point.leavingGroup();
                if (leaving)
                {
                    writer.Key("leavingGroup");
                    writer.StartObject();
                    writer.Key("atoms");
                    writer.StartArray();
                    for (int atom : *leaving)
                        writer.Int(atom);
                    writer.EndArray();
                    writer.EndObject();
                }
                writer.EndObject();
            }
            writer.EndArray();
        }
        saveDovAtoms(writer, monomerTemplate);
        saveDovBonds(writer, monomerTemplate);
        writer.EndObject();
    }

    // The member name is the prefix plus the id, while "id" holds the id alone. The references
    // written at document level build the same name, so the two must change together.
    void DovDocumentJsonSaver::saveVariantMonomerTemplate(JsonWriter& writer,
                                                          const DovAmbiguousMonomerTemplate& ambiguous)
    {
        writer.Key(DovAmbiguousMonomerTemplate::ref_prefix + ambiguous.id());
        writer.StartObject();
        writer.Key("type");
        writer.String("ambiguousMonomerTemplate");
        writer.Key("subtype");
        writer.String(ambiguous.subtype());
        writer.Key("id");
        writer.String(ambiguous.id());
        writer.Key("alias");
        writer.String(ambiguous.alias());
        writer.Key("options");
        writer.StartArray();
        for (const DovAmbiguousMonomerOption& option : ambiguous.options())
        {
            writer.StartObject();
            writer.Key("templateId");
            writer.String(option.templateId());
            // Ratio and probability are tested separately, so an option may have either, both or
            // neither. A stored zero is still written, as 0.000000.
            if (option.ratio())
            {
                writer.Key("ratio");
                writeFloat(writer, *option.ratio());
            }
            if (option.probability())
            {
                writer.Key("probability");
                writeFloat(writer, *option.probability());
            }
            writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
    }

    // Members are written as references rather than nested templates, so the text around the group
    // has to contain those templates under the same refs.
    void DovDocumentJsonSaver::saveMonomerTemplateGroup(JsonWriter& writer, const MonomerGroupTemplate& group)
    {
        writer.Key(group.ref());
        writer.StartObject();
        writer.Key("type");
        writer.String("monomerGroupTemplate");
        writer.Key("id");
        writer.String(group.id());
        writer.Key("name");
        writer.String(group.name());
        writer.Key("class");
        writer.String(group.groupClass());
        saveIdtAlias(writer, group.idtAlias());
        if (group.aliasAxoLabs())
        {
            writer.Key("aliasAxoLabs");
            writer.String(*group.aliasAxoLabs());
        }
        const MonomerGroupTemplate::Templates& members = group.monomerTemplates();
        writer.Key("templates");
        writer.StartArray();
        // The id list sets the order of the array and the map supplies the template. An id with no
        // entry in the map makes at() throw.
        for (const std::string& id : group.templateIds())
        {
            writer.StartObject();
            writer.Key("$ref");
            writer.String(members.at(id).get().ref());
            writer.EndObject();
        }
        writer.EndArray();
        // End points name the member templates by their references.
        saveConnections(writer, group.connections(), [&members](DovConnectionEndPoint& end) {
            // An end point that names no template, or one that is not a member of this group, is
            // written as it stands. Capturing the map by reference works because saveConnections
            // runs the function before it returns.
            if (!end.hasStringProp(DovConnectionEndPoint::TEMPLATE_ID))
                return;
            auto found = members.find(end.getStringProp(DovConnectionEndPoint::TEMPLATE_ID));
            if (found != members.end())
                end.setStringProp(DovConnectionEndPoint::TEMPLATE_ID, found->second.get().ref());
        });
        writer.EndObject();
    }
}
