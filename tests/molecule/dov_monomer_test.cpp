/*
 * Tests monomers, ambiguous monomers and the ambiguous template. Most of it concerns attachment
 * points: a point must exist before it is connected, carries one link at a time, to a monomer or
 * to a molecule atom, and can be reused only after it is disconnected. The rest covers references,
 * options, hydrogen connections, and the matching and copying of templates.
 */
#include <gtest/gtest.h>

#include <string>

#include "molecule/dov_ambiguous_monomer.h"
#include "molecule/dov_ambiguous_monomer_template.h"
#include "molecule/dov_monomer.h"

using namespace velmor;

namespace
{
    // The points R1 and R2 are the only ones the monomer has, so a test that needs an unknown
    // point can use R3.
    DovMonomer monomerWithPoints(const std::string& id)
    {
        DovMonomer monomer(id, "A", "Ala");
        DovBaseMonomer::AttachmentPoints points;
        points.emplace("R1", DovAttachmentPoint(0));
        points.emplace("R2", DovAttachmentPoint(1));
        monomer.setAttachmentPoints(points);
        return monomer;
    }

    // An empty result means that the action did not throw. Only DovBaseMonomer::Error is caught;
    // another exception would escape and fail the test.
    std::string errorOf(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const DovBaseMonomer::Error& e)
        {
            return e.message();
        }
        return "";
    }
}

TEST(DovMonomerTest, RefsArePrefixAndId)
{
    // The two classes use different prefixes, and the hyphen belongs to the ambiguous one only.
    EXPECT_EQ("monomer12", DovMonomer("12", "A", "Ala").ref());
    EXPECT_EQ("ambiguousMonomer-3", DovAmbiguousMonomer("3", "X", "amb").ref());
}

TEST(DovMonomerTest, ConnectionRulesPerAttachmentPoint)
{
    const std::string prefix = "Dov Base Monomer: ";
    struct Case
    {
        const char* name;
        std::function<void(DovMonomer&)> action;
        const char* error;
    };
    // Repeating the same link to a monomer is accepted without effect, but a link to another
    // monomer is refused. For a molecule atom even the identical link is refused. A point linked
    // to one kind cannot take the other, and the message names the link that is already there, not
    // the new one.
    const Case cases[] = {
        {"same link twice",
         [](DovMonomer& m) {
             m.connectAttachmentPointTo("R2", "monomer2", "R1");
             m.connectAttachmentPointTo("R2", "monomer2", "R1");
         },
         ""},
        {"other monomer link",
         [](DovMonomer& m) {
             m.connectAttachmentPointTo("R2", "monomer2", "R1");
             m.connectAttachmentPointTo("R2", "monomer3", "R1");
         },
         "Monomer 'A(monomer1)' attachment point 'R2' already connected to monomer'monomer2' attachment point 'R1'"},
        {"unknown point", [](DovMonomer& m) { m.connectAttachmentPointTo("R3", "monomer2", "R1"); },
         "Unknown attachment point 'R3' in monomer 'A(monomer1)'"},
        {"molecule atom twice",
         [](DovMonomer& m) {
             m.connectAttachmentPointToMolecule("R1", "mol0", 4);
             m.connectAttachmentPointToMolecule("R1", "mol0", 4);
         },
         "Monomer 'A(monomer1)' attachment point 'R1' already connected to molecule 'mol0' atom '4'"},
        {"monomer after molecule",
         [](DovMonomer& m) {
             m.connectAttachmentPointToMolecule("R1", "mol0", 4);
             m.connectAttachmentPointTo("R1", "monomer2", "R2");
         },
         "Monomer 'A(monomer1)' attachment point 'R1' already connected to molecule 'mol0' atom '4'"},
        {"molecule after monomer",
         [](DovMonomer& m) {
             m.connectAttachmentPointTo("R1", "monomer2", "R2");
             m.connectAttachmentPointToMolecule("R1", "mol0", 4);
         },
         "Monomer 'A(monomer1)' attachment point 'R1' already connected to monomer'monomer2' attachment point 'R2'"},
        {"disconnect twice",
         [](DovMonomer& m) {
             m.connectAttachmentPointTo("R1", "monomer2", "R2");
             m.disconnectAttachmentPoint("R1");
             // The first call has removed the link, so this one finds nothing to remove and throws
             // instead of passing silently.
             m.disconnectAttachmentPoint("R1");
         },
         "Attachment point 'R1' is not connected"},
    };
    for (const Case& c : cases)
    {
        // A new monomer for each row keeps the links made by one action from affecting the next.
        DovMonomer monomer = monomerWithPoints("1");
        const std::string error = errorOf([&] { c.action(monomer); });
        // The rows leave out the common prefix. It is added only if an error is expected, as the
        // result without an error is an empty string.
        EXPECT_EQ(c.error[0] ? prefix + c.error : std::string(), error) << c.name;
    }
}

TEST(DovMonomerTest, LinksAreRecordedAndRemoved)
{
    DovMonomer monomer = monomerWithPoints("1");
    monomer.connectAttachmentPointTo("R2", "monomer2", "R1");
    monomer.connectAttachmentPointToMolecule("R1", "mol0", 3);
    EXPECT_EQ(1u, monomer.connections().size());
    // Links to molecules are kept apart from those to monomers, under the attachment point's name
    // with the molecule and the atom index: R1 gives mol0 and 3.
    EXPECT_EQ(std::make_pair(std::string("mol0"), 3), monomer.connectionsToMolecules().at("R1"));
    // One method serves both kinds of link: here it removes the molecule link of R1, then the
    // monomer link of R2.
    monomer.disconnectAttachmentPoint("R1");
    EXPECT_TRUE(monomer.connectionsToMolecules().empty());
    monomer.disconnectAttachmentPoint("R2");
    EXPECT_TRUE(monomer.connections().empty());
}

TEST(DovMonomerTest, SelectedPositionAndOptionKeys)
{
    DovMonomer monomer("1", "A", "Ala");
    // An option that was never set and one set to false both count as not selected.
    EXPECT_FALSE(monomer.selected());
    monomer.setBoolProp(DovMonomer::SELECTED, false);
    EXPECT_FALSE(monomer.selected());
    monomer.setBoolProp(DovMonomer::SELECTED, true);
    EXPECT_TRUE(monomer.selected());

    // The position is given in three dimensions; x and y are what the checks read back.
    monomer.setPosition(Vec3f(1, 2, 3));
    ASSERT_TRUE(monomer.position().has_value());
    EXPECT_FLOAT_EQ(1.f, monomer.position()->x);
    EXPECT_FLOAT_EQ(2.f, monomer.position()->y);

    EXPECT_EQ(std::make_pair(true, 0), monomer.getIntPropIdx("seqid"));
    DovAmbiguousMonomer ambiguous("2", "X", "amb");
    ambiguous.setBoolProp(DovAmbiguousMonomer::SELECTED, true);
    EXPECT_TRUE(ambiguous.selected());

    // Adding the same partner twice leaves a single entry.
    monomer.addHydrogenConnection("monomer5");
    monomer.addHydrogenConnection("monomer5");
    EXPECT_EQ(1u, monomer.hydrogenConnections().size());
    monomer.setTextAnnotation("note");
    EXPECT_EQ("note", monomer.annotation()->getStringProp(DovObjectAnnotation::TEXT));
}

TEST(DovMonomerTest, TemplatesMatchIdtNamesAndCopyAllButTheirKind)
{
    // The alias is built from a base name alone, and the internal form "/iPhos/" is derived from
    // it. A lookup must match both text and position, so "/5Phos/" is not found as an internal
    // modification.
    DovAmbiguousMonomerTemplate ambiguous("mixture", "amb", "N", IdtAlias("Phos"),
                                          {DovAmbiguousMonomerOption("A"), DovAmbiguousMonomerOption("C")});
    // The constructor takes no monomer class, and the template reports Unknown.
    EXPECT_EQ(MonomerClass::Unknown, ambiguous.monomerClass());
    EXPECT_EQ(DovBaseMonomerTemplate::TemplateType::AmbiguousMonomer, ambiguous.templateType());
    EXPECT_TRUE(ambiguous.hasIdtAlias("/iPhos/", IdtModification::INTERNAL));
    EXPECT_FALSE(ambiguous.hasIdtAlias("/5Phos/", IdtModification::INTERNAL));
    EXPECT_FALSE(ambiguous.hasIdtAlias("", static_cast<IdtModification>(4)));
    EXPECT_TRUE(ambiguous.hasIdtAliasBase("Phos"));
    EXPECT_FALSE(ambiguous.options()[0].ratio().has_value());

    DovAmbiguousMonomerTemplate empty("alternatives", "e", "E", IdtAlias("B", "/5B/", "", "/3B/"), {});
    EXPECT_FALSE(empty.hasIdtAlias("", IdtModification::INTERNAL));

    // The copy takes over the id, so "e" becomes "amb", but the subtype is left alone: it stays
    // "alternatives" and does not become "mixture".
    empty.copy(ambiguous);
    EXPECT_EQ("amb", empty.id());
    EXPECT_EQ("alternatives", empty.subtype());
    EXPECT_EQ(DovBaseMonomerTemplate::TemplateType::AmbiguousMonomer, empty.templateType());
}
