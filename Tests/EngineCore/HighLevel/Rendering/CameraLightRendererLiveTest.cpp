#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Camera.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Light.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/LivePixels.h"
#include "Tests/Support/PackageBinding.h"
#include "Tests/Support/RendererTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

namespace Quorin::EngineCore
{
namespace
{
using Testing::LiveColour;

// The script of the scene: each frame it may change the light's colour, move the camera or narrow
// its view, switch the light or bound the view's depth, then answers where the middle of the box's front face lands on the screen.
constexpr const char* kCameraLightScript = R"(
function frame ( n )
  if n == 0 then
    light.setColor ( hLight, 0.4, 0.2, 0.1 )
  elseif n == 1 then
    light.setColor ( hLight, 0.1, 0.3, 0.45 )
  elseif n == 2 then
    object.setTranslation ( hCamera, 1.5, 0, 10, 0 )
  elseif n == 3 then
    object.setTranslation ( hCamera, 0, 0, 10, 0 )
    camera.setFieldOfView ( hCamera, 1 )
  elseif n == 4 then
    camera.setFieldOfView ( hCamera, 22 )
    object.setTranslation ( hCamera, 1.5, 0, 10, 0 )
  elseif n == 6 then
    light.setActive ( hLight, false )
  elseif n == 7 then
    light.setActive ( hLight, true )
    light.setClipMaskBit ( hLight, 0, false )
  elseif n == 8 then
    light.setClipMaskBit ( hLight, 0, true )
    camera.setMaxViewDistance ( hCamera, 9 )
  elseif n == 9 then
    camera.setMaxViewDistance ( hCamera, 10 )
    camera.setMinViewDistance ( hCamera, 9.6 )
  elseif n == 10 then
    camera.setMinViewDistance ( hCamera, 9.4 )
  end
  return camera.projectPoint ( hCamera, 0, 0, 0.5 )
end
)";

// A unit box at the origin, lit head-on by a directional light shining down -z, seen by the fixture's
// camera at (0, 0, 10); the camera, the light and the object packages bound into a Lua state that
// runs the script above, on OpenGL ES 1.1 (parameter true) or 2.0.
class CameraLightRendererLiveTest : public Testing::RendererLiveTestBase<64>
{
protected:
    void SetUp() override
    {
        RendererLiveTestBase::SetUp();
        if (HasFatalFailure())
            return;
        pScene->SetBackgroundColor(0x204060FF);
        pScene->SetAmbientColor(0x000000FF);
        pMaterial->SetEmissive(0x000000FF);
        pMaterial->SetAmbient(0x000000FF);
        pMaterial->SetSpecular(0x000000FF);
        NewBox(Vector3(0.0f, 0.0f, 0.0f));
        pLight = NewLight(ObjectLightAttributes::kKindDirectional, 0xFFFFFFFF, Vector3(0.0f, 5.0f, 0.0f));
        pRenderer->SetUseAutomaticRuntimeBatching(false);

        ScriptHandleTable::SetCurrent(&oHandles);
        pState = luaL_newstate();
        Testing::BindPublicFunctions(pState, AIScriptAPI_Camera::GetInstance());
        Testing::BindPublicFunctions(pState, AIScriptAPI_Light::GetInstance());
        Testing::BindPublicFunctions(pState, AIScriptAPI_Object::GetInstance());
        SetGlobal("hCamera", pCamera);
        SetGlobal("hLight", pLight);
        ASSERT_EQ(luaL_dostring(pState, kCameraLightScript), 0) << lua_tostring(pState, -1);
    }

    void TearDown() override
    {
        if (pState)
            lua_close(pState);
        oHandles.Clear();
        ScriptHandleTable::SetCurrent(nullptr);
        RendererTestBase::TearDown();
    }

    void SetGlobal(const char* name, Object* object)
    {
        lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(oHandles.AddHandle(ScriptHandleTable::kKindObject, object))));
        lua_setglobal(pState, name);
    }

    // Runs the script's frame `n`, then draws; the screen point the script answered.
    Vector2 Frame(int n)
    {
        lua_getglobal(pState, "frame");
        lua_pushnumber(pState, n);
        EXPECT_EQ(lua_pcall(pState, 1, 3, 0), 0) << lua_tostring(pState, -1);
        const Vector2 point(float(lua_tonumber(pState, -3)), float(lua_tonumber(pState, -2)));
        lua_settop(pState, 0);
        EXPECT_TRUE(DrawFrame());
        return point;
    }

    // The pixel under a point of the target, -1 to 1 with y upwards.
    LiveColour PixelAt(const Vector2& point) const
    {
        const auto to = [](float v) { return uint16(std::clamp(int((v + 1.0f) * 0.5f * kSize), 0, kSize - 1)); };
        return Testing::ReadLivePixel(*pKernel->GetGFXDevice(), to(point.x), to(-point.y));
    }

    // The face lit head-on by the light's colour bytes, doubled as a material without a map is drawn.
    LiveColour LitFace() const
    {
        const uint8* color = pLight->GetLightAttributes()->GetColor();
        return {std::min(255, 2 * color[0]), std::min(255, 2 * color[1]), std::min(255, 2 * color[2]), 255};
    }
    static LiveColour Background() { return {0x20, 0x40, 0x60, 0xFF}; }

    // The face under the point, in the light's colour.
    void ExpectFace(const Vector2& point) const { Testing::ExpectLivePixel(PixelAt(point), LitFace()); }

    Object* pLight = nullptr;
    ScriptHandleTable oHandles;
    lua_State* pState = nullptr;
};

TEST_P(CameraLightRendererLiveTest, FramesFollowWhatTheScriptSetsOnTheCameraAndTheLight)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    const Vector2 corner(-0.95f, 0.95f);

    // The face in the middle, in the first colour: 0.4, 0.2 and 0.1 are the bytes 102, 51 and 25.
    Vector2 face = Frame(0);
    EXPECT_NEAR(face.x, 0.0f, 1e-5f);
    EXPECT_NEAR(face.y, 0.0f, 1e-5f);
    EXPECT_EQ(LitFace(), (LiveColour{204, 102, 50, 255}));
    ExpectFace(face);
    Testing::ExpectLivePixel(PixelAt(corner), Background());
    const LiveColour first = PixelAt(face);

    // The next frame in the new colour: 25, 76 and 114.
    Frame(1);
    EXPECT_EQ(LitFace(), (LiveColour{50, 152, 228, 255}));
    ExpectFace(face);
    EXPECT_LT(PixelAt(face)[0], first[0]);
    EXPECT_GT(PixelAt(face)[2], first[2]);

    // The camera 1.5 to the right: the box, a unit wide, lies wholly left of the middle, where the
    // script's projection puts it.
    face = Frame(2);
    EXPECT_LT(face.x, -0.1f);
    EXPECT_NEAR(face.y, 0.0f, 1e-5f);
    Testing::ExpectLivePixel(PixelAt(Vector2(0.0f, 0.0f)), Background());
    ExpectFace(face);
    Testing::ExpectLivePixel(PixelAt(Vector2(-face.x, 0.0f)), Background());

    // Back in the middle with a field of view of one degree: the face fills the view.
    Frame(3);
    for (const Vector2& point : {corner, Vector2(0.95f, -0.95f), Vector2(0.0f, 0.0f)})
        ExpectFace(point);
}

// The screen turned: the script's projection answers in the turned screen's terms, the same at every
// rotation, and the box is drawn where that point lies once turned back onto the target.
TEST_P(CameraLightRendererLiveTest, ProjectedPointsMatchWhatIsDrawnAtEveryScreenRotation)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    GFXDevice* device = pKernel->GetGFXDevice();
    Frame(1);
    const Vector2 unturned = Frame(4);
    ASSERT_LT(unturned.x, -0.1f);
    for (int16 rotation : {0, 90, 180, -90})
    {
        SCOPED_TRACE("rotation " + std::to_string(rotation));
        device->SetScreenRotation(rotation);
        const Vector2 face = Frame(5);
        EXPECT_NEAR(face.x, unturned.x, 1e-5f);
        EXPECT_NEAR(face.y, unturned.y, 1e-5f);
        // Turned back: a quarter turn clockwise undoes 90 degrees.
        const Vector2 onTarget = rotation == 90 ? Vector2(face.y, -face.x) : rotation == 180 ? Vector2(-face.x, -face.y)
                                 : rotation == -90 ? Vector2(-face.y, face.x) : face;
        ExpectFace(onTarget);
        Testing::ExpectLivePixel(PixelAt(Vector2(-onTarget.x, -onTarget.y)), Background());
        Testing::ExpectLivePixel(PixelAt(Vector2(0.0f, 0.0f)), Background());
    }
    device->SetScreenRotation(0);
}

// A light switched off or kept from the box by its clip mask leaves the face unlit (black, with no
// ambient or emitted light); the box beyond the far distance, or wholly nearer than the near one, is
// not drawn.
TEST_P(CameraLightRendererLiveTest, LightSwitchesAndViewDistancesTheScriptSetsReachTheFrame)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    const Vector2 middle(0.0f, 0.0f);
    const LiveColour unlit{0, 0, 0, 255};
    Frame(1);
    ExpectFace(middle);
    Frame(6);
    EXPECT_FALSE(pLight->GetLightAttributes()->GetFlags() & ObjectLightAttributes::kFlagActive);
    Testing::ExpectLivePixel(PixelAt(middle), unlit);
    Frame(7);
    EXPECT_EQ(pLight->GetLightAttributes()->GetClipMask(), 0);
    Testing::ExpectLivePixel(PixelAt(middle), unlit);
    // The front face stands 9.5 from the camera.
    Frame(8);
    Testing::ExpectLivePixel(PixelAt(middle), Background());
    Frame(9);
    Testing::ExpectLivePixel(PixelAt(middle), Background());
    Frame(10);
    ExpectFace(middle);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, CameraLightRendererLiveTest, ::testing::Values(true, false), Testing::BackEndName);
}
}
