/*
 * Checks that the dynamics and navigation controllers and the collider of an object survive the
 * trip through a record. Bytes come from two sides: the engine's own save, through SaveRecord and
 * BodySection, and the tools' ObjectRecordDescription, through WriteRecord. Both are loaded again
 * with Reload and compared. Shape and ExpectShaped are a pair that must be changed together, since
 * the one sets the values that the other expects. Some tests cut a saved section short or set
 * flags by hand to reach older layouts and flags without a controller.
 */
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Navigation/NAVController.h"
#include "EngineCore/HighLevel/Object/ObjectColliderAttributes.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ObjectRecordTestSupport.h"

namespace Quorin::EngineCore::Testing
{
namespace
{
using Tools::ObjectRecordDescription;

// A composite body with every stored setting off its default.
void Shape(DYNController& body)
{
    // A failed ASSERT in a helper leaves only the helper, so the calling test would go on with a
    // half-built body and fail later in ExpectShaped.
    ASSERT_TRUE(body.CreateCompositeBody());
    ASSERT_TRUE(body.AddCompositeBodySphereGeometry(0.5f, Vector3(0.0f, 1.0f, 0.0f)));
    ASSERT_TRUE(body.AddCompositeBodyBoxGeometry(Vector3(1.0f, 2.0f, 3.0f), Vector3(1.0f, 0.0f, 0.0f)));
    body.SetMass(12.0f);
    // The fractions here are sums of powers of two, which a float holds exactly, so ExpectShaped
    // can compare the scalar ones with EXPECT_EQ.
    body.SetFriction(0.25f);
    body.SetSoftness(0.125f);
    body.SetBounce(0.75f);
    body.SetBounceThreshold(2.0f);
    body.SetLinearDamping(Vector3(0.5f, 0.25f, 0.125f));
    body.SetAngularDamping(Vector3(0.0625f, 0.5f, 1.0f));
    body.SetLinearSpeedLimit(30.0f);
    body.SetGuardBox(Vector3(-10.0f, -5.0f, -10.0f), Vector3(10.0f, 50.0f, 10.0f));
    body.EnableGuardBox(true);
    body.EnableGravity(false);
    // A new body has category bits 0x1, so setting bit 3 gives 0x1 + 0x8 = 0x9. Clearing mask bit
    // 0 below leaves a mask of 0.
    body.SetCollisionCategoryBit(3, true);
    body.SetCollisionMaskBit(0, false);
    body.SetAutoIdleTime(4.0f);
}

void ExpectShaped(const DYNController& body)
{
    // The filter bits are left to the callers, because a section from before version 50 loads
    // without them while everything compared here still holds.
    EXPECT_EQ(body.GetShapeKind(), DYNController::kShapeComposite);
    EXPECT_EQ(body.GetCompositeGeometryCount(), 2u);
    EXPECT_EQ(body.GetMass(), 12.0f);
    EXPECT_EQ(body.GetFriction(), 0.25f);
    EXPECT_EQ(body.GetSoftness(), 0.125f);
    EXPECT_EQ(body.GetBounce(), 0.75f);
    EXPECT_EQ(body.GetBounceThreshold(), 2.0f);
    ExpectNear(body.GetLinearDamping(), Vector3(0.5f, 0.25f, 0.125f));
    ExpectNear(body.GetAngularDamping(), Vector3(0.0625f, 0.5f, 1.0f));
    EXPECT_EQ(body.GetLinearSpeedLimit(), 30.0f);
    EXPECT_TRUE(body.GetState() & DYNController::kStateGuardBox);
    EXPECT_FALSE(body.GetState() & DYNController::kStateGravity);
}

// The dynamics controller's section as the engine writes it, without its size.
std::string BodySection(void (*shape)(DYNController&))
{
    Object object;
    EXPECT_TRUE(object.CreateDYNController());
    shape(*object.GetDYNController());
    File file;
    file.OpenInMemory(true);
    EXPECT_TRUE(object.GetDYNController()->Save(file));
    // The first four bytes are the section's size, which AddControllerSection is not given as part
    // of the content. Passing the length keeps zero bytes in the string, and the copy outlives the
    // local file.
    return std::string(reinterpret_cast<const char*>(file.GetData()) + 4, file.GetDataSize() - 4);
}

using ObjectRecordControllerSectionsTest = ObjectRecordTest;

// A body and a walker come back from their record, a group's child too; the navigation
// controller's section is empty, so it comes back off the mesh with its defaults.
TEST_F(ObjectRecordControllerSectionsTest, BodiesAndNavigationControllersSurviveASaveAndAReload)
{
    Object* root = New(Object::kTypeGroup, 1);
    root->SetFlags(Object::kFlagVisible, true);
    ASSERT_TRUE(root->CreateDYNController());
    Shape(*root->GetDYNController());
    ASSERT_TRUE(root->CreateNAVController());
    // This value is not expected back: the copy below has a speed limit of 10, the default,
    // because the section stores nothing.
    root->GetNAVController()->SetSpeedLimit(3.0f);
    Object* child = New(0, 2);
    ASSERT_TRUE(child->CreateNAVController());
    Attach(root, child);

    // The recorder has to exist before the save, so that a message about controllers logged during
    // it would be counted.
    LogRecorder log;
    const std::string first = SaveRecord(root);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Controllers of object"), 0u);
    Object* copy = Reload(first);
    // Saving the loaded copy must give the same bytes again, which also covers stored settings
    // that have no check of their own here.
    EXPECT_EQ(SaveRecord(copy), first);
    // The whole flag word is compared, so a stray or lost flag fails too. Only the visible flag
    // was set by hand; the other two stand for the controllers.
    EXPECT_EQ(copy->GetFlags(), Object::kFlagVisible | Object::kFlagHasNAVController | Object::kFlagHasDYNController);
    ASSERT_NE(copy->GetDYNController(), nullptr);
    ExpectShaped(*copy->GetDYNController());
    EXPECT_EQ(copy->GetDYNController()->GetCategoryBits(), 0x9);
    EXPECT_EQ(copy->GetDYNController()->GetMaskBits(), 0x0);
    ASSERT_NE(copy->GetNAVController(), nullptr);
    EXPECT_EQ(copy->GetNAVController()->GetCurrentNode(), -1);
    EXPECT_EQ(copy->GetNAVController()->GetSpeedLimit(), 10.0f);
    const Object* copiedChild = copy->GetGroupAttributes()->GetChildAt(0);
    ASSERT_NE(copiedChild, nullptr);
    EXPECT_EQ(copiedChild->GetFlags(), Object::kFlagHasNAVController | Object::kFlagHasParent);
    EXPECT_NE(copiedChild->GetNAVController(), nullptr);
    EXPECT_EQ(copiedChild->GetDYNController(), nullptr);

    // A record read into an object replaces the controllers it had.
    Object* other = nullptr;
    ObjectRecordDescription plain;
    ASSERT_TRUE(LoadRecord(WriteRecord(plain), other));
    // The object gets both controllers after its first load, so that the second load, from a
    // record without any, has something to remove.
    ASSERT_TRUE(other->CreateDYNController() && other->CreateNAVController());
    GameFiles::Files()["Records/plain"] = WriteRecord(plain);
    File file;
    ASSERT_TRUE(file.OpenForLoad("Records/plain"));
    // LoadSection reads from inside an opened section, so the begin and end calls must enclose it.
    file.BeginReadSection();
    EXPECT_TRUE(other->LoadSection(file));
    file.EndReadSection();
    EXPECT_EQ(other->GetDYNController(), nullptr);
    EXPECT_EQ(other->GetNAVController(), nullptr);
}

// Older dynamics sections through their gates: none of the body before 31, no filter bits before 50.
TEST_F(ObjectRecordControllerSectionsTest, OlderBodySectionsLoadThroughTheirGates)
{
    const std::string newest = BodySection(&Shape);
    struct Case
    {
        uint8 iVersion;
        std::string sContent;
        uint8 iShape;
        uint16 iCategoryBits;
    };
    const Case cases[] = {{52, newest, DYNController::kShapeComposite, 0x9},
                          {49, newest.substr(0, newest.size() - 4), DYNController::kShapeComposite, 0x1},
                          {30, "", DYNController::kShapeNone, 0x1}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(int(test.iVersion));
        ObjectRecordDescription record;
        record.iVersion = test.iVersion;
        // The navigation flag is set although no section is added for it; the controller must
        // still be there after loading, in all three versions.
        record.iStateFlags = Object::kFlagHasDYNController | Object::kFlagHasNAVController;
        record.AddControllerSection(Object::kFlagHasDYNController, reinterpret_cast<const uint8*>(test.sContent.data()),
                                    uint32(test.sContent.size()));
        Object* object = Reload(WriteRecord(record));
        ASSERT_NE(object->GetDYNController(), nullptr);
        EXPECT_NE(object->GetNAVController(), nullptr);
        EXPECT_EQ(object->GetDYNController()->GetShapeKind(), test.iShape);
        EXPECT_EQ(object->GetDYNController()->GetCategoryBits(), test.iCategoryBits);
        // The version 30 body comes back without a shape, so there are no settings of Shape to
        // compare.
        if (test.iShape)
            ExpectShaped(*object->GetDYNController());
    }
}

// The tools' writer makes its bodies with the engine's own controller.
TEST_F(ObjectRecordControllerSectionsTest, TheWritersBodiesAndWalkersLoadAsTheyWereDescribed)
{
    constexpr uint16 kStart = DYNController::kStateRotations | DYNController::kStateGravity;
    ObjectRecordDescription record;
    ASSERT_TRUE(record.AddBody(DYNController::kShapeBox, Vector3(1.0f, 2.0f, 3.0f), 8.0f, kStart));
    record.AddNavigation();
    // Both refused calls come before the record is written, so the checks on the loaded object
    // also show that they left the box body as it was.
    EXPECT_FALSE(record.AddBody(DYNController::kShapeComposite, Vector3(1.0f, 1.0f, 1.0f), 8.0f, kStart));
    EXPECT_FALSE(record.AddBody(DYNController::kShapeSphere, Vector3(1.0f, 1.0f, 1.0f), 0.0f, kStart));
    Object* object = Reload(WriteRecord(record));
    ASSERT_NE(object->GetDYNController(), nullptr);
    EXPECT_EQ(object->GetDYNController()->GetShapeKind(), DYNController::kShapeBox);
    ExpectNear(object->GetDYNController()->GetShapeSize(), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(object->GetDYNController()->GetMass(), 8.0f);
    EXPECT_EQ(object->GetDYNController()->GetState(), kStart);
    EXPECT_NE(object->GetNAVController(), nullptr);
}

// A body's state word loads as written, a new controller's start among them; a bit the controller does
// not keep (kinematic, which follows the mass, or past the word's switches) is refused.
TEST_F(ObjectRecordControllerSectionsTest, TheWritersBodyStateWordLoadsAsWritten)
{
    // A controller made without an object supplies the starting state word, so the test follows
    // the engine's default and does not repeat its value.
    const DYNController fresh(nullptr);
    struct Case
    {
        uint16 iState;
        bool bWritten;
    };
    const Case cases[] = {{fresh.GetState(), true},
                          {0, true},
                          {uint16(DYNController::kStateDynamics | DYNController::kStateCollisions | fresh.GetState()), true},
                          {0xFE, true},
                          {DYNController::kStateKinematic, false},
                          {0x1, false},
                          {0x8000, false}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.iState);
        ObjectRecordDescription record;
        ASSERT_EQ(record.AddBody(DYNController::kShapeSphere, Vector3(0.5f, 0.0f, 0.0f), 1.0f, test.iState), test.bWritten);
        // A refused body leaves nothing to load, so the case ends with the check on AddBody.
        if (!test.bWritten)
            continue;
        Object* object = Reload(WriteRecord(record));
        ASSERT_NE(object->GetDYNController(), nullptr);
        EXPECT_EQ(object->GetDYNController()->GetState(), test.iState);
    }
}

// A collider the writer makes loads with its flags.
TEST_F(ObjectRecordControllerSectionsTest, TheWritersCollidersLoadWithTheirFlags)
{
    // The values 0 to 3 are all the combinations of the two lowest bits; 4, the next bit, is
    // refused below.
    for (const uint32 flags : {0u, 1u, 2u, 3u})
    {
        SCOPED_TRACE(flags);
        ObjectRecordDescription record;
        ASSERT_TRUE(record.AddCollider(flags));
        Object* object = Reload(WriteRecord(record));
        EXPECT_TRUE(object->HasType(Object::kTypeCollider));
        ASSERT_NE(object->GetColliderAttributes(), nullptr);
        EXPECT_EQ(object->GetColliderAttributes()->GetFlags(), flags);
    }
    ObjectRecordDescription record;
    EXPECT_FALSE(record.AddCollider(4));
    // A refused collider must not leave its type bit behind, or the record would claim a collider
    // it has no flags for.
    EXPECT_FALSE(record.iTypeFlags & Object::kTypeCollider);
}

// Animation controllers have no record yet: their bit is left out rather than left without its section.
TEST_F(ObjectRecordControllerSectionsTest, AControllerBitWithoutItsControllerIsLeftOut)
{
    ObjectRecordDescription record;
    record.iID = 4;
    record.iStateFlags = Object::kFlagHasAnimController | Object::kFlagHasDYNController;
    const std::string body = BodySection(&Shape);
    record.AddControllerSection(Object::kFlagHasDYNController, reinterpret_cast<const uint8*>(body.data()), uint32(body.size()));
    Object* object = Reload(WriteRecord(record));
    // The flag is set again by hand on the loaded object, which has no such controller, so that
    // the engine's own save meets it whatever the load did with it.
    object->SetFlags(Object::kFlagHasAnimController, true);
    const std::string bytes = SaveRecord(object);
    Object* copy = Reload(bytes);
    // An exact comparison: the animation flag must be gone while the dynamics flag and its section
    // stay.
    EXPECT_EQ(copy->GetFlags(), Object::kFlagHasDYNController);
    ASSERT_NE(copy->GetDYNController(), nullptr);
    ExpectShaped(*copy->GetDYNController());
}
}
}
