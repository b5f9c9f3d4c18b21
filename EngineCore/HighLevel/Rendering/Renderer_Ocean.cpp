/*
 * Draws the scene's ocean surface into the main view. RenderOcean prepares the device's shared
 * inputs (fog, matrices, material, emptied light lists), gathers the textures and water values
 * into one settings block, and draws each subset of the ocean mesh with that block. The reflection
 * and refraction textures come from the ocean's reflector, so the pass that fills them has to run
 * first. Material and fog flags are cleared after the last subset, so that later draws do not
 * inherit them.
 */
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneOceanManager.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXOceanDrawer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXOceanSettings.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Quorin::EngineCore
{
namespace
{
// The ocean material: no effect map, black emissive and ambient, mid-grey diffuse and specular,
// depth written, vertex colours as baked lighting, its texture alpha ignored.
constexpr uint32 kOceanDarkColor = 0x000000FF;
constexpr uint32 kOceanGreyColor = 0x808080FF;
constexpr uint8 kOceanCombineMode = 0;
constexpr uint8 kOceanBlendingMode = 1;
constexpr uint8 kOceanAlphaMode = 3;

// Gives null when there is no render map, so the caller can pass the result straight into the
// water settings.
const GFXTexture* RenderMapTexture(Resource* resource)
{
    const GFXRenderMap* map = GFXRenderMap::From(resource);
    return map ? map->GetColorTexture() : nullptr;
}
}

bool Renderer::RenderOcean(const Object* camera)
{
    // The surface samples what the reflection and refraction views draw, so it is left out of
    // them. The result is true even where nothing is drawn.
    if (bReflectionView || bRefractionView || !pScene || !pDevice || !camera)
        return true;
    SceneOceanManager& ocean = pScene->GetOceanManager();
    GFXMeshInstance* instance = ocean.GetMeshInstance();
    const ObjectCameraAttributes* attributes = camera->GetCameraAttributes();
    if (!instance || !attributes)
        return true;
    const SceneOceanManager::Settings& settings = ocean.GetSettings();
    const float time = pDevice->GetDeviceTime();
    GFXDevice::InputDatas& inputs = pDevice->EditInputDatas();
    pDevice->SetColorWriteEnabled(true);
    // Depth is written, so whatever is drawn later behind the surface is hidden. This is why
    // BuildEffectLists keeps far-side effects in lists of their own, to be drawn before the water.
    pDevice->SetDepthState(true, true);
    inputs.aSkinMatrices.RemoveAll(false, false);
    // No height test: the surface lies at the fog level's side of its own choosing.
    const bool takesFog = (settings.iFlags & SceneOceanManager::kFlagFog) != 0;
    inputs.bFog = takesFog && (bFogFlag1 || bFogFlag0);
    inputs.bHeightFog = bFogFlag1;
    inputs.bDistanceFog = bFogFlag0;
    inputs.bJointFog = bFogFlag2 && bFogFlag1 && bFogFlag0;

    // The height comes from the settings, but the horizontal place comes from the ocean manager's
    // own centre.
    const Vector3 origin(ocean.GetCenterX(), settings.vPosition.y, ocean.GetCenterZ());
    // Both start as the identity. The model only translates, so its inverse is the negated
    // translation: an origin of (100, 5, -20) gives (-100, -5, 20), and no general inversion is
    // needed.
    Matrix44 model, inverse;
    model.m[12] = origin.x;
    model.m[13] = origin.y;
    model.m[14] = origin.z;
    inverse.m[12] = -origin.x;
    inverse.m[13] = -origin.y;
    inverse.m[14] = -origin.z;
    pDevice->SetModelMatrix(model, &inverse);
    // The offset follows from the device time alone, so no scroll state is kept between frames: a
    // speed of 0.05 at time 10 gives 0.5.
    const Vector2 normalMapOffset(time * settings.vNormalMapScrollingSpeed.x, time * settings.vNormalMapScrollingSpeed.y);
    const Vector2 foamMapOffset(time * settings.vFoamMapScrollingSpeed.x, time * settings.vFoamMapScrollingSpeed.y);
    // Dynamic lights and projectors do not reach the water.
    for (auto& list : inputs.aLights)
        list.RemoveAll(false, false);
    // The inputs are shared between draws and may still hold what was gathered for the object
    // before.
    inputs.aProjectors.RemoveAll(false, false);
    inputs.bProjectors = false;

    if (pOceanMaterial)
    {
        // These values are written again on each call, so changing them on pOceanMaterial
        // elsewhere has no lasting effect.
        pOceanMaterial->SetEffectMap1CombineMode(kOceanCombineMode);
        pOceanMaterial->SetEmissive(kOceanDarkColor);
        pOceanMaterial->SetAmbient(kOceanDarkColor);
        pOceanMaterial->SetDiffuse(kOceanGreyColor);
        pOceanMaterial->SetSpecular(kOceanGreyColor);
        pOceanMaterial->SetFlagBit5(true);
        pOceanMaterial->SetFlagBit11(true);
        pOceanMaterial->SetBlendingMode(kOceanBlendingMode);
        pOceanMaterial->SetFlagBits28To29(kOceanAlphaMode);
        // Bit 10 is the flag SetEntryFog reads as the material's fog switch. Here it needs both
        // the ocean's own fog flag and a density above nearly zero.
        pOceanMaterial->SetFlagBit10(takesFog && pScene->GetFogDensity() > 1e-6f);
        // Converted after the setters above, so that it picks up their values. The inputs keep a
        // pointer to the result, which is why it lives in a member.
        oDrawMaterial = GFXDrawMaterial::From(*pOceanMaterial, 0.0f);
        inputs.pMaterial = &oDrawMaterial;
    }
    // Overrides left by an earlier mesh would otherwise change the water's colours and maps.
    inputs.oOverrides = GFXMaterialOverrides();

    // What the reflection pass drew this frame for the ocean's reflector. No back end samples its
    // target's depth, so the surface is never faded by the scene behind it here.
    const ObjectReflectorAttributes* reflector = ocean.GetReflector() ? ocean.GetReflector()->GetReflectorAttributes() : nullptr;
    // Without a reflector both textures stay null, and the water is drawn all the same.
    const GFXTexture* reflection = reflector ? RenderMapTexture(reflector->GetReflectionRenderMap()) : nullptr;
    const GFXTexture* refraction = reflector ? RenderMapTexture(reflector->GetRefractionRenderMap()) : nullptr;
    // Built once before the loop, because nothing in it depends on the subset.
    const GFXOceanSettings water = {.pDepthTexture = nullptr,
                                    .fDepthAttenuation = settings.fDepthAttenuationFactor,
                                    .fNearDistance = attributes->GetNearDistance(),
                                    .fFarDistance = attributes->GetFarDistance(),
                                    .bFramebufferRefraction = false,
                                    .iUnderwaterFogColor = settings.iUnderwaterFogColor,
                                    .fUnderwaterFogDensity = settings.fUnderwaterFogDensity,
                                    .iSurfaceColor = settings.iSurfaceColor,
                                    .pReflection = reflection,
                                    .pRefraction = refraction,
                                    .pNormalMap = ocean.GetNormalMap(),
                                    .oNormalMapOffset = normalMapOffset,
                                    .fNormalMapTiling = settings.fNormalMapTiling,
                                    .pFoamMap = ocean.GetFoamMap(),
                                    .oFoamMapOffset = foamMapOffset,
                                    .fFoamMapTiling = settings.fFoamMapTiling,
                                    .fWavesAmplitude = settings.fWavesAmplitude,
                                    .fReflectionNoiseScale = settings.fReflectionNoiseScale,
                                    .fRefractionNoiseScale = settings.fRefractionNoiseScale,
                                    .fFresnelPower = settings.fFresnelPower,
                                    .fFresnelBias = settings.fFresnelBias,
                                    .fSurfaceColorMaxDistance = settings.fSurfaceColorMaxDistance};

    const GFXMesh* mesh = instance->GetMesh();
    if (!mesh)
    {
        // The inputs already point at oDrawMaterial by now, so this exit has to drop the pointer
        // too.
        inputs.pMaterial = nullptr;
        return true;
    }
    for (uint32 i = 0; i < mesh->GetSubsetCount(); ++i)
    {
        const GFXMeshSubset* subset = mesh->GetSubset(i);
        GFXVertexBuffer* vertices = subset->GetVertexBuffer();
        // Done per subset, as each has its own joint table; the call empties the previous subset's
        // matrices first.
        SetSubsetSkinMatrices(*instance, *subset);
        pDevice->SetVertexBuffer(0, vertices);
        // A fixed screen size of 1 picks the same level of detail however far away the camera is.
        pDevice->SetIndexBuffer(subset->GetLODIndexBuffer(1.0f));
        // Slot 1 takes the vertex colours. They sit in the subset's own vertex buffer, so the same
        // buffer is bound a second time, or null if it holds none.
        pDevice->SetVertexBuffer(1, vertices && vertices->HasComponent(GFXVertexBuffer::kColor) ? vertices : nullptr);
        // Slot 2 is where DrawEntry binds tangents; the water gets none.
        pDevice->SetVertexBuffer(2, nullptr);
        // Cleared so that a lightmap left by an earlier object does not light the water.
        inputs.pLightmapCoordBuffer = nullptr;
        inputs.pLightmapTexture = nullptr;
        GFXOceanDrawer(*pDevice).DrawOcean(water);
        // Released inside the loop, so each subset starts from fresh bindings.
        pDevice->ReleaseInputResources();
    }
    inputs.pMaterial = nullptr;
    inputs.bFog = inputs.bHeightFog = inputs.bDistanceFog = inputs.bJointFog = false;
    // Marks the mesh instance as seen, as RenderObjects does for the entries of its list.
    instance->ResetTime();
    return true;
}
}
