#include "Tools/Navigation/NavigationGridOptions.h"

#include "Tools/Common/ToolArguments.h"
#include "Tools/Terrain/TerrainHeightImage.h"

#include <algorithm>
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
           "  --spacing S          units between nodes (above 0; default 1)\n"
           "  --origin X,Y,Z       the first node's place; Y is added to every height\n"
           "  --blocked X,Z[:X,Z]  a cell, or the cells from one corner to the other, without a node (repeatable)\n"
           "  --blocked-mask IMAGE laid over the grid: a cell whose pixel's red is below 128 has no node\n"
           "  --height-map IMAGE   heights from the image's red channel, black 0 and white --height, laid over\n"
           "                       the grid or over --height-area (as qelterrain lays its height map)\n"
           "  --height H           the height of white (default 1)\n"
           "  --height-area X0,Z0,X1,Z1  the world rectangle the height map covers\n"
           "  --floor HEIGHT[:X,Z:X,Z]  a further floor HEIGHT above the grid (at least 1.6 spacings), over\n"
           "                       the whole grid or the cells from one corner to the other (repeatable)\n"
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
        return ToolArguments::ParseNumber(value, iVersion, uint8(0), NavigationMeshDescription::Mesh::kVersion);
    if (option == "--size")
        return (ToolArguments::Split(value, ':', left, right) || ToolArguments::Refuse("takes W:D")) &&
               ToolArguments::ParseNumber(left, iWidth, 1u, kLargestSide) && ToolArguments::ParseNumber(right, iDepth, 1u, kLargestSide);
    if (option == "--spacing")
        return ToolArguments::ParseNumber(value, fSpacing) && (fSpacing > 0.0f || ToolArguments::Refuse("the spacing is above 0"));
    if (option == "--origin")
    {
        float xyz[3] = {};
        return ToolArguments::ParseExactNumbers(value, ',', xyz, 3) && (oOrigin = EngineCore::Vector3(xyz[0], xyz[1], xyz[2]), true);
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
        return ToolArguments::ParseNumber(value, fHeight);
    if (option == "--height-area")
        return ToolArguments::ParseExactNumbers(value, ',', aHeightArea, 4) &&
               ((aHeightArea[2] > aHeightArea[0] && aHeightArea[3] > aHeightArea[1]) ||
                ToolArguments::Refuse("the area runs from its least x and z to its most")) &&
               (bHeightArea = true);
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

bool NavigationGridOptions::IsBlocked(uint32 x, uint32 z) const
{
    for (const Rectangle& cells : aBlocked)
        if (Contains(cells, x, z))
            return true;
    return false;
}

bool NavigationGridOptions::Build(NavigationMeshDescription& description) const
{
    // Values only the version or the spacing make wrong, named as the options gave them.
    std::string option, reason;
    if (!iWidth || !iDepth)
        return std::fprintf(stderr, "qelnav: --size W:D is required\n"), false;
    if (bSettingA && iVersion < kSettingsVersion)
        option = "--setting-a " + sSettingA, reason = "sections before version 7 store no setting A";
    else if (bMinimumCluster && iVersion < kSettingsVersion)
        option = "--minimum-cluster " + sMinimumCluster, reason = "sections before version 7 store no minimum cluster size";
    else if (bSettingB && iVersion < kSettingBVersion)
        option = "--setting-b " + sSettingB, reason = "sections before version 8 store no setting B";
    for (const Floor& floor : aFloors)
        if (reason.empty() && floor.fHeight < kFloorSpacings * fSpacing)
            option = "--floor " + floor.sValue, reason = "less than 1.6 spacings above the grid, the build would drop its nodes as duplicates";
    if (!reason.empty())
        return std::fprintf(stderr, "qelnav: bad option '%s': %s\n", option.c_str(), reason.c_str()), false;
    TextureImage mask, heights;
    if ((!sMask.empty() && !TerrainHeightImage::Read("qelnav", sMask, mask)) ||
        (!sHeightMap.empty() && !TerrainHeightImage::Read("qelnav", sHeightMap, heights)))
        return false;
    const float width = float(iWidth - 1) * fSpacing, depth = float(iDepth - 1) * fSpacing;
    const float area[4] = {bHeightArea ? aHeightArea[0] : oOrigin.x, bHeightArea ? aHeightArea[1] : oOrigin.z,
                           bHeightArea ? aHeightArea[2] : oOrigin.x + width, bHeightArea ? aHeightArea[3] : oOrigin.z + depth};
    NavigationMeshDescription::Mesh mesh;
    mesh.SetSpacing(fSpacing);
    mesh.SetMinimumClusterSize(iMinimumCluster);
    for (uint32 x = 0; x < iWidth; ++x)
        for (uint32 z = 0; z < iDepth; ++z)
        {
            // The mask's left column at the least x, its bottom row at the least z.
            if (IsBlocked(x, z) || (mask.iWidth && mask.At(x * mask.iWidth / iWidth, z * mask.iHeight / iDepth)[0] < 128))
                continue;
            const float worldX = oOrigin.x + float(x) * fSpacing, worldZ = oOrigin.z + float(z) * fSpacing;
            float rgba[4] = {};
            if (heights.iWidth)
                TerrainHeightImage::Sample(heights, (worldX - area[0]) / (area[2] - area[0]), (worldZ - area[1]) / (area[3] - area[1]), rgba);
            const float y = oOrigin.y + (heights.iWidth ? rgba[0] * fHeight : 0.0f);
            mesh.AddNode(EngineCore::Vector3(worldX, y, worldZ));
            for (const Floor& floor : aFloors)
                if (floor.bWhole || Contains(floor.oCells, x, z))
                    mesh.AddNode(EngineCore::Vector3(worldX, y + floor.fHeight, worldZ));
        }
    const uint32 placed = mesh.GetNodeCount();
    mesh.Rebuild();
    if (mesh.GetNodeCount() < placed)
        std::fprintf(stderr, "qelnav: warning: the build removed %u node(s), in clusters of fewer than %u (--minimum-cluster)\n",
                     placed - mesh.GetNodeCount(), iMinimumCluster);
    description = NavigationMeshDescription::FromMesh(mesh, iVersion);
    description.fSettingA = fSettingA;
    description.iSettingB = iSettingB;
    return true;
}
}
