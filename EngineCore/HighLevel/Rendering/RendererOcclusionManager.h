#pragma once

#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDrawMaterial.h"

namespace Quorin::EngineCore
{
class GFXMaterial;
class GFXMesh;
class Object;
class Renderer;

// Skips what other geometry hides, through the device's hardware occlusion queries: the opaque pass
// of a view draws each candidate's world box under a query once the occluders are down, and the
// visibility collection of a later frame reads the results into the camera's table of objects found
// hidden, with how many readings in a row found them so. The results are read frames later so that
// the processor never waits for the graphics hardware.
class RendererOcclusionManager : public ObjectCameraAttributes::Device
{
public:
    using OcclusionData = ObjectCameraAttributes::OcclusionData;

    static constexpr uint32 kBoxColor = 0x203040FF;

    RendererOcclusionManager();
    ~RendererOcclusionManager();
    RendererOcclusionManager(const RendererOcclusionManager&) = delete;
    RendererOcclusionManager& operator=(const RendererOcclusionManager&) = delete;

    // Also hands the cameras this manager to give their queries back through.
    void SetRenderer(Renderer* renderer);
    void SetEnabled(bool enabled) { bEnabled = enabled; }
    [[nodiscard]] bool IsEnabled() const { return bEnabled; }
    // The query boxes drawn visibly, writing depth, for debugging.
    void SetDisplayEnabled(bool enabled);
    [[nodiscard]] bool IsDisplayEnabled() const { return bDisplayVolumes; }
    void SetMaxOccludedObjectSize(float size) { fMaxOccludedObjectSize = size; }
    [[nodiscard]] uint32 GetHiddenThreshold() const { return iHiddenThreshold; }
    // Whether the device has queries for the manager to use.
    [[nodiscard]] bool IsSupported() const;

    // Draws the camera's candidates' boxes under queries, unless the last results are still out;
    // the candidate list is consumed.
    void IssueQueries(OcclusionData& data);
    // Reads what results are in, in issue order, stopping at the first one that is not.
    void ReadQueryResults(OcclusionData& data);
    // Found hidden in more readings in a row than the threshold, while queries are on.
    [[nodiscard]] bool IsOccluded(const OcclusionData& data, const Object* object) const;

    void DestroyOcclusionQuery(uint32 id) override;

private:
    bool DrawBoxes();

    Renderer* pRenderer = nullptr;
    bool bEnabled = true;
    bool bDisplayVolumes = false;
    uint32 iHiddenThreshold = 1;
    float fMaxOccludedObjectSize = 9999.0f;
    GFXMesh* pBoxMesh = nullptr;
    GFXMaterial* pBoxMaterial = nullptr;
    GFXDrawMaterial oDrawMaterial;
    Array<uint32> aQueryIds;
    Array<Matrix44> aBoxMatrices;
};
}
