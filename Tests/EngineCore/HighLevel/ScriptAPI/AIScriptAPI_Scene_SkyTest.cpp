/*
 * Runs the script functions for a scene's background, sky box, ambient light and fog through Lua
 * and through the native call, and expects the same outcome from both. The helpers turn one set of
 * arguments into a Lua expression and a native argument list, and RunFace runs the one its flag
 * selects. Results are read back through the script getters or straight from the scene object.
 * Tests that loop over both faces use one scene for both passes, so whatever the first pass leaves
 * is where the second starts.
 */
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ScenePackageTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;
using Env = SceneEnvironment;

// The background, sky box, ambient and fog rows of the scene package, on both faces.
class AIScriptAPI_Scene_SkyTest : public ScenePackageTest
{
protected:
    // A setter with a scene handle and one name, through one face.
    void SetName(bool native, const char* setter, const char* name, Scene* scene = nullptr)
    {
        // The name goes between single quotes without escaping, so it must not hold a quote or a
        // backslash. A null scene means pScene on both faces, because only pOther selects hOther.
        // In Lua, "f ( ) or 0" gives 0 when the call returns nothing.
        const std::string lua = std::string("scene.") + setter + " ( " + (scene == pOther ? "hOther" : "hScene") + ", '" + name + "' ) or 0";
        RunFace(native, lua.c_str(), setter, {S(scene ? scene : pScene), Text(name)});
    }
    void SetFace(bool native, float face, const char* name)
    {
        // std::to_string writes six decimals, so 1.9 reaches Lua as 1.900000 and keeps the
        // fraction that the truncation checks depend on.
        const std::string lua = "scene.setSkyBoxFaceMap ( hScene, " + std::to_string(face) + ", '" + name + "' ) or 0";
        RunFace(native, lua.c_str(), "setSkyBoxFaceMap", {S(pScene), Number(face), Text(name)});
    }
    // An empty slot reads as "none", so whole sets of faces can be compared as strings. A resource
    // really named "none" could not be told from an empty slot.
    static std::string NameOf(const Resource* resource) { return resource ? resource->GetName().GetBuffer() : "none"; }
    std::vector<std::string> Faces() const
    {
        // The order is that of the face index of setSkyBoxFaceMap, so element n is the face that
        // SetFace with n changes.
        return {NameOf(pScene->GetSkyBoxFrontMap()), NameOf(pScene->GetSkyBoxRightMap()), NameOf(pScene->GetSkyBoxBackMap()),
                NameOf(pScene->GetSkyBoxLeftMap()),  NameOf(pScene->GetSkyBoxTopMap()),   NameOf(pScene->GetSkyBoxBottomMap())};
    }
};

// A bad handle gives black rather than a new scene's colours, while opacity and the height fog
// density factor give 1 in both cases. A getter that fell back on the new scene's values would
// therefore fail on the colours alone.
TEST_F(AIScriptAPI_Scene_SkyTest, GettersGiveANewScenesValuesAndTheirOwnDefaultsForABadHandle)
{
    // Each row holds the Lua expression, the native name with its arguments, and the results
    // expected of both. Colour channels are bytes divided by 255: 48 reads as 0.188, 127 as 0.498
    // and 128 as 0.502, so the ambient default lies one step above the 0.498 of the sky box,
    // shadow and fog colours.
    ExpectBothFaces({{"scene.getBackgroundColor ( hScene )", "getBackgroundColor", {S(pScene)}, {"0.188", "0.188", "0.188"}},
                     {"scene.getBackgroundOpacity ( hScene )", "getBackgroundOpacity", {S(pScene)}, {"1"}},
                     {"scene.getSkyBoxColor ( hScene )", "getSkyBoxColor", {S(pScene)}, {"0.498", "0.498", "0.498"}},
                     {"scene.getAmbientColor ( hScene )", "getAmbientColor", {S(pScene)}, {"0.502", "0.502", "0.502"}},
                     {"scene.getShadowAmbientColor ( hScene )", "getShadowAmbientColor", {S(pScene)}, {"0.498", "0.498", "0.498"}},
                     {"scene.getFogColor ( hScene )", "getFogColor", {S(pScene)}, {"0.498", "0.498", "0.498"}},
                     {"scene.getFogDensity ( hScene )", "getFogDensity", {S(pScene)}, {"0"}},
                     {"scene.getDistanceFogStart ( hScene )", "getDistanceFogStart", {S(pScene)}, {"0"}},
                     {"scene.getHeightFogLevel ( hScene )", "getHeightFogLevel", {S(pScene)}, {"0"}},
                     {"scene.getHeightFogDensityFactor ( hScene )", "getHeightFogDensityFactor", {S(pScene)}, {"1"}}});
    // An object's handle, and a number, designate no scene.
    ExpectAbsentScene({{"getBackgroundColor", {"0", "0", "0"}},
                       {"getBackgroundOpacity", {"1"}},
                       {"getSkyBoxColor", {"0", "0", "0"}},
                       {"getAmbientColor", {"0", "0", "0"}},
                       {"getShadowAmbientColor", {"0", "0", "0"}},
                       {"getFogColor", {"0", "0", "0"}},
                       {"getFogDensity", {"0"}},
                       {"getDistanceFogStart", {"0"}},
                       {"getHeightFogLevel", {"0"}},
                       {"getHeightFogDensityFactor", {"0"}}});
}

TEST_F(AIScriptAPI_Scene_SkyTest, ColoursAreStoredByTheColourRuleAndFogValuesAsGiven)
{
    // A channel is multiplied by 255 and truncated: 0.5 gives 127.5, stored as 127 and read as
    // 0.498. If bit 15 of the integer is set, 0 is stored, which catches small negatives such as
    // -1 (-255). Otherwise a value above 255 becomes 255, as 2 (510) does, and the low byte is
    // kept for the rest. Opacity follows the same rule, so 200 gives 0 there too. Fog distances
    // and densities are plain floats with no clamping, negative ones included.
    ExpectSetThenGet({
        {"setAmbientColor", "getAmbientColor", {2, -1, 0.5f}, {"1", "0", "0.498"}},
        // 200 x 255 has bit 15 set: 0, not 255. 300 x 255 has not: 255.
        {"setSkyBoxColor", "getSkyBoxColor", {200, 0.25f, 1}, {"0", "0.247", "1"}},
        {"setShadowAmbientColor", "getShadowAmbientColor", {300, 0.999f, 0.004f}, {"1", "0.996", "0.004"}},
        // -51000 keeps bit 15 clear: its low byte (200) is stored.
        {"setFogColor", "getFogColor", {-200, -0.2f, 1}, {"0.784", "0", "1"}},
        {"setBackgroundColor", "getBackgroundColor", {0.5f, 1, 0}, {"0.498", "1", "0"}},
        {"setBackgroundOpacity", "getBackgroundOpacity", {200}, {"0"}},
        {"setBackgroundOpacity", "getBackgroundOpacity", {-3}, {"0"}},
        {"setBackgroundOpacity", "getBackgroundOpacity", {0.25f}, {"0.247"}},
        {"setFogDensity", "getFogDensity", {-2}, {"-2"}},
        {"setFogDensity", "getFogDensity", {1000}, {"1000"}},
        {"setDistanceFogStart", "getDistanceFogStart", {-5.5f}, {"-5.5"}},
        {"setHeightFogLevel", "getHeightFogLevel", {3.25f}, {"3.25"}},
        {"setHeightFogDensityFactor", "getHeightFogDensityFactor", {-0.5f}, {"-0.5"}},
    });
    // Every colour but the background's keeps an opacity byte of 255.
    for (Env::ColorValue value : {Env::kSkyBoxColor, Env::kAmbientColor, Env::kShadowAmbientColor, Env::kFogColor})
        EXPECT_EQ(pScene->GetColor(value) & 0xFF, 0xFFu) << int(value);
}

// Background colour and opacity share one 32-bit value, with red in the top byte and opacity in
// the lowest. Each setter must replace its own bytes and leave the others alone.
TEST_F(AIScriptAPI_Scene_SkyTest, BackgroundColourAndOpacityKeepEachOthersBytes)
{
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native" : "Lua");
        // All four bytes start out different from what the setters write, and the second pass
        // starts from the same value as the first.
        pScene->SetBackgroundColor(0x11223344);
        RunFace(native, "scene.setBackgroundOpacity ( hScene, 0.5 ) or 0", "setBackgroundOpacity", {S(pScene), Number(0.5f)});
        RunFace(native, "scene.setBackgroundColor ( hScene, 1, 0, 0 ) or 0", "setBackgroundColor", {S(pScene), Number(1), Number(0), Number(0)});
        // Opacity 0.5 is stored as 0x7F and colour (1, 0, 0) as FF 00 00. The opacity was set
        // first, so its byte must survive the colour setter.
        EXPECT_EQ(pScene->GetBackgroundColor(), 0xFF00007Fu);
        EXPECT_EQ(RunFace(native, "scene.getBackgroundOpacity ( hScene )", "getBackgroundOpacity", {S(pScene)}), Lines{"0.498"});
        // Setters on a bad handle change nothing.
        RunFace(native, "scene.setBackgroundColor ( hPlain, 0, 1, 0 ) or 0", "setBackgroundColor", {H(pPlain), Number(0), Number(1), Number(0)});
        // nil is an absent handle on both faces; the native form of it is a default AIVariable.
        RunFace(native, "scene.setBackgroundOpacity ( nil, 1 ) or 0", "setBackgroundOpacity", {QelX::AIVariable(), Number(1)});
        EXPECT_EQ(pScene->GetBackgroundColor(), 0xFF00007Fu);
    }
}

TEST_F(AIScriptAPI_Scene_SkyTest, BackgroundTextureTakesOneReferenceAndKeepsItWhenANameDoesNotLoad)
{
    LogRecorder log;
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native" : "Lua");
        SetName(native, "setBackgroundTexture", "Dawn");
        // This is a bare pointer that relies on the scene's reference. Once the name is cleared
        // below, it is not used again in this pass.
        Resource* dawn = pScene->GetBackgroundTexture();
        ASSERT_NE(dawn, nullptr);
        EXPECT_EQ(dawn->GetType(), GFXTexture::kResourceType);
        EXPECT_EQ(NameOf(dawn), "Dawn");
        // The count is taken after the first set and only compared with itself, so references held
        // elsewhere do not matter. Setting the same texture again must take no further reference
        // without giving back the old one.
        const uint32 held = dawn->GetReferenceCount();
        SetName(native, "setBackgroundTexture", "Dawn");
        EXPECT_EQ(dawn->GetReferenceCount(), held);
        // A name the texture cannot be read from, and a bad handle: the texture stays.
        SetName(native, "setBackgroundTexture", "../Dusk");
        RunFace(native, "scene.setBackgroundTexture ( hPlain, 'Noon' ) or 0", "setBackgroundTexture", {H(pPlain), Text("Noon")});
        EXPECT_EQ(pScene->GetBackgroundTexture(), dawn);
        // Another scene holds its own.
        SetName(native, "setBackgroundTexture", "Noon", pOther);
        EXPECT_EQ(NameOf(pOther->GetBackgroundTexture()), "Noon");
        EXPECT_EQ(pScene->GetBackgroundTexture(), dawn);
        SetName(native, "setBackgroundTexture", "");
        EXPECT_EQ(pScene->GetBackgroundTexture(), nullptr);
        // The stored name must be emptied along with the pointer, or the scene would still name a
        // texture it no longer holds.
        EXPECT_EQ(pScene->GetResourceName(Env::kBackgroundTexture), String());
    }
    // nil, and a native value that is neither a string nor a number, clear it too; a native number is
    // a name.
    RunNative("setBackgroundTexture", {S(pScene), Number(12.5f)});
    // The number is turned into text before the lookup, so 12.5 asks for a texture named "12.5".
    EXPECT_EQ(NameOf(pScene->GetBackgroundTexture()), "12.5");
    RunNative("setBackgroundTexture", {S(pScene), Boolean(true)});
    EXPECT_EQ(pScene->GetBackgroundTexture(), nullptr);
    // Lua numbers act as names too. Setting one first also gives the nil call below something to
    // clear.
    RunLua("scene.setBackgroundTexture ( hScene, 7 ) or 0");
    EXPECT_EQ(NameOf(pScene->GetBackgroundTexture()), "7");
    RunLua("scene.setBackgroundTexture ( hScene, nil ) or 0");
    EXPECT_EQ(pScene->GetBackgroundTexture(), nullptr);
}

TEST_F(AIScriptAPI_Scene_SkyTest, BackgroundPixelMapKeepsWhatItHoldsUntilClearedByAnEmptyName)
{
    LogRecorder log;
    // A texture takes the place of a pixel map, as the setter is only expected to keep or drop the
    // pointer. The test keeps its own reference until the Release at the end, so the object
    // outlives the scene's clearing in the first pass and can be set again in the second.
    Resource* held = pKernel->GetResourceFactory()->GetResource(GFXTexture::kResourceType, "Stand-in", String(), false);
    ASSERT_NE(held, nullptr);
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native" : "Lua");
        pScene->SetBackgroundPixelMap(held);
        // Pixel maps cannot be loaded yet: the name gives none and the setting stays.
        SetName(native, "setBackgroundPixelMap", "Glow");
        EXPECT_EQ(pScene->GetBackgroundPixelMap(), held);
        SetName(native, "setBackgroundPixelMap", "");
        EXPECT_EQ(pScene->GetBackgroundPixelMap(), nullptr);
    }
    held->Release();
}

TEST_F(AIScriptAPI_Scene_SkyTest, BackgroundTextureCoordinatesAndModesAreStoredAsGiven)
{
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native" : "Lua");
        RunFace(native, "scene.setBackgroundTextureUVOffset ( hScene, -0.5, 2 ) or 0", "setBackgroundTextureUVOffset",
                {S(pScene), Number(-0.5f), Number(2)});
        RunFace(native, "scene.setBackgroundTextureUVScale ( hScene, 0, -3 ) or 0", "setBackgroundTextureUVScale", {S(pScene), Number(0), Number(-3)});
        // Modes are truncated and cut to their low 8 bits: 0.9 becomes 0, 257 (256 + 1) becomes 1,
        // and -1 in the filtering call below becomes 255. There is no check that the result is a
        // known mode.
        RunFace(native, "scene.setBackgroundTextureAddressingMode ( hScene, 0.9, 257 ) or 0", "setBackgroundTextureAddressingMode",
                {S(pScene), Number(0.9f), Number(257)});
        RunFace(native, "scene.setBackgroundTextureFilteringMode ( hScene, -1 ) or 0", "setBackgroundTextureFilteringMode", {S(pScene), Number(-1)});
        EXPECT_EQ(pScene->GetBackgroundTextureUVOffset(), Vector2(-0.5f, 2.0f));
        EXPECT_EQ(pScene->GetBackgroundTextureUVScale(), Vector2(0.0f, -3.0f));
        EXPECT_EQ(pScene->GetBackgroundTextureAddressingModeU(), 0);
        EXPECT_EQ(pScene->GetBackgroundTextureAddressingModeV(), 1);
        EXPECT_EQ(pScene->GetBackgroundTextureFilteringMode(), 255);
        RunFace(native, "scene.setBackgroundTextureFilteringMode ( hScene, 2.7 ) or 0", "setBackgroundTextureFilteringMode", {S(pScene), Number(2.7f)});
        EXPECT_EQ(pScene->GetBackgroundTextureFilteringMode(), 2);
        // A bad handle changes nothing.
        RunFace(native, "scene.setBackgroundTextureUVScale ( hPlain, 5, 5 ) or 0", "setBackgroundTextureUVScale", {H(pPlain), Number(5), Number(5)});
        EXPECT_EQ(pScene->GetBackgroundTextureUVScale(), Vector2(0.0f, -3.0f));
        // The mode ends at 1, neither 255 nor 2, so the next pass cannot meet its expectations
        // with a value left over from this one.
        pScene->SetBackgroundTextureFilteringMode(1);
    }
}

TEST_F(AIScriptAPI_Scene_SkyTest, SkyBoxFacesAreSetByTruncatedIndexAndClearedByANameThatDoesNotLoad)
{
    LogRecorder log;
    const std::vector<std::string> none(6, "none");
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native" : "Lua");
        SetFace(native, 4, "Top");
        // Only element 4 may change. The second pass needs all faces empty here, which the
        // clearing at the end of the loop provides.
        EXPECT_EQ(Faces(), (std::vector<std::string>{"none", "none", "none", "none", "Top", "none"}));
        // Faces are 0 front, 1 right, 2 back, 3 left, 4 top, 5 bottom; -0.5 is truncated to 0.
        SetFace(native, 1.9f, "East");
        SetFace(native, 2, "South");
        SetFace(native, 3, "West");
        SetFace(native, 5, "Ground");
        SetFace(native, -0.5f, "North");
        EXPECT_EQ(Faces(), (std::vector<std::string>{"North", "East", "South", "West", "Top", "Ground"}));
        // A face outside 0 to 5 changes none.
        SetFace(native, 6, "Top");
        // Truncation comes before the range check: -0.5 became face 0 above, but -1 stays -1 and
        // is refused.
        SetFace(native, -1, "Top");
        EXPECT_EQ(Faces(), (std::vector<std::string>{"North", "East", "South", "West", "Top", "Ground"}));
        // Unlike the background, a name that does not load clears its face; so does an empty one.
        SetFace(native, 1, "../Up");
        SetFace(native, 5, "");
        EXPECT_EQ(Faces(), (std::vector<std::string>{"North", "none", "South", "West", "Top", "none"}));
        // The same texture on two faces holds two references.
        Resource* top = pScene->GetSkyBoxTopMap();
        // The count is read while only the top face uses the texture, so putting it on the front
        // face, in place of "North", must add exactly one.
        const uint32 held = top->GetReferenceCount();
        SetFace(native, 0, "Top");
        EXPECT_EQ(top->GetReferenceCount(), held + 1);
        // Faces 1 and 5 were emptied above, so these four are all that is left to clear.
        for (float face : {0.0f, 2.0f, 3.0f, 4.0f})
            SetFace(native, face, "");
        EXPECT_EQ(Faces(), none);
    }
    // The faces are empty at this point, so a call that wrongly accepted an object's handle or nil
    // would show up as a "Top" entry.
    RunNative("setSkyBoxFaceMap", {H(pPlain), Number(0), Text("Top")});
    RunLua("scene.setSkyBoxFaceMap ( nil, 0, 'Top' ) or 0");
    EXPECT_EQ(Faces(), none);
}
}
}
