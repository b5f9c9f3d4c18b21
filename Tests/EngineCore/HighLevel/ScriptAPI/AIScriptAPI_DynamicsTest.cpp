/*
 * Drives the dynamics script package against a live scene and checks both what scripts read back
 * and what the object's DYNController holds. Calls go in as Lua text or through the native
 * callback and change the controller; stepping the scene carries those values into the simulated
 * body and brings motion and contacts back. The tests share three objects made in SetUp, and Reset
 * clears the bodies between passes so that each face starts from the same state. A test that reads
 * motion or contacts has to step the scene first, and a new body stays where it is until its
 * dynamics are enabled.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Dynamics.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIConventions.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"

#include "Tests/Support/ScriptPackageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;
using Values = std::vector<std::string>;
// Getters with three results keep all three when there is nothing to report: nil for a missing
// contact, 0 for the vector of a missing body. Comparing whole lists checks the count of results
// along with the values.
const Values kNils{"nil", "nil", "nil"};
const Values kZeros{"0", "0", "0"};

// "Ball" is in a scene with no body at first; "Other" and "Plain" are in it too, "Plain" never
// given a body by the tests.
class AIScriptAPI_DynamicsTest : public ScriptPackageTest
{
protected:
    AIScriptAPI_DynamicsTest() : ScriptPackageTest(AIScriptAPI_Dynamics::GetInstance()) {}

    void SetUp() override
    {
        // The base comes first, since the binding below already needs the Lua state.
        ScriptPackageTest::SetUp();
        // The old names are bound beside the public ones, as the runtime binds them.
        lua_getglobal(pState, "dynamics");
        for (uint32 i = 0; i < rPackage.GetDeprecatedFunctionCount(); ++i)
        {
            // Each callback is pushed above the dynamics table, and lua_setfield pops it again, so
            // the table is back on top for the next name.
            lua_pushcfunction(pState, rPackage.GetDeprecatedFunctionAt(i)->pCallback);
            lua_setfield(pState, -2, rPackage.GetDeprecatedFunctionAt(i)->pName);
        }
        lua_pop(pState, 1);
        pScene = NewScene("Physics");
        pBall = New();
        pOther = New();
        pPlain = New();
        for (Object* object : {pBall, pOther, pPlain})
            ASSERT_TRUE(pScene->AddObject(object));
        // Four units along z from the ball, which Reset puts at the origin.
        Place(pOther, Vector3(0.0f, 0.0f, 4.0f));
        // The handles are made once and stay good for the whole test: Reset destroys controllers,
        // not objects.
        oBall = H(pBall);
        oOther = H(pOther);
        oPlain = H(pPlain);
    }

    // The ball back to no body, placed at the origin without rotation.
    void Reset()
    {
        // The other object loses its body too but keeps its place, so a test that moves it has to
        // place it again. The plain object is left out because it never has a body to lose.
        for (Object* object : {pBall, pOther})
            object->DestroyDYNController();
        pBall->GetTransform().SetRotation(Quaternion(), kParentSpace);
        pBall->GetTransform().SetScale(Vector3(1.0f, 1.0f, 1.0f));
        Place(pBall, Vector3());
    }

    // Sends the same call through one of the two faces and returns the described results.
    // Functions without a native callback, such as the speed limit getters and the deprecated
    // names, cannot go through here with native set; the tests call them with RunLua.
    std::vector<std::string> Run(bool native, const char* function, const std::vector<QelX::AIVariable>& arguments)
    {
        return native ? RunNative(function, arguments) : RunLua(LuaCallOf(function, arguments));
    }

    // Dereferences the controller without a check, so the object must have been given a body since
    // the last Reset.
    DYNController& Body(Object* object) const { return *object->GetDYNController(); }

    // Frames of the scene at 60 a second.
    void Step(uint32 frames)
    {
        // The frame number goes up before each update, so no two updates of a test share one, even
        // across several calls. A failed ASSERT leaves this helper but not the test that called
        // it.
        for (uint32 i = 0; i < frames; ++i)
            ASSERT_TRUE(pScene->Update(1.0f / 60.0f, ++iFrame));
    }

    // What the expectations print for a float.
    std::string Text(float value) { return Describe(Number(value)); }
    // Expected vectors are described by the same routine as the results, so they are compared as
    // printed text.
    Values Texts(const Vector3& v) { return {Text(v.x), Text(v.y), Text(v.z)}; }

    // Shares its name with the member that describes a float but works the other way: this one
    // turns a string into an argument for a call.
    static QelX::AIVariable Text(const char* text)
    {
        QelX::AIVariable value;
        value.SetStringValue(text);
        return value;
    }

    Scene* pScene = nullptr;
    Object* pBall = nullptr;
    Object* pOther = nullptr;
    Object* pPlain = nullptr;
    QelX::AIVariable oBall, oOther, oPlain;
    // Number given to the last scene update. It runs on through Reset, which does not touch the
    // scene's time.
    uint32 iFrame = 0;
};

TEST_F(AIScriptAPI_DynamicsTest, TheListsHoldEveryFunctionWithItsFaces)
{
    const ScriptAPIPackage& package = AIScriptAPI_Dynamics::GetInstance();
    EXPECT_STREQ(package.GetName(), "dynamics");
    // These counts are asserted rather than expected because the checks below use fixed indices,
    // up to 102 for functions and 5 for constants.
    ASSERT_EQ(package.GetFunctionCount(), 103u);
    ASSERT_EQ(package.GetConstantCount(), 6u);
    EXPECT_EQ(package.GetInternalFunctionCount(), 0u);
    ASSERT_EQ(package.GetDeprecatedFunctionCount(), 10u);
    const std::pair<const char*, float> constants[] = {{"kTypeSphere", 1.0f}, {"kTypeBox", 2.0f}, {"kTypeCapsule", 3.0f},
                                                       {"kAxisX", 0.0f},      {"kAxisY", 1.0f},   {"kAxisZ", 2.0f}};
    for (uint32 i = 0; i < 6; ++i)
    {
        EXPECT_STREQ(package.GetConstantAt(i)->pName, constants[i].first);
        EXPECT_EQ(package.GetConstantAt(i)->fValue, constants[i].second);
    }
    // Linear search by exact name in either the public or the deprecated list; a name that is not
    // there gives null.
    const auto find = [&](const char* name, bool deprecated) -> const ScriptAPIFunction* {
        const uint32 count = deprecated ? package.GetDeprecatedFunctionCount() : package.GetFunctionCount();
        for (uint32 i = 0; i < count; ++i)
        {
            const ScriptAPIFunction* f = deprecated ? package.GetDeprecatedFunctionAt(i) : package.GetFunctionAt(i);
            if (!std::strcmp(f->pName, name))
                return f;
        }
        return nullptr;
    };
    // Spot checks at the start, in the middle and at index 102, the last of 103. A function
    // inserted or removed between them shifts the later names and fails here.
    EXPECT_STREQ(package.GetFunctionAt(0)->pName, "getBodyType");
    EXPECT_STREQ(package.GetFunctionAt(62)->pName, "createBallJoint");
    EXPECT_STREQ(package.GetFunctionAt(102)->pName, "setUniversalJointAxis2AngleLimitCFM");
    for (uint32 i = 0; i < package.GetFunctionCount(); ++i)
    {
        const ScriptAPIFunction* f = package.GetFunctionAt(i);
        // The comparison works in both directions: these two getters must have no native callback,
        // and each other public function must have one.
        const bool luaOnly = !std::strcmp(f->pName, "getAngularSpeedLimit") || !std::strcmp(f->pName, "getLinearSpeedLimit");
        EXPECT_EQ(f->pNativeCallback == nullptr, luaOnly) << f->pName;
        EXPECT_EQ(f->iFlags, 0u) << f->pName;
    }
    // The old names: Lua only, flag 1; four of them are the callbacks of their successors.
    for (uint32 i = 0; i < package.GetDeprecatedFunctionCount(); ++i)
    {
        EXPECT_EQ(package.GetDeprecatedFunctionAt(i)->pNativeCallback, nullptr);
        EXPECT_EQ(package.GetDeprecatedFunctionAt(i)->iFlags, 1u);
    }
    // Six pairs, four pushes and two hinge-2 limits. Equal callback pointers mean that the old
    // name runs the very function of the new one, so a change to the successor also reaches
    // scripts that use the old name.
    const std::pair<const char*, const char*> aliases[] = {{"addPonctualForce", "addLinearImpulse"},
                                                           {"addConstantForce", "addForce"},
                                                           {"addPonctualTorque", "addAngularImpulse"},
                                                           {"addConstantTorque", "addTorque"},
                                                           {"setHinge2JointAxis1AngleMin", "setHinge2JointAxis1AngleLimitMin"},
                                                           {"setHinge2JointAxis1AngleMax", "setHinge2JointAxis1AngleLimitMax"}};
    for (const auto& [old, successor] : aliases)
    {
        ASSERT_NE(find(old, true), nullptr) << old;
        EXPECT_EQ(find(old, true)->pCallback, find(successor, false)->pCallback) << old;
    }
    // An alias shares the callback but keeps its own description: its argument text is empty.
    EXPECT_STREQ(find("addPonctualForce", true)->pArguments, "");
    EXPECT_STREQ(find("getSoftness", true)->pResults, "nSoftness");
}

TEST_F(AIScriptAPI_DynamicsTest, CreatorsGiveABodyWithTheDefaults)
{
    // The rows share one body and build on each other, so their order matters. Each creator
    // replaces the type left by the one before: 1, 2 and 3 match the package's constants, while 4,
    // the composite, has none. Reset is passed along because the first row expects an object
    // without a body. At the end the mass reads 0 and not the default 75, since the body is gone.
    ExpectSequence({{"getBodyType", {oBall}, {"nil"}},
                    {"createSphereBody", {oBall, Number(-0.5f)}, {"true"}},
                    {"getBodyType", {oBall}, {"1"}},
                    {"getMass", {oBall}, {"75"}},
                    {"getFriction", {oBall}, {"1"}},
                    {"getBounce", {oBall}, {"0"}},
                    {"getBounceThreshold", {oBall}, {"0"}},
                    {"getLinearDamping", {oBall}, {"0.01", "0.01", "0.01"}},
                    {"getAngularDamping", {oBall}, {"0.01", "0.01", "0.01"}},
                    {"getOffset", {oBall}, kZeros},
                    {"getLinearVelocity", {oBall, Number(0)}, kZeros},
                    {"getLinearSpeed", {oBall}, {"0"}},
                    {"isKinematic", {oBall}, {"false"}},
                    {"isIdle", {oBall}, {"false"}},
                    {"getCollisionCategoryBit", {oBall, Number(0)}, {"true"}},
                    {"getCollisionCategoryBit", {oBall, Number(1)}, {"false"}},
                    {"getCollisionMaskBit", {oBall, Number(0)}, {"true"}},
                    {"getCollisionMaskBit", {oBall, Number(1)}, {"false"}},
                    {"getLastCollisionTime", {oBall}, {"0"}},
                    {"getLastCollisionContactCount", {oBall}, {"0"}},
                    {"getLastCollisionContactPositionAt", {oBall, Number(0)}, kNils},
                    {"getLastCollisionContactNormalAt", {oBall, Number(0)}, kNils},
                    {"getLastCollisionContactObjectAt", {oBall, Number(0)}, {"nil"}},
                    {"createBoxBody", {oBall, Number(1), Number(-2), Number(3)}, {"true"}},
                    {"getBodyType", {oBall}, {"2"}},
                    {"createCapsuleBody", {oBall, Number(0.5f), Number(2), Number(1.9f)}, {"true"}},
                    {"getBodyType", {oBall}, {"3"}},
                    {"createCompositeBody", {oBall}, {"true"}},
                    {"getBodyType", {oBall}, {"4"}},
                    {"destroyBody", {oBall}, {}},
                    {"getBodyType", {oBall}, {"nil"}},
                    {"getMass", {oBall}, {"0"}}},
                   [this] { Reset(); });
    // destroyBody removes the controller itself; it does not leave an empty one behind.
    EXPECT_EQ(pBall->GetDYNController(), nullptr);

    // Sizes are kept as their absolute values; the capsule's axis as its whole value.
    const struct
    {
        const char* pFunction;
        std::vector<QelX::AIVariable> aArguments;
        // How the sizes share the three slots: the sphere's radius goes into x and leaves y and z
        // at 1, the box fills all three, and the capsule puts its axis into z. There -0.5 becomes
        // 0.5 and 1.9 is cut to 1, the value of kAxisY.
        Vector3 oSize;
    } shapes[] = {{"createSphereBody", {oBall, Number(-0.5f)}, Vector3(0.5f, 1.0f, 1.0f)},
                  {"createBoxBody", {oBall, Number(1), Number(-2), Number(3)}, Vector3(1.0f, 2.0f, 3.0f)},
                  {"createCapsuleBody", {oBall, Number(-0.5f), Number(2), Number(1.9f)}, Vector3(0.5f, 2.0f, 1.0f)}};
    for (bool native : {false, true})
        for (const auto& shape : shapes)
        {
            // Starting without a controller makes the rebuild flag below the work of this creator
            // and not of the one before.
            Reset();
            EXPECT_EQ(Run(native, shape.pFunction, shape.aArguments), Values{"true"});
            EXPECT_EQ(Body(pBall).GetShapeSize(), shape.oSize) << shape.pFunction;
            // The creator only notes the shape and asks for a rebuild; the simulated body is made
            // later, when the scene steps.
            EXPECT_TRUE(Body(pBall).GetChangeFlags() & DYNController::kChangeRebuildBody);
        }
}

TEST_F(AIScriptAPI_DynamicsTest, CompositeBodiesTakeGeometriesUntilFinalized)
{
    // Geometries are refused with no body and with a plain sphere body, and finalizing is refused
    // while the composite's list is empty. Only after that do a sphere, a box and a capsule go in,
    // the sphere with a radius of -1, which is accepted.
    ExpectSequence({{"addCompositeBodySphereGeometry", {oBall, Number(1), Number(0), Number(0), Number(0)}, {"false"}},
                    {"finalizeCompositeBody", {oBall}, {"false"}},
                    {"getBodyType", {oBall}, {"nil"}},
                    {"createSphereBody", {oBall, Number(1)}, {"true"}},
                    {"addCompositeBodySphereGeometry", {oBall, Number(1), Number(0), Number(0), Number(0)}, {"false"}},
                    {"createCompositeBody", {oBall}, {"true"}},
                    {"finalizeCompositeBody", {oBall}, {"false"}},
                    {"addCompositeBodySphereGeometry", {oBall, Number(-1), Number(0), Number(1), Number(0)}, {"true"}},
                    {"addCompositeBodyBoxGeometry", {oBall, Number(1), Number(1), Number(1), Number(0), Number(-1), Number(0)}, {"true"}},
                    {"addCompositeBodyCapsuleGeometry", {oBall, Number(0.2f), Number(1), Number(2), Number(1), Number(0), Number(0)}, {"true"}},
                    // A second creator call keeps the list.
                    {"createCompositeBody", {oBall}, {"true"}},
                    {"finalizeCompositeBody", {oBall}, {"true"}},
                    {"getBodyType", {oBall}, {"4"}}},
                   [this] { Reset(); });
    // One geometry of each kind. The refused calls added nothing, and the second
    // createCompositeBody neither emptied the list nor doubled it.
    EXPECT_EQ(Body(pBall).GetCompositeGeometryCount(), 3u);
    // Built at the next stepped frame, then no longer changed by more geometries.
    Body(pBall).EnableDynamics(true);
    Step(1);
    // Needed for the pointer comparison at the end, which would also hold if both pointers were
    // null.
    ASSERT_NE(Body(pBall).GetBody(), nullptr);
    const dxBody* built = Body(pBall).GetBody();
    // The calls still answer true on a built body, so a script cannot tell from the result that
    // the new sphere has no effect on it.
    EXPECT_EQ(RunLua(LuaCallOf("addCompositeBodySphereGeometry", {oBall, Number(1), Number(3), Number(0), Number(0)})), Values{"true"});
    EXPECT_EQ(RunLua(LuaCallOf("finalizeCompositeBody", {oBall})), Values{"true"});
    Step(1);
    // The same pointer after another step shows that the late geometry did not cause a rebuild.
    EXPECT_EQ(Body(pBall).GetBody(), built);
}

// Most rows come in pairs, a setter and the getter that shows what was kept. They run in order on
// one body, so a row that expects an old value relies on the rows above it.
TEST_F(AIScriptAPI_DynamicsTest, ParametersAreClampedAsTheyAreKept)
{
    // The largest float as mass is a request to be kinematic: the mass stays 75, and an ordinary
    // mass such as 10 ends that state. setKinematic takes booleans only, so the number 0 changes
    // nothing. Negative friction, thresholds and damping become 0, each axis on its own: (-1, 2,
    // 3) is kept as (0, 2, 3). Bit 20 reads false even after being set, 15 works, and -3 counts as
    // bit 0. Category and mask are separate sets: setting mask bit 3 leaves category bit 3 clear.
    ExpectSequence({{"createSphereBody", {oBall, Number(1)}, {"true"}},
                    {"setMass", {oBall, Number(3.4028235e38f)}, {}},
                    {"isKinematic", {oBall}, {"true"}},
                    {"getMass", {oBall}, {"75"}},
                    {"setMass", {oBall, Number(10)}, {}},
                    {"isKinematic", {oBall}, {"false"}},
                    {"getMass", {oBall}, {"10"}},
                    // No body takes a mass of zero or less: the mass stays.
                    {"setMass", {oBall, Number(-5)}, {}},
                    {"getMass", {oBall}, {"10"}},
                    {"setKinematic", {oBall, Boolean(true)}, {}},
                    {"isKinematic", {oBall}, {"true"}},
                    {"setKinematic", {oBall, Number(0)}, {}},
                    {"isKinematic", {oBall}, {"true"}},
                    {"setKinematic", {oBall, Boolean(false)}, {}},
                    {"isKinematic", {oBall}, {"false"}},
                    {"setFriction", {oBall, Number(-1)}, {}},
                    {"getFriction", {oBall}, {"0"}},
                    {"setFriction", {oBall, Number(0.25f)}, {}},
                    {"getFriction", {oBall}, {"0.25"}},
                    {"setBounce", {oBall, Number(0.5f)}, {}},
                    {"getBounce", {oBall}, {"0.5"}},
                    // A bounce that is not a number is refused: the bounce stays.
                    {"setBounce", {oBall, Number(std::nanf(""))}, {}},
                    {"getBounce", {oBall}, {"0.5"}},
                    {"setBounceThreshold", {oBall, Number(-2)}, {}},
                    {"getBounceThreshold", {oBall}, {"0"}},
                    {"setLinearDamping", {oBall, Number(0.5f)}, {}},
                    {"getLinearDamping", {oBall}, {"0.5", "0.5", "0.5"}},
                    {"setLinearDampingEx", {oBall, Number(-1), Number(2), Number(3)}, {}},
                    {"getLinearDamping", {oBall}, {"0", "2", "3"}},
                    {"setAngularDamping", {oBall, Number(-0.5f)}, {}},
                    {"getAngularDamping", {oBall}, kZeros},
                    {"setAngularDampingEx", {oBall, Number(1), Number(-2), Number(0.5f)}, {}},
                    {"getAngularDamping", {oBall}, {"1", "0", "0.5"}},
                    {"setOffset", {oBall, Number(1), Number(-2), Number(3)}, {}},
                    {"getOffset", {oBall}, {"1", "-2", "3"}},
                    {"setCollisionCategoryBit", {oBall, Number(20), Boolean(true)}, {}},
                    {"getCollisionCategoryBit", {oBall, Number(20)}, {"false"}},
                    {"setCollisionCategoryBit", {oBall, Number(-3), Boolean(false)}, {}},
                    {"getCollisionCategoryBit", {oBall, Number(0)}, {"false"}},
                    {"setCollisionCategoryBit", {oBall, Number(15), Boolean(true)}, {}},
                    {"getCollisionCategoryBit", {oBall, Number(15)}, {"true"}},
                    {"setCollisionMaskBit", {oBall, Number(3), Boolean(true)}, {}},
                    {"getCollisionMaskBit", {oBall, Number(3)}, {"true"}},
                    {"getCollisionCategoryBit", {oBall, Number(3)}, {"false"}},
                    {"setIdle", {oBall, Boolean(true)}, {}},
                    {"isIdle", {oBall}, {"true"}},
                    {"setIdle", {oBall, Boolean(false)}, {}},
                    {"isIdle", {oBall}, {"false"}},
                    {"setGuardBox", {oBall, Number(5), Number(5), Number(5), Number(-5), Number(-5), Number(-5)}, {}}},
                   [this] { Reset(); });
    // Values without a getter, the switches and the old softness.
    DYNController& body = Body(pBall);
    // These switches have no getter in the test, so each name is paired with the state bit it must
    // change in the controller.
    const std::pair<const char*, uint16> switches[] = {{"enableDynamics", DYNController::kStateDynamics},
                                                       {"enableCollisions", DYNController::kStateCollisions},
                                                       {"enableRotations", DYNController::kStateRotations},
                                                       {"enableGuardBox", DYNController::kStateGuardBox},
                                                       {"enableGravity", DYNController::kStateGravity},
                                                       {"enableAutoIdle", DYNController::kStateAutoIdle}};
    for (bool native : {false, true})
        for (const auto& [name, bit] : switches)
        {
            Run(native, name, {oBall, Boolean(true)});
            EXPECT_TRUE(body.IsStateSet(bit)) << name;
            // An empty variable, nil to a script, switches the state off. That differs from
            // setKinematic above, which ignores an argument that is not a boolean.
            Run(native, name, {oBall, QelX::AIVariable()});
            EXPECT_FALSE(body.IsStateSet(bit)) << name;
        }
    // The softness functions are deprecated and have no native callback, hence Lua alone. -3 is
    // kept as 0.
    RunLua(LuaCallOf("setSoftness", {oBall, Number(-3)}));
    EXPECT_EQ(RunLua(LuaCallOf("getSoftness", {oBall})), Values{"0"});
    RunLua(LuaCallOf("setSoftness", {oBall, Number(0.5f)}));
    EXPECT_EQ(RunLua(LuaCallOf("getSoftness", {oBall})), Values{"0.5"});
    for (bool native : {false, true})
    {
        // Nothing is read back for these two; the loop runs them through both faces, with a
        // negative threshold among the values.
        Run(native, "setAutoIdleLinearThreshold", {oBall, Number(-1)});
        Run(native, "setAutoIdleTime", {oBall, Number(2)});
    }
    // 9999 is the limit before any script sets one. The two limits are kept apart: -4 turns the
    // linear one into 0, while the angular one holds its 12.
    EXPECT_EQ(RunLua(LuaCallOf("getLinearSpeedLimit", {oBall})), Values{"9999"});
    RunLua(LuaCallOf("setLinearSpeedLimit", {oBall, Number(-4)}));
    RunLua(LuaCallOf("setAngularSpeedLimit", {oBall, Number(12)}));
    EXPECT_EQ(RunLua(LuaCallOf("getLinearSpeedLimit", {oBall})), Values{"0"});
    EXPECT_EQ(RunLua(LuaCallOf("getAngularSpeedLimit", {oBall})), Values{"12"});
}

// Without a body (or a valid object) getters give their defaults with their full count.
TEST_F(AIScriptAPI_DynamicsTest, WithoutABodyGettersGiveTheirDefaults)
{
    const QelX::AIVariable none{};
    // A handle of the wrong kind that points at the ball. If the kind were not checked, the calls
    // below would reach a real object.
    const QelX::AIVariable scene = Testing::Handle(oHandles.AddHandle(ScriptHandleTable::kKindScene, pBall));
    // Five ways of having no body: an object without one, nil, a handle of another kind, a plain
    // number equal to the ball's handle value, and a handle number that the test never obtained.
    for (const QelX::AIVariable& object : {oPlain, none, scene, Number(float(oBall.iHandle)), Testing::Handle(999)})
    {
        // isIdle answers true here, while a freshly made body answers false. The setters in the
        // list are there to show that they are ignored: the last row still reads a mass of 0.
        ExpectSequence({{"getBodyType", {object}, {"nil"}},
                        {"getMass", {object}, {"0"}},
                        {"getFriction", {object}, {"0"}},
                        {"getOffset", {object}, kZeros},
                        {"getLinearDamping", {object}, kZeros},
                        {"getLinearVelocity", {object, Number(2)}, kZeros},
                        {"getAngularVelocity", {object, Number(0)}, kZeros},
                        {"getLinearSpeed", {object}, {"0"}},
                        {"isKinematic", {object}, {"false"}},
                        {"isIdle", {object}, {"true"}},
                        {"getCollisionCategoryBit", {object, Number(0)}, {"false"}},
                        {"getLastCollisionTime", {object}, {"0"}},
                        {"getLastCollisionContactCount", {object}, {"0"}},
                        {"getLastCollisionContactPositionAt", {object, Number(0)}, kNils},
                        {"getLastCollisionContactObjectAt", {object, Number(0)}, {"nil"}},
                        {"addCompositeBodyBoxGeometry", {object, Number(1), Number(1), Number(1), Number(0), Number(0), Number(0)}, {"false"}},
                        {"finalizeCompositeBody", {object}, {"false"}},
                        {"setMass", {object, Number(4)}, {}},
                        {"addForce", {object, Number(1), Number(1), Number(1), Number(0)}, {}},
                        {"createBallJoint", {object, oOther, Text("j")}, {"false"}},
                        {"getMass", {object}, {"0"}}});
        // Neither setMass nor addForce may make a controller as a side effect.
        EXPECT_EQ(pPlain->GetDYNController(), nullptr);
        // Without a body the limits read as 9999 and 999, not as 0 like the other numbers.
        EXPECT_EQ(RunLua(LuaCallOf("getLinearSpeedLimit", {object})), Values{"9999"});
        EXPECT_EQ(RunLua(LuaCallOf("getAngularSpeedLimit", {object})), Values{"999"});
        EXPECT_EQ(RunLua(LuaCallOf("getCenterOfGravityOffset", {object})), kZeros);
    }
    // Only a valid object gets a body from a creator.
    for (const QelX::AIVariable& object : {none, scene, Number(float(oBall.iHandle))})
        for (bool native : {false, true})
            EXPECT_EQ(Run(native, "createSphereBody", {object, Number(1)}), Values{"false"});
    // The scene handle and the plain number both lead to the ball, so a creator that accepted
    // either would have left a controller here.
    EXPECT_EQ(pBall->GetDYNController(), nullptr);
}

// Vectors given in kSpace are kept in global space, turned but never moved or scaled.
TEST_F(AIScriptAPI_DynamicsTest, VelocitiesCrossSpacesByRotationOnly)
{
    // A quarter turn about y, given in degrees. It carries the x axis onto z, so a turned vector
    // is easy to tell from an unturned one.
    const Quaternion turn = AIScriptAPIConventions::EulerToRotation(0.0f, 90.0f, 0.0f);
    for (bool native : {false, true})
    {
        Reset();
        Place(pBall, Vector3(5.0f, 6.0f, 7.0f));
        pBall->GetTransform().SetRotation(turn, kParentSpace);
        // The scale of 2 and the place away from the origin are there to be ignored: a velocity
        // treated as a point would pick up (5, 6, 7), and a scaled one would double.
        pBall->GetTransform().SetScale(Vector3(2.0f, 2.0f, 2.0f));
        pBall->Update(false);
        ASSERT_EQ(Run(native, "createSphereBody", {oBall, Number(1)}), Values{"true"});
        Vector3 alongX(1.0f, 0.0f, 0.0f);
        // The expected vector is worked out by the ball's own transform, so its rounding agrees
        // with the result when both are printed.
        pBall->GetTransform().LocalToGlobal(alongX, false, true, false, true);
        // Makes sure that the turn took effect. Without it the local and the global cases could
        // expect the same vector and prove nothing.
        ASSERT_GT(std::fabs(alongX.z), 0.99f);
        const struct
        {
            float fSpace;
            // What a velocity of (1, 0, 0) given in fSpace must read as in space 0. Only space 2,
            // the ball's own, turns it; 7 and -1 name no space and behave like 0.
            Vector3 oGlobal;
        } cases[] = {{0, Vector3(1, 0, 0)}, {1, Vector3(1, 0, 0)}, {2, alongX}, {7, Vector3(1, 0, 0)}, {-1, Vector3(1, 0, 0)}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.fSpace);
            // The value is written in one space and read in two: space 0 shows what is kept, and
            // the space it was given in must return the original (1, 0, 0).
            Run(native, "setLinearVelocity", {oBall, Number(1), Number(0), Number(0), Number(c.fSpace)});
            EXPECT_EQ(Run(native, "getLinearVelocity", {oBall, Number(0)}), Texts(c.oGlobal));
            EXPECT_EQ(Run(native, "getLinearVelocity", {oBall, Number(c.fSpace)}), Texts(Vector3(1, 0, 0)));
            Run(native, "setAngularVelocity", {oBall, Number(1), Number(0), Number(0), Number(c.fSpace)});
            EXPECT_EQ(Run(native, "getAngularVelocity", {oBall, Number(0)}), Texts(c.oGlobal));
        }
        // The last case left (1, 0, 0), so the speed is 1; the scale of 2 does not enter into it.
        EXPECT_EQ(Run(native, "getLinearSpeed", {oBall}), Values{"1"});
    }
}

// An impulse acts during one step as impulse / step: (0, 10, 0) on a mass of 2 adds 5 to the speed;
// a force of the same vector acts on every step of the frame.
TEST_F(AIScriptAPI_DynamicsTest, AnImpulseChangesTheVelocityByItOverTheMass)
{
    for (const char* push : {"addLinearImpulse", "addForce"})
        for (bool native : {false, true})
        {
            SCOPED_TRACE(std::string(push) + (native ? " native" : " lua"));
            // Each combination of push and face starts with a new body, so no speed is carried
            // over from the one before.
            Reset();
            Run(native, "createSphereBody", {oBall, Number(0.5f)});
            Run(native, "setMass", {oBall, Number(2)});
            Run(native, "enableDynamics", {oBall, Boolean(true)});
            Run(native, "enableGravity", {oBall, Boolean(false)});
            Run(native, "setLinearDamping", {oBall, Number(0)});
            // This frame builds the body before the push. With gravity and damping off its
            // velocity must still be zero, so what is read later comes from the push alone.
            Step(1);
            EXPECT_EQ(Run(native, "getLinearVelocity", {oBall, Number(0)}), kZeros);
            Run(native, push, {oBall, Number(0), Number(10), Number(0), Number(0)});
            Step(1);
            // One frame may hold several fixed steps. An impulse does not depend on their number,
            // but a force does, so the count is read from the scene and not assumed.
            const uint32 steps = pScene->GetDynamicsManager()->GetLastStepCount();
            ASSERT_GE(steps, 1u);
            // strcmp is not zero for the impulse, which gives 10 / 2 = 5. The force gives an
            // acceleration of 5, times the step length, times the number of steps in the frame.
            const float expected = std::strcmp(push, "addForce") ? 5.0f : 5.0f * SceneDynamicsManager::kDefaultTimeStep * float(steps);
            EXPECT_EQ(Run(native, "getLinearVelocity", {oBall, Number(0)}), Texts(Vector3(0.0f, expected, 0.0f)));
            // Taken once: the next frame keeps the speed.
            Step(1);
            // With no damping the speed must be exactly the same; a push that was still pending
            // would have added to it again.
            EXPECT_EQ(Run(native, "getLinearVelocity", {oBall, Number(0)}), Texts(Vector3(0.0f, expected, 0.0f)));
        }
}

// A new body neither falls nor collides until scripts switch those on; then it lands and reports
// the contact with the ground.
TEST_F(AIScriptAPI_DynamicsTest, ABodyFallsOnlyOnceDynamicsAreOnAndReportsItsContacts)
{
    Reset();
    Place(pBall, Vector3(0.0f, 2.0f, 0.0f));
    // The box is 1 high and centred at -0.5, so its top lies at height 0.
    Place(pOther, Vector3(0.0f, -0.5f, 0.0f));
    ASSERT_EQ(RunLua(LuaCallOf("createSphereBody", {oBall, Number(0.5f)})), Values{"true"});
    ASSERT_EQ(RunLua(LuaCallOf("createBoxBody", {oOther, Number(10), Number(1), Number(10)})), Values{"true"});
    Step(10);
    EXPECT_EQ(pBall->GetTransform().QueryGlobalTranslation(), Vector3(0.0f, 2.0f, 0.0f));
    // A body that has just been made reads as not idle; after frames without dynamics it reads as
    // idle.
    EXPECT_EQ(RunLua(LuaCallOf("isIdle", {oBall})), Values{"true"});
    RunLua(LuaCallOf("enableDynamics", {oBall, Boolean(true)}));
    RunLua(LuaCallOf("enableCollisions", {oBall, Boolean(true)}));
    RunLua(LuaCallOf("enableCollisions", {oOther, Boolean(true)}));
    // One and a half seconds at 60 frames a second, for the ball to fall from height 2 and come to
    // rest.
    Step(90);
    // At rest the centre is one radius, 0.5, above the top of the box.
    EXPECT_NEAR(pBall->GetTransform().QueryGlobalTranslation().y, 0.5f, 0.05f);
    EXPECT_EQ(RunLua(LuaCallOf("isIdle", {oBall})), Values{"false"});
    const Values count = RunLua(LuaCallOf("getLastCollisionContactCount", {oBall}));
    // Asserted because the checks below read contact 0 and use the count as an index.
    ASSERT_NE(count, Values{"0"});
    // 0 is also what a body reads that has never collided, so it is the count above that proves
    // the contact.
    EXPECT_EQ(RunLua(LuaCallOf("getLastCollisionTime", {oBall})), Values{"0"});
    const QelX::AIVariable first = Number(0);
    const Values normal = RunNative("getLastCollisionContactNormalAt", {oBall, first});
    ASSERT_EQ(normal.size(), 3u);
    EXPECT_EQ(normal[0], "0");
    // The normal must be vertical; its sign is left open.
    EXPECT_EQ(std::fabs(std::stof(normal[1])), 1.0f);
    const Values position = RunNative("getLastCollisionContactPositionAt", {oBall, first});
    ASSERT_EQ(position.size(), 3u);
    // The contact lies at the top of the ground box, height 0.
    EXPECT_NEAR(std::stof(position[1]), 0.0f, 0.02f);
    EXPECT_EQ(RunNative("getLastCollisionContactObjectAt", {oBall, first}), Values{"handle"});
    // Contacts are numbered from 0, so the count itself is the first index past the end and gives
    // nil, in the same way as on a body without contacts.
    EXPECT_EQ(RunLua(LuaCallOf("getLastCollisionContactObjectAt", {oBall, Number(std::stof(count[0]))})), Values{"nil"});
    EXPECT_EQ(RunLua(LuaCallOf("getLastCollisionContactNormalAt", {oBall, Number(std::stof(count[0]))})), kNils);
}

// A game's physics made from Lua: 500 spheres dropped at several heights onto a flat ground all come
// to rest on it, none below it.
TEST_F(AIScriptAPI_DynamicsTest, AScriptedSceneOf500SpheresSettlesOnTheGround)
{
    constexpr uint32 kCount = 500;
    // 500 spheres in rows of 25 make 20 rows.
    constexpr uint32 kRow = 25;
    std::vector<Object*> spheres;
    lua_newtable(pState);
    for (uint32 i = 0; i < kCount; ++i)
    {
        Object* sphere = New();
        ASSERT_TRUE(pScene->AddObject(sphere));
        // Neighbours are 0.6 apart and the spheres 0.5 wide, so they start without touching. x
        // runs from -7 to 7.4 and z from -6 to 5.4, well inside the ground of 30 by 30. The
        // heights run from 1 to 2.5 in seven levels.
        Place(sphere, Vector3(float(i % kRow) * 0.6f - 7.0f, 1.0f + float(i % 7) * 0.25f, float(i / kRow) * 0.6f - 6.0f));
        // Scripts hold an object as a light userdata that carries the handle value. It is stored
        // at i + 1 because Lua lists begin at 1, and the script's #spheres counts on that.
        lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(Handle(sphere))));
        lua_rawseti(pState, -2, int(i + 1));
        spheres.push_back(sphere);
    }
    lua_setglobal(pState, "spheres");
    SetGlobal("ground", pOther);
    Place(pOther, Vector3(0.0f, -0.5f, 0.0f));
    // luaL_dostring gives 0 on success; on failure it leaves the message on top of the stack,
    // which is what gets printed. The ground gets collisions but no dynamics, so it holds the
    // spheres without falling itself.
    ASSERT_EQ(luaL_dostring(pState, R"(
        dynamics.createBoxBody ( ground, 30, 1, 30 )
        dynamics.enableCollisions ( ground, true )
        for i = 1, #spheres do
            local sphere = spheres[i]
            dynamics.createSphereBody ( sphere, 0.25 )
            dynamics.setMass ( sphere, 1 )
            dynamics.enableDynamics ( sphere, true )
            dynamics.enableCollisions ( sphere, true )
        end
    )"),
              0)
        << lua_tostring(pState, -1);
    Step(90);
    // Takes the fastest sphere and not an average, so a single one that is still rolling fails the
    // test. The number stays on the stack until it is popped below.
    ASSERT_EQ(luaL_dostring(pState, R"(
        local fastest = 0
        for i = 1, #spheres do
            local speed = dynamics.getLinearSpeed ( spheres[i] )
            if speed > fastest then fastest = speed end
        end
        return fastest
    )"),
              0)
        << lua_tostring(pState, -1);
    EXPECT_LT(lua_tonumber(pState, -1), 0.05);
    lua_pop(pState, 1);
    for (Object* sphere : spheres)
    {
        const float y = sphere->GetTransform().QueryGlobalTranslation().y;
        // A resting sphere has its centre at its radius, 0.25. Lower means that it sank into the
        // ground or fell past it, higher that it lies on another sphere.
        EXPECT_GT(y, 0.23f);
        EXPECT_LT(y, 0.27f);
    }
}

// Joints --------------------------------------------------------------------------------------------

TEST_F(AIScriptAPI_DynamicsTest, JointCreatorsFollowTheirOtherObjectRules)
{
    const QelX::AIVariable none{};
    // The controller finds joints by the CRC-32 of their name, so the test looks them up with the
    // same sum and seed 0.
    const uint32 key = Crc32::ComputeString("j", 0);
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native" : "lua");
        Reset();
        pOther->DestroyDYNController();
        // No controller: false, and none is made.
        EXPECT_EQ(Run(native, "createBallJoint", {oBall, oOther, Text("j")}), Values{"false"});
        // Unlike the body creators, a joint creator does not make a controller for an object that
        // lacks one.
        EXPECT_EQ(pBall->GetDYNController(), nullptr);
        Run(native, "createSphereBody", {oBall, Number(1)});
        EXPECT_EQ(Run(native, "createBallJoint", {oBall, oPlain, Text("j")}), Values{"true"});
        // An other object without a body is accepted for a ball joint but not kept: the joint has
        // no partner.
        EXPECT_EQ(Body(pBall).GetJoint(key)->GetOther(), nullptr);
        // The name is already taken, so the call is refused and the first joint stays as it was,
        // although this time the other object was a different one.
        EXPECT_EQ(Run(native, "createBallJoint", {oBall, oOther, Text("j")}), Values{"false"});
        EXPECT_EQ(Body(pBall).GetJoint(key)->GetType(), DYNJoint::kTypeBall);
        // The empty name and nil name the same joint.
        EXPECT_EQ(Run(native, "createHingeJoint", {oBall, none, Text("")}), Values{"true"});
        EXPECT_EQ(Run(native, "createSliderJoint", {oBall, none, none}), Values{"false"});
        EXPECT_EQ(Body(pBall).GetJoint(0)->GetType(), DYNJoint::kTypeHinge);
        EXPECT_EQ(Run(native, "createSliderJoint", {oBall, oPlain, Text("s")}), Values{"true"});
        // The slider, unlike the ball joint above, keeps the other object even though it has no
        // body.
        EXPECT_EQ(Body(pBall).GetJoint(Crc32::ComputeString("s", 0))->GetOther(), pPlain);
        // A hinge-2 joint needs a partner with a body: nil and the plain object are both refused.
        // The same call succeeds below once the other object has its sphere.
        EXPECT_EQ(Run(native, "createHinge2Joint", {oBall, none, Text("w")}), Values{"false"});
        EXPECT_EQ(Run(native, "createHinge2Joint", {oBall, oPlain, Text("w")}), Values{"false"});
        Run(native, "createSphereBody", {oOther, Number(1)});
        // An object is never jointed to itself: the physics library would end the player.
        for (const char* creator : {"createBallJoint", "createHingeJoint", "createHinge2Joint", "createSliderJoint", "createUniversalJoint"})
            EXPECT_EQ(Run(native, creator, {oBall, oBall, Text("self")}), Values{"false"}) << creator;
        // The refused creators must leave nothing under that name.
        EXPECT_EQ(Body(pBall).GetJoint(Crc32::ComputeString("self", 0)), nullptr);
        EXPECT_EQ(Run(native, "createHinge2Joint", {oBall, oOther, Text("w")}), Values{"true"});
        EXPECT_EQ(Run(native, "createUniversalJoint", {oBall, oOther, Text("u")}), Values{"true"});
        // Numbers name joints by their text.
        EXPECT_EQ(Run(native, "createBallJoint", {oBall, oOther, Number(7)}), Values{"true"});
        // The number 7 becomes the text 7, with no decimals, before the sum is taken.
        EXPECT_NE(Body(pBall).GetJoint(Crc32::ComputeString("7", 0)), nullptr);
        // The six are j, the joint without a name, s, w, u and 7. The refused calls added none.
        EXPECT_EQ(Body(pBall).GetJointCount(), 6u);
        Run(native, "destroyJoint", {oBall, Text("u")});
        Run(native, "destroyJoint", {oBall, Text("nothing")});
        // Only u is gone; destroying a name that does not exist is ignored.
        EXPECT_EQ(Body(pBall).GetJointCount(), 5u);
        // The same sphere keeps the joints; another radius takes them all.
        Run(native, "createSphereBody", {oBall, Number(1)});
        EXPECT_EQ(Body(pBall).GetJointCount(), 5u);
        Run(native, "createSphereBody", {oBall, Number(2)});
        // A new radius means a new shape, and the joints go with the old one. A script that
        // resizes a body has to make its joints again.
        EXPECT_EQ(Body(pBall).GetJointCount(), 0u);
    }
}

TEST_F(AIScriptAPI_DynamicsTest, JointSettersConvertAndClampForTheirTypeOnly)
{
    using P = DYNJoint;
    struct Case
    {
        const char* pFunction;
        // Name of the joint the setter is aimed at. It may be of another type than the setter's,
        // on purpose.
        const char* pJoint;
        float fValue;
        P::Parameter eParameter;
        // Expected value after conversion and clamping; it is not looked at when bApplies is
        // false.
        float fStored;
        bool bApplies;
    };
    constexpr float kPi = 3.1415927f;
    // Angles come in degrees and are kept in radians, limited to half a turn either way: 270
    // becomes pi. The motor speed is converted but not limited in that way, so 720 becomes
    // 12.566371, two full turns. The motor acceleration is converted and has 0 as its floor.
    // Slider extensions are lengths and pass unchanged, -1000 included. The ERP, CFM and bounce
    // values are held between 0 and 1.
    const Case cases[] = {
        // A setter of another type leaves the joint alone.
        {"setHingeJointAxisAngleLimitMin", "s", 30.0f, P::kLowStop1, 0.0f, false},
        {"setUniversalJointAxis2AngleLimitCFM", "h", 0.3f, P::kStopCFM2, 0.0f, false},
        {"setHingeJointAxisAngleLimitMin", "h", 270.0f, P::kLowStop1, kPi, true},
        {"setHingeJointAxisAngleLimitMin", "h", -270.0f, P::kLowStop1, -kPi, true},
        {"setHingeJointAxisAngleLimitMax", "h", 90.0f, P::kHighStop1, 1.5707964f, true},
        {"setHingeJointAxisAngleLimitERP", "h", 2.0f, P::kStopERP1, 1.0f, true},
        {"setHingeJointAxisAngleLimitCFM", "h", -1.0f, P::kStopCFM1, 0.0f, true},
        {"setSliderJointAxisExtensionLimitMin", "s", -1000.0f, P::kLowStop1, -1000.0f, true},
        {"setSliderJointAxisExtensionLimitMax", "s", 1000.0f, P::kHighStop1, 1000.0f, true},
        {"setSliderJointAxisExtensionLimitERP", "s", 2.0f, P::kStopERP1, 1.0f, true},
        {"setSliderJointAxisExtensionLimitERP", "s", -1.0f, P::kStopERP1, 0.0f, true},
        {"setSliderJointAxisExtensionLimitCFM", "s", 0.25f, P::kStopCFM1, 0.25f, true},
        {"setSliderJointAxisExtensionLimitBounce", "s", 3.0f, P::kStopBounce, 1.0f, true},
        {"setHinge2JointAxis1AngleLimitMin", "w", -90.0f, P::kLowStop1, -1.5707964f, true},
        {"setHinge2JointAxis1AngleLimitMax", "w", 400.0f, P::kHighStop1, kPi, true},
        {"setHinge2JointAxis1AngleLimitERP", "w", 0.5f, P::kStopERP1, 0.5f, true},
        {"setHinge2JointAxis1AngleLimitCFM", "w", 5.0f, P::kStopCFM1, 1.0f, true},
        {"setHinge2JointAxis2MotorSpeedLimit", "w", -90.0f, P::kMotorSpeed2, -1.5707964f, true},
        {"setHinge2JointAxis2MotorSpeedLimit", "w", 720.0f, P::kMotorSpeed2, 12.566371f, true},
        {"setHinge2JointAxis2MotorAcceleration", "w", -5.0f, P::kMotorForce2, 0.0f, true},
        {"setHinge2JointAxis2MotorAcceleration", "w", 180.0f, P::kMotorForce2, kPi, true},
        {"setHinge2JointAxis1SuspensionERP", "w", 0.75f, P::kSuspensionERP, 0.75f, true},
        {"setHinge2JointAxis1SuspensionCFM", "w", -0.75f, P::kSuspensionCFM, 0.0f, true},
        {"setUniversalJointAxis1AngleLimitMin", "u", -45.0f, P::kLowStop1, -0.7853982f, true},
        {"setUniversalJointAxis1AngleLimitMax", "u", 45.0f, P::kHighStop1, 0.7853982f, true},
        {"setUniversalJointAxis1AngleLimitERP", "u", 0.1f, P::kStopERP1, 0.1f, true},
        {"setUniversalJointAxis1AngleLimitCFM", "u", 0.2f, P::kStopCFM1, 0.2f, true},
        {"setUniversalJointAxis2AngleLimitMin", "u", -999.0f, P::kLowStop2, -kPi, true},
        {"setUniversalJointAxis2AngleLimitMax", "u", 999.0f, P::kHighStop2, kPi, true},
        {"setUniversalJointAxis2AngleLimitERP", "u", 1.5f, P::kStopERP2, 1.0f, true},
        {"setUniversalJointAxis2AngleLimitCFM", "u", 0.3f, P::kStopCFM2, 0.3f, true},
    };
    for (bool native : {false, true})
    {
        Reset();
        RunLua(LuaCallOf("createSphereBody", {oBall, Number(1)}));
        RunLua(LuaCallOf("createSphereBody", {oOther, Number(1)}));
        // One joint of each type on the same pair of bodies; the one-letter names are those used
        // in the table of cases.
        const std::pair<const char*, const char*> joints[] = {
            {"createHingeJoint", "h"}, {"createSliderJoint", "s"}, {"createHinge2Joint", "w"}, {"createUniversalJoint", "u"}};
        for (const auto& [creator, name] : joints)
            ASSERT_EQ(RunLua(LuaCallOf(creator, {oBall, oOther, Text(name)})), Values{"true"});
        // The cases of one pass run on the same four joints, so a parameter may still hold what an
        // earlier row stored.
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.pFunction) + " " + c.pJoint + (native ? " native" : " lua"));
            const DYNJoint* joint = Body(pBall).GetJoint(Crc32::ComputeString(c.pJoint, 0));
            ASSERT_NE(joint, nullptr);
            // Read just before the call, so a setter of the wrong type is checked against the
            // value really present and not against an assumed default.
            const float before = joint->GetParameter(c.eParameter);
            EXPECT_EQ(Run(native, c.pFunction, {oBall, Text(c.pJoint), Number(c.fValue)}), Values{});
            // Compared with a small tolerance, because the conversion from degrees rounds.
            EXPECT_FLOAT_EQ(joint->GetParameter(c.eParameter), c.bApplies ? c.fStored : before);
        }
    }
    // The old hinge-2 names are the same setters.
    RunLua(LuaCallOf("setHinge2JointAxis1AngleMin", {oBall, Text("w"), Number(10)}));
    // The cases left this stop at a quarter turn below zero, so reading 10 degrees in radians,
    // about 0.1745, shows that the old name really wrote it.
    EXPECT_FLOAT_EQ(Body(pBall).GetJoint(Crc32::ComputeString("w", 0))->GetParameter(P::kLowStop1), 10.0f * 0.017453292f);
}

// Anchors are points and axes directions of the first object's own space.
TEST_F(AIScriptAPI_DynamicsTest, AnchorsAndAxesAreKeptInTheObjectsSpace)
{
    for (bool native : {false, true})
    {
        Reset();
        // Moved but not turned, so the change between global and own space is a plain subtraction
        // of (1, 2, 3).
        Place(pBall, Vector3(1.0f, 2.0f, 3.0f));
        Run(native, "createSphereBody", {oBall, Number(1)});
        // Made without an other object; the vectors are kept in the ball's space, so no partner is
        // needed here.
        Run(native, "createHingeJoint", {oBall, QelX::AIVariable(), Text("h")});
        const DYNJoint* hinge = Body(pBall).GetJoint(Crc32::ComputeString("h", 0));
        ASSERT_NE(hinge, nullptr);
        const struct
        {
            const char* pFunction;
            DYNJoint::Vector eVector;
            float fSpace;
            // Each row passes (1, 2, 4). As a global anchor it loses the ball's position and
            // becomes (0, 0, 1); in space 2 it is kept as given. Space 1 gives the same as global
            // here. The axis is a direction, so the position is not taken off, and it is stored
            // without being brought to length 1.
            Vector3 oStored;
        } cases[] = {{"setHingeJointAnchor", DYNJoint::kAnchor, 0, Vector3(0.0f, 0.0f, 1.0f)},
                     {"setHingeJointAnchor", DYNJoint::kAnchor, 2, Vector3(1.0f, 2.0f, 4.0f)},
                     {"setHingeJointAnchor", DYNJoint::kAnchor, 1, Vector3(0.0f, 0.0f, 1.0f)},
                     {"setHingeJointAxis", DYNJoint::kAxis1, 0, Vector3(1.0f, 2.0f, 4.0f)},
                     {"setBallJointAnchor", DYNJoint::kAnchor, 2, Vector3(0.0f, 0.0f, 1.0f)}};
        // The order matters for the last row: the setter for ball joints must leave the hinge
        // alone, so the anchor still reads (0, 0, 1) from the third row. Had it been applied in
        // space 2, it would read (1, 2, 4).
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.pFunction);
            Run(native, c.pFunction, {oBall, Text("h"), Number(1), Number(2), Number(4), Number(c.fSpace)});
            EXPECT_EQ(hinge->GetVector(c.eVector), c.oStored);
        }
    }
}
}
}
