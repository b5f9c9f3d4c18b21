#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class GFXMaterial;
class GFXMeshInstance;
class Object;

// One entry of the renderer's draw lists: a mesh subset of a visible object with what its order and
// its draw need.
struct RenderInfo
{
    // May be merged by runtime batching.
    static constexpr uint8 kFlagBatchable = 0x2;
    // The mesh instance has a lightmap for the subset.
    static constexpr uint8 kFlagLightmap = 0x4;

    uint8 iFlags = 0;
    // The vertex format of the subset's vertex buffer.
    uint8 iKind = 0;
    // Sorted in descending order.
    uint16 iSortKey = 0;
    Object* pObject = nullptr;
    GFXMaterial* pMaterial = nullptr;
    GFXMeshInstance* pItem = nullptr;
    uint32 iSubset = 0;
    // From the camera to the object's bounding-sphere centre.
    float fDistance2 = 0.0f;
    float fScreenSize = 0.0f;
    float fFade = 1.0f;
};
}
