// qelnav: writes the content of a scene's navigation section for a grid of nodes, in any version.

#include "Tools/Navigation/NavigationMeshWriter.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    using namespace Quorin;
    using Quorin::Tools::NavigationMeshDescription;
    if (argc < 5 || argc > 6)
    {
        std::fprintf(stderr, "usage: qelnav <out> <version 0-8> <width> <depth> [spacing]\n");
        return 2;
    }
    const long version = std::strtol(argv[2], nullptr, 10);
    const long width = std::strtol(argv[3], nullptr, 10);
    const long depth = std::strtol(argv[4], nullptr, 10);
    const float spacing = argc == 6 ? std::strtof(argv[5], nullptr) : 1.0f;
    if (version < 0 || version > 8 || width < 0 || depth < 0 || width > 4096 || depth > 4096 || !(spacing > 0.0f))
    {
        std::fprintf(stderr, "qelnav: version 0 to 8, sizes 0 to 4096, spacing above 0\n");
        return 2;
    }
    const NavigationMeshDescription mesh = NavigationMeshDescription::Grid(uint32(width), uint32(depth), spacing, uint8(version));
    return Quorin::Tools::NavigationMeshWriter::WriteToFile(mesh, argv[1]) ? 0 : 1;
}
