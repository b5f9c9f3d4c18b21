#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace Quorin::EngineCore
{
// What the vertex program of one pass must do. Every field is written for each pass but the texture
// stage ones, which the texture setup and the shadow passes write.
struct GFXDevice::VertexProgramDescriptor
{
    uint8 iSkinBonesPerVertex;
    uint8 iDirLightCount;
    uint8 iPointLightCount;
    uint8 iUnshadedLightCount;
    uint8 iSharpPointLightCount;
    uint8 iSharpUnshadedLightCount;
    uint8 bVertexColorLighting;
    uint8 bVertexColor;
    uint8 bPerPixelLighting;
    uint8 bTangent;
    uint8 bLightmapCoord;
    uint8 bDistanceFog;
    uint8 bHeightFog;
    uint8 bFogUseMin;
    uint8 bSecondTexCoord;
    uint8 bEyePosition;
    uint8 bEyeNormal;
    uint8 bVertexSpecular;
    uint8 bDepthOutput;
    // A shadow caster's depth: the position alone, and map 0's coordinates. No bit of the key: the
    // casters' programs are a family of their own.
    uint8 bShadowCaster;
    uint8 aTexGenMode[4];
    uint8 aTexMatrix[4];
};

// What the fragment program of one pass must do.
struct GFXDevice::FragmentProgramDescriptor
{
    uint8 iDirLightCount;
    uint8 iPointLightCount;
    uint8 iUnshadedLightCount;
    uint8 iSharpPointLightCount;
    uint8 iSharpUnshadedLightCount;
    uint8 iCombineMode;
    uint8 bVertexLighting;
    uint8 bVertexColorAlpha;
    uint8 bFog;
    uint8 bAlphaTest;
    uint8 bSpecularMap;
    uint8 bNormalMap;
    uint8 bNormalMapTwoChannel;
    uint8 bLightmapAdd;
    uint8 bCelShading;
    uint8 bSpecular;
    uint8 bNormalMapUsesBaseUV;
    uint8 bSpecularMapUsesBaseUV;
    uint8 bMap0AlphaIsMask;
    uint8 bFresnelAlpha;
    uint8 bFresnelColor;
    uint8 bFresnelAlphaInverse;
    uint8 bEffectIntensity;
    uint8 bNormalMapFade;
    uint8 bMap0Projective;
    uint8 bMap1Projective;
    uint8 bMap0Rectangle;
    uint8 bAlphaIgnored;
    uint8 bNormalOutput;
    uint8 bNormalMRT;
    uint8 bDepthOutput;
    // A shadow caster's depth: nothing but map 0's alpha test, when it has one (no bit of the key).
    uint8 bShadowCaster;
    float fEffectIntensity;
    float fNormalMapStrength;
    uint8 bLightmapModulate;
};

// Everything of one pass that the two descriptors are built from: the material and its overrides,
// the lights, fog, the bound buffers and the pass flags. The mesh draw fills it from its inputs.
struct GFXProgramDescriptorInputs
{
    // The material's stored words; `bMaterial` false leaves them unread.
    bool bMaterial = false;
    uint32 iMaterialFlags = 0;
    uint32 iMaterialFlags2 = 0;
    uint8 iCombineByte = 1;
    uint8 iBakedLightingMode = 0;
    float fEffectIntensity = 1.0f;
    uint8 iMap0ModifierMode = 0;
    uint8 iMap1ModifierMode = 0;
    // Texture format of the material's own normal map.
    uint8 iNormalMapFormat = 0;

    bool bMap0Override = false;
    bool bMap1Override = false;
    bool bNormalMapOverride = false;
    bool bSpecularMapOverride = false;
    float fEffectIntensityOverride = 0.0f;
    float fEffectIntensityOverrideFactor = 0.0f;
    float fNormalMapFadeValue = 0.0f;
    float fNormalMapFadeFactor = 0.0f;

    // Effective colours, red in the top byte.
    uint32 iDiffuseColor = 0;
    uint32 iSpecularColor = 0;
    uint32 iFresnelColor = 0;

    // The pass's three light lists.
    const GFXLight* const* pDirLights = nullptr;
    uint32 iDirLightCount = 0;
    const GFXLight* const* pPointLights = nullptr;
    uint32 iPointLightCount = 0;
    const GFXLight* const* pUnshadedLights = nullptr;
    uint32 iUnshadedLightCount = 0;
    bool bPerPixelAllowed = false;

    bool bAlphaTest = false;
    bool bFogEnabled = false;
    float fFogDensity = 0.0f;
    bool bDistanceFog = false;
    bool bHeightFog = false;
    bool bFogCombine = false;

    bool bColorStream = false;
    bool bColorBufferHoldsColors = false;
    bool bTangentBuffer = false;
    bool bLightmapTexture = false;
    bool bLightmapCoordBuffer = false;
    bool bSecondTexCoord = false;
    bool bSkinningWeights = false;
    uint32 iSkeletonMatrixCount = 0;
    uint8 iBonesPerVertex = 0;
    uint8 iLargestSkinningJoint = 0;

    bool bAdditivePass = false;
    bool bShadowReceiver = false;
    bool bShadowReceiversLit = false;
    bool bNormalOutput = false;
    bool bNormalMRT = false;
    bool bDepthOutput = false;
    bool bShadowCaster = false;
};

// The rules that turn a pass into the two descriptors and the descriptors into 64-bit keys. Pure: the
// device calls them with its own capabilities and switches, the tests with theirs.
class GFXProgramKeys
{
public:
    using VertexDescriptor = GFXDevice::VertexProgramDescriptor;
    using FragmentDescriptor = GFXDevice::FragmentProgramDescriptor;

    static constexpr uint8 kKindGeneric = 0;
    static constexpr uint8 kKindSpecial = 1;
    // The shadow casters' depth-only programs: generic keys, their own programs.
    static constexpr uint8 kKindCaster = 2;
    // "generic", "special" or "caster", as logs name a family.
    static const char* GetKindName(uint32 kind);
    // 'G', 'S' or 'C', as file names mark a family.
    static char GetKindLetter(uint32 kind);
    static constexpr uint8 kTypeVertex = 0;
    static constexpr uint8 kTypeFragment = 1;

    struct Skinning
    {
        bool bNeeded;
        bool bOnGPU;
    };

    // The texture stage fields are left as they are.
    static void BuildVertexDescriptor(const GFXProgramDescriptorInputs& inputs, const GFXDeviceCaps& caps, bool useVertexPrograms, bool useFragmentPrograms,
                                      VertexDescriptor& descriptor, Skinning& skinning);
    static void BuildFragmentDescriptor(const GFXProgramDescriptorInputs& inputs, const GFXDeviceCaps& caps, bool useFragmentPrograms,
                                        const VertexDescriptor& vertex, FragmentDescriptor& descriptor);
    // Without programs: only the fields the fixed pipeline reads, as the full builds set them (vertex:
    // lightmap coordinates, eye normal, skinning; fragment: combine mode, vertex colour alpha, the two
    // lightmap kinds). The other fields are left as they are.
    static void BuildFixedFunctionVertexFields(const GFXProgramDescriptorInputs& inputs, const GFXDeviceCaps& caps, VertexDescriptor& descriptor,
                                               Skinning& skinning);
    static void BuildFixedFunctionFragmentFields(const GFXProgramDescriptorInputs& inputs, const GFXDeviceCaps& caps, const VertexDescriptor& vertex,
                                                 FragmentDescriptor& descriptor);
    [[nodiscard]] static uint64 PackVertexKey(const VertexDescriptor& descriptor);
    [[nodiscard]] static uint64 PackFragmentKey(const FragmentDescriptor& descriptor);
    // Only a generic fragment key can ask for more than the device has.
    [[nodiscard]] static bool IsKeySupported(const GFXDeviceCaps& caps, uint8 kind, uint8 programType, uint32 keyLow, uint32 keyHigh);
    // Sixteen lower-case digits, the high word first.
    static void FormatKey(char (&text)[17], uint64 key);
    // Sharp-falloff lights stand at the front of their list: counted until the first other one.
    [[nodiscard]] static uint8 CountSharpLights(const GFXLight* const* lights, uint32 count);
    [[nodiscard]] static uint32 Low(uint64 key) { return uint32(key); }
    [[nodiscard]] static uint32 High(uint64 key) { return uint32(key >> 32); }
    [[nodiscard]] static uint64 Join(uint32 low, uint32 high) { return uint64(high) << 32 | low; }
};
}
