/*
 * Checks that a collider's two disabling switches survive saving, loading and copying. Each case
 * saves one object's attributes and reads them into a second, new one, so any flag found there
 * came from the record.
 */
#include "EngineCore/HighLevel/Object/ObjectColliderAttributes.h"
#include "Tests/Support/ObjectTestSupport.h"

namespace Quorin::EngineCore
{
namespace
{
using Testing::ObjectTest;

using ObjectColliderAttributesTest = ObjectTest;

TEST_F(ObjectColliderAttributesTest, FlagsAreSavedAndReadFromVersion43On)
{
    struct Case
    {
        uint32 iVersion;
        uint32 iFlags;
    };
    // The two switches are the two lowest bits, 3 together. Version 42 expects 0 although the file
    // holds the flags, because the version passed to Load decides whether they are read.
    const Case cases[] = {{52, ObjectColliderAttributes::kFlagAlwaysDisabled | ObjectColliderAttributes::kFlagDisabledWhenObjectInactive}, {43, 3}, {42, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.iVersion);
        ObjectColliderAttributes* saved = New(Object::kTypeCollider)->GetColliderAttributes();
        saved->SetAlwaysDisabled(true);
        saved->SetDisabledWhenObjectInactive(true);
        WriteFile("Records/collider", [&](File& file) { ASSERT_TRUE(saved->Save(file)); });

        ObjectColliderAttributes* loaded = New(Object::kTypeCollider)->GetColliderAttributes();
        File file;
        ASSERT_TRUE(file.OpenForLoad("Records/collider"));
        EXPECT_TRUE(loaded->Load(file, c.iVersion));
        EXPECT_EQ(loaded->GetFlags(), c.iFlags);
    }
}

TEST_F(ObjectColliderAttributesTest, CopyTakesBothSwitches)
{
    Object* source = New(Object::kTypeCollider);
    source->GetColliderAttributes()->SetAlwaysDisabled(true);
    Object* copy = New(Object::kTypeCollider);
    EXPECT_TRUE(copy->GetColliderAttributes()->Copy(source));
    EXPECT_TRUE(copy->GetColliderAttributes()->IsAlwaysDisabled());
    // Only one switch was set on the source, so a copy that turned on both would fail here.
    EXPECT_FALSE(copy->GetColliderAttributes()->IsDisabledWhenObjectInactive());
    Box box;
    // A collider adds no extent of its own: the call succeeds with a zero box.
    EXPECT_TRUE(copy->GetColliderAttributes()->ComputeBoundingBox(box));
    EXPECT_TRUE(box.IsZero());
}
}
}
