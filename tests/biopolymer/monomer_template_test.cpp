/*
 * Tests a single monomer template: class names, the building of atoms, bonds and attachment
 * points, copying, and the conversion to a TGroup. A small glycine with two leaving atoms is the
 * common example for copying and conversion. Attachment points are also taken from a superatom
 * into a template, the opposite direction to the conversion, where points and leaving groups turn
 * up as superatoms of the group's fragment.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "biopolymer/monomer_template.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule_tgroups.h"
#include "molecule/sgroup.h"

using namespace velmor;

namespace
{
    // An empty array has no terminating zero to read up to, so it is answered with an empty string
    // before its pointer is used.
    std::string textOf(const Array<char>& text)
    {
        return text.size() == 0 ? std::string() : std::string(text.ptr());
    }

    // Glycine-like: N(0) C(1) C(2) =O(3), with leaving H(4) on N and O(5) on the carboxyl C.
    MonomerTemplate glycine(bool unresolved = false)
    {
        MonomerTemplate t("Gly", MonomerClass::AminoAcid, IdtAlias(), unresolved);
        t.setStringProp(MonomerTemplate::ALIAS, "G");
        // The position in this list becomes the atom index that the bonds, points and leaving
        // groups below refer to, so reordering the labels means renumbering all of them.
        const char* labels[] = {"N", "C", "C", "O", "H", "O"};
        for (int i = 0; i < 6; i++)
            t.AddAtom(labels[i], Vec3f(static_cast<float>(i), 0, 0));
        t.AddBond(1, 0, 1);
        t.AddBond(1, 1, 2);
        t.AddBond(2, 2, 3);
        t.AddBond(1, 0, 4);
        t.AddBond(1, 2, 5);
        t.AddAttachmentPoint("R1", 0).setLeavingGroup({4});
        t.AddAttachmentPoint("R2", 2).setLeavingGroup({5});
        return t;
    }
}

TEST(MonomerTemplateTest, ClassNamesBothWays)
{
    struct Case
    {
        const char* name;
        MonomerClass expected;
    };
    // Case is ignored, but the whole name has to match: a trailing space or a prefix gives
    // Unknown, and so does the empty string. PEPTIDE is not a name in this mapping.
    const Case cases[] = {{"RNA", MonomerClass::RNA},       {"rna", MonomerClass::RNA},
                          {"AminoAcid", MonomerClass::AminoAcid}, {"aMiNoAcId", MonomerClass::AminoAcid},
                          {"Chem", MonomerClass::CHEM},     {"PEPTIDE", MonomerClass::Unknown},
                          {"D-AminoAcid", MonomerClass::Unknown}, {"Sugar ", MonomerClass::Unknown},
                          {"", MonomerClass::Unknown}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, MonomerTemplate::StrToMonomerClass(c.name)) << c.name;
    // The way back gives one fixed spelling, so a class read from "Chem" is written as CHEM.
    EXPECT_EQ("CHEM", MonomerTemplate::MonomerClassToStr(MonomerClass::CHEM));
    EXPECT_EQ("AminoAcid", MonomerTemplate::MonomerClassToStr(MonomerClass::AminoAcid));
    EXPECT_THROW(MonomerTemplate::MonomerClassToStr(static_cast<MonomerClass>(10)), std::out_of_range);
}

TEST(MonomerTemplateTest, BuildersAddAtomsBondsAndPoints)
{
    MonomerTemplate t("X", "Sugar", IdtAlias(), false);
    EXPECT_EQ("monomerTemplate-X", t.ref());
    EXPECT_EQ(MonomerClass::Sugar, t.monomerClass());
    EXPECT_EQ(0u, t.AddAtom("C", Vec3f()));
    EXPECT_THROW(t.AddBond(11, 0, 0), DovBond::Error);
    // The refused bond must leave nothing behind in the template.
    EXPECT_TRUE(t.bonds().empty());

    // With an empty label the template numbers the points itself, R1 and then R2, while the LABEL
    // property stays unset. The atom index is not tested at this stage: the template has one atom,
    // and 3 and 4 are accepted.
    DovAttachmentPoint& first = t.AddAttachmentPoint("", 3);
    EXPECT_FALSE(first.hasStringProp(DovAttachmentPoint::LABEL));
    t.AddAttachmentPoint("", 4);
    EXPECT_TRUE(t.hasAttachmenPointWithId("R1"));
    EXPECT_TRUE(t.hasAttachmenPointWithId("R2"));
    // R1 exists already, so the existing point comes back with its atom 3 and the 9 has no effect.
    EXPECT_EQ(3, t.AddAttachmentPointId("R1", 9).attachment_atom());
    EXPECT_EQ("R3", t.AddAttachmentPoint("R3", 0).getStringProp(DovAttachmentPoint::LABEL));

    t.setRef("other");
    EXPECT_EQ("other", t.ref());
    EXPECT_EQ("X", t.id());
}

TEST(MonomerTemplateTest, CopyKeepsRefAndModificationTypesAndSharesAtoms)
{
    MonomerTemplate source = glycine();
    source.addModificationType("methylation");
    // The target differs from the source in id, class and unresolved flag, so each expectation
    // below shows whether copy replaced the value or kept it.
    MonomerTemplate target("Y", MonomerClass::Base, IdtAlias(), true);
    target.copy(source);
    EXPECT_EQ("Gly", target.id());
    EXPECT_EQ("monomerTemplate-Y", target.ref());
    EXPECT_TRUE(target.modificationTypes().empty());
    EXPECT_FALSE(target.unresolved());
    EXPECT_EQ(MonomerClass::AminoAcid, target.monomerClass());
    // The addresses are compared: both templates hold the same atom object, so a change made to it
    // through one is seen through the other.
    EXPECT_EQ(source.atoms()[0].get(), target.atoms()[0].get());
    EXPECT_EQ(5u, target.bonds().size());
    EXPECT_EQ("G", target.getStringProp(MonomerTemplate::ALIAS));
}

TEST(MonomerTemplateTest, SuperatomPointsOutOfOrderGetTypeAndLabel)
{
    struct Case
    {
        std::vector<std::string> ids;
        const char* checked;
        const char* type;
        const char* label;
    };
    // In the first row Cx is third, the place its name stands for, and gets neither type nor
    // label. Without Br it moves to second place, so its name has to supply side and R3. In the
    // same way Br alone comes first and gets right and R2.
    const Case cases[] = {
        {{"Al", "Br", "Cx"}, "Cx", nullptr, nullptr},
        {{"Al", "Cx"}, "Cx", "side", "R3"},
        {{"Br"}, "Br", "right", "R2"},
    };
    for (const Case& c : cases)
    {
        Superatom superatom;
        int atom = 0;
        for (const std::string& id : c.ids)
        {
            const int p = superatom.attachment_points.add();
            superatom.attachment_points.at(p).atom = atom;
            // No molecule stands behind these numbers. The offset of 10 keeps the leaving atom
            // distinct from the attachment atoms.
            superatom.attachment_points.at(p).leaving_atom = atom + 10;
            superatom.attachment_points.at(p).id.readString(id.c_str(), true);
            atom++;
        }
        MonomerTemplate t("X", MonomerClass::CHEM, IdtAlias(), false);
        t.addSuperatomAttachmentPoints(superatom);
        const DovAttachmentPoint& point = t.attachmentPoints().at(c.checked);
        // Asserted because the next line dereferences the optional.
        ASSERT_TRUE(point.leavingGroup().has_value());
        EXPECT_EQ(1u, point.leavingGroup()->size());
        EXPECT_EQ(c.type != nullptr, point.hasStringProp(DovAttachmentPoint::TYPE)) << c.checked;
        if (c.type != nullptr)
        {
            EXPECT_EQ(c.type, point.getStringProp(DovAttachmentPoint::TYPE));
            EXPECT_EQ(c.label, point.getStringProp(DovAttachmentPoint::LABEL));
        }
    }
}

TEST(MonomerTemplateTest, TemplateGroupHoldsStructureNamesAndPoints)
{
    // The template is a temporary that is gone after this statement, so the group must hold its
    // own structure and texts.
    std::unique_ptr<TGroup> group = glycine().getTGroup(false);
    EXPECT_EQ("Gly", textOf(group->text_id));
    // The group uses the short class name AA where the template's own spelling is AminoAcid.
    EXPECT_EQ("AA", textOf(group->template_class));
    EXPECT_EQ("G", textOf(group->alias));
    EXPECT_EQ("Gly", textOf(group->template_name));
    EXPECT_FALSE(group->unresolved);
    ASSERT_TRUE(group->fragment != nullptr);
    EXPECT_EQ(6, group->fragment->vertexCount());
    EXPECT_EQ(5, group->fragment->edgeCount());

    // Two leaving groups and the monomer's own superatom with both points.
    int superatoms = 0;
    const Superatom* monomer = nullptr;
    for (int s = group->fragment->sgroups.begin(); s != group->fragment->sgroups.end();
         s = group->fragment->sgroups.next(s))
    {
        SGroup& sgroup = group->fragment->sgroups.getSGroup(s);
        // The cast to Superatom below is valid only for groups of this type.
        if (sgroup.type != SGroup::SG_TYPE_SUP)
            continue;
        superatoms++;
        auto& superatom = static_cast<Superatom&>(sgroup);
        if (textOf(superatom.class_name) == "AA")
            monomer = &superatom;
    }
    EXPECT_EQ(3, superatoms);
    ASSERT_NE(nullptr, monomer);
    EXPECT_EQ(2, monomer->attachment_points.size());
    // Of the six atoms only four belong to the monomer itself; the leaving H and O are in
    // superatoms of their own.
    EXPECT_EQ(4, monomer->atoms.size());

    EXPECT_TRUE(glycine(true).getTGroup(false)->unresolved);
}

TEST(MonomerTemplateTest, LeavingGroupLabelsNeedValidAtomsAndLabels)
{
    std::unique_ptr<TGroup> labelled = glycine().getTGroup(true);
    ASSERT_TRUE(labelled->fragment != nullptr);
    EXPECT_EQ(6, labelled->fragment->vertexCount());

    MonomerTemplate outside = glycine();
    // Glycine has atoms 0 to 5, so 6 is the first index past the end.
    outside.AddAttachmentPoint("R3", 1).setLeavingGroup({6});
    try
    {
        outside.getTGroup(true);
        ADD_FAILURE() << "an atom outside the template was used";
    }
    catch (const MonomerTemplate::Error& e)
    {
        EXPECT_STREQ("MonomerTemplate: leaving group atom 6 of attachment point R3 is not an atom of template Gly",
                     e.message());
    }

    MonomerTemplate unlabelled("U", MonomerClass::CHEM, IdtAlias(), false);
    unlabelled.AddAtom("C", Vec3f());
    // The point gets a key but no LABEL property, and the conversion with true needs that label,
    // so the error of the property lookup comes out.
    unlabelled.AddAttachmentPointId("R1", 0);
    EXPECT_THROW(unlabelled.getTGroup(true), DovObjWithProps::Error);
}
