#pragma once

#include "EngineCore/HighLevel/Rendering/RenderInfo.h"
#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"
#include "EngineCore/HighLevel/Rendering/RendererOcclusionManager.h"
#include "EngineCore/HighLevel/Rendering/RendererReflectionPass.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/HighLevel/Rendering/RendererStereoscopicSettings.h"
#include "EngineCore/HighLevel/Scene/ScenePostEffects.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunkTree.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Frustum.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDrawMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXLight.h"

namespace Quorin::EngineCore
{
class GFXCurve;
struct GFXMaterialOverrides;
class GFXDevice;
class GFXIndexBuffer;
class GFXMaterial;
class GFXMesh;
class GFXMeshInstance;
class GFXMeshSubset;
class GFXParticleSystemInstance;
class GFXPolygonTrailInstance;
class GFXRenderMap;
class GFXRenderTarget;
class GFXTexture;
class GFXVertexBuffer;
class MOVMovie;
class Object;
class Plane;
class Resource;
class Scene;
class SceneObjectFastAccessCache;
class SceneSectorManager;
class Terrain;
class TerrainVegetationLayer;
class Vector2;
class Vector3;

// Draws the views of a frame into the current render target at its viewport: a scene from its
// reference camera (the visible shapes lit by the visible lights and projectors, background and sky
// box around them, small subsets merged into batches), then lets the view's HUD trees go. The kernel
// owns one, made once the graphics device is initialised.
class Renderer : public TaggedObject<kMemoryTagNone>
{
public:
    // The light limit reorders at most this many lights, nearest first.
    static constexpr uint32 kMaxSortedLights = 128;
    static constexpr uint32 kDefaultClearColor = 0x000000FF;
    // The effect map 1 combine mode that reads a normal map.
    static constexpr uint8 kNormalMapCombine = 10;

    Renderer();
    virtual ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // False when nothing could be drawn (shutdown asked for, or a target without pixels). A null scene
    // draws no scene: the target is only cleared, when asked.
    virtual bool Render(Scene* scene, bool clear);
    // The same view for two eyes, as the settings lay them out.
    virtual bool RenderStereoscopic(Scene* scene, const RendererStereoscopicSettings& settings, bool clear);
    // One full-screen frame instead of the users' views: the movie's current frame, or a texture,
    // over black, keeping its aspect ratio: whole between bars (the overlay movie of a game), or,
    // with `fill`, filling the whole target and cropping what passes its edges (the platform's
    // full-screen player).
    void RenderFullScreenMovie(MOVMovie* movie, bool fill = false);
    void RenderFullScreenTexture(GFXTexture* texture);
    // The scene seen by `camera` into the current target. The clip plane replaces the frustum's near
    // plane and clips the projection; the extra plane replaces its far plane. False when the camera
    // cannot be set up.
    bool RenderView(Object* camera, const Plane* clipPlane, const Plane* extraPlane);
    // Every active camera of the scene with a render map draws its view into the map, before the
    // main view, which may show the maps.
    void RenderMaps();
    // Before an image is drawn into a map: the map's own framebuffer bound (`framebuffer` true), or
    // the corner of the target it is drawn into and copied from; `viewport` is the target's viewport
    // for the image either way. False when the map has no texture to draw into.
    bool OpenRenderMap(GFXRenderMap& map, const GFXRenderTarget& target, bool& framebuffer, float (&viewport)[4]);
    bool SetupCamera(Object* camera, const Plane* clipPlane, const Plane* extraPlane);
    // The post effects of the scene and the camera into the current render target: which effects are
    // on for the view, their parameters and the resources they read. Always true.
    bool UpdatePostEffects(const Object* camera);
    // The current target's post-processing chain after the main view; with the HUD drawn by the
    // chain (`SetFrameFlag`), the HUD goes in through the chain's callback.
    bool RenderPostProcess();
    // The sectors the view's frustum reaches and the camera's own, read by the culling that follows;
    // none without a scene or sectors.
    void ComputeVisibleSectors(const Object* camera);
    [[nodiscard]] Scene* ViewedScene(const Object* camera) const;
    // Fills the visible lists and the sorted draw lists of the view, within the sectors computed
    // for it.
    bool CollectVisibleObjects(Object* camera, bool mainView);

    // A curve of a visible shape, for the view's curve pass: the shape collection adds each curve of
    // each shape it keeps, drawn in the object's space with the shape's screen size and fade.
    bool AddCurve(Object* object, GFXCurve* curve, float screenSize, float fade);
    // How far a screen-size fade has gone: 1 below the minimum size, 0 above the fade size, falling
    // in between.
    [[nodiscard]] static float ComputeScreenSizeFadeOut(float screenSize, float minSize, float fadeSize);
    // 32 segments a curve across the whole screen, fewer as it shrinks: the nearest count, halves down.
    [[nodiscard]] static uint32 ComputeCurveSegments(float screenSize);

    // Hands the device the lights that reach the object (its mesh box `localBox` in its own space) and
    // answers how many; at most `iMaxLightsPerView`.
    uint32 AddObjectLights(const Object* object, const Box& localBox, uint16 clipMask);
    // Hands the device the visible projectors that reach the object; true when any was handed.
    bool AddObjectProjectors(const Object* object, uint16 clipMask);
    // The same for a box of the world (terrain, vegetation): no scope, clip mask or count limit;
    // lights kept off boxes and projectors kept off terrain stay out.
    uint32 AddBoxLights(const Box& box);
    bool AddBoxProjectors(const Box& box);
    // The box forms with no object; with one, its scope and clip mask decide too.
    bool AddProjectorsOfBox(const Box& box, const Object* object, uint16 clipMask);
    // Whether a box of the object's space, carried by its global transform, can be seen.
    [[nodiscard]] bool IsSubsetVisible(const Object* object, const Box& localBox) const;
    // The device's joint matrices for a subset of the instance: those of the subset's joint table.
    void SetSubsetSkinMatrices(const GFXMeshInstance& instance, const GFXMeshSubset& subset);

    // Runtime batching: small subsets are carried to world space into shared buffers and drawn at
    // once. `AddToBatch` appends a subset under the device's model matrix; false when the batch must be
    // drawn now.
    bool CreateBatchBuffers();
    void DestroyBatchBuffers();
    bool AddToBatch(GFXVertexBuffer* vertices, GFXIndexBuffer* indices, GFXVertexBuffer* colors, const Vector2& offset, const Vector2& scale);
    void ResetBatch();
    [[nodiscard]] GFXVertexBuffer* GetCurrentBatchVertexBuffer() const { return pCurrentBatchVertexBuffer; }
    [[nodiscard]] GFXIndexBuffer* GetCurrentBatchIndexBuffer() const { return pCurrentBatchIndexBuffer; }

    [[nodiscard]] RendererHUDManager& GetHUDManager() { return oHUDManager; }
    [[nodiscard]] RendererShadowManager& GetShadowManager() { return oShadowManager; }
    [[nodiscard]] RendererReflectionPass& GetReflectionPass() { return oReflectionPass; }
    [[nodiscard]] RendererOcclusionManager& GetOcclusionManager() { return oOcclusionManager; }
    [[nodiscard]] GFXDevice* GetDevice() const { return pDevice; }
    [[nodiscard]] Scene* GetScene() const { return pScene; }

    // What the last view gathered.
    [[nodiscard]] const Frustum& GetFrustum() const { return oFrustum; }
    [[nodiscard]] const Array<Object*>& GetVisibleShapes() const { return aVisibleShapes; }
    [[nodiscard]] const Array<Object*>& GetVisibleLights() const { return aVisibleLights; }
    [[nodiscard]] const Array<GFXLight>& GetLights() const { return aLights; }
    [[nodiscard]] const Array<Object*>& GetVisibleProjectors() const { return aVisibleProjectors; }
    [[nodiscard]] const Array<float>& GetProjectorFades() const { return aProjectorFades; }
    [[nodiscard]] const Array<Object*>& GetVisibleSfx() const { return aVisibleSfx; }
    [[nodiscard]] const Array<RenderInfo>& GetOpaqueList() const { return aOpaqueList; }
    [[nodiscard]] const Array<RenderInfo>& GetTransparentList() const { return aTransparentList; }

    // Set while the reflection pass draws its mirrored, respectively refraction, view.
    void SetReflectionView(bool on) { bReflectionView = on; }
    void SetRefractionView(bool on) { bRefractionView = on; }

    // Settings of the engine options.
    void SetFrameFlag(bool flag) { bHUDInPostProcess = flag; }
    [[nodiscard]] bool GetFrameFlag() const { return bHUDInPostProcess; }
    void SetUseSoftParticles(bool use) { bUseSoftParticles = use; }
    [[nodiscard]] bool GetUseSoftParticles() const { return bUseSoftParticles; }
    void SetUseLowResolutionParticles(bool use) { bUseLowResolutionParticles = use; }
    [[nodiscard]] bool GetUseLowResolutionParticles() const { return bUseLowResolutionParticles; }
    void SetUseAutomaticRuntimeBatching(bool use) { bUseAutomaticRuntimeBatching = use; }
    [[nodiscard]] bool GetUseAutomaticRuntimeBatching() const { return bUseAutomaticRuntimeBatching; }
    void SetOption71(uint32 value) { iMaxLightsPerView = value; }
    [[nodiscard]] uint32 GetOption71() const { return iMaxLightsPerView; }
    void SetHardwareOcclusionEnabled(bool enabled) { oOcclusionManager.SetEnabled(enabled); }
    [[nodiscard]] bool IsHardwareOcclusionEnabled() const { return oOcclusionManager.IsEnabled(); }

protected:
    // The view is done: its HUD trees are let go, unless the other eye of a stereoscopic frame still
    // draws them.
    void EndView()
    {
        if (IsHUDReleasedAfterDrawing())
            oHUDManager.Clear();
        pViewSectors = nullptr;
    }
    [[nodiscard]] bool IsHUDReleasedAfterDrawing() const;

private:
    // Clears the whole target and draws the image centred over black, whole or (`fill`) cropped.
    void RenderFullScreenImage(const GFXTexture* texture, float imageWidth, float imageHeight, const Vector2& uvScale, bool clamp, bool fill);
    // The pass draws views of its own with the renderer's view state.
    friend class RendererReflectionPass;

    void RenderMap(Object* camera, GFXRenderTarget& target);

    // Visibility.
    // The object and every parent it is linked to are shown (state bit 0x1).
    [[nodiscard]] static bool IsChainActive(const Object* object);
    void CollectReflectorCandidates(const SceneObjectFastAccessCache& kinds);
    void CollectShapes(const SceneObjectFastAccessCache& kinds);
    // The view camera's queries found the object hidden often enough, and it may be hidden.
    [[nodiscard]] bool IsOccluded(const Object* object) const;
    // In a main view, the object is queried after the occluders are drawn.
    void AddOcclusionCandidate(Object* object);
    void CollectLights(const SceneObjectFastAccessCache& kinds);
    void CollectProjectors(const SceneObjectFastAccessCache& kinds);
    void BuildSubsetLists(const Object* camera);
    void AddSubsetEntries(const Object* camera, Object* shape, float fade);
    void LimitLights(const Vector3& cameraPosition);
    [[nodiscard]] bool IsObjectVisible(const Object* object) const;
    [[nodiscard]] bool IsHiddenForView(const Object* object) const;
    // The camera's sector sees the object's sector.
    [[nodiscard]] bool IsInSeenSector(const Object* object) const;
    // The view's frustum walk reached the object's sector and the object lies in the frustum.
    [[nodiscard]] bool IsInViewFrustum(const Object* object) const;

    // Passes.
    void SetupFog();
    void RenderBackground(bool mainView);
    // The opaque list of a main view issues the camera's occlusion queries once its occluders are drawn.
    void RenderObjects(const Array<RenderInfo>& list, Object* camera, bool transparent, bool mainView);
    void IssueOcclusionQueries(Object* camera);
    // The entries `begin` to `end` of the list, base passes first.
    void DrawListRange(const Array<RenderInfo>& list, uint32 begin, uint32 end, const Vector3& cameraPosition, bool transparent);
    // The entries of `list` at `order`, batched where they may be; with `split`, an entry or batch
    // drawn without projectors draws its base pass alone and waits in `aHeldBackEntries`.
    void DrawListEntries(const Array<RenderInfo>& list, const Array<uint32>& order, const Vector3& cameraPosition, bool transparent, bool split);
    void SetEntryModelMatrix(const RenderInfo& entry, const Vector3& cameraPosition);
    void SetEntryFog(const RenderInfo& entry);
    void SetEntryMaterial(const RenderInfo& entry);
    // The scene's normal-map and specular fades for the entry's screen size, into its overrides.
    void ApplyScreenSizeFades(const RenderInfo& entry, GFXMaterialOverrides& overrides) const;
    void DrawEntry(const RenderInfo& entry, bool transparent, bool projected);
    void DrawBatch(const RenderInfo& last, bool transparent);
    // Draws the bound buffers as the entry's subset, lit and fogged as the entry, then as lines when
    // its material asks for a wireframe.
    void DrawCurrent(const RenderInfo& entry, bool transparent, bool projected, bool depthFirst);
    void DrawWireframe(const RenderInfo& entry);
    // `AddToBatch`, telling apart a subset that was added from one that could not be.
    bool AppendToBatch(GFXVertexBuffer* vertices, GFXIndexBuffer* indices, GFXVertexBuffer* colors, const Vector2& offset, const Vector2& scale,
                       bool& added);
    void RenderSkyBox(const Object* camera);
    void RenderCurves();
    // The scene's ocean surface, outside reflection and refraction views. True.
    bool RenderOcean(const Object* camera);
    // Once a frame, before any view: the terrain's shown nodes and vegetation for the scene's cameras.
    void ComputeTerrainVisibility(Scene& scene);
    // In a main view, once the view's sectors are known: the terrain's shown nodes become shadow
    // receivers where the view sees them, and casters wherever they are, as the terrain's flags ask.
    void CollectTerrainShadowChunks(const Scene& scene);
    // The terrain's shown nodes, opaque, with the one terrain material; then the device as the opaque
    // pass expects it. Both true.
    bool RenderTerrain(Object* camera, bool mainView);
    bool RenderTerrainChunks(Object* camera, bool mainView);
    bool FinishTerrain();
    void SetupTerrainMaterial(const Terrain& terrain);
    void SetTerrainNodeTexCoords(const Terrain& terrain, const TerrainChunkTree::ActiveNode& node);
    void SetTerrainNodeFog(const Object& object);
    void DrawTerrainNode(const Terrain& terrain, const TerrainChunkTree::ActiveNode& node, Object& object, const ObjectCameraAttributes& camera,
                         bool mainView);
    // After the transparent objects: the terrain's vegetation layers, billboards or model instances,
    // each at most its maximum visible count. True.
    bool RenderTerrainVegetation(Object* camera);
    void DrawVegetationSprites(const TerrainVegetationLayer& layer);
    void DrawVegetationMeshes(const TerrainVegetationLayer& layer, const ObjectCameraAttributes& camera);
    void CreateSkyBox();
    // The particle emitters and polygon trails of the visible sfx objects, faded with their objects:
    // sorted, and split by the ocean's surface when the water shows the frame behind it.
    void CollectEffects(const SceneObjectFastAccessCache& kinds);
    void BuildEffectLists(const Object* camera);
    struct ParticleInfo
    {
        uint16 iSortKey;
        Object* pObject;
        GFXParticleSystemInstance* pInstance;
        float fDistance2;
        float fFade;
    };
    struct TrailInfo
    {
        Object* pObject;
        GFXPolygonTrailInstance* pInstance;
        float fFade;
    };
    void RenderParticleSystems(const Array<ParticleInfo>& list, const Object* camera, bool mainView);
    void RenderPolygonTrails(const Array<TrailInfo>& list);
    // No material, buffers or fog left from the draws before.
    void ReleaseDrawBindings();

    GFXDevice* pDevice = nullptr;
    Scene* pScene = nullptr;
    RendererHUDManager oHUDManager;
    RendererShadowManager oShadowManager;
    RendererReflectionPass oReflectionPass;
    RendererOcclusionManager oOcclusionManager;
    Frustum oFrustum;
    GFXMaterial* pDefaultMaterial = nullptr;
    // The second draw of a material shown as a wireframe.
    GFXMaterial* pWireMaterial = nullptr;
    GFXMesh* pSkyBoxMesh = nullptr;
    GFXMaterial* pSkyBoxMaterial = nullptr;
    GFXMaterial* pOceanMaterial = nullptr;
    GFXMaterial* pTerrainMaterial = nullptr;
    Array<Object*> aVisibleShapes;
    Array<Object*> aVisibleLights;
    Array<GFXLight> aLights;
    Array<Object*> aVisibleProjectors;
    Array<float> aProjectorFades;
    Array<Object*> aVisibleSfx;
    Array<float> aSfxFades;
    Array<ParticleInfo> aParticlesList;
    Array<ParticleInfo> aParticlesFarSideList;
    Array<TrailInfo> aTrailsList;
    Array<TrailInfo> aTrailsFarSideList;
    Array<RenderInfo> aOpaqueList;
    Array<RenderInfo> aTransparentList;
    struct CurveInfo
    {
        Object* pObject;
        GFXCurve* pCurve;
        float fScreenSize;
        float fFade;
    };
    Array<CurveInfo> aCurvesList;
    // The entries of the list being drawn whose additive passes wait for the end of the list, and the
    // order a phase of the list is drawn in.
    Array<uint32> aHeldBackEntries;
    Array<uint32> aListOrder;
    ScenePostEffects oPostEffects;
    // The draw material of the entry being drawn; the device reads it through the draw.
    GFXDrawMaterial oDrawMaterial;

    int32 iBatchVertexLimit = 32;
    int32 iBatchLimit2 = 32;
    GFXIndexBuffer* pBatchIndexBuffer = nullptr;
    GFXVertexBuffer* pBatchVertexBufferPNT = nullptr;
    GFXVertexBuffer* pBatchVertexBufferPNCT = nullptr;
    GFXVertexBuffer* pBatchVertexBufferTNP = nullptr;
    GFXVertexBuffer* pBatchVertexBufferTCNP = nullptr;
    GFXVertexBuffer* pCurrentBatchVertexBuffer = nullptr;
    GFXIndexBuffer* pCurrentBatchIndexBuffer = nullptr;

    uint32 iDefaultClearColor = kDefaultClearColor;
    // The layout of the stereoscopic frame being drawn, 0 outside one.
    uint8 iStereoscopicMode = 0;
    uint32 iMaxLightsPerView = 128;
    bool bUseSoftParticles = false;
    bool bUseLowResolutionParticles = false;
    bool bUseAutomaticRuntimeBatching = true;
    bool bHUDInPostProcess = false;
    bool bBatchOpen = false;
    // The view state, cleared by every `Render`.
    bool bReflectionView = false;
    bool bRefractionView = false;
    bool bSkipViewFog = false;
    bool bFogFlag0 = false;
    bool bFogFlag1 = false;
    bool bFogFlag2 = false;
    float fHeightFogLevel = 0.0f;
    float fHeightFogDensityFactor = 1.0f;
    float fDistanceFogStart = 0.0f;
    // The view camera's occlusion state and place; its candidates are gathered in a main view only.
    ObjectCameraAttributes::OcclusionData* pViewOcclusion = nullptr;
    bool bCollectCandidates = false;
    // The view draws the frame's scene (not a render map): it gathers the shadows' lists.
    bool bMainView = false;
    Vector3 vViewPosition;
    // The view's sector tree and the camera's sector in it.
    const SceneSectorManager* pViewSectors = nullptr;
    int32 iCameraSector = -1;
};
}
