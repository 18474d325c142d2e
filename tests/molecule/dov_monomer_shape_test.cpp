/*
 * Tests a monomer shape: the mapping between its type and the type's name, the errors for values
 * outside that mapping, and copying. The constructor takes the type as a name and converts it, so
 * a bad name already fails there. Options come from the shared base and must travel with the other
 * members.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "molecule/dov_monomer_shape.h"

using namespace velmor;

TEST(DovMonomerShape, ShapeNamesMapBothWays)
{
    struct Case
    {
        const char* name;
        DovMonomerShape::shape_type type;
    };
    // Each pair is checked in both directions. The names contain spaces where the enumerators have
    // underscores.
    const Case cases[] = {
        {"generic", DovMonomerShape::generic},
        {"antibody", DovMonomerShape::antibody},
        {"double helix", DovMonomerShape::double_helix},
        {"globular protein", DovMonomerShape::globular_protein},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(DovMonomerShape::strToShapeType(c.name), c.type);
        EXPECT_EQ(DovMonomerShape::shapeTypeToStr(c.type), c.name);
    }
    EXPECT_STREQ(DovMonomerShape::ref_prefix, "monomerShape-");
}

TEST(DovMonomerShape, UnknownShapeNameOrTypeThrows)
{
    // Names are matched exactly, so a capital letter or a hyphen in place of the space is enough
    // to fail.
    for (const char* name : {"Generic", "double-helix", ""})
    {
        try
        {
            DovMonomerShape shape("1", false, name, Vec2f(), {});
            FAIL() << name;
        }
        catch (const DovMonomerShape::Error& e)
        {
            EXPECT_EQ(std::string(e.what()), std::string("Monomer Shape: Unknown shape type ") + name);
        }
    }
    // Neither value is one of the four types. There is no name to print, so the message carries
    // the number, for example "Unknown shape type 4".
    for (int value : {-1, 4})
    {
        try
        {
            DovMonomerShape::shapeTypeToStr(static_cast<DovMonomerShape::shape_type>(value));
            FAIL() << value;
        }
        catch (const DovMonomerShape::Error& e)
        {
            EXPECT_EQ(std::string(e.what()), "Monomer Shape: Unknown shape type " + std::to_string(value));
        }
    }
}

TEST(DovMonomerShape, CopiesEveryMemberAndTheOptions)
{
    DovMonomerShape original("7", true, "antibody", Vec2f(1.5f, -2), {"monomer1", "monomer4"});
    original.setStringProp(0, "opt");
    EXPECT_TRUE(original.getBoolPropStrToIdx().empty());

    DovMonomerShape copy(original);
    // Starts with other values in every member, so that one skipped by the assignment would be
    // noticed.
    DovMonomerShape assigned("8", false, "generic", Vec2f(), {});
    assigned = original;
    for (const DovMonomerShape* shape : {&copy, &assigned})
    {
        EXPECT_EQ(shape->id(), "7");
        EXPECT_TRUE(shape->collapsed());
        EXPECT_EQ(shape->shape(), DovMonomerShape::antibody);
        EXPECT_EQ(shape->position(), Vec2f(1.5f, -2));
        EXPECT_EQ(shape->monomers(), (std::vector<std::string>{"monomer1", "monomer4"}));
        EXPECT_EQ(shape->getStringProp(0), "opt");
    }

    DovMonomerShape moved(std::move(copy));
    EXPECT_EQ(moved.monomers().size(), 2u);
    EXPECT_EQ(moved.getStringProp(0), "opt");
    // Reading the moved-from shape is intended: moving copies the options, so they remain in the
    // source.
    EXPECT_EQ(copy.getStringProp(0), "opt");
}
