// qelnav: writes the content of a scene's navigation section for a grid of nodes, in any version.

#include "Tools/Common/ToolArguments.h"
#include "Tools/Navigation/NavigationGridOptions.h"
#include "Tools/Navigation/NavigationMeshWriter.h"

#include <cstdio>
#include <cstring>

namespace
{
int GridUsage() { return std::fprintf(stderr, "%s", Quorin::Tools::NavigationGridOptions::Usage()), 2; }

// "qelnav grid <out> [option]...": a grid with blocked cells, heights, floors and settings.
int WriteGrid(int argc, char** argv)
{
    Quorin::Tools::NavigationGridOptions options;
    return Quorin::Tools::ToolArguments::WriteOneFile(
        argc, argv, "qelnav", GridUsage, [&options](const std::string& option, const std::string& value) { return options.Apply(option, value); },
        [&options](const char* path)
        {
            Quorin::Tools::NavigationMeshDescription mesh;
            return options.Build(mesh) && Quorin::Tools::NavigationMeshWriter::WriteToFile(mesh, path);
        });
}
}

int main(int argc, char** argv)
{
    using namespace Quorin;
    using Quorin::Tools::NavigationMeshDescription;
    using Quorin::Tools::ToolArguments;
    if (argc >= 2 && std::strcmp(argv[1], "grid") == 0)
        return WriteGrid(argc - 1, argv + 1);
    if (argc < 5 || argc > 6)
    {
        std::fprintf(stderr, "usage: qelnav <out> <version 0-8> <width> <depth> [spacing]\n");
        return 2;
    }
    uint8 version = 0;
    uint32 width = 0, depth = 0;
    float spacing = 1.0f;
    if (!ToolArguments::ParseNumber(argv[2], version, uint8(0), uint8(8)) || !ToolArguments::ParseNumber(argv[3], width, 0u, 4096u) ||
        !ToolArguments::ParseNumber(argv[4], depth, 0u, 4096u) || (argc == 6 && !ToolArguments::ParseNumber(argv[5], spacing)) || !(spacing > 0.0f))
    {
        std::fprintf(stderr, "qelnav: version 0 to 8, sizes 0 to 4096, spacing above 0\n");
        return 2;
    }
    const NavigationMeshDescription mesh = NavigationMeshDescription::Grid(width, depth, spacing, version);
    return Quorin::Tools::NavigationMeshWriter::WriteToFile(mesh, argv[1]) ? 0 : 1;
}
