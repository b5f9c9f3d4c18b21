/*
 * Runs the scene functions that scripts call against a small scene holding a plain object, a crate
 * and a wall, and checks the answers as lines of text. Most cases go through two faces, a Lua
 * expression and a native call with matching arguments, and expect the same lines from both; after
 * a change, many tests also read the scene itself. Where a test loops over the two faces, the
 * first pass has to leave the scene as the second needs to find it. Destroying runtime objects and
 * sending events take two steps: the script call asks, and the game's deferred destruction or the
 * message flush then carries it out.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Scene.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/AI/MessageRecord.h"
#include "EngineCore/HighLevel/Object/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"

#include "Tests/EngineCore/LowLevel/Graphics/MeshFixtures.h"

#include "Tests/Support/GeometryTestSupport.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ScenePackageTestSupport.h"
#include "Tests/Support/WrittenTerrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;

// Adds to the shared scene fixture a way to build small shapes with known corners, which the tests
// that combine a group need in order to recognise single vertices in the baked mesh.
class AIScriptAPI_SceneTest : public ScenePackageTest
{
protected:
    // A shape whose mesh is one indexed triangle in the xy plane, placed at `position`.
    Object* Piece(uint32 types, const Vector3& position)
    {
        Object* piece = New(Object::kTypeShape | types, 0);
        GFXMesh* mesh = static_cast<GFXMesh*>(Resource::GetFactory()->CreateTemporaryResource(GFXMesh::kResourceType));
        GFXMeshSubset* subset = mesh->AddSubset();
        // The three corners differ, so a vertex in a baked mesh can be traced back to its piece
        // and corner by position alone. The normals all point along +z, and the texture
        // coordinates repeat the corners' x and y.
        GFXVertexBuffer* vertices = MakeVertices({{Vector3(0, 0, 0), Vector3(0, 0, 1), Vector2(0, 0)},
                                                  {Vector3(1, 0, 0), Vector3(0, 0, 1), Vector2(1, 0)},
                                                  {Vector3(0, 1, 0), Vector3(0, 0, 1), Vector2(0, 1)}});
        // The buffer is handed to the subset before this function gives up its own reference. The
        // same order holds for the index buffer and for the mesh below: releasing first could free
        // the object while it is still about to be stored.
        subset->SetVertexBuffer(vertices);
        vertices->Release();
        GFXIndexBuffer* indices = MakeIndices({0, 1, 2});
        subset->SetIndexBuffer(indices);
        indices->Release();
        piece->GetShapeAttributes()->SetMesh(mesh);
        mesh->Release();
        // The position is set in the parent's space, so once a piece is attached to a group it is
        // the piece's offset inside that group. The combining tests count on this when they work
        // out where baked vertices should lie.
        piece->GetTransform().SetTranslation(position, kParentSpace);
        return piece;
    }
};

TEST_F(AIScriptAPI_SceneTest, IdentityUsersTagsAndObjectListAnswerAlikeOnBothFaces)
{
    // A variable left at its initial value is the native counterpart of Lua's nil. It stands in
    // for a missing scene handle in the rows below.
    const QelX::AIVariable none{};
    const uint32 userID = pGame->GetPlayerAt(0)->GetID();
    ASSERT_TRUE(pScene->AddUser(userID));
    // A row holds the Lua expression, the native function's name, its arguments and the lines both
    // faces must give. Indices are cut to whole numbers and negative ones count as 0: 0.9 and -1
    // both give the plain object, and -3 gives the first tagged object. An index equal to the
    // count gives nil, or an empty text for a tag. Tags are matched by case, so 'crate' does not
    // find 'Crate'. A handle to something other than a scene, or a bare number, counts as a scene
    // with nothing in it.
    ExpectBothFaces({
        {"scene.getName ( hScene )", "getName", {S(pScene)}, {"'Arena'"}},
        {"scene.getName ( hPlain )", "getName", {H(pPlain)}, {"''"}},
        {"scene.getUserCount ( hScene )", "getUserCount", {S(pScene)}, {"1"}},
        {"scene.getUserCount ( nil )", "getUserCount", {none}, {"0"}},
        {"scene.getUserAt ( hScene, 1 )", "getUserAt", {S(pScene), Number(1)}, {"nil"}},
        {"scene.getUserAt ( nil, 0 )", "getUserAt", {none, Number(0)}, {"nil"}},
        {"scene.getTaggedObjectCount ( hScene )", "getTaggedObjectCount", {S(pScene)}, {"1"}},
        {"scene.getTaggedObjectCount ( hCrate )", "getTaggedObjectCount", {H(pCrate)}, {"0"}},
        {"scene.getTaggedObjectAt ( hScene, -3 )", "getTaggedObjectAt", {S(pScene), Number(-3)}, {"crate"}},
        {"scene.getTaggedObjectAt ( hScene, 1 )", "getTaggedObjectAt", {S(pScene), Number(1)}, {"nil"}},
        {"scene.getTaggedObjectTagAt ( hScene, 0 )", "getTaggedObjectTagAt", {S(pScene), Number(0)}, {"'Crate'"}},
        {"scene.getTaggedObjectTagAt ( hScene, 1 )", "getTaggedObjectTagAt", {S(pScene), Number(1)}, {"''"}},
        {"scene.getTaggedObject ( hScene, 'Crate' )", "getTaggedObject", {S(pScene), Text("Crate")}, {"crate"}},
        {"scene.getTaggedObject ( hScene, 'crate' )", "getTaggedObject", {S(pScene), Text("crate")}, {"nil"}},
        {"scene.getObjectTag ( hScene, hCrate )", "getObjectTag", {S(pScene), H(pCrate)}, {"'Crate'"}},
        {"scene.getObjectTag ( hOther, hCrate )", "getObjectTag", {S(pOther), H(pCrate)}, {"''"}},
        {"scene.getObjectTag ( hScene, hPlain )", "getObjectTag", {S(pScene), H(pPlain)}, {"''"}},
        {"scene.getObjectCount ( hScene )", "getObjectCount", {S(pScene)}, {"3"}},
        {"scene.getObjectCount ( hOther )", "getObjectCount", {S(pOther)}, {"0"}},
        {"scene.getObjectCount ( 1 )", "getObjectCount", {Number(1)}, {"0"}},
        {"scene.getObjectAt ( hScene, 0.9 )", "getObjectAt", {S(pScene), Number(0.9f)}, {"plain"}},
        {"scene.getObjectAt ( hScene, 2 )", "getObjectAt", {S(pScene), Number(2)}, {"wall"}},
        {"scene.getObjectAt ( hScene, scene.getObjectCount ( hScene ) )", "getObjectAt", {S(pScene), Number(3)}, {"nil"}},
        {"scene.getObjectAt ( hScene, -1 )", "getObjectAt", {S(pScene), Number(-1)}, {"plain"}},
    });
    // The text of a user's handle is not spelled out here, so the test asks that it is not nil and
    // that the native face gives the very same text as Lua.
    const std::vector<std::string> user = RunLua("scene.getUserAt ( hScene, 0 )");
    ASSERT_EQ(user.size(), 1u);
    EXPECT_NE(user[0], "nil");
    EXPECT_EQ(RunNative("getUserAt", {S(pScene), Number(0)}), user);
    // Each finder's call hands out a handle of its own, which `==` tells apart (`object.isEqualTo` does not).
    EXPECT_EQ(RunLua("scene.getTaggedObject ( hScene, 'Crate' ) == scene.getTaggedObject ( hScene, 'Crate' )"), (std::vector<std::string>{"false"}));
}

TEST_F(AIScriptAPI_SceneTest, SetObjectTagKeepsOneTagAnObjectAndOneObjectATag)
{
    LogRecorder log;
    // The plain object's reference count while it has no tag. A tag holds one reference to its
    // object, so the counts further down show whether a tag's reference was added twice or never
    // given back.
    const uint32 untagged = pPlain->GetReferenceCount();
    // Both passes start from the same tags, because the last successful call of a pass unties the
    // plain object again. If a change to this loop leaves a tag behind, the reference counts of
    // the second pass no longer fit.
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native" : "Lua");
        // The crate's own tag again; the crate's tag on another object; "" on an untagged object.
        EXPECT_EQ(RunFace(native, "scene.setObjectTag ( hScene, hCrate, 'Crate' )", "setObjectTag", {S(pScene), H(pCrate), Text("Crate")}),
                  Lines{"true"});
        // The tag belongs to the crate, so the call is refused and the crate keeps it. This is the
        // call that logs the line counted after the loop; giving the crate its own tag again, just
        // above, succeeds and adds no such line.
        EXPECT_EQ(RunFace(native, "scene.setObjectTag ( hScene, hPlain, 'Crate' )", "setObjectTag", {S(pScene), H(pPlain), Text("Crate")}),
                  Lines{"false"});
        EXPECT_EQ(pScene->FindTaggedObject("Crate"), pCrate);
        EXPECT_EQ(RunFace(native, "scene.setObjectTag ( hScene, hPlain, '' )", "setObjectTag", {S(pScene), H(pPlain), Text("")}), Lines{"true"});
        // An empty tag on an untagged object succeeds without storing anything, so the crate's tag
        // is still the only one.
        EXPECT_EQ(pScene->GetTagCount(), 1u);
        // Retagging: A then B leaves only B, with one tag reference.
        RunFace(native, "scene.setObjectTag ( hScene, hPlain, 'A' )", "setObjectTag", {S(pScene), H(pPlain), Text("A")});
        // The Lua face takes the function's other name, setRuntimeObjectTag, while the native face
        // calls setObjectTag again; the same result is expected of both.
        RunFace(native, "scene.setRuntimeObjectTag ( hScene, hPlain, 'B' )", "setObjectTag", {S(pScene), H(pPlain), Text("B")});
        EXPECT_EQ(pScene->FindTaggedObject("A"), nullptr);
        EXPECT_EQ(pScene->FindTaggedObject("B"), pPlain);
        // One reference above the untagged count, not two: tagging with 'B' has to give back the
        // reference that 'A' took.
        EXPECT_EQ(pPlain->GetReferenceCount(), untagged + 1);
        // An object of another scene, a bad scene handle and nil: false, nothing changes; nil unties.
        EXPECT_EQ(RunFace(native, "scene.setObjectTag ( hOther, hPlain, 'C' )", "setObjectTag", {S(pOther), H(pPlain), Text("C")}), Lines{"false"});
        EXPECT_EQ(RunFace(native, "scene.setObjectTag ( nil, hPlain, 'C' )", "setObjectTag", {QelX::AIVariable(), H(pPlain), Text("C")}),
                  Lines{"false"});
        EXPECT_EQ(RunFace(native, "scene.setObjectTag ( hScene, hPlain, nil )", "setObjectTag", {S(pScene), H(pPlain), QelX::AIVariable()}),
                  Lines{"true"});
        EXPECT_EQ(pScene->GetObjectTag(pPlain), String());
        // With the tag untied, the count is back where it began. The two refused calls with 'C'
        // must not have left a reference either, or it would show here.
        EXPECT_EQ(pPlain->GetReferenceCount(), untagged);
    }
    // One line from each face, both from the attempt to give the crate's tag to the plain object.
    EXPECT_EQ(log.CountBeginningWith("Tag 'Crate' already in use"), 2u);
}

TEST_F(AIScriptAPI_SceneTest, PostProcessingSettersClampAndGettersGiveWhatWasStored)
{
    // Without a scene the getters still give as many values as they do with one, all of them 0. A
    // script that unpacks four colour levels or three colour parts therefore gets numbers, not
    // nil.
    ExpectAbsentScene({{"getColorLevels", {"0", "0", "0", "0"}},
                       {"getBloomThreshold", {"0"}},
                       {"getAmbientOcclusionColor", {"0", "0", "0"}},
                       {"getColorGradingFilteringMode", {"0"}}});
    // A fresh scene's values.
    ExpectBothFaces({{"scene.getBloomThreshold ( hScene )", "getBloomThreshold", {S(pScene)}, {"0.7"}},
                     {"scene.getBloomColoring ( hScene )", "getBloomColoring", {S(pScene)}, {"0.5"}},
                     {"scene.getGammaCorrection ( hScene )", "getGammaCorrection", {S(pScene)}, {"1"}},
                     {"scene.getAmbientOcclusionSampleCount ( hScene )", "getAmbientOcclusionSampleCount", {S(pScene)}, {"16"}},
                     {"scene.getMonochromeFilter ( hScene )", "getMonochromeFilter", {S(pScene)}, {"1", "1", "1", "0"}},
                     {"scene.getColorGradingFadeTime ( hScene )", "getColorGradingFadeTime", {S(pScene)}, {"1"}},
                     {"scene.getColorGradingFilteringMode ( hScene )", "getColorGradingFilteringMode", {S(pScene)}, {"1"}}});
    // A row sets the values in the first braces and expects the getter to give those in the
    // second, so inputs outside a range show where it ends: contrast runs from -1 to 100, gamma
    // from 0 to 100. Sample counts go to the nearest multiple of 8, halves upward, within 8 to 32:
    // 11.9 gives 8, 12 gives 16, 27.99 gives 24 and 28 gives 32. The filtering mode is not clamped
    // but cut to a whole number and kept in eight bits: 258 becomes 2, -1 becomes 255.
    ExpectSetThenGet({
        {"setColorLevels", "getColorLevels", {3, -1, 1.5f, 2}, {"2", "0", "1.5", "1"}},
        {"setColorSaturation", "getColorSaturation", {0.25f, 2, -1, 0.5f}, {"0.25", "1", "0", "0.5"}},
        {"setMonochromeFilter", "getMonochromeFilter", {0.5f, 0.25f, 7, -2}, {"0.5", "0.25", "1", "0"}},
        {"setColorContrast", "getColorContrast", {-5}, {"-1"}},
        {"setColorContrast", "getColorContrast", {250}, {"100"}},
        {"setGammaCorrection", "getGammaCorrection", {250}, {"100"}},
        {"setGammaCorrection", "getGammaCorrection", {-1}, {"0"}},
        {"setBloomIntensity", "getBloomIntensity", {4}, {"3"}},
        {"setBloomThreshold", "getBloomThreshold", {1.5f}, {"1"}},
        {"setBloomColoring", "getBloomColoring", {-0.5f}, {"0"}},
        {"setBloomMotionBlurFactor", "getBloomMotionBlurFactor", {0.75f}, {"0.75"}},
        {"setAmbientOcclusionIntensity", "getAmbientOcclusionIntensity", {9}, {"8"}},
        {"setAmbientOcclusionDistance", "getAmbientOcclusionDistance", {101}, {"100"}},
        {"setAmbientOcclusionDepthBias", "getAmbientOcclusionDepthBias", {2}, {"1"}},
        {"setAmbientOcclusionColor", "getAmbientOcclusionColor", {-1, 0.5f, 3}, {"0", "0.5", "1"}},
        {"setAmbientOcclusionSampleCount", "getAmbientOcclusionSampleCount", {11.9f}, {"8"}},
        {"setAmbientOcclusionSampleCount", "getAmbientOcclusionSampleCount", {12}, {"16"}},
        {"setAmbientOcclusionSampleCount", "getAmbientOcclusionSampleCount", {27.99f}, {"24"}},
        {"setAmbientOcclusionSampleCount", "getAmbientOcclusionSampleCount", {28}, {"32"}},
        {"setAmbientOcclusionSampleCount", "getAmbientOcclusionSampleCount", {1000}, {"32"}},
        {"setColorGradingIntensity", "getColorGradingIntensity", {1.25f}, {"1"}},
        {"setColorGradingFadeTime", "getColorGradingFadeTime", {9}, {"8"}},
        {"setColorGradingFilteringMode", "getColorGradingFilteringMode", {258}, {"2"}},
        {"setColorGradingFilteringMode", "getColorGradingFilteringMode", {-1}, {"255"}},
        {"setColorGradingFilteringMode", "getColorGradingFilteringMode", {2.9f}, {"2"}},
    });
}

TEST_F(AIScriptAPI_SceneTest, ASampleCountThatIsNotANumberStoresTheFewest)
{
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native);
        // Starts from the largest count, so that the 8 read back below must come from the call
        // under test. It is set again in each pass, since the first one leaves 8 behind.
        pScene->SetAmbientOcclusionSampleCount(32.0f);
        // In Lua 0 / 0 is not a number, which the native face is given directly. Such a value
        // compares false with both ends of a range, so a clamp built on comparisons alone could
        // let it through. The 'or 0' turns a call without a result into an expression that has a
        // value; the setters in the other tests are called the same way.
        RunFace(native, "scene.setAmbientOcclusionSampleCount ( hScene, 0 / 0 ) or 0", "setAmbientOcclusionSampleCount",
                {S(pScene), Number(std::numeric_limits<float>::quiet_NaN())});
        EXPECT_EQ(RunFace(native, "scene.getAmbientOcclusionSampleCount ( hScene )", "getAmbientOcclusionSampleCount", {S(pScene)}),
                  (std::vector<std::string>{"8"}));
    }
}

TEST_F(AIScriptAPI_SceneTest, ColorGradingTextureThatDoesNotLoadLeavesTheTableInPlace)
{
    // A name that matches no texture and an empty name are tried in turn on both faces. Neither
    // may put anything in the current or the previous place, which are both still empty after each
    // pass.
    for (bool native : {false, true})
    {
        RunFace(native, "scene.setColorGradingTexture ( hScene, 'Missing' ) or 0", "setColorGradingTexture", {S(pScene), Text("Missing")});
        RunFace(native, "scene.setColorGradingTexture ( hScene, '' ) or 0", "setColorGradingTexture", {S(pScene), Text("")});
        EXPECT_EQ(pScene->GetColorGradingTexture(), nullptr);
        EXPECT_EQ(pScene->GetPreviousColorGradingTexture(), nullptr);
    }
}

TEST_F(AIScriptAPI_SceneTest, DynamicsTimeAndThresholdsStoreWhatTheyAreGiven)
{
    // What a script reads without a scene is not 0 throughout: time factors give 1, the time step
    // 0.008, the iterations 10, and shadow distances and the occluded size 9999. Arithmetic with a
    // time factor therefore still works when the handle is bad.
    ExpectAbsentScene({{"getDynamicsTimeStep", {"0.008"}},
                       {"getDynamicsIterationsPerStep", {"10"}},
                       {"getDynamicsGravity", {"0", "0", "0"}},
                       {"getDynamicsFrameTimeFactor", {"1"}},
                       {"getAnimationsFrameTimeFactor", {"1"}},
                       {"getParticlesFrameTimeFactor", {"1"}},
                       {"getTrailsFrameTimeFactor", {"1"}},
                       {"isPaused", {"false"}},
                       {"getPerPixelLightingMinScreenSize", {"0"}},
                       {"getNormalMappingMinScreenSize", {"0"}},
                       {"getNormalMappingFadeScreenSize", {"0"}},
                       {"getSpecularLightingMinScreenSize", {"0"}},
                       {"getSpecularLightingFadeScreenSize", {"0"}},
                       {"getDynamicShadowsFadeDistance", {"9999"}},
                       {"getDynamicShadowsMaxDistance", {"9999"}},
                       {"getPotentiallyOccludedObjectMaxSize", {"9999"}}});
    // A real scene's starting values differ from those given without a scene, so these rows also
    // show that the getters read the scene: gravity is -9.81 along y instead of 0, the shadow
    // distance 1000 instead of 9999.
    ExpectBothFaces({{"scene.getDynamicsGravity ( hScene )", "getDynamicsGravity", {S(pScene)}, {"0", "-9.81", "0"}},
                     {"scene.getDynamicShadowsMaxDistance ( hScene )", "getDynamicShadowsMaxDistance", {S(pScene)}, {"1000"}},
                     {"scene.getPerPixelLightingMinScreenSize ( hScene )", "getPerPixelLightingMinScreenSize", {S(pScene)}, {"0.03"}}});
    // Of these settings only the iterations are limited: they are cut to a whole number and held
    // within 1 to 100, so 7.9 gives 7, and both 0 and -3 give 1. The others come back as given,
    // even a negative time step or time factor. The shadow distance of 12000 shows that the 9999
    // read without a scene is no upper limit.
    ExpectSetThenGet({
        {"setDynamicsIterationsPerStep", "getDynamicsIterationsPerStep", {0}, {"1"}},
        {"setDynamicsIterationsPerStep", "getDynamicsIterationsPerStep", {250}, {"100"}},
        {"setDynamicsIterationsPerStep", "getDynamicsIterationsPerStep", {7.9f}, {"7"}},
        {"setDynamicsIterationsPerStep", "getDynamicsIterationsPerStep", {-3}, {"1"}},
        {"setDynamicsTimeStep", "getDynamicsTimeStep", {-0.5f}, {"-0.5"}},
        {"setDynamicsGravity", "getDynamicsGravity", {1, 2, 3}, {"1", "2", "3"}},
        {"setDynamicsFrameTimeFactor", "getDynamicsFrameTimeFactor", {-2}, {"-2"}},
        {"setAnimationsFrameTimeFactor", "getAnimationsFrameTimeFactor", {0.5f}, {"0.5"}},
        {"setParticlesFrameTimeFactor", "getParticlesFrameTimeFactor", {3}, {"3"}},
        {"setTrailsFrameTimeFactor", "getTrailsFrameTimeFactor", {0}, {"0"}},
        {"setPerPixelLightingMinScreenSize", "getPerPixelLightingMinScreenSize", {-1}, {"-1"}},
        {"setNormalMappingMinScreenSize", "getNormalMappingMinScreenSize", {0.5f}, {"0.5"}},
        {"setNormalMappingFadeScreenSize", "getNormalMappingFadeScreenSize", {0.25f}, {"0.25"}},
        {"setSpecularLightingMinScreenSize", "getSpecularLightingMinScreenSize", {2}, {"2"}},
        {"setSpecularLightingFadeScreenSize", "getSpecularLightingFadeScreenSize", {3}, {"3"}},
        {"setDynamicShadowsFadeDistance", "getDynamicShadowsFadeDistance", {50}, {"50"}},
        {"setDynamicShadowsMaxDistance", "getDynamicShadowsMaxDistance", {12000}, {"12000"}},
        {"setPotentiallyOccludedObjectMaxSize", "getPotentiallyOccludedObjectMaxSize", {4}, {"4"}},
    });
    // Reads the gravity from the dynamics manager itself, to show that the setter reached the
    // simulation and not just a value that the getter hands back. The 3 is the z of the row (1, 2,
    // 3) above.
    EXPECT_FLOAT_EQ(pScene->GetDynamicsManager()->GetGravity().z, 3.0f);
}

TEST_F(AIScriptAPI_SceneTest, PauseHoldsTheSceneUntilResumed)
{
    for (bool native : {false, true})
    {
        RunFace(native, "scene.setPaused ( hScene, true ) or 0", "setPaused", {S(pScene), Boolean(true)});
        // Pausing twice on purpose: pauses do not add up, so the single resume below is enough to
        // set the scene going again.
        RunFace(native, "scene.setPaused ( hScene, true ) or 0", "setPaused", {S(pScene), Boolean(true)});
        EXPECT_EQ(RunFace(native, "scene.isPaused ( hScene )", "isPaused", {S(pScene)}), Lines{"true"});
        RunFace(native, "scene.setPaused ( hScene, false ) or 0", "setPaused", {S(pScene), Boolean(false)});
        EXPECT_EQ(RunFace(native, "scene.isPaused ( hScene )", "isPaused", {S(pScene)}), Lines{"false"});
    }
}

TEST_F(AIScriptAPI_SceneTest, TerrainRowsGiveTheResultsOfASceneWithoutTerrain)
{
    const QelX::AIVariable none{};
    // The answers without terrain are chosen per function: a height is nil, since no number could
    // stand for it, but a normal is straight up, so scripts can use it unchecked. The status is
    // -1, the layer count 0, and a cast gives nil and two zeros. The last two calls do nothing and
    // give no results at all, which the empty braces stand for. A nil scene gives the same as a
    // scene without terrain in the rows that try it.
    ExpectBothFaces({{"scene.getTerrainHeight ( hScene, 0, 0 )", "getTerrainHeight", Numbers(S(pScene), {0, 0}), {"nil"}},
                     {"scene.getTerrainNormal ( hScene, 0, 0 )", "getTerrainNormal", Numbers(S(pScene), {0, 0}), {"0", "1", "0"}},
                     {"scene.getTerrainNormal ( nil, 0, 0 )", "getTerrainNormal", Numbers(none, {0, 0}), {"0", "1", "0"}},
                     {"scene.getTerrainStatus ( hScene )", "getTerrainStatus", {S(pScene)}, {"-1"}},
                     {"scene.getTerrainStatus ( nil )", "getTerrainStatus", {none}, {"-1"}},
                     {"scene.getTerrainVegetationLayerCount ( hScene )", "getTerrainVegetationLayerCount", {S(pScene)}, {"0"}},
                     {"scene.getFirstHitTerrainChunk ( hScene, 0, 10, 0, 0, -1, 0, 100 )", "getFirstHitTerrainChunk",
                      Numbers(S(pScene), {0, 10, 0, 0, -1, 0, 100}), {"nil", "0", "0"}},
                     {"scene.setTerrainVegetationLayerVisible ( hScene, 0, false )", "setTerrainVegetationLayerVisible",
                      {S(pScene), Number(0), Boolean(false)}, {}},
                     {"scene.sectorize ( hScene )", "sectorize", {S(pScene)}, {}}});
}

TEST_F(AIScriptAPI_SceneTest, TerrainRowsAnswerFromTheScenesTerrain)
{
    // A slope rising one in four along x over two chunks from (0, 0) to (64, 32), in the physics,
    // with one vegetation layer.
    Tools::TerrainDescription description;
    description.iChunksX = 2;
    // The chunks need this flag, and the BuildTerrainGeoms call after loading, to have collision
    // geometry that the downward casts below can hit.
    description.iFlags = Terrain::kFlagChunkCollision;
    description.fnHeight = [](float x, float) { return 0.25f * x; };
    description.aVegetationLayers.resize(1);
    ASSERT_TRUE(Testing::LoadWrittenTerrain(*pScene, description));
    pScene->GetDynamicsManager()->BuildTerrainGeoms();
    // At x = 40 the slope is 0.25 * 40 = 10 high. The cast starts 20 up and points down, so it
    // meets the ground after 10, in chunk 1, as 40 lies in the second chunk, from 32 to 64. With a
    // length of 9 it ends 1 above the ground and reports nothing. Points off the terrain, at x =
    // 64.5 or -1, give nil for a height and straight up for a normal.
    ExpectBothFaces({{"scene.getTerrainHeight ( hScene, 40, 8 )", "getTerrainHeight", Numbers(S(pScene), {40, 8}), {"10"}},
                     {"scene.getTerrainHeight ( hScene, 64.5, 8 )", "getTerrainHeight", Numbers(S(pScene), {64.5f, 8}), {"nil"}},
                     {"scene.getTerrainNormal ( hScene, -1, 8 )", "getTerrainNormal", Numbers(S(pScene), {-1, 8}), {"0", "1", "0"}},
                     {"scene.getTerrainVegetationLayerCount ( hScene )", "getTerrainVegetationLayerCount", {S(pScene)}, {"1"}},
                     {"scene.getFirstHitTerrainChunk ( hScene, 40, 20, 8, 0, -1, 0, 100 )", "getFirstHitTerrainChunk",
                      Numbers(S(pScene), {40, 20, 8, 0, -1, 0, 100}), {"1", "10", "0"}},
                     {"scene.getFirstHitTerrainChunk ( hScene, 40, 20, 8, 0, -1, 0, 9 )", "getFirstHitTerrainChunk",
                      Numbers(S(pScene), {40, 20, 8, 0, -1, 0, 9}), {"nil", "0", "0"}}});
    // The slope's normal, to the bytes normals are kept in.
    const Lines normal = RunLua("scene.getTerrainNormal ( hScene, 40, 8 )");
    ASSERT_EQ(normal.size(), 3u);
    // A surface that rises by 0.25 for each unit of x has the normal (-0.25, 1, 0), about (-0.243,
    // 0.970, 0) at unit length. A byte spread over -1 to 1 moves in steps of about 0.008, which
    // the tolerance of 0.01 below allows for.
    const Vector3 expected = Vector3(-0.25f, 1.0f, 0.0f).GetNormalized();
    EXPECT_NEAR(std::stof(normal[0]), expected.x, 0.01f);
    EXPECT_NEAR(std::stof(normal[1]), expected.y, 0.01f);
    EXPECT_EQ(normal[2], "0");
    // The function speaks of visible while the layer stores a hidden flag, so false must set the
    // flag and true must clear it. Both directions are checked on the layer itself.
    RunLua("scene.setTerrainVegetationLayerVisible ( hScene, 0, false ) or 0");
    EXPECT_EQ(pScene->GetTerrain()->GetVegetationLayer(0).GetFlags() & TerrainVegetationLayer::kFlagHidden, TerrainVegetationLayer::kFlagHidden);
    RunLua("scene.setTerrainVegetationLayerVisible ( hScene, 0, true ) or 0");
    EXPECT_EQ(pScene->GetTerrain()->GetVegetationLayer(0).GetFlags() & TerrainVegetationLayer::kFlagHidden, 0u);
    // 12.7 is cut to 12. The next call names layer 1, which does not exist as the terrain has a
    // single layer; it must be ignored and leave layer 0 at 12.
    RunLua("scene.setTerrainVegetationLayerMaxVisibleInstances ( hScene, 0, 12.7 ) or 0");
    RunLua("scene.setTerrainVegetationLayerMaxVisibleInstances ( hScene, 1, 3 ) or 0");
    EXPECT_EQ(pScene->GetTerrain()->GetVegetationLayer(0).GetMaxVisibleInstances(), 12u);
    // The mode is kept in eight bits, as with the colour grading mode: 258 - 256 = 2.
    RunLua("scene.setTerrainVegetationLayerTextureFilteringMode ( hScene, 0, 258 ) or 0");
    EXPECT_EQ(pScene->GetTerrain()->GetVegetationLayer(0).GetTextureFilteringMode(), 2u);
    RunLua("scene.setTerrainTextureFilteringMode ( hScene, 3 ) or 0");
    RunLua("scene.setTerrainLODSwitchThreshold ( hScene, 0.25 ) or 0");
    EXPECT_EQ(pScene->GetTerrain()->GetTextureFilteringMode(), 3u);
    EXPECT_EQ(pScene->GetTerrain()->GetLODSwitchThreshold(), 0.25f);
    // The threshold is held in two places, the terrain and its chunk tree, and the setter has to
    // bring both up to date.
    EXPECT_EQ(pScene->GetTerrain()->GetChunkTree().GetLODSwitchThreshold(), 0.25f);
}

TEST_F(AIScriptAPI_SceneTest, ActivationZonesAreKeptByNameShorterNamesFirst)
{
    const QelX::AIVariable none{};
    // Created in an order that is neither alphabetical nor by length, to show that the list sorts
    // itself: it reads b, c, aa, with the one-letter names before the longer one. Index 0 is
    // therefore 'b' and index 2 is 'aa', although 'aa' was made before 'c'.
    for (const char* name : {"b", "aa", "c"})
        EXPECT_EQ(RunLua(std::string("scene.createActivationZone ( hScene, '") + name + "', 0, 0, 0, 1, 1, 1 )"), Lines{"true"});
    ExpectBothFaces({
        {"scene.createActivationZone ( hScene, 'b', 5, 5, 5, 6, 6, 6 )", "createActivationZone", {S(pScene), Text("b"), Number(5), Number(5), Number(5), Number(6), Number(6), Number(6)}, {"false"}},
        {"scene.getActivationZoneCount ( hScene )", "getActivationZoneCount", {S(pScene)}, {"3"}},
        {"scene.getActivationZoneCount ( nil )", "getActivationZoneCount", {none}, {"0"}},
        {"scene.getActivationZoneNameAt ( hScene, 0 )", "getActivationZoneNameAt", {S(pScene), Number(0)}, {"'b'"}},
        {"scene.getActivationZoneNameAt ( hScene, 2 )", "getActivationZoneNameAt", {S(pScene), Number(2)}, {"'aa'"}},
        {"scene.getActivationZoneNameAt ( hScene, 3 )", "getActivationZoneNameAt", {S(pScene), Number(3)}, {"nil"}},
        {"scene.getActivationZoneNameAt ( nil, 0 )", "getActivationZoneNameAt", {none, Number(0)}, {"nil"}},
        {"scene.isActivationZoneEnabled ( hScene, 'c' )", "isActivationZoneEnabled", {S(pScene), Text("c")}, {"true"}},
        {"scene.isActivationZoneEnabled ( hScene, 'd' )", "isActivationZoneEnabled", {S(pScene), Text("d")}, {"false"}},
    });
    EXPECT_EQ(pScene->GetActivationZone("b")->oMax.x, 1.0f) << "a second zone of a name leaves the first box";
    for (bool native : {false, true})
    {
        RunFace(native, "scene.enableActivationZone ( hScene, 'c', false ) or 0", "enableActivationZone", {S(pScene), Text("c"), Boolean(false)});
        EXPECT_FALSE(pScene->IsActivationZoneEnabled("c"));
        // Enabled again directly on the scene, so that the native pass has something to disable.
        // Without this its check would pass even if the native call did nothing.
        pScene->EnableActivationZone("c", true);
        RunFace(native, "scene.setActivationZoneExtents ( hScene, 'aa', -1, -2, -3, 4, 5, 6 ) or 0", "setActivationZoneExtents",
                {S(pScene), Text("aa"), Number(-1), Number(-2), Number(-3), Number(4), Number(5), Number(6)});
        EXPECT_EQ(pScene->GetActivationZone("aa")->oMin.y, -2.0f);
        EXPECT_EQ(pScene->GetActivationZone("aa")->oMax.z, 6.0f);
    }
    // Removing the first zone moves the others up by one, so index 0 now names 'c'. Scripts must
    // not keep an index across a destroy call.
    RunNative("destroyActivationZone", {S(pScene), Text("b")});
    EXPECT_EQ(RunLua("scene.getActivationZoneNameAt ( hScene, 0 )"), Lines{"'c'"});
    RunLua("scene.destroyAllActivationZones ( hScene ) or 0");
    EXPECT_EQ(pScene->GetActivationZoneCount(), 0u);
}

TEST_F(AIScriptAPI_SceneTest, ColliderCastsReportTheNearestHitStrictlyBeforeTheEnd)
{
    // The wall spans x from 9 to 11: a cast from 0 hits after 9, and so does one back from 20.
    // Directions need not have unit length, as (2, 0, 0) still gives 9, but a zero direction hits
    // nothing. A length of exactly 9 misses, since the hit must lie before the end. The ID 7 is
    // compared as a whole number: 7.5 is cut to 7 and matches, while 263 and -249, which equal 7
    // in their low eight bits, do not. An ID of 0 is no wildcard.
    const QelX::AIVariable none{};
    // The box's near face is 9 m from the origin.
    ExpectBothFaces({
        {"scene.getFirstHitCollider ( hScene, 0, 0, 0, 2, 0, 0, 20 )", "getFirstHitCollider", Numbers(S(pScene), {0, 0, 0, 2, 0, 0, 20}),
         {"wall", "9", "7"}},
        {"scene.getFirstHitColliderEx ( hScene, 0, 0, 0, 1, 0, 0, 20 )", "getFirstHitColliderEx", Numbers(S(pScene), {0, 0, 0, 1, 0, 0, 20}),
         {"wall", "9", "7", "9", "0", "0", "-1", "0", "0"}},
        {"scene.getFirstHitCollider ( hScene, 0, 0, 0, 1, 0, 0, 9 )", "getFirstHitCollider", Numbers(S(pScene), {0, 0, 0, 1, 0, 0, 9}),
         {"nil", "0", "0"}},
        {"scene.getFirstHitCollider ( hScene, 0, 0, 0, 0, 0, 0, 20 )", "getFirstHitCollider", Numbers(S(pScene), {0, 0, 0, 0, 0, 0, 20}),
         {"nil", "0", "0"}},
        {"scene.getFirstHitCollider ( hScene, 0, 5, 0, 1, 0, 0, 20 )", "getFirstHitCollider", Numbers(S(pScene), {0, 5, 0, 1, 0, 0, 20}),
         {"nil", "0", "0"}},
        {"scene.getFirstHitCollider ( nil, 0, 0, 0, 1, 0, 0, 20 )", "getFirstHitCollider", Numbers(none, {0, 0, 0, 1, 0, 0, 20}), {"nil", "0", "0"}},
        {"scene.getFirstHitColliderWithID ( hScene, 0, 0, 0, 1, 0, 0, 20, 7.5 )", "getFirstHitColliderWithID",
         Numbers(S(pScene), {0, 0, 0, 1, 0, 0, 20, 7.5f}), {"wall", "9"}},
        {"scene.getFirstHitColliderWithID ( hScene, 0, 0, 0, 1, 0, 0, 20, 263 )", "getFirstHitColliderWithID",
         Numbers(S(pScene), {0, 0, 0, 1, 0, 0, 20, 263}), {"nil", "0"}},
        {"scene.getFirstHitColliderWithID ( hScene, 0, 0, 0, 1, 0, 0, 20, 0 )", "getFirstHitColliderWithID",
         Numbers(S(pScene), {0, 0, 0, 1, 0, 0, 20, 0}), {"nil", "0"}},
        {"scene.getFirstHitColliderWithIDEx ( hScene, 20, 0, 0, -1, 0, 0, 20, 7 )", "getFirstHitColliderWithIDEx",
         Numbers(S(pScene), {20, 0, 0, -1, 0, 0, 20, 7}), {"wall", "9", "11", "0", "0", "1", "0", "0"}},
        {"scene.getFirstHitColliderWithIDEx ( hScene, 20, 0, 0, -1, 0, 0, 20, -249 )", "getFirstHitColliderWithIDEx",
         Numbers(S(pScene), {20, 0, 0, -1, 0, 0, 20, -249}), {"nil", "0", "0", "0", "0", "0", "0", "0"}},
    });
    // launchRay orders its results differently from the casts above: whether it hit, the point,
    // the normal, and the distance last. A miss keeps all eight results, with false and zeros, as
    // in the other scene, which holds no objects.
    EXPECT_EQ(RunLua("scene.launchRay ( hScene, 0, 0, 0, 1, 0, 0, 20 )"), (Lines{"true", "9", "0", "0", "-1", "0", "0", "9"}));
    EXPECT_EQ(RunLua("scene.launchRay ( hOther, 0, 0, 0, 1, 0, 0, 20 )"), (Lines{"false", "0", "0", "0", "0", "0", "0", "0"}));
    // A disabled collision geometry is passed through.
    pWall->GetColliderAttributes()->SetGeomsEnabled(false);
    EXPECT_EQ(RunLua("scene.getFirstHitCollider ( hScene, 0, 0, 0, 1, 0, 0, 20 )"), (Lines{"nil", "0", "0"}));
}

TEST_F(AIScriptAPI_SceneTest, SensorCastsDropHitsPastTheLengthAndCompareIDsAsWholeNumbers)
{
    Object* sensor = New(Object::kTypeSensor, 4);
    ObjectSensorAttributes* sensors = sensor->GetSensorAttributes();
    int32 row;
    ASSERT_TRUE(sensors->AddSensor(row));
    sensors->SetSensorIDAt(uint32(row), 5);
    sensors->SetSensorShapeAt(uint32(row), ObjectSensorAttributes::kShapeSphere);
    // A unit sphere about the object's origin, which is then placed at z = 5. A cast from the
    // scene's origin along z therefore enters it at 5 - 1 = 4, the distance the rows below expect.
    sensors->SetSensorSphereAt(uint32(row), Sphere(Vector3(), 1.0f));
    Place(sensor, Vector3(0.0f, 0.0f, 5.0f));
    ASSERT_TRUE(pScene->AddObjectInternal(sensor, false));
    sensor->UpdateBoundingVolumes();
    aMade.push_back(sensor);
    const QelX::AIVariable none{};
    // The direction (0, 0, 3) still gives a distance of 4, so it is brought to unit length first,
    // and a length of 3.5 ends before the sphere. The ID 261 equals 5 in its low eight bits and
    // must not match. The range 2 to 9 includes 5 and 0 to 4 does not, but a negative lower end
    // matches nothing, even though 5 lies between -1 and 9.
    ExpectBothFaces({
        {"scene.getFirstHitSensor ( hScene, 0, 0, 0, 0, 0, 3, 10 )", "getFirstHitSensor", Numbers(S(pScene), {0, 0, 0, 0, 0, 3, 10}), {"made", "4", "5"}},
        {"scene.getFirstHitSensor ( hScene, 0, 0, 0, 0, 0, 1, 3.5 )", "getFirstHitSensor", Numbers(S(pScene), {0, 0, 0, 0, 0, 1, 3.5f}), {"nil", "0", "0"}},
        {"scene.getFirstHitSensor ( nil, 0, 0, 0, 0, 0, 1, 10 )", "getFirstHitSensor", Numbers(none, {0, 0, 0, 0, 0, 1, 10}), {"nil", "0", "0"}},
        {"scene.getFirstHitSensorWithID ( hScene, 0, 0, 0, 0, 0, 1, 10, 5 )", "getFirstHitSensorWithID", Numbers(S(pScene), {0, 0, 0, 0, 0, 1, 10, 5}), {"made", "4"}},
        {"scene.getFirstHitSensorWithID ( hScene, 0, 0, 0, 0, 0, 1, 10, 261 )", "getFirstHitSensorWithID", Numbers(S(pScene), {0, 0, 0, 0, 0, 1, 10, 261}), {"nil", "0"}},
        {"scene.getFirstHitSensorWithIDInRange ( hScene, 0, 0, 0, 0, 0, 1, 10, 2, 9 )", "getFirstHitSensorWithIDInRange",
         Numbers(S(pScene), {0, 0, 0, 0, 0, 1, 10, 2, 9}), {"made", "4", "5"}},
        {"scene.getFirstHitSensorWithIDInRange ( hScene, 0, 0, 0, 0, 0, 1, 10, -1, 9 )", "getFirstHitSensorWithIDInRange",
         Numbers(S(pScene), {0, 0, 0, 0, 0, 1, 10, -1, 9}), {"nil", "0", "0"}},
        {"scene.getFirstHitSensorWithIDInRange ( hScene, 0, 0, 0, 0, 0, 1, 10, 0, 4 )", "getFirstHitSensorWithIDInRange",
         Numbers(S(pScene), {0, 0, 0, 0, 0, 1, 10, 0, 4}), {"nil", "0", "0"}},
    });
}

TEST_F(AIScriptAPI_SceneTest, RuntimeObjectsAreMadeVisibleAndLeaveAtTheDeferredStep)
{
    LogRecorder log;
    const QelX::AIVariable none{};
    Object* first = nullptr;
    Object* second = nullptr;
    // The result is just a handle, so the object behind it is fetched as the last in the scene's
    // list, where a new one is added. The Lua pass makes the first object and the native pass the
    // second, hence the runtime counts of 1 and 2.
    for (bool native : {false, true})
    {
        const Lines made = RunFace(native, "scene.createRuntimeObject ( hScene, '' )", "createRuntimeObject", {S(pScene), Text("")});
        ASSERT_EQ(made.size(), 1u);
        ASSERT_EQ(pGame->GetRuntimeObjectCount(), native ? 2u : 1u);
        (native ? second : first) = pScene->GetObjectAt(pScene->GetObjectCount() - 1);
    }
    ASSERT_TRUE(first && second);
    // Runtime objects take their IDs from a range of their own, from kFirstRuntimeObjectID upward,
    // and a later one gets a higher ID.
    EXPECT_GE(first->GetID(), Game::kFirstRuntimeObjectID);
    EXPECT_GT(second->GetID(), first->GetID());
    EXPECT_TRUE((first->GetFlags() & Object::kFlagVisible) && (second->GetFlags() & Object::kFlagVisible));
    EXPECT_EQ(first->GetScene(), pScene);
    // A native number names a model by its text; no such model gives nil.
    ExpectBothFaces({{"scene.createRuntimeObject ( hScene, 'NoSuchModel' )", "createRuntimeObject", {S(pScene), Text("NoSuchModel")}, {"nil"}},
                     {"scene.createRuntimeObject ( nil, '' )", "createRuntimeObject", {none, Text("")}, {"nil"}}});
    // The number is read as the name '12', which no model has. Like the two rows above it gives
    // nil, not an empty object as the empty name does.
    EXPECT_EQ(RunNative("createRuntimeObject", {S(pScene), Number(12)}), Lines{"nil"});
    EXPECT_GE(log.CountBeginningWith("Cannot load object model"), 1u);

    // An ordinary scene object is never destroyed; a runtime one stays in its scene, untagged and
    // detached, until the frame's deferred destruction.
    RunLua("scene.destroyRuntimeObject ( hScene, hPlain ) or 0");
    RunNative("destroyRuntimeObject", {S(pScene), H(pPlain)});
    EXPECT_EQ(pPlain->GetScene(), pScene);
    // Gives each of the two objects something that destruction must undo at once: the first gets a
    // tag, the second becomes a child of the crate, which turns the crate into a group.
    ASSERT_TRUE(pScene->SetObjectTag("Spare", first->GetID()));
    Attach(pCrate, second);
    RunLua("scene.destroyRuntimeObject ( hScene, scene.getTaggedObject ( hScene, 'Spare' ) ) or 0");
    RunNative("destroyRuntimeObject", {S(pScene), H(second)});
    // The object can still be found by its ID after the call, but no longer by its tag. A script
    // can thus destroy an object in the middle of a frame without the object vanishing under code
    // that still uses it.
    EXPECT_EQ(pScene->FindObject(first->GetID()), first);
    EXPECT_EQ(pScene->FindTaggedObject("Spare"), nullptr);
    EXPECT_FALSE(pCrate->HasType(Object::kTypeGroup)) << "a parent whose last runtime child went is no longer a group";
    // The ID is copied now because the next call destroys the object, after which the pointer must
    // not be read.
    const uint32 firstID = first->GetID();
    pGame->DestroyPendingRuntimeObjects();
    EXPECT_EQ(pScene->FindObject(firstID), nullptr);
    EXPECT_EQ(pGame->GetRuntimeObjectCount(), 0u);
    EXPECT_EQ(pScene->GetObjectCount(), 3u);
}

TEST_F(AIScriptAPI_SceneTest, CombiningAGroupBakesItsShapesIntoOneNewRuntimeObject)
{
    // Three pieces at x = 0, 5 and 10 within a group that itself stands at (1, 2, 3). The middle
    // one alone is also a sensor, so the combined object shows whether one child's type is enough
    // to be passed on.
    Object* group = New(0, 40);
    Place(group, Vector3(1.0f, 2.0f, 3.0f));
    for (int i = 0; i < 3; ++i)
        Attach(group, Piece(i == 1 ? Object::kTypeSensor : 0, Vector3(float(i) * 5.0f, 0.0f, 0.0f)));
    ObjectSensorAttributes* sensors = group->GetGroupAttributes()->GetChildAt(1)->GetSensorAttributes();
    int32 sensor = -1;
    ASSERT_TRUE(sensors->AddSensor(sensor));
    // Half a unit along x in the child's own space. The child sits at 5 within the group, so the
    // combined object must hold this sensor at 5.5.
    sensors->GetSensorAt(uint32(sensor)).oCenterOrMin = Vector3(0.5f, 0.0f, 0.0f);
    group->Update(true);
    SetGlobal("hGroup", group);
    const uint32 objects = pScene->GetObjectCount();
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native" : "lua");
        const Lines made = RunFace(native, "scene.combineRuntimeObjectsGroup ( hScene, hGroup )", "combineRuntimeObjectsGroup", {S(pScene), H(group)});
        ASSERT_EQ(made, Lines{"handle"});
        ASSERT_EQ(pScene->GetObjectCount(), objects + 1);
        Object* combined = pScene->GetObjectAt(pScene->GetObjectCount() - 1);
        EXPECT_TRUE(combined->IsRuntimeObject());
        // A single sensor among the children makes the combined object a sensor. Colliders follow
        // a stricter rule, tested further down: either all the children have one or none has.
        EXPECT_EQ(combined->GetTypeFlags(), Object::kTypeShape | Object::kTypeSensor);
        EXPECT_TRUE(GeometryTest::VectorNear(combined->GetTransform().GetTranslation(), Vector3(1.0f, 2.0f, 3.0f)));
        // One subset: the children's vertices in the group's space, their indices offset.
        const GFXMesh* mesh = combined->GetShapeAttributes()->GetMesh();
        // Three pieces of three corners make nine vertices. Vertex 4 is the second corner of the
        // middle piece, (1, 0, 0) + (5, 0, 0) = (6, 0, 0), and vertex 8 the third corner of the
        // last, (0, 1, 0) + (10, 0, 0) = (10, 1, 0). The group's own position is not baked in, as
        // the combined object's transform carries it. Each piece's indices 0, 1, 2 move up by the
        // vertices before it, so the last piece uses 6, 7, 8.
        ASSERT_EQ(mesh->GetSubsetCount(), 1u);
        const GFXVertexBuffer* vertices = mesh->GetSubset(0)->GetVertexBuffer();
        ASSERT_EQ(vertices->GetVertexCount(), 9u);
        EXPECT_TRUE(GeometryTest::VectorNear(PositionOf(vertices, 4), Vector3(6.0f, 0.0f, 0.0f)));
        EXPECT_TRUE(GeometryTest::VectorNear(PositionOf(vertices, 8), Vector3(10.0f, 1.0f, 0.0f)));
        EXPECT_EQ(ReadIndices(mesh->GetSubset(0)->GetIndexBuffer()), (std::vector<uint32>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
        ASSERT_EQ(combined->GetSensorAttributes()->GetSensorCount(), 1u);
        EXPECT_TRUE(GeometryTest::VectorNear(combined->GetSensorAttributes()->GetSensorAt(0).oCenterOrMin, Vector3(5.5f, 0.0f, 0.0f)));
        // The group stays as it was.
        EXPECT_EQ(group->GetGroupAttributes()->GetChildCount(), 3u);
        // Taken out again so that the native pass starts from the same object count and again
        // finds its own result last in the list.
        pScene->RemoveObject(combined, true);
    }

    // Refusals leave neither a runtime object nor a scene object behind.
    const uint32 runtime = pGame->GetRuntimeObjectCount();
    // Tries the group as it stands at the moment of the call, on both faces, and checks that
    // neither the game nor the scene gained an object. Each case below changes the group first and
    // takes its change back where the next case needs it gone, so that a refusal has a single
    // cause.
    auto refused = [&](const char* why) {
        SCOPED_TRACE(why);
        ExpectBothFaces({{"scene.combineRuntimeObjectsGroup ( hScene, hGroup )", "combineRuntimeObjectsGroup", {S(pScene), H(group)}, {"nil"}}});
        EXPECT_EQ(pGame->GetRuntimeObjectCount(), runtime);
        EXPECT_EQ(pScene->GetObjectCount(), objects);
    };
    Object* light = Piece(Object::kTypeLight, Vector3());
    Attach(group, light);
    refused("a light among the children");
    group->GetGroupAttributes()->RemoveChild(light);
    Object* mover = Piece(0, Vector3());
    ASSERT_TRUE(mover->CreateAIController());
    Attach(group, mover);
    refused("a child with a controller");
    group->GetGroupAttributes()->RemoveChild(mover);
    // Two of the three children become colliders. Such a mix is refused, since the result is one
    // object that either is a collider or is not.
    group->GetGroupAttributes()->GetChildAt(0)->CreateAttributes(Object::kTypeCollider, false);
    group->GetGroupAttributes()->GetChildAt(1)->CreateAttributes(Object::kTypeCollider, false);
    refused("two colliders among three shapes");
    // The third child becomes a collider too, so that the colliders agree and the refusal that
    // follows can come from nothing but the group's own shape. The colliders stay in place for the
    // successful combination at the end.
    group->GetGroupAttributes()->GetChildAt(2)->CreateAttributes(Object::kTypeCollider, false);
    group->CreateAttributes(Object::kTypeShape, false);
    refused("a group that is also a shape");
    group->DestroyAttributes(Object::kTypeShape, false);
    // The plain object is no group, so there is nothing to combine. Without a scene the valid
    // group is refused as well, and the runtime count must not have moved in either case.
    ExpectBothFaces({{"scene.combineRuntimeObjectsGroup ( hScene, hPlain )", "combineRuntimeObjectsGroup", {S(pScene), H(pPlain)}, {"nil"}},
                     {"scene.combineRuntimeObjectsGroup ( nil, hGroup )", "combineRuntimeObjectsGroup", {QelX::AIVariable(), H(group)}, {"nil"}}});
    EXPECT_EQ(pGame->GetRuntimeObjectCount(), runtime);
    // Every child a collider: the combined object is one too.
    const Lines made = RunLua("scene.combineRuntimeObjectsGroup ( hScene, hGroup )");
    ASSERT_EQ(made, Lines{"handle"});
    EXPECT_TRUE(pScene->GetObjectAt(pScene->GetObjectCount() - 1)->HasType(Object::kTypeCollider));
}

// A turned group: the baked pieces and sensors stand where the children stood.
TEST_F(AIScriptAPI_SceneTest, CombiningATurnedGroupKeepsItsPiecesInPlace)
{
    Object* group = New(0, 41);
    Place(group, Vector3(10.0f, 0.0f, 0.0f));
    Quaternion turn;
    // The angle is in radians, a quarter turn about z. The child's offset of (1, 0, 0) then points
    // along y, which puts its origin one unit beside the group's (10, 0, 0).
    turn.SetAxisAngle(Vector3(0.0f, 0.0f, 1.0f), 1.5707964f);
    group->GetTransform().SetRotation(turn, kParentSpace);
    Object* child = Piece(Object::kTypeSensor, Vector3(1.0f, 0.0f, 0.0f));
    Attach(group, child);
    int32 sensor = -1;
    ASSERT_TRUE(child->GetSensorAttributes()->AddSensor(sensor));
    child->GetSensorAttributes()->GetSensorAt(uint32(sensor)).oCenterOrMin = Vector3(0.5f, 0.0f, 0.0f);
    group->Update(true);
    SetGlobal("hGroup", group);
    ASSERT_EQ(RunLua("scene.combineRuntimeObjectsGroup ( hScene, hGroup )"), Lines{"handle"});
    Object* combined = pScene->GetObjectAt(pScene->GetObjectCount() - 1);
    const GFXVertexBuffer* vertices = combined->GetShapeAttributes()->GetMesh()->GetSubset(0)->GetVertexBuffer();
    // Baked vertices are compared in world space, taken through the combined object's matrix, with
    // the child's corners taken through the child's own. The check therefore holds whether the
    // turn ends up in the vertices or in the combined object's transform, but fails if it is lost
    // or applied twice.
    const Matrix44& placed = combined->GetTransform().GetGlobalMatrix();
    const Matrix44& stood = child->GetTransform().GetGlobalMatrix();
    // The child's corners (0, 0, 0), (1, 0, 0) and (0, 1, 0).
    const Vector3 corners[] = {Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f)};
    for (uint32 v = 0; v < 3; ++v)
        EXPECT_TRUE(GeometryTest::VectorNear(placed.TransformPoint(PositionOf(vertices, v)), stood.TransformPoint(corners[v]), 1e-4f)) << v;
    // Turned a quarter about z, the child's origin is a unit off the group's x line.
    EXPECT_NEAR(placed.TransformPoint(PositionOf(vertices, 0)).x, 10.0f, 1e-4f);
    // Only the distance is checked, so the test does not depend on which way a positive angle
    // turns. That the baked piece and the child lie on the same side is settled by the loop above.
    EXPECT_NEAR(std::fabs(placed.TransformPoint(PositionOf(vertices, 0)).y), 1.0f, 1e-4f);
    // The sensor is held to the same rule as the mesh: its centre, (0.5, 0, 0) in the child's
    // space, must come out at the same world point from the combined object as from the child.
    EXPECT_TRUE(GeometryTest::VectorNear(combined->GetSensorAttributes()->GetSensorWorldSphereAt(0).oCenter,
                                         child->GetSensorAttributes()->GetSensorWorldSphereAt(0).oCenter, 1e-4f));
}

// What the message queue is asked to deliver: "<kind>:<target>".
std::vector<std::string>& Delivered()
{
    // The list is static because the callback that fills it is a plain function, installed without
    // any context of its own. It outlives a single test, so whoever reads it has to clear it
    // first.
    static std::vector<std::string> delivered;
    return delivered;
}

// Notes the kind and target of one message. The record begins with a 16-bit size that leaves out
// the size field itself, so the field's size is added to get the length of the whole record. A
// record whose layout cannot be read adds nothing to the list, and the result is true either way.
bool RecordDelivery(const uint8* record, void*)
{
    MessageRecord::Layout layout;
    if (MessageRecord::ReadLayout(record, MessageRecord::ReadU16(record) + MessageRecord::kSizeFieldSize, layout))
        Delivered().push_back(std::to_string(layout.iKind) + ":" + std::to_string(layout.iTargetID));
    return true;
}

TEST_F(AIScriptAPI_SceneTest, EventsReachTheSceneTheUsersInItAndTheChosenModels)
{
    LogRecorder log;
    // Door has a handler for onOpen and Lamp has none, which is what separates the sends to '*'
    // from those to a named model below. The plain object gets Door and the crate gets Lamp.
    AIModel* door = NewAIModel("Door", {"onOpen"});
    AIModel* lamp = NewAIModel("Lamp", {});
    for (auto [object, model] : {std::pair{pPlain, door}, std::pair{pCrate, lamp}})
    {
        ASSERT_TRUE(object->CreateAIController());
        ASSERT_TRUE(object->GetAIController()->AddAIModel(model));
        // Both objects were in the scene before they got a controller, so the scene is asked to
        // bring its cached view of them up to date.
        pScene->UpdateObjectFastAccessCache(object);
    }
    MessageManager* messages = pGame->GetMessageManager();
    messages->SetFilterCallback(&RecordDelivery, nullptr);
    // Runs one send and returns what was delivered. The list is emptied before the call, and the
    // flush comes after it because sending only puts messages in the queue. The lambda returns a
    // copy, so the next send can clear the list without touching an earlier result.
    auto sent = [&](bool native, const char* lua, const char* function, std::vector<QelX::AIVariable> arguments) {
        Delivered().clear();
        RunFace(native, lua, function, arguments);
        messages->FlushAIMessages();
        return Delivered();
    };
    // The message to the scene itself, which sendEventToAllUsers sends even when the scene has no
    // users, as the first check in the loop shows.
    const std::string scene = "34:" + std::to_string(pScene->GetID());
    const uint32 userID = pGame->GetPlayerAt(0)->GetID();
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native" : "Lua");
        EXPECT_EQ(sent(native, "scene.sendEventToAllUsers ( hScene, 'UserAI', 'onHello', 1 ) or 0", "sendEventToAllUsers",
                       {S(pScene), Text("UserAI"), Text("onHello"), Number(1)}),
                  Lines{scene});
        // With one user in the scene the same call delivers two messages, the scene's first and
        // then the user's. The user is removed again right after, so that the native pass also
        // begins with a scene without users.
        pScene->AddUser(userID);
        EXPECT_EQ(sent(native, "scene.sendEventToAllUsers ( hScene, 'UserAI', 'onHello', {} ) or 0", "sendEventToAllUsers",
                       {S(pScene), Text("UserAI"), Text("onHello"), Native(0x40, 0)}),
                  (Lines{scene, "17:" + std::to_string(userID)}));
        pScene->RemoveUser(userID);
        // '*' reaches the objects whose model handles the event, so the plain object with Door
        // gets it and the crate with Lamp does not. Naming a model skips that test: 'Lamp' is sent
        // onOpen although it has no such handler. Names are matched by case, so 'lamp' reaches
        // nobody.
        EXPECT_EQ(sent(native, "scene.sendEventToAllObjects ( hScene, '*', 'onOpen' ) or 0", "sendEventToAllObjects",
                       {S(pScene), Text("*"), Text("onOpen")}),
                  Lines{"1:1"});
        EXPECT_EQ(sent(native, "scene.sendEventToAllObjects ( hScene, 'Lamp', 'onOpen' ) or 0", "sendEventToAllObjects",
                       {S(pScene), Text("Lamp"), Text("onOpen")}),
                  Lines{"1:2"});
        EXPECT_EQ(sent(native, "scene.sendEventToAllObjects ( hScene, 'lamp', 'onOpen' ) or 0", "sendEventToAllObjects",
                       {S(pScene), Text("lamp"), Text("onOpen")}),
                  Lines{});
        EXPECT_EQ(sent(native, "scene.sendEventToAllObjects ( nil, '*', 'onOpen' ) or 0", "sendEventToAllObjects",
                       {QelX::AIVariable(), Text("*"), Text("onOpen")}),
                  Lines{});
    }
    // The table passed as an argument cannot be carried in a message, yet both messages are still
    // sent, as the checks above show. The price is one warning per message: two messages on each
    // of two faces make four.
    const LogLine warned = {'W', LogCategory::kScripting, "Unsupported argument : please contact support (because it should be)"};
    EXPECT_EQ(std::count(LogRecorder::Lines().begin(), LogRecorder::Lines().end(), warned), 4)
        << "the table, read again for each of the two messages, on each face";
    // Removes the recorder, so that messages flushed after this test are no longer written into
    // the static list.
    messages->SetFilterCallback(nullptr, nullptr);
}

// The whole tour from one script: list the objects, cast at the wall, make, tag and unmake.
TEST_F(AIScriptAPI_SceneTest, AScriptListsCastsCreatesTagsAndDestroys)
{
    // The steps are wrapped in a function that is called on the spot, because RunLua evaluates an
    // expression. The tags are listed before the wall gets its own, so the list shows the crate's
    // alone. Asking for the tag of the object that was hit then proves that the cast found the
    // wall.
    const Lines results = RunLua(R"(
        (function ()
            local names = ""
            for i = 0, scene.getObjectCount ( hScene ) - 1 do
                names = names .. ( scene.getObjectTag ( hScene, scene.getObjectAt ( hScene, i ) ) or "" ) .. ";"
            end
            scene.setObjectTag ( hScene, hWall, "Wall" )
            local hHit, nDist, nSurface = scene.getFirstHitCollider ( hScene, 0, 0, 0, 1, 0, 0, 50 )
            local hMade = scene.createRuntimeObject ( hScene, "" )
            local bTagged = scene.setObjectTag ( hScene, hMade, "Made" )
            local nBefore = scene.getObjectCount ( hScene )
            scene.destroyRuntimeObject ( hScene, scene.getTaggedObject ( hScene, "Made" ) )
            return names, scene.getObjectTag ( hScene, hHit ), nDist, nSurface, bTagged, nBefore, scene.getTaggedObjectCount ( hScene )
        end) ()
    )");
    // The names are three entries, each ending in a semicolon, with only the middle one filled.
    // The count of 4 was taken before the destroy call and includes the new object. The final 2
    // counts the tags of the crate and the wall: the destroyed object's tag is gone at once,
    // though the object itself stays until the deferred step below.
    EXPECT_EQ(results, (Lines{"';Crate;;'", "'Wall'", "9", "7", "true", "4", "2"}));
    pGame->DestroyPendingRuntimeObjects();
    EXPECT_EQ(pScene->GetObjectCount(), 3u);
}
}
}
