/*
 * Implements a monomer template as a growing set of atoms, bonds and attachment points beside its
 * class, options and reference text. Builders call AddAtom, AddBond and the attachment point
 * methods, which refer to atoms by index, while parseAtoms and parseBonds fill the same two
 * vectors from JSON. The attachment point methods lead to AddAttachmentPointId, so one id stands
 * for one point. Class names go through two static tables, one for each direction.
 */
#include "biopolymer/monomer_template.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <utility>

#include "molecule/dov_molecule.h"
#include "molecule/dov_text_helpers.h"
#include "molecule/monomer_naming.h"
#include "molecule/sgroup.h"

namespace velmor
{
    const std::string& MonomerTemplate::MonomerClassToStr(MonomerClass monomerClass)
    {
        // The table is static because a reference into it is returned; it stays valid until the
        // program ends. A class added to the enumeration needs an entry here and in
        // StrToMonomerClass.
        static const std::map<MonomerClass, std::string> _type_to_str = {
            {MonomerClass::AminoAcid, "AminoAcid"}, {MonomerClass::Sugar, "Sugar"},
            {MonomerClass::Phosphate, "Phosphate"}, {MonomerClass::Base, "Base"},
            {MonomerClass::Terminator, "Terminator"}, {MonomerClass::Linker, "Linker"},
            {MonomerClass::Unknown, "Unknown"},     {MonomerClass::CHEM, "CHEM"},
            {MonomerClass::DNA, "DNA"},             {MonomerClass::RNA, "RNA"}};
        return _type_to_str.at(monomerClass);
    }

    MonomerClass MonomerTemplate::StrToMonomerClass(const std::string& name)
    {
        // Keys must be in lower case, since the name is lowered before the search: "AminoAcid"
        // becomes "aminoacid" and is found, while a key with a capital could not match.
        static const std::map<std::string, MonomerClass> _str_to_type = {
            {"aminoacid", MonomerClass::AminoAcid}, {"sugar", MonomerClass::Sugar},
            {"phosphate", MonomerClass::Phosphate}, {"base", MonomerClass::Base},
            {"terminator", MonomerClass::Terminator}, {"linker", MonomerClass::Linker},
            {"unknown", MonomerClass::Unknown},     {"chem", MonomerClass::CHEM},
            {"dna", MonomerClass::DNA},             {"rna", MonomerClass::RNA}};
        std::string lower = name;
        // The unsigned char parameter matters: tolower is undefined for negative values, which a
        // plain char above 127 may give.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        auto found = _str_to_type.find(lower);
        return found == _str_to_type.end() ? MonomerClass::Unknown : found->second;
    }

    // The reference text is derived from the id, so id "Ala" gives "monomerTemplate-Ala". It is
    // stored apart from the id, and setRef can replace it later.
    MonomerTemplate::MonomerTemplate(const std::string& id, MonomerClass monomerClass, const IdtAlias& idtAlias,
                                     bool unresolved)
        : DovBaseMonomerTemplate(TemplateType::Monomer, id, monomerClass, idtAlias), _ref(ref_prefix + id),
          _unresolved(unresolved)
    {
    }

    // A class name that is not in the table does not fail here; the template is built with the
    // class Unknown.
    MonomerTemplate::MonomerTemplate(const std::string& id, const std::string& className, const IdtAlias& idtAlias,
                                     bool unresolved)
        : MonomerTemplate(id, StrToMonomerClass(className), idtAlias, unresolved)
    {
    }

    // Declared explicitly because the class declares a destructor and deletes its copy
    // constructor, which would otherwise leave it without a move.
    MonomerTemplate::MonomerTemplate(MonomerTemplate&& other) = default;
    MonomerTemplate::~MonomerTemplate() = default;

    const DovObjWithProps::KeyTable& MonomerTemplate::getStringPropStrToIdx() const
    {
        // Ties the text name of an option to its index in the header's enumeration. A new option
        // needs both, or it cannot be reached by name.
        static const KeyTable table = {{"classHELM", CLASS_HELM},
                                       {"fullName", FULL_NAME},
                                       {"alias", ALIAS},
                                       {"naturalAnalog", NATURAL_ANALOG},
                                       {"naturalAnalogShort", NATURAL_ANALOG_SHORT},
                                       {"aliasHELM", ALIAS_HELM},
                                       {"aliasAxoLabs", ALIAS_AXOLABS},
                                       {"aliasBILN", ALIAS_BILN}};
        return table;
    }

    void MonomerTemplate::copy(const MonomerTemplate& other)
    {
        DovBaseMonomerTemplate::copy(other);
        _unresolved = other._unresolved;
        // On self-copy the vectors are left alone, as there is nothing to bring over.
        if (&other == this)
            return;
        // Copies the pointers, not the atoms: a change made to an atom through one template shows
        // in the other. Bonds are values, so each template has its own.
        _atoms = other._atoms;
        _bonds = other._bonds;
    }

    const std::string& MonomerTemplate::ref() const
    {
        return _ref;
    }

    void MonomerTemplate::setRef(const std::string& ref)
    {
        _ref = ref;
    }

    bool MonomerTemplate::unresolved() const
    {
        return _unresolved;
    }

    const std::string& MonomerTemplate::monomerClassStr() const
    {
        return MonomerClassToStr(_monomerClass);
    }

    const MonomerTemplate::Atoms& MonomerTemplate::atoms() const
    {
        return _atoms;
    }

    const MonomerTemplate::Bonds& MonomerTemplate::bonds() const
    {
        return _bonds;
    }

    const std::vector<std::string>& MonomerTemplate::modificationTypes() const
    {
        return _modificationTypes;
    }

    // The reference is to the slot itself, so a caller can put another atom in place as well as
    // change the present one. An index past the end throws std::out_of_range.
    std::shared_ptr<DovBaseAtomType>& MonomerTemplate::getAtom(std::size_t index)
    {
        return _atoms.at(index);
    }

    // The reference is valid until the vector grows, so do not hold it across AddBond.
    DovBond& MonomerTemplate::getBond(std::size_t index)
    {
        return _bonds.at(index);
    }

    bool MonomerTemplate::hasAttachmenPointWithId(const std::string& id) const
    {
        return _attachmentPoints.count(id) != 0;
    }

    void MonomerTemplate::addModificationType(const std::string& type)
    {
        _modificationTypes.push_back(type);
    }

    // The returned index is what bonds and attachment points use to name the atom; atoms are
    // appended, so earlier indexes keep their meaning.
    std::size_t MonomerTemplate::AddAtom(const std::string& label, const Vec3f& location)
    {
        auto atom = std::make_shared<DovAtom>(label);
        atom->setLocation(location);
        _atoms.push_back(std::move(atom));
        return _atoms.size() - 1;
    }

    std::size_t MonomerTemplate::AddBond(int bondType, int atom1, int atom2)
    {
        _bonds.emplace_back(bondType, atom1, atom2);
        return _bonds.size() - 1;
    }

    DovAttachmentPoint& MonomerTemplate::AddAttachmentPointId(const std::string& id, int attachmentAtom)
    {
        // emplace does nothing when the id is present, so attachmentAtom is then ignored and the
        // first point's atom stays.
        return _attachmentPoints.emplace(id, DovAttachmentPoint(attachmentAtom)).first->second;
    }

    DovAttachmentPoint& MonomerTemplate::AddAttachmentPoint(const std::string& label, int attachmentAtom)
    {
        // With two points present, an empty label gives "R3". Such a generated id is not stored as
        // the LABEL option; a label given by the caller is.
        const std::string id = label.empty() ? "R" + std::to_string(_attachmentPoints.size() + 1) : label;
        DovAttachmentPoint& point = AddAttachmentPointId(id, attachmentAtom);
        if (!label.empty())
            point.setStringProp(DovAttachmentPoint::LABEL, label);
        return point;
    }

    void MonomerTemplate::addSuperatomAttachmentPoints(const Superatom& superatom)
    {
        // Sorts the points by id, because the position in that order decides below whether a type
        // and label are written. Sorting is by text, so "R10" comes before "R2". Of two points
        // with the same id the first is kept.
        std::map<std::string, int> byId;
        for (int p = superatom.attachment_points.begin(); p != superatom.attachment_points.end();
             p = superatom.attachment_points.next(p))
        {
            const Array<char>& text = superatom.attachment_points.at(p).id;
            // strnlen stops at a terminating zero if there is one and at the array's size if not;
            // an empty array is not read at all. Points with an empty id are dropped.
            const std::string id(text.ptr(), text.size() > 0 ? strnlen(text.ptr(), text.size()) : 0);
            if (!id.empty())
                byId.emplace(id, p);
        }
        int order = 0;
        for (const auto& entry : byId)
        {
            const Superatom::_AttachmentPoint& source = superatom.attachment_points.at(entry.second);
            // The superatom's atom indexes are taken over unchanged, so the template's atoms must
            // be numbered as the superatom's are.
            DovAttachmentPoint& point = AddAttachmentPointId(entry.first, source.atom);
            // A point without a leaving atom gets no leaving group rather than the index -1.
            if (source.leaving_atom >= 0)
                point.setLeavingGroup({source.leaving_atom});
            // Type and label are written just for an id that does not fit its position. The
            // position counts the sorted, kept points from 0: for "Br" and "Al", "Al" is 0 and
            // "Br" is 1.
            if (!matchesAttachmentPointOrder(order, entry.first))
            {
                const std::string& id = entry.first;
                // "Al" and "R1" give left, "Br" and "R2" give right, and any other id, such as
                // "R3", gives side.
                const char* type = id == "Al" || id == "R1" ? "left" : id == "Br" || id == "R2" ? "right" : "side";
                point.setStringProp(DovAttachmentPoint::TYPE, type);
                point.setStringProp(DovAttachmentPoint::LABEL, apLabelToRLabel(id));
            }
            order++;
        }
    }

    void MonomerTemplate::parseAtoms(const rapidjson::Value& value)
    {
        // The molecule's own parser fills the vector, so atoms in a template and in a molecule are
        // read by the same code.
        DovMolecule::parseDovAtoms(_atoms, value);
    }

    void MonomerTemplate::parseBonds(const rapidjson::Value& value)
    {
        DovMolecule::parseDovBonds(_bonds, value);
    }
}
