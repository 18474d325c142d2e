/*
 * Checks image objects that hold a box, a format and the image bytes. The last constructor
 * argument decides how the text is taken: true decodes it from base64, false keeps it as raw
 * bytes, and encodeBase64 turns either form back into base64. Copies are examined twice, through
 * clone on one object and through cloning a whole MetaDataStorage.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/base64.h"
#include "molecule/embedded_image_object.h"
#include "molecule/meta_data_storage.h"

using namespace velmor;

namespace
{
    void expectBox(const MetaObject& object, float left, float bottom, float right, float top)
    {
        Rect2f box;
        object.getBoundingBox(box);
        EXPECT_EQ(box.left(), left);
        EXPECT_EQ(box.bottom(), bottom);
        EXPECT_EQ(box.right(), right);
        EXPECT_EQ(box.top(), top);
    }
}

TEST(EmbeddedImageObject, Base64DataIsDecodedAndEncodedBack)
{
    struct Case
    {
        std::string bytes;
        std::string base64;
    };
    // The last entry passes the length 6 because its bytes contain a zero; built from the plain
    // literal, the string would end after the G. Six bytes make two full groups of three, so the
    // base64 has eight characters and no padding.
    const Case cases[] = {
        {"", ""},
        {"A", "QQ=="},
        {"AB", "QUI="},
        {"ABC", "QUJD"},
        {std::string("\x89PNG\0\xff", 6), "iVBORwD/"},
    };
    const Rect2f box(Vec2f(0, 0), Vec2f(1, 1));
    for (const Case& c : cases)
    {
        const EmbeddedImageObject decoded(box, EmbeddedImageObject::PNG, c.base64, true);
        EXPECT_EQ(decoded.imageData(), c.bytes) << c.base64;
        EXPECT_EQ(encodeBase64(decoded), c.base64);

        const EmbeddedImageObject raw(box, EmbeddedImageObject::SVG, c.bytes, false);
        EXPECT_EQ(raw.imageData(), c.bytes);
        EXPECT_EQ(raw.imageFormat(), EmbeddedImageObject::SVG);
        EXPECT_EQ(encodeBase64(raw), c.base64);
    }
}

TEST(EmbeddedImageObject, InvalidBase64MakesNoObject)
{
    const Rect2f box;
    // The texts break different rules: a length of three, padding before a data character, a
    // character outside the standard alphabet, and a trailing newline.
    for (const char* text : {"QQ=", "Q=Q=", "QU-D", "QUJD\n"})
        EXPECT_THROW(EmbeddedImageObject(box, EmbeddedImageObject::PNG, text, true), Base64::Error) << text;
}

TEST(EmbeddedImageObject, OffsetKeepsTheBoxNormalisedAndCloneIsDeep)
{
    EmbeddedImageObject image(Rect2f(Vec2f(1, 2), Vec2f(3, 5)), EmbeddedImageObject::SVG, "<svg/>", false);
    EXPECT_EQ(image.classId(), 0x0FCB6BAFu);
    expectBox(image, 1, 2, 3, 5);

    const std::unique_ptr<MetaObject> copy = image.clone();
    // The copy is taken before the move, so a box shared by the two objects would show up below.
    // Both corners shift by the same vector: (1, 2) becomes (-3, -8) and (3, 5) becomes (-1, -5).
    image.offset(Vec2f(-4, -10));
    expectBox(image, -3, -8, -1, -5);
    expectBox(*copy, 1, 2, 3, 5);
    // A fatal check, because the static_cast below is valid only for an object of this class.
    ASSERT_EQ(copy->classId(), EmbeddedImageObject::CID);
    const auto& copied = static_cast<const EmbeddedImageObject&>(*copy);
    EXPECT_EQ(copied.imageData(), "<svg/>");
    EXPECT_EQ(copied.imageFormat(), EmbeddedImageObject::SVG);
}

TEST(EmbeddedImageObject, StorageListsImagesUnderTheirClass)
{
    MetaDataStorage storage;
    storage.addMetaObject(std::make_unique<ReactionPlusObject>(Vec2f(0, 0)));
    storage.addMetaObject(
        std::make_unique<EmbeddedImageObject>(Rect2f(), EmbeddedImageObject::PNG, std::string("QUJD"), true));
    ASSERT_EQ(storage.getMetaCount(EmbeddedImageObject::CID), 1);
    // The argument 0 counts within the image class, the result within the whole storage. The plus
    // object was added first and has index 0, so the first image is at 1.
    EXPECT_EQ(storage.getMetaObjectIndex(EmbeddedImageObject::CID, 0), 1);
    EXPECT_EQ(storage.getNonChemicalMetaCount(), 1);

    MetaDataStorage copy;
    copy.clone(storage);
    const auto& image = static_cast<const EmbeddedImageObject&>(copy.getMetaObject(EmbeddedImageObject::CID, 0));
    EXPECT_EQ(image.imageData(), "ABC");
}
