/*
 * Sorts a mesh's triangles into a binary tree of boxes and writes the indices of the visible nodes
 * to an index buffer. Build gathers 16-bit vertex indices into a work list, which SplitNode
 * partitions in place; triangles that cross a splitting plane stay with the parent, the others
 * move down. Every node owns one unbroken range of the shared index array. Cull tests the boxes
 * from the root down, so a rejected node skips its whole subtree.
 */
#include "EngineCore/LowLevel/Graphics/GFXCullingTree.h"

#include "EngineCore/LowLevel/Foundation/Frustum.h"
#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cmath>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// Axis codes are those of ChooseSplitAxis: 1 is x, 2 is y, anything else reads z.
float Axis(const Vector3& v, uint8 axis) { return axis == 1 ? v.x : (axis == 2 ? v.y : v.z); }
float& Axis(Vector3& v, uint8 axis) { return axis == 1 ? v.x : (axis == 2 ? v.y : v.z); }

// The bounds are inclusive, so a vertex on a splitting plane is inside both halves and does not
// make its triangle a straddler.
bool Inside(const Box& box, const Vector3& p)
{
    return p.x >= box.oMin.x && p.x <= box.oMax.x && p.y >= box.oMin.y && p.y <= box.oMax.y && p.z >= box.oMin.z && p.z <= box.oMax.z;
}

const Vector3& PositionOf(const GFXVertexBuffer& vertices, uint16 index) { return *vertices.GetComponent<Vector3>(index, GFXVertexBuffer::kPosition); }
}

void GFXCullingTree::Clear()
{
    iLevelCount = 0;
    aNodes.RemoveAll(true);
    aIndices.RemoveAll(true);
}

uint8 GFXCullingTree::ChooseSplitAxis(const Box& box)
{
    const Vector3 e = box.oMax - box.oMin;
    // Ties go to the later axis: extents (4, 4, 1) give 2 and a cube gives 3.
    return e.x > e.y && e.x > e.z ? 1 : (e.y > e.z ? 2 : 3);
}

bool GFXCullingTree::Build(const GFXVertexBuffer* vertices, const GFXIndexBuffer* indices, uint32 maxDepth)
{
    // Clearing first means that a refused build leaves an empty tree, not the previous one.
    Clear();
    // The limit keeps each index within the 16 bits of the work list. Null `indices` means the
    // vertices are taken in order.
    if (!vertices || !vertices->GetVertexCount() || vertices->GetVertexCount() > 65535 || !vertices->HasComponent(GFXVertexBuffer::kPosition) ||
        (indices && !indices->GetIndexCount()))
        return false;
    const uint32 count = indices ? indices->GetIndexCount() : vertices->GetVertexCount();
    WorkList work;
    if (work.AddEmpty(count, false) == kNotFound)
        return false;
    for (uint32 i = 0; i < count; ++i)
    {
        const uint32 index = indices ? indices->ReadIndex(i) : i;
        // The subset's own indices were checked when it loaded; one built in memory may still be off.
        if (index >= vertices->GetVertexCount())
            return false;
        work[i] = uint16(index);
    }
    // Starting from a used vertex keeps the origin out, and vertices that no index names do not
    // widen the box.
    Node root{0.0f, 0, -1, -1, -1, 0, 0, Box(PositionOf(*vertices, work[0]), PositionOf(*vertices, work[0]))};
    for (uint32 i = 1; i < count; ++i)
        root.oBox.Merge(Box(PositionOf(*vertices, work[i]), PositionOf(*vertices, work[i])));
    if (root.oBox.IsZero() || aNodes.Add(root) == kNotFound)
        return false;
    iLevelCount = maxDepth;
    // Depth counts down, so the smallest depth that splits is the deepest; one above the maximum
    // means no split yet. With a maximum of 8 and a last split at 6 the level count becomes 3.
    iSmallestSplitDepth = maxDepth + 1;
    SplitNode(*vertices, 0, maxDepth, work, 0, count);
    aNodes.FreeExtra();
    iLevelCount = iSmallestSplitDepth > maxDepth ? 1 : maxDepth - iSmallestSplitDepth + 1;
    return true;
}

void GFXCullingTree::SplitNode(const GFXVertexBuffer& vertices, uint32 node, uint32 depth, WorkList& work, uint32 first, uint32 count)
{
    while (count)
    {
        // A leaf takes its whole range unsorted.
        if (depth == 0 || count < kMinSplitIndices)
        {
            aNodes[node].iFirstIndex = aIndices.GetCount();
            aNodes[node].iIndexCount = count;
            for (uint32 i = 0; i < count; ++i)
                aIndices.Add(work[first + i]);
            return;
        }
        iSmallestSplitDepth = depth < iSmallestSplitDepth ? depth : iSmallestSplitDepth;
        // A copy, and nodes are reached by index throughout, because adding a child may move the
        // node array.
        const Box box = aNodes[node].oBox;
        const uint8 axis = ChooseSplitAxis(box);
        double sum = 0.0;
        for (uint32 i = 0; i < count; ++i)
            sum += Axis(PositionOf(vertices, work[first + i]), axis);
        // The plane goes through the vertex coordinate nearest the mean: 0, 1, 2, 9 have mean 3
        // and split at 2. A vertex counts once for each index that uses it.
        const float mean = float(sum / count);
        float value = Axis(PositionOf(vertices, work[first]), axis);
        for (uint32 i = 1; i < count; ++i)
        {
            const float candidate = Axis(PositionOf(vertices, work[first + i]), axis);
            if (std::fabs(candidate - mean) < std::fabs(value - mean))
                value = candidate;
        }
        aNodes[node].iSplitAxis = axis;
        aNodes[node].fSplitValue = value;
        Box upper = box, lower = box;
        Axis(upper.oMin, axis) = value;
        Axis(lower.oMax, axis) = value;
        // The straddlers are appended before any child is made, which keeps this node's range
        // unbroken.
        aNodes[node].iFirstIndex = aIndices.GetCount();
        aNodes[node].iIndexCount = 0;
        // Upper triangles to the front of the range, lower ones after them; what straddles the plane stays here.
        WorkList lowerList;
        uint32 upperCount = 0;
        for (uint32 t = 0; t + 3 <= count; t += 3)
        {
            // Copied out before the writes below; upperCount never passes t, so those writes only
            // reach triangles already read.
            const uint16 tri[3] = {work[first + t], work[first + t + 1], work[first + t + 2]};
            auto all = [&](const Box& b) { return Inside(b, PositionOf(vertices, tri[0])) && Inside(b, PositionOf(vertices, tri[1])) && Inside(b, PositionOf(vertices, tri[2])); };
            // The upper half is tried first, so a triangle lying in the plane goes there.
            if (all(upper))
            {
                for (uint32 c = 0; c < 3; ++c)
                    work[first + upperCount + c] = tri[c];
                upperCount += 3;
            }
            else if (all(lower))
                for (uint32 c = 0; c < 3; ++c)
                    lowerList.Add(tri[c]);
            else
            {
                for (uint32 c = 0; c < 3; ++c)
                    aIndices.Add(tri[c]);
                aNodes[node].iIndexCount += 3;
            }
        }
        for (uint32 i = 0; i < lowerList.GetCount(); ++i)
            work[first + upperCount + i] = lowerList[i];
        if (upperCount)
        {
            const int32 child = int32(aNodes.GetCount());
            if (aNodes.Add(Node{0.0f, 0, -1, -1, int32(node), 0, 0, upper}) == kNotFound)
                return;
            aNodes[node].iUpperChild = child;
            // The call reorders only the front of the range, leaving the lower triangles behind it
            // intact for the next pass.
            SplitNode(vertices, uint32(child), depth - 1, work, first, upperCount);
        }
        if (!lowerList.GetCount())
            return;
        const int32 child = int32(aNodes.GetCount());
        if (aNodes.Add(Node{0.0f, 0, -1, -1, int32(node), 0, 0, lower}) == kNotFound)
            return;
        aNodes[node].iLowerChild = child;
        // The lower half continues in this loop instead of a second call, so the recursion is no
        // deeper than the depth limit.
        node = uint32(child);
        depth -= 1;
        first += upperCount;
        count = lowerList.GetCount();
    }
}

bool GFXCullingTree::Cull(GFXIndexBuffer* output, const Frustum& frustum, const Matrix44* transform) const
{
    // Locks the whole output; an empty buffer fails here and keeps its draw count.
    if (!output || !output->Lock(GFXBufferData::kLockWrite, 0, 0, 0))
        return false;
    Frustum local = frustum;
    if (transform)
        local.Transform(*transform, nullptr);
    uint32 written = 0;
    // An empty tree still succeeds, with a draw count of 0.
    if (aNodes.GetCount())
        CullNode(0, local, static_cast<uint8*>(output->GetLockedPointer()), output->GetIndexCount(), output->GetIndexSize(), written);
    output->Unlock();
    output->SetDrawCount(written);
    return true;
}

void GFXCullingTree::CullNode(uint32 node, const Frustum& frustum, uint8* output, uint32 capacity, uint32 indexSize, uint32& written) const
{
    for (int32 at = int32(node); at >= 0;)
    {
        const Node& n = aNodes[uint32(at)];
        // Child boxes are parts of this one, so nothing below can be visible either.
        if (!frustum.IsBoxVisible(n.oBox))
            return;
        // Written never exceeds the capacity, so the subtraction cannot wrap; indices that no
        // longer fit are dropped.
        const uint32 count = n.iIndexCount < capacity - written ? n.iIndexCount : capacity - written;
        // Two-byte output matches the stored indices and is copied as a block.
        if (indexSize == 2)
            std::memcpy(output + uint64(written) * 2, aIndices.GetData() + n.iFirstIndex, uint64(count) * 2);
        else
            for (uint32 i = 0; i < count; ++i)
            {
                // Widened to 32 bits first, so that a 4-byte output gets zeros in its upper half.
                const uint32 index = aIndices[n.iFirstIndex + i];
                std::memcpy(output + uint64(written + i) * indexSize, &index, indexSize);
            }
        written += count;
        if (n.iUpperChild >= 0)
            CullNode(uint32(n.iUpperChild), frustum, output, capacity, indexSize, written);
        at = n.iLowerChild;
    }
}
}
