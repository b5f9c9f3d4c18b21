/*
 * Checks what a light holds when new, what it reads from records of several versions, what it
 * writes, how its box follows its object, and what a copy takes. The record tests share one path,
 * "Records/light": WriteFile puts bytes there and LoadRecord reads them into a light, with the
 * version given by the caller because these bytes carry none. The box and copy tests work on
 * lights that belong to objects instead.
 */
#include "EngineCore/HighLevel/Object/ObjectLightAttributes.h"
#include "Tests/Support/ObjectTestSupport.h"

namespace Quorin::EngineCore
{
namespace
{
using Testing::ExpectBox;
using Testing::ObjectTest;

// When this flag is set in a record, the extra values follow the flags word, as many of them as
// the version keeps.
constexpr uint32 kExtra = ObjectLightAttributes::kFlagExtraValues;

class ObjectLightAttributesTest : public ObjectTest
{
protected:
    // False if either the open or the load fails; the load is not tried on a file that did not
    // open.
    static bool LoadRecord(ObjectLightAttributes& light, uint32 version)
    {
        File file;
        return file.OpenForLoad("Records/light") && light.Load(file, version);
    }
};

TEST_F(ObjectLightAttributesTest, ANewLightIsAWhiteDirectionalLight)
{
    const ObjectLightAttributes light;
    EXPECT_EQ(light.GetKind(), ObjectLightAttributes::kKindDirectional);
    EXPECT_EQ(light.GetClipMask(), 0x1);
    EXPECT_EQ(light.GetRange(), 1.0f);
    EXPECT_EQ(light.GetFlags(), 0u);
    for (uint32 i = 0; i < 4; ++i)
        EXPECT_EQ(light.GetColor()[i], 0xFF);
    EXPECT_EQ(light.GetShadowClipRectangle()[0], -1.0f);
    EXPECT_EQ(light.GetShadowClipRectangle()[3], 1.0f);
    EXPECT_FLOAT_EQ(light.GetExtraValues()[1], 0.3f);
    EXPECT_FLOAT_EQ(light.GetExtraValues()[2], 0.01f);
}

TEST_F(ObjectLightAttributesTest, RecordsOfEachVersionReadWhatTheyHold)
{
    // iStoredFlags is what goes into the record and iFlags what the light reports after loading;
    // the two differ where the load adds or drops a flag.
    struct Case
    {
        uint32 iVersion;
        uint32 iStoredFlags;
        uint32 iFlags;
        uint16 iClipMask;
        float aExtra[3];
    };
    // Version 17 gains the active flag on loading, and version 23 loses the extra flag because no
    // values follow it. Version 30 reads two values and keeps the default 0.01 as the third,
    // version 45 is the first row with a clip mask of its own, and version 52 reads all three
    // values.
    const Case cases[] = {
        {17, 0x1, 0x1 | ObjectLightAttributes::kFlagActive, 0x1, {1.0f, 0.3f, 0.01f}},
        {23, kExtra, 0, 0x1, {1.0f, 0.3f, 0.01f}},
        {30, kExtra, kExtra, 0x1, {5.0f, 6.0f, 0.01f}},
        {44, 0x4, 0x4, 0x1, {1.0f, 0.3f, 0.01f}},
        {45, kExtra, kExtra, 0x6, {5.0f, 6.0f, 0.01f}},
        {52, kExtra, kExtra, 0x6, {5.0f, 6.0f, 7.0f}},
    };
    for (const Case& test : cases)
    {
        WriteFile("Records/light", [&](File& file) {
            file.BeginWriteSection();
            // The kind takes 32 bits before version 45 and shares those four bytes with the clip
            // mask from then on, so the colour starts at the same offset either way.
            if (test.iVersion < 45)
                file << uint32(ObjectLightAttributes::kKindPoint);
            else
                file << uint16(ObjectLightAttributes::kKindPoint) << uint16(0x6);
            file << uint8(10) << uint8(20) << uint8(30) << uint8(40) << test.iStoredFlags;
            // What the version stores with the flag.
            if ((test.iStoredFlags & kExtra) && test.iVersion > 23)
            {
                file << 5.0f << 6.0f;
                if (test.iVersion >= 52)
                    file << 7.0f;
            }
            file.EndWriteSection();
        });
        // A fresh light for each case, so a value the record lacks shows its default and not what
        // the previous case loaded.
        ObjectLightAttributes light;
        ASSERT_TRUE(LoadRecord(light, test.iVersion));
        EXPECT_EQ(light.GetKind(), ObjectLightAttributes::kKindPoint) << test.iVersion;
        EXPECT_EQ(light.GetClipMask(), test.iClipMask) << test.iVersion;
        EXPECT_EQ(light.GetFlags(), test.iFlags) << test.iVersion;
        EXPECT_EQ(light.GetColor()[0], 10);
        EXPECT_EQ(light.GetColor()[3], 40);
        for (uint32 i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(light.GetExtraValues()[i], test.aExtra[i]) << test.iVersion << " value " << i;
    }
}

TEST_F(ObjectLightAttributesTest, ASavedLightReadsBackAndADynamicOneDropsItsExtraValues)
{
    ObjectLightAttributes light;
    light.SetKind(ObjectLightAttributes::kKindPoint);
    light.SetClipMask(0x30);
    light.SetColor(1, 2, 3, 4);
    light.SetFlags(kExtra | ObjectLightAttributes::kFlagActive);
    light.SetExtraValues(0.5f, 0.25f, 0.125f);
    WriteFile("Records/light", [&](File& file) { EXPECT_TRUE(light.Save(file)); });
    // Section size 4, kind 2, clip mask 2, colour 4, flags 4 and three floats 12: 28 bytes.
    EXPECT_EQ(Testing::GameFiles::Files()["Records/light"].size(), 4u + 2u + 2u + 4u + 4u + 12u);
    ObjectLightAttributes copy;
    ASSERT_TRUE(LoadRecord(copy, 52));
    EXPECT_EQ(copy.GetClipMask(), 0x30);
    EXPECT_EQ(copy.GetFlags(), kExtra | ObjectLightAttributes::kFlagActive);
    EXPECT_EQ(copy.GetColor()[2], 3);
    EXPECT_FLOAT_EQ(copy.GetExtraValues()[2], 0.125f);

    light.SetFlags(kExtra | ObjectLightAttributes::kFlagDynamic);
    WriteFile("Records/light", [&](File& file) { EXPECT_TRUE(light.Save(file)); });
    // The extra flag is gone from the light itself after the save, not just from the record, which
    // is 12 bytes shorter at 16.
    EXPECT_EQ(light.GetFlags(), ObjectLightAttributes::kFlagDynamic);
    EXPECT_EQ(Testing::GameFiles::Files()["Records/light"].size(), 4u + 2u + 2u + 4u + 4u);
}

TEST_F(ObjectLightAttributesTest, APointLightsBoxScalesWithItsObjectAndAncestors)
{
    Object* parent = New();
    Object* lamp = New(Object::kTypeLight);
    parent->GetTransform().SetScale(Vector3(3.0f, 3.0f, 3.0f));
    lamp->GetTransform().SetScale(Vector3(1.0f, 2.0f, 3.0f));
    Attach(parent, lamp);
    Place(parent, Vector3(1.0f, 0.0f, 0.0f));
    ObjectLightAttributes* light = lamp->GetLightAttributes();

    Box box;
    // The light is still directional, a kind without a box: the result is false and the box is
    // zero.
    EXPECT_FALSE(light->ComputeBoundingBox(box));
    EXPECT_TRUE(box.IsZero());
    light->SetKind(ObjectLightAttributes::kKindPoint);
    // The lamp's scales 1, 2 and 3 have the mean 2; times the parent's 3 and the default range 1
    // that makes 6. The box below reaches 6 each way from the lamp at x = 1, so from -5 to 7.
    EXPECT_FLOAT_EQ(light->GetWorldScale(), 6.0f);
    EXPECT_TRUE(light->ComputeBoundingBox(box));
    ExpectBox(box, Vector3(-5.0f, -6.0f, -6.0f), Vector3(7.0f, 6.0f, 6.0f));
    light->SetRange(0.5f);
    // Half the range gives half the scale, with no new placement of the objects in between.
    EXPECT_FLOAT_EQ(light->GetWorldScale(), 3.0f);
}

TEST_F(ObjectLightAttributesTest, ACopyTakesEveryField)
{
    Object* source = New(Object::kTypeLight);
    ObjectLightAttributes* other = source->GetLightAttributes();
    other->SetKind(ObjectLightAttributes::kKindPoint);
    other->SetRange(9.0f);
    other->SetColor(5, 6, 7, 8);
    other->SetShadowClipRectangle(-2.0f, -3.0f, 4.0f, 5.0f);
    other->SetExtraValues(1.5f, 2.5f, 3.5f);
    Object* copy = New(Object::kTypeLight);
    EXPECT_TRUE(copy->GetLightAttributes()->Copy(source));
    const ObjectLightAttributes* light = copy->GetLightAttributes();
    EXPECT_EQ(light->GetKind(), ObjectLightAttributes::kKindPoint);
    EXPECT_EQ(light->GetRange(), 9.0f);
    EXPECT_EQ(light->GetColor()[3], 8);
    EXPECT_EQ(light->GetShadowClipRectangle()[1], -3.0f);
    EXPECT_EQ(light->GetExtraValues()[2], 3.5f);
    // A source without light attributes is no failure: the copy returns true and the range stays
    // at 9.
    EXPECT_TRUE(copy->GetLightAttributes()->Copy(New()));
    EXPECT_EQ(light->GetRange(), 9.0f);
}
}
}
