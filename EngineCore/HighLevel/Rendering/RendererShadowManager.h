#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Box.h"
#include "EngineCore/LowLevel/Foundation/Frustum.h"
#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Foundation/Types.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDrawMaterial.h"

namespace Quorin::EngineCore
{
class GFXDevice;
class GFXMaterial;
class GFXMeshInstance;
class GFXTexture;
class Object;
class Renderer;

// The renderer's dynamic shadows: whether they are drawn, the buffers and filtering they use, the
// casters, receivers and lights that each main view gathers for them, and the shadow sources those
// lights become: a directional light's view range cut into cascaded splits, each with a light view and
// projection fitted to it and the casters that reach it.
class RendererShadowManager
{
public:
    static constexpr uint32 kMaxShadowBufferCount = 4;
    static constexpr uint32 kMinShadowBufferSize = 128;
    static constexpr uint32 kMaxBlurPassCount = 8;
    static constexpr uint32 kMaxBlurDownScale = 3;
    static constexpr uint32 kMaxSplitCount = 4;
    // Bounds are merged from this far out.
    static constexpr float kBoundsStart = 999999.0f;
    // A subset less opaque than this is neither caster nor receiver.
    static constexpr float kVisibleOpacity = 1e-6f;

    enum CasterKind : uint8
    {
        kCasterShape = 0,
        kCasterTerrain = 1
    };
    struct ShadowCaster
    {
        Object* pObject = nullptr;
        // Seen from the view camera; filled when the shadows of the view are drawn.
        float fScreenSize = 0.0f;
        // The caster's mesh instance's light mask.
        uint16 iLayerMask = 0;
        uint8 iKind = kCasterShape;
    };
    enum SourceKind : uint8
    {
        kSourcePointFace = 1,
        kSourceDirectional = 2
    };
    // One shadow view of a light. Records are kept from view to view.
    struct ShadowSource
    {
        ShadowSource();

        Object* pLight = nullptr;
        uint8 iKind = kSourceDirectional;
        uint8 iSplitCount = 0;
        float fRange = 0.0f;
        Vector3 vPosition;
        Quaternion qRotation;
        // Along the light's rays: minus its global Z axis.
        Vector3 vDirection;
        // The direction in the camera's space.
        Vector3 vViewDirection;
        // x0, y0, x1, y1 on the screen, -1 to 1, turned as the screen is.
        float aClipRectangle[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
        Frustum oClipFrustum;
        Matrix44 aViewMatrices[kMaxSplitCount];
        Matrix44 aProjectionMatrices[kMaxSplitCount];
        // World to shadow-texture space.
        Matrix44 aTextureMatrices[kMaxSplitCount];
        Frustum aSplitLightFrustums[kMaxSplitCount];
        Frustum aSplitCameraFrustums[kMaxSplitCount];
        Vector3 aSplitCorners[kMaxSplitCount][8];
        Box aSplitBounds[kMaxSplitCount];
        uint32 aBufferIndices[kMaxSplitCount] = {~0u, ~0u, ~0u, ~0u};
        // Far distance of each split from the camera.
        float aSplitDistances[kMaxSplitCount] = {};
        float fRangeStart = 0.0f;
        float fRangeEnd = 0.0f;
        Frustum oRangeFrustum;
        // (receiver index << 16) | subset of each receiver subset this source shades.
        Array<uint32> aReceiverKeys;
        Array<Object*> aCasters;
    };

    // One render target of a split: its depth is the map the receivers read.
    struct ShadowBuffer
    {
        GFXTexture* pColorTexture = nullptr;
        GFXTexture* pDepthTexture = nullptr;
        uint32 iFramebuffer = 0;
    };

    RendererShadowManager();
    ~RendererShadowManager();
    RendererShadowManager(const RendererShadowManager&) = delete;
    RendererShadowManager& operator=(const RendererShadowManager&) = delete;

    // Reads what the device decides: its depth range and the matrix from clip space to the maps; makes
    // the material every caster is drawn with.
    void SetRenderer(Renderer* renderer);

    // Option setters: each stores a request that the next view's configuration takes up.
    // Turning shadows off lets go of the view's lists.
    void SetShadowsEnabled(bool enabled);
    [[nodiscard]] bool AreShadowsEnabled() const { return bEnabled; }
    // The player's bound on what the game asks for: while not allowed, shadows stay off whatever the
    // game's options turn on, and come on as the game last asked once allowed again.
    void SetShadowsAllowed(bool allowed);
    // The cascade count: 1 at least, at most 2 on the OpenGL ES back ends.
    void SetShadowBufferCount(uint32 count);
    [[nodiscard]] uint32 GetShadowBufferCount() const { return iRequestedCascadeCount; }
    // At least 128.
    void SetShadowBufferSize(uint32 size);
    [[nodiscard]] uint32 GetShadowBufferSize() const { return iRequestedBufferSize; }
    // 8 from 8 up, 4 from 4 to 7, else 0.
    void SetPCFSampleCount(uint32 count);
    [[nodiscard]] uint32 GetPCFSampleCount() const { return iRequestedPCFSampleCount; }
    void SetConstantSampling(bool constant) { bConstantSampling = constant; }
    [[nodiscard]] bool IsConstantSampling() const { return bConstantSampling; }
    void SetDepthBias(float bias) { fDepthBias = bias; }
    [[nodiscard]] float GetDepthBias() const { return fDepthBias; }
    void SetScreenSpaceBlurEnabled(bool enabled) { bSoftShadowsRequested = enabled; }
    [[nodiscard]] bool IsScreenSpaceBlurEnabled() const { return bSoftShadowsRequested; }
    void SetScreenSpaceBlurPassCount(uint32 count) { iBlurPassCount = uint8(count < kMaxBlurPassCount ? count : kMaxBlurPassCount); }
    void SetScreenSpaceBlurDownScaleU(uint32 scale) { iRequestedBlurDownScaleU = uint8(scale < kMaxBlurDownScale ? scale : kMaxBlurDownScale); }
    void SetScreenSpaceBlurDownScaleV(uint32 scale) { iRequestedBlurDownScaleV = uint8(scale < kMaxBlurDownScale ? scale : kMaxBlurDownScale); }
    [[nodiscard]] uint32 GetScreenSpaceBlurPassCount() const { return iBlurPassCount; }
    [[nodiscard]] uint32 GetScreenSpaceBlurDownScaleU() const { return iRequestedBlurDownScaleU; }
    [[nodiscard]] uint32 GetScreenSpaceBlurDownScaleV() const { return iRequestedBlurDownScaleV; }

    // What the device can do; false without a renderer or an initialised device.
    bool QueryCapabilities();
    // Takes up the requests, once per view, logging every change.
    bool UpdateConfiguration();
    [[nodiscard]] bool AreShadowsSupported() const { return bShadowsSupported; }
    [[nodiscard]] bool AreSoftShadowsActive() const { return bSoftShadowsActive; }
    [[nodiscard]] uint32 GetCascadeCount() const { return iCascadeCount; }
    [[nodiscard]] uint32 GetBufferSize() const { return iBufferSize; }
    [[nodiscard]] uint32 GetActivePCFSampleCount() const { return iPCFSampleCount; }
    [[nodiscard]] bool IsDepthRangeZeroToOne() const { return bDepthRangeZeroToOne; }
    [[nodiscard]] const Matrix44& GetTextureBiasMatrix() const { return oTextureBiasMatrix; }

    // Empties the view's lists, when shadows are on, and takes the scene's limits for the view: casters
    // smaller on screen throw no shadow, receivers fade out from the fade distance to the maximum.
    void ResetFrameLists(float minCasterScreenSize, float maxDistance, float fadeDistance);
    // The renderer's registrations while it collects a main view; nothing while shadows are off. False
    // when the list could not grow.
    bool AddCaster(Object* object, uint16 layerMask, CasterKind kind);
    bool AddReceiver(Object* object);
    bool AddLight(Object* light);
    [[nodiscard]] const Array<ShadowCaster>& GetCasters() const { return aCasters; }
    [[nodiscard]] const Array<Object*>& GetReceivers() const { return aReceivers; }
    [[nodiscard]] const Array<Object*>& GetLights() const { return aLights; }
    [[nodiscard]] float GetMinCasterScreenSize() const { return fMinCasterScreenSize; }
    [[nodiscard]] float GetMaxDistance() const { return fMaxDistance; }
    [[nodiscard]] float GetFadeDistance() const { return fFadeDistance; }

    // The geometry of a view's shadows, from the gathered lists: the configuration taken up, the
    // camera's frustums, the bounds of the receivers, the casters' screen sizes, the lights left on
    // screen and their sources. False when nothing would throw a shadow or the device draws none.
    bool PrepareSources(Object* camera);
    [[nodiscard]] uint32 GetSourceCount() const { return iSourceCount; }
    [[nodiscard]] const ShadowSource& GetSource(uint32 index) const { return aSources[index]; }
    [[nodiscard]] const Box& GetReceiverBounds() const { return oReceiverBounds; }
    // Draws the casters of each split of a prepared source into its map, seen from the light. False
    // when a map could not be drawn into.
    bool RenderDirectionalSource(const ShadowSource& source);
    [[nodiscard]] uint32 GetMadeShadowBufferCount() const { return aShadowBuffers.GetCount(); }
    [[nodiscard]] const ShadowBuffer& GetShadowBuffer(uint32 index) const { return aShadowBuffers[index]; }
    // A subset's opacity: the material's, blended toward the instance's override by its weight.
    [[nodiscard]] static float ComputeEffectiveOpacity(const GFXMeshInstance& instance, const GFXMaterial& material, uint32 subset);
    [[nodiscard]] const Frustum& GetShadowFrustum() const { return oShadowFrustum; }
    // The receivers of a prepared source drawn again over the frame with its maps.
    void RenderReceivers(const ShadowSource& source);
    // Whether the lit receiver programs are used, from the scene each view.
    void SetSceneShadowMode(bool lit) { bSceneShadowMode = lit; }
    // A view's shadows: sources prepared, their maps drawn and their receivers darkened by the
    // scene's shadow colour. False when a map could not be drawn or nothing throws a shadow.
    bool RenderShadows(Object* camera);

    // Far distance of each of `count` splits of [start, end]: the mean of an even division and a
    // profile that keeps the near splits short, never shorter than k + 1 units.
    static void ComputeSplitDistances(uint32 count, float start, float end, float* distances);
    // The camera frustum with its near plane `start` and its far plane `end` ahead of `position`.
    [[nodiscard]] static Frustum CutFrustum(const Frustum& frustum, const Vector3& position, const Vector3& forward, float start, float end);
    // The rectangle turned by the screen rotation (degrees).
    static void RotateClipRectangle(const float* rectangle, int32 rotation, float* rotated);

private:
    [[nodiscard]] GFXDevice* GetDevice() const;
    void ApplyShadowsEnabled(bool enabled);
    // Buffers.
    bool CreateCasterMaterial();
    bool CreateShadowBuffer();
    void ReleaseShadowBuffer(uint32 index);
    // Last first.
    void ReleaseShadowBuffers();
    // Each split of each source gets a buffer; sources share them, one after another.
    bool AssignShadowBuffers();
    bool RenderShadowBuffer(const ShadowSource& source, uint32 split);
    void RenderCaster(const ShadowSource& source, uint32 split, Object* caster);
    // The caster material, or for a subset whose alpha is tested against an effect map 0 with alpha,
    // the caster material with that map and the subset's alpha reference, so that it casts its cut-out.
    const GFXDrawMaterial& ChooseCasterMaterial(const GFXMeshInstance& instance, const GFXMaterial& material, uint32 subset);
    // The subset's skinning, vertex and index buffers (by its screen size `lod`) and primitive kind on the device.
    void BindSubset(GFXMeshInstance& instance, uint32 subset, float lod);
    bool CollectReceivers();
    void RenderReceiver(const ShadowSource& source, uint32 key);
    [[nodiscard]] static bool IsSphereOutside(const Frustum& frustum, const Object* object);

    // Sources.
    bool ComputeReceiverBounds();
    bool ComputeCasterScreenSizes();
    bool CullLights();
    bool BuildShadowSources();
    void ComputeLightClipFrustum(ShadowSource& source) const;
    bool PrepareDirectionalSource(ShadowSource& source);
    bool CollectShadowCasters(ShadowSource& source);
    [[nodiscard]] bool IsCasterRelevant(const ShadowSource& source, const ShadowCaster& caster) const;
    bool ComputeCasterBounds(const ShadowSource& source);
    // Splits.
    void ComputeSourceRange(ShadowSource& source) const;
    [[nodiscard]] bool ComputeSplit(ShadowSource& source, uint32 split) const;

    Renderer* pRenderer = nullptr;
    GFXMaterial* pCasterMaterial = nullptr;
    GFXDrawMaterial oCasterDrawMaterial;
    GFXDrawMaterial oTestedCasterDrawMaterial;
    Array<ShadowBuffer> aShadowBuffers;
    Object* pCamera = nullptr;
    Vector3 vCameraPosition;
    Vector3 vCameraForward;
    Frustum oViewFrustum;
    Frustum oShadowFrustum;
    Array<ShadowCaster> aCasters;
    Array<Object*> aReceivers;
    Array<Object*> aLights;
    Array<ShadowSource> aSources;
    uint32 iSourceCount = 0;
    Matrix44 oTextureBiasMatrix;
    float fMaxDistance = 1000.0f;
    float fFadeDistance = 700.0f;
    float fDepthBias = 0.0f;
    Box oCasterBounds;
    Box oReceiverBounds;
    float fMinCasterScreenSize = 0.03f;
    bool bEnabled = true;
    bool bEnableRequested = true;
    bool bAllowed = true;
    bool bShadowsSupported = false;
    bool bSoftShadowsRequested = true;
    bool bSoftShadowsActive = true;
    bool bConstantSampling = false;
    uint8 iMaxCascadeCount = 4;
    uint8 iMaxPCFSampleCount = 8;
    uint8 iCascadeCount = 0;
    uint8 iPCFSampleCount = 0;
    uint16 iBufferSize = 0;
    uint8 iRequestedCascadeCount = 3;
    uint8 iRequestedPCFSampleCount = 4;
    uint16 iRequestedBufferSize = 1024;
    uint8 iRequestedBlurDownScaleU = 1;
    uint8 iRequestedBlurDownScaleV = 1;
    uint8 iBlurPassCount = 1;
    bool bDepthRangeZeroToOne = false;
    bool bSceneShadowMode = false;
    // The back end draws no shadows; said once.
    bool bReportedUnsupported = false;
};
}
