/*
 * Checks DovDocument as the container that numbers monomers, stores templates, connections,
 * molecules and shapes, and refuses duplicates. The tests on monomers and templates start from
 * addTemplates, because a monomer can only be added when its template is known, and then read the
 * result back through the getters. Failures are compared by message through whatOf, or by type
 * where an unknown template ends in std::out_of_range. Ambiguous templates need a second step:
 * processAmbiguousMonomerTemplates derives class and attachment points from the options, so it has
 * to run after the templates are in place.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "base/rapidjson_config.h"
#include <rapidjson/document.h>

#include "biopolymer/dov_document.h"

#include "../base/error_text.h"

using namespace velmor;
using error_text::whatOf;

namespace
{
    // Templates "A" (R1, R2, R3) and "C" (R1, R2) of class Base, "R" of class Sugar (R1, R2).
    void addTemplates(DovDocument& document)
    {
        // A has a third point that C and R lack. That difference lets the ambiguous template cases
        // tell the points common to all options from the full set of one option.
        MonomerTemplate& a = document.addMonomerTemplate("A", "Base", IdtAlias(), false);
        a.AddAttachmentPointId("R1", 0);
        a.AddAttachmentPointId("R2", 1);
        a.AddAttachmentPointId("R3", 2);
        MonomerTemplate& c = document.addMonomerTemplate("C", "Base", IdtAlias(), false);
        c.AddAttachmentPointId("R1", 0);
        c.AddAttachmentPointId("R2", 1);
        MonomerTemplate& r = document.addMonomerTemplate("R", "Sugar", IdtAlias(), false);
        r.AddAttachmentPointId("R1", 0);
        r.AddAttachmentPointId("R2", 1);
    }

    // A negative ratio leaves the ratio unset, which is not the same as an explicit 0: option("A",
    // -1) takes part in the common points, option("C", 0) is skipped.
    DovAmbiguousMonomerOption option(const char* id, float ratio)
    {
        DovAmbiguousMonomerOption result(id);
        if (ratio >= 0)
            result.setRatio(ratio);
        return result;
    }
}

TEST(DovDocumentTest, MonomerIdsAndRefs)
{
    DovDocument document;
    addTemplates(document);
    document.addAmbiguousMonomerTemplate("mixture", "N", "N", IdtAlias(), {option("A", -1), option("C", -1)});

    // Plain and ambiguous monomers share one counter that starts at 0, so A, N and C get 0, 1 and
    // 2. Without a ref of its own a monomer gets "monomer" plus its id.
    EXPECT_EQ("0", document.addMonomer("A", "A")->id());
    EXPECT_EQ("monomer0", document.getMonomerById("0")->ref());
    EXPECT_EQ("1", document.addAmbiguousMonomer("N", "N")->id());
    EXPECT_EQ("2", document.addMonomer("C", "C")->id());
    EXPECT_EQ("Dov Document: Monomer with id='0' already exists",
              whatOf([&] { document.addMonomer("0", "A", "A"); }));
    // An id handed out by the counter is just as taken as one given by the caller.
    EXPECT_EQ("Dov Document: Ambiguous monomer '1' already exists.",
              whatOf([&] { document.addAmbiguousMonomer("1", "N", "N"); }));
    // The unknown template has to stop the call before anything is stored, so id 9 must be absent
    // afterwards.
    EXPECT_THROW(document.addMonomer("9", "X", "X"), std::out_of_range);
    EXPECT_EQ(0u, document.monomers().count("9"));

    // A given ref replaces the generated one instead of joining it, which is why monomer7 finds
    // nothing although id 7 exists.
    document.addMonomer("7", "A", "A", "own-ref");
    EXPECT_EQ("7", document.monomerIdByRef("own-ref"));
    EXPECT_EQ("Dov Document: Monomer with ref monomer7 not found", whatOf([&] { document.monomerIdByRef("monomer7"); }));
    EXPECT_EQ("Dov Document: Monomer with id '8' not found.", whatOf([&] { document.getMonomerById("8"); }));
    EXPECT_EQ((std::vector<std::string>{"0", "1", "2", "7"}), document.monomersIds());
    // Points and class come from the monomer's template: A brings R1 to R3, C brings class Base.
    EXPECT_EQ(3u, document.getMonomerById("0")->attachmentPoints().size());
    EXPECT_EQ(MonomerClass::Base, document.getMonomerClass("2"));
}

TEST(DovDocumentTest, ConnectionsBetweenMonomers)
{
    DovDocument document;
    addTemplates(document);
    document.addMonomer("A", "A");
    document.addMonomer("R", "R");

    // With "pair" at both ends the connection becomes a hydrogen one and uses up no attachment
    // point: its end points carry no point id, and the monomers' own connection maps stay empty.
    const DovConnection& hydrogen = document.addConnection("monomer0", "pair", "monomer1", "pair");
    EXPECT_EQ("hydrogen", hydrogen.connectionType());
    EXPECT_FALSE(hydrogen.ep1().hasStringProp(DovConnectionEndPoint::ATTACHMENT_POINT_ID));
    EXPECT_TRUE(document.getMonomerById("0")->connections().empty());

    // "pair" on one side only is refused, and the failed call must leave no connection behind, or
    // the count of 3 further down would be 4.
    EXPECT_EQ("Dov Document: Wrong hydrogen connection - both attachment point should be 'pair' but got 'R2' and "
              "'pair'.",
              whatOf([&] { document.addConnection("monomer0", "R2", "monomer1", "pair"); }));

    const DovConnection& single = document.addConnection("monomer0", "R2", "monomer1", "R1");
    EXPECT_EQ("single", single.connectionType());
    EXPECT_EQ("monomer0", single.ep1().getStringProp(DovConnectionEndPoint::MONOMER_ID));
    EXPECT_EQ("R1", single.ep2().getStringProp(DovConnectionEndPoint::ATTACHMENT_POINT_ID));
    // A single connection is entered in both monomers, keyed by the monomer's own point and
    // holding the partner: monomer0 has R2 -> (monomer1, R1), monomer1 has R1 -> (monomer0, R2).
    EXPECT_EQ(std::make_pair(std::string("monomer1"), std::string("R1")),
              document.getMonomerById("0")->connections().at("R2"));
    EXPECT_EQ(std::make_pair(std::string("monomer0"), std::string("R2")),
              document.getMonomerById("1")->connections().at("R1"));

    DovConnectionEndPoint ep1;
    DovConnectionEndPoint ep2;
    // End points without any properties are accepted here, and the connection still gets type
    // "single".
    document.addNonSequenceConnection(ep1, ep2);
    EXPECT_EQ(3u, document.connections().size());
    // Indices follow the order of adding, so 2 is the non-sequence connection and 1 the single one
    // made by addConnection. Only the former counts as explicit.
    EXPECT_TRUE(document.isExplicitConnection(2));
    EXPECT_FALSE(document.isExplicitConnection(1));
    EXPECT_EQ("single", document.connections()[2].connectionType());
}

TEST(DovDocumentTest, TemplateIdsAreUniquePerKind)
{
    DovDocument document;
    addTemplates(document);
    EXPECT_EQ("Dov Document: Template with id 'A' already added",
              whatOf([&] { document.addMonomerTemplate("A", "Sugar", IdtAlias(), false); }));
    // A ready-made template goes through another overload that has to keep the same rule. The
    // class plays no part in it: Sugar clashes above just as Base does here.
    MonomerTemplate copy("A", MonomerClass::Base, IdtAlias(), false);
    EXPECT_EQ("Dov Document: Template with id 'A' already added", whatOf([&] { document.addMonomerTemplate(copy); }));
    document.addAmbiguousMonomerTemplate("mixture", "N", "N", IdtAlias(), {option("A", -1)});
    EXPECT_EQ("Dov Document: Ambiguous monomer template 'N' already exists.",
              whatOf([&] { document.addAmbiguousMonomerTemplate("mixture", "N", "N", IdtAlias(), {}); }));
    EXPECT_TRUE(document.hasAmbiguousMonomerTemplate("N"));
    EXPECT_FALSE(document.hasAmbiguousMonomerTemplateWithId("A"));
    // One lookup serves both kinds of template, so the template type is what tells them apart.
    EXPECT_EQ(DovBaseMonomerTemplate::TemplateType::AmbiguousMonomer, document.getMonomerTemplate("N").templateType());
    EXPECT_EQ(MonomerClass::Sugar, document.getMonomerTemplate("R").monomerClass());
    EXPECT_THROW(document.getMonomerTemplate("Z"), std::out_of_range);
    // The library part is the base's own and not filled by the document.
    EXPECT_TRUE(document.monomerTemplates().empty());
}

TEST(DovDocumentTest, AmbiguousTemplatesTakeClassAndCommonPointsOfTheirOptions)
{
    struct Case
    {
        const char* name;
        std::vector<DovAmbiguousMonomerOption> options;
        MonomerClass monomerClass;
        std::vector<std::string> points;
    };
    // Expected points are those shared by the options that count. A and R share R1 and R2 even
    // though their classes differ, which only turns the class to Unknown. With C at ratio 0, A
    // stands alone and R3 survives; counting C would have cut it. With both at 0 no points are
    // left, yet the class is still Base.
    const Case cases[] = {
        {"same class", {option("A", -1), option("C", -1)}, MonomerClass::Base, {"R1", "R2"}},
        {"mixed classes", {option("A", -1), option("R", -1)}, MonomerClass::Unknown, {"R1", "R2"}},
        {"zero ratio skipped", {option("C", 0), option("A", 2)}, MonomerClass::Base, {"R1", "R2", "R3"}},
        {"all zero", {option("A", 0), option("C", 0)}, MonomerClass::Base, {}},
    };
    for (const Case& c : cases)
    {
        DovDocument document;
        addTemplates(document);
        document.addAmbiguousMonomerTemplate("mixture", "N", "N", IdtAlias(), c.options);
        // Class and points are read only after this call, which resolves the option ids against
        // the templates added above.
        document.processAmbiguousMonomerTemplates();
        const DovAmbiguousMonomerTemplate& ambiguous = document.ambiguousTemplates().at("N");
        EXPECT_EQ(c.monomerClass, ambiguous.monomerClass()) << c.name;
        std::vector<std::string> points;
        for (const auto& entry : ambiguous.attachmentPoints())
            points.push_back(entry.first);
        EXPECT_EQ(c.points, points) << c.name;
    }

    DovDocument both;
    addTemplates(both);
    // The conflict is spread over two options, a ratio on C and a probability on A, so it shows
    // only when the template is looked at as a whole. Adding it succeeds; the processing step
    // throws.
    DovAmbiguousMonomerOption weighted("A");
    weighted.setProbability(0.5f);
    both.addAmbiguousMonomerTemplate("alternatives", "N", "N", IdtAlias(), {option("C", 1), weighted});
    EXPECT_EQ("Dov Document: Ambiguous monomer template 'N' has options with both ratio and probability set.",
              whatOf([&] { both.processAmbiguousMonomerTemplates(); }));
}

TEST(DovDocumentTest, MoleculesRawJsonAndShapes)
{
    DovDocument document;
    document.addMolecule("mol0");
    EXPECT_EQ("Dov Document: Molecule with ref='mol0' already exists", whatOf([&] { document.addMolecule("mol0"); }));

    rapidjson::Document value;
    value.Parse(R"({"type": "molecule", "atoms": []})");
    document.addMolecule(value, "mol1");
    // Raw JSON molecules may repeat a ref, unlike the molecule added by ref alone above. Both are
    // stored, and the ref resolves to index 0, the first of them; mol0 does not shift that index.
    document.addMolecule(value, "mol1");
    EXPECT_EQ(2u, document.jsonMolecules().Size());
    EXPECT_EQ(0, document.moleculeIdxByRef("mol1"));
    EXPECT_EQ("Dov Document: Molecule with ref mol9 not found", whatOf([&] { document.moleculeIdxByRef("mol9"); }));
    EXPECT_EQ(4u, document.moleculesRefs().size());

    document.addMetaObject(value);
    document.addRGroup(value);
    EXPECT_STREQ("molecule", document.metaObjects()[0]["type"].GetString());
    EXPECT_EQ(1u, document.rgroups().Size());

    document.addMonomerShape("s", true, "double helix", Vec2f(1, 2), {"monomer0"});
    EXPECT_EQ(DovMonomerShape::double_helix, document.monomerShapes()[0].shape());
    // Shape names are matched with case, so a capital D is enough to make the name unknown.
    EXPECT_EQ("Monomer Shape: Unknown shape type Double helix",
              whatOf([&] { document.addMonomerShape("t", false, "Double helix", Vec2f(), {}); }));

    // The annotation does not exist until addAnnotation creates it; reading it before gives an
    // empty optional.
    EXPECT_FALSE(document.annotation().has_value());
    document.addAnnotation()->setStringProp(0, "x");
    EXPECT_TRUE(document.annotation().has_value());
    document.setFastaProps({">seq"});
    EXPECT_EQ(1u, document.fastaProps().size());
}
