#pragma once

#include "Tools/Common/GivenOnce.h"
#include "Tools/Navigation/NavigationGridNodes.h"
#include "Tools/Texture/TextureImage.h"

#include <string>
#include <vector>

namespace Quorin::Tools
{
// qelnav's grid options: a width by depth grid of nodes from an origin, with blocked cells (from a mask
// image or listed, on every floor or one), heights (from a height map image, laid as qelterrain lays
// it), further floors over the ground or level, ramps between floors and the section's settings.
class NavigationGridOptions
{
public:
    // False, with the reason recorded, for a value that does not read or the section cannot hold.
    bool Apply(const std::string& option, const std::string& value);
    // The grid, its cells' heights read from the options' images, which this keeps for as long as the
    // grid is used; false, with a line on standard error, when an image cannot be read or a value does
    // not suit the version, the grid or another value.
    bool Build(NavigationGrid& grid);
    static std::string Usage();

private:
    struct Rectangle
    {
        uint32 iX0 = 0, iZ0 = 0, iX1 = 0, iZ1 = 0;
    };
    // Floors are numbered as given, 1 and up; 0 is the ground.
    struct Floor
    {
        float fHeight = 0.0f;
        // At fHeight over the origin's y on every cell, not fHeight over the ground of each.
        bool bLevel = false;
        std::string sValue, sOption;
        bool bWhole = true;
        Rectangle oCells;
    };
    static constexpr uint32 kEveryFloor = ~0u;
    struct Blocked
    {
        uint32 iFloor = kEveryFloor;
        Rectangle oCells;
        std::string sOption;
    };
    // Nodes on the cells between a node of one floor and a node of another, rising evenly.
    struct Ramp
    {
        uint32 aFloors[2] = {};
        uint32 aX[2] = {}, aZ[2] = {};
        std::string sOption;
        // Set once the images are read: the heights of its two ends.
        float aHeights[2] = {};
        [[nodiscard]] uint32 GetSteps() const;
        // Where step k of its GetSteps() lies.
        [[nodiscard]] uint32 GetX(uint32 k) const;
        [[nodiscard]] uint32 GetZ(uint32 k) const;
        [[nodiscard]] float GetHeight(uint32 k) const;
    };

    static bool Contains(const Rectangle& cells, uint32 x, uint32 z);
    static bool Overlap(const Rectangle& a, const Rectangle& b);
    static uint64 CountCells(const Rectangle& cells);
    bool IsBlocked(uint32 floor, uint32 x, uint32 z) const;
    [[nodiscard]] Rectangle GetCells(const Floor& floor) const;
    // The ground's height at a cell, from the origin and the height map.
    float GetGroundHeight(uint32 x, uint32 z) const;
    // The height of floor `floor` at cell (x, z) over the ground's `ground` there; false where it has no node.
    bool FindFloorHeight(uint32 floor, uint32 x, uint32 z, float ground, float& height) const;
    // The reason a value does not suit the grid or another value, with the option named, empty when all do.
    std::string FindMisfit(std::string& option) const;
    // The same for what only the images tell: a level floor too near another node, a ramp without an
    // end or one the engine would not link; sets the ramps' heights.
    std::string FindCellMisfit(std::string& option);
    std::string FindRampMisfit(const Ramp& ramp) const;
    void AddCellHeights(uint32 x, uint32 z, EngineCore::Array<float, EngineCore::kMemoryTagNavigation>& heights) const;

    uint8 iVersion = NavigationGrid::Mesh::kVersion;
    uint32 iWidth = 0, iDepth = 0;
    float fSpacing = 1.0f;
    EngineCore::Vector3 oOrigin;
    std::vector<Blocked> aBlocked;
    std::string sMask;
    std::string sHeightMap;
    float fHeight = 1.0f;
    // The world rectangle the height map covers, x and z from and to; the grid's own when not given.
    bool bHeightArea = false;
    float aHeightArea[4] = {};
    // --height and --height-area as given, empty when not.
    std::string sHeight, sHeightArea;
    std::vector<Floor> aFloors;
    std::vector<Ramp> aRamps;
    bool bSpacing = false, bSettingA = false, bMinimumCluster = false, bSettingB = false;
    float fSettingA = 0.25f;
    uint32 iMinimumCluster = 5, iSettingB = 0;
    std::string sSpacing, sOrigin, sSettingA, sMinimumCluster, sSettingB;
    TextureImage oMask, oHeights;
    static GivenOnce::Names GetRepeating();
    GivenOnce oGiven{GetRepeating()};
};
}
