/*
 * Builds materials, turns each into the record a draw uses with GFXDrawMaterial::From(material,
 * time), and compares that record with what was put in. The materials come from setters, from
 * slots filled case by case, or from a written material file that is loaded back. The time passed
 * to From matters where a slot holds a texture clip, because it picks the frame. The fixture owns
 * the helper resources, while each test releases the material it made. The movie getter is global
 * state that one test installs and must take away again.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDrawMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterialMaps.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "Tests/EngineCore/LowLevel/Graphics/MaterialFixtures.h"
#include "Tests/Support/ResourceTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

namespace Quorin::EngineCore
{
namespace
{
// Compares raw bytes, so the floats must match bit for bit: 0.0f and -0.0f count as different, and
// any padding in Waveform would take part too. That is stricter than comparing the fields, and it
// fits waves that should arrive as plain copies.
bool SameWave(const Waveform& a, const Waveform& b)
{
    return std::memcmp(&a, &b, sizeof(Waveform)) == 0;
}

using Material = GFXMaterial;
using Draw = GFXDrawMaterial;

class GFXDrawMaterialTest : public Testing::MaterialResourceTest
{
protected:
    // Gives each resource in aOthers one Release, to match the one New in Other(). The body runs
    // before aOthers itself is destroyed, so the pointers are still there to walk.
    ~GFXDrawMaterialTest() override
    {
        for (Resource* resource : aOthers)
            resource->Release();
    }
    // A resource of a kind no graphics class makes (movies, pixel maps), released by the test.
    Resource* Other(uint32 type, const char* name)
    {
        // The pointer goes into aOthers before it is handed out, so the fixture owns it and a
        // caller must not release it.
        aOthers.push_back(Testing::TestResource::New(type, name));
        return aOthers.back();
    }

    std::vector<Resource*> aOthers;
};

TEST_F(GFXDrawMaterialTest, WordsModesAndColoursAreTheMaterials)
{
    GFXMaterial* material = NewMaterial("Words");
    ASSERT_NE(material, nullptr);
    material->SetFlagBit5(false);
    material->SetFlagBit7(true);
    material->SetFlagBit11(true);
    material->SetFlagBit19(true);
    // This two-bit field is read back as GetAlphaMode() below, which has to return the same 2.
    material->SetFlagBits28To29(2);
    material->SetFlags(Material::kFlagAdditive | Material::kFlagAlwaysBlended, true);
    material->SetFlag2Bit7(true);
    material->SetFlags2(Material::kFlag2DepthTest, false);
    // The numeric values set from here on differ from one another where they land in fields of the
    // same type, so two swapped fields cannot pass unnoticed.
    material->SetModeByte1(Material::kAddressingMirroredRepeat);
    material->SetModeByte2(Material::kFilteringNearestNoMipmaps);
    material->SetEffectMap1CombineMode(8);
    // The material's blending mode arrives in the draw as iBakedLightingMode, the fourth value of
    // the byte tuple below.
    material->SetBlendingMode(5);
    material->SetEmissive(0x10203040);
    material->SetAmbient(0x11223344);
    material->SetDiffuse(0x55667788);
    material->SetSpecular(0x99AABBCC);
    material->SetFresnel(0xDDEEFF01);
    material->SetShininess(7);
    material->SetOpacity(200);
    material->SetOpacityThreshold(90);
    material->SetEffectIntensity(0.25f);

    const Draw draw = Draw::From(*material, 0.0f);
    EXPECT_EQ(draw.iFlags, material->GetFlags());
    // The mask names six flags and the expected value five. The one left out, kFlagDepthWrite,
    // must therefore be clear, which a plain test for set bits would miss.
    EXPECT_EQ(draw.iFlags & (Draw::kFlagDepthWrite | Draw::kFlagTwoSided | Draw::kFlagBakedLighting | Draw::kFlagPerPixelLighting | Draw::kFlagAdditive |
                             Draw::kFlagBlend),
              Draw::kFlagTwoSided | Draw::kFlagBakedLighting | Draw::kFlagPerPixelLighting | Draw::kFlagAdditive | Draw::kFlagBlend);
    EXPECT_EQ(draw.GetAlphaMode(), 2u);
    EXPECT_EQ(draw.iFlags2, material->GetFlags2());
    // Both bits are masked but one is expected: the opacity threshold bit must be set and the
    // depth test bit, switched off above, must be clear.
    EXPECT_EQ(draw.iFlags2 & (Draw::kFlags2OpacityThreshold | Draw::kFlags2DepthTest), Draw::kFlags2OpacityThreshold);
    EXPECT_EQ(std::make_tuple(draw.iAddressing, draw.iFiltering, draw.iCombineMode, draw.iBakedLightingMode, draw.iShininess, draw.iOpacity,
                              draw.iOpacityThreshold),
              std::make_tuple(uint8(2), uint8(3), uint8(8), uint8(5), uint8(7), uint8(200), uint8(90)));
    EXPECT_EQ(std::make_tuple(draw.iEmissive, draw.iAmbient, draw.iDiffuse, draw.iSpecular, draw.iFresnel),
              std::make_tuple(0x10203040u, 0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF01u));
    // 0.25f is exact in binary and is copied without arithmetic, so plain equality holds.
    EXPECT_EQ(draw.fEffectIntensity, 0.25f);
    // No modifiers: both effect maps keep their coordinates as they are.
    for (const GFXTexCoordModifier& modifier : draw.aModifiers)
    {
        EXPECT_EQ(modifier.iMode, GFXTexCoordModifier::kModeNone);
        EXPECT_EQ(modifier.iAnimationFlags, 0u);
    }
    material->Release();
}

TEST_F(GFXDrawMaterialTest, ModifiersKeepTheirWavesInDrawOrder)
{
    GFXMaterial* material = NewMaterial("Waves");
    ASSERT_NE(material, nullptr);
    // Only effect map 1 gets a modifier. Map 0 stays without one, so a modifier that ends up at
    // the wrong index shows up in the checks of aModifiers[0] and of the two flags.
    ASSERT_TRUE(material->CreateEffectMap1Modifier());
    GFXMaterial::TexCoordModifier& modifier = *material->GetEffectMap1Modifier();
    modifier.iGenerationMode = GFXTexCoordModifier::kModeWorldXZ;
    // One offset and one scale are marked animated, on different axes. Mixing up U with V, or
    // offset with scale, would change the flags expected below.
    modifier.iAnimatedComponents = GFXMaterial::TexCoordModifier::kAnimatedOffsetV | GFXMaterial::TexCoordModifier::kAnimatedScaleU;
    modifier.oScaleU = Waveform{.iKind = Waveform::kKindSine, .fBase = 2.0f, .fAmplitude = 0.5f, .fPhase = 0.1f, .fFrequency = 3.0f};
    modifier.oScaleV = Waveform{.iKind = Waveform::kKindConstant, .fBase = 4.0f};
    modifier.oOffsetU = Waveform{.iKind = Waveform::kKindConstant, .fBase = 0.125f};
    modifier.oOffsetV = Waveform{.iKind = Waveform::kKindSawtooth, .fAmplitude = 1.0f, .fPhase = 0.2f, .fFrequency = 0.5f};
    // Drawn meshes do not turn their coordinates: the rotation stays behind.
    modifier.oRotation = Waveform{.iKind = Waveform::kKindTriangle, .fBase = 9.0f, .fAmplitude = 9.0f, .fPhase = 9.0f, .fFrequency = 9.0f};

    const Draw draw = Draw::From(*material, 0.0f);
    EXPECT_EQ(draw.iFlags & (Draw::kFlagMap0Modifier | Draw::kFlagMap1Modifier), Draw::kFlagMap1Modifier);
    EXPECT_EQ(draw.aModifiers[0].iMode, GFXTexCoordModifier::kModeNone);
    EXPECT_EQ(draw.aModifiers[1].iMode, GFXTexCoordModifier::kModeWorldXZ);
    // The material and the draw each have their own flag constants, so the bits are compared by
    // name and not by copying the material's number across.
    EXPECT_EQ(draw.aModifiers[1].iAnimationFlags, GFXTexCoordModifier::kAnimOffsetV | GFXTexCoordModifier::kAnimScaleU);
    // This is the order of aWaves: 0 is scale U, 1 scale V, 2 offset U and 3 offset V. Code that
    // indexes the array relies on it.
    const Waveform* expected[4] = {&modifier.oScaleU, &modifier.oScaleV, &modifier.oOffsetU, &modifier.oOffsetV};
    for (uint32 i = 0; i < 4; ++i)
        EXPECT_TRUE(SameWave(draw.aModifiers[1].aWaves[i], *expected[i])) << "wave " << i;
    material->Release();
}

TEST_F(GFXDrawMaterialTest, EachSlotShowsTheDeviceObjectOfItsTexture)
{
    GFXTexture* wood = Named<GFXTexture>("Wood");
    GFXTexture* frame0 = Named<GFXTexture>("Frame0");
    GFXTexture* frame1 = Named<GFXTexture>("Frame1");
    GFXTextureClip* clip = Named<GFXTextureClip>("Flip");
    int32 index = 0;
    ASSERT_TRUE(clip->AddFrame(frame0, index));
    ASSERT_TRUE(clip->AddFrame(frame1, index));
    // Two frames share a duration of 1.0, so the time 0.75 used below lies in the second half and
    // selects frame1, while time 0 would select frame0.
    clip->SetDuration(1.0f);
    // A movie shows the frame its getter gives; a pixel map its own texture.
    Resource* movie = Other(16, "Film");
    // The getter is a plain function pointer, so its lambda cannot capture a local; a static is
    // what it can reach. The assignment stands apart from the declaration because a static's
    // initializer runs once, and a repeated run in the same process needs the new texture.
    static GFXTexture* sFrame = nullptr;
    sFrame = Named<GFXTexture>("Frame");
    GFXMaterialMaps::SetMovieTextureGetter([](Resource*) { return sFrame; });
    GFXPixelMap* pixels = Named<GFXPixelMap>("Pixels");
    // The pixel map gets its size before its texture is asked for; the assertion below stops the
    // test if there is none to compare with.
    ASSERT_TRUE(pixels->Resize(8, 8));
    const GFXTexture* painted = pixels->GetTexture();
    ASSERT_NE(painted, nullptr);

    struct Case
    {
        const char* pName;
        // Fills the slots of a fresh material.
        void (*pFill)(GFXMaterial&, GFXTexture*, GFXTextureClip*, Resource*, Resource*);
        float fTime;
        GFXMapKind aKinds[4];
        // A null entry means that the draw's map pointer must be null as well.
        const GFXTexture* aExpected[4];
    };
    using K = GFXMapKind;
    // The entries copy the values of sFrame and painted, so the table has to be built after both
    // are set.
    const Case cases[] = {
        {"textures in every slot",
         [](GFXMaterial& m, GFXTexture* t, GFXTextureClip*, Resource*, Resource*) {
             m.SetEffectMap0Texture(t);
             m.SetEffectMap1Texture(t);
             m.SetNormalMapTexture(t);
             m.SetSpecularMapTexture(t);
         },
         0.0f,
         {K::kTexture, K::kTexture, K::kTexture, K::kTexture},
         {wood, wood, wood, wood}},
        {"clips show the frame of the time, the normal and specular maps their first",
         [](GFXMaterial& m, GFXTexture*, GFXTextureClip* c, Resource*, Resource*) {
             // The same clip fills all four slots, so any difference in the result comes from the
             // slot: at 0.75 the effect maps resolve to frame1 while the normal and specular maps
             // stay on frame0.
             m.SetEffectMap0TextureClip(c);
             m.SetEffectMap1TextureClip(c);
             m.SetNormalMapTextureClip(c);
             m.SetSpecularMapTextureClip(c);
         },
         0.75f,
         {K::kTextureClip, K::kTextureClip, K::kTextureClip, K::kTextureClip},
         {frame1, frame1, frame0, frame0}},
        {"a movie shows its frame, a pixel map its texture, an empty slot nothing",
         [](GFXMaterial& m, GFXTexture* t, GFXTextureClip*, Resource* film, Resource* p) {
             // The normal map is left unfilled on purpose; it is the kNone and nullptr at index 2.
             m.SetEffectMap0Movie(film);
             m.SetEffectMap1PixelMap(p);
             m.SetSpecularMapTexture(t);
         },
         0.0f,
         {K::kMovie, K::kPixelMap, K::kNone, K::kTexture},
         {sFrame, painted, nullptr, wood}},
        {"pixel map and movie the other way round",
         [](GFXMaterial& m, GFXTexture* t, GFXTextureClip*, Resource* film, Resource* p) {
             m.SetEffectMap0PixelMap(p);
             m.SetEffectMap1Movie(film);
             m.SetNormalMapTexture(t);
         },
         0.0f,
         {K::kPixelMap, K::kMovie, K::kTexture, K::kNone},
         {painted, sFrame, wood, nullptr}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        GFXMaterial* material = NewMaterial("Slots");
        ASSERT_NE(material, nullptr);
        test.pFill(*material, wood, clip, movie, pixels);
        const Draw draw = Draw::From(*material, test.fTime);
        // The index runs over effect map 0, effect map 1, the normal map and the specular map, the
        // order used by aKinds and aExpected.
        for (uint32 map = 0; map < 4; ++map)
        {
            // The slot holds what the case put there: an empty result is the mapping's doing.
            EXPECT_EQ(material->GetMapKind(GFXMaterial::Map(map)), test.aKinds[map]) << "map " << map;
            // Compares addresses: the draw must point at the texture's own device object, not at
            // an equal copy.
            EXPECT_EQ(draw.aMaps[map], test.aExpected[map] ? &test.aExpected[map]->GetDeviceObject() : nullptr) << "map " << map;
        }
        // The kind bits tell the draw what each slot holds, whatever it resolves to.
        EXPECT_EQ(draw.iFlags, material->GetFlags());
        EXPECT_EQ(draw.iFlags2, material->GetFlags2());
        material->Release();
    }
    // The getter is static and outlives this test; left installed, it would hand a later test the
    // texture of this one.
    GFXMaterialMaps::SetMovieTextureGetter(nullptr);
}

TEST_F(GFXDrawMaterialTest, AMaterialReadFromItsFileDrawsAsWritten)
{
    Named<GFXTexture>("Stone");
    // Named() has just appended the texture to aHeld, so the last entry is "Stone". It exists
    // before the load, where the material finds it by name.
    GFXTexture* stone = static_cast<GFXTexture*>(aHeld.back());
    Testing::OldMaterialFile content;
    // The flags announce what follows in the content: one texture for map 0, matched by one name,
    // and one modifier for map 0, matched by one entry in aModifiers.
    content.iFlags = Material::kFlagEffectMap0Texture | Material::kFlagEffectMap0Modifier | Material::kFlagTwoSided | Material::kFlagDepthWrite;
    content.iCombineMode = 4;
    content.aColors[2][0] = 200;
    content.iOpacity = 100;
    content.iAddressingMode = 1;
    content.iFilteringMode = 2;
    content.iBlendingMode = 3;
    content.aNames = {"Stone"};
    GFXMaterial::TexCoordModifier modifier;
    modifier.iGenerationMode = GFXTexCoordModifier::kModeSphereMap;
    modifier.iAnimatedComponents = GFXMaterial::TexCoordModifier::kAnimatedOffsetU;
    modifier.oOffsetU = Waveform{.iKind = Waveform::kKindSquare, .fBase = 0.5f, .fAmplitude = 0.25f, .fFrequency = 2.0f};
    content.aModifiers = {modifier};
    WriteMaterial("Read", content);

    GFXMaterial* material = LoadMaterial("Read");
    ASSERT_NE(material, nullptr);
    const Draw draw = Draw::From(*material, 0.0f);
    // Blending mode 3 brings its lightmap bit along.
    EXPECT_EQ(draw.iFlags, content.iFlags | Material::kFlagBlendingLightmap);
    EXPECT_EQ(draw.iFlags2, material->GetFlags2());
    EXPECT_EQ(std::make_tuple(draw.iCombineMode, draw.iOpacity, draw.iAddressing, draw.iFiltering, draw.iBakedLightingMode),
              std::make_tuple(uint8(4), uint8(100), uint8(1), uint8(2), uint8(3)));
    // The top byte is the 200 written to aColors[2][0], which is 0xC8. The low byte is 0xFF
    // although the opacity is 100, so opacity travels in its own field and is not folded into the
    // colour.
    EXPECT_EQ(draw.iDiffuse, 0xC87F7FFFu);
    EXPECT_EQ(draw.aMaps[0], &stone->GetDeviceObject());
    EXPECT_EQ(draw.aMaps[1], nullptr);
    EXPECT_EQ(draw.aModifiers[0].iMode, GFXTexCoordModifier::kModeSphereMap);
    EXPECT_EQ(draw.aModifiers[0].iAnimationFlags, GFXTexCoordModifier::kAnimOffsetU);
    EXPECT_TRUE(SameWave(draw.aModifiers[0].aWaves[2], modifier.oOffsetU));
    // Scale U was never set here, so this checks that a wave left at its defaults survives writing
    // and loading too.
    EXPECT_TRUE(SameWave(draw.aModifiers[0].aWaves[0], modifier.oScaleU));
    material->Release();
}
}
}
