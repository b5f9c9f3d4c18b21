/*
 * Draws one frame of a scene and the HUD into the device's current render target. Render brings
 * transforms up to date, draws the offscreen images and then calls RenderView for the active
 * camera, which sets matrices and frustum, collects the visible objects and draws the passes in a
 * fixed order, opaque before transparent. The passes share pScene, the fog members and the
 * device's input data, so their order matters, and the background and sky box put the projection
 * back after changing it. The materials and sky box mesh made in the constructor are reused from
 * frame to frame.
 */
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererTemporaries.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Plane.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFX2DLayer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXShapeDrawer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kReservedEntries = 128;
constexpr uint32 kDefaultMaterialDiffuse = 0xFF00FFFF;
constexpr uint32 kWireColor = 0x000000FF;
constexpr uint32 kBackgroundColor = 0x808080FF;
constexpr int32 kQuadNearest = 3;
constexpr uint32 kSkyBoxFaceCount = 6;
constexpr uint32 kAmbientNone = 0x000000FF;

// The texture a background or sky box setting shows, when it is one with an image: a name without a
// file still gives a texture, which shows nothing.
const GFXTexture* TextureOf(const Resource* resource)
{
    if (!resource || resource->GetType() != GFXTexture::kResourceType)
        return nullptr;
    const GFXTexture* texture = static_cast<const GFXTexture*>(resource);
    return texture->GetDeviceHandle() ? texture : nullptr;
}

// A background pixel map shows its own texture, which its unlocks keep up to date.
const GFXTexture* PixelMapTextureOf(const Resource* resource)
{
    if (!resource || resource->GetType() != GFXPixelMap::kResourceType)
        return nullptr;
    return TextureOf(static_cast<const GFXPixelMap*>(resource)->GetTexture());
}
}

Renderer::Renderer()
{
    // The device may be null; Render and SetupCamera test for that before they draw.
    pDevice = Kernel::GetInstance()->GetGFXDevice();
    oShadowManager.SetRenderer(this);
    oReflectionPass.SetRenderer(this);
    oHUDManager.SetRenderer(this);
    oOcclusionManager.SetRenderer(this);
    // Each temporary resource can fail on its own, and a null one does not stop the rest from
    // being made.
    if ((pDefaultMaterial = CreateTemporary<GFXMaterial>(GFXMaterial::kResourceType)))
        pDefaultMaterial->SetDiffuse(kDefaultMaterialDiffuse);
    if ((pWireMaterial = CreateTemporary<GFXMaterial>(GFXMaterial::kResourceType)))
    {
        // Unlit, its lines show the emissive colour: black.
        pWireMaterial->SetSpecular(kWireColor);
        pWireMaterial->SetEmissive(kWireColor);
    }
    CreateSkyBox();
    pOceanMaterial = CreateTemporary<GFXMaterial>(GFXMaterial::kResourceType);
    pTerrainMaterial = CreateTemporary<GFXMaterial>(GFXMaterial::kResourceType);
    CreateBatchBuffers();
    aOpaqueList.Reserve(kReservedEntries);
    aTransparentList.Reserve(kReservedEntries);
    aHeldBackEntries.Reserve(kReservedEntries);
    aListOrder.Reserve(kReservedEntries);
}

Renderer::~Renderer()
{
    ReleaseResource(pDefaultMaterial);
    ReleaseResource(pWireMaterial);
    ReleaseResource(pSkyBoxMesh);
    ReleaseResource(pSkyBoxMaterial);
    ReleaseResource(pOceanMaterial);
    ReleaseResource(pTerrainMaterial);
    DestroyBatchBuffers();
}

void Renderer::CreateSkyBox()
{
    pSkyBoxMesh = CreateTemporary<GFXMesh>(GFXMesh::kResourceType);
    // A mesh that got no faces is given up, but the material is still made. RenderSkyBox draws
    // nothing unless it has both.
    if (pSkyBoxMesh && !GFXMeshGenerator::GetInstance().CreateBoxFaces(pSkyBoxMesh, Vector3(2.0f, 2.0f, 2.0f)))
        ReleaseResource(pSkyBoxMesh);
    if (!(pSkyBoxMaterial = CreateTemporary<GFXMaterial>(GFXMaterial::kResourceType)))
        return;
    // A starting value: RenderSkyBox replaces it with the scene's sky box colour before it draws.
    pSkyBoxMaterial->SetDiffuse(0x7F7F7FFF);
    pSkyBoxMaterial->SetEmissive(0x000000FF);
    pSkyBoxMaterial->SetAmbient(0x000000FF);
    pSkyBoxMaterial->SetSpecular(0x000000FF);
    pSkyBoxMaterial->SetModeByte1(1);
    pSkyBoxMaterial->SetModeByte2(4);
    pSkyBoxMaterial->SetEffectMap1CombineMode(1);
    pSkyBoxMaterial->SetFlags(GFXMaterial::kFlagDepthWrite | GFXMaterial::kFlagBit10, false);
    // The camera stands inside the box and sees the inner sides of its faces, which one-sided
    // drawing could drop.
    pSkyBoxMaterial->SetFlags(GFXMaterial::kFlagTwoSided, true);
}

// Gives false on shutdown, without a device, and when the target is missing or has a side of zero.
// A null scene is allowed: the scene's passes are left out and the HUD still draws. When
// BeginScene fails, the view, the HUD drawing and EndScene are skipped, yet the result is true.
bool Renderer::Render(Scene* scene, bool clear)
{
    Kernel* kernel = Kernel::GetInstance();
    if (kernel->IsShutdownRequested() || !pDevice)
        return false;
    const GFXRenderTarget* target = pDevice->GetCurrentRenderTarget();
    if (!target || !target->GetSurfaceWidth() || !target->GetSurfaceHeight())
    {
        // The HUD drawing further down is not reached this frame, so the HUD is cleared here
        // instead.
        oHUDManager.Clear();
        return false;
    }
    if (scene)
    {
        // Transforms come first, because the terrain's visible chunks are worked out from the
        // cameras.
        scene->UpdateObjectTransforms();
        ComputeTerrainVisibility(*scene);
    }
    // Each frame starts without fog and without a special view. SetupFog leaves these fields alone
    // when there is no scene or the view skips fog, so values from an earlier frame would
    // otherwise stay in force.
    bReflectionView = bRefractionView = bSkipViewFog = false;
    bFogFlag0 = bFogFlag1 = bFogFlag2 = false;
    fHeightFogLevel = 0.0f;
    fHeightFogDensityFactor = 1.0f;
    fDistanceFogStart = 0.0f;
    pScene = scene;
    // Offscreen images first, before the target is cleared: the main view may show them.
    pDevice->SetDefaultClearColor(scene ? scene->GetBackgroundColor() : iDefaultClearColor);
    if (scene)
        RenderMaps();
    oHUDManager.RenderToMaps();
    if (scene)
        oReflectionPass.Render();
    // Set again so that BeginScene finds this colour whatever the map, HUD and reflection passes
    // left in the device.
    pDevice->SetDefaultClearColor(scene ? scene->GetBackgroundColor() : iDefaultClearColor);
    if (pDevice->BeginScene(clear, clear, clear ? 1 : 0))
    {
        if (scene && scene->GetActiveCamera() && !oHUDManager.IsSceneHidden())
            RenderView(scene->GetActiveCamera(), nullptr, nullptr);
        // With bHUDInPostProcess set, the HUD is not drawn at this point.
        if (!bHUDInPostProcess)
            oHUDManager.Render(IsHUDReleasedAfterDrawing());
        pDevice->EndScene();
    }
    // The scene is borrowed for the length of this call, and the passes take a null pScene to mean
    // that there is none.
    pScene = nullptr;
    EndView();
    return true;
}

// True without a device or when the device reports eye 0. For any other eye it is false, so
// drawing the HUD for one eye does not release what the other still has to show.
bool Renderer::IsHUDReleasedAfterDrawing() const { return !pDevice || pDevice->GetStereoscopicEye() == 0; }

void Renderer::ComputeTerrainVisibility(Scene& scene)
{
    Terrain* terrain = scene.GetTerrain();
    if (!terrain)
        return;
    // A reference to the scene's list, not a copy: the active camera added when the list is empty
    // goes into that list.
    Array<Object*>& cameras = scene.GetViewingCameras();
    if (!cameras.GetCount() && scene.GetActiveCamera())
        cameras.Add(scene.GetActiveCamera());
    terrain->ComputeVisibleChunks(cameras);
}

// Draws everything one camera sees, and gives false before drawing when SetupCamera refuses the
// camera or target. The optional planes replace the near and far planes used for culling.
// Background, terrain and opaque objects come first; sky, shadows, curves, ocean and transparent
// objects follow. The far-side trails and particles go before the ocean, the other trails and
// particles after the transparent objects.
bool Renderer::RenderView(Object* camera, const Plane* clipPlane, const Plane* extraPlane)
{
    if (!SetupCamera(camera, clipPlane, extraPlane))
        return false;
    // A camera with a render map draws into that map. One without it is the main view, which alone
    // gets the background, shadows and post effects here.
    const bool mainView = !camera->GetCameraAttributes()->GetRenderMap();
    ComputeVisibleSectors(camera);
    // Starts the shadow lists anew for this frame, so it has to come before the terrain's shadow
    // chunks are collected.
    if (mainView && pScene)
        oShadowManager.ResetFrameLists(pScene->GetShadowCasterMinScreenSize(), pScene->GetDynamicShadowsMaxDistance(),
                                       pScene->GetDynamicShadowsFadeDistance());
    // The terrain's shadow chunks come before the shapes, with the view's sectors known.
    if (Scene* viewed = ViewedScene(camera); mainView && viewed)
        CollectTerrainShadowChunks(*viewed);
    if (mainView)
        UpdatePostEffects(camera);
    // An interlaced eye draws on its own lines of the mask: those set for the second eye.
    if (mainView && (iStereoscopicMode == 3 || iStereoscopicMode == 4))
        pDevice->SetStencilEqualTest(true, pDevice->GetStereoscopicEye() == 2 ? 1 : 0);
    // Comes after SetupCamera and ComputeVisibleSectors, which settle the frustum and sectors for
    // this camera, and before the passes that draw from the lists.
    CollectVisibleObjects(camera, mainView);
    GFXDevice::InputDatas& inputs = pDevice->EditInputDatas();
    // The scene's ambient colour lasts for this view only; the end of the method sets it back to
    // kAmbientNone.
    inputs.iGlobalAmbient = pScene ? pScene->GetAmbientColor() : kAmbientNone;
    SetupFog();
    RenderBackground(mainView);
    RenderTerrain(camera, mainView);
    FinishTerrain();
    RenderObjects(aOpaqueList, camera, false, mainView);
    // Runs between the opaque objects and the sky, so these effects work on an image that has no
    // sky, ocean or transparent objects yet.
    if (GFXRenderTarget* target = pDevice->GetCurrentRenderTarget(); mainView && target)
        target->RenderScenePostEffects();
    RenderSkyBox(camera);
    // Shadows are drawn once the opaque objects are in place and before anything transparent.
    if (mainView && pScene)
    {
        oShadowManager.SetSceneShadowMode(pScene->GetShadowSwitch() == 1);
        oShadowManager.RenderShadows(camera);
    }
    RenderCurves();
    RenderPolygonTrails(aTrailsFarSideList);
    RenderParticleSystems(aParticlesFarSideList, camera, mainView);
    RenderOcean(camera);
    RenderObjects(aTransparentList, camera, true, mainView);
    RenderTerrainVegetation(camera);
    RenderPolygonTrails(aTrailsList);
    RenderParticleSystems(aParticlesList, camera, mainView);
    if (mainView)
        RenderPostProcess();
    inputs.iGlobalAmbient = kAmbientNone;
    return true;
}

// Prepares the device and oFrustum for one camera. Everything that can fail is tested first, so a
// false result leaves the matrices and the frustum as they were.
bool Renderer::SetupCamera(Object* camera, const Plane* clipPlane, const Plane* extraPlane)
{
    ObjectCameraAttributes* attributes = camera ? camera->GetCameraAttributes() : nullptr;
    const GFXRenderTarget* target = pDevice ? pDevice->GetCurrentRenderTarget() : nullptr;
    float aspect = 1.0f;
    if (!attributes || !target || !target->ComputeViewAspectRatio(pDevice->GetPixelAspectRatio(), aspect))
        return false;
    const bool framebufferBound = pDevice->GetActiveRenderTextureFramebuffer() != 0;
    int16 rotation = 0;
    // The screen's rotation applies to reflection and refraction views and to a camera that draws
    // straight to the screen. A camera with a render map, or one drawing while a framebuffer is
    // bound, keeps 0 unless it is such a view.
    if (bReflectionView || bRefractionView || (!attributes->GetRenderMap() && !framebufferBound))
        rotation = pDevice->GetScreenRotation();
    // A reflection drawn into a framebuffer turns the other way for quarter turns: 90 becomes -90
    // and -90 becomes 90, while 0 and 180 stay.
    if (bReflectionView && framebufferBound && (rotation == 90 || rotation == -90))
        rotation = int16(-rotation);
    // Has to come before the reads below, which take the projection, view-projection and frustum
    // that follow from this aspect ratio and rotation.
    attributes->UpdateProjection(aspect, rotation);

    GFXDevice::InputDatas& inputs = pDevice->EditInputDatas();
    pDevice->SetViewMatrix(attributes->GetViewMatrix(), &attributes->GetInverseViewMatrix());
    inputs.mProjection = attributes->GetProjectionMatrix();
    if (clipPlane)
    {
        Matrix44 clip;
        clip.CreateClipPlaneMatrix(attributes->GetViewProjectionMatrix(), *clipPlane, false);
        // The second operand applies first: a point is projected by the camera and then adjusted
        // by the clip matrix. Only the device's projection changes, not the camera's own.
        inputs.mProjection.Multiply(clip, attributes->GetProjectionMatrix());
    }
    oFrustum = attributes->GetFrustum();
    // Culling follows the clip plane too, so objects wholly behind it are not collected. The
    // camera's own frustum keeps its planes.
    if (clipPlane)
        oFrustum.aPlanes[Frustum::kPlaneNear] = *clipPlane;
    if (extraPlane)
        oFrustum.aPlanes[Frustum::kPlaneFar] = *extraPlane;
    return true;
}

// Copies the scene's fog settings to the renderer's fields and the device. Without a scene, or for
// a view that skips fog, it returns early and writes neither.
void Renderer::SetupFog()
{
    if (bSkipViewFog || !pScene)
        return;
    // Three independent bits: a value of 0x5 sets bFogFlag0 and bFogFlag2 and leaves bFogFlag1
    // false.
    const uint8 flags = pScene->GetFogFlags();
    bFogFlag0 = (flags & 0x1) != 0;
    bFogFlag1 = (flags & 0x2) != 0;
    bFogFlag2 = (flags & 0x4) != 0;
    fHeightFogLevel = pScene->GetHeightFogLevel();
    fHeightFogDensityFactor = pScene->GetHeightFogDensityFactor();
    fDistanceFogStart = pScene->GetDistanceFogStart();
    GFXDevice::InputDatas& inputs = pDevice->EditInputDatas();
    inputs.fFogDensity = pScene->GetFogDensity();
    inputs.iFogColor = pScene->GetFogColor();
    inputs.aFogParams[0] = fHeightFogLevel;
    inputs.aFogParams[1] = fHeightFogDensityFactor;
    inputs.aFogParams[2] = fDistanceFogStart;
}

void Renderer::RenderBackground(bool mainView)
{
    if (!mainView || !pScene)
        return;
    const GFXTexture* texture = TextureOf(pScene->GetBackgroundTexture());
    const GFXTexture* pixelMap = PixelMapTextureOf(pScene->GetBackgroundPixelMap());
    if (!texture && !pixelMap)
        return;
    GFXDevice::InputDatas& inputs = pDevice->EditInputDatas();
    // Copies, not references: the 2D layer works with matrices of its own, and the terrain and
    // objects drawn next need the camera's again.
    const Matrix44 projection = inputs.mProjection, view = inputs.mView, inverseView = inputs.mInverseView;
    const Matrix44 model = inputs.mModel, inverseModel = pDevice->GetInverseModelMatrix();
    pDevice->SetColorWriteEnabled(true);
    pDevice->SetDepthState(true, false);
    if (pDevice->Get2DLayer().Begin2D(false, 1.0f))
    {
        // The corners -1 and 1 stretch the quad over the whole view.
        const Vector2 min(-1.0f, -1.0f), max(1.0f, 1.0f);
        if (texture)
        {
            const Vector2& offset = pScene->GetBackgroundTextureUVOffset();
            const Vector2& scale = pScene->GetBackgroundTextureUVScale();
            // Scripts name nearest filtering 0; the device's quads take 3 for it and filter anything else.
            const uint8 filtering = pScene->GetBackgroundTextureFilteringMode();
            // Filtering 0 is passed on as 3, while 1 stays 1 and 2 stays 2. An addressing mode of
            // 1 clamps its axis; other values leave it unclamped.
            GFXShapeDrawer(*pDevice).DrawQuad({.oMin = min,
                                               .oMax = max,
                                               .iColor = kBackgroundColor,
                                               .pTexture = &texture->GetDeviceObject(),
                                               .fOffsetU = offset.x,
                                               .fOffsetV = offset.y,
                                               .fScaleU = scale.x,
                                               .fScaleV = scale.y,
                                               .bClampU = pScene->GetBackgroundTextureAddressingModeU() == 1,
                                               .bClampV = pScene->GetBackgroundTextureAddressingModeV() == 1,
                                               .iFilter = filtering == 0 ? kQuadNearest : filtering});
        }
        // Drawn after the texture, so it lies on top when the scene has both. It has no settings
        // for offset, scale or filtering and is clamped on both axes.
        if (pixelMap)
            GFXShapeDrawer(*pDevice).DrawQuad({.oMin = min,
                                               .oMax = max,
                                               .iColor = kBackgroundColor,
                                               .pTexture = &pixelMap->GetDeviceObject(),
                                               .bClampU = true,
                                               .bClampV = true,
                                               .iFilter = 1});
        pDevice->Get2DLayer().End2D();
    }
    // Restored even when Begin2D fails. The view and model matrices go through their setters
    // together with the saved inverses, so each pair stays matched.
    inputs.mProjection = projection;
    pDevice->SetViewMatrix(view, &inverseView);
    pDevice->SetModelMatrix(model, &inverseModel);
}

void Renderer::RenderSkyBox(const Object* camera)
{
    if (!pScene || !pSkyBoxMesh || !pSkyBoxMaterial)
        return;
    // The order must match the subsets of the box mesh, since the drawing loop uses one index for
    // both.
    const Resource* faces[kSkyBoxFaceCount] = {pScene->GetSkyBoxFrontMap(), pScene->GetSkyBoxRightMap(), pScene->GetSkyBoxBackMap(),
                                               pScene->GetSkyBoxLeftMap(),  pScene->GetSkyBoxTopMap(),   pScene->GetSkyBoxBottomMap()};
    bool any = false;
    for (const Resource* face : faces)
        any = any || TextureOf(face);
    // One face with an image is enough to go on; without any, no device state is touched.
    if (!any)
        return;
    const ObjectCameraAttributes* attributes = camera->GetCameraAttributes();
    GFXDevice::InputDatas& inputs = pDevice->EditInputDatas();
    const Matrix44 projection = inputs.mProjection;
    // The box is as large as the camera's far distance, so it is drawn with the far projection in
    // place of the view's usual one, which is put back at the end.
    inputs.mProjection = attributes->GetFarProjectionMatrix();
    const float far = attributes->GetFarDistance();
    // A far distance of 1000 scales the box by 1000. One within 0.000001 of 1 is taken as exactly
    // 1.
    const float scale = std::fabs(far - 1.0f) < 1e-6f ? 1.0f : far;
    Matrix44 model;
    // The box moves with the camera but does not turn with it: the identity rotation keeps the sky
    // fixed to the world while the camera looks around.
    model.CreateTransfo(camera->GetTransform().QueryGlobalTranslation(), Quaternion(), Vector3(scale, scale, scale), Vector3());
    Matrix44 inverse;
    inverse.Invert(model);
    pDevice->SetModelMatrix(model, &inverse);
    pSkyBoxMaterial->SetDiffuse(pScene->GetSkyBoxColor());
    pDevice->SetColorWriteEnabled(true);
    pDevice->SetDepthState(true, false);
    inputs.bFog = inputs.bHeightFog = false;
    // Bounded by the subsets as well, in case the mesh holds fewer than six. A face without an
    // image is skipped and the others still draw.
    for (uint32 face = 0; face < kSkyBoxFaceCount && face < pSkyBoxMesh->GetSubsetCount(); ++face)
    {
        const GFXTexture* texture = TextureOf(faces[face]);
        if (!texture)
            continue;
        // Built anew for each face, because the lines below write the face's colour, flags and map
        // into it.
        oDrawMaterial = GFXDrawMaterial::From(*pSkyBoxMaterial, 0.0f);
        // The material is unlit, and the device colours an unlit draw by its emissive colour: the
        // sky box colour goes there too, or the faces would draw black.
        oDrawMaterial.iEmissive = oDrawMaterial.iDiffuse;
        oDrawMaterial.iFlags |= GFXDrawMaterial::kFlagMap0;
        oDrawMaterial.aMaps[0] = &texture->GetDeviceObject();
        const GFXMeshSubset* subset = pSkyBoxMesh->GetSubset(face);
        pDevice->SetVertexBuffer(0, subset->GetVertexBuffer());
        pDevice->SetIndexBuffer(subset->GetIndexBuffer());
        pDevice->SetPrimitiveKind(GFXDevice::kPrimitiveTriangles);
        // The device gets a pointer, so the material is kept in a member that outlives the loop
        // body.
        inputs.pMaterial = &oDrawMaterial;
        inputs.oOverrides = GFXMaterialOverrides();
        pDevice->DrawPrimitives({});
        pDevice->ReleaseInputResources();
    }
    // Clears the pointer to oDrawMaterial, so that later draws do not pick up the last sky face's
    // material.
    inputs.pMaterial = nullptr;
    inputs.mProjection = projection;
}
}
