/*
 * Records the path of two anchors into a fixed-size ring of points and keeps a bounding box around
 * it. Update drives the work: it fits the ring to the trail's point count, carries out a pending
 * stop, records a point when the emission timer runs out, ages the points and refits the box. Live
 * points start at iHead and wrap at iRingSize; a ring size of 0 goes with a count of 0.
 */
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Math.h"
#include "EngineCore/LowLevel/Foundation/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"

#include <algorithm>

namespace Quorin::EngineCore
{
GFXPolygonTrailInstance::~GFXPolygonTrailInstance() { SetTrail(nullptr); }

void GFXPolygonTrailInstance::SetTrail(GFXPolygonTrail* trail)
{
    // Without this exit, the Release below could drop the last reference to the very trail being
    // kept.
    if (trail == pTrail)
        return;
    if (pTrail)
        pTrail->Release();
    pTrail = trail;
    if (!pTrail)
        return;
    pTrail->AddRef();
    if (!(pTrail->GetFlags() & GFXPolygonTrail::kFlagEmitAtOnce))
    {
        // Stopped makes the next Update reset the ring; paused outlasts that reset, so nothing is
        // emitted until Start.
        iState |= kStatePaused | kStateStopped;
        iCount = 0;
    }
}

void GFXPolygonTrailInstance::FreeRing()
{
    aPoints.RemoveAll(true);
    iRingSize = iCount = iHead = 0;
}

void GFXPolygonTrailInstance::Pause()
{
    iState |= kStatePaused;
    // The mark also keeps Update from moving this point after Start, so the old piece stays where
    // it ended.
    if (iCount)
        aPoints[(iHead + iCount - 1u) % iRingSize].iBreak = 1;
}

void GFXPolygonTrailInstance::Stop()
{
    iState |= kStatePaused | kStateStopped;
    iCount = 0;
}

void GFXPolygonTrailInstance::Reset()
{
    fEmissionTimer = 0.0f;
    iCount = iHead = 0;
    UpdateBoundingBox(1.0f);
    iState &= ~kStateStopped;
}

Vector3 GFXPolygonTrailInstance::GetGlobalAnchor(const Vector3& anchor) const
{
    Vector3 global = anchor;
    if (pOwnerTransform)
        pOwnerTransform->LocalToGlobal(global, true, true, true, true);
    return global;
}

void GFXPolygonTrailInstance::RecordPoint()
{
    // Worked out before head or count moves. In a full ring of 4 with head 1 it is (1 + 4) % 4 =
    // 1, the oldest point, and the head then moves to 2.
    const uint16 slot = uint16((iHead + iCount) % iRingSize);
    // A full ring loses its oldest point.
    if (iCount == iRingSize)
        iHead = uint16((iHead + 1u) % iRingSize);
    else
        ++iCount;
    aPoints[slot] = {0, 0.0f, GetGlobalAnchor(vAnchor0), GetGlobalAnchor(vAnchor1)};
}

void GFXPolygonTrailInstance::AgePoints(float elapsed)
{
    // Copies, because expiry changes both members inside the loop. The oldest points come first,
    // so expired ones form a run at the front: with size 4, head 3 and count 3, losing slots 3 and
    // 0 leaves head 1 and count 1.
    const uint32 head = iHead, count = iCount;
    const float lifetime = pTrail->GetLifetime();
    for (uint32 j = 0; j < count; ++j)
    {
        const uint32 index = (head + j) % iRingSize;
        Point& point = aPoints[index];
        point.fAge += elapsed;
        if (point.fAge > lifetime)
        {
            --iCount;
            iHead = uint16((index + 1) % iRingSize);
        }
    }
}

bool GFXPolygonTrailInstance::Update(float elapsed)
{
    if (!pTrail)
    {
        FreeRing();
        return false;
    }
    const uint16 size = pTrail->GetPointCount();
    // A trail of 0 points ends here too, so the remainders below have a non-zero divisor. After a
    // failed allocation the next Update tries again.
    if (size != iRingSize || aPoints.GetCount() == 0)
    {
        FreeRing();
        if (size && aPoints.AddEmpty(size) != kNotFound)
        {
            std::fill(aPoints.begin(), aPoints.end(), Point{0, 0.0f, Vector3(), Vector3()});
            iRingSize = size;
        }
        Reset();
        return false;
    }
    if (iState & kStateStopped)
    {
        Reset();
        return false;
    }
    const bool emitting = !(iState & kStatePaused);
    if (emitting)
    {
        fEmissionTimer += elapsed;
        if (fEmissionTimer > pTrail->GetEmissionInterval())
        {
            // The remainder is dropped, so a frame records at most one point: an interval of 0.1
            // and a frame of 0.25 give one, not two.
            fEmissionTimer = 0.0f;
            RecordPoint();
        }
    }
    if (!iCount)
        return false;
    AgePoints(elapsed);
    if (!iCount)
        return false;
    // The front follows the owner between two recorded points.
    Point& newest = aPoints[(iHead + iCount - 1u) % iRingSize];
    if (emitting && !newest.iBreak)
    {
        newest.vEdge0 = GetGlobalAnchor(vAnchor0);
        newest.vEdge1 = GetGlobalAnchor(vAnchor1);
    }
    UpdateBoundingBox(elapsed);
    return true;
}

void GFXPolygonTrailInstance::UpdateBoundingBox(float factor)
{
    Vector3 low, high;
    const auto takeIn = [&](const Vector3& p)
    {
        low = Vector3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Vector3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    };
    if (!iCount)
    {
        low = high = GetGlobalAnchor(vAnchor0);
        takeIn(GetGlobalAnchor(vAnchor1));
    }
    else
    {
        low = high = aPoints[iHead].vEdge0;
        // The oldest point has seeded the box, so draws start at index 1. With two points the
        // spread is 0 and j is 1.
        const float spread = float(iCount) - 2.0f;
        for (uint32 sample = 0; sample < kBoxSamples; ++sample)
        {
            uint32 j = spread < 1e-6f && spread > -1e-6f ? 1 : 1 + uint32(int32(Math::RandomFloat() * spread));
            // Only live points count: a ring of one point has no second.
            j = j < iCount ? j : iCount - 1u;
            const Point& point = aPoints[(iHead + j) % iRingSize];
            takeIn(point.vEdge0);
            takeIn(point.vEdge1);
        }
    }
    SettleBox(vBoxMin, vBoxMax, low, high, factor);
}

bool GFXPolygonTrailInstance::Save(File& file) const { return SaveBlock(file, pTrail ? pTrail->GetName() : String(), vAnchor0, vAnchor1); }

bool GFXPolygonTrailInstance::SaveBlock(File& file, const String& trail, const Vector3& anchor0, const Vector3& anchor1)
{
    if (!file.BeginWriteSection())
        return false;
    file << kBlockVersion << trail << anchor0 << anchor1;
    file.EndWriteSection();
    return true;
}

bool GFXPolygonTrailInstance::Load(File& file)
{
    if (!file.BeginReadSection())
        return false;
    uint8 version = 0;
    String name;
    Vector3 anchors[2];
    file >> version >> name >> anchors[0] >> anchors[1];
    const bool whole = !file.HasReadPastEnd();
    file.EndReadSection();
    // A cut block keeps the present anchors, but its name is still looked up.
    if (whole)
    {
        vAnchor0 = anchors[0];
        vAnchor1 = anchors[1];
    }
    Resource* trail = ResourceSupport::GetNamedResource(CoreServices::GetResourceFactory(), GFXPolygonTrail::kResourceType, name);
    if (!trail)
        return false;
    SetTrail(static_cast<GFXPolygonTrail*>(trail));
    // SetTrail has taken its own reference by now; releasing earlier could destroy the trail.
    trail->Release();
    return true;
}

bool GFXPolygonTrailInstance::CollectReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool onlyFlagged) const
{
    return pTrail && ResourceSupport::SearchResource(*pTrail, GFXPolygonTrail::kResourceType, kind, refs, onlyFlagged);
}
}
