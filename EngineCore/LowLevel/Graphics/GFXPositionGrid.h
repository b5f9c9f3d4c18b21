#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

#include <algorithm>
#include <cmath>

namespace Quorin::EngineCore
{
// Points sorted by the cell of a grid they fall in, the cells twice the tolerance wide, so that the
// points within the tolerance of a place on each axis are found among those of the 27 cells around
// it instead of by testing all pairs. Points that are not finite lie in no cell: nothing is within
// any tolerance of them.
class GFXPositionGrid
{
public:
    template <typename Position>
    bool Build(uint32 count, float tolerance, Position&& position)
    {
        dInverseCell = 1.0 / (2.0 * double(tolerance));
        aCells.RemoveAll(false);
        if (!aCells.Reserve(count))
            return false;
        for (uint32 i = 0; i < count; ++i)
        {
            Cell cell;
            if (CellOf(position(i), cell))
            {
                cell.iIndex = i;
                aCells.Add(cell);
            }
        }
        // Within a cell the points keep their order.
        std::sort(aCells.begin(), aCells.end(), [](const Cell& a, const Cell& b) { return Before(a, b) || (!Before(b, a) && a.iIndex < b.iIndex); });
        return true;
    }

    // Calls `visit(index)` for every point of the cells around `place`: a superset of the points within
    // the tolerance of it, each once.
    template <typename Visit>
    void ForEachNear(const Vector3& place, Visit&& visit) const
    {
        ForEachCellNear(place, [&visit](const Cell* first, const Cell* last) {
            for (; first != last; ++first)
                visit(first->iIndex);
        });
    }

    // How many points `ForEachNear` visits for `place`, found without visiting them.
    [[nodiscard]] uint64 CountNear(const Vector3& place) const
    {
        uint64 count = 0;
        ForEachCellNear(place, [&count](const Cell* first, const Cell* last) { count += uint64(last - first); });
        return count;
    }

private:
    // Far coordinates share the outermost cells: points there are only ever tested, never lost.
    static constexpr double kFarthestCell = double(int64(1) << 60);

    struct Cell
    {
        int64 iX, iY, iZ;
        uint32 iIndex;
    };
    static bool Before(const Cell& a, const Cell& b)
    {
        return a.iX != b.iX ? a.iX < b.iX : (a.iY != b.iY ? a.iY < b.iY : a.iZ < b.iZ);
    }
    bool CellOf(const Vector3& p, Cell& cell) const
    {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return false;
        cell = {Side(p.x), Side(p.y), Side(p.z), 0};
        return true;
    }
    // Calls `cells(first, last)` with the points of each of the 27 cells around `place`.
    template <typename Cells>
    void ForEachCellNear(const Vector3& place, Cells&& cells) const
    {
        Cell centre;
        if (!CellOf(place, centre))
            return;
        for (int64 dx = -1; dx <= 1; ++dx)
            for (int64 dy = -1; dy <= 1; ++dy)
                for (int64 dz = -1; dz <= 1; ++dz)
                {
                    const Cell key{centre.iX + dx, centre.iY + dy, centre.iZ + dz, 0};
                    const auto range = std::equal_range(aCells.begin(), aCells.end(), key, &Before);
                    cells(range.first, range.second);
                }
    }
    int64 Side(float value) const { return int64(std::clamp(std::floor(double(value) * dInverseCell), -kFarthestCell, kFarthestCell)); }

    double dInverseCell = 1.0;
    Array<Cell, kMemoryTagMeshes> aCells;
};
}
