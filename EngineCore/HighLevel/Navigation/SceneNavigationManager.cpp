/*
 * Holds a grid of navigation nodes, loads and saves it, derives its structure and answers path and
 * nearest-node queries. Positions come in through AddNode or Load; Rebuild sorts them and works
 * out links, borders, columns and clusters, in an order where later steps read what earlier ones
 * left. Nodes refer to each other by index, so moving or removing nodes makes links, columns and
 * clusters stale. FindPath is an A* search that keeps its costs, parents and marks inside the
 * nodes and shares one open list, so two searches on one mesh must not overlap.
 */
#include "EngineCore/HighLevel/Navigation/SceneNavigationManager.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Box.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Math.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace Quorin::EngineCore
{
namespace
{
// Stored form of -1: Save casts a missing cluster to uint32, which gives this value.
constexpr uint32 kNavNoLink = 0xFFFFFFFFu;
constexpr float kNavStraightCost = 10.0f;
constexpr float kNavDiagonalCost = 14.0f;
// In spacings: the height that must separate two nodes on one spot for them to count as two
// floors.
constexpr float kNavFloorGap = 1.6f;
constexpr float kNavSameSpot = 1e-6f;
// Slot of each (dx, dz) offset, both in -1..1, indexed [dx + 1][dz + 1]; -1 for the node itself.
constexpr int32 kNavSlotOfOffset[3][3] = {{6, 3, 7}, {0, -1, 1}, {4, 2, 5}};

// -1, 0 or +1 when `d` is that many spacings within the tolerance, else 2.
int32 GridStep(float d, float spacing, float tolerance)
{
    // With spacing 1 and tolerance 0.25, 0.9 gives 1, -1.2 gives -1, and 0.5 gives 2 since it fits
    // no step.
    if (std::fabs(d) <= tolerance)
        return 0;
    if (std::fabs(d - spacing) <= tolerance)
        return 1;
    if (std::fabs(d + spacing) <= tolerance)
        return -1;
    return 2;
}

bool NodeBefore(const SceneNavigationManager::Node& a, const SceneNavigationManager::Node& b, float tolerance)
{
    // Nearly equal x values count as one column, so that small offsets do not break up the z
    // order. This is not transitive: with tolerance 0.25, 0 ties with 0.2 and 0.2 with 0.4, yet 0
    // comes before 0.4.
    if (std::fabs(a.oPosition.x - b.oPosition.x) > tolerance)
        return a.oPosition.x < b.oPosition.x;
    if (std::fabs(a.oPosition.z - b.oPosition.z) > tolerance)
        return a.oPosition.z < b.oPosition.z;
    // Higher floors come first, which RemoveDuplicates relies on.
    return a.oPosition.y > b.oPosition.y;
}

float SquaredDistance(const Vector3& a, const Vector3& b) { return (a - b).GetSquaredLength(); }
}

void SceneNavigationManager::Clear()
{
    aNodes.RemoveAll();
    aColumns.RemoveAll();
    aClusters.RemoveAll();
    aOpenList.RemoveAll();
    // FindPath adds 2 to both before it searches, so the next search runs with 4 and 5. The
    // spacing and the other settings are left as they are.
    iOpenMark = 2;
    iClosedMark = 3;
}

void SceneNavigationManager::SetNodeFlag(int32 index, uint16 flag, bool set)
{
    if (!IsValidNode(index))
        return;
    Node& node = aNodes[uint32(index)];
    node.iFlags = set ? uint16(node.iFlags | flag) : uint16(node.iFlags & ~flag);
}

bool SceneNavigationManager::AddNode(const Vector3& position)
{
    // Meshes are built a node at a time: doubling keeps that linear.
    if (aNodes.GetCount() == aNodes.GetCapacity() && !aNodes.Reserve(uint64(aNodes.GetCount()) * 2 + 4))
        return false;
    const uint32 index = aNodes.AddEmpty();
    if (index == kNotFound)
        return false;
    aNodes[index].oPosition = position;
    return true;
}

// Stored form ------------------------------------------------------------------------------------

bool SceneNavigationManager::Load(File& file)
{
    Clear();
    uint8 version = 0;
    uint32 nodeCount = 0;
    file >> version;
    if (version >= kVersionSpacing)
        file >> fSpacing;
    file >> nodeCount;
    // Every node takes at least its flags, position and four links: a count the data cannot hold is
    // refused before anything is allocated for it.
    const uint64 remaining = file.GetDataSize() > file.GetCursor() ? file.GetDataSize() - file.GetCursor() : 0;
    // At least 30 bytes per node: a count of 1000 needs 30000 bytes left. The product is taken in
    // 64 bits so that a huge count cannot wrap to a small one.
    bool ok = !file.HasReadPastEnd() && uint64(nodeCount) * (2 + 12 + 16) <= remaining && aNodes.Reserve(nodeCount);
    for (uint32 i = 0; ok && i < nodeCount; ++i)
    {
        Node& node = aNodes[aNodes.AddEmpty()];
        uint32 link = 0;
        file >> node.iFlags >> node.oPosition;
        node.iFlags &= uint16(~(kNodeFlagInUse | kNodeFlagDisabled));
        const uint32 linkCount = version >= kVersionDiagonals ? kNeighbourCount : 4;
        for (uint32 k = 0; k < linkCount; ++k)
        {
            file >> link;
            // Links past the node count lead nowhere.
            node.aNeighbours[k] = link < nodeCount ? int32(link) : -1;
        }
        if (version >= kVersionClusters)
        {
            file >> link;
            // The cluster count comes later in the data, so this index is checked by
            // CheckLoadedIndices.
            node.iCluster = link == kNavNoLink ? -1 : int32(link);
        }
        ok = !file.HasReadPastEnd();
    }
    if (ok && version >= kVersionColumns)
    {
        uint32 columnCount = 0;
        file >> columnCount;
        ok = !file.HasReadPastEnd() && columnCount <= nodeCount && aColumns.Reserve(columnCount);
        for (uint32 i = 0; ok && i < columnCount; ++i)
        {
            NodeLookupInfo& column = aColumns[aColumns.AddEmpty()];
            file >> column.fX >> column.iFirstNode >> column.iNodeCount;
            ok = !file.HasReadPastEnd();
        }
    }
    if (ok && version >= kVersionClusters)
    {
        uint32 clusterCount = 0;
        file >> clusterCount;
        ok = !file.HasReadPastEnd() && clusterCount <= nodeCount && aClusters.Reserve(clusterCount);
        for (uint32 i = 0; ok && i < clusterCount; ++i)
        {
            NodeClusterInfo& cluster = aClusters[aClusters.AddEmpty()];
            uint32 count = 0;
            file >> count;
            ok = !file.HasReadPastEnd() && count <= nodeCount && cluster.aNodes.Reserve(count);
            for (uint32 n = 0; ok && n < count; ++n)
            {
                uint32 node = 0;
                file >> node;
                cluster.aNodes.Add(node);
            }
            ok = ok && !file.HasReadPastEnd();
        }
    }
    if (ok && version >= kVersionSettingA)
        file >> fSettingA >> iMinimumClusterSize;
    if (ok && version >= kVersionSettingB)
        file >> iSettingB;
    ok = ok && !file.HasReadPastEnd() && CheckLoadedIndices();
    if (!ok)
    {
        Log::WarningF(LogCategory::kDebug, "Navigation mesh (version %u) is cut short or damaged : mesh left empty", version);
        Clear();
        return false;
    }
    // Data without clusters is built anew from the node positions, which also replaces stored
    // links and columns.
    if (version < kVersionClusters)
        Rebuild();
    return true;
}

bool SceneNavigationManager::CheckLoadedIndices()
{
    const uint32 nodeCount = aNodes.GetCount();
    // Written as a subtraction because first + count could wrap: with 20 nodes, first 10 and count
    // 0xFFFFFFFF add up to 9, but the count is above 20 - 10 and is refused. The first test keeps
    // the subtraction from going below zero.
    for (const NodeLookupInfo& column : aColumns)
        if (column.iFirstNode > nodeCount || column.iNodeCount > nodeCount - column.iFirstNode)
            return false;
    for (const Node& node : aNodes)
        if (node.iCluster >= 0 && uint32(node.iCluster) >= aClusters.GetCount())
            return false;
    for (const NodeClusterInfo& cluster : aClusters)
        for (uint32 node : cluster.aNodes)
            if (node >= nodeCount)
                return false;
    return true;
}

bool SceneNavigationManager::Save(File& file) const
{
    file << kVersion << fSpacing << aNodes.GetCount();
    for (const Node& node : aNodes)
    {
        file << uint16(node.iFlags & ~(kNodeFlagInUse | kNodeFlagDisabled)) << node.oPosition;
        for (int32 link : node.aNeighbours)
            file << uint32(link);
        file << uint32(node.iCluster);
    }
    file << aColumns.GetCount();
    for (const NodeLookupInfo& column : aColumns)
        file << column.fX << column.iFirstNode << column.iNodeCount;
    file << aClusters.GetCount();
    for (const NodeClusterInfo& cluster : aClusters)
    {
        file << cluster.aNodes.GetCount();
        for (uint32 node : cluster.aNodes)
            file << node;
    }
    file << fSettingA << iMinimumClusterSize << iSettingB;
    return !file.HasReadPastEnd();
}

// Build pipeline ---------------------------------------------------------------------------------

void SceneNavigationManager::Rebuild()
{
    SortNodes();
    RemoveDuplicates();
    LinkNeighbours();
    MarkBorders();
    BuildColumns();
    BuildClusters();
    // Dropping nodes shifts the indices after them, so links, columns and clusters are worked out
    // again. The sort is not repeated, because the remaining nodes keep their order.
    if (RemoveSmallClusters())
    {
        RemoveDuplicates();
        LinkNeighbours();
        MarkBorders();
        BuildColumns();
        BuildClusters();
    }
    Validate();
    Log::MessageF(LogCategory::kDebug, "Navigation mesh updated : %d nodes (%dKo+%dKo)", int32(aNodes.GetCount()), int32((aNodes.GetCount() * 72) >> 10),
                  int32((aColumns.GetCount() * 12) >> 10));
}

void SceneNavigationManager::SortNodes()
{
    Kernel::GetInstance()->GetHost().NotifyLongOperation();
    // A stable bottom-up merge: the tolerant order is not strict enough for an unguarded sort.
    const uint32 count = aNodes.GetCount();
    Array<Node, kMemoryTagNavigation> scratch;
    if (count < 2 || scratch.AddEmpty(count, false) == kNotFound)
        return;
    const float tolerance = fSpacing * 0.25f;
    Node* from = aNodes.GetData();
    Node* to = scratch.GetData();
    // Each pass merges sorted runs of width nodes into runs twice as long and swaps the two
    // buffers. Five nodes take passes of width 1, 2 and 4, so the result ends in scratch and is
    // copied back below.
    for (uint32 width = 1; width < count; width *= 2)
    {
        for (uint32 low = 0; low < count; low += 2 * width)
        {
            const uint32 middle = low + width < count ? low + width : count;
            const uint32 high = middle + width < count ? middle + width : count;
            uint32 a = low, b = middle, out = low;
            while (a < middle && b < high)
                to[out++] = NodeBefore(from[b], from[a], tolerance) ? from[b++] : from[a++];
            while (a < middle)
                to[out++] = from[a++];
            while (b < high)
                to[out++] = from[b++];
        }
        Node* swap = from;
        from = to;
        to = swap;
    }
    if (from != aNodes.GetData())
        std::memcpy(static_cast<void*>(aNodes.GetData()), from, sizeof(Node) * count);
}

void SceneNavigationManager::RemoveDuplicates()
{
    Kernel::GetInstance()->GetHost().NotifyLongOperation();
    const float tolerance = fSpacing * 0.25f;
    for (uint32 i = 0; i < aNodes.GetCount(); ++i)
    {
        Node& node = aNodes[i];
        // Links and cluster numbers are indices that removals make wrong, so they start from
        // nothing; the flags go too, with claims and disabled nodes among them.
        node.iFlags = 0;
        node.iCluster = -1;
        std::fill(std::begin(node.aNeighbours), std::end(node.aNeighbours), -1);
        uint32 k = i + 1;
        while (k < aNodes.GetCount())
        {
            const Node& other = aNodes[k];
            if (std::fabs(other.oPosition.x - node.oPosition.x) > tolerance || std::fabs(other.oPosition.z - node.oPosition.z) > tolerance)
                break;
            // The node at i is the highest one left to check on its spot. With spacing 1 and
            // heights 3, 2.5 and 1, the 2.5 is removed, since 3 is below 2.5 + 1.6, and the 1
            // stays as a floor of its own. After a removal k already points at the following node.
            if (aNodes[i].oPosition.y >= other.oPosition.y + kNavFloorGap * fSpacing)
                ++k;
            else
                aNodes.RemoveAt(k);
        }
    }
}

void SceneNavigationManager::LinkNode(uint32 index)
{
    const float tolerance = fSpacing * 0.25f;
    Node& node = aNodes[index];
    node.iFlags &= uint16(~kNodeFlagBorder);
    uint32 links = 0;
    for (int32 direction = 1; direction >= -1 && links < kNeighbourCount; direction -= 2)
    {
        for (int64 c = int64(index) + direction; c >= 0 && c < int64(aNodes.GetCount()) && links < kNeighbourCount; c += direction)
        {
            const Node& candidate = aNodes[uint32(c)];
            // A height difference of a full spacing or more is too steep to link; such a node does
            // not end the scan, because others beyond it may fit.
            if (std::fabs(node.oPosition.y - candidate.oPosition.y) >= fSpacing)
                continue;
            const int32 dx = GridStep(candidate.oPosition.x - node.oPosition.x, fSpacing, tolerance);
            const int32 dz = GridStep(candidate.oPosition.z - node.oPosition.z, fSpacing, tolerance);
            if (dx == 2)
            {
                if (dz != 0)
                    break;
                continue;
            }
            if (dz == 2)
                continue;
            // Slots 0 to 3 are -z, +z, +x and -x, and 4 to 7 the diagonals; FindPath and
            // UpdateBorder depend on this split. A step of +1 in x and 0 in z reads entry [2][1],
            // slot 2. The first candidate found for a slot keeps it.
            const int32 slot = kNavSlotOfOffset[dx + 1][dz + 1];
            if (slot < 0 || node.aNeighbours[slot] >= 0)
                continue;
            node.aNeighbours[slot] = int32(c);
            ++links;
        }
    }
}

void SceneNavigationManager::LinkNeighbours()
{
    Kernel::GetInstance()->GetHost().NotifyLongOperation();
    for (uint32 i = 0; i < aNodes.GetCount(); ++i)
        LinkNode(i);
}

void SceneNavigationManager::UpdateBorder(Node& node) const
{
    // The four straight links decide: a node that lacks nothing but a diagonal is no border.
    const bool border = node.aNeighbours[0] < 0 || node.aNeighbours[1] < 0 || node.aNeighbours[2] < 0 || node.aNeighbours[3] < 0;
    node.iFlags = border ? uint16(node.iFlags | kNodeFlagBorder) : uint16(node.iFlags & ~kNodeFlagBorder);
}

void SceneNavigationManager::MarkBorders()
{
    Kernel::GetInstance()->GetHost().NotifyLongOperation();
    for (Node& node : aNodes)
        UpdateBorder(node);
}

void SceneNavigationManager::BuildColumns()
{
    const float tolerance = fSpacing * 0.25f;
    aColumns.RemoveAll();
    for (uint32 i = 0; i < aNodes.GetCount(); ++i)
    {
        const float x = aNodes[i].oPosition.x;
        // A column is a run of consecutive nodes, which needs the sorted order, and takes the x of
        // its first node. With tolerance 0.25, x values 0, 0.1 and 1 give a column at 0 with two
        // nodes and one at 1 with one.
        if (aColumns.GetCount() == 0 || x > aColumns.GetLast().fX + tolerance)
        {
            const uint32 column = aColumns.AddEmpty();
            if (column == kNotFound)
                return;
            aColumns[column] = {x, i, 0};
        }
        ++aColumns.GetLast().iNodeCount;
    }
}

void SceneNavigationManager::BuildClusters()
{
    aClusters.RemoveAll();
    for (Node& node : aNodes)
        node.iCluster = -1;
    // Depth-first in slot order, as a recursive fill would go, on a stack of (node, next slot) so that
    // a large mesh does not exhaust the call stack.
    struct Frame
    {
        uint32 iNode;
        uint32 iSlot;
    };
    Array<Frame, kMemoryTagNavigation> stack;
    // One cluster's nodes gather here first, so that each list is allocated once at its size.
    Array<uint32, kMemoryTagNavigation> members;
    // A node is numbered before it is pushed, so it enters the stack at most once and the node
    // count is room enough for both arrays.
    if (!stack.Reserve(aNodes.GetCount()) || !members.Reserve(aNodes.GetCount()))
        return;
    for (uint32 start = 0; start < aNodes.GetCount(); ++start)
    {
        if (aNodes[start].iCluster >= 0)
            continue;
        const int32 cluster = int32(aClusters.GetCount());
        members.RemoveAll(false);
        aNodes[start].iCluster = cluster;
        members.Add(start);
        stack.Add({start, 0});
        while (stack.GetCount())
        {
            Frame& frame = stack.GetLast();
            if (frame.iSlot == kNeighbourCount)
            {
                stack.RemoveLast();
                continue;
            }
            // The slot moves on before the push, so that this node resumes at its next link when
            // it comes back to the top of the stack.
            const int32 next = aNodes[frame.iNode].aNeighbours[frame.iSlot++];
            if (!IsValidNode(next) || aNodes[uint32(next)].iCluster >= 0)
                continue;
            aNodes[uint32(next)].iCluster = cluster;
            members.Add(uint32(next));
            stack.Add({uint32(next), 0});
        }
        const uint32 index = aClusters.AddEmpty();
        if (index == kNotFound || !aClusters[index].aNodes.Copy(members))
            return;
    }
}

bool SceneNavigationManager::RemoveSmallClusters()
{
    bool removed = false;
    for (Node& node : aNodes)
    {
        node.iRemoveMark = node.iCluster >= 0 && aClusters[uint32(node.iCluster)].aNodes.GetCount() < iMinimumClusterSize;
        removed = removed || node.iRemoveMark;
    }
    if (!removed)
        return false;
    uint32 kept = 0;
    // Survivors move down in place; kept never passes i, so no unread node is overwritten, and the
    // marks move with the nodes.
    for (uint32 i = 0; i < aNodes.GetCount(); ++i)
        if (!aNodes[i].iRemoveMark)
            aNodes[kept++] = aNodes[i];
    aNodes.RemoveAt(kept, aNodes.GetCount() - kept);
    return true;
}

void SceneNavigationManager::Validate()
{
    Kernel::GetInstance()->GetHost().NotifyLongOperation();
    for (Node& node : aNodes)
    {
        bool missing = false;
        for (int32& link : node.aNeighbours)
        {
            if (link >= 0 && uint32(link) >= aNodes.GetCount())
                link = -1;
            missing = missing || link < 0;
        }
        if (missing)
            UpdateBorder(node);
    }
}

// Path search ------------------------------------------------------------------------------------

void SceneNavigationManager::HeapRise(uint32 position)
{
    // aOpenList is a binary heap of node indices with the lowest fF on top; the parent of position
    // 4 is 1. The node is held aside while parents move down, then written once. iHeapIndex must
    // follow each move, as FindPath uses it to find an open node in the heap.
    uint32* heap = aOpenList.GetData();
    const uint32 node = heap[position];
    while (position > 0)
    {
        const uint32 parent = (position - 1) / 2;
        if (!(aNodes[node].fF < aNodes[heap[parent]].fF))
            break;
        heap[position] = heap[parent];
        aNodes[heap[position]].iHeapIndex = position;
        position = parent;
    }
    heap[position] = node;
    aNodes[node].iHeapIndex = position;
}

void SceneNavigationManager::HeapSink(uint32 position)
{
    uint32* heap = aOpenList.GetData();
    const uint32 count = aOpenList.GetCount();
    const uint32 node = heap[position];
    for (;;)
    {
        uint32 child = position * 2 + 1;
        if (child >= count)
            break;
        if (child + 1 < count && aNodes[heap[child + 1]].fF < aNodes[heap[child]].fF)
            ++child;
        if (!(aNodes[heap[child]].fF < aNodes[node].fF))
            break;
        heap[position] = heap[child];
        aNodes[heap[position]].iHeapIndex = position;
        position = child;
    }
    heap[position] = node;
    aNodes[node].iHeapIndex = position;
}

void SceneNavigationManager::HeapPush(uint32 node)
{
    const uint32 position = aOpenList.Add(node);
    if (position != kNotFound)
        HeapRise(position);
}

uint32 SceneNavigationManager::HeapPop()
{
    const uint32 top = aOpenList[0];
    aOpenList[0] = aOpenList.GetLast();
    aOpenList.RemoveLast();
    if (aOpenList.GetCount())
        HeapSink(0);
    return top;
}

bool SceneNavigationManager::FindPath(uint32 from, uint32 to, Path& path)
{
    // Must come first: the loop below ends once the goal is marked open, and the start is marked
    // so at once. The path is left untouched.
    if (from == to)
        return true;
    if (from >= aNodes.GetCount() || to >= aNodes.GetCount())
        return false;
    // New marks for each search make the old ones stale without a pass over the nodes. Starting
    // from 2 and 3, the 126th search would reach 254 and 255; the marks in the nodes are then
    // wiped and the pair starts again at 2 and 3.
    iOpenMark = uint8(iOpenMark + 2);
    iClosedMark = uint8(iClosedMark + 2);
    if (iClosedMark == 255)
    {
        for (Node& node : aNodes)
            node.iSearchMark = 0;
        iOpenMark = 2;
        iClosedMark = 3;
    }
    const float goalX = aNodes[to].oPosition.x;
    const float goalZ = aNodes[to].oPosition.z;
    Node& start = aNodes[from];
    start.fF = start.fG = start.fH = 0.0f;
    start.iParent = -1;
    start.iSearchMark = iOpenMark;
    aOpenList.RemoveAll(false);
    HeapPush(from);
    // The search stops when the goal is first opened, not when it is taken from the heap, so no
    // cheaper way to it is looked for after that.
    while (aNodes[to].iSearchMark != iOpenMark)
    {
        if (aOpenList.GetCount() == 0)
            return false;
        const uint32 taken = HeapPop();
        Node& node = aNodes[taken];
        node.iSearchMark = iClosedMark;
        for (uint32 k = 0; k < kNeighbourCount; ++k)
        {
            const int32 link = node.aNeighbours[k];
            if (!IsValidNode(link))
                continue;
            Node& next = aNodes[uint32(link)];
            // A claimed node blocks the way unless it is the goal: a walker may head for a taken
            // target and wait in front of it.
            if (next.iSearchMark == iClosedMark || (next.iFlags & kNodeFlagDisabled) || ((next.iFlags & kNodeFlagInUse) && uint32(link) != to))
                continue;
            const float g = node.fG + (k < 4 ? kNavStraightCost : kNavDiagonalCost);
            if (next.iSearchMark == iOpenMark)
            {
                // A cheaper way to an open node lowers its fF, so it can move up in the heap but
                // not down.
                if (g < next.fG)
                {
                    next.iParent = int32(taken);
                    next.fG = g;
                    next.fF = g + next.fH;
                    HeapRise(next.iHeapIndex);
                }
                continue;
            }
            next.fG = g;
            next.fH = (std::fabs(next.oPosition.x - goalX) + std::fabs(next.oPosition.z - goalZ)) * kNavStraightCost;
            next.fF = g + next.fH;
            next.iParent = int32(taken);
            next.iSearchMark = iOpenMark;
            HeapPush(uint32(link));
        }
    }
    // Parents lead from the goal back to the start, so the path is stored far end first with the
    // start last; NAVController depends on that order. Entries are appended, so the path must come
    // in empty.
    for (int32 node = int32(to); node >= 0; node = aNodes[uint32(node)].iParent)
        if (path.Add(uint32(node)) == kNotFound)
            return false;
    return true;
}

// Queries ----------------------------------------------------------------------------------------

uint32 SceneNavigationManager::FindNearestInColumn(const NodeLookupInfo& column, const Vector3& point) const
{
    uint32 low = column.iFirstNode;
    // The column must hold a node, or high would wrap below zero; GetNearestNode checks this.
    uint32 high = column.iFirstNode + column.iNodeCount - 1;
    uint32 found;
    if (point.z <= aNodes[low].oPosition.z)
        found = low;
    else if (point.z >= aNodes[high].oPosition.z)
        found = high;
    else
    {
        // Keeps low before the point and high at or after it. With z values 0, 1, 2 and 3 and a
        // point at 2.2, low goes to 1 and then 2, high stays at 3, and the node at 2 is the
        // nearer.
        while (high - low > 1)
        {
            const uint32 middle = (low + high) / 2;
            if (point.z <= aNodes[middle].oPosition.z)
                high = middle;
            else
                low = middle;
        }
        found = point.z - aNodes[low].oPosition.z <= aNodes[high].oPosition.z - point.z ? low : high;
    }
    // Floors stacked on one spot: the one nearest in height.
    uint32 best = found;
    for (uint32 i = found + 1; i < aNodes.GetCount(); ++i)
    {
        const Vector3& p = aNodes[i].oPosition;
        if (std::fabs(p.x - aNodes[found].oPosition.x) > kNavSameSpot || std::fabs(p.z - aNodes[found].oPosition.z) > kNavSameSpot)
            break;
        if (std::fabs(p.y - point.y) < std::fabs(aNodes[best].oPosition.y - point.y))
            best = i;
    }
    return best;
}

int32 SceneNavigationManager::FindNearestEnabled(const Vector3& point, const uint32* indices, uint32 count) const
{
    int32 best = -1;
    float bestDistance = 0.0f;
    for (uint32 i = 0; i < count; ++i)
    {
        const uint32 index = indices ? indices[i] : i;
        if (index >= aNodes.GetCount() || (aNodes[index].iFlags & kNodeFlagDisabled))
            continue;
        const float distance = SquaredDistance(aNodes[index].oPosition, point);
        if (best < 0 || distance < bestDistance)
        {
            best = int32(index);
            bestDistance = distance;
        }
    }
    return best;
}

int32 SceneNavigationManager::GetNearestNode(const Vector3& point) const
{
    const uint32 columnCount = aColumns.GetCount();
    if (columnCount == 0)
        return -1;
    uint32 column = 0;
    if (point.x > aColumns[0].fX)
    {
        column = columnCount - 1;
        for (uint32 i = 1; i < columnCount; ++i)
            if (point.x <= aColumns[i].fX)
            {
                // With columns at 0, 1 and 2 and x = 1.3, the loop stops at the column at 2 and
                // picks the one at 1, which is nearer. A point halfway goes to the column with the
                // higher x.
                column = point.x - aColumns[i - 1].fX < aColumns[i].fX - point.x ? i - 1 : i;
                break;
            }
    }
    if (aColumns[column].iNodeCount == 0)
        return FindNearestEnabled(point, nullptr, aNodes.GetCount());
    const uint32 found = FindNearestInColumn(aColumns[column], point);
    // The column search does not look at flags; a disabled result falls back to a scan of the
    // whole mesh.
    if (!(aNodes[found].iFlags & kNodeFlagDisabled))
        return int32(found);
    return FindNearestEnabled(point, nullptr, aNodes.GetCount());
}

int32 SceneNavigationManager::GetNearestNodeInGroup(const Vector3& point, int32 cluster) const
{
    if (cluster == -1)
        return GetNearestNode(point);
    if (cluster < 0 || uint32(cluster) >= aClusters.GetCount())
        return -1;
    const Array<uint32, kMemoryTagNavigation>& list = aClusters[uint32(cluster)].aNodes;
    return FindNearestEnabled(point, list.GetData(), list.GetCount());
}

int32 SceneNavigationManager::GetRandomNode(int32 cluster) const
{
    const float r = Math::RandomFloat();
    // The fraction is cut off: with 5 nodes and r = 0.6, 2.4 gives node 2. The product is taken in
    // double because a float cannot hold large counts exactly.
    if (cluster == -1)
        return aNodes.GetCount() ? int32(uint32(r * (double(aNodes.GetCount()) - 1.0))) : -1;
    if (cluster < 0 || uint32(cluster) >= aClusters.GetCount())
        return -1;
    const Array<uint32, kMemoryTagNavigation>& list = aClusters[uint32(cluster)].aNodes;
    return list.GetCount() ? int32(list[uint32(r * (double(list.GetCount()) - 1.0))]) : -1;
}

void SceneNavigationManager::EnableNodesInBox(const Box& box, bool enable)
{
    for (uint32 i = 0; i < aNodes.GetCount(); ++i)
    {
        const Vector3& p = aNodes[i].oPosition;
        // Positions on the bounds count as inside. Later searches go round a disabled node, but a
        // path found before keeps it.
        if (p.x >= box.oMin.x && p.x <= box.oMax.x && p.y >= box.oMin.y && p.y <= box.oMax.y && p.z >= box.oMin.z && p.z <= box.oMax.z)
            SetNodeFlag(int32(i), kNodeFlagDisabled, !enable);
    }
}
}
