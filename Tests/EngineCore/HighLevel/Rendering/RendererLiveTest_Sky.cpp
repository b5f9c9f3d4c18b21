#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Scene.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/LivePixels.h"
#include "Tests/Support/PackageBinding.h"
#include "Tests/Support/RendererTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

extern "C"
{
#include <lauxlib.h>
}

namespace Quorin::EngineCore
{
// Its own namespace: the unity build puts this file beside the other live test.
namespace SkyLive
{
using Testing::LeakCheckPause;
using Testing::LiveColour;

// The texture's one colour.
constexpr std::array<uint8, 4> kTexel = {100, 160, 200, 255};

// What a script sets, and the bytes the colour rule makes of it.
constexpr const char* kSettings = R"(
scene.setBackgroundColor ( hScene, 0.2, 0.4, 0.6 )
scene.setAmbientColor ( hScene, 0.4, 0.3, 0.2 )
scene.setFogDensity ( hScene, 0.1 )
scene.setFogColor ( hScene, 0.2, 1, 0.5 )
scene.setSkyBoxColor ( hScene, 1, 0.5, 0.25 )
)";
constexpr std::array<int, 3> kBackground = {51, 102, 153};
constexpr std::array<int, 3> kAmbient = {102, 76, 51};
constexpr std::array<int, 3> kFog = {51, 255, 127};
constexpr std::array<int, 3> kSkyBox = {255, 127, 63};
constexpr float kFogDensity = 0.1f;

// A unit box at the origin, white, taking all of the scene's ambient light and fogged, seen by the
// fixture's camera at (0, 0, 10); a script sets the scene's background colour, ambient light, fog and
// sky box through the scene package; the frames are read back and compared with colours worked out
// here. On OpenGL ES 1.1 (parameter true) and 2.0.
class RendererLiveTest_Sky : public Testing::RendererLiveTestBase<64>
{
protected:
    void SetUp() override
    {
        RendererLiveTestBase::SetUp();
        if (HasFatalFailure())
            return;
        pRenderer->SetUseAutomaticRuntimeBatching(false);
        pMaterial->SetEmissive(0x000000FF);
        pMaterial->SetAmbient(0xFFFFFFFF);
        pMaterial->SetFlags(GFXMaterial::kFlagBit10, true);
        NewBox(Vector3(0.0f, 0.0f, 0.0f));
        // A named texture the factory already holds: what the script names is found, not read.
        pTexture = static_cast<GFXTexture*>(pKernel->GetResourceFactory()->GetResource(GFXTexture::kResourceType, "Sky", String(), true));
        ASSERT_NE(pTexture, nullptr);
        aTemporaries.push_back(pTexture);
        std::array<uint8, 4 * 4 * 4> pixels;
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = kTexel[i % 4];
        ASSERT_TRUE(pTexture->CreateRGBA(
            {.iFormat = ImageUtils::kFormatRGBA, .iWidth = 4, .iHeight = 4, .pPixels = pixels.data(), .iPixelBytes = pixels.size()}));
        ScriptHandleTable::SetCurrent(&oHandles);
        pState = luaL_newstate();
        Testing::BindPublicFunctions(pState, AIScriptAPI_Scene::GetInstance());
        lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(oHandles.AddHandle(ScriptHandleTable::kKindScene, pScene))));
        lua_setglobal(pState, "hScene");
        Run(kSettings);
    }

    void TearDown() override
    {
        if (pState)
            lua_close(pState);
        ScriptHandleTable::SetCurrent(nullptr);
        RendererTestBase::TearDown();
    }

    void Run(const std::string& code) { ASSERT_EQ(luaL_dostring(pState, code.c_str()), 0) << lua_tostring(pState, -1); }

    LiveColour Pixel(uint16 x, uint16 y) const { return Testing::ReadLivePixel(*pKernel->GetGFXDevice(), x, y); }

    // The box's front face: the scene's ambient colour doubled (a white material drawn through the
    // device's half-scale white map), at most 255.
    static LiveColour Box()
    {
        LiveColour colour{0, 0, 0, 255};
        for (size_t c = 0; c < 3; ++c)
            colour[c] = std::min(255, 2 * kAmbient[c]);
        return colour;
    }

    // The same face, 9.5 away, mixed towards the fog colour by exp(-density x the distance past the
    // fog's start).
    static LiveColour FoggedBox(float start = 0.0f)
    {
        const float kept = std::exp(-kFogDensity * (9.5f - start));
        LiveColour colour = Box();
        for (size_t c = 0; c < 3; ++c)
            colour[c] = int(std::lround(float(colour[c]) * kept + float(kFog[c]) * (1.0f - kept)));
        return colour;
    }

    // A sky box face: the texture times the sky box colour, doubled.
    static LiveColour SkyFace()
    {
        LiveColour colour{0, 0, 0, 255};
        for (size_t c = 0; c < 3; ++c)
            colour[c] = std::min(255, int(std::lround(2.0f * float(kTexel[c]) * float(kSkyBox[c]) / 255.0f)));
        return colour;
    }

    uint32 DrawCalls() const { return pKernel->GetGFXDevice()->GetFrameStatistics().iDrawCalls; }

    GFXTexture* pTexture = nullptr;
    ScriptHandleTable oHandles;
    lua_State* pState = nullptr;
};

TEST_P(RendererLiveTest_Sky, BackgroundColourAmbientLightAndFogSetByAScript)
{
    [[maybe_unused]] const LeakCheckPause pause;
    ASSERT_TRUE(DrawFrame());
    Testing::ExpectLivePixel(Pixel(kSize / 2, kSize / 2), FoggedBox());
    for (const auto& [x, y] : {std::pair{1, 1}, std::pair{kSize - 2, kSize - 2}})
        Testing::ExpectLivePixel(Pixel(uint16(x), uint16(y)), {kBackground[0], kBackground[1], kBackground[2], 255});
    // The program back end starts the fog at the distance given; the fixed pipeline's exponential fog
    // has no start.
    Run("scene.setDistanceFogStart ( hScene, 5 )");
    ASSERT_TRUE(DrawFrame());
    Testing::ExpectLivePixel(Pixel(kSize / 2, kSize / 2), FoggedBox(GetParam() ? 0.0f : 5.0f));
    // Without fog the box shows its ambient share alone.
    Run("scene.setFogDensity ( hScene, 0 )");
    ASSERT_TRUE(DrawFrame());
    Testing::ExpectLivePixel(Pixel(kSize / 2, kSize / 2), Box());
}

TEST_P(RendererLiveTest_Sky, SkyBoxFacesFillWhatTheBoxLeavesAndBackgroundTextureCoversTheClear)
{
    [[maybe_unused]] const LeakCheckPause pause;
    Run("for face = 0, 5 do scene.setSkyBoxFaceMap ( hScene, face, 'Sky' ) end");
    ASSERT_TRUE(DrawFrame());
    Testing::ExpectLivePixel(Pixel(1, 1), SkyFace());
    Testing::ExpectLivePixel(Pixel(kSize / 2, kSize / 2), FoggedBox());
    // The background texture under no sky box: drawn with the neutral grey, the texture itself.
    Run("for face = 0, 5 do scene.setSkyBoxFaceMap ( hScene, face, '' ) end scene.setBackgroundTexture ( hScene, 'Sky' )");
    ASSERT_TRUE(DrawFrame());
    Testing::ExpectLivePixel(Pixel(1, 1), {kTexel[0], kTexel[1], kTexel[2], 255});
    Testing::ExpectLivePixel(Pixel(kSize / 2, kSize / 2), FoggedBox());
}

TEST_P(RendererLiveTest_Sky, BackgroundTextureTakesTheScriptsCoordinatesAndFiltering)
{
    [[maybe_unused]] const LeakCheckPause pause;
    // Two by two texels, bottom row first: red, green, then blue, white.
    GFXTexture* quadrants =
        static_cast<GFXTexture*>(pKernel->GetResourceFactory()->GetResource(GFXTexture::kResourceType, "Quadrants", String(), true));
    ASSERT_NE(quadrants, nullptr);
    aTemporaries.push_back(quadrants);
    constexpr uint8 kQuadrants[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    ASSERT_TRUE(quadrants->CreateRGBA(
        {.iFormat = ImageUtils::kFormatRGBA, .iWidth = 2, .iHeight = 2, .pPixels = kQuadrants, .iPixelBytes = sizeof(kQuadrants)}));
    Run("scene.setBackgroundTexture ( hScene, 'Quadrants' )\n"
        "scene.setBackgroundTextureFilteringMode ( hScene, scene.kFilteringModeNearest )");
    ASSERT_TRUE(DrawFrame());
    // The whole texture over the target: one quadrant a corner.
    Testing::ExpectLivePixel(Pixel(1, kSize - 2), {255, 0, 0, 255});
    Testing::ExpectLivePixel(Pixel(kSize - 2, kSize - 2), {0, 255, 0, 255});
    Testing::ExpectLivePixel(Pixel(1, 1), {0, 0, 255, 255});
    Testing::ExpectLivePixel(Pixel(kSize - 2, 1), {255, 255, 255, 255});
    // Half the texture from half way along u, nearest texels: green below, white above, on both
    // sides; bilinear filtering would blend in red and blue on the left.
    Run("scene.setBackgroundTextureUVScale ( hScene, 0.5, 1 ) scene.setBackgroundTextureUVOffset ( hScene, 0.5, 0 )");
    ASSERT_TRUE(DrawFrame());
    for (uint16 x : {uint16(1), uint16(kSize - 2)})
    {
        Testing::ExpectLivePixel(Pixel(x, kSize - 2), {0, 255, 0, 255});
        Testing::ExpectLivePixel(Pixel(x, 1), {255, 255, 255, 255});
    }
    // Twice along u: clamped, the last column runs on (green); repeated, the texture starts again
    // (red), at u = 1.25 on the bottom row.
    const uint16 x = uint16(kSize * 5 / 8), bottom = uint16(kSize - 2);
    Run("scene.setBackgroundTextureUVScale ( hScene, 2, 1 ) scene.setBackgroundTextureUVOffset ( hScene, 0, 0 )");
    ASSERT_TRUE(DrawFrame());
    Testing::ExpectLivePixel(Pixel(x, bottom), {0, 255, 0, 255});
    Run("scene.setBackgroundTextureAddressingMode ( hScene, scene.kAddressingModeRepeat, scene.kAddressingModeClamp )");
    ASSERT_TRUE(DrawFrame());
    Testing::ExpectLivePixel(Pixel(x, bottom), {255, 0, 0, 255});
}

TEST_P(RendererLiveTest_Sky, BackgroundPixelMapShowsItsLastUploadOverTheBackgroundTexture)
{
    [[maybe_unused]] const LeakCheckPause pause;
    GFXPixelMap* map = static_cast<GFXPixelMap*>(pKernel->GetResourceFactory()->CreateTemporaryResource(GFXPixelMap::kResourceType));
    ASSERT_NE(map, nullptr);
    aTemporaries.push_back(map);
    map->SetName(String("Canvas"));
    // A map never sized has no image: the background colour stays.
    Run("scene.setBackgroundPixelMap ( hScene, 'Canvas' )");
    ASSERT_EQ(pScene->GetBackgroundPixelMap(), map);
    ASSERT_TRUE(DrawFrame());
    Testing::ExpectLivePixel(Pixel(1, 1), {kBackground[0], kBackground[1], kBackground[2], 255});

    // Eight by eight, its first rows at the bottom: opaque red and green below; above, nothing on the
    // left and half-opaque blue on the right, over the background texture.
    ASSERT_TRUE(map->Resize(8, 8));
    ASSERT_TRUE(map->Lock());
    for (uint32 y = 0; y < 8; ++y)
        for (uint32 x = 0; x < 8; ++x)
            map->SetPixel(x, y, y < 4 ? (x < 4 ? 0xFF0000FF : 0x00FF00FF) : (x < 4 ? 0xFFFFFF00 : 0x0000FF80));
    map->Unlock(true);
    Run("scene.setBackgroundTexture ( hScene, 'Sky' )");
    ASSERT_TRUE(DrawFrame());
    // Pixels well inside each quarter, counted from the top: filtering mixes only equal texels there.
    const uint16 low = 16, high = kSize - 16;
    const float alpha = 128.0f / 255.0f;
    // The target's own alpha is blended the same way, over the opaque texture.
    LiveColour blended{0, 0, 0, int(std::lround(255.0f * (alpha * alpha + (1.0f - alpha))))};
    for (size_t c = 0; c < 3; ++c)
        blended[c] = int(std::lround((c == 2 ? 255.0f * alpha : 0.0f) + float(kTexel[c]) * (1.0f - alpha)));
    Testing::ExpectLivePixel(Pixel(low, high), {255, 0, 0, 255});
    Testing::ExpectLivePixel(Pixel(high, high), {0, 255, 0, 255});
    Testing::ExpectLivePixel(Pixel(low, low), {kTexel[0], kTexel[1], kTexel[2], 255});
    Testing::ExpectLivePixel(Pixel(high, low), blended);

    // Changes unlocked without applying them wait for the next upload.
    ASSERT_TRUE(map->Lock());
    map->Clear(0xFFFFFFFF);
    map->Unlock(false);
    ASSERT_TRUE(DrawFrame());
    Testing::ExpectLivePixel(Pixel(low, high), {255, 0, 0, 255});
    ASSERT_TRUE(map->Lock());
    map->Unlock(true);
    ASSERT_TRUE(DrawFrame());
    for (const uint16 x : {low, high})
        for (const uint16 y : {low, high})
            Testing::ExpectLivePixel(Pixel(x, y), {255, 255, 255, 255});
}

TEST_P(RendererLiveTest_Sky, OnlyFacesWithAnImageAreDrawn)
{
    [[maybe_unused]] const LeakCheckPause pause;
    GFXDevice* device = pKernel->GetGFXDevice();
    const auto callsOfFrame = [&] {
        device->EditFrameStatistics() = GFXDevice::FrameStatistics();
        EXPECT_TRUE(DrawFrame());
        return DrawCalls();
    };
    const uint32 without = callsOfFrame();
    // The top face alone is one draw.
    Run("scene.setSkyBoxFaceMap ( hScene, scene.kSkyBoxFaceTop, 'Sky' )");
    EXPECT_EQ(callsOfFrame(), without + 1);
    // A name without a file gives a texture without an image: that face is not drawn, nor is the
    // background.
    Run("scene.setSkyBoxFaceMap ( hScene, scene.kSkyBoxFaceFront, 'Nowhere' ) scene.setBackgroundTexture ( hScene, 'Nowhere' )");
    ASSERT_NE(pScene->GetSkyBoxFrontMap(), nullptr);
    EXPECT_EQ(callsOfFrame(), without + 1);
    Testing::ExpectLivePixel(Pixel(1, 1), {kBackground[0], kBackground[1], kBackground[2], 255});
    Run("for face = 0, 5 do scene.setSkyBoxFaceMap ( hScene, face, 'Sky' ) end");
    EXPECT_EQ(callsOfFrame(), without + 6);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, RendererLiveTest_Sky, ::testing::Values(true, false), Testing::BackEndName);
}
}
