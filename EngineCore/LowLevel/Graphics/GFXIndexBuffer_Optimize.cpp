/*
 * Shrinks an index buffer to 2-byte indices when they all fit, and reorders its triangles so that
 * vertices are reused while still in a 16-entry cache. Narrowing runs first, so the reordering
 * reads and writes the smaller elements. Both steps gather the indices in work arrays before they
 * lock the buffer and write, so a reordering that gives up early leaves the triangle order as it
 * was.
 */
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"

namespace Quorin::EngineCore
{
namespace
{
// The vertex cache the triangle order is tuned for, and the dead-end stack's room.
constexpr uint32 kCacheSize = 16;
constexpr uint32 kDeadEndSize = 128;
// Vertex ranges past this are left in their order rather than given per-vertex tables.
constexpr uint32 kMaxReorderedVertices = 0x1000000;

template <typename T>
using Work = Array<T, kMemoryTagMeshes>;
}

bool GFXIndexBuffer::Optimize(bool reorder)
{
    bool result = true;
    if (GetIndexSize() == 4 && GetIndexCount())
    {
        // 65535 is the largest index 2 bytes can hold. A maximum of 65536 keeps 4 bytes and makes
        // the answer false, but the reordering is still tried.
        if (FindMaxIndex(GetIndexCount()) < 65536)
        {
            Work<uint32> indices;
            if (indices.AddEmpty(GetIndexCount(), false) == kNotFound)
                return false;
            for (uint32 i = 0; i < GetIndexCount(); ++i)
                indices[i] = ReadIndex(i);
            if (!SetElementSize(2) || !Lock(kLockWrite, 0, 0, 0))
                return false;
            for (uint32 i = 0; i < GetIndexCount(); ++i)
                WriteIndex(i, indices[i]);
            Unlock();
        }
        else
            result = false;
    }
    if (reorder && !ReorderTriangles())
        result = false;
    return result;
}

// Tipsify (Sander, Nehab and Barczak): fans around one vertex at a time, choosing the next fanning
// vertex among those just used that are still in the cache and have triangles left.
bool GFXIndexBuffer::ReorderTriangles()
{
    const uint32 triangleCount = GetIndexCount() / 3;
    if (!triangleCount)
        return true;
    const uint32 maxIndex = FindMaxIndex(triangleCount * 3);
    if (maxIndex >= kMaxReorderedVertices)
        return false;
    const uint32 vertexCount = maxIndex + 1;
    Work<uint8> live;
    Work<uint32> offsets, adjacency, stamps, order, deadEnd, candidates;
    Work<uint8> emitted;
    // Counts, prefix sums, stamps and emitted marks must all start at zero. Each triangle enters
    // `order` once, so `triangleCount` entries are enough.
    if (live.AddEmpty(vertexCount) == kNotFound || offsets.AddEmpty(vertexCount + 1) == kNotFound || stamps.AddEmpty(vertexCount) == kNotFound ||
        adjacency.AddEmpty(triangleCount * 3) == kNotFound || emitted.AddEmpty(triangleCount) == kNotFound || !order.Reserve(triangleCount) ||
        deadEnd.AddEmpty(kDeadEndSize) == kNotFound)
        return false;
    for (uint32 i = 0; i < triangleCount * 3; ++i)
    {
        const uint32 v = ReadIndex(i);
        // A byte counts the uses: a vertex used more often keeps the order as it is.
        if (live[v] == 255)
            return false;
        ++live[v];
    }
    // Prefix sums give each vertex its slice of `adjacency`. Triangles 0 1 2 and 2 1 3 give uses 1
    // 2 2 1 and offsets 0 1 3 5 6, so vertex 1 owns entries 1 and 2.
    for (uint32 v = 0; v < vertexCount; ++v)
        offsets[v + 1] = offsets[v] + live[v];
    {
        Work<uint32> fill;
        if (!fill.Copy(offsets))
            return false;
        for (uint32 i = 0; i < triangleCount * 3; ++i)
            adjacency[fill[ReadIndex(i)]++] = i / 3;
    }
    // With every stamp at 0, starting at 17 makes each vertex a miss on first use, since 17 - 0
    // exceeds 16.
    uint32 time = kCacheSize + 1;
    uint32 deadEndTop = 0;
    uint32 deadEndCount = 0;
    uint32 cursor = 0;
    int64 fanning = 0;
    while (fanning >= 0)
    {
        candidates.RemoveAll(false);
        for (uint32 a = offsets[uint32(fanning)]; a < offsets[uint32(fanning) + 1]; ++a)
        {
            const uint32 t = adjacency[a];
            if (emitted[t])
                continue;
            emitted[t] = 1;
            order.Add(t);
            for (uint32 c = 0; c < 3; ++c)
            {
                const uint32 v = ReadIndex(t * 3 + c);
                deadEnd[deadEndTop] = v;
                deadEndTop = (deadEndTop + 1) % kDeadEndSize;
                deadEndCount += deadEndCount < kDeadEndSize;
                --live[v];
                candidates.Add(v);
                // Only a miss renews the stamp, so the modelled cache is first in, first out.
                if (time - stamps[v] > kCacheSize)
                    stamps[v] = time++;
            }
        }
        fanning = -1;
        int64 best = -1;
        for (uint32 v : candidates)
        {
            if (!live[v])
                continue;
            // The oldest vertex that survives its own fan wins, counting two new vertices per
            // remaining triangle. Age 10 with 3 triangles left gives 16 and keeps priority 10;
            // with 4 it gives 18 and drops to 0, which still beats having no candidate.
            int64 priority = int64(time) - stamps[v];
            if (!(priority + 2 * int64(live[v]) <= kCacheSize))
                priority = 0;
            if (priority > best)
            {
                best = priority;
                fanning = v;
            }
        }
        while (fanning < 0 && deadEndCount)
        {
            deadEndTop = (deadEndTop + kDeadEndSize - 1) % kDeadEndSize;
            --deadEndCount;
            if (live[deadEnd[deadEndTop]])
                fanning = deadEnd[deadEndTop];
        }
        // The cursor need not go back, because `live` counts only fall.
        for (; fanning < 0 && cursor < vertexCount; ++cursor)
            if (live[cursor])
                fanning = cursor;
    }
    // The new order is gathered in full first; writing in place would overwrite triangles not yet
    // read.
    Work<uint32> indices;
    if (indices.AddEmpty(triangleCount * 3, false) == kNotFound)
        return false;
    for (uint32 i = 0; i < order.GetCount(); ++i)
        for (uint32 c = 0; c < 3; ++c)
            indices[i * 3 + c] = ReadIndex(order[i] * 3 + c);
    if (!Lock(kLockReadWrite, 0, 0, 0))
        return false;
    for (uint32 i = 0; i < triangleCount * 3; ++i)
        WriteIndex(i, indices[i]);
    Unlock();
    return true;
}
}
