/*
 * Checks the shape script package from its registration down to the state its calls leave behind.
 * The first test compares the package's tables of functions and constants with the rows expected
 * of them. The others run tables of calls, then read the mesh instance, its override records per
 * subset, or a movie's flags. Rows in one table share state and the asserts after it describe what
 * the last rows left, so adding or moving a row can change both. ResetShape is passed along
 * wherever a table alters the shape and has to start again from its first row.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Shape.h"
#include "EngineCore/HighLevel/AI/AINativeAPI.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

#include "Tests/Support/ShapePackageTestSupport.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;
using Params = GFXMeshInstance::OverriddenParams;

class AIScriptAPI_ShapeTest : public ShapePackageTest
{
protected:
    AIScriptAPI_ShapeTest() : ShapePackageTest(AIScriptAPI_Shape::GetInstance()) {}

    // Gives the stored override record itself, for checks that the getters cannot make, such as
    // which override bits are set. The subset must already have a record, because the pointer
    // found is used unchecked.
    const Params& Record(uint32 subset) const { return *Instance()->FindOverriddenParams(subset); }
};

TEST_F(AIScriptAPI_ShapeTest, ThePackageSitsBetweenSfxAndSoundWithItsRecords)
{
    ExpectRegisteredBetween("sfx", "sound");
    // Every public row has a native face, found under its key; the retired ones are for scripts alone.
    const AIScriptAPI registry;
    // The table keeps no callbacks until RegisterAllCallbacksOnce has run, so the lookups below
    // have to come after it.
    AINativeAPI table(&registry);
    table.RegisterAllCallbacksOnce();
    // Public rows carry no flags. The callback found under the key made from "shape" and the row's
    // name must be the very one in the row, so two names sharing a key or a row left unregistered
    // would show here.
    for (uint32 i = 0; i < rPackage.GetFunctionCount(); ++i)
    {
        const ScriptAPIFunction* row = rPackage.GetFunctionAt(i);
        EXPECT_EQ(row->iFlags, 0u) << row->pName;
        EXPECT_EQ(table.Find(ScriptNativeKey::Of("shape", row->pName)), row->pNativeCallback) << row->pName;
        EXPECT_NE(row->pNativeCallback, nullptr) << row->pName;
    }
    // The native-only function is absent from the public rows but is still found under the same
    // kind of key.
    EXPECT_NE(table.Find(ScriptNativeKey::Of("shape", "setMeshSubsetVertexColors")), nullptr);
    const std::pair<const char*, const char*> firstAndLast[] = {{"setMeshOpacity", "hObject, nOpacity"},
                                                                {"getCurveLength", "hObject, nCurveIndex"}};
    // Pinning both ends of the table catches a row put before the first or after the last.
    EXPECT_STREQ(rPackage.GetFunctionAt(0)->pName, firstAndLast[0].first);
    EXPECT_STREQ(rPackage.GetFunctionAt(0)->pArguments, firstAndLast[0].second);
    EXPECT_STREQ(rPackage.GetFunctionAt(rPackage.GetFunctionCount() - 1)->pName, firstAndLast[1].first);
    // Three override getters publish two result names and answer one.
    for (uint32 i = 0; i < rPackage.GetFunctionCount(); ++i)
    {
        // The row is searched for by name, so functions may be added around it without touching
        // this check.
        if (std::string(rPackage.GetFunctionAt(i)->pName) == "getMeshSubsetMaterialNormalMapOverride")
        {
            EXPECT_STREQ(rPackage.GetFunctionAt(i)->pResults, "sMapName, kMapType");
        }
    }
    const char* deprecated[] = {"setSkeletonJointTranslation",     "setSkeletonJointRotation",       "setSkeletonJointUniformScale",
                                "setSkeletonJointScale",           "setMeshSubsetAdditionalEmissive", "setMeshSubsetAdditionalAmbient",
                                "setMeshSubsetAdditionalDiffuse",  "setMeshAdditionalEmissive",       "setMeshAdditionalAmbient",
                                "setMeshAdditionalDiffuse"};
    // The counts must agree before the loop starts, since the loop indexes the package's table by
    // the length of this list. The order is compared too.
    ASSERT_EQ(rPackage.GetDeprecatedFunctionCount(), std::size(deprecated));
    for (uint32 i = 0; i < std::size(deprecated); ++i)
    {
        const ScriptAPIFunction* row = rPackage.GetDeprecatedFunctionAt(i);
        EXPECT_STREQ(row->pName, deprecated[i]);
        // Flag 1 marks a retired row, against 0 on the public ones. With no native callback these
        // functions can be tested through Lua only.
        EXPECT_EQ(row->iFlags, 1u);
        EXPECT_EQ(row->pNativeCallback, nullptr);
    }
    ASSERT_EQ(rPackage.GetNativeOnlyFunctionCount(), 1u);
    EXPECT_STREQ(rPackage.GetNativeOnlyFunctionAt(0)->pName, "setMeshSubsetVertexColors");
    // Listed in the package's own order, which is not always by value: the pixel map, 5, comes
    // before the movie, 4. The mesh options are single bits that can be added together, and the
    // lock mode for reading and writing, 3, is 1 and 2 combined.
    const std::pair<const char*, float> constants[] = {
        {"kCurveTypePolyLine", 0},        {"kCurveTypeBSpline", 1},          {"kCurveTypeBezier", 2},
        {"kCurveTypeCatmullRom", 3},      {"kMapTypeUnknown", 0},            {"kMapTypeTexture", 1},
        {"kMapTypeTextureClip", 2},       {"kMapTypeRenderMap", 3},          {"kMapTypePixelMap", 5},
        {"kMapTypeMovie", 4},             {"kMeshOptionDynamicOccluder", 1}, {"kMeshOptionStaticOccluder", 4},
        {"kMeshOptionIgnoreShadowsWhenOccluded", 32}, {"kMeshOptionIgnoreShadowsWhenOutOfFrustum", 64},
        {"kLockModeRead", 1},             {"kLockModeWrite", 2},             {"kLockModeReadWrite", 3}};
    ASSERT_EQ(rPackage.GetConstantCount(), std::size(constants));
    for (uint32 i = 0; i < std::size(constants); ++i)
    {
        EXPECT_STREQ(rPackage.GetConstantAt(i)->pName, constants[i].first);
        // Exact comparison is sound here, because small whole numbers have no rounding error in a
        // float.
        EXPECT_EQ(rPackage.GetConstantAt(i)->fValue, constants[i].second);
    }
}

// Opacity, subset materials and the colour and level overrides, through both faces.
TEST_F(AIScriptAPI_ShapeTest, MaterialsAndOverridesReachTheMeshInstance)
{
    // Material rules the rows rely on: subset -1 acts on subset 0, an unknown material name leaves
    // the current one in place, and an empty name removes it. Names are compared with their case.
    // A subset without a material does not match even the empty name.
    const QelX::AIVariable h = oShape;
    // Mesh opacity and colour parts are held as bytes with the fraction cut off: 0.5 * 255 = 127.5
    // becomes 127 and reads back as 127 / 255 = 0.498, while 0.2 is exactly 51. The opacity and
    // threshold overrides come back as 0.3 and 0.25, which byte steps could not give. Values are
    // held between 0 and 1, so an effect intensity of 2 reads as 1 and a factor of -1 as 0.
    ExpectSequence(
        {
            {"getMeshOpacity", {h}, {"1"}},
            {"setMeshOpacity", {h, Number(0.5f)}, {}},
            {"getMeshOpacity", {h}, {"0.498"}},
            {"getMeshSubsetCount", {h}, {"2"}},
            {"getMeshSubsetMaterialName", {h, Number(0)}, {"''"}},
            {"setMeshSubsetMaterial", {h, Number(0), Text("Mat/Red")}, {}},
            {"getMeshSubsetMaterialName", {h, Number(-1)}, {"'Mat/Red'"}},
            {"compareMeshSubsetMaterial", {h, Number(0), Text("Mat/Red")}, {"true"}},
            {"compareMeshSubsetMaterial", {h, Number(0), Text("mat/red")}, {"false"}},
            {"setMeshSubsetMaterial", {h, Number(0), Text("Mat/Missing")}, {}},
            {"getMeshSubsetMaterialName", {h, Number(0)}, {"'Mat/Red'"}},
            // Past the subsets the table grows: an entry no subset draws with.
            {"setMeshSubsetMaterial", {h, Number(9), Text("Mat/Blue")}, {}},
            {"getMeshSubsetMaterialName", {h, Number(9)}, {"'Mat/Blue'"}},
            {"getMeshSubsetMaterialName", {h, Number(10)}, {"''"}},
            {"setMeshSubsetMaterial", {h, Number(0), Text("")}, {}},
            {"getMeshSubsetMaterialName", {h, Number(0)}, {"''"}},
            {"compareMeshSubsetMaterial", {h, Number(0), Text("")}, {"false"}},
            {"setMeshMaterial", {h, Text("Mat/Blue")}, {}},
            {"getMeshSubsetMaterialName", {h, Number(1)}, {"'Mat/Blue'"}},
            {"overrideMeshSubsetMaterialEmissive", {h, Number(0), Number(1), Number(0.5f), Number(0), Number(1)}, {}},
            {"getMeshSubsetMaterialEmissiveOverride", {h, Number(0)}, {"1", "0.498", "0", "1"}},
            {"overrideMeshSubsetMaterialEmissive", {h, Number(0), Number(1), Number(0.5f), Number(0), Number(0)}, {}},
            {"getMeshSubsetMaterialEmissiveOverride", {h, Number(0)}, {"1", "0.498", "0", "0"}},
            {"overrideMeshSubsetMaterialShininess", {h, Number(-1), Number(2), Number(-1)}, {}},
            {"getMeshSubsetMaterialShininessOverride", {h, Number(0)}, {"1", "0"}},
            // Past the records of an instance that has some: the records' zeros, or the getter's own defaults.
            {"getMeshSubsetMaterialShininessOverride", {h, Number(1)}, {"0", "0"}},
            {"getMeshSubsetMaterialOpacityOverride", {h, Number(5)}, {"1", "0"}},
            {"overrideMeshSubsetMaterialOpacity", {h, Number(3), Number(0.3f), Number(0.0000005f)}, {}},
            {"getMeshSubsetMaterialOpacityOverride", {h, Number(3)}, {"0.3", "0"}},
            {"getMeshSubsetMaterialOpacityOverride", {h, Number(1)}, {"0", "0"}},
            {"overrideMeshSubsetMaterialOpacityThreshold", {h, Number(0), Number(0.25f), Number(0.5f)}, {}},
            {"getMeshSubsetMaterialOpacityThresholdOverride", {h, Number(0)}, {"0.25", "0.5"}},
            {"overrideMeshSubsetMaterialEffectIntensity", {h, Number(0), Number(2), Number(0.5f)}, {}},
            {"getMeshSubsetMaterialEffectIntensityOverride", {h, Number(0)}, {"1", "0.5"}},
            {"getMeshSubsetMaterialEffectIntensityOverride", {h, Number(7)}, {"1", "0"}},
            {"overrideMeshSubsetMaterialFresnel", {h, Number(0), Number(1), Number(0), Number(0), Number(0.5f), Number(2)}, {}},
            {"getMeshSubsetMaterialFresnelOverride", {h, Number(0)}, {"1", "0", "0", "0.498", "1"}},
            {"overrideMeshMaterialDiffuse", {h, Number(0), Number(1), Number(0), Number(1)}, {}},
            {"getMeshSubsetMaterialDiffuseOverride", {h, Number(1)}, {"0", "1", "0", "1"}},
            {"overrideMeshMaterialAmbient", {h, Number(0.2f), Number(0), Number(0), Number(0.5f)}, {}},
            {"getMeshSubsetMaterialAmbientOverride", {h, Number(1)}, {"0.2", "0", "0", "0.498"}},
            {"overrideMeshMaterialSpecular", {h, Number(1), Number(1), Number(1), Number(1)}, {}},
            {"getMeshSubsetMaterialSpecularOverride", {h, Number(0)}, {"1", "1", "1", "1"}},
            {"overrideMeshMaterialEmissive", {h, Number(0), Number(0), Number(1), Number(1)}, {}},
            {"overrideMeshMaterialFresnel", {h, Number(0), Number(0), Number(1), Number(1), Number(0.25f)}, {}},
            {"getMeshSubsetMaterialFresnelOverride", {h, Number(1)}, {"0", "0", "1", "1", "0.25"}},
            {"enableMeshFrustumCulling", {h, Boolean(true)}, {}},
        },
        [this] { ResetShape(); });
    EXPECT_EQ(Instance()->GetOpacity(), 127);
    EXPECT_EQ(Instance()->GetSubsetMaterial(0), pBlue);
    // Setting a material at index 9 grew the table to 10 entries, although the mesh still has 2
    // subsets.
    EXPECT_EQ(Instance()->GetSubsetMaterialCount(), 10u);
    // The highest subset overridden was 3, so records 0 to 3 exist. This is also why subset 1 read
    // zeros for its opacity override while subset 5, beyond the records, read the default of 1
    // with factor 0.
    EXPECT_EQ(Instance()->GetOverriddenParamsCount(), 4u);
    // The override for the whole mesh came last and replaced subset 0's own. Blue of 1 gives
    // 0x0000FF and the factor of 1 fills the low byte.
    EXPECT_EQ(Record(0).iEmissive, 0x0000FFFFu);
    // The comparison is exact, so other overrides must add no bit. Shininess was given a factor of
    // -1, which counts as 0 and leaves its bit clear. The effect intensity and Fresnel overrides
    // are read back by their getters and add nothing to this value.
    EXPECT_EQ(Record(0).iOverrideBits, Params::kEmissive | Params::kAmbient | Params::kDiffuse | Params::kSpecular | Params::kOpacityThreshold);
    // The opacity override on this subset had a factor of 0.0000005. So small a factor counts as
    // none, and the bit stays clear even though the value 0.3 is kept.
    EXPECT_EQ(Record(3).iOverrideBits, 0);
    // The shininess of 2 was held at 1, which is 255 as a byte.
    EXPECT_EQ(Record(0).iShininess, 255);
    EXPECT_EQ(Record(0).iShininessFactor, 0);
    // The table's last row turned frustum culling on, which gives subset 0 a culling index buffer.
    // Turning it off has to remove the buffer again.
    EXPECT_NE(Instance()->GetCullingIndexBuffer(0), nullptr);
    RunLua("shape.enableMeshFrustumCulling ( hShape, false )");
    EXPECT_EQ(Instance()->GetCullingIndexBuffer(0), nullptr);
}

// Without a shape or its mesh instance setters change nothing and getters give their defaults.
TEST_F(AIScriptAPI_ShapeTest, WithoutAMeshInstanceGettersGiveTheirDefaults)
{
    // This one has shape attributes but no mesh, so it fails at a later point than the plain
    // object, which has no shape at all.
    Object* empty = New(Object::kTypeShape);
    // The targets are a plain object, a shape without a mesh, nil, a number where a handle
    // belongs, and a handle number this test never obtained. No reset is passed, because no row
    // may change anything. The defaults differ by getter: mesh opacity is 0, while the shininess,
    // opacity and effect intensity overrides give 1 with factor 0, and the additional scale gives
    // 1, 1.
    for (const QelX::AIVariable& target : {oPlain, H(empty), QelX::AIVariable(), Number(1), Testing::Handle(999)})
        ExpectSequence({
            {"setMeshOpacity", {target, Number(0)}, {}},
            {"getMeshOpacity", {target}, {"0"}},
            {"getMeshSubsetCount", {target}, {"0"}},
            {"getMeshSubsetMaterialName", {target, Number(0)}, {"''"}},
            {"compareMeshSubsetMaterial", {target, Number(0), Text("")}, {"false"}},
            {"overrideMeshSubsetMaterialDiffuse", {target, Number(0), Number(1), Number(1), Number(1), Number(1)}, {}},
            {"getMeshSubsetMaterialDiffuseOverride", {target, Number(0)}, {"0", "0", "0", "0"}},
            {"getMeshSubsetMaterialShininessOverride", {target, Number(0)}, {"1", "0"}},
            {"getMeshSubsetMaterialOpacityOverride", {target, Number(0)}, {"1", "0"}},
            {"getMeshSubsetMaterialEffectIntensityOverride", {target, Number(0)}, {"1", "0"}},
            {"getMeshSubsetMaterialEffectMap0Override", {target, Number(0)}, {"''", "0"}},
            {"getMeshSubsetMaterialEffectMap1Override", {target, Number(0)}, {"''"}},
            {"getMeshSubsetMaterialEffectMap0AdditionalUVScale", {target, Number(0)}, {"1", "1"}},
            {"getMeshLightMaskBit", {target, Number(0)}, {"false"}},
            {"getMeshSubsetVertexColor", {target, Number(0), Number(0)}, {"nil", "nil", "nil", "nil"}},
            {"getMesh", {target}, {"nil"}},
        });
    // Setters must not turn an object into a shape as a side effect, and the fixture's own shape
    // must keep its full opacity of 255.
    EXPECT_FALSE(pPlain->HasType(Object::kTypeShape));
    EXPECT_EQ(Instance()->GetOpacity(), 255);
}

// Map overrides by name and kind, and the material's own maps beside them.
TEST_F(AIScriptAPI_ShapeTest, MapOverridesTakeTheirKindAndLeaveTheMaterialsMaps)
{
    // The resources are registered under their names before the calls, because the override
    // functions look maps up by name and kind.
    GFXTexture* own = static_cast<GFXTexture*>(Named(GFXTexture::kResourceType, "Tex/Own"));
    Named(GFXTexture::kResourceType, "Tex/A");
    Named(GFXPixelMap::kResourceType, "Pix/P");
    GFXTextureClip* clip = static_cast<GFXTextureClip*>(Named(GFXTextureClip::kResourceType, "Clip/C"));
    // Red gets maps of its own but is not yet on the shape. The material getters must therefore
    // answer with nothing until a late row gives Red to subset 0, and the override getters must
    // not report these maps at all.
    pRed->SetEffectMap0Texture(own);
    pRed->SetNormalMapTextureClip(clip);
    const QelX::AIVariable h = oShape;
    // The kind defaults to 1, a texture, and a fraction is cut, so 2.7 means 2, a texture clip.
    // With a name given, kinds 0 and 6 are refused and the override in force stays, as it does for
    // a missing pixel map. An empty name clears the override whatever kind comes with it, shown
    // with 3 for the whole mesh and 0 for one subset.
    ExpectSequence(
        {
            {"getMeshSubsetMaterialEffectMap0Override", {h, Number(0)}, {"''", "0"}},
            {"overrideMeshSubsetMaterialEffectMap0", {h, Number(0), Text("Tex/A")}, {}},
            {"getMeshSubsetMaterialEffectMap0Override", {h, Number(0)}, {"'Tex/A'", "1"}},
            {"overrideMeshSubsetMaterialEffectMap0", {h, Number(0), Text("Pix/P"), Number(5)}, {}},
            {"getMeshSubsetMaterialEffectMap0Override", {h, Number(0)}, {"'Pix/P'", "5"}},
            // With a fifth argument the kind is a texture whatever the fourth says.
            {"overrideMeshSubsetMaterialEffectMap0", {h, Number(0), Text("Clip/C"), Number(2), Number(0)}, {}},
            {"getMeshSubsetMaterialEffectMap0Override", {h, Number(0)}, {"'Clip/C'", "1"}},
            {"overrideMeshSubsetMaterialEffectMap0", {h, Number(0), Text("Tex/A"), Number(0)}, {}},
            {"overrideMeshSubsetMaterialEffectMap0", {h, Number(0), Text("Tex/A"), Number(6)}, {}},
            {"overrideMeshSubsetMaterialEffectMap0", {h, Number(0), Text("Pix/Missing"), Number(5)}, {}},
            {"getMeshSubsetMaterialEffectMap0Override", {h, Number(0)}, {"'Clip/C'", "1"}},
            {"overrideMeshSubsetMaterialEffectMap0", {h, Number(0), Text("Clip/C"), Number(2.7f)}, {}},
            {"getMeshSubsetMaterialEffectMap0Override", {h, Number(0)}, {"'Clip/C'", "2"}},
            {"overrideMeshSubsetMaterialEffectMap1", {h, Number(0), Text("Tex/A")}, {}},
            {"getMeshSubsetMaterialEffectMap1Override", {h, Number(0)}, {"'Tex/A'"}},
            {"overrideMeshSubsetMaterialNormalMap", {h, Number(1), Text("Pix/P"), Number(5)}, {}},
            {"getMeshSubsetMaterialNormalMapOverride", {h, Number(1)}, {"'Pix/P'"}},
            {"overrideMeshMaterialSpecularMap", {h, Text("Tex/A")}, {}},
            {"getMeshSubsetMaterialSpecularMapOverride", {h, Number(1)}, {"'Tex/A'"}},
            {"overrideMeshMaterialEffectMap1", {h, Text("Clip/C"), Number(2)}, {}},
            {"getMeshSubsetMaterialEffectMap1Override", {h, Number(1)}, {"'Clip/C'"}},
            {"overrideMeshMaterialNormalMap", {h, Text(""), Number(3)}, {}},
            {"getMeshSubsetMaterialNormalMapOverride", {h, Number(1)}, {"''"}},
            {"overrideMeshMaterialEffectMap0", {h, Text("Tex/A"), Number(1)}, {}},
            {"getMeshSubsetMaterialEffectMap0Override", {h, Number(1)}, {"'Tex/A'", "1"}},
            {"overrideMeshSubsetMaterialEffectMap0", {h, Number(0), Text(""), Number(0)}, {}},
            {"getMeshSubsetMaterialEffectMap0Override", {h, Number(0)}, {"''", "0"}},
            {"getMeshSubsetMaterialEffectMap0", {h, Number(0)}, {"''", "0"}},
            {"setMeshSubsetMaterial", {h, Number(0), Text("Mat/Red")}, {}},
            {"getMeshSubsetMaterialEffectMap0", {h, Number(0)}, {"'Tex/Own'", "1"}},
            {"getMeshSubsetMaterialNormalMap", {h, Number(0)}, {"'Clip/C'", "2"}},
            {"getMeshSubsetMaterialEffectMap1", {h, Number(0)}, {"''", "0"}},
            {"getMeshSubsetMaterialSpecularMap", {h, Number(9)}, {"''", "0"}},
        },
        [this] { ResetShape(); });
    // Effect map 0 is entry 0. Its last row for this subset had an empty name, so the map is gone
    // from the record and its bit from the set below.
    EXPECT_EQ(Record(0).apMaps[0], nullptr);
    // The effect map 1 and specular map bits come from the calls for the whole mesh. Red's own
    // maps set no bit here.
    EXPECT_EQ(Record(0).iOverrideBits, Params::kEffectMap1 | Params::kSpecularMap);
    // Clearing effect map 0 on subset 0 left subset 1's alone. The pixel map set as its normal map
    // was cleared by the call for the whole mesh, so that bit is missing.
    EXPECT_EQ(Record(1).iOverrideBits, Params::kEffectMap0 | Params::kEffectMap1 | Params::kSpecularMap);
    // Entry 1 is effect map 1, last set to the clip with kind 2.
    EXPECT_EQ(Record(1).aMapKinds[1], GFXMapKind::kTextureClip);
}

// The subset's effect map 0 movie: its override's when the override is a movie, else its material's;
// without a material or a movie the controls do nothing and the readings give -1.
TEST_F(AIScriptAPI_ShapeTest, TheSubsetsMovieIsControlledWhereverItComesFrom)
{
    MOVMovie* shown = static_cast<MOVMovie*>(Named(MOVMovie::kResourceType, "Mov/Shown"));
    MOVMovie* over = static_cast<MOVMovie*>(Named(MOVMovie::kResourceType, "Mov/Over"));
    // The movie is put on the material only, and the shape has no material yet. That is why the
    // first row reads -1 and the reading turns to 0 once Red is set.
    pRed->SetEffectMap0Movie(shown);
    const QelX::AIVariable h = oShape;
    // The stop comes before the override, so it reaches the material's movie. After the override
    // with kind 4, play and the transparent colour reach the other one. Subset 7 has neither a
    // material nor an override, so the pause there must touch neither movie.
    ExpectSequence(
        {
            {"getMeshSubsetMaterialEffectMap0MoviePlaybackCursor", {h, Number(0)}, {"-1"}},
            {"setMeshSubsetMaterial", {h, Number(0), Text("Mat/Red")}, {}},
            {"getMeshSubsetMaterialEffectMap0MoviePlaybackCursor", {h, Number(0)}, {"0"}},
            {"getMeshSubsetMaterialEffectMap0MoviePlaybackProgress", {h, Number(0)}, {"0"}},
            {"getMeshSubsetMaterialEffectMap0MovieBufferingProgress", {h, Number(0)}, {"0"}},
            {"getMeshSubsetMaterialEffectMap0MovieBufferingProgress", {h, Number(9)}, {"-1"}},
            {"stopMeshSubsetMaterialEffectMap0Movie", {h, Number(0)}, {}},
            {"overrideMeshSubsetMaterialEffectMap0", {h, Number(0), Text("Mov/Over"), Number(4)}, {}},
            {"playMeshSubsetMaterialEffectMap0Movie", {h, Number(0)}, {}},
            {"setMeshSubsetMaterialEffectMap0MovieTransparentColor", {h, Number(0), Number(0), Number(1), Number(0), Number(0.5f)}, {}},
            {"pauseMeshSubsetMaterialEffectMap0Movie", {h, Number(7)}, {}},
        },
        [this] { ResetShape(); });
    // Stopping shows as paused with a rewind pending. Both flags are still set after the later
    // play, which proves that the play went to the overriding movie.
    EXPECT_EQ(shown->GetFlags() & (MOVMovie::kFlagPaused | MOVMovie::kFlagRewindPending), uint32(MOVMovie::kFlagPaused | MOVMovie::kFlagRewindPending));
    EXPECT_EQ(over->GetFlags() & MOVMovie::kFlagPaused, 0u);
    EXPECT_EQ(over->GetFlags() & MOVMovie::kFlagColorKey, uint32(MOVMovie::kFlagColorKey));
    // The colour 0, 1, 0 fills the upper three bytes and the last value the lowest: 0.5 * 255 cut
    // to 127 is 0x7F.
    EXPECT_EQ(over->GetTransparentColor(), 0x00FF007Fu);
    // No reset here, because the call needs the override that the table above left on subset 0. A
    // negative last value turns the colour key off.
    ExpectSequence({{"setMeshSubsetMaterialEffectMap0MovieTransparentColor", {h, Number(0), Number(0), Number(0), Number(0), Number(-1)}, {}}});
    EXPECT_EQ(over->GetFlags() & MOVMovie::kFlagColorKey, 0u);
}

// Extra texture-coordinate transforms, mask bits and options.
TEST_F(AIScriptAPI_ShapeTest, TransformsMasksAndOptionsAreKeptPerSubsetAndInstance)
{
    const QelX::AIVariable h = oShape;
    // Writing to subset 2 also makes the records below it, so subset 1 reads zeros from a record
    // and subset 3 reads them as the default. Mask bits run from 0 to 15: setting 16 is ignored
    // and reads false, while -1 acts on bit 0. Option 5 is 1 and 4 together, so one call sets
    // both.
    ExpectSequence(
        {
            {"getMeshSubsetMaterialEffectMap1AdditionalUVScale", {h, Number(0)}, {"1", "1"}},
            {"setMeshSubsetMaterialEffectMap0AdditionalUVOffset", {h, Number(2), Number(0.5f), Number(0)}, {}},
            {"getMeshSubsetMaterialEffectMap0AdditionalUVOffset", {h, Number(2)}, {"0.5", "0"}},
            {"getMeshSubsetMaterialEffectMap0AdditionalUVOffset", {h, Number(1)}, {"0", "0"}},
            {"getMeshSubsetMaterialEffectMap0AdditionalUVOffset", {h, Number(3)}, {"0", "0"}},
            {"setMeshSubsetMaterialEffectMap0AdditionalUVScale", {h, Number(2), Number(2), Number(1)}, {}},
            {"getMeshSubsetMaterialEffectMap0AdditionalUVScale", {h, Number(2)}, {"2", "1"}},
            {"setMeshSubsetMaterialEffectMap0AdditionalUVRotation", {h, Number(2), Number(0.5f), Number(0.5f), Number(90)}, {}},
            {"getMeshSubsetMaterialEffectMap0AdditionalUVRotation", {h, Number(2)}, {"0.5", "0.5", "90"}},
            {"setMeshSubsetMaterialEffectMap1AdditionalUVOffset", {h, Number(0), Number(-1), Number(3)}, {}},
            {"getMeshSubsetMaterialEffectMap1AdditionalUVOffset", {h, Number(0)}, {"-1", "3"}},
            {"setMeshSubsetMaterialEffectMap1AdditionalUVScale", {h, Number(0), Number(1), Number(1)}, {}},
            {"setMeshSubsetMaterialEffectMap1AdditionalUVRotation", {h, Number(0), Number(0), Number(1), Number(45)}, {}},
            {"getMeshSubsetMaterialEffectMap1AdditionalUVRotation", {h, Number(0)}, {"0", "1", "45"}},
            {"getMeshLightMaskBit", {h, Number(0)}, {"true"}},
            {"getMeshLightMaskBit", {h, Number(15)}, {"false"}},
            {"setMeshLightMaskBit", {h, Number(15), Boolean(true)}, {}},
            {"setMeshLightMaskBit", {h, Number(16), Boolean(true)}, {}},
            {"getMeshLightMaskBit", {h, Number(16)}, {"false"}},
            {"setMeshLightMaskBit", {h, Number(-1), Boolean(false)}, {}},
            {"getMeshLightMaskBit", {h, Number(0)}, {"false"}},
            {"setMeshProjectorMaskBit", {h, Number(3), Boolean(true)}, {}},
            {"getMeshProjectorMaskBit", {h, Number(3)}, {"true"}},
            {"setMeshOption", {h, Number(5), Boolean(true)}, {}},
            {"getMeshOption", {h, Number(1)}, {"true"}},
            {"getMeshOption", {h, Number(32)}, {"false"}},
            {"setMeshOption", {h, Number(64), Boolean(true)}, {}},
            {"setMeshOption", {h, Number(1), Boolean(false)}, {}},
        },
        [this] { ResetShape(); });
    EXPECT_EQ(Record(2).iOverrideBits, Params::kEffectMap0UVOffset | Params::kEffectMap0UVScale | Params::kEffectMap0UVRotation);
    // The angle is given and read back in degrees but stored in radians, and 90 degrees is
    // 1.5707963. It stands third, after the pair of 0.5 values.
    EXPECT_NEAR(Record(2).afUVRotation[0][2], 1.5707963f, 1e-6f);
    // A scale of 1, 1 changes nothing and raises no bit. The rotation written for effect map 1 is
    // returned by its getter and adds no bit to this value either.
    EXPECT_EQ(Record(0).iOverrideBits, Params::kEffectMap1UVOffset);
    // The mask began with bit 0 set. Bit 15 was added and bit 0 cleared through index -1, leaving
    // 0x8000.
    EXPECT_EQ(Instance()->GetLightMask(), 0x8000);
    // Only bit 3 was set by a row, so the 1 in 0x9 is bit 0, which was on from the start.
    EXPECT_EQ(Instance()->GetProjectorMask(), 0x9);
    // Options 1 and 4 were set, then 64, and then 1 was cleared, which leaves 4 and 64.
    EXPECT_EQ(Instance()->GetOptions(), 4u | 64u);
}
}
}
