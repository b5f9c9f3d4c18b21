/*
 * Drives the script camera package through its two faces, Lua source run in a state and the native
 * callback of each table row, and expects the same answers from both. A test passes handles and
 * numbers in as a script would, then looks at the results as text or straight at the camera's
 * attributes. The fixture gives each test a kernel, a small render target, one camera and one
 * light, the light being the object that is not a camera. Tests that loop over both faces either
 * recreate the camera's attributes or undo their changes, so the second pass starts as the first
 * did.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Camera.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ScriptPackageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;
using Values = std::vector<std::string>;
using C = ObjectCameraAttributes;

// "Eye" is a camera at (0, 0, 10) looking down -z; "Lamp" is a light. The device draws into a
// square target of 100 pixels.
class AIScriptAPI_CameraTest : public ScriptPackageTest
{
protected:
    AIScriptAPI_CameraTest() : ScriptPackageTest(AIScriptAPI_Camera::GetInstance()) {}

    // The device has to be initialised before its main render target can be made current, and the
    // projection calls measure that target. A failed ASSERT here makes GoogleTest skip the test's
    // body, so no test runs with pEye still null.
    void SetUp() override
    {
        ScriptPackageTest::SetUp();
        GFXDevice* device = pKernel->GetGFXDevice();
        ASSERT_TRUE(device->Init({.iWidth = 100, .iHeight = 100}));
        device->SetCurrentRenderTarget(device->GetMainRenderTarget());
        pEye = New(Object::kTypeCamera);
        pLamp = New(Object::kTypeLight);
        Place(pEye, Vector3(0.0f, 0.0f, 10.0f));
        oEye = H(pEye);
        oLamp = H(pLamp);
        // Gives the Lua snippets written out by hand, as in the frustum test, a name for the
        // camera; calls built with LuaCallOf pass oEye instead.
        SetGlobal("hEye", pEye);
    }

    // Asks the object afresh at each call, because several tests destroy and recreate the
    // attributes; a pointer kept across that would dangle.
    C* Eye() const { return pEye->GetCameraAttributes(); }
    void Rotate(int16 degrees) { pKernel->GetGFXDevice()->SetScreenRotation(degrees); }

    // The three numbers a projection call returns, through one face.
    Vector3 Call(bool native, const char* function, const Vector3& p)
    {
        const std::vector<QelX::AIVariable> arguments{oEye, Number(p.x), Number(p.y), Number(p.z)};
        float values[3] = {};
        if (native)
        {
            QelX::AIVariable outputs[3];
            // The callback takes the argument count, 4 for the camera and a point, and returns how
            // many outputs it filled.
            EXPECT_EQ(rPackage.GetFunctionAt(Index(function))->pNativeCallback(4, arguments.data(), outputs), 3);
            for (uint32 i = 0; i < 3; ++i)
                values[i] = outputs[i].fNumber;
        }
        else
        {
            // The results are pushed above whatever is on the stack already, so they are found at
            // top + 1 to top + 3, and the stack is cut back to top afterwards. The checks are
            // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
            // function that returns one.
            const int top = lua_gettop(pState);
            EXPECT_EQ(luaL_dostring(pState, ("return " + LuaCallOf(function, arguments)).c_str()), 0);
            EXPECT_EQ(lua_gettop(pState), top + 3);
            for (int i = 0; i < 3; ++i)
                values[i] = float(lua_tonumber(pState, top + 1 + i));
            lua_settop(pState, top);
        }
        return Vector3(values[0], values[1], values[2]);
    }

    // Finds a row by its exact name with a search from the start of the table. An unknown name
    // records a failure and gives 0, so the caller goes on with the first row and the test is
    // reported as failed rather than stopped.
    uint32 Index(const char* function) const
    {
        for (uint32 i = 0; i < rPackage.GetFunctionCount(); ++i)
            if (std::string(rPackage.GetFunctionAt(i)->pName) == function)
                return i;
        ADD_FAILURE() << function;
        return 0;
    }

    // The pointers serve to inspect and move the objects from C++, the variables below to pass the
    // same objects as call arguments.
    Object* pEye = nullptr;
    Object* pLamp = nullptr;
    QelX::AIVariable oEye, oLamp;
};

// Pins the package's table: its place among the registered packages, the order and names of its
// rows, which rows have a native callback, and its constants. Adding, removing or moving a
// function means changing the list here as well.
TEST_F(AIScriptAPI_CameraTest, ThePackageSitsBetweenApplicationAndColliderWithItsRecords)
{
    ExpectRegisteredBetween("application", "collider");
    const char* const names[] = {"setFieldOfView", "getFieldOfView", "setMinViewDistance", "getMinViewDistance", "setMaxViewDistance",
                                 "getMaxViewDistance", "setAspectRatioScale", "getAspectRatioScale", "setMotionBlurFactor", "getMotionBlurFactor",
                                 "setVelocityBlurFactor", "getVelocityBlurFactor", "setDepthBlurFactor", "getDepthBlurFactor",
                                 "setDepthBlurFocusRangeMin", "getDepthBlurFocusRangeMin", "setDepthBlurFocusRangeMax", "getDepthBlurFocusRangeMax",
                                 "setDistortionFactor", "getDistortionFactor", "setDistortionAmplitude", "getDistortionAmplitude",
                                 "setDistortionFrequency", "getDistortionFrequency", "setDistortionTiling", "getDistortionTiling",
                                 "setDistortionMapFactor", "getDistortionMapFactor", "setDistortionMapAmplitude", "getDistortionMapAmplitude",
                                 "setDistortionMapUVOffset", "getDistortionMapUVOffset", "setDistortionMapUVScale", "getDistortionMapUVScale",
                                 "setDistortionMapAddressingMode", "getDistortionMapAddressingMode", "setChromaticAberrationFactor",
                                 "getChromaticAberrationFactor", "setChromaticAberrationAmplitude", "getChromaticAberrationAmplitude",
                                 "projectPoint", "unprojectPoint", "isPointInFrustum", "isSphereInFrustum", "setFrustumMargins", "setRenderMap",
                                 "getRenderMapName", "setDistortionMap", "createDistortionMesh", "getDistortionMesh", "enableDistortionMesh",
                                 "setDistortionMeshClearFlag", "setDistortionMeshClearColor"};
    // Must stop the test on a mismatch, because the loop below uses one index for both the list
    // and the table.
    ASSERT_EQ(rPackage.GetFunctionCount(), std::size(names));
    EXPECT_EQ(rPackage.GetInternalFunctionCount() + rPackage.GetDeprecatedFunctionCount() + rPackage.GetNativeOnlyFunctionCount(), 0u);
    // The list has 53 names; without the four chromatic aberration functions, which have no native
    // callback, 49 are left.
    EXPECT_EQ(ExpectPublicRowsRegistered(), 49u);
    for (uint32 i = 0; i < std::size(names); ++i)
    {
        const ScriptAPIFunction* row = rPackage.GetFunctionAt(i);
        EXPECT_STREQ(row->pName, names[i]);
        // The chromatic aberration functions have a Lua face alone.
        const bool chromatic = std::string(names[i]).find("ChromaticAberration") != std::string::npos;
        // Checks both directions: a chromatic function that gains a callback fails here, and so
        // does any other function that loses its own.
        EXPECT_EQ(row->pNativeCallback == nullptr, chromatic) << names[i];
    }
    EXPECT_STREQ(rPackage.GetFunctionAt(0)->pArguments, "hObject, nAngle");
    EXPECT_STREQ(rPackage.GetFunctionAt(Index("getDistortionMapAddressingMode"))->pResults, "kAddressingModeU, kAddressingModeV");
    EXPECT_STREQ(rPackage.GetFunctionAt(Index("isSphereInFrustum"))->pArguments, "hObject, x, y, z, nRadius");

    struct Constant
    {
        const char* pName;
        float fValue;
    };
    // Compared by position, so the order counts as well as the values.
    const Constant constants[] = {{"kMapTypeUnknown", 0}, {"kMapTypeTexture", 1}, {"kMapTypePixelMap", 5}, {"kAddressingModeClamp", 1}, {"kAddressingModeRepeat", 0}};
    ASSERT_EQ(rPackage.GetConstantCount(), std::size(constants));
    for (uint32 i = 0; i < std::size(constants); ++i)
    {
        EXPECT_STREQ(rPackage.GetConstantAt(i)->pName, constants[i].pName);
        EXPECT_EQ(rPackage.GetConstantAt(i)->iType, ScriptAPIConstant::kTypeNumber);
        EXPECT_EQ(rPackage.GetConstantAt(i)->fValue, constants[i].fValue);
    }
}

// Each setter with the values it is given and what its getter then reads, through both faces from a
// new camera.
TEST_F(AIScriptAPI_CameraTest, SettersBoundTheirValuesAsTheGettersReadThem)
{
    // The suffix is joined to "set" and "get" to name the pair under test. The given values leave
    // out the camera, which is put in front of them later, and the read values are the text form
    // that RunLua and RunNative both return.
    struct Case
    {
        const char* pSuffix;
        std::vector<QelX::AIVariable> aGiven;
        Values aRead;
    };
    const float nan = std::nanf("");
    // The pairs show each setting's bounds. Blur and distortion factors are held to 0 to 1, UV
    // offsets to -64 to 64, UV scales to 0 to 64, and focus distances only from below at 0, while
    // angles, view distances, tiling and frequency pass unchanged. NaN ends at 0 where it is
    // tried. Addressing modes lose their fraction and keep the low eight bits: 1.9 reads as 1, -1
    // as 255, 256 as 0 and 257 as 1.
    const Case cases[] = {
        {"FieldOfView", {Number(90)}, {"90"}},
        {"FieldOfView", {Number(-30)}, {"-30"}},
        {"MinViewDistance", {Number(-5)}, {"-5"}},
        {"MaxViewDistance", {Number(12345.5f)}, {"12345.5"}},
        {"AspectRatioScale", {Number(0)}, {"0"}},
        {"AspectRatioScale", {Text("1.5")}, {"1.5"}},
        {"MotionBlurFactor", {Number(2)}, {"1"}},
        {"MotionBlurFactor", {Number(-1)}, {"0"}},
        {"MotionBlurFactor", {Number(nan)}, {"0"}},
        {"MotionBlurFactor", {Number(0.25f)}, {"0.25"}},
        {"VelocityBlurFactor", {Number(1.5f)}, {"1"}},
        {"DepthBlurFactor", {Number(0.5f)}, {"0.5"}},
        {"DepthBlurFocusRangeMin", {Number(-3)}, {"0"}},
        {"DepthBlurFocusRangeMin", {Number(20000)}, {"20000"}},
        {"DepthBlurFocusRangeMax", {Number(-0.5f)}, {"0"}},
        {"DistortionFactor", {Number(3)}, {"1"}},
        {"DistortionAmplitude", {Number(-3)}, {"0"}},
        {"DistortionFrequency", {Number(-7.5f)}, {"-7.5"}},
        {"DistortionTiling", {Number(300)}, {"300"}},
        {"DistortionMapFactor", {Number(0.75f)}, {"0.75"}},
        {"DistortionMapAmplitude", {Number(9)}, {"1"}},
        {"DistortionMapUVOffset", {Number(100), Number(-100)}, {"64", "-64"}},
        {"DistortionMapUVOffset", {Number(-1.5f), Number(63)}, {"-1.5", "63"}},
        {"DistortionMapUVScale", {Number(-1), Number(100)}, {"0", "64"}},
        {"DistortionMapUVScale", {Number(nan), Number(2)}, {"0", "2"}},
        {"DistortionMapAddressingMode", {Number(1.9f), Number(-1)}, {"1", "255"}},
        {"DistortionMapAddressingMode", {Number(256), Number(257)}, {"0", "1"}},
        {"ChromaticAberrationFactor", {Number(4)}, {"1"}},
        {"ChromaticAberrationAmplitude", {Number(-4)}, {"-4"}},
    };
    for (const Case& test : cases)
    {
        const std::string setter = std::string("set") + test.pSuffix, getter = std::string("get") + test.pSuffix;
        std::vector<QelX::AIVariable> arguments{oEye};
        arguments.insert(arguments.end(), test.aGiven.begin(), test.aGiven.end());
        const bool luaOnly = setter.find("Chromatic") != std::string::npos;
        for (bool native : {false, true})
        {
            // These rows have a null native callback, so there is nothing to call on that face.
            if (native && luaOnly)
                continue;
            // New attributes for each face and each case, so that a getter cannot pass on a value
            // left by an earlier setter. Without this the second face would find the first one's
            // result already in place.
            pEye->DestroyAttributes(Object::kTypeCamera, true);
            pEye->CreateAttributes(Object::kTypeCamera, true);
            EXPECT_EQ(native ? RunNative(setter.c_str(), arguments) : RunLua(LuaCallOf(setter.c_str(), arguments)), Values{}) << setter;
            EXPECT_EQ(native ? RunNative(getter.c_str(), {oEye}) : RunLua(LuaCallOf(getter.c_str(), {oEye})), test.aRead)
                << (native ? "native " : "") << setter << " " << Describe(test.aGiven[0]);
        }
    }
    // Stored as the renderer reads them.
    RunLua(LuaCallOf("setFieldOfView", {oEye, Number(90)}));
    // Scripts give degrees and the attributes hold radians: 90 degrees is pi / 2, 1.5707963.
    EXPECT_NEAR(Eye()->GetFieldOfView(), 1.5707963f, 1e-6f);
    RunNative("setDepthBlurFocusRangeMax", {oEye, Number(40)});
    EXPECT_EQ(Eye()->fDepthBlurFocusRangeMax, 40.0f);
    RunLua(LuaCallOf("setDistortionMapAddressingMode", {oEye, Number(1), Number(0)}));
    // The two modes are kept in the order U, V, so a swap of the arguments would show here.
    EXPECT_EQ(Eye()->aDistortionMapAddressingModes[0], 1);
    EXPECT_EQ(Eye()->aDistortionMapAddressingModes[1], 0);
}

// The field of view, the view distances and the aspect-ratio scale mark the projection only when
// they change; the other settings never do.
TEST_F(AIScriptAPI_CameraTest, OnlyANewProjectionSettingMarksTheProjectionOutOfDate)
{
    struct Case
    {
        const char* pSetter;
        float fValue;
        bool bMarks;
    };
    // The order matters: each projection setting is given the same value twice in a row. The first
    // call changes it and must mark the projection, the second finds it already there and must
    // not. The last two rows do change their settings, yet expect no mark.
    const Case cases[] = {{"setFieldOfView", 90, true},         {"setFieldOfView", 90, false},   {"setMinViewDistance", 0.5f, true},
                          {"setMinViewDistance", 0.5f, false},  {"setMaxViewDistance", 50, true}, {"setMaxViewDistance", 50, false},
                          {"setAspectRatioScale", 2, true},     {"setAspectRatioScale", 2, false}, {"setMotionBlurFactor", 0.5f, false},
                          {"setDistortionTiling", 3, false}};
    for (bool native : {false, true})
    {
        pEye->DestroyAttributes(Object::kTypeCamera, true);
        pEye->CreateAttributes(Object::kTypeCamera, true);
        for (const Case& test : cases)
        {
            // Bringing the projection up to date clears the flag, which the ASSERT confirms, so a
            // mark found after the call can only come from this setter.
            Eye()->UpdateProjection(2.0f, 0);
            ASSERT_EQ(Eye()->GetFlags(), 0u);
            const std::vector<QelX::AIVariable> arguments{oEye, Number(test.fValue)};
            native ? RunNative(test.pSetter, arguments) : RunLua(LuaCallOf(test.pSetter, arguments));
            EXPECT_EQ((Eye()->GetFlags() & C::kFlagProjectionOutOfDate) != 0, test.bMarks) << test.pSetter << " " << test.fValue;
        }
    }
    // The new field of view reaches the projection the next frame draws with.
    Eye()->UpdateProjection(1.0f, 0);
    // The tangent is taken of the whole stored angle, not of its half. The field of view is still
    // 90 degrees from the loop, so the expected element is close to 0, where half the angle would
    // give 1.
    EXPECT_NEAR(Eye()->GetProjectionMatrix().m[5], 1.0f / std::tan(Eye()->GetFieldOfView()), 1e-5f);
}

// A light, no object, a number, a handle of another kind or past the table: every getter gives its
// failure values, full count, and nothing is made or changed.
TEST_F(AIScriptAPI_CameraTest, WithoutACameraGettersGiveTheirFailureValuesAndSettersDoNothing)
{
    const QelX::AIVariable none{};
    // The handle names the camera object itself but is filed under the scene kind, so it is the
    // kind and not the pointer that must make the calls refuse it.
    const QelX::AIVariable scene = Testing::Handle(oHandles.AddHandle(ScriptHandleTable::kKindScene, pEye));
    const Values zero{"0"}, two{"0", "0"}, three{"0", "0", "0"}, nothing{};
    // The fourth value has the number of the camera's real handle but the type of a plain number,
    // so the type is tested too. The aspect-ratio scale is the odd one among the numeric getters:
    // its failure value is 1, not 0.
    for (const QelX::AIVariable& object : {oLamp, none, scene, Number(float(oEye.iHandle)), Testing::Handle(999)})
        ExpectSequence({{"setFieldOfView", {object, Number(10)}, nothing},
                        {"getFieldOfView", {object}, zero},
                        {"getMinViewDistance", {object}, zero},
                        {"getMaxViewDistance", {object}, zero},
                        {"getAspectRatioScale", {object}, {"1"}},
                        {"getMotionBlurFactor", {object}, zero},
                        {"getDepthBlurFocusRangeMax", {object}, zero},
                        {"getDistortionTiling", {object}, zero},
                        {"getDistortionMapUVOffset", {object}, two},
                        {"getDistortionMapUVScale", {object}, two},
                        {"getDistortionMapAddressingMode", {object}, two},
                        {"projectPoint", {object, Number(1), Number(2), Number(3)}, three},
                        {"unprojectPoint", {object, Number(1), Number(2), Number(3)}, three},
                        {"isPointInFrustum", {object, Number(0), Number(0), Number(0)}, {"false"}},
                        {"isSphereInFrustum", {object, Number(0), Number(0), Number(0), Number(100)}, {"false"}},
                        {"setRenderMap", {object, Text("")}, nothing},
                        {"getRenderMapName", {object}, {"''"}},
                        {"createDistortionMesh", {object}, {"nil"}},
                        {"getDistortionMesh", {object}, {"nil"}},
                        {"setDistortionMeshClearColor", {object, Number(1), Number(1), Number(1)}, nothing}});
    // Run in Lua alone, as this function has no native callback.
    EXPECT_EQ(RunLua("camera.getChromaticAberrationAmplitude ( nil )"), zero);
    // The refused setters must not have given the light camera attributes on the way.
    EXPECT_FALSE(pLamp->HasType(Object::kTypeCamera));
    // The eye itself was never reached.
    EXPECT_NEAR(Eye()->GetFieldOfView(), 0.3839724f, 1e-7f);

    // One output a result, none for a setter, on the failing path as on the other.
    int written = 0;
    // The extra argument receives how many outputs the native call wrote. A script that unpacks
    // two or three results relies on that count even when the object is no camera.
    RunNative("getDistortionMapUVScale", {oLamp}, &written);
    EXPECT_EQ(written, 2);
    RunNative("projectPoint", {oLamp, Number(1), Number(2), Number(3)}, &written);
    EXPECT_EQ(written, 3);
    RunNative("setFrustumMargins", {oLamp, Number(1), Number(1), Number(1), Number(1)}, &written);
    EXPECT_EQ(written, 0);
    RunNative("setFrustumMargins", {oEye, Number(1), Number(1), Number(1), Number(1)}, &written);
    EXPECT_EQ(written, 0);
}

// Project then unproject gives the point back at every screen rotation, on both faces; on a square
// target the screen point itself does not depend on the rotation, as the turn undoes the one the
// projection is built with.
TEST_F(AIScriptAPI_CameraTest, ProjectThenUnprojectRoundTripsAtEveryRotation)
{
    // All four lie in front of the camera, which is at z = 10 and looks down -z; the last is only
    // 1.5 units away in depth, the second 13.
    const Vector3 points[] = {Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.5f, -3.0f), Vector3(-2.0f, 1.0f, 4.0f), Vector3(0.3f, -0.7f, 8.5f)};
    for (bool native : {false, true})
        for (int16 rotation : {0, 90, 180, -90, 45})
        {
            SCOPED_TRACE((native ? "native, rotation " : "Lua, rotation ") + std::to_string(rotation));
            Rotate(rotation);
            for (const Vector3& point : points)
            {
                const Vector3 screen = Call(native, "projectPoint", point);
                EXPECT_LT(screen.z, 1.0f);
                // The allowed error grows with the depth from the camera, because a projected
                // depth tells far points apart less finely. The origin, 10 units away, may be off
                // by 2e-4 * 11 = 0.0022, the point at z = 8.5 by 2e-4 * 2.5 = 0.0005.
                ExpectNear(Call(native, "unprojectPoint", screen), point, 2e-4f * (1.0f + std::fabs(10.0f - point.z)));
            }
        }

    // A point to the right lies on the screen's x axis at every rotation.
    Rotate(0);
    // Both reference points are taken at rotation 0 and compared with the other rotations below.
    // One lies off centre only horizontally and the other only vertically, so a wrong turn or a
    // swap of the axes would move them visibly.
    const Vector3 right = Call(false, "projectPoint", Vector3(1.0f, 0.0f, 0.0f));
    const Vector3 below = Call(false, "projectPoint", Vector3(0.0f, -2.0f, 1.0f));
    EXPECT_GT(right.x, 0.05f);
    EXPECT_NEAR(right.y, 0.0f, 1e-6f);
    EXPECT_LT(below.y, -0.05f);
    for (int16 rotation : {90, 180, -90, 45})
    {
        Rotate(rotation);
        ExpectNear(Call(true, "projectPoint", Vector3(1.0f, 0.0f, 0.0f)), right, 1e-5f);
        ExpectNear(Call(false, "projectPoint", Vector3(0.0f, -2.0f, 1.0f)), below, 1e-5f);
    }

    // A wide target: the same point lands nearer the centre horizontally, as the view is wider.
    Rotate(0);
    pKernel->GetGFXDevice()->GetCurrentRenderTarget()->SetSurfaceSize(200, 100);
    const Vector3 wide = Call(true, "projectPoint", Vector3(1.0f, 0.0f, 0.0f));
    // The target is now 200 by 100, twice as wide for its height, so the horizontal screen
    // position is half of what the square target gave.
    EXPECT_NEAR(wide.x, right.x * 0.5f, 1e-5f);
    ExpectNear(Call(false, "unprojectPoint", wide), Vector3(1.0f, 0.0f, 0.0f), 2e-3f);
    // A viewport too narrow to measure leaves the projection as the last call made it.
    const float thin[4] = {0.0f, 0.0f, 0.0001f, 1.0f};
    pKernel->GetGFXDevice()->GetCurrentRenderTarget()->SetViewport(thin);
    // The earlier calls left the projection for the wide target in place, so the same point must
    // land where it did then.
    ExpectNear(Call(true, "projectPoint", Vector3(1.0f, 0.0f, 0.0f)), wide, 1e-6f);
    // A camera that draws into a render map projects onto a square, whatever the target.
    Resource* map = pKernel->GetResourceFactory()->CreateRegisteredResource(GFXRenderMap::kResourceType, "Maps/Mirror", String());
    ASSERT_NE(map, nullptr);
    RunLua(LuaCallOf("setRenderMap", {oEye, Text("Maps/Mirror")}));
    // The target is still wide and its viewport still thin, so getting the square target's result
    // back shows that neither is used here.
    ExpectNear(Call(false, "projectPoint", Vector3(1.0f, 0.0f, 0.0f)), right, 1e-5f);
    // The camera gives the map up first, then the test drops its own reference.
    RunLua(LuaCallOf("setRenderMap", {oEye, Text("")}));
    map->Release();
}

// A point exactly on a plane is inside; a sphere whose centre is exactly its radius outside a plane
// is not, a hair larger it is.
TEST_F(AIScriptAPI_CameraTest, FrustumTestsCountThePlaneItselfAsInside)
{
    // The point at z = 20 is behind the camera. A sphere there with radius 10 only reaches the
    // camera's position at z = 10, short of the near plane in front of it; with 10.5 it crosses
    // that plane.
    ExpectBothFaces({{"camera.isPointInFrustum ( hEye, 0, 0, 0 )", "isPointInFrustum", {oEye, Number(0), Number(0), Number(0)}, {"true"}},
                     {"camera.isPointInFrustum ( hEye, 0, 0, 20 )", "isPointInFrustum", {oEye, Number(0), Number(0), Number(20)}, {"false"}},
                     {"camera.isPointInFrustum ( hEye, 50, 0, 0 )", "isPointInFrustum", {oEye, Number(50), Number(0), Number(0)}, {"false"}},
                     {"camera.isSphereInFrustum ( hEye, 50, 0, 0, 1 )", "isSphereInFrustum", {oEye, Number(50), Number(0), Number(0), Number(1)}, {"false"}},
                     {"camera.isSphereInFrustum ( hEye, 50, 0, 0, 100 )", "isSphereInFrustum", {oEye, Number(50), Number(0), Number(0), Number(100)}, {"true"}},
                     {"camera.isSphereInFrustum ( hEye, 0, 0, 20, 10 )", "isSphereInFrustum", {oEye, Number(0), Number(0), Number(20), Number(10)}, {"false"}},
                     {"camera.isSphereInFrustum ( hEye, 0, 0, 20, 10.5 )", "isSphereInFrustum", {oEye, Number(0), Number(0), Number(20), Number(10.5f)}, {"true"}}});

    // The camera at the origin: its side planes pass through it, so a point on the left plane's
    // trace, (c, 0, -a) times a power of two, has a distance of exactly 0.
    Place(pEye, Vector3(0.0f, 0.0f, 0.0f));
    // Called for its effect, not its result: the frustum must be brought up to date with the
    // camera's new position before its left plane is read below.
    RunNative("isPointInFrustum", {oEye, Number(0), Number(0), Number(-5)});
    const Plane left = Eye()->GetFrustum().aPlanes[Frustum::kPlaneLeft];
    ASSERT_EQ(left.b, 0.0f);
    ASSERT_EQ(left.d, 0.0f);
    // Put into the plane equation this gives a * 8c + c * (-8a) = 0. Scaling by 8 changes only the
    // exponents, so no rounding spoils the zero that the next ASSERT demands.
    const Vector3 onPlane(left.c * 8.0f, 0.0f, -left.a * 8.0f);
    ASSERT_EQ(left.GetDistance(onPlane), 0.0f);
    ASSERT_LT(onPlane.z, -1.0f);
    const std::vector<QelX::AIVariable> on{oEye, Number(onPlane.x), Number(onPlane.y), Number(onPlane.z)};
    EXPECT_EQ(RunNative("isPointInFrustum", on), Values{"true"});
    EXPECT_EQ(RunLua(LuaCallOf("isPointInFrustum", on)), Values{"true"});
    // Further left, by a sphere's radius exactly as the plane measures it.
    const Vector3 outside = onPlane - Vector3(0.25f, 0.0f, 0.0f);
    // Distances are negative outside the plane, hence the sign. Moving 0.25 to the left changes
    // the distance by 0.25 times the plane's a, which keeps the radius well below 1.
    const float radius = -left.GetDistance(outside);
    ASSERT_GT(radius, 0.0f);
    // nextafter gives the next float up towards 1, the smallest possible growth. The pair
    // therefore separates a strict comparison from one that also accepts equality.
    for (const auto& [r, inside] : {std::pair{radius, "false"}, std::pair{std::nextafter(radius, 1.0f), "true"}})
    {
        const std::vector<QelX::AIVariable> sphere{oEye, Number(outside.x), Number(outside.y), Number(outside.z), Number(r)};
        EXPECT_EQ(RunNative("isSphereInFrustum", sphere), Values{inside});
        EXPECT_EQ(RunLua(LuaCallOf("isSphereInFrustum", sphere)), Values{inside});
    }
    EXPECT_EQ(RunNative("isPointInFrustum", {oEye, Number(outside.x), Number(outside.y), Number(outside.z)}), Values{"false"});

    // Margins widen the volume the tests use.
    RunLua(LuaCallOf("setFrustumMargins", {oEye, Number(1), Number(0), Number(0), Number(0)}));
    // The same point was outside a moment ago; the first margin of 1 is more than the quarter unit
    // it lies beyond the left plane.
    EXPECT_EQ(RunNative("isPointInFrustum", {oEye, Number(outside.x), Number(outside.y), Number(outside.z)}), Values{"true"});
}

// Maps are fetched by name and held by the camera; an empty name removes one, a name that cannot be
// fetched or a map type without a kind leaves it.
TEST_F(AIScriptAPI_CameraTest, RenderAndDistortionMapsAreFetchedByNameAndHeldByTheCamera)
{
    ResourceFactory* factory = pKernel->GetResourceFactory();
    // Each created resource starts with one reference, the test's own, which the counts below
    // include and the releases at the end give back.
    Resource* screen = factory->CreateRegisteredResource(GFXRenderMap::kResourceType, "Maps/Screen", String());
    Resource* noise = factory->CreateRegisteredResource(GFXTexture::kResourceType, "Maps/Noise", String());
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(noise, nullptr);
    const QelX::AIVariable none{};
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native" : "Lua");
        const auto run = [&](const char* function, const std::vector<QelX::AIVariable>& arguments) {
            return native ? RunNative(function, arguments) : RunLua(LuaCallOf(function, arguments));
        };
        EXPECT_EQ(run("getRenderMapName", {oEye}), Values{"''"});
        run("setRenderMap", {oEye, Text("Maps/Screen")});
        EXPECT_EQ(Eye()->GetRenderMap(), screen);
        // One reference is the test's, the other the camera's.
        EXPECT_EQ(screen->GetReferenceCount(), 2u);
        EXPECT_EQ(run("getRenderMapName", {oEye}), Values{"'Maps/Screen'"});
        {
            const LogRecorder log;
            run("setRenderMap", {oEye, Text("Maps/Missing")});
        }
        EXPECT_EQ(Eye()->GetRenderMap(), screen);
        // The texture is not a render map.
        run("setRenderMap", {oEye, Text("Maps/Noise")});
        EXPECT_EQ(Eye()->GetRenderMap(), screen);
        // An argument with no value acts as the empty name does and removes the map.
        run("setRenderMap", {oEye, none});
        EXPECT_EQ(Eye()->GetRenderMap(), nullptr);
        EXPECT_EQ(screen->GetReferenceCount(), 1u);
        // Set again so that the empty name has a map to remove.
        run("setRenderMap", {oEye, Text("Maps/Screen")});
        run("setRenderMap", {oEye, Text("")});
        EXPECT_EQ(run("getRenderMapName", {oEye}), Values{"''"});

        // Type 1 is kMapTypeTexture, so the name is looked up among the textures.
        run("setDistortionMap", {oEye, Text("Maps/Noise"), Number(1)});
        EXPECT_EQ(Eye()->GetDistortionMap(), noise);
        EXPECT_EQ(Eye()->GetDistortionMapKind(), C::kDistortionMapTexture);
        EXPECT_EQ(noise->GetReferenceCount(), 2u);
        // None of these types selects a kind of map, 0 being kMapTypeUnknown, so the call must
        // leave the texture and its kind alone.
        for (float type : {0.0f, 3.0f, 2.0f, -1.0f})
        {
            run("setDistortionMap", {oEye, Text("Maps/Screen"), Number(type)});
            EXPECT_EQ(Eye()->GetDistortionMap(), noise) << type;
        }
        {
            // No pixel map of that name.
            const LogRecorder log;
            run("setDistortionMap", {oEye, Text("Maps/Noise"), Number(5)});
        }
        EXPECT_EQ(Eye()->GetDistortionMap(), noise);
        // The empty name removes the map even though type 5 is not the kind the camera holds.
        run("setDistortionMap", {oEye, Text(""), Number(5)});
        EXPECT_EQ(Eye()->GetDistortionMap(), nullptr);
        EXPECT_EQ(Eye()->GetDistortionMapKind(), C::kDistortionMapNone);
        // Back to the test's own reference, which is also the state the second face has to start
        // from.
        EXPECT_EQ(noise->GetReferenceCount(), 1u);
    }
    screen->Release();
    noise->Release();
}

// Follows one mesh from creation to replacement, through the camera, the handle table and the
// factory's count of temporary resources, then checks the mesh's switches and clear colour.
TEST_F(AIScriptAPI_CameraTest, TheDistortionMeshIsMadeHeldAndSwitchedByTheCamera)
{
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native" : "Lua");
        pEye->DestroyAttributes(Object::kTypeCamera, true);
        pEye->CreateAttributes(Object::kTypeCamera, true);
        const auto run = [&](const char* function, const std::vector<QelX::AIVariable>& arguments) {
            return native ? RunNative(function, arguments) : RunLua(LuaCallOf(function, arguments));
        };
        EXPECT_EQ(run("getDistortionMesh", {oEye}), Values{"nil"});
        // The baseline for the two counts below: one mesh adds one temporary resource, and
        // replacing it must not add another.
        const uint32 temporaries = pKernel->GetResourceFactory()->GetTemporaryResourceCount();
        EXPECT_EQ(run("createDistortionMesh", {oEye}), Values{"handle"});
        // Read straight after the mesh is made, when the table's count is also the number of the
        // newest handle.
        const uint64 first = oHandles.GetCount();
        Resource* mesh = Eye()->GetDistortionMesh();
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetType(), GFXMesh::kResourceType);
        // The camera holds the only reference; the script's handle does not keep the mesh alive.
        EXPECT_EQ(mesh->GetReferenceCount(), 1u);
        // A full handle has its number in the low 32 bits and the table's generation above them:
        // number 3 in generation 2 is 0x200000003. The shift binds tighter than the |, so no
        // brackets are needed.
        EXPECT_EQ(oHandles.GetHandle(first | uint64(oHandles.GetGeneration()) << 32, ScriptHandleTable::kKindMesh), mesh);
        EXPECT_EQ(pKernel->GetResourceFactory()->GetTemporaryResourceCount(), temporaries + 1);
        EXPECT_EQ(run("getDistortionMesh", {oEye}), Values{"handle"});
        EXPECT_EQ(oHandles.GetHandle(oHandles.GetCount() | uint64(oHandles.GetGeneration()) << 32, ScriptHandleTable::kKindMesh), mesh);

        // A new mesh takes the old one's place; handles to the old one name nothing any more.
        EXPECT_EQ(run("createDistortionMesh", {oEye}), Values{"handle"});
        // Only the address is compared. The camera held the sole reference, so the old mesh must
        // not be dereferenced after it has been replaced.
        EXPECT_NE(Eye()->GetDistortionMesh(), mesh);
        EXPECT_EQ(oHandles.GetHandle(first | uint64(oHandles.GetGeneration()) << 32, ScriptHandleTable::kKindMesh), nullptr);
        EXPECT_EQ(pKernel->GetResourceFactory()->GetTemporaryResourceCount(), temporaries + 1);

        // New camera attributes start with the mesh enabled.
        EXPECT_EQ(Eye()->bDistortionMeshEnabled, 1);
        run("enableDistortionMesh", {oEye, Boolean(false)});
        EXPECT_EQ(Eye()->bDistortionMeshEnabled, 0);
        // The number 0 counts as true, as it does in Lua, and the native face follows the same
        // rule.
        run("enableDistortionMesh", {oEye, Number(0)});
        EXPECT_EQ(Eye()->bDistortionMeshEnabled, 1);
        run("setDistortionMeshClearFlag", {oEye, Boolean(true)});
        EXPECT_EQ(Eye()->bDistortionMeshClear, 1);
        // A missing flag counts as false and clears what the call before had set.
        run("setDistortionMeshClearFlag", {oEye});
        EXPECT_EQ(Eye()->bDistortionMeshClear, 0);
        run("setDistortionMeshClearColor", {oEye, Number(0.5f), Number(2), Number(-1)});
        // Each channel is held to 0 to 1 and scaled to a byte: 0.5 gives 127.5, cut to 127, while
        // 2 ends at 255 and -1 at 0.
        EXPECT_EQ(Eye()->aDistortionMeshClearColor[0], 127);
        EXPECT_EQ(Eye()->aDistortionMeshClearColor[1], 255);
        EXPECT_EQ(Eye()->aDistortionMeshClearColor[2], 0);
    }
}
}
}
