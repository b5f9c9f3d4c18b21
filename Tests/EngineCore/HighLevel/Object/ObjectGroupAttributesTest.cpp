/*
 * Covers a group's child list: order, duplicates, removal, reference counts, and what joining or
 * leaving does to a child's parent, scene and placement. A child belongs to one group at a time,
 * and the group holds one reference on it, so a listed child made by the fixture has a count of 2
 * and drops to 1 on leaving. Boxes and copies are checked through the same list, as a group's box
 * comes from its children and a copy of a group makes new ones.
 */
#include "EngineCore/HighLevel/Object/ObjectOccluderAttributes.h"
#include "Tests/Support/ObjectTestSupport.h"

namespace Quorin::EngineCore
{
namespace
{
using Testing::ExpectBox;
using Testing::ExpectNear;
using Testing::ObjectTest;

class ObjectGroupAttributesTest : public ObjectTest
{
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        pObject = New(Object::kTypeGroup);
        pGroup = pObject->GetGroupAttributes();
    }

    // An object whose box is exactly (min, max), from an occluder triangle spanning it.
    Object* NewBox(const Vector3& min, const Vector3& max)
    {
        Object* object = New(Object::kTypeOccluder);
        // Two opposite corners are enough to span the box, so the third vertex just repeats the
        // first.
        object->GetOccluderAttributes()->AddTriangle(min, max, min);
        // The local box is worked out after the triangle is in, and the update then carries it to
        // the object's world box.
        object->GetOccluderAttributes()->ComputeLocalBox();
        object->Update(true);
        return object;
    }

    std::vector<Object*> Children() const
    {
        std::vector<Object*> children;
        for (uint32 i = 0; i < pGroup->GetChildCount(); ++i)
            children.push_back(pGroup->GetChildAt(i));
        return children;
    }

    Object* pObject = nullptr;
    ObjectGroupAttributes* pGroup = nullptr;
};

TEST_F(ObjectGroupAttributesTest, ChildrenAreListedOnceInOrderAndLeaveKeepingTheOthersOrder)
{
    Object* a = New();
    Object* b = New();
    Object* c = New();
    Object* d = New();
    EXPECT_TRUE(pGroup->AddChild(a, false, ObjectGroupAttributes::kAppend));
    EXPECT_TRUE(pGroup->AddChild(c, false, ObjectGroupAttributes::kAppend));
    // Adding a child that is already listed succeeds but changes nothing, neither its place nor
    // its reference count.
    EXPECT_TRUE(pGroup->AddChild(a, false, ObjectGroupAttributes::kAppend));
    // An index inserts in front of the child now there: a, c becomes a, b, c. Index 3 then equals
    // the count, so d goes to the end.
    EXPECT_TRUE(pGroup->AddChild(b, false, 1));
    EXPECT_TRUE(pGroup->AddChild(d, false, 3));
    EXPECT_EQ(Children(), (std::vector<Object*>{a, b, c, d}));
    EXPECT_EQ(a->GetReferenceCount(), 2u);
    EXPECT_FALSE(pGroup->AddChild(nullptr, false, ObjectGroupAttributes::kAppend));

    EXPECT_TRUE(pGroup->RemoveChild(b));
    EXPECT_EQ(Children(), (std::vector<Object*>{a, c, d}));
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(b->GetReferenceCount(), 1u);
    // Already removed, so the call reports false.
    EXPECT_FALSE(pGroup->RemoveChild(b));
    // Three children are left, so 2 is the last valid index and 3 is refused.
    EXPECT_FALSE(pGroup->RemoveChildAt(3, true));
    EXPECT_TRUE(pGroup->RemoveChildAt(0, true));
    EXPECT_EQ(Children(), (std::vector<Object*>{c, d}));

    pGroup->RemoveAllChildren(true);
    EXPECT_EQ(pGroup->GetChildCount(), 0u);
    EXPECT_EQ(d->GetParent(), nullptr);
    // The flag mirrors the parent pointer, and both have to be cleared together.
    EXPECT_FALSE(d->GetFlags() & Object::kFlagHasParent);
    EXPECT_EQ(d->GetReferenceCount(), 1u);
}

TEST_F(ObjectGroupAttributesTest, TheGroupsParentCannotBecomeItsChild)
{
    Object* parent = New(Object::kTypeGroup);
    Attach(parent, pObject);
    // Accepting it would close a loop in the tree. The refusal leaves both parent links as they
    // were.
    EXPECT_FALSE(pGroup->AddChild(parent, false, ObjectGroupAttributes::kAppend));
    EXPECT_EQ(pGroup->GetChildCount(), 0u);
    EXPECT_EQ(pObject->GetParent(), parent);
    EXPECT_EQ(parent->GetParent(), nullptr);
}

// A child taken by another group used to stay listed by its first one, which held no reference on it.
TEST_F(ObjectGroupAttributesTest, AChildMovingToAnotherGroupLeavesTheFirstList)
{
    Object* other = New(Object::kTypeGroup);
    Object* child = New();
    Attach(other, child);
    // The child is taken out of its old group as part of the call. Its count ends at 2, not 3,
    // because the first group gave its reference back.
    EXPECT_TRUE(pGroup->AddChild(child, false, ObjectGroupAttributes::kAppend));
    EXPECT_EQ(other->GetGroupAttributes()->GetChildCount(), 0u);
    EXPECT_EQ(child->GetParent(), pObject);
    EXPECT_EQ(child->GetReferenceCount(), 2u);
}

TEST_F(ObjectGroupAttributesTest, ChildrenFollowTheGroupIntoItsScene)
{
    Scene* level = NewScene("Level");
    Scene* other = NewScene("Other");
    ASSERT_TRUE(level->AddObject(pObject));
    Object* child = New();
    ASSERT_TRUE(other->AddObject(child));
    // The child leaves its own scene for the group's, so the first scene ends up empty and the
    // other holds the group and the child.
    EXPECT_TRUE(pGroup->AddChild(child, false, ObjectGroupAttributes::kAppend));
    EXPECT_EQ(child->GetScene(), level);
    EXPECT_EQ(other->GetObjectCount(), 0u);
    EXPECT_EQ(level->GetObjectCount(), 2u);

    // A group in no scene takes its children out of theirs.
    Object* loose = New(Object::kTypeGroup);
    Object* member = New();
    ASSERT_TRUE(level->AddObject(member));
    EXPECT_TRUE(loose->GetGroupAttributes()->AddChild(member, false, ObjectGroupAttributes::kAppend));
    EXPECT_EQ(member->GetScene(), nullptr);
    // The fixture and the group remain as holders; the scene's reference went when the child left
    // it.
    EXPECT_EQ(member->GetReferenceCount(), 2u);
}

TEST_F(ObjectGroupAttributesTest, TheBoxIsTheUnionOfTheChildrensBoxesAsTheyAre)
{
    Box box;
    // Without children there is nothing to enclose: the result is false and the box is zero.
    EXPECT_FALSE(pGroup->ComputeBoundingBox(box));
    EXPECT_TRUE(box.IsZero());

    Attach(pObject, NewBox(Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 1.0f, 1.0f)));
    Attach(pObject, NewBox(Vector3(-2.0f, 0.0f, 0.0f), Vector3(0.0f, 3.0f, 1.0f)));
    // Each side takes the outermost value: x runs from -2 of the second box to 1 of the first, and
    // y reaches the second's 3.
    EXPECT_TRUE(pGroup->ComputeBoundingBox(box));
    ExpectBox(box, Vector3(-2.0f, 0.0f, 0.0f), Vector3(1.0f, 3.0f, 1.0f));
    pObject->Update(false);
    ExpectBox(pObject->GetWorldBox(), Vector3(-2.0f, 0.0f, 0.0f), Vector3(1.0f, 3.0f, 1.0f));
}

TEST_F(ObjectGroupAttributesTest, LeavingKeepsTheGlobalPlacementOnlyWhenAsked)
{
    Place(pObject, Vector3(5.0f, 0.0f, 0.0f));
    Object* kept = New();
    Object* reset = New();
    for (Object* child : {kept, reset})
    {
        Place(child, Vector3(0.0f, 1.0f, 0.0f));
        Attach(pObject, child);
        ExpectNear(child->GetTransform().QueryGlobalTranslation(), Vector3(5.0f, 1.0f, 0.0f));
    }
    // Index 0 both times: once the first child is gone, the second moves up into its place.
    EXPECT_TRUE(pGroup->RemoveChildAt(0, true));
    EXPECT_TRUE(pGroup->RemoveChildAt(0, false));
    // Under a group at x = 5, a child at local y = 1 stands at (5, 1, 0). With true the child
    // keeps that place; with false its local (0, 1, 0) becomes its global one.
    ExpectNear(kept->GetTransform().QueryGlobalTranslation(), Vector3(5.0f, 1.0f, 0.0f));
    ExpectNear(reset->GetTransform().QueryGlobalTranslation(), Vector3(0.0f, 1.0f, 0.0f));
}

TEST_F(ObjectGroupAttributesTest, ACopyHoldsCopiesOfTheSourcesChildren)
{
    Object* source = New(Object::kTypeGroup);
    Object* first = New(Object::kTypeCamera);
    Object* second = New(Object::kTypeGroup);
    Attach(source, first);
    Attach(source, second);
    Attach(second, New());
    // A child the target already had; the copy must drop it, which is why the count below is 2 and
    // not 3.
    Attach(pObject, New());

    EXPECT_TRUE(pGroup->Copy(source));
    ASSERT_EQ(pGroup->GetChildCount(), 2u);
    EXPECT_NE(pGroup->GetChildAt(0), first);
    EXPECT_TRUE(pGroup->GetChildAt(0)->HasType(Object::kTypeCamera));
    // The group is the only holder of the new child, so whoever made the copy has given up its own
    // reference.
    EXPECT_EQ(pGroup->GetChildAt(0)->GetReferenceCount(), 1u);
    EXPECT_EQ(pGroup->GetChildAt(1)->GetGroupAttributes()->GetChildCount(), 1u);
    EXPECT_EQ(pGroup->GetChildAt(1)->GetParent(), pObject);
    // A source that is no group counts as one without children, so the list is emptied and the
    // call still succeeds.
    EXPECT_TRUE(pGroup->Copy(New()));
    EXPECT_EQ(pGroup->GetChildCount(), 0u);
}
}
}
