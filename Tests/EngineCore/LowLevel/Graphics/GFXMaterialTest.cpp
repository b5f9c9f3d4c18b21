/*
 * Tests materials from creation through their setters to loading, saving and listing what they
 * refer to. The file tests fill an OldMaterialFile with the values one version would carry, write
 * it with WriteMaterial, and check the material that LoadMaterial builds from it. Textures and
 * clips made with Named beforehand are what the names in those files resolve to. Reference counts
 * show which slot holds what, and LogRecorder, cleared just before a load, shows the warnings of
 * that load alone. Materials are released by the test that made or loaded them.
 */
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Core/ResourceRef.h"
#include "Tests/EngineCore/LowLevel/Graphics/MaterialFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>
#include <cstring>
#include <fstream>
#include <iterator>
#include <tuple>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;
using Testing::OldMaterialFile;

// Compares bytes, which is stricter than comparing members: 0.0f and -0.0f count as different.
bool SameWave(const Waveform& a, const Waveform& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameModifier(const GFXMaterial::TexCoordModifier* a, const GFXMaterial::TexCoordModifier* b)
{
    // With at least one pointer null, a == b is true only when both are, so a missing modifier
    // matches nothing but another missing one.
    if (!a || !b)
        return a == b;
    return a->iGenerationMode == b->iGenerationMode && a->iAnimatedComponents == b->iAnimatedComponents && SameWave(a->oScaleU, b->oScaleU) &&
           SameWave(a->oScaleV, b->oScaleV) && SameWave(a->oOffsetU, b->oOffsetU) && SameWave(a->oOffsetV, b->oOffsetV) &&
           SameWave(a->oRotation, b->oRotation);
}

// Every member a file carries.
void ExpectSameMembers(const GFXMaterial& a, const GFXMaterial& b)
{
    // One tuple per material lets a single expectation compare the plain values; a member added to
    // the file format has to be added here too, or its loss goes unnoticed.
    auto members = [](const GFXMaterial& m) {
        return std::make_tuple(m.GetFlags(), m.GetFlags2(), m.GetAddressingMode(), m.GetFilteringMode(), m.GetEffectMap1CombineMode(),
                               m.GetExtraByte(0), m.GetExtraByte(1), m.GetExtraByte(2), m.GetShininess(), m.GetOpacity(),
                               m.GetOpacityThreshold(), m.GetEmissive(), m.GetAmbient(), m.GetDiffuse(), m.GetSpecular(), m.GetFresnel(),
                               m.GetEffectIntensity(), m.GetExtraFactor(0), m.GetExtraFactor(1), m.GetExtraFactor(2), m.GetBlendingMode());
    };
    EXPECT_EQ(members(a), members(b));
    for (uint8 map = 0; map < GFXMaterial::kMapCount; ++map)
    {
        // Maps are compared by address, so both materials must refer to the very same resource,
        // not to two with equal content.
        EXPECT_EQ(a.GetMap(GFXMaterial::Map(map)), b.GetMap(GFXMaterial::Map(map))) << "map " << int(map);
        EXPECT_EQ(a.GetMapKind(GFXMaterial::Map(map)), b.GetMapKind(GFXMaterial::Map(map))) << "map " << int(map);
    }
    EXPECT_TRUE(SameModifier(a.GetEffectMap0Modifier(), b.GetEffectMap0Modifier()));
    EXPECT_TRUE(SameModifier(a.GetEffectMap1Modifier(), b.GetEffectMap1Modifier()));
}

// Builds a modifier that is not neutral. Saving drops neutral ones, so a plain default modifier
// would not come back from a file.
GFXMaterial::TexCoordModifier ScrollingModifier(float speed)
{
    GFXMaterial::TexCoordModifier modifier;
    modifier.iGenerationMode = 0;
    modifier.iAnimatedComponents = GFXMaterial::TexCoordModifier::kAnimatedOffsetU;
    modifier.oOffsetU = {Waveform::kKindSawtooth, 0, 0, 0.0f, 1.0f, 0.25f, speed};
    // Changed without being flagged as animated, so a constant base has to survive beside the
    // animated offset.
    modifier.oScaleV.fBase = 2.0f;
    return modifier;
}

class GFXMaterialTest : public Testing::MaterialResourceTest
{
};

TEST_F(GFXMaterialTest, NewMaterialHasTheDefaults)
{
    GFXMaterial* material = NewMaterial("Fresh");
    ASSERT_NE(material, nullptr);
    // 0x20 is the depth write bit, which the upgrade test below sees forced on at version 11 and
    // left off at version 12.
    EXPECT_EQ(material->GetFlags(), 0x20u);
    EXPECT_EQ(material->GetFlags2(), 0x101u);
    EXPECT_EQ(std::make_tuple(material->GetAddressingMode(), material->GetFilteringMode(), material->GetEffectMap1CombineMode(), material->GetExtraByte(0),
                              material->GetShininess(), material->GetOpacity(), material->GetOpacityThreshold(), material->GetBlendingMode()),
              std::make_tuple(uint8(0), uint8(1), uint8(1), uint8(127), uint8(128), uint8(255), uint8(0), uint8(1)));
    EXPECT_EQ(std::make_tuple(material->GetEmissive(), material->GetAmbient(), material->GetDiffuse(), material->GetSpecular(), material->GetFresnel()),
              std::make_tuple(0xFFu, 0x3F3F3FFFu, 0x7F7F7FFFu, 0xFFu, 0u));
    EXPECT_EQ(material->GetEffectIntensity(), 1.0f);
    EXPECT_TRUE(material->GetStateFlags() & Resource::kStateSaveable);
    for (uint8 map = 0; map < GFXMaterial::kMapCount; ++map)
        EXPECT_EQ(material->GetMapKind(GFXMaterial::Map(map)), GFXMapKind::kNone);
    material->Release();
}

// Follows the first effect slot through a refused resource, a clip, a texture and back to empty.
// Later steps rely on the counts and bits the earlier ones left, so their order matters.
TEST_F(GFXMaterialTest, SettersKeepOneKindPerSlot)
{
    GFXMaterial* material = NewMaterial("Slots");
    GFXTexture* texture = Named<GFXTexture>("Wood");
    Resource* movie = oHost.oFactory.CreateTemporaryResource(GFXTexture::kResourceType);
    // A texture is no movie: refused, the slot stays empty.
    material->SetEffectMap0Movie(movie);
    EXPECT_EQ(material->GetMap(GFXMaterial::kEffectMap0), nullptr);
    // The refused resource was not taken over by the slot, so the test gives up its own reference.
    movie->Release();

    // Kind and modifier bits are the setters' alone.
    material->SetFlags(GFXMaterial::kFlagEffectMap0Texture | GFXMaterial::kFlagEffectMap0Modifier | GFXMaterial::kFlagAdditive, true);
    material->SetFlags2(GFXMaterial::kFlag2EffectMap1Movie, true);
    // The default 0x20 plus 0x40 for additive, the one bit of the three in that call that SetFlags
    // lets through.
    EXPECT_EQ(material->GetFlags(), 0x60u);
    EXPECT_EQ(material->GetFlags2(), 0x101u);

    GFXTextureClip* clip = Named<GFXTextureClip>("Flip");
    material->SetEffectMap0TextureClip(clip);
    // One reference is the one Named left, the other belongs to the slot.
    EXPECT_EQ(clip->GetReferenceCount(), 2u);
    // The mask covers the slot's clip bit 0x20000 and its texture bit 0x1; just one of the two may
    // be set, and it must match what the slot holds.
    EXPECT_EQ(material->GetFlags() & 0x20001u, 0x20000u);
    material->SetFlags(GFXMaterial::kFlagAdditive, false);

    // Set beforehand to show that giving the slot a texture clears it again; otherwise the getter
    // below would return null.
    material->SetFlags2(GFXMaterial::kFlag2EffectMap0NoResource, true);
    material->SetEffectMap0Texture(texture);
    // Replacing the clip drops the slot's reference to it, and the texture gains one.
    EXPECT_EQ(clip->GetReferenceCount(), 1u);
    EXPECT_EQ(texture->GetReferenceCount(), 2u);
    EXPECT_EQ(material->GetFlags() & 0x20001u, 0x1u);
    EXPECT_EQ(material->GetFlags2() & GFXMaterial::kFlag2EffectMap0NoResource, 0u);
    EXPECT_EQ(material->GetEffectMap0Texture(0.0f), texture);

    // The same texture again changes nothing.
    material->SetEffectMap0Texture(texture);
    EXPECT_EQ(texture->GetReferenceCount(), 2u);

    material->SetFlags2(GFXMaterial::kFlag2EffectMap0NoResource, true);
    // The bit only hides the texture from the getter. The slot still holds it, and its reference
    // goes when the slot is emptied below.
    EXPECT_EQ(material->GetEffectMap0Texture(0.0f), nullptr);

    // None empties the slot whatever it holds.
    material->SetEffectMap0RenderMap(nullptr);
    EXPECT_EQ(texture->GetReferenceCount(), 1u);
    EXPECT_EQ(material->GetMapKind(GFXMaterial::kEffectMap0), GFXMapKind::kNone);

    material->SetNormalMapTextureClip(clip);
    material->SetSpecularMapTexture(texture);
    // 0x4 and 0x100000 are the texture and clip bits of the normal map, 0x8 and 0x200000 those of
    // the specular map. A clip in one and a texture in the other give 0x100008.
    EXPECT_EQ(material->GetFlags() & 0x30000Cu, 0x100008u);
    EXPECT_EQ(material->GetNormalMapTexture(), nullptr) << "a clip without frames";
    EXPECT_EQ(material->GetSpecularMapTexture(), texture);
    material->Release();
    // Releasing the material gives back the references its slots still held, leaving the ones from
    // Named.
    EXPECT_EQ(clip->GetReferenceCount(), 1u);
    EXPECT_EQ(texture->GetReferenceCount(), 1u);
}

TEST_F(GFXMaterialTest, BlendingModeDerivesItsBits)
{
    GFXMaterial* material = NewMaterial("Blend");
    struct Case
    {
        uint8 iMode;
        bool bLightmapOnly;
        bool bVertexLightmap;
    };
    // The cases share one material, so each mode must also clear what the one before set: going
    // from 2 to 3 removes 0x200 and adds 0x10000. Mode 7 has to stay last, since the check after
    // the loop needs its 0x200.
    for (const Case& c : {Case{2, false, true}, Case{3, true, false}, Case{1, false, false}, Case{6, true, false}, Case{5, false, true},
                          Case{4, false, false}, Case{7, false, true}})
    {
        material->SetBlendingMode(c.iMode);
        EXPECT_EQ(material->GetBlendingMode(), c.iMode);
        EXPECT_EQ((material->GetFlags() & 0x10000) != 0, c.bLightmapOnly) << int(c.iMode);
        EXPECT_EQ((material->GetFlags2() & 0x200) != 0, c.bVertexLightmap) << int(c.iMode);
    }
    // Mode 0 and modes past 7 keep the bits of the mode before.
    material->SetBlendingMode(0);
    material->SetBlendingMode(9);
    // The value itself is stored even when it is past 7; only the derived bits are left alone.
    EXPECT_EQ(material->GetBlendingMode(), 9);
    EXPECT_TRUE(material->GetFlags2() & 0x200);
    material->Release();
}

TEST_F(GFXMaterialTest, OldVersionsAreUpgraded)
{
    // One stored file and what loading must make of it. The cases fill the members by position, so
    // the expected values have to stay in this order.
    struct Case
    {
        const char* pWhat;
        OldMaterialFile oFile;
        uint8 iCombineMode;
        float fEffectIntensity;
        uint8 iShininess;
        uint8 iOpacity;
        uint8 iBlendingMode;
        uint32 iFlags;
        uint32 iFlags2;
    };
    // The version is set first and the rest keeps the defaults of OldMaterialFile, so a case
    // states only what it is about.
    auto file = [](uint8 version, auto&& change) {
        OldMaterialFile content;
        content.iVersion = version;
        change(content);
        return content;
    };
    const Case cases[] = {
        {"v5: combine 1, intensity 1", file(5, [](OldMaterialFile& f) { f.iFlags = 0; }), 1, 1.0f, 127, 255, 1, 0x20, 0x181},
        {"v7 adds one to the combine mode", file(7, [](OldMaterialFile& f) { f.iCombineMode = 2; }), 3, 1.0f, 127, 255, 1, 0x20, 0x181},
        {"v18 keeps the intensity of mode 5", file(18, [](OldMaterialFile& f) {
             // Mode 5 is the one case here where version 18 lets a stored intensity through; with
             // mode 4 below, the same 0.25 becomes 1.
             f.iCombineMode = 5;
             f.fEffectIntensity = 0.25f;
         }),
         5, 0.25f, 128, 255, 1, 0x20, 0x181},
        {"v18 drops the intensity of other modes", file(18, [](OldMaterialFile& f) {
             f.iCombineMode = 4;
             f.fEffectIntensity = 0.25f;
         }),
         4, 1.0f, 128, 255, 1, 0x20, 0x181},
        {"v19 keeps the intensity", file(19, [](OldMaterialFile& f) { f.fEffectIntensity = 0.25f; }), 1, 0.25f, 128, 255, 1, 0x20, 0x181},
        {"v11 levels truncate and clamp", file(11, [](OldMaterialFile& f) {
             // Levels are floats in this version: 0.5 * 255 is 127.5 and truncates to 127, while
             // 2.0 is clamped to 255.
             f.fShininess = 0.5f;
             f.fOpacity = 2.0f;
             // No flag is stored, yet 0x20 is expected: up to this version depth write is turned
             // on by the load.
             f.iFlags = 0;
         }),
         1, 1.0f, 127, 255, 1, 0x20, 0x181},
        {"v11 negative opacity", file(11, [](OldMaterialFile& f) { f.fOpacity = -1.0f; }), 1, 1.0f, 127, 0, 1, 0x20, 0x181},
        {"v12 keeps the depth write off", file(12, [](OldMaterialFile& f) { f.iFlags = 0; }), 1, 1.0f, 128, 255, 1, 0, 0x181},
        {"v22 baked lighting: mode 1", file(22, [](OldMaterialFile& f) {
             // Neither 0x10000 nor 0x200 is set, so the mode becomes 1.
             f.iFlags = 0x820;
             f.iFlags2 = 0x1;
         }),
         1, 1.0f, 128, 255, 1, 0x820, 0x1},
        {"v22 lightmap only: mode 3", file(22, [](OldMaterialFile& f) {
             // With both bits stored 0x10000 wins and gives mode 3, which in turn clears 0x200, so
             // 0x201 comes back as 0x1.
             f.iFlags = 0x10820;
             f.iFlags2 = 0x201;
         }),
         1, 1.0f, 128, 255, 3, 0x10820, 0x1},
        {"v22 vertex lightmap: mode 2", file(22, [](OldMaterialFile& f) {
             // 0x200 alone gives mode 2, which keeps the bit.
             f.iFlags = 0x820;
             f.iFlags2 = 0x201;
         }),
         1, 1.0f, 128, 255, 2, 0x820, 0x201},
        {"v22 derives the mode without baked lighting too", file(22, [](OldMaterialFile& f) {
             // The baked lighting bit 0x800 is absent here, yet 0x10000 still leads to mode 3.
             f.iFlags = 0x10020;
             f.iFlags2 = 0x1;
         }),
         1, 1.0f, 128, 255, 3, 0x10020, 0x1},
        {"v20 turns the threshold and depth test on", file(20, [](OldMaterialFile& f) { f.iFlags2 = 0; }), 1, 1.0f, 128, 255, 1, 0x20, 0x180},
        {"v23 keeps them as stored", file(23, [](OldMaterialFile& f) {
             // The mode is read from the file now and the bits follow from it: mode 6 adds 0x10000
             // to the default 0x20. The second flags stay 0, where version 20 would have added
             // 0x180.
             f.iFlags2 = 0;
             f.iBlendingMode = 6;
         }),
         1, 1.0f, 128, 255, 6, 0x10020, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pWhat);
        WriteMaterial("Old", c.oFile);
        GFXMaterial* material = LoadMaterial("Old");
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->GetEffectMap1CombineMode(), c.iCombineMode);
        EXPECT_EQ(material->GetEffectIntensity(), c.fEffectIntensity);
        EXPECT_EQ(material->GetShininess(), c.iShininess);
        EXPECT_EQ(material->GetOpacity(), c.iOpacity);
        EXPECT_EQ(material->GetBlendingMode(), c.iBlendingMode);
        EXPECT_EQ(material->GetFlags(), c.iFlags);
        EXPECT_EQ(material->GetFlags2(), c.iFlags2);
        material->Release();
    }
}

// Every version, with every part it can carry, loads; saved at the newest and loaded again it is the
// same material.
TEST_F(GFXMaterialTest, EveryVersionSavesBackEqual)
{
    // These exist before the loop so that the names in the files can be resolved; a name that
    // could not would log a warning and fail the check below.
    Named<GFXTexture>("Maps/Wood");
    Named<GFXTextureClip>("Flip");
    Named<GFXTexture>("Bumps");
    Named<GFXTextureClip>("Shine");
    for (uint8 version = 1; version <= GFXMaterial::kVersion; ++version)
    {
        SCOPED_TRACE(int(version));
        OldMaterialFile content;
        content.iVersion = version;
        content.iCombineMode = 4;
        content.fEffectIntensity = 0.75f;
        content.afExtraFactors[1] = 3.0f;
        // 0x1, 0x40000, 0x4 and 0x200000 choose texture, clip, texture, clip for the four slots,
        // matching the order of aNames; 0x300 announces both modifiers.
        content.iFlags = 0x1 | 0x40000 | 0x4 | 0x200000 | 0x80 | 0x300 | 0x800 | 0x40000000;
        content.iFlags2 = 0x21;
        content.aColors[0][0] = 200;
        content.aColors[2][3] = 17;
        // Both forms of the level are filled, since version 11 carries the float and version 12
        // the byte.
        content.fShininess = 0.25f;
        content.iShininess = 70;
        content.iOpacity = 99;
        content.aExtraBytes[0] = 5;
        content.aExtraBytes[1] = 6;
        content.aExtraBytes[2] = 7;
        content.iOpacityThreshold = 30;
        content.iAddressingMode = 1;
        content.iFilteringMode = 4;
        content.aNames = {"Maps/Wood", "Flip", "Bumps", "Shine"};
        content.aModifiers = {ScrollingModifier(0.5f), ScrollingModifier(2.0f)};
        content.aFresnel[0] = 9;
        content.aFresnel[3] = 100;
        content.iBlendingMode = 5;
        WriteMaterial("Every", content);

        LogRecorder::Clear();
        GFXMaterial* loaded = LoadMaterial("Every");
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(LogRecorder::Warnings(), std::vector<std::string>());
        EXPECT_EQ(loaded->GetMapKind(GFXMaterial::kEffectMap0), GFXMapKind::kTexture);
        EXPECT_EQ(loaded->GetMapKind(GFXMaterial::kEffectMap1), GFXMapKind::kTextureClip);
        EXPECT_EQ(loaded->GetMapKind(GFXMaterial::kNormalMap), GFXMapKind::kTexture);
        EXPECT_EQ(loaded->GetMapKind(GFXMaterial::kSpecularMap), GFXMapKind::kTextureClip);
        // Older files set the modifier bits as well, but a modifier comes out of the load only
        // from version 7 on.
        EXPECT_EQ(loaded->GetEffectMap0Modifier() != nullptr, version >= 7);
        // Saved under another name, so the comparison reads what Save wrote and not the file
        // written above.
        ASSERT_TRUE(loaded->Save(String(MaterialPath("Saved").c_str())));

        GFXMaterial* again = LoadMaterial("Saved");
        ASSERT_NE(again, nullptr);
        // Compared with the first load rather than with the content, because loading changes old
        // values: at version 18 the intensity 0.75 becomes 1, the combine mode being 4.
        ExpectSameMembers(*loaded, *again);
        again->Release();
        loaded->Release();
    }
}

TEST_F(GFXMaterialTest, SavingDropsNeutralModifiers)
{
    GFXMaterial* material = NewMaterial("Neutral");
    ASSERT_TRUE(material->CreateEffectMap0Modifier());
    ASSERT_TRUE(material->CreateEffectMap1Modifier());
    // One amplitude is enough to make the second modifier count as not neutral; the first stays as
    // created.
    material->GetEffectMap1Modifier()->oOffsetV.fAmplitude = 0.5f;
    EXPECT_EQ(material->GetFlags() & 0x300u, 0x300u);
    // Saving without a path writes where LoadMaterial finds the material by its name below. It
    // also removes the neutral modifier from the live material, so a pointer to it must not be
    // kept across the call.
    ASSERT_TRUE(material->Save(String()));
    EXPECT_EQ(material->GetEffectMap0Modifier(), nullptr);
    ASSERT_NE(material->GetEffectMap1Modifier(), nullptr);
    // 0x100 and 0x200 are the modifier bits of the two slots, and the bit goes together with its
    // modifier.
    EXPECT_EQ(material->GetFlags() & 0x300u, 0x200u);
    material->Release();

    GFXMaterial* loaded = LoadMaterial("Neutral");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetEffectMap0Modifier(), nullptr);
    ASSERT_NE(loaded->GetEffectMap1Modifier(), nullptr);
    EXPECT_EQ(loaded->GetEffectMap1Modifier()->oOffsetV.fAmplitude, 0.5f);
    loaded->Release();
}

TEST_F(GFXMaterialTest, MapNamesThatCannotBeHadEmptyTheirSlots)
{
    // This texture exists, so where its name is refused below, the cause is the host's
    // capabilities and not a failed lookup.
    Named<GFXTexture>("Layer");
    OldMaterialFile content;
    content.iFlags = 0x1 | 0x2 | 0x4;
    // The first name climbs out of the resource folder and is refused; the other two belong to the
    // second effect map and the normal map.
    content.aNames = {"../../Outside", "Layer", "Layer"};
    WriteMaterial("Bad", content);

    oHost.oCaps.bMultiTexture = false;
    oHost.oCaps.iAPIVersion = 11;
    LogRecorder::Clear();
    GFXMaterial* material = LoadMaterial("Bad");
    ASSERT_NE(material, nullptr);
    for (uint8 map = 0; map < GFXMaterial::kMapCount; ++map)
        EXPECT_EQ(material->GetMap(GFXMaterial::Map(map)), nullptr);
    // The kind bits go with the slots, so no bit claims a texture that is not there.
    EXPECT_EQ(material->GetFlags() & 0xFu, 0u);
    // Two warnings for three lost maps: the normal map is dropped without one under these
    // capabilities.
    EXPECT_EQ(LogRecorder::Warnings(),
              std::vector<std::string>({"Could not load texture : '../../Outside'", "Did not load texture 'Layer' (multitexture not supported)"}));
    material->Release();

    // A name that no file answers.
    content.iFlags = 0x2000000;
    content.aNames = {"Nowhere"};
    WriteMaterial("Bad", content);
    LogRecorder::Clear();
    material = LoadMaterial("Bad");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetFlags() & 0x2000000u, 0u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Could not load render map : 'Nowhere'"), 1u);
    material->Release();
}

TEST_F(GFXMaterialTest, TruncatedFileFailsItsLoad)
{
    OldMaterialFile content;
    content.iFlags = 0x1;
    content.aNames = {"Wood"};
    WriteMaterial("Cut", content);
    const std::string path = MaterialPath("Cut");
    // Only the last 8 bytes are missing and what comes before is intact; the load must still fail
    // as a whole instead of filling the rest with defaults.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 8);
    LogRecorder::Clear();
    EXPECT_EQ(LoadMaterial("Cut"), nullptr);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Material file is truncated: 'Cut'"), 1u);
}

TEST_F(GFXMaterialTest, ReferencedResourcesAreListedOnce)
{
    GFXMaterial* material = NewMaterial("Refs");
    GFXTexture* texture = Named<GFXTexture>("Wood");
    GFXTexture* frame = Named<GFXTexture>("Frame");
    GFXTextureClip* clip = Named<GFXTextureClip>("Flip");
    int32 index = 0;
    clip->AddFrame(frame, index);
    material->SetEffectMap0Texture(texture);
    material->SetEffectMap1TextureClip(clip);
    material->SetSpecularMapTexture(texture);
    Array<ResourceRef> references;
    EXPECT_TRUE(material->CollectReferencedResources(ResourceKind::kAny, references, false));
    // Wood sits in two slots but is listed once, at its first. The order follows the slots, and a
    // clip comes before its frames.
    ASSERT_EQ(references.GetCount(), 3u);
    EXPECT_STREQ(references[0].sName.GetBuffer(), "Wood");
    EXPECT_STREQ(references[1].sName.GetBuffer(), "Flip");
    EXPECT_STREQ(references[2].sName.GetBuffer(), "Frame");
    // With a single frame in the clip, the time asked for still leads to that frame.
    EXPECT_EQ(material->GetEffectMap1Texture(0.3f), frame);
    material->Release();
}

// Only the kind asked for, the maps' own references too, and with the flag only what passes its state
// test: a clip's frame is found through the clip even when the clip itself is not asked for.
TEST_F(GFXMaterialTest, ReferencedResourcesFollowTheKindAndTheStateFlag)
{
    GFXMaterial* material = NewMaterial("Kinds");
    GFXTexture* texture = Named<GFXTexture>("Wood");
    GFXTexture* frame = Named<GFXTexture>("Frame");
    GFXTextureClip* clip = Named<GFXTextureClip>("Flip");
    int32 index = 0;
    clip->AddFrame(frame, index);
    material->SetEffectMap0Texture(texture);
    material->SetEffectMap1TextureClip(clip);
    // The list type is spelled out because the three pointers have different types and none could
    // be deduced.
    for (Resource* resource : std::initializer_list<Resource*>{texture, frame, clip})
        resource->SetStateFlags(0x4);
    // The frame alone now fails the state test, which the flagged cases below depend on.
    frame->ClearStateFlags(0x4);
    struct KindCase
    {
        uint32 iKind;
        bool bOnlyFlagged;
        std::vector<std::string> aNames;
    };
    // For textures, the flagged case loses Frame but keeps Wood. The last case asks for materials
    // and gets nothing, since the material does not list itself.
    const KindCase cases[] = {{ResourceKind::kAny, false, {"Wood", "Flip", "Frame"}},
                              {GFXTexture::kResourceType, false, {"Wood", "Frame"}},
                              {GFXTexture::kResourceType, true, {"Wood"}},
                              {GFXTextureClip::kResourceType, false, {"Flip"}},
                              {ResourceKind::kAny, true, {"Wood", "Flip"}},
                              {GFXMaterial::kResourceType, false, {}}};
    for (const KindCase& test : cases)
    {
        SCOPED_TRACE(std::to_string(test.iKind) + (test.bOnlyFlagged ? " flagged" : ""));
        Array<ResourceRef> references;
        // The result tells whether anything was listed, so it must be false for the case with no
        // names.
        EXPECT_EQ(material->CollectReferencedResources(test.iKind, references, test.bOnlyFlagged), !test.aNames.empty());
        std::vector<std::string> names;
        for (const ResourceRef& reference : references)
            names.emplace_back(reference.sName.GetBuffer());
        EXPECT_EQ(names, test.aNames);
    }
    material->Release();
}

// Names in a file are read under the folder of the resource being loaded, and written without it.
TEST_F(GFXMaterialTest, MapNamesFollowTheLoadersFolder)
{
    CoreServices::SetResourcePathPrefixGetter([]() -> const String& {
        // Static because the getter returns a reference, which must stay valid after the call.
        static const String prefix("Level1/");
        return prefix;
    });
    // Registered under its full name, while the file below says only Wood; the two meet only if
    // the load puts the prefix in front.
    GFXTexture* wood = Named<GFXTexture>("Level1/Wood");
    OldMaterialFile content;
    content.iFlags = 0x1;
    content.aNames = {"Wood"};
    WriteMaterial("Prefixed", content);
    GFXMaterial* material = LoadMaterial("Prefixed");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetEffectMap0Texture(0.0f), wood);
    ASSERT_TRUE(material->Save(String()));
    material->Release();
    // Reads the raw bytes, since loading again under the same prefix could not show by itself how
    // the name was stored.
    std::ifstream saved(MaterialPath("Prefixed"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find("Level1"), std::string::npos);
    EXPECT_NE(bytes.find("Wood"), std::string::npos);
    material = LoadMaterial("Prefixed");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetEffectMap0Texture(0.0f), wood);
    material->Release();
    // The getter is shared by the whole process; left in place, it would put Level1 in front of
    // map names in later tests.
    CoreServices::SetResourcePathPrefixGetter(nullptr);
}
}
}
