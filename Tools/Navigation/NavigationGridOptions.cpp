#include "Tools/Navigation/NavigationGridOptions.h"

#include "Tools/Common/ToolArguments.h"
#include "Tools/Terrain/TerrainHeightImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Quorin::Tools
{
namespace
{
constexpr uint32 kLargestSide = 4096;
// Settings A and the minimum cluster size are stored from version 7, setting B from 8.
constexpr uint8 kSettingsVersion = 7, kSettingBVersion = 8;
// A node at least this many spacings above another of its cell is another floor; nearer, the build
// drops it as a duplicate.
constexpr float kFloorSpacings = 1.6f;
// How far from 0, in spacings, nodes may stand: a float there still resolves a thirty-second of a spacing.
constexpr float kFarthestSpacings = 262144.0f;

bool ParseCell(const std::string& text, uint32& x, uint32& z)
{
    std::string left, right;
    return (ToolArguments::Split(text, ',', left, right) || ToolArguments::Refuse("a cell is X,Z")) &&
           ToolArguments::ParseNumber(left, x, 0u, kLargestSide - 1) && ToolArguments::ParseNumber(right, z, 0u, kLargestSide - 1);
}
}

const char* NavigationGridOptions::Usage()
{
    return "usage: qelnav grid <out> [option]... [@file]...\n"
           "  --version N          section version, 0 to 8 (default 8)\n"
           "  --size W:D           nodes along x and z, 1 to 4096 each\n"
           "  --spacing S          units between nodes (0.000001 to 1000000, only 1 before version 3; default 1)\n"
           "  --origin X,Y,Z       the first node's place; Y is added to every height (nodes stand at most\n"
           "                       262144 spacings from 0, where floats still tell them apart)\n"
           "  --blocked X,Z[:X,Z]  a cell, or the cells from one corner to the other, without a node (repeatable;\n"
           "                       inside the grid)\n"
           "  --blocked-mask IMAGE laid over the grid: a cell whose pixel's red is below 128 has no node\n"
           "  --height-map IMAGE   heights from the image's red channel, black 0 and white --height, laid over\n"
           "                       the grid or over --height-area (as qelterrain lays its height map)\n"
           "  --height H           the height of white (default 1)\n"
           "  --height-area X0,Z0,X1,Z1  the world rectangle the height map covers\n"
           "  --floor HEIGHT[:X,Z:X,Z]  a further floor HEIGHT above the grid (at least 1.6 spacings), over\n"
           "                       the whole grid or the cells from one corner to the other (repeatable; at\n"
           "                       least 1.6 spacings from another floor over the same cells); the grid and\n"
           "                       its floors hold at most 16777216 nodes\n"
           "  --setting-a F        setting A (version 7 and later; default 0.25)\n"
           "  --minimum-cluster N  clusters of fewer nodes are removed as the mesh is built (version 7 and\n"
           "                       later; default 5)\n"
           "  --setting-b N        setting B (version 8; default 0)\n"
           "An argument @file reads further options from the file, one per line; '#' starts a comment.\n";
}

bool NavigationGridOptions::Apply(const std::string& option, const std::string& value)
{
    std::string left, right;
    if (option == "--version")
        return ToolArguments::ParseNumber(value, iVersion, uint8(0), NavigationGrid::Mesh::kVersion);
    if (option == "--size")
        return (ToolArguments::Split(value, ':', left, right) || ToolArguments::Refuse("takes W:D")) &&
               ToolArguments::ParseNumber(left, iWidth, 1u, kLargestSide) && ToolArguments::ParseNumber(right, iDepth, 1u, kLargestSide);
    if (option == "--spacing")
        return ToolArguments::ParseNumber(value, fSpacing, 1e-6f, 1e6f) && (sSpacing = value, bSpacing = true);
    if (option == "--origin")
    {
        float xyz[3] = {};
        return ToolArguments::ParseExactNumbers(value, ',', xyz, 3) && (oOrigin = EngineCore::Vector3(xyz[0], xyz[1], xyz[2]), sOrigin = value, true);
    }
    if (option == "--blocked")
    {
        Rectangle cells;
        if (!ToolArguments::Split(value, ':', left, right))
            left = right = value;
        if (!ParseCell(left, cells.iX0, cells.iZ0) || !ParseCell(right, cells.iX1, cells.iZ1))
            return false;
        return aBlocked.push_back(cells), true;
    }
    if (option == "--blocked-mask")
        return sMask = value, true;
    if (option == "--height-map")
        return sHeightMap = value, true;
    if (option == "--height")
        return ToolArguments::ParseNumber(value, fHeight) && (sHeight = value, true);
    if (option == "--height-area")
        return ToolArguments::ParseExactNumbers(value, ',', aHeightArea, 4) &&
               ((aHeightArea[2] > aHeightArea[0] && aHeightArea[3] > aHeightArea[1]) ||
                ToolArguments::Refuse("the area runs from its least x and z to its most")) &&
               (sHeightArea = value, bHeightArea = true);
    if (option == "--floor")
    {
        Floor floor;
        std::string height = value, cells, first, second;
        if (ToolArguments::Split(value, ':', height, cells))
        {
            if (!ToolArguments::Split(cells, ':', first, second))
                return ToolArguments::Refuse("takes HEIGHT[:X,Z:X,Z]");
            if (!ParseCell(first, floor.oCells.iX0, floor.oCells.iZ0) || !ParseCell(second, floor.oCells.iX1, floor.oCells.iZ1))
                return false;
            floor.bWhole = false;
        }
        if (!ToolArguments::ParseNumber(height, floor.fHeight))
            return false;
        floor.sValue = value;
        return aFloors.push_back(floor), true;
    }
    if (option == "--setting-a")
        return ToolArguments::ParseNumber(value, fSettingA) && (sSettingA = value, bSettingA = true);
    if (option == "--minimum-cluster")
        return ToolArguments::ParseNumber(value, iMinimumCluster) && (sMinimumCluster = value, bMinimumCluster = true);
    if (option == "--setting-b")
        return ToolArguments::ParseNumber(value, iSettingB) && (sSettingB = value, bSettingB = true);
    return false;
}

bool NavigationGridOptions::Contains(const Rectangle& cells, uint32 x, uint32 z)
{
    return x >= std::min(cells.iX0, cells.iX1) && x <= std::max(cells.iX0, cells.iX1) && z >= std::min(cells.iZ0, cells.iZ1) &&
           z <= std::max(cells.iZ0, cells.iZ1);
}

bool NavigationGridOptions::Overlap(const Rectangle& a, const Rectangle& b)
{
    return std::max(std::min(a.iX0, a.iX1), std::min(b.iX0, b.iX1)) <= std::min(std::max(a.iX0, a.iX1), std::max(b.iX0, b.iX1)) &&
           std::max(std::min(a.iZ0, a.iZ1), std::min(b.iZ0, b.iZ1)) <= std::min(std::max(a.iZ0, a.iZ1), std::max(b.iZ0, b.iZ1));
}

bool NavigationGridOptions::IsBlocked(uint32 x, uint32 z) const
{
    for (const Rectangle& cells : aBlocked)
        if (Contains(cells, x, z))
            return true;
    return false;
}

std::string NavigationGridOptions::FindMisfit(std::string& option) const
{
    char reason[160];
    const Rectangle grid{0, 0, iWidth - 1, iDepth - 1};
    const auto outside = [&](const Rectangle& cells) {
        return std::max(cells.iX0, cells.iX1) >= iWidth || std::max(cells.iZ0, cells.iZ1) >= iDepth
                   ? (std::snprintf(reason, sizeof reason, "outside the %u x %u grid", iWidth, iDepth), true)
                   : false;
    };
    // Both shape the height map alone.
    if (sHeightMap.empty() && (!sHeight.empty() || bHeightArea))
        return option = bHeightArea ? "--height-area " + sHeightArea : "--height " + sHeight, "there is no --height-map for it to shape";
    // Sections before version 3 store no spacing: the engine reads them at 1.
    if (bSpacing && fSpacing != 1.0f && iVersion < NavigationGrid::Mesh::kVersionSpacing)
        return option = "--spacing " + sSpacing, "sections before version 3 store no spacing: the engine reads 1";
    if (bSettingA && iVersion < kSettingsVersion)
        return option = "--setting-a " + sSettingA, "sections before version 7 store no setting A";
    if (bMinimumCluster && iVersion < kSettingsVersion)
        return option = "--minimum-cluster " + sMinimumCluster, "sections before version 7 store no minimum cluster size";
    if (bSettingB && iVersion < kSettingBVersion)
        return option = "--setting-b " + sSettingB, "sections before version 8 store no setting B";
    for (const Rectangle& cells : aBlocked)
        if (outside(cells))
            return option = "--blocked " + std::to_string(cells.iX0) + "," + std::to_string(cells.iZ0) + ":" + std::to_string(cells.iX1) + "," + std::to_string(cells.iZ1), reason;
    uint64 nodes = uint64(iWidth) * iDepth;
    float highest = 0.0f;
    for (size_t i = 0; i < aFloors.size(); ++i)
    {
        const Floor& floor = aFloors[i];
        option = "--floor " + floor.sValue;
        if (!floor.bWhole && outside(floor.oCells))
            return reason;
        if (floor.fHeight < kFloorSpacings * fSpacing)
            return "less than 1.6 spacings above the grid, the build would drop its nodes as duplicates";
        // Compared as the build compares them.
        for (size_t k = 0; k < i; ++k)
            if (!(std::max(aFloors[k].fHeight, floor.fHeight) >= std::min(aFloors[k].fHeight, floor.fHeight) + kFloorSpacings * fSpacing) &&
                Overlap(floor.bWhole ? grid : floor.oCells, aFloors[k].bWhole ? grid : aFloors[k].oCells))
                return "less than 1.6 spacings from the floor '" + aFloors[k].sValue + "' over the same cells, the build would drop one of them";
        const Rectangle& cells = floor.bWhole ? grid : floor.oCells;
        nodes += uint64(std::max(cells.iX0, cells.iX1) - std::min(cells.iX0, cells.iX1) + 1) * (std::max(cells.iZ0, cells.iZ1) - std::min(cells.iZ0, cells.iZ1) + 1);
        highest = std::max(highest, floor.fHeight);
    }
    if (nodes > NavigationGrid::kMostNodes)
        return std::snprintf(reason, sizeof reason, "the grid and its floors would hold %llu nodes, more than the %u a section may", (unsigned long long)nodes,
                             NavigationGrid::kMostNodes),
               reason;
    // Floats far from 0 are too coarse to tell nodes a spacing apart: the engine would merge or unlink them.
    const double farthest = kFarthestSpacings * double(fSpacing);
    const double top = std::fabs(double(oOrigin.y)) + (sHeightMap.empty() ? 0.0 : std::fabs(double(fHeight))) + highest;
    const bool across = std::max(std::fabs(double(oOrigin.x)), std::fabs(double(oOrigin.x) + double(iWidth - 1) * fSpacing)) > farthest ||
                        std::max(std::fabs(double(oOrigin.z)), std::fabs(double(oOrigin.z) + double(iDepth - 1) * fSpacing)) > farthest;
    if (across || top > farthest)
    {
        if (!sOrigin.empty() && (across || std::fabs(oOrigin.y) > farthest))
            option = "--origin " + sOrigin;
        else if (across)
            option = "--spacing " + sSpacing;
        else
            option = highest > std::fabs(fHeight) ? "--floor " + std::to_string(highest) : "--height " + std::to_string(fHeight);
        return std::snprintf(reason, sizeof reason, "nodes would stand more than %g spacings from 0, where floats no longer tell them apart",
                             double(kFarthestSpacings)),
               reason;
    }
    option.clear();
    return "";
}

void NavigationGridOptions::AddCellHeights(uint32 x, uint32 z, EngineCore::Array<float, EngineCore::kMemoryTagNavigation>& heights) const
{
    // The mask's left column at the least x, its bottom row at the least z.
    if (IsBlocked(x, z) || (oMask.iWidth && oMask.At(x * oMask.iWidth / iWidth, z * oMask.iHeight / iDepth)[0] < 128))
        return;
    const float worldX = oOrigin.x + float(x) * fSpacing, worldZ = oOrigin.z + float(z) * fSpacing;
    const float width = float(iWidth - 1) * fSpacing, depth = float(iDepth - 1) * fSpacing;
    const float area[4] = {bHeightArea ? aHeightArea[0] : oOrigin.x, bHeightArea ? aHeightArea[1] : oOrigin.z,
                           bHeightArea ? aHeightArea[2] : oOrigin.x + width, bHeightArea ? aHeightArea[3] : oOrigin.z + depth};
    float rgba[4] = {};
    if (oHeights.iWidth)
        TerrainHeightImage::Sample(oHeights, (worldX - area[0]) / (area[2] - area[0]), (worldZ - area[1]) / (area[3] - area[1]), rgba);
    const float y = oOrigin.y + (oHeights.iWidth ? rgba[0] * fHeight : 0.0f);
    heights.Add(y);
    for (const Floor& floor : aFloors)
        if (floor.bWhole || Contains(floor.oCells, x, z))
            heights.Add(y + floor.fHeight);
}

bool NavigationGridOptions::Build(NavigationGrid& grid)
{
    if (!iWidth || !iDepth)
        return std::fprintf(stderr, "qelnav: --size W:D is required\n"), false;
    std::string option;
    const std::string reason = FindMisfit(option);
    if (!reason.empty())
        return std::fprintf(stderr, "qelnav: bad option '%s': %s\n", option.c_str(), reason.c_str()), false;
    if ((!sMask.empty() && !TerrainHeightImage::Read("qelnav", sMask, oMask)) ||
        (!sHeightMap.empty() && !TerrainHeightImage::Read("qelnav", sHeightMap, oHeights)))
        return false;
    grid.iWidth = iWidth;
    grid.iDepth = iDepth;
    grid.fSpacing = fSpacing;
    grid.iVersion = iVersion;
    grid.oOrigin = oOrigin;
    grid.fSettingA = fSettingA;
    grid.iMinimumClusterSize = iMinimumCluster;
    grid.iSettingB = iSettingB;
    grid.fnCellHeights = [this](uint32 x, uint32 z, EngineCore::Array<float, EngineCore::kMemoryTagNavigation>& heights) { AddCellHeights(x, z, heights); };
    return true;
}
}
