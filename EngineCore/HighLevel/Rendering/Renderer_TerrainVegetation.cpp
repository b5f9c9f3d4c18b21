/*
 * Draws the terrain's vegetation for one camera: a texture layer goes out as one batch of
 * billboards, a model layer as one draw for each mesh subset and placed instance. The entry method
 * finishes the terrain, drops layers by flag and kind of view, and passes the rest to the drawer
 * for their kind. Both drawers take their instances from the end of the layer's visible anchors.
 * The model path also reads the lights and projectors collected for the view, so that collection
 * has to come first.
 */
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXBillboardSettings.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXParticleDrawer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kVegetationNormalMapFlags = GFXMaterial::kFlagNormalMapTexture | GFXMaterial::kFlagNormalMapTextureClip;

// The instances a layer draws: its last `n`, n at most its maximum visible count.
uint32 DrawnInstanceCount(const TerrainVegetationLayer& layer)
{
    // The result is at most the anchor count, so the callers can subtract it from that count
    // without wrapping below zero: 500 anchors with a maximum of 200 give 200, and 50 anchors give
    // 50.
    const uint32 count = layer.GetVisibleAnchors().GetCount(), most = layer.GetMaxVisibleInstances();
    return most < count ? most : count;
}

// The longest of the matrix's three axes: how much the instance scales the mesh at most.
float LargestAxis(const Matrix44& m)
{
    float largest = 0.0f;
    for (uint32 row = 0; row < 3; ++row)
    {
        // The first three floats of a row are one axis, and the translation in m[12] to m[14]
        // stays out. A row of (0, 3, 4) has length 5.
        const float length = std::sqrt(m.m[4 * row] * m.m[4 * row] + m.m[4 * row + 1] * m.m[4 * row + 1] + m.m[4 * row + 2] * m.m[4 * row + 2]);
        largest = length > largest ? length : largest;
    }
    return largest;
}
}

bool Renderer::RenderTerrainVegetation(Object* camera)
{
    // The device as the terrain left it for the opaque pass.
    FinishTerrain();
    if (!pDevice)
        return true;
    const Terrain* terrain = pScene ? pScene->GetTerrain() : nullptr;
    const ObjectCameraAttributes* attributes = camera ? camera->GetCameraAttributes() : nullptr;
    if (!terrain || !terrain->GetVegetationLayerCount() || !attributes)
        return true;
    // This comes after the early returns because pScene is known to be non-null only once a
    // terrain was found through it.
    pDevice->EditInputDatas().iGlobalAmbient = pScene->GetAmbientColor();
    for (uint32 i = 0; i < terrain->GetVegetationLayerCount(); ++i)
    {
        const TerrainVegetationLayer& layer = terrain->GetVegetationLayer(i);
        const uint8 flags = layer.GetFlags();
        // A hidden layer is dropped in every view. Reflection and refraction views also need the
        // layer's flag for that view, while the main view needs none.
        if ((flags & TerrainVegetationLayer::kFlagHidden) || (bReflectionView && !(flags & TerrainVegetationLayer::kFlagInReflections)) ||
            (bRefractionView && !(flags & TerrainVegetationLayer::kFlagInRefractions)))
            continue;
        if (layer.GetKind() == TerrainVegetationLayer::kKindTexture)
            DrawVegetationSprites(layer);
        else if (layer.GetKind() == TerrainVegetationLayer::kKindModel)
            DrawVegetationMeshes(layer, *attributes);
    }
    return true;
}

void Renderer::DrawVegetationSprites(const TerrainVegetationLayer& layer)
{
    pDevice->SetDepthState(true, true);
    const Matrix44 identity;
    pDevice->SetModelMatrix(identity, &identity);
    GFXParticleDrawer billboards(*pDevice);
    // A failed begin leaves without the matching end. After a successful one EndParticles runs
    // even when there is nothing to draw, so the two calls stay paired.
    if (!billboards.BeginParticles())
        return;
    const uint32 n = DrawnInstanceCount(layer);
    const auto& anchors = layer.GetVisibleAnchors();
    if (n)
        billboards.DrawParticles({.pAnchors = anchors.GetData() + (anchors.GetCount() - n),
                                  .iCount = n,
                                  .pTexture = layer.GetTexture(),
                                  .fAlphaRef = layer.GetAlphaReference(),
                                  .fSwayAmplitude = layer.GetSwayAmplitude(),
                                  .fSwayFrequency = layer.GetSwayFrequency(),
                                  .iFilteringMode = layer.GetTextureFilteringMode()});
    billboards.EndParticles();
}

// Goes subset by subset and, within that, instance by instance, so the material and primitive type
// are set once for a subset while matrix, lights, projectors and buffers are set for each draw.
// The mesh comes from the template object of the layer's model, and the instances differ by their
// placement matrix.
void Renderer::DrawVegetationMeshes(const TerrainVegetationLayer& layer, const ObjectCameraAttributes& camera)
{
    pDevice->SetDepthState(true, true);
    const ObjectModel* model = layer.GetObjectModel();
    // A null at one link carries through to mesh, so the single test below covers the whole chain.
    const Object* object = model ? model->GetTemplateObject() : nullptr;
    const ObjectShapeAttributes* shape = object && object->HasType(Object::kTypeShape) ? object->GetShapeAttributes() : nullptr;
    GFXMeshInstance* instance = shape ? shape->GetMeshInstance() : nullptr;
    GFXMesh* mesh = instance ? instance->GetMesh() : nullptr;
    if (!mesh || !mesh->GetSubsetCount())
        return;
    GFXDevice::InputDatas& inputs = pDevice->EditInputDatas();
    const auto& anchors = layer.GetVisibleAnchors();
    const uint32 n = DrawnInstanceCount(layer);
    const float opacity = float(instance->GetOpacity()) / 255.0f;
    for (uint32 i = 0; i < mesh->GetSubsetCount(); ++i)
    {
        GFXMeshSubset* subset = mesh->GetSubset(i);
        const GFXMaterial* material = instance->GetSubsetMaterial(i) ? instance->GetSubsetMaterial(i) : pDefaultMaterial;
        if (!material)
            continue;
        // Normal mapping needs tangents, so they are computed before the vertex buffer is fetched
        // for the draws below.
        if ((material->GetFlags() & kVegetationNormalMapFlags) && !(subset->GetFlags() & GFXMeshSubset::kFlagTangents))
            subset->ComputeTangents();
        oDrawMaterial = GFXDrawMaterial::From(*material, pDevice->GetDeviceTime());
        pDevice->SetPrimitiveKind(subset->GetPrimitiveType());
        // Counts down over the last n anchors and indexes with k - 1, so the unsigned k need not
        // pass zero. With 5 anchors and n = 2, k is 5 and then 4, which draws anchors 4 and 3.
        for (uint32 k = anchors.GetCount(); k > anchors.GetCount() - n; --k)
        {
            const Matrix44& placement = anchors[k - 1].oMatrix;
            // The translation is divided by the matrix's w. A w within 1e-6 of zero gives scale 0,
            // which drops the translation instead of dividing by zero.
            const float w = placement.m[15], scale = std::fabs(w) < 1e-6f ? 0.0f : 1.0f / w;
            const Vector3 center = mesh->GetSphereCenter() + Vector3(placement.m[12], placement.m[13], placement.m[14]) * scale;
            const Sphere sphere(center, mesh->GetSphereRadius() * LargestAxis(placement));
            const float screenSize = camera.ComputeScreenSize(sphere);
            pDevice->SetModelMatrix(placement, nullptr);
            for (auto& list : inputs.aLights)
                list.RemoveAll(false, false);
            inputs.aProjectors.RemoveAll(false, false);
            const Vector3 reach(sphere.fRadius, sphere.fRadius, sphere.fRadius);
            const Box box(center - reach, center + reach);
            if (material->GetFlags() & GFXMaterial::kFlagDynamicLighting)
                AddBoxLights(box);
            inputs.bProjectors = AddBoxProjectors(box);
            // Every draw's release takes the buffers and joint matrices back: each instance sets them again.
            pDevice->SetVertexBuffer(0, instance->GetSubsetVertexBuffer(i));
            pDevice->SetVertexBuffer(1, nullptr);
            pDevice->SetVertexBuffer(2, nullptr);
            // The level of detail follows this instance's own size on screen, so near and far
            // instances of one subset can use different index buffers.
            pDevice->SetIndexBuffer(subset->GetLODIndexBuffer(screenSize));
            SetSubsetSkinMatrices(*instance, *subset);
            inputs.pMaterial = &oDrawMaterial;
            inputs.oOverrides = GFXMaterialOverrides();
            inputs.pLightmapCoordBuffer = nullptr;
            inputs.pLightmapTexture = nullptr;
            pDevice->DrawPrimitives({.fOpacity = opacity});
            pDevice->ReleaseInputResources();
        }
    }
    // The inputs belong to the device and outlive this call, so the pointer to oDrawMaterial and
    // the projector switch are not left set for later draws.
    inputs.pMaterial = nullptr;
    inputs.bProjectors = false;
}
}
