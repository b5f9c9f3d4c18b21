/*
 * Draws the terrain from the active nodes of its chunk tree and offers the same nodes to the
 * shadow manager as receivers and casters. One shared material is set up for the whole pass, then
 * given each node's textures and coordinates just before that node's subsets are drawn. Lights,
 * projectors, fog and the lightmap travel through the device's input data, which outlives a node
 * and the pass; hence the clearing before each node and at the end. The model matrix is put back
 * to identity by a separate finishing call.
 */
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
// The terrain's drawing bits: lightmapped nodes hand their texture offset and scale to the device
// too; nodes take dynamic lights; main views light them per pixel.
constexpr uint32 kTerrainLightmapOffset = Terrain::kFlagLightmapOffset;
constexpr uint32 kTerrainDynamicLights = 0x10;
constexpr uint32 kTerrainPerPixelInMainView = 0x100;
constexpr uint8 kTerrainBlendingMode = 3;
// Half of full scale, truncated.
constexpr uint8 kTerrainSecondLevel = 127;
constexpr uint8 kTerrainCombineMode = 1;
constexpr uint8 kTerrainAddressingMode = 1;
// The node's U scale alone decides whether its coordinates are scaled and moved; then all four
// components follow their constant waves, which the device applies only to the components so marked.
constexpr uint8 kTerrainModifierComponents = GFXMaterial::TexCoordModifier::kAnimatedOffsetU | GFXMaterial::TexCoordModifier::kAnimatedOffsetV |
                                             GFXMaterial::TexCoordModifier::kAnimatedScaleU | GFXMaterial::TexCoordModifier::kAnimatedScaleV;
// Either bit is enough to make the tangents needed.
constexpr uint32 kTerrainNormalMapFlags = GFXMaterial::kFlagNormalMapTexture | GFXMaterial::kFlagNormalMapTextureClip;
// Indices into a node's aTextures.
enum TerrainTexture : uint32
{
    kTerrainColor,
    kTerrainNormalMap,
    kTerrainLightmap
};

// The wave is reset as a whole first, so nothing set for an earlier node survives in the shared
// modifier.
void SetConstant(Waveform& wave, float value)
{
    wave = Waveform();
    wave.iKind = Waveform::kKindConstant;
    wave.fBase = value;
}
}

bool Renderer::RenderTerrain(Object* camera, bool mainView) { return RenderTerrainChunks(camera, mainView); }

void Renderer::CollectTerrainShadowChunks(const Scene& scene)
{
    const Terrain* terrain = scene.GetTerrain();
    if (!terrain || !oShadowManager.AreShadowsEnabled())
        return;
    const bool receives = terrain->GetFlags() & Terrain::kFlagReceivesShadows, casts = terrain->GetFlags() & Terrain::kFlagCastsShadows;
    if (!receives && !casts)
        return;
    // The nodes the terrain pass draws are the chunks the view shows: a receiver's second draw must
    // lie on the very triangles drawn before it.
    const TerrainChunkTree& tree = terrain->GetChunkTree();
    for (const TerrainChunkTree::ActiveNode& node : tree.GetActiveNodes())
    {
        // A node without an object, shape or mesh is passed over here, as it is when the terrain
        // is drawn.
        Object* object = tree.GetNode(node.iNode).pObject;
        const ObjectShapeAttributes* shape = object ? object->GetShapeAttributes() : nullptr;
        const GFXMeshInstance* instance = shape ? shape->GetMeshInstance() : nullptr;
        if (!instance || !instance->GetMesh())
            continue;
        // Receivers are drawn a second time in the view, so those outside it are left out.
        if (receives && IsInSeenSector(object) && IsInViewFrustum(object))
            oShadowManager.AddReceiver(object);
        // Casters are not tested against the view: a chunk outside it can still throw a shadow
        // into it.
        if (casts)
            oShadowManager.AddCaster(object, instance->GetLightMask(), RendererShadowManager::kCasterTerrain);
    }
}

// Sets what all nodes of a pass share. Textures, coordinates and bit 19 are set again for each
// node by DrawTerrainNode.
void Renderer::SetupTerrainMaterial(const Terrain& terrain)
{
    GFXMaterial& material = *pTerrainMaterial;
    material.SetFlagBit19(true);
    material.SetFlagBit11(true);
    material.SetBlendingMode(kTerrainBlendingMode);
    material.SetFlagBit23(true);
    material.SetEmissive(terrain.GetColor(0));
    material.SetAmbient(terrain.GetColor(1));
    material.SetDiffuse(terrain.GetColor(2));
    material.SetSpecular(terrain.GetColor(3));
    material.SetShininess(kTerrainSecondLevel);
    material.SetEffectMap1CombineMode(kTerrainCombineMode);
    material.SetModeByte1(kTerrainAddressingMode);
    material.SetModeByte2(terrain.GetTextureFilteringMode());
}

void Renderer::SetTerrainNodeTexCoords(const Terrain& terrain, const TerrainChunkTree::ActiveNode& node)
{
    if (!pTerrainMaterial->CreateEffectMap0Modifier())
        return;
    GFXMaterial::TexCoordModifier& modifier = *pTerrainMaterial->GetEffectMap0Modifier();
    modifier.iGenerationMode = 0;
    // Written as a negated comparison so that a NaN scale also counts as unscaled. With a U scale
    // of 1 the node's offsets and V scale are ignored, whatever they hold; with 0.5 all four
    // values apply.
    if (!(std::fabs(node.fScaleU - 1.0f) >= 1e-6f))
    {
        modifier.iAnimatedComponents = 0;
        return;
    }
    modifier.iAnimatedComponents = kTerrainModifierComponents;
    SetConstant(modifier.oScaleU, node.fScaleU);
    SetConstant(modifier.oScaleV, node.fScaleV);
    SetConstant(modifier.oOffsetU, node.fOffsetU);
    SetConstant(modifier.oOffsetV, node.fOffsetV);
    // Reached by scaled nodes only. DrawTerrainNode sets the device back to no offset and a scale
    // of 1 after each node, so an unscaled node doesn't inherit these values.
    if ((terrain.GetFlags() & kTerrainLightmapOffset) && node.aTextures[kTerrainLightmap])
        pDevice->SetTextureOffsetAndScale(node.fOffsetU, node.fOffsetV, node.fScaleU, node.fScaleV);
}

void Renderer::SetTerrainNodeFog(const Object& object)
{
    GFXDevice::InputDatas& inputs = pDevice->EditInputDatas();
    if (bFogFlag1 && !bFogFlag0)
    {
        // Height fog alone: only where the node reaches below the fog level.
        inputs.bFog = inputs.bHeightFog = object.GetWorldBox().oMin.y < fHeightFogLevel;
        inputs.bDistanceFog = inputs.bJointFog = false;
        return;
    }
    // In the other cases each fog follows its own flag, wherever the node lies. The joint fog
    // needs all three flags: with bFogFlag0 and bFogFlag1 set but bFogFlag2 clear, distance and
    // height fog are both on and the joint one is off.
    inputs.bFog = bFogFlag0;
    inputs.bHeightFog = bFogFlag1;
    inputs.bDistanceFog = bFogFlag0;
    inputs.bJointFog = bFogFlag2 && bFogFlag1 && bFogFlag0;
}

void Renderer::DrawTerrainNode(const Terrain& terrain, const TerrainChunkTree::ActiveNode& node, Object& object, const ObjectCameraAttributes& camera,
                               bool mainView)
{
    GFXMeshInstance* instance = object.GetShapeAttributes() ? object.GetShapeAttributes()->GetMeshInstance() : nullptr;
    GFXMesh* mesh = instance ? instance->GetMesh() : nullptr;
    // Leaves before any device state is touched, so a hidden node costs only these tests.
    if (!mesh || !IsInSeenSector(&object) || !IsObjectVisible(&object))
        return;
    // Picks the level of detail of each subset's index buffer below.
    const float screenSize = camera.ComputeScreenSize(object.GetWorldBox());
    // A node that got past the tests above marks the view's occlusion as requested, unless it is
    // still pending.
    if (bCollectCandidates && pViewOcclusion && !pViewOcclusion->bPending)
        pViewOcclusion->bRequested = 1;

    // Nodes are placed, never turned or scaled.
    const Vector3 position = object.GetTransform().QueryGlobalTranslation();
    // Both matrices start as identity, so filling elements 12 to 14 is enough for a pure
    // translation.
    Matrix44 model, inverse;
    model.m[12] = position.x;
    model.m[13] = position.y;
    model.m[14] = position.z;
    inverse.Invert(model);
    pDevice->SetModelMatrix(model, &inverse);
    SetTerrainNodeFog(object);

    GFXDevice::InputDatas& inputs = pDevice->EditInputDatas();
    // The lists are shared by all draws; without this the lights of earlier nodes would pile up on
    // this one.
    for (auto& list : inputs.aLights)
        list.RemoveAll(false, false);
    inputs.aProjectors.RemoveAll(false, false);
    // The terrain is lit as a box of the world, not as an object of the scene.
    if (terrain.GetFlags() & kTerrainDynamicLights)
        AddBoxLights(object.GetWorldBox());
    inputs.bProjectors = AddBoxProjectors(object.GetWorldBox());

    pTerrainMaterial->SetEffectMap0Texture(node.aTextures[kTerrainColor]);
    pTerrainMaterial->SetNormalMapTexture(node.aTextures[kTerrainNormalMap]);
    SetTerrainNodeTexCoords(terrain, node);
    // Replaces the value from SetupTerrainMaterial: the bit stays on only in a main view of a
    // terrain that has the per-pixel flag.
    pTerrainMaterial->SetFlagBit19(mainView && (terrain.GetFlags() & kTerrainPerPixelInMainView));
    // Built from the material as it stands, so it must come after the node's textures, coordinates
    // and flags are set.
    oDrawMaterial = GFXDrawMaterial::From(*pTerrainMaterial, 0.0f);
    const GFXTexture* lightmap = node.aTextures[kTerrainLightmap];
    for (uint32 i = 0; i < mesh->GetSubsetCount(); ++i)
    {
        GFXMeshSubset* subset = mesh->GetSubset(i);
        // Tangents are computed on first need, and only when the material has a normal map.
        if ((pTerrainMaterial->GetFlags() & kTerrainNormalMapFlags) && !(subset->GetFlags() & GFXMeshSubset::kFlagTangents))
            subset->ComputeTangents();
        pDevice->SetPrimitiveKind(subset->GetPrimitiveType());
        pDevice->SetVertexBuffer(0, subset->GetVertexBuffer());
        pDevice->SetIndexBuffer(subset->GetLODIndexBuffer(screenSize));
        pDevice->SetVertexBuffer(1, nullptr);
        // The flag is read again after the computation above, so a subset still without tangents
        // passes null.
        pDevice->SetVertexBuffer(2, (subset->GetFlags() & GFXMeshSubset::kFlagTangents) ? subset->GetTangentBuffer() : nullptr);
        inputs.pMaterial = &oDrawMaterial;
        inputs.oOverrides = GFXMaterialOverrides();
        // The lightmap coordinates come from the subset's own vertex buffer, not a separate one.
        // Without a lightmap both pointers are null, which also clears those of an earlier draw.
        inputs.pLightmapCoordBuffer = lightmap ? subset->GetVertexBuffer() : nullptr;
        inputs.pLightmapTexture = lightmap ? &lightmap->GetDeviceObject() : nullptr;
        pDevice->DrawPrimitives({});
        // Resources are released after each draw, and the material, overrides and lightmap are set
        // anew on each turn of the loop.
        pDevice->ReleaseInputResources();
    }
    if (terrain.GetFlags() & kTerrainLightmapOffset)
        pDevice->SetTextureOffsetAndScale(0.0f, 0.0f, 1.0f, 1.0f);
}

// Having no terrain, camera attributes, device or material is not a failure: nothing is drawn and
// the result is true.
bool Renderer::RenderTerrainChunks(Object* camera, bool mainView)
{
    const Terrain* terrain = pScene ? pScene->GetTerrain() : nullptr;
    const ObjectCameraAttributes* attributes = camera ? camera->GetCameraAttributes() : nullptr;
    if (!terrain || !attributes || !pDevice || !pTerrainMaterial)
        return true;
    pDevice->SetColorWriteEnabled(true);
    pDevice->SetDepthState(true, true);
    GFXDevice::InputDatas& inputs = pDevice->EditInputDatas();
    // Terrain nodes have no skin; matrices left by an earlier skinned draw would otherwise stay in
    // the inputs.
    inputs.aSkinMatrices.RemoveAll(false, false);
    SetupTerrainMaterial(*terrain);
    // The shown nodes of the chunk tree stand for the chunks: one node may draw many chunks at once.
    const TerrainChunkTree& tree = terrain->GetChunkTree();
    for (const TerrainChunkTree::ActiveNode& node : tree.GetActiveNodes())
        if (Object* object = tree.GetNode(node.iNode).pObject)
            DrawTerrainNode(*terrain, node, *object, *attributes, mainView);
    // The material and the inputs live on after the pass, so the last node's textures and buffers
    // are taken out of them before other things are drawn.
    pTerrainMaterial->SetEffectMap0Texture(nullptr);
    pTerrainMaterial->SetNormalMapTexture(nullptr);
    inputs.pMaterial = nullptr;
    inputs.pLightmapCoordBuffer = nullptr;
    inputs.pLightmapTexture = nullptr;
    inputs.bProjectors = false;
    return true;
}

bool Renderer::FinishTerrain()
{
    if (!pDevice)
        return true;
    // The model matrix still holds the position of the last node drawn; identity keeps it from
    // moving whatever is drawn next.
    const Matrix44 identity;
    pDevice->SetModelMatrix(identity, &identity);
    pDevice->SetColorWriteEnabled(true);
    GFXDevice::InputDatas& inputs = pDevice->EditInputDatas();
    inputs.bFog = !bFogFlag1;
    inputs.bHeightFog = bFogFlag1;
    return true;
}
}
