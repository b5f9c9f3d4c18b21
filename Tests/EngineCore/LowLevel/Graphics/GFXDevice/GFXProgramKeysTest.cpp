/*
 * Pins how a draw's state turns into the 64-bit keys that name its vertex and fragment programs.
 * Inputs and device caps go through BuildVertexDescriptor, whose result BuildFragmentDescriptor
 * needs, and the two descriptors are then packed into keys. The first tests fix the bit layout
 * alone, and the rule tables after them start from one textured material, change a few inputs and
 * compare the whole key, so an extra bit fails as surely as a missing one. The rest covers key
 * support, skinning limits, the shorter builds for the fixed pipeline and a device without
 * programs.
 */
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXLight.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramDescriptors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace Quorin::EngineCore
{
namespace
{
using Keys = GFXProgramKeys;
using VertexDescriptor = GFXDevice::VertexProgramDescriptor;
using FragmentDescriptor = GFXDevice::FragmentProgramDescriptor;
using Inputs = GFXProgramDescriptorInputs;

// The two lights differ only in their flags, so a difference between the keys of two light lists
// comes from kFlagFirst, the mark that makes a light count as sharp.
const GFXLight kSharp = {0, GFXLight::kFlagFirst, {0.0f, 0.0f, 0.0f}, 1.0f, 0xFFFFFFFF};
const GFXLight kPlain = {0, 0, {0.0f, 0.0f, 0.0f}, 1.0f, 0xFFFFFFFF};
const GFXLight* const kOneLight[] = {&kPlain};
// Sharp lights stand at the front of a list and are counted up to the first light without the
// flag. This list therefore gives 2 when all three entries are used.
const GFXLight* const kSharpSharpPlain[] = {&kSharp, &kSharp, &kPlain};
// The count stops at the first entry here, so the sharp light behind it is not counted and the
// result is 0.
const GFXLight* const kPlainSharp[] = {&kPlain, &kSharp};

// Capabilities not set here keep their defaults; tests that depend on multiple render targets,
// rectangle textures or software skinning set them on the returned copy.
GFXDeviceCaps MakeCaps(uint32 units)
{
    GFXDeviceCaps caps;
    caps.iMaxTextureUnits = units;
    // Enough uniforms for the largest palette the skinning test accepts, 18 matrices, so that this
    // limit interferes only where a test lowers it.
    caps.iMaxVertexUniforms = 256;
    caps.bVertexPrograms = caps.bFragmentPrograms = true;
    return caps;
}

// A material with effect map 0 (a texture), white colours and a lit-per-pixel permission.
Inputs MakeTextured()
{
    Inputs inputs;
    inputs.bMaterial = true;
    inputs.iMaterialFlags = 0x1;
    inputs.iDiffuseColor = 0xFFFFFFFF;
    inputs.iSpecularColor = 0xFFFFFFFF;
    // The permission alone changes nothing: a pass is lit per pixel only when the material also
    // has flag 0x80000 and there is a light to draw. Left as it is, this material gives the
    // fragment key 0x101.
    inputs.bPerPixelAllowed = true;
    return inputs;
}

// Keeps the descriptors rather than the keys, since the skinning result and single fields have to
// be compared as well. The keys are packed anew on each call and so follow later changes to the
// descriptors.
struct Built
{
    VertexDescriptor oVertex = {};
    FragmentDescriptor oFragment = {};
    Keys::Skinning oSkinning = {};
    uint64 VertexKey() const { return Keys::PackVertexKey(oVertex); }
    uint64 FragmentKey() const { return Keys::PackFragmentKey(oFragment); }
};

// Runs the two builders in the order they depend on each other. The defaults, eight units and
// fragment programs on, keep hardware limits out of a case that is not about them.
Built Build(const Inputs& inputs, uint32 units = 8, bool useFragmentPrograms = true)
{
    const GFXDeviceCaps caps = MakeCaps(units);
    Built built;
    Keys::BuildVertexDescriptor(inputs, caps, true, useFragmentPrograms, built.oVertex, built.oSkinning);
    // Takes the finished vertex descriptor as an input, so it has to come after the vertex build.
    Keys::BuildFragmentDescriptor(inputs, caps, useFragmentPrograms, built.oVertex, built.oFragment);
    return built;
}

TEST(GFXProgramKeysTest, EveryVertexFieldPacksIntoItsOwnBits)
{
    struct FieldCase
    {
        // A pointer to member lets one loop set a different field for each row.
        uint8 VertexDescriptor::*pField;
        uint8 iValue;
        uint64 iKey;
    };
    // Each expected key is the value shifted to the field's first bit. Three directional lights at
    // bit 3 give 3 << 3 = 0x18, two point lights at bit 5 give 0x40, and two sharp unshaded lights
    // at bit 36 give 0x2000000000. The values of the multi-bit fields show that more than the
    // lowest bit arrives.
    const FieldCase cases[] = {{&VertexDescriptor::iSkinBonesPerVertex, 4, 0x4},     {&VertexDescriptor::iDirLightCount, 3, 0x18},
                               {&VertexDescriptor::iPointLightCount, 2, 0x40},       {&VertexDescriptor::bVertexColorLighting, 1, 0x80},
                               {&VertexDescriptor::bPerPixelLighting, 1, 0x100},     {&VertexDescriptor::bTangent, 1, 0x200000},
                               {&VertexDescriptor::bLightmapCoord, 1, 0x400000},     {&VertexDescriptor::bVertexColor, 1, 0x800000},
                               {&VertexDescriptor::bDistanceFog, 1, 0x1000000},      {&VertexDescriptor::bHeightFog, 1, 0x2000000},
                               {&VertexDescriptor::bSecondTexCoord, 1, 0x4000000},   {&VertexDescriptor::bVertexSpecular, 1, 0x8000000},
                               {&VertexDescriptor::bEyePosition, 1, 0x10000000},     {&VertexDescriptor::bEyeNormal, 1, 0x20000000},
                               {&VertexDescriptor::bFogUseMin, 1, 0x40000000},       {&VertexDescriptor::bDepthOutput, 1, 0x80000000},
                               {&VertexDescriptor::iUnshadedLightCount, 3, 0x300000000}, {&VertexDescriptor::iSharpPointLightCount, 1, 0x400000000},
                               {&VertexDescriptor::iSharpUnshadedLightCount, 2, 0x2000000000},
                               // The caster mark is the program family's, never a bit of the key.
                               {&VertexDescriptor::bShadowCaster, 1, 0}};
    for (const FieldCase& test : cases)
    {
        // A zeroed descriptor for each row, so that the key holds the one field under test and
        // nothing left from the row before.
        VertexDescriptor descriptor = {};
        descriptor.*test.pField = test.iValue;
        EXPECT_EQ(Keys::PackVertexKey(descriptor), test.iKey) << std::hex << test.iKey;
    }
    // Stage s: generation mode at bit 9 + 3s, matrix flag above it.
    for (uint32 stage = 0; stage < 4; ++stage)
    {
        VertexDescriptor descriptor = {};
        // Mode 3 fills both bits of the field. For stage 3 these are bits 18 and 19, with the
        // matrix flag at 20, right below the tangent's bit 21.
        descriptor.aTexGenMode[stage] = 3;
        EXPECT_EQ(Keys::PackVertexKey(descriptor), uint64(3) << (9 + 3 * stage));
        // Clears the generation mode again, so the matrix flag is seen on its own.
        descriptor = {};
        descriptor.aTexMatrix[stage] = 1;
        EXPECT_EQ(Keys::PackVertexKey(descriptor), uint64(1) << (11 + 3 * stage));
    }
    VertexDescriptor all;
    // Sets every byte to 1, which turns on all the one-byte fields together. The key must still
    // end below bit 38, right after the two bits of the sharp unshaded count.
    std::memset(&all, 1, sizeof all);
    EXPECT_EQ(Keys::PackVertexKey(all) >> 38, 0u);
}

TEST(GFXProgramKeysTest, EveryFragmentFieldPacksIntoItsOwnBitsAndBit27StaysClear)
{
    struct FieldCase
    {
        uint8 FragmentDescriptor::*pField;
        uint8 iValue;
        // Holds the field's first bit instead of a finished key, because the expected key is
        // always the value shifted by it.
        uint32 iBit;
    };
    using F = FragmentDescriptor;
    const FieldCase flags[] = {{&F::bVertexColorAlpha, 1, 6},     {&F::bMap0Rectangle, 1, 7},     {&F::bVertexLighting, 1, 8},
                               {&F::bFog, 1, 9},                  {&F::bAlphaIgnored, 1, 10},     {&F::bNormalMRT, 1, 11},
                               {&F::bDepthOutput, 1, 12},         {&F::bNormalOutput, 1, 13},     {&F::bSpecularMap, 1, 14},
                               {&F::bNormalMap, 1, 15},           {&F::bCelShading, 1, 16},      {&F::bSpecular, 1, 17},
                               {&F::bNormalMapUsesBaseUV, 1, 18}, {&F::bSpecularMapUsesBaseUV, 1, 19}, {&F::bMap0Projective, 1, 20},
                               {&F::bLightmapAdd, 1, 21},         {&F::bNormalMapTwoChannel, 1, 22}, {&F::bMap0AlphaIsMask, 1, 23},
                               {&F::bFresnelAlpha, 1, 24},        {&F::bFresnelColor, 1, 25},    {&F::bFresnelAlphaInverse, 1, 26},
                               {&F::bEffectIntensity, 1, 28},     {&F::bNormalMapFade, 1, 29},   {&F::bAlphaTest, 1, 30},
                               {&F::bMap1Projective, 1, 31},      {&F::bLightmapModulate, 1, 51}};
    for (const FieldCase& test : flags)
    {
        F descriptor = {};
        descriptor.*test.pField = test.iValue;
        EXPECT_EQ(Keys::PackFragmentKey(descriptor), uint64(1) << test.iBit) << "bit " << test.iBit;
    }
    // The light counts fill the high word: directional from bit 32, point from 35, unshaded from
    // 39, sharp point from 43 and sharp unshaded from 47, up to the light map's bit 51. A new
    // field or a wider one would move its neighbours and with them the keys expected further down.
    const FieldCase counts[] = {{&F::iCombineMode, 63, 0},  {&F::iDirLightCount, 7, 32},           {&F::iPointLightCount, 12, 35},
                                {&F::iUnshadedLightCount, 12, 39}, {&F::iSharpPointLightCount, 5, 43}, {&F::iSharpUnshadedLightCount, 9, 47}};
    for (const FieldCase& test : counts)
    {
        F descriptor = {};
        descriptor.*test.pField = test.iValue;
        // The value is widened before the shift because most of these bits lie past 31, where
        // shifting a 32-bit integer is undefined.
        EXPECT_EQ(Keys::PackFragmentKey(descriptor), uint64(test.iValue) << test.iBit) << "bit " << test.iBit;
    }
    F all;
    std::memset(&all, 1, sizeof all);
    // With all fields set, bit 27 is the gap between the inverse fresnel flag at 26 and the effect
    // intensity at 28, and nothing lies above bit 51.
    EXPECT_EQ(Keys::PackFragmentKey(all) & (uint64(1) << 27), 0u);
    EXPECT_EQ(Keys::PackFragmentKey(all) >> 52, 0u);
    F caster = {};
    caster.bShadowCaster = 1;
    EXPECT_EQ(Keys::PackFragmentKey(caster), 0u);
}

TEST(GFXProgramKeysTest, TheTextFormPrintsTheHighWordFirst)
{
    // Sixteen hexadecimal digits and the terminating zero.
    char text[17];
    // Join takes the low word first while the text starts with the high one: 0x123 and 4 print as
    // 00000004 followed by 00000123.
    Keys::FormatKey(text, Keys::Join(0x123, 4));
    EXPECT_STREQ(text, "0000000400000123");
    Keys::FormatKey(text, Keys::Join(0x3400, 0x12));
    EXPECT_STREQ(text, "0000001200003400");
}

TEST(GFXProgramKeysTest, TheSupportTestRefusesOnlyGenericFragmentKeysThatNeedMissingFeatures)
{
    struct SupportCase
    {
        const char* pName;
        // Kind 0 is a generic key and 1 a special one; type 0 is a vertex key and 1 a fragment
        // key. Only the pair 0 and 1 can be refused.
        uint8 iKind;
        uint8 iType;
        uint32 iLow;
        uint32 iHigh;
        uint32 iUnits;
        bool bMRT;
        bool bRectangles;
        bool bSupported;
    };
    // Combine mode 4 (two maps), a light map, a specular map and a normal map need five units.
    constexpr uint32 kFiveUnits = 0x4 | 0x200000 | 0x4000 | 0x8000;
    // The low words use the bits pinned above. 0x900 is vertex lighting with normal MRT, 0x181 is
    // mode 1 with a rectangle map 0, and 0x80000 in the high word is bit 51, the modulated light
    // map. The last two rows pass with no texture units at all, since vertex keys and special keys
    // are not measured against the caps.
    const SupportCase cases[] = {{"five units on four", 0, 1, kFiveUnits, 0, 4, false, false, false},
                                 {"five units on five", 0, 1, kFiveUnits, 0, 5, false, false, true},
                                 {"a modulated light map counts as one", 0, 1, 0x4 | 0x4000 | 0x8000, 0x80000, 5, false, false, true},
                                 {"a modulated light map on four", 0, 1, 0x4 | 0x4000 | 0x8000, 0x80000, 4, false, false, false},
                                 {"one map", 0, 1, 0x101, 0, 1, false, false, true},
                                 {"normal MRT without the capability", 0, 1, 0x900, 0, 8, false, false, false},
                                 {"normal MRT with it", 0, 1, 0x900, 0, 8, true, false, true},
                                 {"rectangle without the capability", 0, 1, 0x181, 0, 8, false, false, false},
                                 {"rectangle with it", 0, 1, 0x181, 0, 8, false, true, true},
                                 {"a generic vertex key", 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, false, false, true},
                                 {"a special fragment key", 1, 1, 0xFFFFFFFF, 0, 0, false, false, true}};
    for (const SupportCase& test : cases)
    {
        GFXDeviceCaps caps = MakeCaps(test.iUnits);
        // Both capabilities are written for each row, so the result does not rest on their
        // defaults.
        caps.bMultipleRenderTargets = test.bMRT;
        caps.bRectangleTextures = test.bRectangles;
        EXPECT_EQ(Keys::IsKeySupported(caps, test.iKind, test.iType, test.iLow, test.iHigh), test.bSupported) << test.pName;
    }
}

TEST(GFXProgramKeysTest, TheFragmentRulesSetTheKeyOfEachKindOfPass)
{
    struct RuleCase
    {
        const char* pName;
        // Changes the textured material's inputs in place. What a row does not mention stays as
        // MakeTextured set it.
        std::function<void(Inputs&)> fChange;
        uint32 iUnits;
        // Stands for the switch handed to both builders, not for a capability: the caps of each
        // row report fragment programs as present.
        bool bUseFragmentPrograms;
        uint64 iKey;
    };
    // The counts say how much of the fixed lists is used, so a row may ask for up to three point
    // lights and one unshaded light. A single point light from this list is a sharp one.
    const auto light = [](Inputs& inputs, uint32 dir, uint32 point, uint32 unshaded)
    {
        inputs.iDirLightCount = dir;
        inputs.pPointLights = kSharpSharpPlain;
        inputs.iPointLightCount = point;
        inputs.pUnshadedLights = kOneLight;
        inputs.iUnshadedLightCount = unshaded;
    };
    // The plain key 0x101 is combine mode 1 in the low six bits plus vertex lighting at bit 8. One
    // directional light per pixel adds bit 32 for the count and bit 17 for specular, which gives
    // 0x100020101. For three point lights with two sharp ones the high word is 3 << 3 | 2 << 11 =
    // 0x1018.
    const RuleCase cases[] = {
        {"one texture, no light: mode 1 and vertex lighting", [](Inputs&) {}, 8, true, 0x101},
        {"no effect map: mode 0 even with combine byte 4", [](Inputs& i) { i.iMaterialFlags = 0; i.iCombineByte = 4; }, 8, true, 0x100},
        {"only effect map 1: mode 0", [](Inputs& i) { i.iMaterialFlags = 0x2; i.iCombineByte = 4; }, 8, true, 0x100},
        {"combine 6 without a second map: mode 1", [](Inputs& i) { i.iCombineByte = 6; }, 8, true, 0x101},
        {"combine 6 with a second map on one unit: mode 1", [](Inputs& i) { i.iCombineByte = 6; i.iMaterialFlags |= 0x2; }, 1, true, 0x101},
        {"combine 6 with a second map: mode 6", [](Inputs& i) { i.iCombineByte = 6; i.iMaterialFlags |= 0x2; }, 8, true, 0x106},
        {"combine 3 needs the colour stream", [](Inputs& i) { i.iCombineByte = 3; i.iMaterialFlags |= 0x2; }, 8, true, 0x101},
        {"combine 3 with the colour stream: vertex colour alpha too",
         [](Inputs& i) { i.iCombineByte = 3; i.iMaterialFlags |= 0x2; i.bColorStream = true; }, 8, true, 0x143},
        {"combine 7 in an additive pass: mode 1", [](Inputs& i) { i.iCombineByte = 7; i.iMaterialFlags |= 0x2; i.bAdditivePass = true; }, 8, true, 0x101},
        {"vertex colour alpha from the second flags", [](Inputs& i) { i.iMaterialFlags2 = 0x20; i.bColorStream = true; }, 8, true, 0x141},
        {"fog needs a density", [](Inputs& i) { i.bFogEnabled = true; }, 8, true, 0x101},
        {"fog", [](Inputs& i) { i.bFogEnabled = true; i.fFogDensity = 0.1f; }, 8, true, 0x301},
        {"alpha test", [](Inputs& i) { i.bAlphaTest = true; }, 8, true, 0x40000101},
        {"alpha mode 3 ignores the alpha", [](Inputs& i) { i.iMaterialFlags |= 0x30000000; }, 8, true, 0x501},
        {"alpha mode 2 makes map 0 a mask", [](Inputs& i) { i.iMaterialFlags |= 0x20000000; }, 8, true, 0x800101},
        {"alpha mode 2 keeps map 1 only with fragment programs",
         [](Inputs& i) { i.iMaterialFlags |= 0x20000002; i.iCombineByte = 2; }, 8, false, 0x800101},
        {"effect intensity 0.98 weights the second layer",
         [](Inputs& i) { i.iMaterialFlags |= 0x2; i.iCombineByte = 7; i.fEffectIntensity = 0.98f; }, 8, true, 0x10000107},
        {"effect intensity 0.995 does not", [](Inputs& i) { i.iMaterialFlags |= 0x2; i.iCombineByte = 7; i.fEffectIntensity = 0.995f; }, 8, true, 0x107},
        {"the intensity override mixes by its factor",
         [](Inputs& i) { i.iMaterialFlags |= 0x2; i.iCombineByte = 7; i.fEffectIntensityOverride = 0.5f; i.fEffectIntensityOverrideFactor = 1.0f; }, 8, true,
         0x10000107},
        {"projected map 0", [](Inputs& i) { i.iMaterialFlags |= 0x100; i.iMap0ModifierMode = 5; }, 8, true, 0x100101},
        {"projected map 1", [](Inputs& i) { i.iMaterialFlags |= 0x202; i.iMap1ModifierMode = 5; }, 8, true, 0x80000101},
        {"a rectangle map 0 without the capability stays 2D", [](Inputs& i) { i.iMaterialFlags2 = 0x10; }, 8, true, 0x101},
        {"a shadow caster draws no colour, however lit and fogged",
         [&](Inputs& i)
         {
             // Everything set below would leave bits in an ordinary pass. The expected key 0 shows
             // that the caster mark overrides the lights, the fog and even the combine mode.
             i.bShadowCaster = true;
             light(i, 1, 1, 0);
             i.iMaterialFlags |= 0x80000;
             i.bFogEnabled = true;
             // Fog counts only with a density; without one, this row would not show that a caster
             // drops it.
             i.fFogDensity = 0.1f;
         },
         8, true, 0},
        {"an alpha-tested caster keeps map 0 and the test", [](Inputs& i) { i.bShadowCaster = i.bAlphaTest = true; }, 8, true, 0x40000001},
        {"an alpha-tested caster keeps map 0's projection",
         [](Inputs& i)
         {
             // The expected key 0x40100001 is the alpha test at bit 30, the projection at bit 20
             // and combine mode 1. Vertex lighting, bit 8 in the other rows, is gone because a
             // caster draws no colour.
             i.bShadowCaster = i.bAlphaTest = true;
             i.iMaterialFlags |= 0x100;
             // The same flag and modifier mode that project map 0 in an ordinary pass, since the
             // test must sample the alpha where the visible pass does.
             i.iMap0ModifierMode = 5;
         },
         8, true, 0x40100001},
        {"fresnel alpha, inverse and colour",
         [](Inputs& i) { i.iMaterialFlags |= 0xC0000000; i.iFresnelColor = 0x00000001; }, 8, true, 0x7000101},
        {"no fresnel colour in an additive pass", [](Inputs& i) { i.iFresnelColor = 0xFF0000FF; i.bAdditivePass = true; }, 8, true, 0x101},
        {"one directional light per pixel", [&](Inputs& i) { light(i, 1, 0, 0); i.iMaterialFlags |= 0x80000; }, 8, true, 0x100020101},
        {"a light without per-pixel lighting leaves the high word 0", [&](Inputs& i) { light(i, 1, 0, 0); }, 8, true, 0x101},
        {"per-pixel needs the permission", [&](Inputs& i) { light(i, 1, 0, 0); i.iMaterialFlags |= 0x80000; i.bPerPixelAllowed = false; }, 8, true, 0x101},
        {"two sharp point lights of three", [&](Inputs& i) { light(i, 0, 3, 0); i.iMaterialFlags |= 0x80000; }, 8, true,
         uint64(3 << 3 | 2 << 11) << 32 | 0x20101},
        {"a list that starts without the flag has no sharp light",
         [&](Inputs& i) { light(i, 0, 2, 0); i.pPointLights = kPlainSharp; i.iMaterialFlags |= 0x80000; }, 8, true, uint64(2 << 3) << 32 | 0x20101},
        {"an unshaded light with black specular and non-black diffuse lights",
         [&](Inputs& i) { light(i, 0, 0, 1); i.iSpecularColor = 0x000000FF; i.iMaterialFlags |= 0x80000; }, 8, true, uint64(1 << 7) << 32 | 0x101},
        {"a directional light with black colours does not",
         [&](Inputs& i) { light(i, 1, 0, 0); i.iSpecularColor = i.iDiffuseColor = 0x000000FF; i.iMaterialFlags |= 0x80000; }, 8, true, 0x101},
        {"cel shading comes with per-pixel lighting",
         [&](Inputs& i) { light(i, 1, 0, 0); i.iMaterialFlags |= 0x80010; }, 8, true, 0x100030101},
        {"a normal map needs a tangent buffer", [&](Inputs& i) { light(i, 1, 0, 0); i.iMaterialFlags |= 0x80004; }, 8, true, 0x100020101},
        {"a normal map with two channels and the base coordinates",
         [&](Inputs& i) { light(i, 1, 0, 0); i.iMaterialFlags |= 0x880004; i.bTangentBuffer = true; i.iNormalMapFormat = 7; }, 8, true,
         0x100468101},
        {"a normal-map fade of factor 1 and value 0 turns it off",
         [&](Inputs& i) { light(i, 1, 0, 0); i.iMaterialFlags |= 0x80004; i.bTangentBuffer = true; i.fNormalMapFadeFactor = 1.0f; }, 8, true,
         0x120020101},
        {"factor 0.5 and value 0 fades it",
         [&](Inputs& i) { light(i, 1, 0, 0); i.iMaterialFlags |= 0x80004; i.bTangentBuffer = true; i.fNormalMapFadeFactor = 0.5f; }, 8, true,
         0x120028101},
        {"a specular map where the units allow",
         [&](Inputs& i) { light(i, 1, 0, 0); i.iMaterialFlags |= 0x80008; }, 8, true, 0x100024101},
        {"two maps and a specular map fit three units",
         [&](Inputs& i) { light(i, 1, 0, 0); i.iMaterialFlags |= 0x8000A; i.iCombineByte = 2; }, 3, true, 0x100024102},
        {"with a normal map as well they do not",
         [&](Inputs& i) { light(i, 1, 0, 0); i.iMaterialFlags |= 0x8000E; i.iCombineByte = 2; i.bTangentBuffer = true; }, 3, true, 0x100028102},
        {"normal output, MRT and depth copy the pass flags",
         [](Inputs& i) { i.bNormalOutput = i.bNormalMRT = i.bDepthOutput = true; }, 8, true, 0x3901},
    };
    for (const RuleCase& test : cases)
    {
        // Built anew for each row, so no change leaks into the next one.
        Inputs inputs = MakeTextured();
        test.fChange(inputs);
        EXPECT_EQ(Build(inputs, test.iUnits, test.bUseFragmentPrograms).FragmentKey(), test.iKey) << test.pName;
    }
}

TEST(GFXProgramKeysTest, LightMapsNeedTheirCoordinatesTextureAndBakedMode)
{
    struct LightmapCase
    {
        // A row fails to get its light map for one reason at a time: the additive pass for mode 6,
        // the absent coordinates for the second row with mode 3.
        uint8 iMode;
        bool bAdditive;
        bool bCoordinates;
        uint64 iFragmentKey;
        // Bit 22 (0x400000) asks for the light map's coordinates and bit 7 (0x80) for lighting by
        // the vertex colour. Mode 2 needs both and gives 0x400080.
        uint64 iVertexBits;
    };
    // Baked modes 3 and 6 add (not in an additive pass), 2, 5 and 7 multiply; 1, 2, 4 and 5 light by
    // the vertex colour.
    const LightmapCase cases[] = {{3, false, true, 0x200101, 0x400000}, {6, true, true, 0x101, 0},
                                  {2, false, true, uint64(1) << 51 | 0x101, 0x400080}, {7, true, true, uint64(1) << 51 | 0x101, 0x400000},
                                  {3, false, false, 0x101, 0},          {1, false, true, 0x101, 0x80},
                                  {4, true, true, 0x101, 0}};
    for (const LightmapCase& test : cases)
    {
        Inputs inputs = MakeTextured();
        // Flag 0x800 marks the material as one that takes baked lighting.
        inputs.iMaterialFlags |= 0x800;
        inputs.iBakedLightingMode = test.iMode;
        // An additive pass stops the modes that add and keeps those that multiply, as modes 6 and
        // 7 show. It also stops lighting by the vertex colour, so mode 4 leaves the vertex key at
        // 0.
        inputs.bAdditivePass = test.bAdditive;
        inputs.bLightmapTexture = true;
        inputs.bLightmapCoordBuffer = test.bCoordinates;
        // Held true for all rows, so that the baked mode and the pass alone decide about lighting
        // by the vertex colour.
        inputs.bColorBufferHoldsColors = true;
        const Built built = Build(inputs);
        EXPECT_EQ(built.FragmentKey(), test.iFragmentKey) << "mode " << int(test.iMode);
        EXPECT_EQ(built.VertexKey(), test.iVertexBits) << "mode " << int(test.iMode);
    }
    // The shadow receiver pass draws no baked lighting.
    Inputs inputs = MakeTextured();
    inputs.iMaterialFlags |= 0x800;
    // Mode 3 with both texture and coordinates gives a light map in the table above, so its
    // absence here is due to the receiver mark. The one bit left, 28, is the eye position.
    inputs.iBakedLightingMode = 3;
    inputs.bLightmapTexture = inputs.bLightmapCoordBuffer = inputs.bShadowReceiver = true;
    EXPECT_EQ(Build(inputs).VertexKey(), 0x10000000u);
}

TEST(GFXProgramKeysTest, TheVertexRulesSetTheKeyOfEachKindOfPass)
{
    struct RuleCase
    {
        const char* pName;
        std::function<void(Inputs&)> fChange;
        // Decides which stage does the lighting. With it off, a material with the per-pixel flag
        // 0x80000 has its lights counted in the vertex key instead of setting bit 8.
        bool bUseFragmentPrograms;
        uint64 iKey;
    };
    // In the row of counted lights, one directional light gives 0x8, two point lights 0x40 and
    // specular 0x8000000. The high word holds one unshaded light at bit 0 and two sharp point
    // lights from bit 2, so 1 | 2 << 2 = 5. Fog rows show the same density rule as in the fragment
    // key, and 0x43000000 there is distance, height and minimum at bits 24, 25 and 30.
    const RuleCase cases[] = {
        {"no light, no fog: 0", [](Inputs&) {}, true, 0},
        {"vertex-lit lights are counted", [](Inputs& i) { i.iDirLightCount = 1; i.iPointLightCount = 2; i.iUnshadedLightCount = 1; i.pPointLights = kSharpSharpPlain; i.pUnshadedLights = kOneLight; },
         true, uint64(1 | 2 << 2) << 32 | 0x8 | 0x40 | 0x8000000},
        {"per-pixel lights leave the counts to the fragment stage",
         [](Inputs& i) { i.iPointLightCount = 1; i.pPointLights = kOneLight; i.iMaterialFlags |= 0x80000; }, true, 0x10000100},
        {"without fragment programs a per-pixel material is lit per vertex",
         [](Inputs& i) { i.iPointLightCount = 1; i.pPointLights = kOneLight; i.iMaterialFlags |= 0x80000; }, false, 0x20 | 0x8000000},
        {"a tangent for a per-pixel normal map", [](Inputs& i) { i.iDirLightCount = 1; i.iMaterialFlags |= 0x80004; i.bTangentBuffer = true; }, true,
         0x200100},
        {"parallax takes the tangent and the eye position",
         [](Inputs& i) { i.iCombineByte = 10; i.iMaterialFlags |= 0x2; i.bTangentBuffer = true; }, true, 0x10200000},
        {"depth output drops the eye position", [](Inputs& i) { i.bShadowReceiver = i.bDepthOutput = true; }, true, 0x80000000},
        {"fresnel and the lit receivers want the eye normal", [](Inputs& i) { i.iMaterialFlags |= 0x40000000; }, true, 0x20000000},
        {"a fresnel colour in an additive pass does not", [](Inputs& i) { i.iFresnelColor = 0xFF; i.bAdditivePass = true; }, true, 0},
        {"distance and height fog by their minimum",
         [](Inputs& i) { i.bFogEnabled = true; i.fFogDensity = 1.0f; i.bDistanceFog = i.bHeightFog = i.bFogCombine = true; }, true, 0x43000000},
        {"fog without density is none", [](Inputs& i) { i.bFogEnabled = i.bDistanceFog = true; }, true, 0},
        {"vertex colours when the material asks and the buffer has them",
         [](Inputs& i) { i.iMaterialFlags2 = 0x20; i.bColorBufferHoldsColors = true; }, true, 0x800000},
        {"a second coordinate set", [](Inputs& i) { i.bSecondTexCoord = true; }, true, 0x4000000},
        {"a sharp unshaded light counted per vertex",
         [](Inputs& i) { i.iUnshadedLightCount = 1; i.pUnshadedLights = kSharpSharpPlain; }, true, uint64(1 | 1 << 4) << 32},
        {"a shadow caster places its vertices and nothing more, lit, fogged and coloured as it may be",
         [](Inputs& i)
         {
             // Each input below would set a bit for an ordinary pass: the light count, the eye
             // normal, the vertex colour, the second coordinate set and the fog. They are set
             // together to show that the caster mark removes all of them.
             i.bShadowCaster = true;
             i.iDirLightCount = 1;
             i.iMaterialFlags |= 0x40000000;
             i.iMaterialFlags2 = 0x20;
             i.bColorBufferHoldsColors = i.bSecondTexCoord = true;
             i.bFogEnabled = i.bDistanceFog = true;
             i.fFogDensity = 1.0f;
         },
         true, 0},
        {"an alpha-tested caster takes map 0's coordinates", [](Inputs& i) { i.bShadowCaster = i.bAlphaTest = true; }, true, 0},
        {"an alpha-tested caster without map 0 takes none",
         [](Inputs& i)
         {
             i.bShadowCaster = i.bAlphaTest = true;
             // Clearing the flags removes map 0. The key is 0 with the map and without it, so a
             // vertex key alone does not tell these two casters apart.
             i.iMaterialFlags = 0;
         },
         true, 0},
    };
    for (const RuleCase& test : cases)
    {
        Inputs inputs = MakeTextured();
        test.fChange(inputs);
        // Eight units in each row: the vertex table varies the inputs and the fragment switch, not
        // the unit count.
        EXPECT_EQ(Build(inputs, 8, test.bUseFragmentPrograms).VertexKey(), test.iKey) << test.pName;
    }
}

// And only while the vertices name no joint past the matrices: the CPU path skips such joints, the
// program would read past its palette.
TEST(GFXProgramKeysTest, SkinningRunsOnTheGPUUpTo18BonesWithinTheUniforms)
{
    struct SkinCase
    {
        bool bWeights;
        uint32 iMatrices;
        uint32 iUniforms;
        // Software skinning asked for by the caps wins even when the matrices and uniforms would
        // fit.
        bool bSoftware;
        bool bOnGPU;
        uint8 iBones;
        // Rows that leave this out name no joint past 0, so only the other limits decide about
        // them.
        uint8 iLargestJoint = 0;
    };
    // The rows come in pairs around each limit. 18 matrices fit and 19 do not; four matrices need
    // 45 uniforms, so 44 are refused. With four matrices the joints run from 0 to 3, so a largest
    // joint of 3 passes and 4 is refused, as is 255 with 18 matrices.
    const SkinCase cases[] = {{false, 4, 256, false, false, 0}, {true, 18, 256, false, true, 3}, {true, 19, 256, false, false, 0},
                              {true, 4, 44, false, false, 0},   {true, 4, 45, false, true, 3},   {true, 4, 256, true, false, 0},
                              {true, 4, 256, false, true, 3, 3}, {true, 4, 256, false, false, 0, 4}, {true, 18, 256, false, false, 0, 255}};
    for (const SkinCase& test : cases)
    {
        Inputs inputs = MakeTextured();
        inputs.bSkinningWeights = test.bWeights;
        inputs.iSkeletonMatrixCount = test.iMatrices;
        inputs.iBonesPerVertex = 3;
        inputs.iLargestSkinningJoint = test.iLargestJoint;
        GFXDeviceCaps caps = MakeCaps(8);
        // Replaces the 256 uniforms from MakeCaps, which would hide the limit at 44 and 45.
        caps.iMaxVertexUniforms = test.iUniforms;
        caps.bSoftwareSkinning = test.bSoftware;
        VertexDescriptor descriptor = {};
        Keys::Skinning skinning = {};
        Keys::BuildVertexDescriptor(inputs, caps, true, true, descriptor, skinning);
        // The need follows from the weights alone and stays true when the GPU is refused, so the
        // caller can tell a mesh to be skinned elsewhere from one without skinning.
        EXPECT_EQ(skinning.bNeeded, test.bWeights) << test.iMatrices << " matrices";
        EXPECT_EQ(skinning.bOnGPU, test.bOnGPU) << test.iMatrices << " matrices";
        // The descriptor carries the three bones per vertex only for skinning on the GPU.
        // Otherwise it says 0, and the program is the one for unskinned vertices.
        EXPECT_EQ(descriptor.iSkinBonesPerVertex, test.iBones) << test.iMatrices << " matrices";
    }
}

// Without programs the device works out only the fields the fixed pipeline reads: over materials of
// each combine mode, vertex colour alpha, baked mode and map set, passes additive or not, with
// colours streamed or not, lightmaps, skinning and unit counts, they must equal the full builds'.
TEST(GFXProgramKeysTest, TheFixedPipelinesLeanFieldsEqualTheFullBuilds)
{
    // The part of the inputs that comes from the material. The loops below supply the rest.
    struct Material
    {
        uint32 iFlags;
        uint32 iFlags2;
        bool bMap1Override;
    };
    // Map 0, map 1, map 1 only masking map 0's alpha, the second map through the override, vertex
    // colour alpha, baked lighting, fresnel alpha; and no map at all.
    const Material materials[] = {{0x1, 0, false},           {0x1 | 0x2, 0, false},      {0x1 | 0x2 | 0x20000000, 0, false},
                                  {0x1, 0, true},             {0x1 | 0x2, 0x20, false},   {0x1 | 0x2 | 0x800, 0, false},
                                  {0x1 | 0x800, 0x20, false}, {0x1 | 0x40000000, 0, false}, {0, 0x4, false}, {0, 0, false}};
    // One mark for each kind of result that must turn up at least once. Two builds that both left
    // everything at zero would agree in each round, and these marks make such a run fail.
    bool reached[5] = {};
    for (const Material& material : materials)
        for (uint8 combine = 0; combine <= 12; ++combine)
            for (uint8 baked = 0; baked <= 7; ++baked)
                for (uint32 pass = 0; pass < 64; ++pass)
                    for (const uint32 units : {1u, 2u, 4u})
                    {
                        Inputs inputs;
                        // The six bits of pass are independent switches, so 64 values cover all
                        // their combinations. Bit 32 takes the material away while its flags stay
                        // filled in, to show that both builds treat leftover flags alike.
                        inputs.bMaterial = (pass & 32) == 0;
                        inputs.iMaterialFlags = material.iFlags;
                        inputs.iMaterialFlags2 = material.iFlags2;
                        inputs.iCombineByte = combine;
                        inputs.iBakedLightingMode = baked;
                        inputs.bMap1Override = material.bMap1Override;
                        inputs.bAdditivePass = (pass & 1) != 0;
                        // Bit 2 moves the stream and the buffer's content together; a stream
                        // without colours in it is not part of this sweep.
                        inputs.bColorStream = inputs.bColorBufferHoldsColors = (pass & 2) != 0;
                        inputs.bLightmapTexture = (pass & 4) != 0;
                        inputs.bLightmapCoordBuffer = (pass & 8) != 0;
                        inputs.bSkinningWeights = (pass & 16) != 0;
                        // Four matrices and two bones stay the same throughout, as the limits of
                        // skinning have their own test.
                        inputs.iSkeletonMatrixCount = 4;
                        inputs.iBonesPerVertex = 2;
                        // Set only when the pass is additive and has colours, with a low byte that
                        // is not zero, so that it counts as a colour. An additive pass ignores it,
                        // and both builds have to agree on that.
                        inputs.iFresnelColor = (pass & 3) == 3 ? 0xFFFFFF80 : 0;
                        const GFXDeviceCaps caps = MakeCaps(units);
                        Built full;
                        // Both program switches are off, as on a device that draws with the fixed
                        // pipeline. The full result serves as the reference.
                        Keys::BuildVertexDescriptor(inputs, caps, false, false, full.oVertex, full.oSkinning);
                        Keys::BuildFragmentDescriptor(inputs, caps, false, full.oVertex, full.oFragment);
                        // Stale fields of another pass, to show the lean builds write every field they own.
                        Built lean;
                        // 0xAB is a value that the full build does not produce for the compared
                        // fields, so a field the short build forgets to write shows up as a
                        // difference.
                        std::memset(&lean.oVertex, 0xAB, sizeof lean.oVertex);
                        std::memset(&lean.oFragment, 0xAB, sizeof lean.oFragment);
                        // Starts from true for the same reason: most of the sweep expects false
                        // for at least one of the two, so each must be written even when skinning
                        // is off.
                        lean.oSkinning = {true, true};
                        Keys::BuildFixedFunctionVertexFields(inputs, caps, lean.oVertex, lean.oSkinning);
                        // Receives a vertex descriptor in which only the fields written by the
                        // call before are meaningful and the others still hold 0xAB. It may
                        // therefore depend on those written fields only, and the two calls must
                        // keep this order.
                        Keys::BuildFixedFunctionFragmentFields(inputs, caps, lean.oVertex, lean.oFragment);
                        // Compares single fields instead of packed keys, because a key would also
                        // take in the fields that still hold the stale bytes.
                        const bool same = lean.oSkinning.bNeeded == full.oSkinning.bNeeded && lean.oSkinning.bOnGPU == full.oSkinning.bOnGPU &&
                                          lean.oVertex.iSkinBonesPerVertex == full.oVertex.iSkinBonesPerVertex &&
                                          lean.oVertex.bEyeNormal == full.oVertex.bEyeNormal && lean.oVertex.bLightmapCoord == full.oVertex.bLightmapCoord &&
                                          lean.oFragment.iCombineMode == full.oFragment.iCombineMode &&
                                          lean.oFragment.bVertexColorAlpha == full.oFragment.bVertexColorAlpha &&
                                          lean.oFragment.bLightmapAdd == full.oFragment.bLightmapAdd &&
                                          lean.oFragment.bLightmapModulate == full.oFragment.bLightmapModulate;
                        // The sweep has 10 * 13 * 8 * 64 * 3 = 199680 rounds, so the text for a
                        // failure is put together only when one happens. The failure does not end
                        // the test, and all combinations that differ get listed.
                        if (!same)
                            ADD_FAILURE() << "flags " << material.iFlags << "/" << material.iFlags2 << " combine " << int(combine) << " baked "
                                          << int(baked) << " pass " << pass << " units " << units;
                        // Marks are taken from the full build, so an error in the short one cannot
                        // affect them. Modes 0 and 1 do not count here, as they mean no map or a
                        // single one.
                        reached[0] |= full.oFragment.iCombineMode > 1;
                        reached[1] |= full.oFragment.bVertexColorAlpha != 0;
                        reached[2] |= full.oFragment.bLightmapAdd != 0;
                        reached[3] |= full.oVertex.bEyeNormal != 0;
                        reached[4] |= full.oSkinning.bNeeded;
                    }
    // The table reaches the fields' set values, not only their zeros.
    for (const bool value : reached)
        EXPECT_TRUE(value);
}

TEST(GFXProgramKeysTest, ADeviceWithoutProgramsComputesKeyZero)
{
    // The device is used as constructed, without any setup that would give it programs.
    GFXDevice device;
    VertexDescriptor vertex = {};
    // Packed on its own this field would give 0x200000, and the vertex lighting below 0x100. The
    // zeros therefore come from the device and not from empty descriptors.
    vertex.bTangent = 1;
    FragmentDescriptor fragment = {};
    fragment.bVertexLighting = 1;
    EXPECT_EQ(device.ComputeGenericVertexProgramKey(vertex), 0u);
    EXPECT_EQ(device.ComputeGenericFragmentProgramKey(fragment), 0u);
}
}
}
