/*
 * Decides for the current cameras which nodes of the terrain tree make up this frame's active
 * list. Update rebuilds the camera arrays, refreshes the streaming settings, walks down from the
 * roots with SelectNodes and sorts what was gathered. UpdateTextures then works through that list
 * in order, so the sort must come first for visible, near nodes to be served before the others.
 */
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunkTree.h"

#include <algorithm>

namespace Quorin::EngineCore
{
namespace
{
// Visible nodes first, each group nearest first.
bool CompareActiveNodes(const TerrainChunkTree::ActiveNode& a, const TerrainChunkTree::ActiveNode& b)
{
    if (a.bVisible != b.bVisible)
        return a.bVisible > b.bVisible;
    return a.fDistance < b.fDistance;
}
}

void TerrainChunkTree::AddActiveNode(uint32 index)
{
    const Node& node = *aNodes[index];
    ActiveNode active;
    active.iNode = index;
    for (uint32 slot = 0; slot < kTextureCount; ++slot)
        active.aTextures[slot] = node.aTextures[slot];
    const Vector3 position = node.pObject ? node.pObject->GetTransform().QueryGlobalTranslation() : (node.oBox.oMin + node.oBox.oMax) * 0.5f;
    for (uint32 c = 0; c < aCameras.GetCount(); ++c)
    {
        // The nearest camera sets the distance, while one camera whose frustum touches the box is
        // enough to make the node visible.
        const float distance = TerrainChunk::ToSortKey((aCameraPositions[c] - position).GetSquaredLength());
        active.fDistance = c == 0 || distance < active.fDistance ? distance : active.fDistance;
        if (aCameras[c]->GetFrustum().ClassifyBox(node.oBox) != Frustum::kBoxOutside)
            active.bVisible = 1;
    }
    aActiveNodes.Add(active);
}

// Returns 1 when this node or something below it went into the active list. Returns 0 when the
// node looks too small to every camera, or there is no camera, which leaves the caller to decide
// what covers its area.
uint32 TerrainChunkTree::SelectNodes(uint32 index)
{
    if (!aCameras.GetCount())
        return 0;
    const Node& node = *aNodes[index];
    bool large = false;
    for (const ObjectCameraAttributes* camera : aCameras)
        large = large || camera->ComputeScreenSize(node.oBox) >= fLODSwitchThreshold;
    if (!large)
        return 0;
    uint32 shown[4] = {};
    bool anyShown = false;
    for (uint32 c = 0; c < 4; ++c)
    {
        shown[c] = node.aChildren[c] >= 0 ? SelectNodes(uint32(node.aChildren[c])) : 0;
        anyShown = anyShown || shown[c];
    }
    if (!anyShown)
    {
        AddActiveNode(index);
        for (int32 child : node.aChildren)
            if (child >= 0)
                ReleaseSubtree(uint32(child));
        return 1;
    }
    // The children must still cover the whole node: with shown at 1, 0, 0, 1 the second and third
    // child are added at their own level, or they would leave holes.
    for (uint32 c = 0; c < 4; ++c)
        if (!shown[c] && node.aChildren[c] >= 0)
            AddActiveNode(uint32(node.aChildren[c]));
    return 1;
}

void TerrainChunkTree::Update(const Array<Object*>& cameras)
{
    if (!pTerrain || !cameras.GetCount())
        return;
    aCameraPositions.RemoveAll(false);
    aCameras.RemoveAll(false);
    for (Object* camera : cameras)
    {
        // Only a camera has a view to measure nodes by.
        const ObjectCameraAttributes* attributes = camera ? camera->GetCameraAttributes() : nullptr;
        if (!attributes || aCameras.Add(attributes) == kNotFound)
            continue;
        // Both arrays are read by the same index, so a camera whose position cannot be stored is
        // taken out again.
        if (aCameraPositions.Add(camera->GetTransform().QueryGlobalTranslation()) == kNotFound)
            aCameras.RemoveLast();
    }
    oBox = pTerrain->GetBox();
    RefreshStreamingSettings();
    aActiveNodes.RemoveAll(false);
    aActiveNodes.Reserve(pTerrain->GetChunkCount());
    for (uint32 root : aRoots)
        if (!SelectNodes(root))
            AddActiveNode(root);
    std::sort(aActiveNodes.begin(), aActiveNodes.end(), CompareActiveNodes);
    UpdateTextures();
}

void TerrainChunkTree::UpdateNodeSectors()
{
    Scene* scene = pTerrain ? pTerrain->GetScene() : nullptr;
    if (!scene)
        return;
    for (Node* node : aNodes)
        scene->GetSectorManager().UpdateObjectSector(node->pObject, &node->oBox);
}
}
