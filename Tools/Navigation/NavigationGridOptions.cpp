/*
 * Turns option and value pairs into the description of a navigation grid and hands it to a
 * NavigationGrid as sizes, settings and a callback that lists the node heights of a cell. Apply
 * reads one option at a time and keeps its text, so that later messages can quote it. Build then
 * works in a fixed order: FindMisfit compares the values with one another, the images are read,
 * FindCellMisfit checks the heights they give, and the grid is filled. That order matters because
 * the ground heights come from the images, and the ramps' end heights, which AddCellHeights needs,
 * are set by FindCellMisfit.
 */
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
// Bounds both the sides and the cell coordinates, so the products in Between stay within 32 bits:
// at most 4095 * 4095. A full 4096 by 4096 ground is already 16777216 nodes.
constexpr uint32 kLargestSide = 4096;
// More floors than the grid's nodes could hold is never a floor of it.
constexpr uint32 kLargestFloor = 0x7FFFFFFF;
// Settings A and the minimum cluster size are stored from version 7, setting B from 8.
constexpr uint8 kSettingsVersion = 7, kSettingBVersion = 8;
// A node at least this many spacings above another of its cell is another floor; nearer, the build
// drops it as a duplicate.
constexpr float kFloorSpacings = 1.6f;
// How far from 0, in spacings, nodes may stand: a float there still resolves a thirty-second of a spacing.
constexpr float kFarthestSpacings = 262144.0f;

// Checks a coordinate against the largest side alone, since --size may come later on the command
// line; FindMisfit compares it with the real grid. On failure x may already be set, so callers
// parse into a local they then drop.
bool ParseCell(const std::string& text, uint32& x, uint32& z)
{
    std::string left, right;
    return (ToolArguments::Split(text, ',', left, right) || ToolArguments::Refuse("a cell is X,Z")) &&
           ToolArguments::ParseNumber(left, x, 0u, kLargestSide - 1) && ToolArguments::ParseNumber(right, z, 0u, kLargestSide - 1);
}

// The operands are unsigned, so subtracting the larger from the smaller would wrap round to a huge
// distance.
uint32 Distance(uint32 a, uint32 b) { return a > b ? a - b : b - a; }

// Cell k of the `steps` from one cell's x (or z) to another's.
uint32 Between(uint32 from, uint32 to, uint32 k, uint32 steps) { return to >= from ? from + (to - from) * k / steps : from - (from - to) * k / steps; }

// The cells and floors a grid gathers; it holds one of everything else.
constexpr const char* kRepeating[] = {"--blocked", "--blocked-on", "--floor", "--level-floor", "--ramp"};

std::string DescribeFloor(uint32 floor) { return floor ? "floor " + std::to_string(floor) : std::string("the ground"); }
}

// Lets the header initialise oGiven from a list that is local to this source file.
GivenOnce::Names NavigationGridOptions::GetRepeating() { return kRepeating; }

// The limits and defaults in this text are written out by hand. A change to kLargestSide,
// kFloorSpacings, kFarthestSpacings, the version constants or the header's initial values has to
// be made here too.
std::string NavigationGridOptions::Usage()
{
    return std::string("usage: qelnav grid <out> [option]... [@file]...\n"
           "  --version N          section version, 0 to 8 (default 8)\n"
           "  --size W:D           nodes along x and z, 1 to 4096 each\n"
           "  --spacing S          units between nodes (0.000001 to 1000000, only 1 before version 3; default 1)\n"
           "  --origin X,Y,Z       the first node's place; Y is added to every height (nodes stand at most\n"
           "                       262144 spacings from 0, where floats still tell them apart)\n"
           "  --blocked X,Z[:X,Z]  a cell, or the cells from one corner to the other, without a node on any\n"
           "                       floor (repeatable; inside the grid)\n"
           "  --blocked-on FLOOR:X,Z[:X,Z]  the same on one floor only: 0 the ground, 1 and up the floors in the\n"
           "                       order given (repeatable; cells the floor covers), as a pond under a bridge\n"
           "  --blocked-mask IMAGE laid over the grid: a cell whose pixel's red is below 128 has no node\n"
           "  --height-map IMAGE   heights from the image's red channel, black 0 and white --height, laid over\n"
           "                       the grid or over --height-area (as qelterrain lays it)\n"
           "  --height H           the height of white (default 1)\n"
           "  --height-area X0,Z0,X1,Z1  the world rectangle the height map covers\n"
           "  --floor HEIGHT[:X,Z:X,Z]  a further floor HEIGHT above the ground of each cell (at least 1.6\n"
           "                       spacings, so it follows the height map), over the whole grid or the cells\n"
           "                       from one corner to the other (repeatable; at least 1.6 spacings from\n"
           "                       another floor over the same cells); the grid, its floors and ramps hold at\n"
           "                       most 16777216 nodes\n"
           "  --level-floor HEIGHT[:X,Z:X,Z]  a further floor lying flat at HEIGHT over the origin's Y, the same\n"
           "                       on every cell (repeatable; at least 1.6 spacings, above or below, from\n"
           "                       every other node of each of its cells)\n"
           "  --ramp FLOOR:X,Z:FLOOR:X,Z  nodes rising evenly over the cells between a node of one floor and a\n"
           "                       node of another (0 the ground), along a row, a column or a diagonal, each\n"
           "                       step less than a spacing up or down (the most the engine links); on each\n"
           "                       cell between, it takes the place of the nodes less than 1.6 spacings from it\n"
           "  --setting-a F        a number the section stores for other tools (version 7 and later; default\n"
           "                       0.25): the engine only writes it back, objects walk the same whatever it is\n"
           "  --minimum-cluster N  clusters of fewer nodes are removed as the mesh is built (version 7 and\n"
           "                       later; default 5)\n"
           "  --setting-b N        a whole number kept the same way (version 8; default 0)\n"
           "An argument @file reads further options from the file, an option and its value a line; '#' starts a comment.\n") +
           GivenOnce::DescribeRepeating(kRepeating);
}

// Checks what a value shows by itself; whatever depends on another option waits for Build, so
// options may come in any order. The single-value options record their text or flag after the
// value has parsed, and the repeatable ones fill a local that joins its list once it is complete.
bool NavigationGridOptions::Apply(const std::string& option, const std::string& value)
{
    // Asked before the value is parsed, so an option refused here leaves the grid's fields as they
    // were.
    if (!oGiven.TakeOption(option, value))
        return false;
    std::string left, right;
    // "X,Z[:X,Z]": a cell, or the cells from one corner to the other.
    const auto parseCells = [](const std::string& text, Rectangle& cells) {
        // Both corners start as the whole text, so "3,4" becomes the one-cell rectangle from 3,4
        // to 3,4. Corners stay in the order given: "9,9:2,2" is not sorted, and whoever reads a
        // Rectangle has to take the least and the most of its corners.
        std::string first = text, second = text;
        if (text.find(':') != std::string::npos)
            ToolArguments::Split(text, ':', first, second);
        return ParseCell(first, cells.iX0, cells.iZ0) && ParseCell(second, cells.iX1, cells.iZ1);
    };
    if (option == "--version")
        return ToolArguments::ParseNumber(value, iVersion, uint8(0), NavigationGrid::Mesh::kVersion);
    if (option == "--size")
        return (ToolArguments::Split(value, ':', left, right) || ToolArguments::Refuse("takes W:D")) &&
               ToolArguments::ParseNumber(left, iWidth, 1u, kLargestSide) && ToolArguments::ParseNumber(right, iDepth, 1u, kLargestSide);
    // The lower bound keeps the spacing above 0, so the gaps and limits derived from it are above
    // 0 as well. The flag tells a given spacing from the default when the version is checked.
    if (option == "--spacing")
        return ToolArguments::ParseNumber(value, fSpacing, 1e-6f, 1e6f) && (sSpacing = value, bSpacing = true);
    if (option == "--origin")
    {
        // Parsed into a local, so a value that does not read leaves the origin alone.
        float xyz[3] = {};
        return ToolArguments::ParseExactNumbers(value, ',', xyz, 3) && (oOrigin = EngineCore::Vector3(xyz[0], xyz[1], xyz[2]), sOrigin = value, true);
    }
    if (option == "--blocked")
    {
        Blocked blocked;
        if (!parseCells(value, blocked.oCells))
            return false;
        // The quoted option is rebuilt from the parsed corners, so "--blocked 3,4" is named as
        // "--blocked 3,4:3,4" in a message. The floor stays at kEveryFloor.
        const Rectangle& cells = blocked.oCells;
        blocked.sOption = "--blocked " + std::to_string(cells.iX0) + "," + std::to_string(cells.iZ0) + ":" + std::to_string(cells.iX1) + "," +
                          std::to_string(cells.iZ1);
        return aBlocked.push_back(blocked), true;
    }
    if (option == "--blocked-on")
    {
        // The floor may be given after this option, so its number is held here to kLargestFloor
        // and FindMisfit checks that it exists. That bound lies below kEveryFloor, so a typed
        // number cannot be taken for "every floor".
        Blocked blocked;
        if (!(ToolArguments::Split(value, ':', left, right) || ToolArguments::Refuse("takes FLOOR:X,Z[:X,Z]")) ||
            !ToolArguments::ParseNumber(left, blocked.iFloor, 0u, kLargestFloor) || !parseCells(right, blocked.oCells))
            return false;
        blocked.sOption = option + " " + value;
        return aBlocked.push_back(blocked), true;
    }
    if (option == "--blocked-mask")
        return sMask = value, true;
    if (option == "--height-map")
        return sHeightMap = value, true;
    // No range is passed, so the height may be negative and white then lies below black;
    // FindMisfit takes its absolute value for that reason.
    if (option == "--height")
        return ToolArguments::ParseNumber(value, fHeight) && (sHeight = value, true);
    // Both extents must be above 0 because GetGroundHeight divides by them. A refused value may
    // leave numbers in aHeightArea, but bHeightArea stays false and they go unused.
    if (option == "--height-area")
        return ToolArguments::ParseExactNumbers(value, ',', aHeightArea, 4) &&
               ((aHeightArea[2] > aHeightArea[0] && aHeightArea[3] > aHeightArea[1]) ||
                ToolArguments::Refuse("the area runs from its least x and z to its most")) &&
               (sHeightArea = value, bHeightArea = true);
    if (option == "--floor" || option == "--level-floor")
    {
        Floor floor;
        // A value without a colon is all height. "5:2,3:8,9" splits into the height "5" and the
        // cells "2,3:8,9", which split again into the two corners.
        std::string height = value, cells, first, second;
        if (ToolArguments::Split(value, ':', height, cells))
        {
            // Unlike --blocked, a single cell is not accepted as short for both corners: "5:2,3"
            // is refused and has to be written "5:2,3:2,3".
            if (!ToolArguments::Split(cells, ':', first, second))
                return ToolArguments::Refuse("takes HEIGHT[:X,Z:X,Z]");
            if (!ParseCell(first, floor.oCells.iX0, floor.oCells.iZ0) || !ParseCell(second, floor.oCells.iX1, floor.oCells.iZ1))
                return false;
            floor.bWhole = false;
        }
        if (!ToolArguments::ParseNumber(height, floor.fHeight))
            return false;
        // The two options share this parsing and the numbering of floors, so a --level-floor given
        // between two --floor options takes the number between theirs.
        floor.bLevel = option == "--level-floor";
        floor.sValue = value;
        floor.sOption = option + " " + value;
        return aFloors.push_back(floor), true;
    }
    if (option == "--ramp")
    {
        Ramp ramp;
        std::string parts[4], rest = value;
        // Three splits give four parts: "0:1,2:1:5,2" becomes "0", "1,2", "1" and "5,2". Split
        // gets a copy of rest because rest is also where it writes the remainder.
        for (uint32 i = 0; i < 3; ++i)
            if (!ToolArguments::Split(std::string(rest), ':', parts[i], rest))
                return ToolArguments::Refuse("takes FLOOR:X,Z:FLOOR:X,Z");
        parts[3] = rest;
        // Even parts are the floors and odd parts the cells, so end 0 reads parts 0 and 1, and end
        // 1 reads parts 2 and 3.
        for (uint32 end = 0; end < 2; ++end)
            if (!ToolArguments::ParseNumber(parts[2 * end], ramp.aFloors[end], 0u, kLargestFloor) || !ParseCell(parts[2 * end + 1], ramp.aX[end], ramp.aZ[end]))
                return false;
        ramp.sOption = option + " " + value;
        return aRamps.push_back(ramp), true;
    }
    // The flags of these three settings record that they were given at all, so a value equal to
    // the default is still refused for a version that does not store it.
    if (option == "--setting-a")
        return ToolArguments::ParseNumber(value, fSettingA) && (sSettingA = value, bSettingA = true);
    if (option == "--minimum-cluster")
        return ToolArguments::ParseNumber(value, iMinimumCluster) && (sMinimumCluster = value, bMinimumCluster = true);
    if (option == "--setting-b")
        return ToolArguments::ParseNumber(value, iSettingB) && (sSettingB = value, bSettingB = true);
    // A name that matches no option above ends here without a reason of its own.
    return false;
}

// On a row, a column or a diagonal the larger distance is the number of moves from cell to cell.
// From 2,5 to 6,5 there are 4 steps: steps 0 and 4 are the ends, which belong to the floors, and
// steps 1 to 3 are the ramp's own nodes.
uint32 NavigationGridOptions::Ramp::GetSteps() const { return std::max(Distance(aX[0], aX[1]), Distance(aZ[0], aZ[1])); }

// Must not be called when both ends are one cell, as the division would be by 0; FindMisfit
// refuses such a ramp first. From x 2 to x 10 in 8 steps, step 3 lies at 2 + 8 * 3 / 8 = 5.
uint32 NavigationGridOptions::Ramp::GetX(uint32 k) const { return Between(aX[0], aX[1], k, GetSteps()); }

// Counts down when the second end has the smaller z: from 9 to 5 in 4 steps, step 1 lies at 9 - 4
// * 1 / 4 = 8. Along a row both ends share z and it stays put.
uint32 NavigationGridOptions::Ramp::GetZ(uint32 k) const { return Between(aZ[0], aZ[1], k, GetSteps()); }

float NavigationGridOptions::Ramp::GetHeight(uint32 k) const
{
    const uint32 steps = GetSteps();
    // The last step returns the stored height itself, because rounding in the sum could miss it by
    // a little and FindRampMisfit looks it up by exact equality. Between heights 0 and 3 in 4
    // steps, step 1 stands at 0.75.
    return k == steps ? aHeights[1] : aHeights[0] + (aHeights[1] - aHeights[0]) * float(k) / float(steps);
}

// Corners may come in any order, and both corner cells belong to the rectangle.
bool NavigationGridOptions::Contains(const Rectangle& cells, uint32 x, uint32 z)
{
    return x >= std::min(cells.iX0, cells.iX1) && x <= std::max(cells.iX0, cells.iX1) && z >= std::min(cells.iZ0, cells.iZ1) &&
           z <= std::max(cells.iZ0, cells.iZ1);
}

bool NavigationGridOptions::Overlap(const Rectangle& a, const Rectangle& b)
{
    // On each axis the larger of the two least values must not pass the smaller of the two
    // greatest. Columns 2 to 5 and 5 to 9 give 5 <= 5, so they overlap in column 5.
    return std::max(std::min(a.iX0, a.iX1), std::min(b.iX0, b.iX1)) <= std::min(std::max(a.iX0, a.iX1), std::max(b.iX0, b.iX1)) &&
           std::max(std::min(a.iZ0, a.iZ1), std::min(b.iZ0, b.iZ1)) <= std::min(std::max(a.iZ0, a.iZ1), std::max(b.iZ0, b.iZ1));
}

uint64 NavigationGridOptions::CountCells(const Rectangle& cells)
{
    // Both corners count, hence the 1 added on each axis: from 0,0 to 3,1 is 4 * 2 = 8 cells.
    return uint64(std::max(cells.iX0, cells.iX1) - std::min(cells.iX0, cells.iX1) + 1) * (std::max(cells.iZ0, cells.iZ1) - std::min(cells.iZ0, cells.iZ1) + 1);
}

// A whole floor's rectangle is worked out here and not in Apply, because --size may follow
// --floor. Needs a size above 0, which Build checks first; otherwise the subtraction would wrap.
NavigationGridOptions::Rectangle NavigationGridOptions::GetCells(const Floor& floor) const
{
    return floor.bWhole ? Rectangle{0, 0, iWidth - 1, iDepth - 1} : floor.oCells;
}

// Passing kEveryFloor asks whether a cell is closed on all floors at once: then the mask and the
// plain --blocked cells count, and --blocked-on cells do not. With a mask 256 pixels wide over a
// grid 64 wide, x 10 reads column 10 * 256 / 64 = 40. The mask has no width until Build reads it.
bool NavigationGridOptions::IsBlocked(uint32 floor, uint32 x, uint32 z) const
{
    // The mask's left column at the least x, its bottom row at the least z.
    if (oMask.iWidth && oMask.At(x * oMask.iWidth / iWidth, z * oMask.iHeight / iDepth)[0] < 128)
        return true;
    for (const Blocked& blocked : aBlocked)
        if ((blocked.iFloor == kEveryFloor || blocked.iFloor == floor) && Contains(blocked.oCells, x, z))
            return true;
    return false;
}

float NavigationGridOptions::GetGroundHeight(uint32 x, uint32 z) const
{
    // Without a height map the ground is flat at the origin's y.
    if (!oHeights.iWidth)
        return oOrigin.y;
    const float worldX = oOrigin.x + float(x) * fSpacing, worldZ = oOrigin.z + float(z) * fSpacing;
    // The extent runs from the first node to the last, one spacing less than nodes times spacing:
    // 5 nodes at spacing 2 span 8, so without --height-area the last node samples the map at 8 / 8
    // = 1, its far edge.
    const float width = float(iWidth - 1) * fSpacing, depth = float(iDepth - 1) * fSpacing;
    const float area[4] = {bHeightArea ? aHeightArea[0] : oOrigin.x, bHeightArea ? aHeightArea[1] : oOrigin.z,
                           bHeightArea ? aHeightArea[2] : oOrigin.x + width, bHeightArea ? aHeightArea[3] : oOrigin.z + depth};
    float rgba[4] = {};
    TerrainHeightImage::Sample(oHeights, (worldX - area[0]) / (area[2] - area[0]), (worldZ - area[1]) / (area[3] - area[1]), rgba);
    // Red alone carries the height: a sample of 0.5 with --height 20 and an origin y of 3 gives 3
    // + 10 = 13.
    return oOrigin.y + rgba[0] * fHeight;
}

// Height is written just when the result is true. The floor must exist, since floor n is read from
// aFloors[n - 1]; FindMisfit has checked the numbers the ramps name by the time this runs. Ramp
// nodes are not considered here.
bool NavigationGridOptions::FindFloorHeight(uint32 floor, uint32 x, uint32 z, float ground, float& height) const
{
    if (floor && !Contains(GetCells(aFloors[floor - 1]), x, z))
        return false;
    if (IsBlocked(floor, x, z))
        return false;
    // With the ground at 7, the origin's y at 2 and a height of 5, a floor over the ground stands
    // at 12 and a level floor at 7.
    height = !floor ? ground : aFloors[floor - 1].fHeight + (aFloors[floor - 1].bLevel ? oOrigin.y : ground);
    return true;
}

// Uses nothing from the images, so Build can run it before reading a file. The first conflict
// found ends it, so later checks may rely on the earlier ones.
std::string NavigationGridOptions::FindMisfit(std::string& option) const
{
    char reason[160];
    // Testing the greater corner is enough, as coordinates are unsigned. This and the next lambda
    // write the reason themselves when they return true, so the caller has just to return it.
    const auto outside = [&](const Rectangle& cells) {
        return std::max(cells.iX0, cells.iX1) >= iWidth || std::max(cells.iZ0, cells.iZ1) >= iDepth
                   ? (std::snprintf(reason, sizeof reason, "outside the %u x %u grid", iWidth, iDepth), true)
                   : false;
    };
    const auto missing = [&](uint32 floor) {
        return floor > aFloors.size()
                   ? (std::snprintf(reason, sizeof reason, "there is no floor %u: the ground is 0 and the grid has %zu floor(s) above it", floor, aFloors.size()),
                      true)
                   : false;
    };
    // Both shape the height map alone.
    if (sHeightMap.empty() && (!sHeight.empty() || bHeightArea))
        return option = bHeightArea ? "--height-area " + sHeightArea : "--height " + sHeight, "there is no --height-map for it to shape";
    // Sections before version 3 store no spacing: the engine reads them at 1.
    if (bSpacing && fSpacing != 1.0f && iVersion < NavigationGrid::Mesh::kVersionSpacing)
        return option = "--spacing " + sSpacing, "sections before version 3 store no spacing: the engine reads 1";
    // These tests look at whether the option was given, so leaving a setting at its default suits
    // an older version.
    if (bSettingA && iVersion < kSettingsVersion)
        return option = "--setting-a " + sSettingA, "sections before version 7 store no setting A";
    if (bMinimumCluster && iVersion < kSettingsVersion)
        return option = "--minimum-cluster " + sMinimumCluster, "sections before version 7 store no minimum cluster size";
    if (bSettingB && iVersion < kSettingBVersion)
        return option = "--setting-b " + sSettingB, "sections before version 8 store no setting B";
    for (const Blocked& blocked : aBlocked)
    {
        // Named ahead of the checks so that each return below carries the right option; the end of
        // the method clears it again.
        option = blocked.sOption;
        if (outside(blocked.oCells) || (blocked.iFloor != kEveryFloor && missing(blocked.iFloor)))
            return reason;
        // Floor 0 needs no such test, as the ground covers the whole grid. For the others
        // missing() has run first, which makes the index valid.
        if (blocked.iFloor != kEveryFloor && blocked.iFloor && !Overlap(blocked.oCells, GetCells(aFloors[blocked.iFloor - 1])))
            return "floor " + std::to_string(blocked.iFloor) + " covers none of those cells";
    }
    // Counts nodes before blocking and before ramps displace others, so the total can exceed what
    // the grid will hold but not fall short of it. It is 64 bits wide because repeated floors can
    // add up past 32.
    uint64 nodes = uint64(iWidth) * iDepth;
    // How far the height map and the floors reach from the origin's y: a floor over the ground adds to the map.
    const double map = sHeightMap.empty() ? 0.0 : std::fabs(double(fHeight));
    // Stays null while the height map alone reaches farthest; otherwise it is the floor to name
    // when the heights go too far.
    const Floor* highest = nullptr;
    double reach = map;
    for (size_t i = 0; i < aFloors.size(); ++i)
    {
        const Floor& floor = aFloors[i];
        option = floor.sOption;
        if (!floor.bWhole && outside(floor.oCells))
            return reason;
        // A level floor's distance to the others changes from cell to cell: FindCellMisfit measures it.
        if (!floor.bLevel && floor.fHeight < kFloorSpacings * fSpacing)
            return "less than 1.6 spacings above the grid, the build would drop its nodes as duplicates";
        // Compared as the build compares them.
        for (size_t k = 0; k < i && !floor.bLevel; ++k)
            if (!aFloors[k].bLevel &&
                !(std::max(aFloors[k].fHeight, floor.fHeight) >= std::min(aFloors[k].fHeight, floor.fHeight) + kFloorSpacings * fSpacing) &&
                Overlap(GetCells(floor), GetCells(aFloors[k])))
                return "less than 1.6 spacings from the floor '" + aFloors[k].sValue + "' over the same cells, the build would drop one of them";
        nodes += CountCells(GetCells(floor));
        // With a map of 30, a floor 10 over the ground can reach 40, while a level floor at -50
        // reaches 50 by itself, since the map does not move it.
        if (std::fabs(double(floor.fHeight)) + (floor.bLevel ? 0.0 : map) > reach)
            reach = std::fabs(double(floor.fHeight)) + (floor.bLevel ? 0.0 : map), highest = &floor;
    }
    for (const Ramp& ramp : aRamps)
    {
        option = ramp.sOption;
        // Each end is tested as a rectangle of one cell. The floor check must come before
        // FindCellMisfit, which uses these numbers as indices.
        for (uint32 end = 0; end < 2; ++end)
            if (outside(Rectangle{ramp.aX[end], ramp.aZ[end], ramp.aX[end], ramp.aZ[end]}) || missing(ramp.aFloors[end]))
                return reason;
        const uint32 across = Distance(ramp.aX[0], ramp.aX[1]), along = Distance(ramp.aZ[0], ramp.aZ[1]);
        // Past this test GetSteps is at least 1, so the division in GetHeight and the subtraction
        // below are sound. A ramp between neighbouring cells adds no nodes.
        if (!across && !along)
            return "both ends are one cell";
        // From 2,2 to 5,5 is a diagonal of 3 steps and passes; from 2,2 to 5,4 goes 3 across and 2
        // along and is refused.
        if (across && along && across != along)
            return "it runs along neither a row, a column nor a diagonal of the grid, the cells between would not link";
        nodes += ramp.GetSteps() - 1;
    }
    if (nodes > NavigationGrid::kMostNodes)
        return std::snprintf(reason, sizeof reason, "the grid and its floors would hold %llu nodes, more than the %u a section may",
                             (unsigned long long)nodes, NavigationGrid::kMostNodes),
               reason;
    // Floats far from 0 are too coarse to tell nodes a spacing apart: the engine would merge or unlink them.
    const double farthest = kFarthestSpacings * double(fSpacing);
    const double top = std::fabs(double(oOrigin.y)) + reach;
    // Both the first and the last node are measured, as a negative origin can put either one
    // farther from 0. At spacing 1, an origin x of 262000 with 300 nodes ends at 262299, past
    // 262144.
    const bool across = std::max(std::fabs(double(oOrigin.x)), std::fabs(double(oOrigin.x) + double(iWidth - 1) * fSpacing)) > farthest ||
                        std::max(std::fabs(double(oOrigin.z)), std::fabs(double(oOrigin.z) + double(iDepth - 1) * fSpacing)) > farthest;
    if (across || top > farthest)
    {
        // Picks the option to name. The origin comes first when it was given and a side runs too
        // far or its own y does. For heights, a floor is named if its own height exceeds the
        // map's: with a map of 300000 and a floor of 5 over it, --height is named.
        if (!sOrigin.empty() && (across || std::fabs(oOrigin.y) > farthest))
            option = "--origin " + sOrigin;
        else if (across)
            option = "--spacing " + sSpacing;
        else
            option = highest && std::fabs(double(highest->fHeight)) > map ? highest->sOption : "--height " + std::to_string(fHeight);
        return std::snprintf(reason, sizeof reason, "nodes would stand more than %g spacings from 0, where floats no longer tell them apart",
                             double(kFarthestSpacings)),
               reason;
    }
    option.clear();
    return "";
}

// Needs the images read and FindMisfit passed. Level floors are measured first, then the ends of
// the ramps are given their heights, and last the ramps are walked step by step.
std::string NavigationGridOptions::FindCellMisfit(std::string& option)
{
    char reason[200];
    const float gap = kFloorSpacings * fSpacing;
    for (uint32 i = 1; i <= aFloors.size(); ++i)
    {
        const Floor& floor = aFloors[i - 1];
        // Floors over the ground keep the same distance to it and to one another on each cell, and
        // FindMisfit has compared those. A level floor is compared below with the ground and with
        // floors of both kinds.
        if (!floor.bLevel)
            continue;
        const Rectangle cells = GetCells(floor);
        for (uint32 x = std::min(cells.iX0, cells.iX1); x <= std::max(cells.iX0, cells.iX1); ++x)
            for (uint32 z = std::min(cells.iZ0, cells.iZ1); z <= std::max(cells.iZ0, cells.iZ1); ++z)
            {
                // Taken once per cell and shared by the floors compared there. At spacing 1 a
                // level floor at 5 over ground at 3.6 is 1.4 away and refused; ground at 3 or at 8
                // is far enough.
                const float ground = GetGroundHeight(x, z);
                float height = 0.0f, other = 0.0f;
                // A cell where this floor has no node has nothing to compare, so a blocked cell
                // can resolve a conflict.
                if (!FindFloorHeight(i, x, z, ground, height))
                    continue;
                // Compared as the build compares them.
                for (uint32 k = 0; k <= aFloors.size(); ++k)
                    if (k != i && FindFloorHeight(k, x, z, ground, other) && !(std::max(height, other) >= std::min(height, other) + gap))
                        return option = floor.sOption,
                               std::snprintf(reason, sizeof reason, "less than 1.6 spacings from %s%s%s at cell %u,%u, the build would drop one of them",
                                             k ? "the floor '" : "the ground", k ? aFloors[k - 1].sValue.c_str() : "",
                                             k ? "'" : "", x, z),
                               reason;
            }
    }
    for (Ramp& ramp : aRamps)
        for (uint32 end = 0; end < 2; ++end)
        {
            const uint32 x = ramp.aX[end], z = ramp.aZ[end];
            // Writes the end's height straight into the ramp, which is why this loop takes it by
            // non-const reference. An end must stand on a node of the floor itself; a node that
            // another ramp adds there does not count.
            if (!FindFloorHeight(ramp.aFloors[end], x, z, GetGroundHeight(x, z), ramp.aHeights[end]))
                return option = ramp.sOption,
                       std::snprintf(reason, sizeof reason, "%s has no node at cell %u,%u to end on", DescribeFloor(ramp.aFloors[end]).c_str(), x, z),
                       reason;
        }
    // A separate loop because FindRampMisfit gathers the nodes of other ramps too, and so needs
    // the end heights of all of them set beforehand.
    for (const Ramp& ramp : aRamps)
    {
        const std::string misfit = FindRampMisfit(ramp);
        if (!misfit.empty())
            return option = ramp.sOption, misfit;
    }
    option.clear();
    return "";
}

// Rebuilds the nodes of each pair of neighbouring cells along the ramp and tests that the ramp's
// nodes survive there and link to each other.
std::string NavigationGridOptions::FindRampMisfit(const Ramp& ramp) const
{
    char reason[200];
    // A node there would let walkers through what the author closed.
    for (uint32 k = 1; k < ramp.GetSteps(); ++k)
        if (IsBlocked(kEveryFloor, ramp.GetX(k), ramp.GetZ(k)))
            return std::snprintf(reason, sizeof reason, "it passes cell %u,%u, which is blocked on every floor: its node there would open the cell", ramp.GetX(k),
                                 ramp.GetZ(k)),
                   reason;
    // Entry 0 holds the nodes of the cell at step k and entry 1 those at step k + 1.
    EngineCore::Array<float, EngineCore::kMemoryTagNavigation> cells[2];
    for (uint32 k = 0; k < ramp.GetSteps(); ++k)
    {
        // Each step's two nodes must be the ones the engine links to each other, both ways.
        for (uint32 side = 0; side < 2; ++side)
        {
            // Emptied for each step because AddCellHeights appends.
            cells[side].RemoveAll(false);
            AddCellHeights(ramp.GetX(k + side), ramp.GetZ(k + side), cells[side]);
            NavigationGridNodes::KeepFloors(cells[side], fSpacing);
            const float height = ramp.GetHeight(k + side);
            // Exact equality works because the list was filled from the same GetHeight, or for an
            // end from the same FindFloorHeight. A height that is absent was displaced by a ramp
            // with a node nearer than 1.6 spacings.
            if (std::find(cells[side].GetData(), cells[side].GetData() + cells[side].GetCount(), height) == cells[side].GetData() + cells[side].GetCount())
                return std::snprintf(reason, sizeof reason, "another ramp takes its place at cell %u,%u", ramp.GetX(k + side), ramp.GetZ(k + side)), reason;
        }
        const float low = ramp.GetHeight(k), high = ramp.GetHeight(k + 1);
        // A step of exactly one spacing is refused too. At spacing 1, rising 3 in 3 steps gives 1
        // and fails, while 4 steps give 0.75 and pass.
        if (std::fabs(high - low) >= fSpacing)
            return std::snprintf(reason, sizeof reason, "it steps %g from cell %u,%u to cell %u,%u, not less than the spacing %g: the engine would not link them",
                                 double(std::fabs(high - low)), ramp.GetX(k), ramp.GetZ(k), ramp.GetX(k + 1), ramp.GetZ(k + 1), double(fSpacing)),
                   reason;
        // Side 0 tests the link from step k to k + 1 and side 1 the link back. The two can differ,
        // since each depends on the other nodes of the target cell.
        for (uint32 side = 0; side < 2; ++side)
        {
            // The engine's scan meets the nodes of a cell of greater x (or of the same x and a greater z) first from the top.
            const uint32 from = side ? k + 1 : k, to = side ? k : k + 1;
            const bool after = ramp.GetX(to) > ramp.GetX(from) || (ramp.GetX(to) == ramp.GetX(from) && ramp.GetZ(to) > ramp.GetZ(from));
            const EngineCore::Array<float, EngineCore::kMemoryTagNavigation>& target = cells[1 - side];
            const uint32 picked = NavigationGridNodes::PickLink(target.GetData(), target.GetCount(), ramp.GetHeight(from), fSpacing, after);
            // The step is within a spacing, so the scan finds a node.
            if (target[picked] != ramp.GetHeight(to))
                return std::snprintf(reason, sizeof reason, "the engine would link its node at cell %u,%u to the node at height %g of cell %u,%u instead",
                                     ramp.GetX(from), ramp.GetZ(from), double(target[picked]), ramp.GetX(to), ramp.GetZ(to)),
                       reason;
        }
    }
    return "";
}

// Appends and does not clear, so the caller passes an empty list. Floors go in first, from the
// ground up, then ramps in the order given, so where two ramps cross closely the later one takes
// the place of the earlier one's node. Both the grid's callback and FindRampMisfit use it, so what
// is checked is what is handed over.
void NavigationGridOptions::AddCellHeights(uint32 x, uint32 z, EngineCore::Array<float, EngineCore::kMemoryTagNavigation>& heights) const
{
    const float ground = GetGroundHeight(x, z);
    float height = 0.0f;
    for (uint32 floor = 0; floor <= aFloors.size(); ++floor)
        if (FindFloorHeight(floor, x, z, ground, height))
            heights.Add(height);
    // A ramp lies on the nodes it passes nearer than the build keeps apart.
    for (const Ramp& ramp : aRamps)
        for (uint32 k = 1; k < ramp.GetSteps(); ++k)
            if (ramp.GetX(k) == x && ramp.GetZ(k) == z)
            {
                height = ramp.GetHeight(k);
                // Walks from the end so that a removal does not make it skip an entry not yet
                // compared. At spacing 1 a ramp node at 2.5 removes one at 1.0, being 1.5 away,
                // and keeps one at 4.2, which is 1.7 away.
                for (uint32 i = heights.GetCount(); i-- > 0;)
                    if (!(std::max(height, heights[i]) >= std::min(height, heights[i]) + kFloorSpacings * fSpacing))
                        heights.RemoveAt(i);
                heights.Add(height);
            }
}

// Reports the first problem and stops. The grid's fields are set after the last check, so a failed
// build leaves the grid as it was passed in.
bool NavigationGridOptions::Build(NavigationGrid& grid)
{
    // Apply accepts no side below 1, so a 0 here means that no size was taken.
    if (!iWidth || !iDepth)
        return std::fprintf(stderr, "qelnav: --size W:D is required\n"), false;
    std::string option;
    // Comes before the images so that conflicting values are reported without reading a file.
    const std::string reason = FindMisfit(option);
    if (!reason.empty())
        return std::fprintf(stderr, "qelnav: bad option '%s': %s\n", option.c_str(), reason.c_str()), false;
    if ((!sMask.empty() && !TerrainHeightImage::Read("qelnav", sMask, oMask)) ||
        (!sHeightMap.empty() && !TerrainHeightImage::Read("qelnav", sHeightMap, oHeights)))
        return false;
    // Has to run even for a grid without level floors or images, as it sets the end heights that
    // the ramps interpolate between.
    const std::string misfit = FindCellMisfit(option);
    if (!misfit.empty())
        return std::fprintf(stderr, "qelnav: bad option '%s': %s\n", option.c_str(), misfit.c_str()), false;
    grid.iWidth = iWidth;
    grid.iDepth = iDepth;
    grid.fSpacing = fSpacing;
    grid.iVersion = iVersion;
    grid.oOrigin = oOrigin;
    grid.fSettingA = fSettingA;
    grid.iMinimumClusterSize = iMinimumCluster;
    grid.iSettingB = iSettingB;
    // Captures this and not a copy, so these options must neither be destroyed nor moved while the
    // grid may still ask for heights.
    grid.fnCellHeights = [this](uint32 x, uint32 z, EngineCore::Array<float, EngineCore::kMemoryTagNavigation>& heights) { AddCellHeights(x, z, heights); };
    return true;
}
}
