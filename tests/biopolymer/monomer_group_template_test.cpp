/*
 * Exercises monomer groups: which members a group takes from a library, how it finds them by
 * class, which IDT names it answers to and when its connections make it valid. Each group gets its
 * members by id from a library, so a template has to be in the library before a group can add it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "biopolymer/monomer_template_library.h"

using namespace velmor;

namespace
{
    DovConnectionEndPoint endPoint(const char* templateId)
    {
        DovConnectionEndPoint point;
        // A null id leaves TEMPLATE_ID unset, which is how the validity table builds an end point
        // that names no template.
        if (templateId != nullptr)
            point.setStringProp(DovConnectionEndPoint::TEMPLATE_ID, templateId);
        return point;
    }

    void fill(MonomerTemplateLibrary& library)
    {
        library.addMonomerTemplate("R", "Sugar", IdtAlias(), false);
        library.addMonomerTemplate("dR", "Sugar", IdtAlias(), false);
        library.addMonomerTemplate("A", "Base", IdtAlias(), false);
        library.addMonomerTemplate("P", "Phosphate", IdtAlias(), false);
    }
}

TEST(MonomerGroupTemplateTest, MembersByClassFollowIdOrder)
{
    MonomerTemplateLibrary library;
    fill(library);
    MonomerGroupTemplate group("G", "g", "RNA");
    group.addTemplate(library, "dR");
    group.addTemplate(library, "R");
    group.addTemplate(library, "R");
    EXPECT_EQ(2u, group.monomerTemplates().size());
    // The ids keep the order of adding, dR before R. The class lookup below follows id order
    // instead, where 'R' (82) sorts before 'd' (100), so R is the Sugar it returns.
    EXPECT_EQ((std::vector<std::string>{"dR", "R"}), group.templateIds());
    EXPECT_TRUE(group.hasTemplate(MonomerClass::Sugar));
    EXPECT_TRUE(group.hasTemplateClass(MonomerClass::Sugar));
    EXPECT_FALSE(group.hasTemplate(MonomerClass::Sugar, "dR"));
    EXPECT_TRUE(group.hasTemplate(MonomerClass::Sugar, "R"));
    EXPECT_EQ("R", group.getTemplateByClass(MonomerClass::Sugar).id());
    EXPECT_EQ("monomerGroupTemplate-G", group.ref());

    try
    {
        group.getTemplateByClass(MonomerClass::Base);
        ADD_FAILURE() << "a group without a base has one";
    }
    catch (const MonomerGroupTemplate::Error& e)
    {
        EXPECT_STREQ("MonomerGroupTemplate: Monomer template with class Base not found in monomer temmplate group G.",
                     e.message());
    }
    // The library does not know X, so its own error type comes through, and the failed add must
    // leave the group's two ids as they were.
    EXPECT_THROW(group.addTemplate(library, "X"), MonomerTemplateLibrary::Error);
    EXPECT_EQ(2u, group.templateIds().size());
}

TEST(MonomerGroupTemplateTest, IdtNames)
{
    MonomerGroupTemplate derived("G", "g", "RNA", "rA");
    EXPECT_TRUE(derived.hasIdtAlias("/5rA/", IdtModification::FIVE_PRIME_END));
    EXPECT_TRUE(derived.hasIdtAliasBase("rA"));

    MonomerGroupTemplate plain("H", "h", "RNA");
    EXPECT_FALSE(plain.hasIdtAlias("", IdtModification::INTERNAL));
    // A group built without an IDT name has an empty base name, which equals the empty string,
    // whereas the empty modification name above matches nothing.
    EXPECT_TRUE(plain.hasIdtAliasBase(""));
    EXPECT_FALSE(plain.aliasAxoLabs().has_value());
}

TEST(MonomerGroupTemplateTest, ValidWhenConnectionsJoinAllMembers)
{
    struct Link
    {
        const char* first;
        const char* second;
    };
    struct Case
    {
        const char* name;
        std::vector<const char*> members;
        std::vector<Link> links;
        bool valid;
    };
    // Without connections a group is valid. Once members are linked, the links must reach all of
    // them and stay inside the group: with R, A and P, the link R-A alone leaves P out, and adding
    // R-P joins all three.
    const Case cases[] = {
        {"no connections", {"R", "A", "P"}, {}, true},
        {"self connection only", {"R"}, {{"R", "R"}}, true},
        {"chain", {"R", "A", "P"}, {{"R", "A"}, {"R", "P"}}, true},
        {"by ref", {"R", "A"}, {{"monomerTemplate-R", "A"}}, true},
        {"one left out", {"R", "A", "P"}, {{"R", "A"}}, false},
        {"outside the group", {"R", "A"}, {{"R", "A"}, {"R", "P"}}, false},
        {"end point without template", {"R", "A"}, {{"R", nullptr}}, false},
    };
    MonomerTemplateLibrary library;
    fill(library);
    for (const Case& c : cases)
    {
        MonomerGroupTemplate group("G", "g", "RNA");
        for (const char* id : c.members)
            group.addTemplate(library, id);
        for (const Link& link : c.links)
            group.addConnection("single", endPoint(link.first), endPoint(link.second));
        EXPECT_EQ(c.valid, group.isValid()) << c.name;
    }
}
