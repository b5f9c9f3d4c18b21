#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Foundation/Waveform.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXMaterialColors.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXMaterialOverrides.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXMeshPass.h"

namespace Quorin::EngineCore
{
struct GFXLight;

// A projector that reaches the object, stored as the renderer hands it over; the projector pass
// gives the values their meaning.
// What the next draws need: matrices, the view taken apart, the buffers to draw, texture-coordinate
// overrides, lights and projectors. The renderer fills it between `BeginScene` and `EndScene`.
struct GFXDevice::InputDatas
{
    enum LightList : uint32
    {
        kDirectionalLights,
        kPointLights,
        kUnshadedLights,
        kSecondDirectionalLights,
        kSecondPointLights,
        kSecondUnshadedLights,
        kPassDirectionalLights,
        kPassPointLights,
        kPassUnshadedLights,
        kLightListCount
    };
    // Override flags and their records, in record order U scale, V scale, U offset, V offset.
    static constexpr uint8 kOverrideOffsetU = 1;
    static constexpr uint8 kOverrideOffsetV = 2;
    static constexpr uint8 kOverrideScaleU = 4;
    static constexpr uint8 kOverrideScaleV = 8;
    enum OverrideRecord : uint32
    {
        kRecordScaleU,
        kRecordScaleV,
        kRecordOffsetU,
        kRecordOffsetV
    };
    static constexpr uint32 kShadowMatrixCount = 4;
    static constexpr uint32 kReservedSkinMatrices = 64;

    // Where screen-projected texture coordinates land: offset (u, v), then scale (u, v), applied after
    // the projection's 0..1; the renderer leaves them neutral.
    float aScreenTransform[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    Matrix44 mProjection;
    Matrix44 mView;
    Matrix44 mInverseView;
    Matrix44 mModel;
    // Read through `GFXDevice::GetInverseModelMatrix`: most draws never need it, so it is worked out
    // on the first read after the model changed.
    Matrix44 mInverseModelHeld;
    // The inverse above is the model matrix's own (not handed in by the caller), or none is held.
    bool bInverseModelWorkedOut = false;
    bool bInverseModelKnown = false;
    Matrix44 aShadowMatrices[kShadowMatrixCount];
    Array<const Matrix44*, kMemoryTagNone> aSkinMatrices;

    Vector3 vEyePosition = Vector3(0.0f, 0.0f, 0.0f);
    Quaternion qViewRotation = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    Vector3 vViewScale = Vector3(1.0f, 1.0f, 1.0f);
    Vector3 vViewShear = Vector3(0.0f, 0.0f, 0.0f);
    float mCameraAxes[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

    // Held with a reference each: the main, colour and tangent vertex buffers, and the indices (none
    // for a draw without indices).
    GFXVertexBuffer* pVertexBuffer = nullptr;
    GFXVertexBuffer* pVertexBuffer2 = nullptr;
    GFXVertexBuffer* pVertexBuffer3 = nullptr;
    GFXIndexBuffer* pIndexBuffer = nullptr;
    // The device's own buffers drawn in place of `pVertexBuffer` and `pVertexBuffer2` (immediate
    // drawing, whose colours lie in the same ring); not held, as the device owns them.
    GFXDynamicVertexBuffer* pDynamicVertexBuffer = nullptr;
    GFXDynamicVertexBuffer* pDynamicVertexBuffer2 = nullptr;

    uint8 iTexCoordOverrideFlags = 0;
    Waveform aTexCoordOverrides[4];

    // Lights are the renderer's; the lists only point at them for the frame.
    Array<const GFXLight*, kMemoryTagNone> aLights[kLightListCount];
    Array<GFXProjector, kMemoryTagNone> aProjectors;

    // The mesh draw's material (null draws nothing) and the renderer's overrides of it.
    const GFXDrawMaterial* pMaterial = nullptr;
    GFXMaterialOverrides oOverrides;
    const GFXTextureObject* pLightmapTexture = nullptr;
    GFXVertexBuffer* pLightmapCoordBuffer = nullptr;
    // Fog of the scene: colour 0xRRGGBBAA, density, and the height fog's height, scale and offset.
    bool bFog = false;
    bool bHeightFog = false;
    // The two further fog switches that mesh and ocean programs read: distance fog, and fog only
    // where height and distance fog both reach.
    bool bDistanceFog = false;
    bool bJointFog = false;
    uint32 iFogColor = 0x000000FF;
    float fFogDensity = 0.0f;
    float aFogParams[3] = {};
    uint32 iGlobalAmbient = 0x000000FF;
    // Set while reflections are drawn (the image is flipped).
    bool bMirror = false;
    // The shadow passes' offset flag: the context's word 48 carries it wherever the polygon offset goes on.
    bool bShadowOffset = false;
    // Set while shadow casters are drawn into a depth map: their programs write depth and nothing else.
    bool bShadowCaster = false;
    // Set by the renderer when projectors reach the mesh.
    bool bProjectors = false;
    // Which passes of a lit draw go out: all, the base pass alone, or the additive passes alone. The
    // renderer lays every opaque base pass down before the additive ones, so that the blend and depth
    // state changes once a list rather than twice a mesh. The device tells whether a draw held
    // additive passes back.
    static constexpr uint8 kPassesAll = 0;
    static constexpr uint8 kPassesBase = 1;
    static constexpr uint8 kPassesAdditive = 2;
    uint8 iPassSelection = kPassesAll;
    bool bAdditivePassesHeldBack = false;
    GFXMeshPass oPass;
    // The material's mixed colours of the last pass, kept while their inputs stay the same.
    GFXMaterialColors oMaterialColors;

    InputDatas() { aSkinMatrices.Reserve(kReservedSkinMatrices); }
};

// Inline: the fixed pipeline reads it every lit draw.
inline const Matrix44& GFXDevice::GetInverseModelMatrix()
{
    InputDatas& inputs = *pInputDatas;
    if (!inputs.bInverseModelKnown)
    {
        inputs.mInverseModelHeld.Invert(inputs.mModel);
        inputs.bInverseModelKnown = true;
    }
    return inputs.mInverseModelHeld;
}
}
