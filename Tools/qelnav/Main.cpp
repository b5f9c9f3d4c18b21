// qelnav: writes the content of a scene's navigation section for a grid of nodes, in any version.

#include "Tools/Common/ToolArguments.h"
#include "Tools/Navigation/NavigationMeshWriter.h"

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace Quorin;
    using Quorin::Tools::NavigationMeshDescription;
    using Quorin::Tools::ToolArguments;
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
