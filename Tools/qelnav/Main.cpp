// qelnav: writes the content of a scene's navigation section for a grid of nodes, in any version.

#include "Tools/Common/ToolArguments.h"
#include "Tools/Navigation/NavigationGridWriter.h"
#include "Tools/Navigation/NavigationGridOptions.h"

#include <cstdio>
#include <cstring>

namespace
{
// Prints, then yields the exit status 2 through the comma. The text is passed as an argument to
// "%s", so a percent sign in it would print as it is.
int GridUsage() { return std::fprintf(stderr, "%s", Quorin::Tools::NavigationGridOptions::Usage().c_str()), 2; }

// "qelnav grid <out> [option]...": a grid with blocked cells, heights, floors and settings.
int WriteGrid(int argc, char** argv)
{
    // Shared by both callbacks through references: the first fills it option by option, the second
    // builds the grid from it for the output path.
    Quorin::Tools::NavigationGridOptions options;
    return Quorin::Tools::ToolArguments::WriteOneFile(
        argc, argv, "qelnav", GridUsage, [&options](const std::string& option, const std::string& value) { return options.Apply(option, value); },
        [&options](const char* path)
        {
            Quorin::Tools::NavigationGrid grid;
            // Nothing is written when the options do not make a grid.
            return options.Build(grid) && Quorin::Tools::NavigationGridWriter::WriteToFile(grid, path);
        });
}
}

int main(int argc, char** argv)
{
    using namespace Quorin;
    using Quorin::Tools::NavigationGrid;
    using Quorin::Tools::ToolArguments;
    // Shifting by one puts "grid" in the place of the program name and the output path at argv[1].
    // The plain form therefore cannot write to a file called just "grid".
    if (argc >= 2 && std::strcmp(argv[1], "grid") == 0)
        return WriteGrid(argc - 1, argv + 1);
    ToolArguments::PrintLogUnder("qelnav");
    // Four arguments are required and the spacing is optional, so argc is 5 or 6.
    if (argc < 5 || argc > 6)
    {
        std::fprintf(stderr, "usage: qelnav <out> <version 0-8> <width> <depth> [spacing]\n"
                             "  a width by depth grid of nodes (each side 0 to %u) one spacing (0.000001 to 1000000, default 1;\n"
                             "  only 1 before version 3) apart; for blocked cells, heights, floors and ramps:\n",
                     NavigationGrid::kMostSide);
        return GridUsage();
    }
    // The checks below stop at the first that fails, so the refusal printed is about that
    // argument. Without a spacing argument the grid keeps its own default. Version 2 with spacing
    // 0.5 is refused, while version 2 with spacing 1 passes.
    NavigationGrid grid;
    // Sections before version 3 store no spacing: the engine reads them at 1.
    const bool read = ToolArguments::ParseNumber(argv[2], grid.iVersion, uint8(0), EngineCore::SceneNavigationManager::kVersion) &&
                      ToolArguments::ParseNumber(argv[3], grid.iWidth, 0u, NavigationGrid::kMostSide) &&
                      ToolArguments::ParseNumber(argv[4], grid.iDepth, 0u, NavigationGrid::kMostSide) &&
                      (argc < 6 || ToolArguments::ParseNumber(argv[5], grid.fSpacing, 1e-6f, 1e6f)) &&
                      (grid.iVersion >= EngineCore::SceneNavigationManager::kVersionSpacing || grid.fSpacing == 1.0f ||
                       ToolArguments::Refuse("'%s': sections before version 3 store no spacing, the engine reads 1", argv[5]));
    if (!read)
    {
        std::fprintf(stderr, "qelnav: %s\n", ToolArguments::GetRefusal().c_str());
        return 2;
    }
    return Quorin::Tools::NavigationGridWriter::WriteToFile(grid, argv[1]) ? 0 : 1;
}
