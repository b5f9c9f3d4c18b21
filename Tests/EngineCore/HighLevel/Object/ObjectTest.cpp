/*
 * Tests the object itself: its defaults, flag words and attribute sets, bounding volumes,
 * parenting, copying, resource listing and reference counts. The fixture's helpers make single
 * objects or a chain of root, middle and leaf; a test then changes one thing and reads the outcome
 * through the getters. Bounds work in two steps, which the tests follow closely: a change sets a
 * runtime bit that marks them out of date, and an update recomputes them and clears the bit. Links
 * to a parent, a scene or a model are checked from both ends, by the pointer and by the reference
 * count that goes up and down with it.
 */
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectOccluderAttributes.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "Tests/Support/ObjectTestSupport.h"
#include "Tests/Support/ResourceRefLists.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
using Testing::ExpectBox;
using Testing::ExpectNear;
using Testing::ObjectTest;

TEST_F(ObjectTest, ANewObjectIsActiveInvisibleHeldOnceAndBare)
{
    // Constructed directly instead of through the fixture's New, so that the values are the
    // constructor's own.
    const Object object;
    EXPECT_EQ(object.GetRuntimeFlags(), Object::kRuntimeActive);
    EXPECT_FALSE(object.GetFlags() & Object::kFlagVisible);
    EXPECT_EQ(object.GetReferenceCount(), 1u);
    EXPECT_EQ(object.GetTypeFlags(), 0u);
    EXPECT_EQ(object.GetID(), 0u);
    EXPECT_EQ(object.GetSectorIndex(), -1);
    EXPECT_EQ(object.GetActivationInDistance(), 100.0f);
    EXPECT_EQ(object.GetActivationOutDistance(), 100.0f);
    EXPECT_EQ(object.GetClipInDistance(), 100.0f);
    // Clipping out lies 25 beyond clipping in, whereas both activation distances are 100.
    EXPECT_EQ(object.GetClipOutDistance(), 125.0f);
    EXPECT_EQ(object.GetFadeTime(), 0.5f);
    EXPECT_EQ(object.GetFadeTimer(), 0.0f);
    EXPECT_EQ(object.GetVisibilityFactor(), 0.0f);
    EXPECT_EQ(object.GetParentSkeletonJoint(), Object::kNoSkeletonJoint);
    EXPECT_EQ(object.GetTransform().GetFlags() & Transform::kFlagAllOptions, Transform::kFlagAllOptions);
    // Dirty from the start, so the first update has something to compute.
    EXPECT_TRUE(object.GetTransform().IsDirty());
    EXPECT_EQ(object.GetModel(), nullptr);
    EXPECT_EQ(object.GetParent(), nullptr);
    EXPECT_EQ(object.GetScene(), nullptr);
}

TEST_F(ObjectTest, IDsAndBits)
{
    struct Case
    {
        uint32 iID;
        bool bRuntime;
    };
    // The top bit of the ID alone makes a runtime object: 0x7FFFFFFF is the last ordinary ID and
    // 0x80000000 the first runtime one.
    for (const Case& test : {Case{0, false}, Case{1, false}, Case{0x7FFFFFFF, false}, Case{0x80000000, true}, Case{0xFFFFFFFF, true}})
    {
        Object* object = New(0, 0);
        object->SetID(test.iID);
        EXPECT_EQ(object->GetID(), test.iID);
        EXPECT_EQ(object->IsRuntimeObject(), test.bRuntime) << test.iID;
    }

    Object* object = New();
    // Walks through the flags one bit at a time, 1, 2, 4 and so on up to the zone activation flag.
    // Comparing the whole word also shows that a new test object has no flags set and that setting
    // one bit leaves the others alone.
    for (uint32 bit = 1; bit <= Object::kFlagZoneActivation; bit <<= 1)
    {
        object->SetFlags(bit, true);
        EXPECT_EQ(object->GetFlags(), bit);
        object->SetFlags(bit, false);
        EXPECT_EQ(object->GetFlags(), 0u);
    }
    // Sets one bit and clears another, so the final comparison fails if either call overwrites the
    // whole word.
    object->SetRuntimeFlags(Object::kRuntimeDestructionDeferred, true);
    object->SetRuntimeFlags(Object::kRuntimeActive, false);
    EXPECT_FALSE(object->IsActive());
    EXPECT_EQ(object->GetRuntimeFlags(), Object::kRuntimeDestructionDeferred);

    // A type bit is set exactly when its attributes are there.
    const uint32 kinds[] = {Object::kTypeCamera, Object::kTypeGroup, Object::kTypeLight, Object::kTypeOccluder};
    for (uint32 kind = 0; kind < Object::kAttributeKindCount; ++kind)
        EXPECT_EQ(object->GetAttributes(kind), nullptr);
    for (uint32 type : kinds)
    {
        EXPECT_TRUE(object->CreateAttributes(type, true));
        EXPECT_TRUE(object->HasType(type));
    }
    // Attribute kinds are indices and types are bits: kind k belongs to type bit 1 << k. For kinds
    // that weren't created both sides are false, so the check holds for them too.
    for (uint32 kind = 0; kind < Object::kAttributeKindCount; ++kind)
        EXPECT_EQ(object->GetAttributes(kind) != nullptr, object->HasType(1u << kind)) << kind;
    // Types can be combined in one call. The camera and light attributes, not named in the mask,
    // must stay.
    object->DestroyAttributes(Object::kTypeGroup | Object::kTypeOccluder, true);
    EXPECT_EQ(object->GetTypeFlags(), Object::kTypeCamera | Object::kTypeLight);
    EXPECT_EQ(object->GetGroupAttributes(), nullptr);

    // The AI controller and its bit go together.
    EXPECT_EQ(object->GetAIController(), nullptr);
    EXPECT_TRUE(object->CreateAIController());
    EXPECT_TRUE(object->GetFlags() & Object::kFlagHasAIController);
    EXPECT_NE(object->GetAIController(), nullptr);
    object->DestroyAIController();
    EXPECT_FALSE(object->GetFlags() & Object::kFlagHasAIController);
    EXPECT_EQ(object->GetAIController(), nullptr);
}

TEST_F(ObjectTest, ABareObjectTakesACubeOfHalfSizeFiveAroundItself)
{
    Object* object = New();
    Place(object, Vector3(10.0f, 0.0f, 0.0f));
    // With nothing to give it a size the object takes 5 to each side of its position, so x runs
    // from 10 - 5 to 10 + 5. The sphere encloses that cube, hence the radius 5 * sqrt(3), about
    // 8.66.
    ExpectBox(object->GetWorldBox(), Vector3(5.0f, -5.0f, -5.0f), Vector3(15.0f, 5.0f, 5.0f));
    ExpectNear(object->GetSphereCenter(), Vector3(10.0f, 0.0f, 0.0f));
    EXPECT_NEAR(object->GetSphereRadius(), 5.0f * std::sqrt(3.0f), 1e-5f);
    EXPECT_NEAR(object->GetCenterDistance(), 10.0f, 1e-5f);

    // Attributes that only give zero boxes change nothing.
    object->CreateAttributes(Object::kTypeLight | Object::kTypeOccluder | Object::kTypeGroup, true);
    ExpectBox(object->GetWorldBox(), Vector3(5.0f, -5.0f, -5.0f), Vector3(15.0f, 5.0f, 5.0f));
}

TEST_F(ObjectTest, UpdateRecomputesWhatMovedAndWhatWasInvalidated)
{
    // A camera is used because its inverse view matrix shows whether the attributes were told of a
    // move.
    Object* object = New(Object::kTypeCamera);
    Place(object, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_FALSE(object->GetTransform().IsDirty());

    // Clean, but the bounds are out of date: recomputed, and nothing moved.
    object->InvalidateBoundingVolumesInternal(false, false);
    EXPECT_TRUE(object->GetRuntimeFlags() & Object::kRuntimeBoundsOutOfDate);
    // The result tells whether the object moved, not whether work was done: the bounds are
    // recomputed here and it is still false.
    EXPECT_FALSE(object->Update(false));
    EXPECT_FALSE(object->GetRuntimeFlags() & Object::kRuntimeBoundsOutOfDate);

    // Moved: the attributes hear of it before the bounds follow.
    object->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, 10.0f), kParentSpace);
    EXPECT_TRUE(object->Update(false));
    // Row 3 of the inverse view matrix holds the camera's position, so it must match the new
    // translation.
    ExpectNear(object->GetCameraAttributes()->GetInverseViewMatrix().GetRow(3), Vector3(0.0f, 0.0f, 10.0f));
    ExpectNear(object->GetSphereCenter(), Vector3(0.0f, 0.0f, 10.0f));
    // The update before has left the transform clean, so a second one reports no move. Passing
    // true forces the update and reports one all the same.
    EXPECT_FALSE(object->Update(false));
    EXPECT_TRUE(object->Update(true));
}

TEST_F(ObjectTest, InvalidationRunsUpToTheParentsAndDownToTheChildren)
{
    const auto [root, middle, leaf] = NewChain();
    Object* sibling = New();
    Attach(root, sibling);
    // One update from the root cleans the whole tree, which gives each case below the same
    // starting point.
    root->UpdateBoundingVolumes();
    for (Object* object : {root, middle, leaf, sibling})
        EXPECT_FALSE(object->GetRuntimeFlags() & Object::kRuntimeBoundsOutOfDate);

    struct Case
    {
        bool bToParents, bToChildren;
        bool aExpected[4];  // root, middle, leaf, sibling
    };
    // The middle object is marked in each case, and the two switches add its parents and its
    // children. The sibling stays untouched even when the root is marked, because going up doesn't
    // turn round and come down another branch.
    for (const Case& test : {Case{false, false, {false, true, false, false}}, Case{true, false, {true, true, false, false}},
                             Case{false, true, {false, true, true, false}}, Case{true, true, {true, true, true, false}}})
    {
        middle->InvalidateBoundingVolumesInternal(test.bToParents, test.bToChildren);
        const Object* objects[] = {root, middle, leaf, sibling};
        for (uint32 i = 0; i < 4; ++i)
            EXPECT_EQ((objects[i]->GetRuntimeFlags() & Object::kRuntimeBoundsOutOfDate) != 0, test.aExpected[i])
                << test.bToParents << test.bToChildren << " object " << i;
        // In the first case only the middle object is marked and the root is clean, so the update
        // must go down to the children even when the root itself has nothing to do.
        root->UpdateBoundingVolumes();
        for (const Object* object : objects)
            EXPECT_FALSE(object->GetRuntimeFlags() & Object::kRuntimeBoundsOutOfDate);
    }
}

TEST_F(ObjectTest, ParentingCarriesTransformsAndTheWorldBoxesFollow)
{
    Object* parent = New(Object::kTypeGroup);
    Object* child = New(Object::kTypeOccluder);
    child->GetOccluderAttributes()->AddTriangle(Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 1.0f));
    // Has to follow AddTriangle. The three corners span (0,0,0) to (1,1,1), the local box from
    // which the world boxes in this test are derived.
    child->GetOccluderAttributes()->ComputeLocalBox();
    Place(parent, Vector3(10.0f, 0.0f, 0.0f));
    Place(child, Vector3(0.0f, 5.0f, 0.0f));
    EXPECT_EQ(child->GetReferenceCount(), 1u);

    // Without keeping the global placement the child's local one now reads under the parent.
    Attach(parent, child);
    // The local translation (0,5,0) is kept and now counts from the parent at (10,0,0), which puts
    // the child at (10,5,0) and its unit box at (10,5,0) to (11,6,1).
    EXPECT_EQ(child->GetParent(), parent);
    EXPECT_TRUE(child->GetFlags() & Object::kFlagHasParent);
    // The parent holds its child with a reference of its own, given back when the child leaves.
    EXPECT_EQ(child->GetReferenceCount(), 2u);
    ExpectNear(child->GetTransform().QueryGlobalTranslation(), Vector3(10.0f, 5.0f, 0.0f));
    ExpectBox(child->GetWorldBox(), Vector3(10.0f, 5.0f, 0.0f), Vector3(11.0f, 6.0f, 1.0f));
    // Attaching brings the child's box up to date but only marks the parent's, which follows at
    // the parent's next update.
    EXPECT_TRUE(parent->GetRuntimeFlags() & Object::kRuntimeBoundsOutOfDate);
    parent->Update(false);
    // The group's box is exactly that of its one child; the parent's own position adds nothing to
    // it.
    ExpectBox(parent->GetWorldBox(), Vector3(10.0f, 5.0f, 0.0f), Vector3(11.0f, 6.0f, 1.0f));

    // Moving the parent moves the child's box with it.
    parent->GetTransform().SetTranslation(Vector3(-10.0f, 0.0f, 0.0f), kParentSpace);
    EXPECT_TRUE(parent->Update(false));
    ExpectBox(child->GetWorldBox(), Vector3(-10.0f, 5.0f, 0.0f), Vector3(-9.0f, 6.0f, 1.0f));
    ExpectBox(parent->GetWorldBox(), Vector3(-10.0f, 5.0f, 0.0f), Vector3(-9.0f, 6.0f, 1.0f));

    // Leaving while keeping the global placement.
    EXPECT_TRUE(parent->GetGroupAttributes()->RemoveChildAt(0, true));
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(child->GetReferenceCount(), 1u);
    ExpectNear(child->GetTransform().GetTranslation(), Vector3(-10.0f, 5.0f, 0.0f));
    ExpectBox(child->GetWorldBox(), Vector3(-10.0f, 5.0f, 0.0f), Vector3(-9.0f, 6.0f, 1.0f));
}

TEST_F(ObjectTest, AParentThatWouldCloseALoopIsRefusedAndNothingMoves)
{
    const auto [root, middle, leaf] = NewChain();
    EXPECT_TRUE(root->IsAncestorOf(leaf));
    EXPECT_TRUE(middle->IsAncestorOf(leaf));
    EXPECT_FALSE(leaf->IsAncestorOf(root));
    // An object isn't its own ancestor, so being made one's own parent is a case that this query
    // alone doesn't catch.
    EXPECT_FALSE(root->IsAncestorOf(root));
    EXPECT_FALSE(New()->IsAncestorOf(root));
    EXPECT_FALSE(root->IsAncestorOf(nullptr));

    // The leaf needs group attributes to take children at all. With them in place, the refusals
    // that follow can only come from the loop.
    leaf->CreateAttributes(Object::kTypeGroup, false);
    // Tries the grandparent, the direct parent and the object itself, so the check has to climb
    // the whole chain.
    EXPECT_FALSE(leaf->GetGroupAttributes()->AddChild(root, false, ObjectGroupAttributes::kAppend));
    EXPECT_FALSE(leaf->GetGroupAttributes()->AddChild(middle, false, ObjectGroupAttributes::kAppend));
    EXPECT_FALSE(leaf->GetGroupAttributes()->AddChild(leaf, false, ObjectGroupAttributes::kAppend));
    // The same loops asked for from the child's side must be refused as well.
    EXPECT_FALSE(root->SetParent(leaf, true));
    EXPECT_FALSE(root->SetParent(root, true));
    // A refused call must not have undone the old links first: parents and child counts are as
    // NewChain left them.
    EXPECT_EQ(middle->GetParent(), root);
    EXPECT_EQ(leaf->GetParent(), middle);
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(middle->GetGroupAttributes()->GetChildCount(), 1u);
    EXPECT_EQ(leaf->GetGroupAttributes()->GetChildCount(), 0u);
}

TEST_F(ObjectTest, VisibilityAndReflectionFollowTheParentChain)
{
    Object* root = New();
    Object* child = New();
    Attach(root, child);
    child->SetFlags(Object::kFlagVisible, true);
    // The child's own flag isn't enough, because the root is still invisible.
    EXPECT_FALSE(child->IsVisible());
    root->SetFlags(Object::kFlagVisible, true);
    EXPECT_TRUE(child->IsVisible());
    EXPECT_TRUE(child->CanBeReflected());
    // Set on the root only. One object in the chain with such a flag is enough to rule out all
    // that hangs below it.
    root->SetFlags(Object::kFlagCannotBeReflected | Object::kFlagCannotBeRefracted, true);
    EXPECT_FALSE(child->CanBeReflected());
    EXPECT_FALSE(child->CanBeRefracted());
    EXPECT_TRUE(New()->CanBeRefracted());
}

TEST_F(ObjectTest, ForcingInactiveReachesTheWholeSubtreeWhenAsked)
{
    const auto [root, middle, leaf] = NewChain();
    // Without the second argument only the root itself is marked.
    root->SetForceInactive(true, false);
    EXPECT_TRUE(root->GetFlags() & Object::kFlagForcedInactive);
    EXPECT_FALSE(leaf->GetFlags() & Object::kFlagForcedInactive);
    // The root is already forced inactive here, and the call must still go on to the children
    // instead of stopping at an object that has nothing to change.
    root->SetForceInactive(true, true);
    EXPECT_TRUE(middle->GetFlags() & Object::kFlagForcedInactive);
    EXPECT_TRUE(leaf->GetFlags() & Object::kFlagForcedInactive);
    root->SetForceInactive(false, true);
    EXPECT_FALSE(leaf->GetFlags() & Object::kFlagForcedInactive);
}

TEST_F(ObjectTest, ACopyTakesTheSourcesKindsSettingsAndPlacement)
{
    Object* source = New(Object::kTypeLight | Object::kTypeGroup);
    source->SetID(5);
    source->GetLightAttributes()->SetRange(3.0f);
    // The parent flag is set by hand although the source has no parent, to show that a copy
    // doesn't take it over.
    source->SetFlags(Object::kFlagVisible | Object::kFlagDistanceClipping | Object::kFlagHasParent, true);
    source->SetActivationDistances(40.0f, 50.0f);
    source->SetClipDistances(60.0f, 70.0f);
    source->SetFadeTime(2.0f);
    source->CreateAIController();
    Attach(source, New(Object::kTypeCamera));
    source->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), kParentSpace);
    source->GetTransform().SetScale(Vector3(2.0f, 2.0f, 2.0f));
    // Brings the global transform up to date before the copy is made from it.
    source->Update(false);

    // A pooled object with another set of attributes and a controller of its own.
    Object* copy = New(Object::kTypeCamera | Object::kTypeOccluder);
    copy->SetID(9);
    copy->SetFlags(Object::kFlagBoundToSkeletonJoint, true);
    EXPECT_TRUE(copy->Copy(source, true));
    EXPECT_EQ(copy->GetTypeFlags(), Object::kTypeLight | Object::kTypeGroup);
    EXPECT_FLOAT_EQ(copy->GetLightAttributes()->GetRange(), 3.0f);
    // The ID belongs to the object and not to what is copied, so it stays 9 and doesn't become 5.
    EXPECT_EQ(copy->GetID(), 9u);
    // Visibility and distance clipping come from the source, and the controller bit goes with the
    // copied AI controller. The joint bit is the copy's own and survives, while the source's
    // parent bit is left out.
    EXPECT_EQ(copy->GetFlags(), Object::kFlagVisible | Object::kFlagDistanceClipping | Object::kFlagHasAIController | Object::kFlagBoundToSkeletonJoint);
    EXPECT_NE(copy->GetAIController(), nullptr);
    EXPECT_EQ(copy->GetActivationInDistance(), 40.0f);
    EXPECT_EQ(copy->GetActivationOutDistance(), 50.0f);
    EXPECT_EQ(copy->GetClipInDistance(), 60.0f);
    EXPECT_EQ(copy->GetClipOutDistance(), 70.0f);
    EXPECT_EQ(copy->GetFadeTime(), 2.0f);
    EXPECT_EQ(copy->GetParent(), nullptr);
    // Without a parent the copy's local and global translation have to agree.
    ExpectNear(copy->GetTransform().QueryGlobalTranslation(), Vector3(1.0f, 2.0f, 3.0f));
    ExpectNear(copy->GetTransform().GetTranslation(), Vector3(1.0f, 2.0f, 3.0f));
    ExpectNear(copy->GetTransform().GetScale(), Vector3(2.0f, 2.0f, 2.0f));
    // The group's children are copies of the source's.
    ASSERT_EQ(copy->GetGroupAttributes()->GetChildCount(), 1u);
    Object* child = copy->GetGroupAttributes()->GetChildAt(0);
    EXPECT_NE(child, source->GetGroupAttributes()->GetChildAt(0));
    EXPECT_EQ(child->GetParent(), copy);
    EXPECT_TRUE(child->HasType(Object::kTypeCamera));

    // Copying a bare object strips everything again.
    EXPECT_TRUE(copy->Copy(New(), false));
    EXPECT_EQ(copy->GetTypeFlags(), 0u);
    EXPECT_EQ(copy->GetAIController(), nullptr);
    // Copying an object onto itself is refused; the kinds and controller it would strip are also
    // its source.
    EXPECT_FALSE(copy->Copy(copy, false));
}

// What a scene or model file lists, and a preloading loads, includes the AI models an object runs,
// their scripts and their variables' XML templates.
TEST_F(ObjectTest, AnObjectNamesItsAIModelsWithTheirScriptsAndTemplates)
{
    AIModel* guard = static_cast<AIModel*>(NewResource(AIModel::kResourceType, "Guard"));
    ASSERT_TRUE(guard->AddScriptHandler("onInit", static_cast<Script*>(NewResource(Script::kResourceType, "Guard_Handler_onInit")), 0));
    AIVariableTemplate settings;
    // The type is set first, since the XML value used in the next line belongs to a variable of
    // that type.
    settings.oValue.SetType(AIVariable::kTypeXML);
    settings.oValue.GetXMLValue()->CreateFromTemplate(NewResource(XMLTemplate::kResourceType, "Settings"));
    ASSERT_TRUE(guard->AddVariable("settings", settings));
    Object* object = New(Object::kTypeLight);
    ASSERT_TRUE(object->CreateAIController());
    ASSERT_TRUE(object->GetAIController()->AddAIModel(guard));
    // A resource tied to the object directly, not through its AI model; it is listed after those.
    ASSERT_TRUE(object->AddReferencedResource(NewResource(ResourceKind::kMesh, "Crate")));

    Array<ResourceRef> refs;
    EXPECT_TRUE(object->SearchReferencedResources(ResourceKind::kAny, refs, false, true));
    // The order is part of the expectation: the AI model, then its script, then the template of
    // its variable, and the object's own resources last. The light attributes add nothing.
    EXPECT_EQ(Testing::ToRefs(refs), (Testing::Refs{{ResourceKind::kAIModel, "Guard"},
                                                    {ResourceKind::kScript, "Guard_Handler_onInit"},
                                                    {ResourceKind::kXMLTemplate, "Settings"},
                                                    {ResourceKind::kMesh, "Crate"}}));
    Array<ResourceRef> scripts;
    // Asking for scripts alone must still look inside the AI model, though the model itself isn't
    // of the wanted type and stays off the list.
    EXPECT_TRUE(object->SearchReferencedResources(ResourceKind::kScript, scripts, false, true));
    EXPECT_EQ(Testing::ToRefs(scripts), (Testing::Refs{{ResourceKind::kScript, "Guard_Handler_onInit"}}));
}

TEST_F(ObjectTest, ModelsAreHeldByInstancesButNotByTheirTemplate)
{
    ObjectModel* model = NewModel("Crate");
    ObjectModel* other = NewModel("Barrel");
    Object* object = New();
    EXPECT_TRUE(object->SetModel(model));
    // One reference is the test's and one the object's. That leaves none for the model's template
    // object, which would otherwise keep its own model alive.
    EXPECT_EQ(model->GetReferenceCount(), 2u);
    // Changing the model gives back the reference on the old one as it takes one on the new.
    EXPECT_TRUE(object->SetModel(other));
    EXPECT_EQ(model->GetReferenceCount(), 1u);
    EXPECT_EQ(other->GetReferenceCount(), 2u);
    EXPECT_TRUE(object->GetTransform().IsDirty());
    object->SetModel(nullptr);
    EXPECT_EQ(other->GetReferenceCount(), 1u);
    // The template object knows its model without holding it, while an object that merely used the
    // model isn't its template.
    EXPECT_TRUE(model->GetTemplateObject()->IsTemplateOf(model));
    EXPECT_FALSE(object->IsTemplateOf(model));
}

TEST_F(ObjectTest, SceneMembershipHoldsAReference)
{
    Scene* scene = NewScene("Level");
    Object* camera = New(Object::kTypeCamera);
    // Puts one entry into the query pool so that its clearing can be seen once the camera joins
    // the scene.
    camera->GetCameraAttributes()->GetOcclusionData().aQueryPool.Add(3);
    ASSERT_TRUE(scene->AddObject(camera));
    EXPECT_EQ(camera->GetScene(), scene);
    // The test holds one reference and the scene the other; removal gives the scene's back and
    // clears the scene pointer.
    EXPECT_EQ(camera->GetReferenceCount(), 2u);
    // The camera's occlusion state belongs to its old scene.
    EXPECT_EQ(camera->GetCameraAttributes()->GetOcclusionData().aQueryPool.GetCount(), 0u);
    scene->RemoveObject(camera, false);
    EXPECT_EQ(camera->GetScene(), nullptr);
    EXPECT_EQ(camera->GetReferenceCount(), 1u);
}
}
}
