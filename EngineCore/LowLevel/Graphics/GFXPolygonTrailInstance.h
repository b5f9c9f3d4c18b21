#pragma once

#include "EngineCore/LowLevel/Core/ResourceRef.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderable.h"

namespace Quorin::EngineCore
{
class File;
class GFXPolygonTrail;
class Transform;

// One ribbon attached to an object: a ring of recorded segments (two edge positions each) between
// the two anchors, aged every frame by its trail's timings and drawn by the device. Started, paused
// and stopped by scripts; saved and loaded with its owner.
class GFXPolygonTrailInstance : public GFXRenderable, public TaggedObject<kMemoryTagTrails>
{
public:
    static constexpr uint32 kStatePaused = 0x2;
    static constexpr uint32 kStateStopped = 0x4;
    static constexpr uint8 kBlockVersion = 1;
    // The bounding box looks at this many points of the ring a frame.
    static constexpr uint32 kBoxSamples = 16;

    struct Point
    {
        // 1 when the ribbon is cut after this point.
        uint8 iBreak;
        float fAge;
        Vector3 vEdge0;
        Vector3 vEdge1;
    };

    GFXPolygonTrailInstance() = default;
    ~GFXPolygonTrailInstance() override;
    GFXPolygonTrailInstance(const GFXPolygonTrailInstance&) = delete;
    GFXPolygonTrailInstance& operator=(const GFXPolygonTrailInstance&) = delete;

    // The same trail does nothing. A trail that does not emit at once leaves the instance paused and
    // stopped with no points.
    void SetTrail(GFXPolygonTrail* trail);
    [[nodiscard]] GFXPolygonTrail* GetTrail() const { return pTrail; }

    // One frame of `elapsed` seconds; true while the ring holds points.
    bool Update(float elapsed);
    void Start() { iState &= ~kStatePaused; }
    // Cuts the ribbon after its newest point.
    void Pause();
    void Stop();
    void Reset();
    [[nodiscard]] uint32 GetState() const { return iState; }
    // A value that is not a number counts as 0, as for emitters.
    void SetOpacity(float opacity) { fOpacity = !(opacity >= 0.0f) ? 0.0f : (opacity > 1.0f ? 1.0f : opacity); }
    [[nodiscard]] float GetOpacity() const { return fOpacity; }

    // The ring: `GetCount` points from ring index `GetHead` onward, oldest first, wrapping at `GetRingSize`.
    [[nodiscard]] const Point* GetPoints() const { return aPoints.GetData(); }
    [[nodiscard]] uint16 GetRingSize() const { return iRingSize; }
    [[nodiscard]] uint16 GetCount() const { return iCount; }
    [[nodiscard]] uint16 GetHead() const { return iHead; }
    [[nodiscard]] float GetEmissionTimer() const { return fEmissionTimer; }
    [[nodiscard]] const Vector3& GetBoundingBoxMin() const { return vBoxMin; }
    [[nodiscard]] const Vector3& GetBoundingBoxMax() const { return vBoxMax; }

    // The instance block of the owner's record: true only when it named a trail that could be set.
    bool Load(File& file);
    // False only when the section cannot be opened.
    bool Save(File& file) const;
    // The block of an instance playing the trail named `trail`, as `Save` writes it.
    static bool SaveBlock(File& file, const String& trail, const Vector3& anchor0, const Vector3& anchor1);
    // The trail, then what the trail refers to, as `Resource::CollectReferencedResources`.
    bool CollectReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool onlyFlagged) const;

    // The ribbon's two edges, in the owner's space; carried to global space through the owner
    // transform when one is set.
    Vector3 vAnchor0 = Vector3(0.0f, 0.0f, 0.0f);
    Vector3 vAnchor1 = Vector3(0.0f, 0.0f, -1.0f);
    const Transform* pOwnerTransform = nullptr;

private:
    void FreeRing();
    [[nodiscard]] Vector3 GetGlobalAnchor(const Vector3& anchor) const;
    void RecordPoint();
    void AgePoints(float elapsed);
    // Grows at once, shrinks by `factor` of the gap.
    void UpdateBoundingBox(float factor);

    uint32 iState = 0;
    GFXPolygonTrail* pTrail = nullptr;
    Array<Point, kMemoryTagTrails> aPoints;
    uint16 iRingSize = 0;
    uint16 iCount = 0;
    uint16 iHead = 0;
    float fEmissionTimer = 0.0f;
    float fOpacity = 1.0f;
    Vector3 vBoxMin;
    Vector3 vBoxMax;
};
}
