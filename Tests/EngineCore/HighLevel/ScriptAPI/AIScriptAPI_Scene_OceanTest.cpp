/*
 * Tests the ocean functions of the scene script API by pairing a Lua expression with a function
 * name and argument list for the same call, so that both faces are held to one set of expected
 * results. Results come back as lists of strings, and where a getter would hide the stored state
 * the tests read the SceneOceanManager behind the scene directly. Settings belong to the scene and
 * can be set before an ocean exists, while the surface, the reflector and the surface colour need
 * createOcean first. Tests that loop over both faces in one scene must therefore undo their
 * changes before the second pass.
 */
#include "Tests/Support/OceanTestSupport.h"
#include "Tests/Support/ScenePackageTestSupport.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectReflectorAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;

// The ocean rows of the scene package, on both faces.
class AIScriptAPI_Scene_OceanTest : public ScenePackageTest
{
protected:
    SceneOceanManager& Ocean() { return pScene->GetOceanManager(); }

    // Passes the size in two forms, as text for Lua, where std::to_string turns 8 into "8.000000",
    // and as a float in the argument list. The result is not checked here, so callers confirm the
    // ocean or its reflector before going on.
    void CreateOcean(bool native, float gridSize)
    {
        const std::string lua = "scene.createOcean ( hScene, " + std::to_string(gridSize) + ", 1, 4 )";
        RunFace(native, lua.c_str(), "createOcean", Numbers(S(pScene), {gridSize, 1.0f, 4.0f}));
    }

    void Step() { Testing::StepOceanInPlace(Ocean()); }

    void PlaceCamera(const Vector3& at)
    {
        Object* camera = New(Object::kTypeCamera, 9);
        // A failed ASSERT leaves only this helper, not the test that called it, so the camera
        // would then be neither placed nor active and the test would still run on.
        ASSERT_TRUE(pScene->AddObjectInternal(camera, false));
        Place(camera, at);
        pScene->SetActiveCamera(camera);
    }
};

TEST_F(AIScriptAPI_Scene_OceanTest, ANewScenesSettingsAndTheDefaultsOfABadHandle)
{
    // Each row holds the Lua expression, the function name, its arguments and the expected results
    // as text. The fog colour shows that channels are kept as bytes: 0.251, 0.314 and 0.376 are
    // 64, 80 and 96 divided by 255, to three digits.
    ExpectBothFaces({{"scene.getOceanWavesAmplitude ( hScene )", "getOceanWavesAmplitude", {S(pScene)}, {"2"}},
                     {"scene.getOceanWavesMeanHeight ( hScene )", "getOceanWavesMeanHeight", {S(pScene)}, {"0"}},
                     {"scene.getOceanWavesFrequency ( hScene )", "getOceanWavesFrequency", {S(pScene)}, {"0.2"}},
                     {"scene.getOceanUnderwaterFogDensity ( hScene )", "getOceanUnderwaterFogDensity", {S(pScene)}, {"0.05"}},
                     {"scene.getOceanUnderwaterFogColor ( hScene )", "getOceanUnderwaterFogColor", {S(pScene)}, {"0.251", "0.314", "0.376"}},
                     // Without an ocean the surface colour, its factor and its distance read as nothing.
                     {"scene.getOceanSurfaceColor ( hScene )", "getOceanSurfaceColor", {S(pScene)}, {"0", "0", "0"}},
                     {"scene.getOceanSurfaceColorFactor ( hScene )", "getOceanSurfaceColorFactor", {S(pScene)}, {"0"}},
                     {"scene.getOceanSurfaceColorMaxDistance ( hScene )", "getOceanSurfaceColorMaxDistance", {S(pScene)}, {"0"}},
                     {"scene.getOceanHeight ( hScene, 1, 2 )", "getOceanHeight", Numbers(S(pScene), {1, 2}), {"0"}},
                     {"scene.getOceanNormal ( hScene, 1, 2 )", "getOceanNormal", Numbers(S(pScene), {1, 2}), {"0", "1", "0"}},
                     {"scene.getOceanFoamMapTiling ( hScene )", "getOceanFoamMapTiling", {S(pScene)}, {"0.25"}},
                     {"scene.getOceanNormalMapTiling ( hScene )", "getOceanNormalMapTiling", {S(pScene)}, {"0.05"}},
                     {"scene.getOceanReflectionNoiseScale ( hScene )", "getOceanReflectionNoiseScale", {S(pScene)}, {"0.1"}},
                     {"scene.getOceanRefractionNoiseScale ( hScene )", "getOceanRefractionNoiseScale", {S(pScene)}, {"0.1"}},
                     {"scene.getOceanFresnelPower ( hScene )", "getOceanFresnelPower", {S(pScene)}, {"8"}},
                     {"scene.getOceanFresnelBias ( hScene )", "getOceanFresnelBias", {S(pScene)}, {"0.1"}},
                     {"scene.getOceanReflectorBias ( hScene )", "getOceanReflectorBias", {S(pScene)}, {"0"}},
                     {"scene.getOceanDepthAttenuationFactor ( hScene )", "getOceanDepthAttenuationFactor", {S(pScene)}, {"0"}},
                     {"scene.getOceanReflectedObjectsMaxSurfaceDistance ( hScene )", "getOceanReflectedObjectsMaxSurfaceDistance", {S(pScene)}, {"9999"}},
                     {"scene.getOceanFoamMapScrollingSpeed ( hScene )", "getOceanFoamMapScrollingSpeed", {S(pScene)}, {"0", "0"}},
                     {"scene.getOceanNormalMapScrollingSpeed ( hScene )", "getOceanNormalMapScrollingSpeed", {S(pScene)}, {"0", "0"}},
                     {"scene.getOceanUseFramebufferAsRefractionMap ( hScene )", "getOceanUseFramebufferAsRefractionMap", {S(pScene)}, {"false"}}});
    // Defaults for a missing scene differ from a new scene's settings: the amplitude is 0 and not
    // 2, and the fog colour is black. The reflected objects' distance is the exception, 9999 in
    // both cases.
    ExpectAbsentScene({{"getOceanWavesAmplitude", {"0"}},
                       {"getOceanWavesMeanHeight", {"0"}},
                       {"getOceanUnderwaterFogColor", {"0", "0", "0"}},
                       {"getOceanSurfaceColorFactor", {"0"}},
                       {"getOceanFresnelPower", {"0"}},
                       {"getOceanReflectedObjectsMaxSurfaceDistance", {"9999"}},
                       {"getOceanFoamMapScrollingSpeed", {"0", "0"}},
                       {"getOceanUseFramebufferAsRefractionMap", {"false"}}});
    // The normal falls back to straight up, not to a zero vector, so a script that uses it without
    // checking still gets a unit direction.
    EXPECT_EQ(RunLua("scene.getOceanNormal ( hPlain, 0, 0 )"), (std::vector<std::string>{"0", "1", "0"}));
    EXPECT_EQ(RunLua("scene.createOcean ( hPlain, 8, 1, 4 )"), (std::vector<std::string>{"false"}));
}

TEST_F(AIScriptAPI_Scene_OceanTest, SettersStoreWithOrWithoutAnOcean)
{
    // Rows run against a scene without an ocean. Colour channels are scaled by 255 and cut to a
    // whole number, so 0.5 becomes 127 and reads back as 0.498, while 2 becomes 510 and is held at
    // 255. The depth attenuation factor is clamped to 0 through 32, hence 50 gives 32 and -3 gives
    // 0. Fog density and foam tiling take negative values unchanged.
    ExpectSetThenGet({{"setOceanWavesAmplitude", "getOceanWavesAmplitude", {0.5f}, {"0.5"}},
                      {"setOceanWavesMeanHeight", "getOceanWavesMeanHeight", {-3}, {"-3"}},
                      {"setOceanWavesFrequency", "getOceanWavesFrequency", {1.5f}, {"1.5"}},
                      {"setOceanUnderwaterFogDensity", "getOceanUnderwaterFogDensity", {-1}, {"-1"}},
                      // 200 x 255 has bit 15 set: 0, not 255.
                      {"setOceanUnderwaterFogColor", "getOceanUnderwaterFogColor", {200, 0.5f, 2}, {"0", "0.498", "1"}},
                      {"setOceanFoamMapTiling", "getOceanFoamMapTiling", {-2}, {"-2"}},
                      {"setOceanNormalMapTiling", "getOceanNormalMapTiling", {3}, {"3"}},
                      {"setOceanReflectionNoiseScale", "getOceanReflectionNoiseScale", {0.25f}, {"0.25"}},
                      {"setOceanRefractionNoiseScale", "getOceanRefractionNoiseScale", {0.75f}, {"0.75"}},
                      {"setOceanFresnelPower", "getOceanFresnelPower", {2}, {"2"}},
                      {"setOceanFresnelBias", "getOceanFresnelBias", {0.3f}, {"0.3"}},
                      {"setOceanReflectorBias", "getOceanReflectorBias", {-0.5f}, {"-0.5"}},
                      {"setOceanDepthAttenuationFactor", "getOceanDepthAttenuationFactor", {50}, {"32"}},
                      {"setOceanDepthAttenuationFactor", "getOceanDepthAttenuationFactor", {-3}, {"0"}},
                      {"setOceanDepthAttenuationFactor", "getOceanDepthAttenuationFactor", {7}, {"7"}},
                      {"setOceanReflectedObjectsMaxSurfaceDistance", "getOceanReflectedObjectsMaxSurfaceDistance", {12}, {"12"}},
                      {"setOceanFoamMapScrollingSpeed", "getOceanFoamMapScrollingSpeed", {1, -2}, {"1", "-2"}},
                      {"setOceanNormalMapScrollingSpeed", "getOceanNormalMapScrollingSpeed", {0.5f, 4}, {"0.5", "4"}},
                      // The surface colour and its distance need an ocean.
                      {"setOceanSurfaceColor", "getOceanSurfaceColor", {0, 0, 0}, {"0", "0", "0"}},
                      {"setOceanSurfaceColorMaxDistance", "getOceanSurfaceColorMaxDistance", {5}, {"0"}}});
    // Without an ocean these getters answer 0 whatever is stored, so only the settings themselves
    // can show that the two refused setters left the old values in place.
    EXPECT_EQ(Ocean().GetSettings().iSurfaceColor, 0xFFFFFF7Fu);
    EXPECT_EQ(Ocean().GetSettings().fSurfaceColorMaxDistance, 1000.0f);
    // Setting the flag twice changes nothing the second time.
    for (bool native : {false, true})
    {
        RunFace(native, "scene.setOceanUseFramebufferAsRefractionMap ( hScene, true )", "setOceanUseFramebufferAsRefractionMap", {S(pScene), Boolean(true)});
        RunFace(native, "scene.setOceanUseFramebufferAsRefractionMap ( hScene, true )", "setOceanUseFramebufferAsRefractionMap", {S(pScene), Boolean(true)});
        // Compares the whole flag word and not just one bit, so a setter that toggled, added or
        // disturbed another flag would fail here.
        EXPECT_EQ(Ocean().GetSettings().iFlags, SceneOceanManager::kFlagFramebufferRefraction);
        RunFace(native, "scene.setOceanUseFramebufferAsRefractionMap ( hScene, false )", "setOceanUseFramebufferAsRefractionMap", {S(pScene), Boolean(false)});
        EXPECT_EQ(Ocean().GetSettings().iFlags, 0);
    }
}

// Colour and factor share one 32-bit value: red, green and blue in the upper three bytes and the
// factor in the lowest. Setting either must leave the other's bytes alone.
TEST_F(AIScriptAPI_Scene_OceanTest, TheSurfaceColourIsTheOceansAndKeepsItsFactorByte)
{
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native);
        CreateOcean(native, 8);
        ASSERT_TRUE(Ocean().Exists());
        EXPECT_EQ(RunFace(native, "scene.getOceanSurfaceColor ( hScene )", "getOceanSurfaceColor", {S(pScene)}),
                  (std::vector<std::string>{"1", "1", "1"}));
        // The factor is the low byte of 0xFFFFFF7F: 0x7F is 127, and 127 / 255 reads as 0.498.
        EXPECT_EQ(RunFace(native, "scene.getOceanSurfaceColorFactor ( hScene )", "getOceanSurfaceColorFactor", {S(pScene)}),
                  (std::vector<std::string>{"0.498"}));
        // The order of rows matters, since the check after them looks at what the last ones leave
        // behind. Factors outside 0 to 1 are clamped, and 0.25 x 255 = 63.75 is cut to 63, which
        // reads back as 0.247.
        ExpectSetThenGet({{"setOceanSurfaceColor", "getOceanSurfaceColor", {0.5f, 0, 1}, {"0.498", "0", "1"}},
                          {"setOceanSurfaceColorFactor", "getOceanSurfaceColorFactor", {2}, {"1"}},
                          {"setOceanSurfaceColorFactor", "getOceanSurfaceColorFactor", {-1}, {"0"}},
                          {"setOceanSurfaceColorFactor", "getOceanSurfaceColorFactor", {0.25f}, {"0.247"}},
                          {"setOceanSurfaceColorMaxDistance", "getOceanSurfaceColorMaxDistance", {5}, {"5"}}});
        // The colour 0.5, 0, 1 gives the bytes 7F, 00, FF, and the last factor, 0.25, gives 3F.
        // The colour was set first, so its survival shows that the factor setter touches only its
        // own byte.
        EXPECT_EQ(Ocean().GetSettings().iSurfaceColor, 0x7F00FF3Fu);
        // In Lua, "or 0" gives the expression a value even when the call returns nothing.
        RunFace(native, "scene.destroyOcean ( hScene ) or 0", "destroyOcean", {S(pScene)});
        EXPECT_FALSE(Ocean().Exists());
        // Puts back the starting colour, because the second face expects to read white and 0.498
        // just as the first did.
        Ocean().GetSettings().iSurfaceColor = 0xFFFFFF7F;
    }
}

// The reflector's passes read their own copies of the fog and surface colours: later changes reach them.
TEST_F(AIScriptAPI_Scene_OceanTest, FogAndSurfaceChangesReachTheOceansReflector)
{
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native);
        CreateOcean(native, 8);
        ASSERT_NE(Ocean().GetReflector(), nullptr);
        // The pointer is taken before the setters run and read after them, so the changes have to
        // arrive in this same attributes object. It is fetched anew for each face because the
        // ocean is destroyed at the end of the pass.
        const ObjectReflectorAttributes* reflector = Ocean().GetReflector()->GetReflectorAttributes();
        ASSERT_NE(reflector, nullptr);
        SetThenGet(native, "setOceanUnderwaterFogDensity", "getOceanUnderwaterFogDensity", {0.5f});
        SetThenGet(native, "setOceanUnderwaterFogColor", "getOceanUnderwaterFogColor", {1, 0, 0});
        SetThenGet(native, "setOceanSurfaceColor", "getOceanSurfaceColor", {0, 1, 0});
        SetThenGet(native, "setOceanSurfaceColorFactor", "getOceanSurfaceColorFactor", {1});
        EXPECT_EQ(reflector->fRefractionFogDensity, 0.5f);
        EXPECT_EQ(reflector->iRefractionFogColor, 0xFF0000FFu);
        // The refraction side clears to the fog colour and the reflection side to the surface
        // colour. Both expected values end in FF, for the surface colour because its factor was
        // set to 1 just above.
        EXPECT_EQ(reflector->iRefractionClearColor, 0xFF0000FFu);
        EXPECT_EQ(reflector->iReflectionClearColor, 0x00FF00FFu);
        RunFace(native, "scene.destroyOcean ( hScene ) or 0", "destroyOcean", {S(pScene)});
        // Restores default settings so that the second face cannot pass on values left over from
        // the first.
        Ocean().GetSettings() = SceneOceanManager::Settings();
    }
}

TEST_F(AIScriptAPI_Scene_OceanTest, CreateOceanTakesWholeGridSizesThatArePowersOfTwo)
{
    struct Case
    {
        float fGridSize;
        const char* pResult;
        // The size the ocean should have afterwards; 0 stands for no ocean at all.
        uint16 iGridSize;
    };
    // The fraction is dropped before the test for a power of two, so 64.9 passes as 64. 1 passes
    // as the smallest power, and 100, 0 and -8 fail. 65536 is a power of two but one more than a
    // uint16 can hold, and it is refused.
    const Case cases[] = {{64.9f, "true", 64}, {100, "false", 0}, {0, "false", 0}, {-8, "false", 0}, {1, "true", 1}, {65536, "false", 0}, {4, "true", 4}};
    for (bool native : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.fGridSize);
            // Starts each case with an ocean of size 8, a size that no case asks for. A refusal
            // then shows as the loss of an existing ocean, and a success as a changed size.
            ASSERT_TRUE(Ocean().Create(8, 1.0f, 4.0f));
            const std::string lua = "scene.createOcean ( hScene, " + std::to_string(c.fGridSize) + ", 2, 3 )";
            EXPECT_EQ(RunFace(native, lua.c_str(), "createOcean", Numbers(S(pScene), {c.fGridSize, 2, 3})), (std::vector<std::string>{c.pResult}));
            // A refused size leaves no ocean, even where there was one.
            EXPECT_EQ(Ocean().Exists(), c.iGridSize != 0);
            // The stored size is compared only while an ocean exists, so what the settings hold
            // after a refusal is left open.
            EXPECT_EQ(Ocean().Exists() ? Ocean().GetSettings().iGridSize : 0, c.iGridSize);
        }
}

// Compares sampled heights with an independently computed field. The camera and the mean height
// are set before the step, and the seed given to std::srand is the one handed to OceanReference,
// so that both sides describe the same waves.
TEST_F(AIScriptAPI_Scene_OceanTest, HeightsSampledFromScriptsAreTheDirectSumOfTheSpectrum)
{
    constexpr uint32 n = 8;
    PlaceCamera(Vector3(0.0f, 1.0f, 0.0f));
    RunLua("scene.setOceanWavesMeanHeight ( hScene, 0.5 ) or 0");
    std::srand(2024);
    EXPECT_EQ(RunLua("scene.createOcean ( hScene, 8, 1, 4 )"), (std::vector<std::string>{"true"}));
    // Holds n x n values, 64 here, with vertex (u, v) at index u * n + v.
    const std::vector<double> field = OceanReference(n, 4.0f, 2024).Field(0.7853982);
    Step();
    // The height of vertex (u, v) with its fade by the distance from the camera.
    const auto vertex = [&](uint32 u, uint32 v) {
        const Vector3 at(OceanGridCoordinate(u, n), 0.5f, OceanGridCoordinate(v, n));
        // The fade falls linearly to 0 at 0.75 x 8 = 6 units from the camera. Vertex (4, 4) lies
        // 0.5 below it and keeps 1 - 0.5 / 6, about 0.917 of its height. A field value of 0.5
        // means no displacement, and the factor 2.0 below equals a new scene's amplitude, which
        // this test leaves alone until the sampling is done.
        const float fade = std::max(0.0f, 1.0f - (at - Vector3(0.0f, 1.0f, 0.0f)).GetLength() / (0.75f * n));
        return fade * 2.0 * (field[u * n + v] - 0.5);
    };
    const auto sample = [&](bool native, float x, float z) {
        const std::string lua = "scene.getOceanHeight ( hScene, " + std::to_string(x) + ", " + std::to_string(z) + " )";
        const std::vector<std::string> result = RunFace(native, lua.c_str(), "getOceanHeight", Numbers(S(pScene), {x, z}));
        // Anything but a single result becomes 1e9, which fails the comparison instead of reading
        // from an empty list.
        return result.size() == 1 ? std::stod(result[0]) : 1e9;
    };
    // Both faces sample the surface left by the one step above, so they are held to the same
    // heights.
    for (bool native : {false, true})
    {
        // Points on the grid's lines take one vertex: (x + 4, z + 4) in unit sizes.
        for (uint32 u = 1; u < n; ++u)
            for (uint32 v = 1; v < n; ++v)
                EXPECT_NEAR(sample(native, float(u) - 4.0f, float(v) - 4.0f), 0.5 + vertex(u, v), 0.01) << u << "," << v;
        // Between them, the four around blend bilinearly.
        const double blended = (vertex(3, 4) * 0.75 + vertex(4, 4) * 0.25) * 0.5 + (vertex(3, 5) * 0.75 + vertex(4, 5) * 0.25) * 0.5;
        // x = -0.75 is grid position 3.25, which weights columns 3 and 4 by 0.75 and 0.25; z = 0.5
        // is position 4.5, halfway between rows 4 and 5.
        EXPECT_NEAR(sample(native, -0.75f, 0.5f), 0.5 + blended, 0.01);
        // Outside the square, the mean height.
        EXPECT_NEAR(sample(native, 4.0f, 0.0f), 0.5, 1e-6);
    }
    // A flat surface at once when the amplitude goes to 0.
    RunLua("scene.setOceanWavesAmplitude ( hScene, 0 ) or 0");
    // No step runs between the setter and this call, so the result may not depend on the next
    // update. What remains is the mean height of 0.5.
    EXPECT_EQ(RunLua("scene.getOceanHeight ( hScene, 0.25, -1.5 )"), (std::vector<std::string>{"0.5"}));
    RunLua("scene.destroyOcean ( hScene ) or 0");
    // Without an ocean the answer is 0, even though the mean height was set to 0.5.
    EXPECT_EQ(RunLua("scene.getOceanHeight ( hScene, 0.25, -1.5 )"), (std::vector<std::string>{"0"}));
}

TEST_F(AIScriptAPI_Scene_OceanTest, TheFoamMapIsTheNamedTextureOrNone)
{
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native);
        RunFace(native, "scene.setOceanFoamMap ( hScene, 'Foam' ) or 0", "setOceanFoamMap", {S(pScene), Text("Foam")});
        // Stops the test before the next line would read the name through a null pointer. No ocean
        // has been created at this point, so the map can be set without one.
        ASSERT_NE(Ocean().GetFoamMap(), nullptr);
        EXPECT_STREQ(Ocean().GetFoamMap()->GetName().GetBuffer(), "Foam");
        // A name that does not load clears it, as an empty one does.
        RunFace(native, "scene.setOceanFoamMap ( hScene, '../Out' ) or 0", "setOceanFoamMap", {S(pScene), Text("../Out")});
        EXPECT_EQ(Ocean().GetFoamMap(), nullptr);
        // Sets the map again first; it is already null after the failed name, so otherwise the
        // empty name would have nothing to clear.
        RunFace(native, "scene.setOceanFoamMap ( hScene, 'Foam' ) or 0", "setOceanFoamMap", {S(pScene), Text("Foam")});
        RunFace(native, "scene.setOceanFoamMap ( hScene, '' ) or 0", "setOceanFoamMap", {S(pScene), Text("")});
        EXPECT_EQ(Ocean().GetFoamMap(), nullptr);
    }
    // destroyOcean lets the foam map go; creating again keeps it.
    RunLua("scene.setOceanFoamMap ( hScene, 'Foam' ) or 0");
    RunLua("scene.createOcean ( hScene, 4, 1, 4 )");
    // Replaces the ocean of size 4 while the map is set, which is the case where creation must not
    // drop it.
    RunLua("scene.createOcean ( hScene, 8, 1, 4 )");
    EXPECT_NE(Ocean().GetFoamMap(), nullptr);
    RunLua("scene.destroyOcean ( hScene ) or 0");
    EXPECT_EQ(Ocean().GetFoamMap(), nullptr);
}
}
}
