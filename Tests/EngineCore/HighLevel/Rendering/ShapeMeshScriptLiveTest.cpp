#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Mesh.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Shape.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/LiveReferencePicture.h"
#include "Tests/Support/PackageBinding.h"
#include "Tests/Support/RendererTestSupport.h"
#include "Tests/Support/TempFolder.h"
#include "Tests/Support/WaitUntil.h"
#include "Tools/Movie/OggTheoraWriter.h"

#include <algorithm>
#include <cmath>
#include <string>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace Quorin::EngineCore
{
namespace
{
// The game's script: it gives the empty object a mesh made from nothing, a square of two triangles
// 2 units wide whose corners run the map from 0 to 1, shows it in the material "Game/Panel", tints it
// by an emissive override and shows the middle half of the map by a texture-coordinate transform.
constexpr const char* kPanelScript = R"(
function build ( hPanel )
  local hMesh = shape.createRuntimeMesh ( hPanel )
  if not mesh.addSubset ( hMesh ) then return false end
  mesh.createSubsetVertexBuffer ( hMesh, 0, 4 )
  mesh.lockSubsetVertexBuffer ( hMesh, 0, mesh.kLockModeWrite )
  for k = 0, 3 do
    local u = math.mod ( k, 2 )
    local v = math.floor ( k / 2 )
    mesh.setSubsetVertexPosition ( hMesh, 0, k, 2 * u - 1, 2 * v - 1, 0 )
    mesh.setSubsetVertexNormal ( hMesh, 0, k, 0, 0, 1 )
    mesh.setSubsetVertexTexCoord ( hMesh, 0, k, 0, u, v )
  end
  mesh.unlockSubsetVertexBuffer ( hMesh, 0 )
  mesh.createSubsetIndexBuffer ( hMesh, 0, 0, 6 )
  mesh.lockSubsetIndexBuffer ( hMesh, 0, 0, mesh.kLockModeWrite )
  local order = { 0, 1, 3, 0, 3, 2 }
  for i = 1, 6 do
    mesh.setSubsetIndexValue ( hMesh, 0, 0, i - 1, order[i] )
  end
  mesh.unlockSubsetIndexBuffer ( hMesh, 0, 0 )
  mesh.updateBoundingVolumes ( hMesh )
  shape.setMesh ( hPanel, hMesh )
  shape.setMeshSubsetMaterial ( hPanel, 0, "Game/Panel" )
  shape.overrideMeshSubsetMaterialEmissive ( hPanel, 0, 0.5, 0.25, 0.5, 1 )
  shape.setMeshSubsetMaterialEffectMap0AdditionalUVScale ( hPanel, 0, 0.5, 0.5 )
  shape.setMeshSubsetMaterialEffectMap0AdditionalUVOffset ( hPanel, 0, 0.25, 0.25 )
  return shape.getMeshSubsetCount ( hPanel ) == 1 and shape.getMeshVertexCount ( hPanel ) == 4
end
)";

// A white line across the middle of the view, in the object's space, on the same object without a mesh.
constexpr const char* kCurveScript = R"(
function line ( hPanel )
  if not shape.addCurve ( hPanel, shape.kCurveTypePolyLine ) then return false end
  shape.addCurvePoint ( hPanel, 0, -0.8, 0, 0 )
  shape.addCurvePoint ( hPanel, 0, 0.8, 0, 0 )
  shape.setCurveStartColor ( hPanel, 0, 1, 1, 1 )
  shape.setCurveEndColor ( hPanel, 0, 1, 1, 1 )
  shape.setCurveStartOpacity ( hPanel, 0, 1 )
  shape.setCurveEndOpacity ( hPanel, 0, 1 )
  return shape.getCurveCount ( hPanel ) == 1
end
)";

// The panel's map overridden by the pixel map "Game/Paint", turned a quarter about its middle; then by
// the movie "Clip", played. Each answers whether the override holds the kind asked for.
constexpr const char* kMapsScript = R"(
function paint ( hPanel )
  shape.overrideMeshSubsetMaterialEffectMap0 ( hPanel, 0, "Game/Paint", shape.kMapTypePixelMap )
  shape.setMeshSubsetMaterialEffectMap0AdditionalUVRotation ( hPanel, 0, 0.5, 0.5, 90 )
  local sName, kType = shape.getMeshSubsetMaterialEffectMap0Override ( hPanel, 0 )
  return kType == shape.kMapTypePixelMap
end
function film ( hPanel )
  shape.overrideMeshSubsetMaterialEffectMap0 ( hPanel, 0, "Clip", shape.kMapTypeMovie )
  shape.playMeshSubsetMaterialEffectMap0Movie ( hPanel, 0 )
  local sName, kType = shape.getMeshSubsetMaterialEffectMap0Override ( hPanel, 0 )
  return kType == shape.kMapTypeMovie
end
)";

// A 2 x 2 map, bottom row first: red, green, blue, white.
const std::vector<uint8> kTexels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

// The script above run on an object of the fixture's scene, on OpenGL ES 1.1 (parameter true) or 2.0;
// the frame compared with the square drawn by plain GL calls.
class ShapeMeshScriptLiveTest : public Testing::RendererLiveTestBase<64>
{
protected:
    void SetUp() override
    {
        RendererLiveTestBase::SetUp();
        if (HasFatalFailure())
            return;
        pScene->SetBackgroundColor(0x000000FF);
        pScene->SetAmbientColor(0x000000FF);
        pRenderer->SetUseAutomaticRuntimeBatching(false);
        // Unlit, half the emission: the device's half-scale map doubles the emission back.
        pPanelMaterial = static_cast<GFXMaterial*>(pKernel->GetResourceFactory()->CreateResource(GFXMaterial::kResourceType, "Game/Panel", "", true));
        ASSERT_NE(pPanelMaterial, nullptr);
        pPanelMaterial->SetEmissive(0x808080FF);
        pPanelMaterial->SetAmbient(0x000000FF);
        pPanelMaterial->SetDiffuse(0x000000FF);
        GFXTexture* texture = Temporary<GFXTexture>(GFXTexture::kResourceType);
        ASSERT_TRUE(texture->CreateRGBA(
            {.iFormat = ImageUtils::kFormatRGBA, .iWidth = 2, .iHeight = 2, .pPixels = kTexels.data(), .iPixelBytes = kTexels.size()}));
        pPanelMaterial->SetMap(GFXMaterial::kEffectMap0, GFXMapKind::kTexture, texture);
        pPanel = New();
        pPanel->SetFlags(Object::kFlagVisible, true);
        ASSERT_TRUE(pScene->AddObject(pPanel));

        ScriptHandleTable::SetCurrent(&oHandles);
        pState = luaL_newstate();
        luaL_openlibs(pState);
        Testing::BindPublicFunctions(pState, AIScriptAPI_Shape::GetInstance());
        Testing::BindPublicFunctions(pState, AIScriptAPI_Mesh::GetInstance());
        ASSERT_EQ(luaL_dostring(pState, kPanelScript), 0) << lua_tostring(pState, -1);
        ASSERT_EQ(luaL_dostring(pState, kCurveScript), 0) << lua_tostring(pState, -1);
        ASSERT_EQ(luaL_dostring(pState, kMapsScript), 0) << lua_tostring(pState, -1);
    }

    void TearDown() override
    {
        if (pState)
            lua_close(pState);
        oHandles.Clear();
        ScriptHandleTable::SetCurrent(nullptr);
        if (pPanelMaterial)
            pPanelMaterial->Release();
        if (pPaint)
            pPaint->Release();
        RendererTestBase::TearDown();
    }

    // The answer of the script's function.
    bool Call(const char* function)
    {
        lua_getglobal(pState, function);
        lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(oHandles.AddHandle(ScriptHandleTable::kKindObject, pPanel))));
        EXPECT_EQ(lua_pcall(pState, 1, 1, 0), 0) << lua_tostring(pState, -1);
        const bool built = lua_toboolean(pState, -1);
        lua_settop(pState, 0);
        return built;
    }

    // Where the fixture's camera puts a point of the plane z = 0 on the target, -1 to 1.
    void Project(float x, float y, float (&position)[3]) const
    {
        const ObjectCameraAttributes* camera = pCamera->GetCameraAttributes();
        Matrix44 projection;
        projection.CreatePerspectiveProjection(camera->GetFieldOfView(), camera->GetFieldOfView(), camera->GetNearDistance(), camera->GetFarDistance(), false);
        const float eye[4] = {x, y, -10.0f, 1.0f};
        float clip[4] = {};
        for (uint32 row = 0; row < 4; ++row)
            for (uint32 column = 0; column < 4; ++column)
                clip[row] += projection.m[column * 4 + row] * eye[column];
        for (uint32 axis = 0; axis < 3; ++axis)
            position[axis] = clip[axis] / clip[3];
        position[2] = 0.0f;
    }

    // The square in the doubled override colour (127, 63, 127 twice), its map coordinates taken to the
    // middle half, read back top row first as the target is.
    std::vector<uint8> Reference() { return Reference(kTexels, 2, 0.0f); }

    // The same with the map `texels` (`side` texels square) and the middle half turned by `angle` about
    // the map's middle, as a texture matrix takes it: offset, the centre taken off, the turn, the scale,
    // the centre put back.
    std::vector<uint8> Reference(const std::vector<uint8>& texels, uint32 side, float angle)
    {
        std::vector<Testing::ReferenceVertex> corners;
        for (uint32 k : {0u, 1u, 3u, 0u, 3u, 2u})
        {
            Testing::ReferenceVertex vertex{};
            const float u = float(k & 1), v = float(k >> 1);
            Project(2.0f * u - 1.0f, 2.0f * v - 1.0f, vertex.aPosition);
            const uint8 tint[4] = {254, 126, 254, 255};
            std::copy(tint, tint + 4, vertex.aColor);
            // Unturned, the offset comes after the scale.
            const float x = u + 0.25f - 0.5f, y = v + 0.25f - 0.5f, c = std::cos(angle), s = std::sin(angle);
            vertex.aTexCoord[0] = angle == 0.0f ? 0.25f + 0.5f * u : 0.5f * (c * x - s * y) + 0.5f;
            vertex.aTexCoord[1] = angle == 0.0f ? 0.25f + 0.5f * v : 0.5f * (s * x + c * y) + 0.5f;
            corners.push_back(vertex);
        }
        Testing::ReferenceTexture texture;
        texture.iWidth = texture.iHeight = side;
        texture.aTexels = texels;
        const std::vector<uint8> drawn = Testing::DrawReference(kSize, GL_TRIANGLES, {corners}, false, texture, GetParam());
        std::vector<uint8> picture(drawn.size());
        for (uint32 y = 0; y < kSize; ++y)
            std::copy(&drawn[(kSize - 1 - y) * kSize * 4], &drawn[(kSize - y) * kSize * 4], &picture[y * kSize * 4]);
        return picture;
    }

    GFXMaterial* pPanelMaterial = nullptr;
    GFXPixelMap* pPaint = nullptr;
    Object* pPanel = nullptr;
    ScriptHandleTable oHandles;
    lua_State* pState = nullptr;
};

TEST_P(ShapeMeshScriptLiveTest, AMeshTheScriptBuildsIsDrawnWithItsOverrideAndTransform)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    ASSERT_TRUE(Call("build"));
    ASSERT_TRUE(DrawFrame());
    const std::vector<uint8> frame = ReadTarget();
    ExpectSamePicture(frame, Reference(), 0, "panel");
}

// The line lies on the plane through the middle rows of the target; it reaches about 0.4 of the way to
// each side, and nothing else is drawn.
TEST_P(ShapeMeshScriptLiveTest, ACurveTheScriptAddsIsDrawnAcrossTheView)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    const auto brightest = [&](const std::vector<uint8>& frame, uint32 x) {
        uint32 most = 0;
        for (uint32 y = kSize / 2 - 2; y <= kSize / 2 + 1; ++y)
            most = std::max<uint32>(most, frame[(y * kSize + x) * 4]);
        return most;
    };
    ASSERT_TRUE(DrawFrame());
    EXPECT_EQ(brightest(ReadTarget(), kSize / 2), 0u);
    ASSERT_TRUE(Call("line"));
    ASSERT_TRUE(DrawFrame());
    const std::vector<uint8> frame = ReadTarget();
    float end[3] = {};
    Project(0.8f, 0.0f, end);
    const uint32 reach = uint32((end[0] + 1.0f) * 0.5f * kSize);
    for (uint32 x = kSize - reach + 1; x + 1 < reach; ++x)
        EXPECT_GE(brightest(frame, x), 250u) << "column " << x;
    for (uint32 x : {0u, uint32(kSize - 1)})
        EXPECT_EQ(brightest(frame, x), 0u) << "column " << x;
    uint32 lit = 0;
    for (uint32 i = 0; i < kSize * kSize; ++i)
        lit += frame[i * 4] > 0;
    EXPECT_LE(lit, 2 * (2 * reach - kSize + 2)) << "only the line is drawn";
}

// A pixel map the script puts in place of the panel's map shows, turned as the script asks; a movie
// put there afterwards shows its frames once it plays.
TEST_P(ShapeMeshScriptLiveTest, PixelMapAndMovieOverridesShowOnThePanelWithTheirTurn)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    // An 8 x 8 map in four quarters, bottom row first: red, green below, blue, white above.
    pPaint = static_cast<GFXPixelMap*>(pKernel->GetResourceFactory()->CreateResource(GFXPixelMap::kResourceType, "Game/Paint", "", true));
    ASSERT_NE(pPaint, nullptr);
    ASSERT_TRUE(pPaint->Resize(8, 8));
    ASSERT_TRUE(pPaint->Lock());
    std::vector<uint8> texels;
    for (uint32 y = 0; y < 8; ++y)
        for (uint32 x = 0; x < 8; ++x)
        {
            const uint8* quarter = &kTexels[((y / 4) * 2 + x / 4) * 4];
            pPaint->SetPixel(x, y, uint32(quarter[0]) << 24 | uint32(quarter[1]) << 16 | uint32(quarter[2]) << 8 | quarter[3]);
            texels.insert(texels.end(), quarter, quarter + 4);
        }
    pPaint->Unlock(true);
    ASSERT_TRUE(Call("build"));
    ASSERT_TRUE(Call("paint"));
    ASSERT_TRUE(DrawFrame());
    ExpectSamePicture(ReadTarget(), Reference(texels, 8, 1.5707963f), 0, "pixel map");

    // One colour in every frame, 16 x 16 so that the frame fills its texture.
    Tools::MovieSpec spec;
    spec.iWidth = spec.iHeight = 16;
    spec.iFrameCount = 2;
    Quorin::Testing::TempFolder files;
    files.Write(std::string("Resources/") + ResourceFactory::GetTypeFolder(MOVMovie::kResourceType) + "Clip.ogg",
                Tools::EncodeOggTheora(spec, Tools::PaintSolidColours({0xE01010, 0xE01010})));
    pKernel->SetRootPath(String((files.Path() + "/").c_str()));
    ASSERT_TRUE(Call("film"));
    const auto* movie = static_cast<const MOVMovie*>(pPanel->GetShapeAttributes()->GetMeshInstance()->FindOverriddenParams(0)->apMaps[0]);
    ASSERT_NE(movie, nullptr);
    // The first draw opens the movie; the player converts a frame for a later one.
    ASSERT_TRUE(DrawFrame());
    ASSERT_TRUE(Quorin::Testing::WaitUntil([&] { return movie->IsFrameReady(); }));
    ASSERT_TRUE(DrawFrame());
    const std::vector<uint8> frame = ReadTarget();
    // The codec may move a flat colour by a few steps, the tint by one more.
    const uint8 tint[3] = {254, 126, 254}, colour[3] = {0xE0, 0x10, 0x10};
    for (uint32 at : {kSize / 2 * kSize + kSize / 2, (kSize / 2 - 4) * kSize + kSize / 2 + 4})
        for (uint32 c = 0; c < 3; ++c)
            EXPECT_NEAR(frame[at * 4 + c], colour[c] * tint[c] / 255, 10) << at << " channel " << c;
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, ShapeMeshScriptLiveTest, ::testing::Values(true, false), Testing::BackEndName);
}
}
