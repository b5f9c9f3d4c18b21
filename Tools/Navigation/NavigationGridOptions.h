#pragma once

#include "Tools/Navigation/NavigationGrid.h"
#include "Tools/Texture/TextureImage.h"

#include <string>
#include <vector>

namespace Quorin::Tools
{
// qelnav's grid options: a width by depth grid of nodes from an origin, with blocked cells (from a mask
// image or listed), heights (from a height map image, laid as qelterrain lays it), further floors and
// the section's settings.
class NavigationGridOptions
{
public:
    // False, with the reason recorded, for a value that does not read or the section cannot hold.
    bool Apply(const std::string& option, const std::string& value);
    // The grid, its cells' heights read from the options' images, which this keeps for as long as the
    // grid is used; false, with a line on standard error, when an image cannot be read or a value does
    // not suit the version, the grid or another value.
    bool Build(NavigationGrid& grid);
    static const char* Usage();

private:
    struct Rectangle
    {
        uint32 iX0 = 0, iZ0 = 0, iX1 = 0, iZ1 = 0;
    };
    struct Floor
    {
        float fHeight = 0.0f;
        std::string sValue;
        bool bWhole = true;
        Rectangle oCells;
    };

    static bool Contains(const Rectangle& cells, uint32 x, uint32 z);
    static bool Overlap(const Rectangle& a, const Rectangle& b);
    bool IsBlocked(uint32 x, uint32 z) const;
    // The reason a value does not suit the grid or another value, with the option named, empty when all do.
    std::string FindMisfit(std::string& option) const;
    void AddCellHeights(uint32 x, uint32 z, EngineCore::Array<float, EngineCore::kMemoryTagNavigation>& heights) const;

    uint8 iVersion = NavigationGrid::Mesh::kVersion;
    uint32 iWidth = 0, iDepth = 0;
    float fSpacing = 1.0f;
    EngineCore::Vector3 oOrigin;
    std::vector<Rectangle> aBlocked;
    std::string sMask;
    std::string sHeightMap;
    float fHeight = 1.0f;
    // The world rectangle the height map covers, x and z from and to; the grid's own when not given.
    bool bHeightArea = false;
    float aHeightArea[4] = {};
    // --height and --height-area as given, empty when not.
    std::string sHeight, sHeightArea;
    std::vector<Floor> aFloors;
    bool bSpacing = false, bSettingA = false, bMinimumCluster = false, bSettingB = false;
    float fSettingA = 0.25f;
    uint32 iMinimumCluster = 5, iSettingB = 0;
    std::string sSpacing, sOrigin, sSettingA, sMinimumCluster, sSettingB;
    TextureImage oMask, oHeights;
};
}
