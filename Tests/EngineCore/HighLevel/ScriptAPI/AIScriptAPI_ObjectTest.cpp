/*
 * Runs the object script package through Lua source and through its native callbacks, and holds
 * both to the same expected result texts. The fixture builds a small scene, publishes it as Lua
 * globals and hands the same objects to the native side as handles. Sequences whose steps build on
 * each other are replayed on a fresh scene for the second face, while single calls are given as
 * pairs of a Lua line and a native argument list. A derived fixture adds resource banks for the
 * calls that load sounds and animations. Some tests go on to read the engine objects directly,
 * where a script answer alone would not show the effect.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/Object/Object.h"

#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "Tests/Support/AnimControllerTestSupport.h"
#include "Tests/Support/ScriptPackageTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;
const ScriptAPIPackage& kObjectPackage = AIScriptAPI_Object::GetInstance();

// Both faces of the package over one handle table: a crate inside a box, and a lone lamp.
class AIScriptAPI_ObjectTest : public ScriptPackageTest
{
protected:
    AIScriptAPI_ObjectTest() : ScriptPackageTest(kObjectPackage) {}

    void SetUp() override
    {
        ScriptPackageTest::SetUp();
        Populate();
    }

    // Also called between the two faces of a step sequence. It overwrites the three pointers and
    // the three Lua globals together, so that native handles and Lua text go on naming the same
    // objects.
    void Populate()
    {
        pBox = New(0, 1);
        // The ID comes back as the hash code. With its top bit and a low bit set it needs more
        // precision than a 32-bit float has: passed as such a number it would round to 0x80000000.
        pCrate = New(Object::kTypeCollider, 0x80000008);
        pLamp = New(Object::kTypeLight, 3);
        // The box is made with type 0 and counts as a group only through this child, which the
        // kind and parent tests rely on.
        Attach(pBox, pCrate);
        SetGlobal("hBox", pBox);
        SetGlobal("hCrate", pCrate);
        SetGlobal("hLamp", pLamp);
    }

    std::string NameOf(const void* target) const override
    {
        // These names are what the expected results use for objects, so a row can say "crate"
        // where a call returns that handle.
        return target == pBox ? "box" : target == pCrate ? "crate" : target == pLamp ? "lamp" : "handle";
    }

public:
    // A call on one of the three objects with number arguments, and what it must return.
    struct Step
    {
        // Without the "object." prefix, which is added for the Lua line only.
        const char* pFunction;
        // Name of the Lua global, spelled as in Populate.
        const char* pObject;
        // Passed after the object, in this order; flags and texts cannot be given this way, so
        // calls that need them use paired rows instead.
        std::vector<float> aNumbers;
        // One text for each returned value, empty for a call that returns nothing.
        std::vector<std::string> aExpected;
    };

protected:
    // Any name other than hBox or hCrate gives the lamp here, while Lua looks up the exact
    // spelling, so step tables must use the names set by Populate.
    Object* Named(const std::string& name) { return name == "hBox" ? pBox : name == "hCrate" ? pCrate : pLamp; }

    // Runs the steps through the Lua face, then again on fresh objects through the native face.
    void ExpectStepsOnBothFaces(const std::vector<Step>& steps, void (*arrange)(Object* box, Object* crate, Object* lamp))
    {
        // Lua goes first, on the objects from SetUp. The native run comes last, so after this call
        // the three pointers refer to the objects that the native steps changed.
        for (bool native : {false, true})
        {
            if (native)
                Populate();
            // Done for each face after the objects are in place, so both runs begin from the same
            // positions.
            arrange(pBox, pCrate, pLamp);
            // The steps share one scene and each sees what the earlier ones did, so their order is
            // part of the test. A failed step does not stop the rest, and later failures may only
            // follow from the first.
            for (const Step& step : steps)
            {
                std::string lua = std::string("object.") + step.pFunction + " ( " + step.pObject;
                std::vector<QelX::AIVariable> arguments{H(Named(step.pObject))};
                for (float number : step.aNumbers)
                {
                    char text[32];
                    // Nine significant digits are enough to bring a 32-bit float back unchanged,
                    // so Lua gets the same value as the native call. The longest text, such as ",
                    // -1.23456789e-38", fits the buffer easily.
                    std::snprintf(text, sizeof(text), ", %.9g", double(number));
                    lua += text;
                    arguments.push_back(Number(number));
                }
                lua += " )";
                EXPECT_EQ(native ? RunNative(step.pFunction, arguments) : RunLua(lua), step.aExpected) << lua << (native ? " (native)" : "");
            }
        }
    }

    Object* pBox = nullptr;
    Object* pCrate = nullptr;
    Object* pLamp = nullptr;
};

TEST_F(AIScriptAPI_ObjectTest, IdentityAndKindAnswerAlikeOnBothFaces)
{
    // Only the flag is set, and hasController must answer true from it for the sound type and for
    // any type, but false for type 6.
    pLamp->SetFlags(Object::kFlagHasSoundController, true);
    const QelX::AIVariable none{};
    // Each row holds the Lua line, the native function, its arguments and the result. For isKindOf
    // one shared bit is enough: the lamp is a light and passes the mask 5, camera plus light. A
    // mask of 0 matches nothing, not even the crate. An empty handle equals another empty handle,
    // has hash code zero and is of no kind. Child index -1 still gives the crate, while 1, just
    // past the only child, gives nil.
    ExpectBothFaces({
        {"object.getHashCode ( hBox )", "getHashCode", {H(pBox)}, {"'00000001'"}},
        {"object.getHashCode ( hCrate )", "getHashCode", {H(pCrate)}, {"'80000008'"}},
        {"object.getHashCode ( nil )", "getHashCode", {none}, {"'00000000'"}},
        {"object.isEqualTo ( hCrate, object.getChildAt ( hBox, 0 ) )", "isEqualTo", {H(pCrate), H(pCrate)}, {"true"}},
        {"object.isEqualTo ( nil, nil )", "isEqualTo", {none, none}, {"true"}},
        {"object.isEqualTo ( hBox, hLamp )", "isEqualTo", {H(pBox), H(pLamp)}, {"false"}},
        {"object.isKindOf ( hCrate, object.kTypeDummy )", "isKindOf", {H(pCrate), Number(0)}, {"false"}},
        {"object.isKindOf ( hLamp, object.kTypeCamera + object.kTypeLight )", "isKindOf", {H(pLamp), Number(5)}, {"true"}},
        {"object.isKindOf ( hLamp, object.kTypeCollider )", "isKindOf", {H(pLamp), Number(128)}, {"false"}},
        {"object.isKindOf ( hLamp, object.kTypeDummy )", "isKindOf", {H(pLamp), Number(0)}, {"false"}},
        {"object.isKindOf ( object.getParent ( hBox ), 0 )", "isKindOf", {QelX::AIVariable(), Number(0)}, {"false"}},
        {"object.isKindOf ( hBox, object.kTypeGroup )", "isKindOf", {H(pBox), Number(2)}, {"true"}},
        {"object.hasController ( hLamp, object.kControllerTypeAny )", "hasController", {H(pLamp), Number(0)}, {"true"}},
        {"object.hasController ( hLamp, object.kControllerTypeSound )", "hasController", {H(pLamp), Number(5)}, {"true"}},
        {"object.hasController ( hLamp, 6 )", "hasController", {H(pLamp), Number(6)}, {"false"}},
        {"object.hasController ( nil, 0 )", "hasController", {none, Number(0)}, {"false"}},
        {"object.getModelName ( hBox )", "getModelName", {H(pBox)}, {"''"}},
        {"object.getChildCount ( hBox )", "getChildCount", {H(pBox)}, {"1"}},
        {"object.getChildCount ( hLamp )", "getChildCount", {H(pLamp)}, {"0"}},
        {"object.getChildAt ( hBox, -1 )", "getChildAt", {H(pBox), Number(-1)}, {"crate"}},
        {"object.getChildAt ( hBox, 1 )", "getChildAt", {H(pBox), Number(1)}, {"nil"}},
        {"object.getParent ( hCrate )", "getParent", {H(pCrate)}, {"box"}},
        {"object.getParent ( hBox )", "getParent", {H(pBox)}, {"nil"}},
    });
}

TEST_F(AIScriptAPI_ObjectTest, SetParentMovesAChildAndKeepsItsGlobalPlace)
{
    pBox->GetTransform().SetTranslation(Vector3(5.0f, 0.0f, 0.0f), kGlobalSpace);
    pCrate->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), kParentSpace);
    // Lua moves the crate here and the native face looks it up below, which shows that both work
    // on the same objects.
    RunLua("object.setParent ( hCrate, hLamp, true )");
    EXPECT_EQ(pCrate->GetParent(), pLamp);
    EXPECT_FALSE(pBox->HasType(Object::kTypeGroup)) << "a parent whose last child left is no longer a group";
    const Vector3 moved = pCrate->GetTransform().GetGlobalTranslation();
    // The box is at x 5 and the crate at 1 inside it, so its global x is 6. Had the crate kept its
    // local position under the lamp, which is still at the origin, x would be 1.
    EXPECT_FLOAT_EQ(moved.x, 6.0f);
    EXPECT_EQ(RunNative("getChildAt", {H(pLamp), Number(0)}), std::vector<std::string>{"crate"});
    // An empty parent detaches the crate. As the lamp sits unturned at the origin, local and
    // global positions agree, and x stays 6 although the last argument is false.
    RunNative("setParent", {H(pCrate), QelX::AIVariable(), Boolean(false)});
    EXPECT_EQ(pCrate->GetParent(), nullptr);
    EXPECT_FLOAT_EQ(pCrate->GetTransform().GetGlobalTranslation().x, 6.0f);
}

TEST_F(AIScriptAPI_ObjectTest, SetParentToADescendantChangesNothing)
{
    // The crate is already a child of the box, so this would close a loop; both links must stay as
    // they were.
    RunLua("object.setParent ( hBox, hCrate, false )");
    EXPECT_EQ(pCrate->GetParent(), pBox);
    EXPECT_EQ(pBox->GetParent(), nullptr);
    RunLua("object.setParent ( hCrate, hCrate, false )");
    EXPECT_EQ(pCrate->GetParent(), nullptr) << "a parent of itself only detaches";
}

TEST_F(AIScriptAPI_ObjectTest, VisibilityAndActivationBitsAnswerThroughAncestors)
{
    // The crate is made visible itself, so that the answer false can only come from the hidden box
    // above it.
    pCrate->SetFlags(Object::kFlagVisible, true);
    // Setters stand before the getters that read them. Visibility and reflection are cleared on
    // the box and read as false on the crate, so they pass down from the parent. Occlusion is
    // cleared on the box in the same way but still reads true on the crate, so that bit belongs to
    // each object alone. Refraction is cleared nowhere and stays true.
    ExpectBothFaces({
        {"object.setVisible ( hBox, false )", "setVisible", {H(pBox), Boolean(false)}, {}},
        {"object.isVisible ( hCrate )", "isVisible", {H(pCrate)}, {"false"}},
        {"object.setCanBeOccluded ( hBox, false )", "setCanBeOccluded", {H(pBox), Boolean(false)}, {}},
        {"object.canBeOccluded ( hCrate )", "canBeOccluded", {H(pCrate)}, {"true"}},
        {"object.setCanBeReflected ( hBox, false )", "setCanBeReflected", {H(pBox), Boolean(false)}, {}},
        {"object.canBeReflected ( hCrate )", "canBeReflected", {H(pCrate)}, {"false"}},
        {"object.canBeRefracted ( hCrate )", "canBeRefracted", {H(pCrate)}, {"true"}},
        {"object.enableZoneActivation ( hLamp, true )", "enableZoneActivation", {H(pLamp), Boolean(true)}, {}},
        {"object.setReceivesCustomAIEventsWhenInactive ( hLamp, true )", "setReceivesCustomAIEventsWhenInactive", {H(pLamp), Boolean(true)}, {}},
        {"object.getReceivesCustomAIEventsWhenInactive ( hLamp )", "getReceivesCustomAIEventsWhenInactive", {H(pLamp)}, {"true"}},
        {"object.isActive ( hLamp )", "isActive", {H(pLamp)}, {"true"}},
        {"object.isVisible ( nil )", "isVisible", {QelX::AIVariable()}, {"false"}},
    });
    // No row above reads this setting back, so the flag is checked on the object.
    EXPECT_TRUE(pLamp->GetFlags() & Object::kFlagZoneActivation);
    RunLua("object.forceInactive ( hBox, true, true )");
    // The call named the box, yet the crate carries the flag: with both arguments true it reaches
    // the children.
    EXPECT_TRUE(pCrate->GetFlags() & Object::kFlagForcedInactive);
    RunNative("setDistanceActivationThresholds", {H(pLamp), Number(10), Number(20)});
    RunLua("object.setDistanceClippingThresholds ( hLamp, 30, 40 )");
    RunLua("object.setDistanceClippingFadeTime ( hLamp, 2 )");
    // Of the pair 10 and 20 the second is the out distance; of the clipping pair 30 and 40 the
    // first is the in distance.
    EXPECT_EQ(pLamp->GetActivationOutDistance(), 20.0f);
    EXPECT_EQ(pLamp->GetClipInDistance(), 30.0f);
    EXPECT_EQ(pLamp->GetFadeTime(), 2.0f);
}

// A plug-in keeps the lamp past its handle through a token; the token dies with its last release.
TEST_F(AIScriptAPI_ObjectTest, ObjectReferencesAreTokensThatDieWhenReleased)
{
    const ScriptAPIPackage& package = AIScriptAPI_Object::GetInstance();
    // Stops here if the count differs, since the next line takes rows 0, 1 and 2. Row 0 turns a
    // handle into a token, row 1 a token into a handle, and row 2 releases a token.
    ASSERT_EQ(package.GetNativeOnlyFunctionCount(), 3u);
    const ScriptAPIFunction* callbacks[] = {package.GetNativeOnlyFunctionAt(0), package.GetNativeOnlyFunctionAt(1), package.GetNativeOnlyFunctionAt(2)};
    EXPECT_EQ(callbacks[0]->iNativeKey, 0x4fa495a4u);
    EXPECT_EQ(callbacks[0]->pCallback, nullptr) << "no Lua face";
    // Other holders may exist, so the checks compare with this count and not with a fixed number.
    const uint32 references = pLamp->GetReferenceCount();
    QelX::AIVariable reference;
    const QelX::AIVariable lamp = H(pLamp);
    // The callback returns the number of results: 1 when a token was made, 0 for the empty handle
    // at the end.
    ASSERT_EQ(callbacks[0]->pNativeCallback(1, &lamp, &reference), 1);
    EXPECT_NE(reference.iHandle, uint64(uintptr_t(pLamp))) << "no address crosses to the plug-in";
    EXPECT_EQ(pLamp->GetReferenceCount(), references + 1);
    QelX::AIVariable handle;
    callbacks[1]->pNativeCallback(1, &reference, &handle);
    EXPECT_EQ(Describe(handle), "lamp");

    // A handle that carries the lamp's own address is not a token, so releasing it must leave the
    // count alone.
    const QelX::AIVariable forged = Testing::Handle(uintptr_t(pLamp));
    callbacks[2]->pNativeCallback(1, &forged, nullptr);
    EXPECT_EQ(pLamp->GetReferenceCount(), references + 1);
    callbacks[2]->pNativeCallback(1, &reference, nullptr);
    EXPECT_EQ(pLamp->GetReferenceCount(), references);
    // The variable still holds the old token value after the release, so this asks for a second
    // release of the same token.
    callbacks[2]->pNativeCallback(1, &reference, nullptr);
    EXPECT_EQ(pLamp->GetReferenceCount(), references) << "a released token releases nothing";
    // The handle variable still names the lamp from the earlier lookup, so reading nil shows that
    // this call has overwritten it.
    callbacks[1]->pNativeCallback(1, &reference, &handle);
    EXPECT_EQ(Describe(handle), "nil");
    const QelX::AIVariable nothing{};
    EXPECT_EQ(callbacks[0]->pNativeCallback(1, &nothing, &reference), 0);
}
}
}

namespace Quorin::EngineCore
{
namespace
{
using Steps = std::vector<AIScriptAPI_ObjectTest::Step>;
using Values = std::vector<std::string>;
// Values of the space argument, kept as floats because a step passes numbers only.
constexpr float kGlobal = 0, kParent = 1, kLocal = 2;

// For sequences that start from the scene just as Populate leaves it.
void Unmoved(Object*, Object*, Object*) {}

// The crate sits at (1, 0, 0) in a box that is at (5, 0, 0) and turned 90 degrees about Y.
void BoxTurned(Object* box, Object* crate, Object*)
{
    box->GetTransform().SetTranslation(Vector3(5.0f, 0.0f, 0.0f), kGlobalSpace);
    Quaternion turn;
    // The angle is in radians, unlike the script calls, which take degrees.
    turn.SetEuler(0.0f, 1.5707964f, 0.0f);
    // Negating w alone reverses the turn. The box's X axis then points along global -Z, the same
    // as after a script setRotation of 0, 90, 0.
    box->GetTransform().SetRotation(Quaternion(turn.x, turn.y, turn.z, -turn.w), kGlobalSpace);
    // Given in the box's space, so the turn carries it along: one unit on the box's X axis ends at
    // global (5, 0, -1).
    crate->GetTransform().SetTranslation(Vector3(1.0f, 0.0f, 0.0f), kParentSpace);
}

TEST_F(AIScriptAPI_ObjectTest, RotationFormsAndGettersInEachSpace)
{
    // An unturned object reads as (0, 0, 0, -1), and local space always reads as unturned. An
    // object faces along its -Z axis, so 90 degrees about Y makes the direction (-1, 0, 0). Yaw
    // and roll turn the opposite way to the Euler angles: a yaw of 90 reads back as -90 about Y,
    // and a local roll of 90 undoes a rotate of 90 about Z. The axis (0, 0, 2) and the quaternion
    // (0, 0, 0, 2) show that input need not have unit length.
    ExpectStepsOnBothFaces(
        {
            {"getRotationQuaternion", "hLamp", {kParent}, {"0", "0", "0", "-1"}},
            {"setRotation", "hLamp", {0, 90, 0, kParent}, {}},
            {"getXAxis", "hLamp", {kParent}, {"0", "0", "-1"}},
            {"getRotation", "hLamp", {kParent}, {"0", "90", "0"}},
            {"getRotationQuaternion", "hLamp", {kLocal}, {"0", "0", "0", "-1"}},
            {"getXAxis", "hLamp", {kLocal}, {"1", "0", "0"}},
            {"getDirection", "hLamp", {kGlobal}, {"-1", "0", "0"}},
            {"setRotationYPR", "hLamp", {90, 0, 0, kParent}, {}},
            {"getRotation", "hLamp", {kParent}, {"0", "-90", "0"}},
            {"setRotationAxisAngle", "hLamp", {0, 0, 2, 90, kParent}, {}},
            {"getYAxis", "hLamp", {kParent}, {"-1", "0", "0"}},
            {"setRotationQuaternion", "hLamp", {0, 0, 0, 2, kParent}, {}},
            {"getZAxis", "hLamp", {kGlobal}, {"0", "0", "1"}},
            {"rotate", "hLamp", {0, 0, 90, kParent}, {}},
            {"rotateYPR", "hLamp", {0, 0, 90, kLocal}, {}},
            {"getRotation", "hLamp", {kGlobal}, {"0", "0", "0"}},
            {"rotateAxisAngle", "hLamp", {1, 0, 0, 90, kGlobal}, {}},
            {"rotateQuaternion", "hLamp", {-0.70710678f, 0, 0, 0.70710678f, kGlobal}, {}},
            {"getRotation", "hLamp", {kGlobal}, {"0", "0", "0"}},
            {"getRotationQuaternion", "hBox", {kGlobal}, {"0", "0", "0", "-1"}},
        },
        &Unmoved);
}

// The box's X axis is global -Z, so moving the crate by (0, 0, -1) globally takes it from 1 to 2
// on X in the box. Global (5, 3, 0) is straight above the box and so becomes (0, 3, 0) inside it.
// Resetting in local space moves nothing, while resetting in global space goes to the world
// origin.
TEST_F(AIScriptAPI_ObjectTest, TranslationsInEachSpaceThroughATurnedParent)
{
    // The last argument of translateTo is the share of the way to go, held between 0 and 1: 2
    // stops at the target, -1 does not move, and 0.5 from x 4 towards 0 gives 2. A local target
    // counts from the object, so half of 2 adds 1 and gives 3. Points take the box's position
    // along and vectors only its turn. The unknown space 3 returns the vector unchanged, and for
    // the lamp, without a parent, parent and global space agree.
    ExpectStepsOnBothFaces(
        {
            {"getTranslation", "hCrate", {kParent}, {"1", "0", "0"}},
            {"getTranslation", "hCrate", {kGlobal}, {"5", "0", "-1"}},
            {"getTranslation", "hCrate", {kLocal}, {"0", "0", "0"}},
            {"getXAxis", "hCrate", {kGlobal}, {"0", "0", "-1"}},
            {"translate", "hCrate", {0, 0, -1, kGlobal}, {}},
            {"getTranslation", "hCrate", {kParent}, {"2", "0", "0"}},
            {"setTranslation", "hCrate", {5, 3, 0, kGlobal}, {}},
            {"getTranslation", "hCrate", {kParent}, {"0", "3", "0"}},
            {"resetTranslation", "hCrate", {kLocal}, {}},
            {"getTranslation", "hCrate", {kParent}, {"0", "3", "0"}},
            {"translateTo", "hCrate", {4, 3, 0, kParent, 2}, {}},
            {"getTranslation", "hCrate", {kParent}, {"4", "3", "0"}},
            {"translateTo", "hCrate", {0, 0, 0, kParent, -1}, {}},
            {"translateTo", "hCrate", {0, 3, 0, kParent, 0.5f}, {}},
            {"getTranslation", "hCrate", {kParent}, {"2", "3", "0"}},
            {"translateTo", "hCrate", {2, 0, 0, kLocal, 0.5f}, {}},
            {"getTranslation", "hCrate", {kParent}, {"3", "3", "0"}},
            {"resetTranslation", "hCrate", {kGlobal}, {}},
            {"getTranslation", "hCrate", {kGlobal}, {"0", "0", "0"}},
            {"transformPoint", "hCrate", {0, 0, 0, kLocal, kGlobal}, {"0", "0", "0"}},
            {"transformPoint", "hCrate", {1, 0, 0, kParent, kGlobal}, {"5", "0", "-1"}},
            {"transformVector", "hCrate", {1, 0, 0, kLocal, kGlobal}, {"0", "0", "-1"}},
            {"transformVector", "hCrate", {0, 0, -1, kGlobal, kLocal}, {"1", "0", "0"}},
            {"transformPoint", "hCrate", {5, 0, -1, kGlobal, kParent}, {"1", "0", "0"}},
            {"transformVector", "hCrate", {1, 2, 3, kLocal, 3}, {"1", "2", "3"}},
            {"transformVector", "hLamp", {1, 2, 3, kParent, kGlobal}, {"1", "2", "3"}},
        },
        &BoxTurned);
}

// A local target is relative to the present turn, so the same half step towards 90 gives 45 the
// first time and 90 the second. Towards a fixed parent-space target of 0, half a step goes from 90
// back to 45. A share of 3 stops at the target. Turning around a pivot at the lamp's own position
// leaves it in place, while the origin as pivot takes it from (1, 0, 0) to (0, -1, 0).
TEST_F(AIScriptAPI_ObjectTest, EasingTurningAroundAndLookingAt)
{
    // The lookAt rows that keep the direction (1, 0, 0) are the cases with nothing to do: a target
    // at the lamp's own position, a negative share and an up vector of zero length. Looking
    // straight up runs along the usual up direction, and the X axis must still come out as (0, 0,
    // 1). With (1, 0, 0) given as up, the lamp's Y axis follows it.
    ExpectStepsOnBothFaces(
        {
            {"rotateTo", "hLamp", {0, 90, 0, kLocal, 0.5f}, {}},
            {"getRotation", "hLamp", {kParent}, {"0", "45", "0"}},
            {"rotateTo", "hLamp", {0, 90, 0, kLocal, 0.5f}, {}},
            {"getRotation", "hLamp", {kParent}, {"0", "90", "0"}},
            {"rotateToAxisAngle", "hLamp", {0, 1, 0, 0, kParent, 0.5f}, {}},
            {"getRotation", "hLamp", {kParent}, {"0", "45", "0"}},
            {"rotateToQuaternion", "hLamp", {0, 0, 0, 1, kGlobal, 3}, {}},
            {"rotateToYPR", "hLamp", {0, 0, 0, kGlobal, -1}, {}},
            {"getRotation", "hLamp", {kGlobal}, {"0", "0", "0"}},
            {"setTranslation", "hLamp", {1, 0, 0, kParent}, {}},
            {"rotateAround", "hLamp", {1, 0, 0, 0, 0, 90, kParent}, {}},
            {"getTranslation", "hLamp", {kParent}, {"1", "0", "0"}},
            {"rotateAround", "hLamp", {0, 0, 0, 0, 0, 90, kParent}, {}},
            {"getTranslation", "hLamp", {kParent}, {"0", "-1", "0"}},
            {"getRotation", "hLamp", {kParent}, {"0", "0", "0"}},
            {"lookAt", "hLamp", {10, -1, 0, kGlobal, 1}, {}},
            {"getDirection", "hLamp", {kGlobal}, {"1", "0", "0"}},
            {"lookAt", "hLamp", {0, -1, 0, kGlobal, 1}, {}},
            {"getDirection", "hLamp", {kGlobal}, {"1", "0", "0"}},
            {"lookAt", "hLamp", {0, -1, -10, kGlobal, -1}, {}},
            {"getDirection", "hLamp", {kGlobal}, {"1", "0", "0"}},
            {"lookAtWithUp", "hLamp", {0, -1, -10, 0, 0, 0, kGlobal, 1}, {}},
            {"getDirection", "hLamp", {kGlobal}, {"1", "0", "0"}},
            {"lookAt", "hLamp", {0, 9, 0, kGlobal, 1}, {}},
            {"getDirection", "hLamp", {kGlobal}, {"0", "1", "0"}},
            {"getXAxis", "hLamp", {kGlobal}, {"0", "0", "1"}},
            {"lookAtWithUp", "hLamp", {0, -1, -10, 1, 0, 0, kGlobal, 1}, {}},
            {"getDirection", "hLamp", {kGlobal}, {"0", "0", "-1"}},
            {"getYAxis", "hLamp", {kGlobal}, {"1", "0", "0"}},
        },
        &Unmoved);
}

TEST_F(AIScriptAPI_ObjectTest, ScaleOptionsAndMatching)
{
    // The last steps move and turn the lamp but leave the box at the origin, which sets up the
    // matching calls further down.
    ExpectStepsOnBothFaces(
        {
            {"getScale", "hLamp", {}, {"1", "1", "1"}},
            {"setUniformScale", "hLamp", {2}, {}},
            {"setScale", "hCrate", {1, 2, 3}, {}},
            {"getScale", "hCrate", {}, {"1", "2", "3"}},
            {"getTransformOption", "hCrate", {kTransformOptionInheritsParentScale}, {"true"}},
            {"bindTransformToParentSkeletonJoint", "hCrate", {}, {"false"}},
            {"setTranslation", "hLamp", {1, 2, 3, kGlobal}, {}},
            {"setRotation", "hLamp", {0, 90, 0, kGlobal}, {}},
            {"getTranslation", "hBox", {kGlobal}, {"0", "0", "0"}},
        },
        &Unmoved);
    // This lamp is the one from the native run; the Lua run is covered only by its own steps.
    EXPECT_EQ(pLamp->GetTransform().GetScale().x, 2.0f);
    // Builds the native arguments for one row, so that option and value stand beside the matching
    // Lua text.
    const auto option = [this](float which, bool enable) { return std::vector<QelX::AIVariable>{H(pCrate), Number(which), Boolean(enable)}; };
    // The answer is false when the call would leave scale inherited without rotation. Both are
    // inherited at first, so switching rotation off gives false; once scale is off, the same call
    // gives true. Going back, scale before rotation gives false, and rotation alone gives true.
    // The order of the rows therefore matters. The unknown option 5 also answers false.
    ExpectBothFaces({
        {"object.setTransformOption ( hCrate, object.kTransformOptionInheritsParentRotation, false )", "setTransformOption",
         option(kTransformOptionInheritsParentRotation, false), {"false"}},
        {"object.setTransformOption ( hCrate, object.kTransformOptionInheritsParentScale, false )", "setTransformOption",
         option(kTransformOptionInheritsParentScale, false), {"true"}},
        {"object.setTransformOption ( hCrate, object.kTransformOptionInheritsParentRotation, false )", "setTransformOption",
         option(kTransformOptionInheritsParentRotation, false), {"true"}},
        {"object.setTransformOption ( hCrate, object.kTransformOptionInheritsParentScale, true )", "setTransformOption",
         option(kTransformOptionInheritsParentScale, true), {"false"}},
        {"object.setTransformOption ( hCrate, object.kTransformOptionInheritsParentRotation, true )", "setTransformOption",
         option(kTransformOptionInheritsParentRotation, true), {"true"}},
        {"object.setTransformOption ( hCrate, 5, true )", "setTransformOption", option(5, true), {"false"}},
    });
    RunLua("object.matchTranslation ( hBox, hLamp, object.kGlobalSpace )");
    RunNative("matchRotation", {H(pBox), H(pLamp), Number(kGlobal)});
    // In local space the lamp's own turn reads as none, so the crate stays unturned in the box
    // although the lamp stands at 90 degrees.
    RunLua("object.matchRotation ( hCrate, hLamp, object.kLocalSpace )");
    EXPECT_EQ(RunLua("object.getTranslation ( hBox, object.kGlobalSpace )"), (Values{"1", "2", "3"}));
    // The box has taken over the lamp's 90 degrees about Y, which puts its X axis on global -Z.
    EXPECT_EQ(RunNative("getXAxis", {H(pBox), Number(kGlobal)}), (Values{"0", "0", "-1"}));
    EXPECT_EQ(RunLua("object.getRotation ( hCrate, object.kParentSpace )"), (Values{"0", "0", "0"}));
}

TEST_F(AIScriptAPI_ObjectTest, ABadHandleGivesEachTransformGettersEmptyResult)
{
    const QelX::AIVariable none{};
    // The results are neutral values, not nil: no turn, a scale of 1, the origin, and for
    // transformPoint the point as it was given. The empty quaternion has w at 1, whereas an
    // unturned live object reads -1.
    ExpectBothFaces({
        {"object.getRotationQuaternion ( nil, 0 )", "getRotationQuaternion", {none, Number(0)}, {"0", "0", "0", "1"}},
        {"object.getScale ( nil )", "getScale", {none}, {"1", "1", "1"}},
        {"object.getTranslation ( nil, 0 )", "getTranslation", {none, Number(0)}, {"0", "0", "0"}},
        {"object.transformPoint ( nil, 1, 2, 3, 2, 0 )", "transformPoint", {none, Number(1), Number(2), Number(3), Number(2), Number(0)}, {"1", "2", "3"}},
        {"object.setTransformOption ( nil, 0, true )", "setTransformOption", {none, Number(0), Boolean(true)}, {"false"}},
    });
}

// Banks registered with the factory: a sound bank "Chimes" and an animation bank "Dance" whose first
// clip runs over key frames 5 to 25.
class AIScriptAPI_ObjectBankTest : public AnimatedObjectTest<AIScriptAPI_ObjectTest>
{
protected:
    void SetUp() override
    {
        AnimatedObjectTest::SetUp();
        ResourceFactory* factory = pKernel->GetResourceFactory();
        pChimes = static_cast<SoundBank*>(factory->CreateRegisteredResource(SoundBank::kResourceType, "Chimes", String()));
        pDance = static_cast<AnimBank*>(factory->CreateRegisteredResource(AnimBank::kResourceType, "Dance", String()));
        // Stops the set-up before a null bank is stored or given a clip.
        ASSERT_NE(pChimes, nullptr);
        ASSERT_NE(pDance, nullptr);
        aAnimResources.push_back(pChimes);
        aAnimResources.push_back(pDance);
        AnimClip* clip = Make<AnimClip>();
        // The two keys set the clip's range, 5 to 25, which the bank test looks for on layer 0
        // after loading.
        AddTranslations(clip, "Root", {{5, Vector3()}, {25, Vector3(1.0f, 0.0f, 0.0f)}});
        // Slot 3 is the only one filled here, so the range found on layer 0 has to come from a
        // clip that is not in slot 0.
        ASSERT_TRUE(pDance->SetClip(3, clip));
    }

    SoundBank* pChimes = nullptr;
    AnimBank* pDance = nullptr;
};

// Each face on its own object: banks load onto fresh controllers, an unknown bank or an empty name
// leaves the object without the controller.
TEST_F(AIScriptAPI_ObjectBankTest, BanksLoadOntoTheObjectsControllers)
{
    const QelX::AIVariable none{};
    // Taken before any loading, to show at the end that no controller still holds a bank.
    const uint32 chimesHeld = pChimes->GetReferenceCount();
    const uint32 danceHeld = pDance->GetReferenceCount();
    for (bool native : {false, true})
    {
        Object* object = native ? pCrate : pLamp;
        // Both forms are made from one argument list, so the Lua text cannot drift from the native
        // call.
        const auto call = [&](const char* function, QelX::AIVariable name) {
            const std::vector<QelX::AIVariable> arguments{H(object), name};
            return native ? RunNative(function, arguments) : RunLua(LuaCallOf(function, arguments));
        };
        SCOPED_TRACE(native ? "native" : "Lua");
        EXPECT_EQ(call("setSoundBank", Text("Chimes")), Values{"true"});
        ASSERT_NE(object->GetSoundController(), nullptr);
        EXPECT_EQ(object->GetSoundController()->GetSoundBank(), pChimes);
        EXPECT_EQ(call("setAnimBank", Text("Dance")), Values{"true"});
        ASSERT_NE(object->GetAnimController(), nullptr);
        EXPECT_EQ(object->GetAnimController()->GetAnimBank(), pDance);
        EXPECT_EQ(object->GetAnimController()->GetLayer(0)->iKeyFrameBegin, 5u);
        EXPECT_EQ(object->GetAnimController()->GetLayer(0)->iKeyFrameEnd, 25u);
        // Loading the same bank again keeps the controller.
        AnimController* controller = object->GetAnimController();
        EXPECT_EQ(call("setAnimBank", Text("Dance")), Values{"true"});
        EXPECT_EQ(object->GetAnimController(), controller);
        // The failed load does not keep the old bank: the controller and its flag must be gone as
        // well.
        EXPECT_EQ(call("setAnimBank", Text("Missing")), Values{"false"});
        EXPECT_EQ(object->GetAnimController(), nullptr);
        EXPECT_FALSE(object->GetFlags() & Object::kFlagHasAnimController);
        // An empty name is a request to unload and succeeds, unlike an unknown name, which also
        // removes the controller but answers false.
        EXPECT_EQ(call("setSoundBank", Text("")), Values{"true"});
        EXPECT_EQ(object->GetSoundController(), nullptr);
        // No name at all counts as an empty one, and it succeeds although the animation controller
        // is already gone.
        EXPECT_EQ(call("setAnimBank", none), Values{"true"});
        // A sound bank name that names no sound bank, even one of another kind.
        EXPECT_EQ(call("setSoundBank", Text("Dance")), Values{"false"});
        EXPECT_EQ(object->GetSoundController(), nullptr);
    }
    // Without an object the answer is false even for a bank that exists, and for the empty name
    // that succeeds on a live object.
    ExpectBothFaces({
        {"object.setSoundBank ( nil, 'Chimes' )", "setSoundBank", {none, Text("Chimes")}, {"false"}},
        {"object.setAnimBank ( nil, '' )", "setAnimBank", {none, Text("")}, {"false"}},
    });
    // The controllers gone, the banks are held as before.
    EXPECT_EQ(pChimes->GetReferenceCount(), chimesHeld);
    EXPECT_EQ(pDance->GetReferenceCount(), danceHeld);
}

// The Lua-only rows: the internal rotateAroundTo and the deprecated easings; the deprecated variable
// access keeps both faces.
TEST_F(AIScriptAPI_ObjectTest, LuaOnlyFunctionsHaveNoNativeFace)
{
    for (uint32 list : {ScriptAPIPackage::kListInternal, ScriptAPIPackage::kListDeprecated})
    {
        const ScriptAPIPackage::List& functions = kObjectPackage.GetList(list);
        for (uint32 i = 0; i < functions.iFunctionCount; ++i)
        {
            const std::string name = functions.pFunctions[i].pName;
            const bool luaOnly = name == "rotateAroundTo" || name == "interpolateTranslation" || name == "interpolateRotation";
            // Checks both directions: the three named functions must lack a native callback, and
            // the other rows in these lists must have one.
            EXPECT_EQ(functions.pFunctions[i].pNativeCallback == nullptr, luaOnly) << name;
            // Puts the function into the Lua table "object" by hand, so that the lines below can
            // call it. setfield takes the function off the stack and the pop removes the table,
            // which leaves the stack as it was for the next row.
            lua_getglobal(pState, "object");
            lua_pushcfunction(pState, functions.pFunctions[i].pCallback);
            lua_setfield(pState, -2, functions.pFunctions[i].pName);
            lua_pop(pState, 1);
        }
    }
    // A quarter of the way from x 0 to 4 is 1; the lamp's place at x 1 is also the start for the
    // rotateAroundTo call below.
    RunLua("object.interpolateTranslation ( hLamp, 0, 0, 0, 99, 4, 0, 0, object.kParentSpace, 0.25 )");
    EXPECT_EQ(RunLua("object.getTranslation ( hLamp, object.kParentSpace )"), (Values{"1", "0", "0"}));
    RunLua("object.interpolateRotation ( hLamp, 0, 0, 0, 99, 0, 90, 0, object.kParentSpace, 0.5 )");
    EXPECT_EQ(RunLua("object.getRotation ( hLamp, object.kParentSpace )"), (Values{"0", "45", "0"}));
    // Swings the lamp about the origin from (1, 0, 0) to (0, -1, 0), the same place that
    // rotateAround reaches with 90 degrees about Z.
    RunLua("object.rotateAroundTo ( hLamp, 0, 0, 0, 0, 0, 90, object.kParentSpace, 0 )");
    EXPECT_EQ(RunLua("object.getTranslation ( hLamp, object.kParentSpace )"), (Values{"0", "-1", "0"}));
}
TEST_F(AIScriptAPI_ObjectTest, DistancesAndBoundingVolumesFollowTheObjects)
{
    // The box reaches 5 units from the centre on each axis, so at (3, 4, 0) it spans (-2, -1, -5)
    // to (8, 9, 5). The sphere goes through its corners: the square root of 75 is 8.66. Moving the
    // lamp by 1 must shift the maximum from 8 to 9 at once.
    ExpectStepsOnBothFaces(
        {
            {"setTranslation", "hLamp", {3, 4, 0, kGlobal}, {}},
            {"getBoundingSphereCenter", "hLamp", {}, {"3", "4", "0"}},
            {"getBoundingBoxMin", "hLamp", {}, {"-2", "-1", "-5"}},
            {"getBoundingBoxMax", "hLamp", {}, {"8", "9", "5"}},
            {"getBoundingSphereRadius", "hLamp", {}, {"8.66"}},
            {"translate", "hLamp", {1, 0, 0, kGlobal}, {}},
            {"getBoundingBoxMax", "hLamp", {}, {"9", "9", "5"}},
        },
        &Unmoved);
    const QelX::AIVariable none{};
    // The steps left the lamp at (4, 4, 0) and the box at the origin, so the distance is the
    // square root of 32, 5.657. A missing object on either side gives nil, which a script can tell
    // from a distance of 0. The bounds of a missing object are an inverted box, with the minimum
    // at the largest float and the maximum at its negative, so joining it with a real box changes
    // nothing.
    ExpectBothFaces({
        {"object.getDistanceToObject ( hBox, hLamp )", "getDistanceToObject", {H(pBox), H(pLamp)}, {"5.657"}},
        {"object.getDistanceToObject ( hBox, nil )", "getDistanceToObject", {H(pBox), none}, {"nil"}},
        {"object.getDistanceToObject ( nil, hBox )", "getDistanceToObject", {none, H(pBox)}, {"nil"}},
        {"object.getBoundingSphereRadius ( nil )", "getBoundingSphereRadius", {none}, {"0"}},
        {"object.getBoundingSphereCenter ( nil )", "getBoundingSphereCenter", {none}, {"3.40282e+38", "3.40282e+38", "3.40282e+38"}},
        {"object.getBoundingBoxMin ( nil )", "getBoundingBoxMin", {none}, {"3.40282e+38", "3.40282e+38", "3.40282e+38"}},
        {"object.getBoundingBoxMax ( nil )", "getBoundingBoxMax", {none}, {"-3.40282e+38", "-3.40282e+38", "-3.40282e+38"}},
    });
}
}
}
